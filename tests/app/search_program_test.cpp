// The quick search, find and replace and the bulk commands as the program's
// wiring builds them: stored choices in and out, and every change inside the
// editing period that Cancel takes back.
#include "app/ProgramWiring.h"

#include "controls/ExHotkeyEdit.h"
#include "controls/FakeDialogService.h"
#include "data/CustomVdkFolder.h"
#include "data/VdkPhrase.h"
#include "editors/DataFrames.h"
#include "shell/Settings.h"
#include "shell/VdkMWnd4.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkMainFile.h"
#include "tree/BulkEdits.h"
#include "tree/FindReplaceForm.h"
#include "tree/PhraseEditor.h"
#include "tree/QuickSearchPanel.h"

#include "ProgramFixture.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTreeView>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(ProgramSearch, QuickSearchKeepsItsChoicesAndCancelTakesBackReplaceAll)
{
    TProgramOnTempFolders f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    TvdkMWnd4& window = f.Program.MainWindow();
    window.Settings().SetSearchWhere(QStringLiteral("0110"));
    window.Settings().SetsearchVisible(1);
    window.OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    TQuickSearchPanel* panel = editor->SearchPanel;
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->DescCheck->isChecked());
    EXPECT_TRUE(panel->AutoCheck->isChecked() && panel->TextCheck->isChecked());

    // A phrase typed into its frame and kept with OK.
    auto* file = vdk::FileAt(f.Program.Library().MainFile());
    ASSERT_NE(file, nullptr);
    editor->SelectItem(file->RootFolder());
    auto* phrase = dynamic_cast<TVdkPhrase*>(editor->NewItem(vdkdt::Phrase, 1001));
    ASSERT_NE(phrase, nullptr);
    TEditorFrame* frame = f.Program.DataFrames()->Frame(vdkdt::Phrase);
    frame->findChild<QLineEdit*>(QStringLiteral("DescEdit"))->setText(QStringLiteral("Zoo"));
    frame->findChild<QPlainTextEdit*>(QStringLiteral("Memo"))->setPlainText(QStringLiteral("I saw a kangaroo"));
    editor->SelectItem(file->RootFolder());
    window.OkBtn->click();
    window.OpenMain();

    panel->FindEdit->setText(QStringLiteral("kangaroo"));
    panel->SearchDelayTimerTimer();
    EXPECT_EQ(editor->LastSelected, phrase);
    EXPECT_EQ(frame->findChild<QPlainTextEdit*>(QStringLiteral("Memo"))->textCursor().selectedText(),
              QStringLiteral("kangaroo"));
    EXPECT_FALSE(panel->NoHitLbl->isVisible());
    // A text nothing holds says so where the user looks; a hit takes it away.
    panel->FindEdit->setText(QStringLiteral("platypus"));
    panel->SearchDelayTimerTimer();
    EXPECT_TRUE(panel->NoHitLbl->isVisible());
    panel->FindEdit->setText(QStringLiteral("kangaroo"));
    panel->SearchDelayTimerTimer();
    EXPECT_FALSE(panel->NoHitLbl->isVisible());
    // The panel is in the Edit menu, with its key.
    EXPECT_TRUE(editor->EditMenu->actions().contains(panel->FindDetAct));
    EXPECT_EQ(panel->FindDetAct->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    panel->DescCheck->click();
    EXPECT_EQ(window.Settings().SearchWhere(), QStringLiteral("1110"));

    // Replace All in the whole library, then Cancel: the stored text is back.
    panel->OpenFindReplace(file->RootFolder());
    TFindRepForm* form = panel->FindRepForm();
    ASSERT_NE(form, nullptr);
    form->FindEdit->setPlainText(QStringLiteral("kangaroo"));
    form->RepEdit->setPlainText(QStringLiteral("wombat"));
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDOK));
    form->RepAllBtnClick();
    EXPECT_EQ(phrase->PlainText(), QStringLiteral("I saw a wombat"));
    EXPECT_EQ(f.Dialogs.Calls().last().Text, QStringLiteral("Replaced in 1 items."));
    form->hide();
    window.CancelBtn->click();
    TCustomVdkFolder* reloaded = f.Program.Library().MainFile()->AsFolder();
    ASSERT_EQ(reloaded->Count(), 1);
    EXPECT_EQ(static_cast<TVdkPhrase*>(reloaded->Child(0))->PlainText(), QStringLiteral("I saw a kangaroo"));
    f.Program.Stop();
}

// Escape where the user's focus is in the editor window: in the list of hits
// it clears the search; on a caption being named it only ends the naming;
// anywhere else it runs Cancel or OK, as set.
TEST(ProgramSearch, EscapeClearsTheHitListEndsNamingOrClosesTheEditorAsSet)
{
    TProgramOnTempFolders f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    TvdkMWnd4& window = f.Program.MainWindow();
    window.Settings().SetSearchWhere(QStringLiteral("0110"));
    window.Settings().SetsearchVisible(1);
    window.OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    TQuickSearchPanel* panel = editor->SearchPanel;
    const auto mainFile = [&f] { return f.Program.Library().MainFile(); };
    const auto addPhrase = [&](const QString& text) {
        editor->SelectItem(mainFile());
        ASSERT_NE(editor->NewItem(vdkdt::Phrase, 1001), nullptr);
        f.Program.DataFrames()->Frame(vdkdt::Phrase)->findChild<QPlainTextEdit*>(QStringLiteral("Memo"))->setPlainText(text);
        editor->SelectItem(mainFile());
    };
    addPhrase(QStringLiteral("a kangaroo"));
    addPhrase(QStringLiteral("two kangaroos"));
    window.OkBtn->click();
    const auto escape = [&] {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && window.isAncestorOf(focus) ? focus : editor->PhraseTree, Qt::Key_Escape);
    };

    window.OpenMain();
    panel->FindEdit->setFocus();
    panel->FindEdit->setText(QStringLiteral("kangaroo"));
    panel->SearchDelayTimerTimer();
    ASSERT_EQ(editor->ViewMode(), TTreeViewMode::tvmList);
    escape();
    EXPECT_TRUE(panel->FindEdit->text().isEmpty());
    EXPECT_EQ(panel->HotkeyFindEdit->Hotkey(), 0);
    EXPECT_EQ(editor->ViewMode(), TTreeViewMode::tvmNormal) << "the tree is back";
    EXPECT_TRUE(window.isVisible());

    // The naming as the user starts it, on the first phrase.
    TCustomVdkData* first = mainFile()->AsFolder()->Child(0);
    editor->SelectItem(first);
    editor->PhraseTree->setFocus();
    QTest::keyClick(editor->PhraseTree, Qt::Key_F2);
    QLineEdit* naming = editor->PhraseTree->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(naming, nullptr);
    ASSERT_TRUE(vdktest::waitFor([&] { return naming->isVisible(); }));
    naming->setText(QStringLiteral("Renamed"));
    QTest::keyClick(naming, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible()) << "only the naming ended";
    EXPECT_NE(first->Description(), QStringLiteral("Renamed"));

    const struct {
        bool CancelOnEscape;
        int Phrases; // a third phrase, new since the window opened: taken back or kept
    } rows[] = {{true, 2}, {false, 3}};
    for (const auto& row : rows) {
        window.Settings().SetdoCancelOnEsc(row.CancelOnEscape);
        window.OpenMain();
        addPhrase(QStringLiteral("a third kangaroo"));
        editor->PhraseTree->setFocus();
        escape();
        EXPECT_FALSE(window.isVisible()) << row.CancelOnEscape;
        EXPECT_EQ(mainFile()->AsFolder()->Count(), row.Phrases) << row.CancelOnEscape;
    }
    f.Program.Stop();
}
