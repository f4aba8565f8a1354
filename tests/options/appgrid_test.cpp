#include "options/AppGridDlg.h"

#include "controls/ControlTexts.h"
#include "controls/FakeDialogService.h"
#include "core/TextHelpers.h"

#include "FakeApps.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace vdkapps;

TEST(AppGridRows, EntryTextAndPatternsAreInverse)
{
    struct Row {
        const char* program;
        int mode;
        const char* title;
        const char* entry;
    };
    const Row rows[] = {
        {"gedit", tmAny, "ignored", "gedit"},
        {"gedit", tmExact, "Notes", "gedit \"Notes\""},
        {"gedit", tmContains, "report", "gedit \"*report*\""},
        {"gedit", tmStarts, "Draft", "gedit \"Draft*\""},
        {"winword.exe", tmEnds, "- Word", "winword.exe \"*- Word\""},
        {"", tmContains, "bank", "\"*bank*\""},
        {"gedit", tmExact, "say \"hi\"", "gedit \"say \"\"hi\"\"\""},
    };
    for (const Row& row : rows) {
        const QString entry = RowEntryText(QString::fromUtf8(row.program), row.mode, QString::fromUtf8(row.title));
        EXPECT_EQ(entry, QString::fromUtf8(row.entry)) << row.entry;
        if (row.mode == tmAny)
            continue;
        vdk::TAppList list;
        vdk::ParseAppList(entry, list);
        ASSERT_EQ(list.size(), 1) << row.entry;
        ASSERT_EQ(list.first().Titles.size(), 1) << row.entry;
        int mode = -1;
        QString title;
        PatternToTitle(list.first().Titles.first(), mode, title);
        EXPECT_EQ(mode, row.mode) << row.entry;
        EXPECT_EQ(title, QString::fromUtf8(row.title)) << row.entry;
    }
}

TEST(AppGridRows, ProgramNamesFollowTheLinuxRules)
{
    struct Row {
        const char* typed;
        bool valid;
        const char* stored;
    };
    const Row rows[] = {
        {"gedit", true, "gedit"},     {"notepad", true, "notepad"},     {"winword.exe", true, "winword.exe"},
        {" vi ", true, "vi"},         {"a/b:c", true, "abc"},           {"", false, ""},
        {"*?|", false, ""},           {"\"<>\"", false, ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IsValidProgramName(QString::fromUtf8(row.typed)), row.valid) << row.typed;
        EXPECT_EQ(StripProgramName(QString::fromUtf8(row.typed)), QString::fromUtf8(row.stored)) << row.typed;
    }
    vdk::TWindowAppList apps{{QStringLiteral("/usr/bin/gedit"), {}}, {QStringLiteral("/opt/x/winword.exe"), {}}};
    EXPECT_EQ(FindRunningProgram(apps, QStringLiteral("GEdit")), 0);
    EXPECT_EQ(FindRunningProgram(apps, QStringLiteral("winword")), 1);
    EXPECT_EQ(FindRunningProgram(apps, QStringLiteral("winword.exe")), 1);
    EXPECT_EQ(FindRunningProgram(apps, QStringLiteral("edit")), -1);
}

TEST(AppGridDlg, ListsComeBackAsTheyWentIn)
{
    TAppGridDlg dlg(nullptr, FakeApps());
    struct Row {
        const char* allowed;
        const char* declined;
        int rows;
    };
    const Row rows[] = {
        {"winword.exe \"*report*\"|excel.exe", "", 2},
        {"gedit \"*report*\" \"Notes\"", "firefox", 3},
        {"\"*bank*\"", "", 1},
        {"gedit|\"*bank*\"", "", 2},
        {"", "vim|gedit \"*secret*\"", 2},
    };
    for (const Row& row : rows) {
        dlg.Clear();
        dlg.SetAllowedApps(QString::fromUtf8(row.allowed));
        dlg.SetDeclinedApps(QString::fromUtf8(row.declined));
        EXPECT_EQ(dlg.Sections().size(), row.rows) << row.allowed;
        EXPECT_EQ(dlg.AllowedApps(), QString::fromUtf8(row.allowed)) << row.allowed;
        EXPECT_EQ(dlg.DeclinedApps(), QString::fromUtf8(row.declined)) << row.declined;
    }
}

TEST(AppGridDlg, RowsShowProgramAndTitleMode)
{
    TAppGridDlg dlg(nullptr, FakeApps());
    dlg.Clear();
    dlg.SetAllowedApps(QStringLiteral("winword.exe \"*report*\"|gedit|\"*bank*\""));
    ASSERT_EQ(dlg.Sections().size(), 3);
    TAppSection* word = dlg.Sections()[0];
    EXPECT_GE(word->AppNumber(), apRunning);
    EXPECT_EQ(word->AppCombo->currentText(), QStringLiteral("Winword"));
    EXPECT_EQ(word->TitleMode(), tmContains);
    EXPECT_EQ(word->TitleEdit->currentText(), QStringLiteral("report"));
    TAppSection* gedit = dlg.Sections()[1];
    EXPECT_EQ(gedit->ProgramPart(), QStringLiteral("gedit"));
    EXPECT_EQ(gedit->TitleMode(), tmAny);
    EXPECT_TRUE(gedit->TitleEdit->isHidden());
    TAppSection* every = dlg.Sections()[2];
    EXPECT_EQ(every->AppNumber(), apEvery);
    EXPECT_EQ(every->TitleMode(), tmContains);
}

TEST(AppGridDlg, InvalidRowsAddNothing)
{
    TAppGridDlg dlg(nullptr, FakeApps());
    dlg.Clear();
    TAppSection* row = dlg.AddSection();
    EXPECT_FALSE(row->HasValidRestriction());
    EXPECT_TRUE(row->AddBtn->isHidden());

    row->CondCombo->setCurrentIndex(1);
    row->ChooseProgram(apTyped, QStringLiteral("notepad"));
    EXPECT_TRUE(row->HasValidRestriction()) << "a Linux name needs no extension";
    EXPECT_EQ(dlg.DeclinedApps(), QStringLiteral("notepad"));

    // Every program without a title says nothing; with a title prompt still shown, nothing either.
    row->CondCombo->setCurrentIndex(0);
    row->ChooseProgram(apEvery);
    row->SetTitleMode(tmAny);
    EXPECT_FALSE(row->HasValidRestriction());
    row->ChooseProgram(apRunning); // gedit: two windows, the prompt comes first
    row->SetTitleMode(tmExact);
    EXPECT_EQ(row->TitleEdit->currentText(), vdkctl::TranslateStr(2890));
    EXPECT_FALSE(row->HasValidRestriction());
    EXPECT_EQ(dlg.AllowedApps(), QString());
    row->TitleEdit->setCurrentIndex(2);
    EXPECT_TRUE(row->HasValidRestriction());
    EXPECT_EQ(dlg.AllowedApps(), QStringLiteral("gedit \"report.txt - gedit\""));
    EXPECT_FALSE(row->AddBtn->isHidden());
}

TEST(AppGridDlg, DeletingRowsAndTheOnlyRow)
{
    TAppGridDlg dlg(nullptr, FakeApps());
    dlg.Clear();
    dlg.SetAllowedApps(QStringLiteral("gedit|firefox"));
    ASSERT_EQ(dlg.Sections().size(), 2);
    dlg.Sections()[0]->DelBtn->click();
    EXPECT_EQ(dlg.Sections().size(), 2) << "the row goes after its click";
    QApplication::processEvents();
    ASSERT_EQ(dlg.Sections().size(), 1);
    EXPECT_EQ(dlg.AllowedApps(), QStringLiteral("firefox"));
    EXPECT_TRUE(dlg.Sections()[0]->IsLast());
    EXPECT_FALSE(dlg.Sections()[0]->OneAndOnly()) << "a valid only row keeps its \"-\"";
    dlg.Sections()[0]->DelBtn->click();
    QApplication::processEvents();
    ASSERT_EQ(dlg.Sections().size(), 1) << "the only row is cleared, not removed";
    EXPECT_EQ(dlg.AllowedApps(), QString());
}

TEST(AppGridDlg, HighlightsTheCurrentProgramAndEditsThroughTheService)
{
    TFakeDialogService dialogs;
    TAppGridDlg dlg(nullptr, FakeApps());
    dlg.HighlightApp = QStringLiteral("firefox");
    dlg.HighlightAllowed = false;
    QString allowed = QStringLiteral("firefox");
    QString declined = QStringLiteral("gedit|firefox");
    TFakeDialogAnswer answer = TFakeDialogAnswer::Button(QDialog::Accepted);
    TAppSection* highlighted = nullptr;
    answer.Fill = [&](QDialog*) {
        highlighted = dlg.Highlight();
        dlg.Sections().last()->CondCombo->setCurrentIndex(0); // firefox moves to the allowed side
    };
    dialogs.Script(answer);
    ASSERT_TRUE(dlg.Edit(allowed, declined));
    ASSERT_NE(highlighted, nullptr);
    EXPECT_EQ(highlighted, dlg.Sections().last()) << "the declined firefox row, not the allowed one";
    EXPECT_EQ(allowed, QStringLiteral("firefox"));
    EXPECT_EQ(declined, QStringLiteral("gedit"));
    EXPECT_TRUE(dlg.HighlightApp.isEmpty());

    dialogs.Script(TFakeDialogAnswer::Cancel());
    QString a2 = QStringLiteral("gedit"), d2;
    EXPECT_FALSE(dlg.Edit(a2, d2));
    EXPECT_EQ(a2, QStringLiteral("gedit"));
}
