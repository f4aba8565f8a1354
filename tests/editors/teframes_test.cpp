#include "editors/TEFrames.h"

#include "FrameFixture.h"

#include "controls/FakeDialogService.h"
#include "core/Translator.h"
#include "data/TEData.h"
#include "data/TEGroup.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace vdkteframe;

TEST(TEFrames, ChoicesMapBothWays)
{
    const std::pair<int, int> modes[] = {{7, 0}, {2, 1}, {1, 2}, {3, 1}};
    for (auto [mode, index] : modes)
        EXPECT_EQ(ExpandIndexOfMode(mode), index) << mode;
    for (int index : {0, 1, 2})
        EXPECT_EQ(ExpandIndexOfMode(ModeOfExpandIndex(index)), index);
    EXPECT_EQ(CaseIndex(true, false), 0);
    EXPECT_EQ(CaseIndex(false, false), 1);
    EXPECT_EQ(CaseIndex(false, true), 2);

    struct Row {
        const char* before;
        const char* after;
        bool close;
    };
    const Row rows[] = {
        {"Hi {", "", true},
        {"Hi {", "\r\n", true},
        {"{", "}", false},           // a "}" that closes nothing is waiting
        {"{#date} {", "", true},
        {"{", " {#x}", true},
        {"a", "", false},            // not after "{"
        {"", "", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CloseTypedMacro(QString::fromLatin1(row.before), QString::fromLatin1(row.after)), row.close)
            << row.before << "|" << row.after;
}

TEST(TEFrames, GroupFrameKeepsTheExpandModeAndSuggestion)
{
    FrameLibrary lib;
    auto* group = static_cast<TTEGroup*>(lib.File->InsertNew(nullptr, vdkdt::TEGroup, "Mail", QString(), false));
    ASSERT_NE(group, nullptr);
    group->SetRightAutoCharsMode(2);
    group->SetAutoPaste(false);
    TTEGroupFrame frame;
    frame.LoadData(group, vdkframe::ltFull, false);
    EXPECT_EQ(frame.ExpandCombo->currentText(), "Everything except letters and numbers");
    EXPECT_TRUE(frame.SuggestCheck->isChecked());
    frame.SaveData();
    EXPECT_EQ(group->RightAutoCharsMode(), 2);
    frame.ExpandCombo->setCurrentIndex(0);
    frame.SuggestCheck->setChecked(false);
    frame.DescEdit->setText("Letters");
    frame.SaveData();
    EXPECT_EQ(group->RightAutoCharsMode(), 7);
    EXPECT_TRUE(group->AutoPaste());
    EXPECT_EQ(group->Description(), "Letters");
}

TEST(TEFrames, SnippetFrameEditsWhatItCanShowAndLeavesTheRest)
{
    TFakeDialogService dialogs;
    FrameLibrary lib;
    const QString fresh = Translator().TranslateStr(1001);
    auto* snippet = static_cast<TTEData*>(lib.File->InsertNew(nullptr, vdkdt::TEData, fresh, QString(), false));
    ASSERT_NE(snippet, nullptr);
    TTEPhraseFrame frame;
    frame.LoadData(snippet, vdkframe::ltFull, false);
    EXPECT_TRUE(frame.WasNew);
    EXPECT_EQ(frame.ContentLbl->text(), "Plain text");

    // A new snippet's text follows its description until the text is edited.
    frame.DescEdit->setText("Regards");
    emit frame.DescEdit->textEdited("Regards");
    EXPECT_EQ(frame.Memo->toPlainText(), "Regards");
    frame.Memo->setPlainText("Kind regards");
    emit frame.DescEdit->textEdited("Regards!");
    EXPECT_EQ(frame.Memo->toPlainText(), "Kind regards");

    frame.AbbrevEdit->setText("kr");
    frame.CaseCombo->setCurrentIndex(2);
    frame.SaveData();
    EXPECT_EQ(snippet->PlainText(), "Kind regards");
    EXPECT_EQ(snippet->Autotext(), "kr");
    EXPECT_TRUE(snippet->AutoCase());
    EXPECT_FALSE(snippet->CaseSensitive());
    frame.CaseCombo->setCurrentIndex(0);
    frame.SaveData();
    EXPECT_FALSE(snippet->AutoCase());
    EXPECT_TRUE(snippet->CaseSensitive());

    // Typing "{#" closes the macro unless a "}" is waiting for one.
    frame.Memo->setPlainText("Hi {");
    frame.Memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(frame.Memo, "#");
    EXPECT_EQ(frame.Memo->toPlainText(), "Hi {#}");

    // Content it cannot show is neither shown nor changed.
    auto* rich = static_cast<TTEData*>(lib.File->InsertNew(nullptr, vdkdt::TEData, "Rich", QString(), false));
    rich->SetDataStream("kept", QString(), QString(), nullptr, nullptr, QString(), QString());
    rich->SetSnippetType(1);
    rich->SetSupported(false);
    frame.LoadData(rich, vdkframe::ltFull, false);
    EXPECT_EQ(frame.ContentLbl->text(), "Unsupported content");
    EXPECT_TRUE(frame.ViewControl->isHidden());
    frame.SaveData();
    EXPECT_EQ(rich->PlainText(), "kept");
}
