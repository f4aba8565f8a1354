#include "options/PasteGridDlg.h"

#include "controls/FakeDialogService.h"

#include "FakeApps.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace vdkapps;

TEST(PasteGridDlg, TextRoundTrips)
{
    TPasteGridDlg dlg(nullptr, FakeApps());
    struct Row {
        const char* text;
        int rows;
        const char* back;
    };
    const Row rows[] = {
        {"winword.exe|2:gedit|1", 2, "winword.exe|2:gedit|1"},
        {"GEdit|3", 1, "gedit|3"},
        {"vi|4", 1, "vi|4"},
        {"|1", 1, ""},
        {"gedit|0", 1, ""},
        {"gedit|x", 1, ""},
        {"gedit|9", 1, ""},
        {"a.exe|1:b|0:c.exe|3", 3, "a.exe|1::c.exe|3"},
        {"a.exe|1:oops", 2, "a.exe|1:"},
    };
    for (const Row& row : rows) {
        dlg.Clear();
        dlg.SetAppMethods(QString::fromUtf8(row.text));
        EXPECT_EQ(dlg.Sections().size(), row.rows) << row.text;
        EXPECT_EQ(dlg.AppMethods(), QString::fromUtf8(row.back)) << row.text;
    }
}

TEST(PasteGridDlg, RunningProgramsAreChosenTypedNamesKept)
{
    TPasteGridDlg dlg(nullptr, FakeApps());
    dlg.Clear();
    dlg.SetAppMethods(QStringLiteral("winword.exe|2:gedit|1"));
    TPasteSection* word = dlg.Sections()[0];
    EXPECT_EQ(word->AppNumber(), -1);
    EXPECT_EQ(word->AppCombo->currentText(), QStringLiteral("winword.exe"));
    EXPECT_EQ(word->Method(), 2);
    TPasteSection* gedit = dlg.Sections()[1];
    EXPECT_EQ(gedit->AppNumber(), apRunning);
    EXPECT_EQ(gedit->AppCombo->currentText(), QStringLiteral("Gedit"));
}

TEST(PasteGridDlg, SingleRowButtons)
{
    TPasteGridDlg dlg(nullptr, FakeApps());
    ASSERT_EQ(dlg.Sections().size(), 1);
    TPasteSection* row = dlg.Sections()[0];
    EXPECT_TRUE(row->DelBtn->isHidden()) << "a single empty row has no \"-\"";
    EXPECT_TRUE(row->AddBtn->isHidden());
    row->ChooseProgram(apRunning + 1);
    row->SetMethod(3);
    EXPECT_FALSE(row->DelBtn->isHidden());
    EXPECT_FALSE(row->AddBtn->isHidden());
    EXPECT_EQ(dlg.AppMethods(), QStringLiteral("firefox|3"));
    row->DelBtn->click();
    QApplication::processEvents();
    ASSERT_EQ(dlg.Sections().size(), 1) << "the only row is cleared";
    EXPECT_EQ(dlg.AppMethods(), QString());
    EXPECT_TRUE(row->DelBtn->isHidden());

    row->ChooseProgram(apTyped, QStringLiteral("kate"));
    row->SetMethod(1);
    row->AddBtn->click();
    ASSERT_EQ(dlg.Sections().size(), 2);
    EXPECT_TRUE(row->AddBtn->isHidden()) << "only the last row has \"+\"";
    dlg.Sections()[1]->DelBtn->click();
    QApplication::processEvents();
    EXPECT_EQ(dlg.Sections().size(), 1);
    EXPECT_EQ(dlg.AppMethods(), QStringLiteral("kate|1"));
}

TEST(PasteGridDlg, EditGoesThroughTheDialogService)
{
    TFakeDialogService dialogs;
    TPasteGridDlg dlg(nullptr, FakeApps());
    TFakeDialogAnswer ok = TFakeDialogAnswer::Button(QDialog::Accepted);
    ok.Fill = [&](QDialog*) { dlg.Sections().first()->SetMethod(4); };
    dialogs.Script(ok);
    QString text = QStringLiteral("gedit|1");
    ASSERT_TRUE(dlg.Edit(text));
    EXPECT_EQ(text, QStringLiteral("gedit|4"));
    dialogs.Script(TFakeDialogAnswer::Cancel());
    EXPECT_FALSE(dlg.Edit(text));
    EXPECT_EQ(text, QStringLiteral("gedit|4"));
    EXPECT_EQ(dialogs.Calls().last().Caption, QStringLiteral("PasteGridDlg"));
}
