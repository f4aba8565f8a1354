// The import wizard offscreen: which sources it offers, how the pages go on,
// and what it hands over to be imported.
#include "importexport/ImportWizard.h"

#include "core/Translator.h"

#include "TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <gtest/gtest.h>

namespace {

class TNoSources : public IImportSourceFinder {
public:
    TImportSources Find() override { return {}; }
};

TImportSources Sources(const QString& ahk, const QString& gtx, const QString& da)
{
    TImportSources s;
    s.AHKPath = ahk;
    s.GTXPath = gtx;
    s.DAPath = da;
    return s;
}

} // namespace

TEST(ImportWizard, SourcesPagesAndTheImportsItAsksFor)
{
    vdktest::TempDir dir;
    dir.write(QStringLiteral("AutoHotkey.ahk"), "::a::b\n");
    dir.write(QStringLiteral("old.dat"), "<Data/>");
    dir.write(QStringLiteral("new.da"), "<Data/>");
    const QString ahk = dir.file(QStringLiteral("AutoHotkey.ahk"));
    TNoSources none;
    TImportWizard wizard(none);
    EXPECT_EQ(wizard.objectName(), QStringLiteral("ImportWizard"));

    // Nothing found: not shown at all.
    EXPECT_FALSE(wizard.Prepare({}, true, true));

    // A Direct Access file of the older kind is offered unchecked.
    ASSERT_TRUE(wizard.Prepare(Sources({}, {}, dir.file(QStringLiteral("old.dat"))), false, true));
    EXPECT_FALSE(wizard.DACheck->isHidden());
    EXPECT_FALSE(wizard.DACheck->isChecked());
    ASSERT_TRUE(wizard.Prepare(Sources({}, {}, dir.file(QStringLiteral("new.da"))), false, true));
    EXPECT_TRUE(wizard.DACheck->isChecked());

    // Nothing chosen: the end page says that nothing was imported.
    wizard.NextPage();
    wizard.DACheck->setChecked(false);
    wizard.NextPage();
    EXPECT_EQ(wizard.Page(), 3);
    EXPECT_EQ(wizard.EndLbl->text(), Translator().TranslateStr(786));
    EXPECT_EQ(wizard.FinishLbl->text(), Translator().TranslateStr(787));
    EXPECT_FALSE(wizard.FinishedOK());

    // A chosen source without its file blocks Next until a file is chosen.
    ASSERT_TRUE(wizard.Prepare(Sources({}, QStringLiteral("x.gtx"), {}), false, true));
    wizard.AHKCheck->setChecked(true);
    EXPECT_EQ(wizard.Blocked(), 1);
    EXPECT_FALSE(wizard.NextBtn->isEnabled());
    EXPECT_FALSE(wizard.InfoLbl->isHidden());
    wizard.ChooseFile = [&](const QString& ext, int, const QString&) { return ext == u"ahk" ? ahk : QString(); };
    wizard.AHKBrowseBtn->click();
    EXPECT_EQ(wizard.Blocked(), 0);
    EXPECT_TRUE(wizard.NextBtn->isEnabled());
    EXPECT_TRUE(wizard.InfoLbl->isHidden());

    // The run: several GhostTyper files, the last listed first.
    ASSERT_TRUE(wizard.Prepare(Sources(ahk, QStringLiteral("a.gtx|b.gtx|c.gtx"), {}), false, true));
    TWizardRun asked;
    int runs = 0;
    wizard.RunImports = [&](const TWizardRun& run) {
        asked = run;
        ++runs;
        return TWizardOutcome{{QStringLiteral("a.ahk: 3 phrases"), QStringLiteral("c.gtx: nothing was imported")}, 1, 1};
    };
    for (int i = 0; i < 3; ++i)
        wizard.NextPage();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(asked.AHKPath, ahk);
    EXPECT_EQ(asked.GTXFiles, QStringList({"c.gtx", "b.gtx", "a.gtx"}));
    EXPECT_TRUE(asked.Optimize);
    EXPECT_EQ(wizard.Page(), 3);
    EXPECT_TRUE(wizard.FinishedOK());
    EXPECT_TRUE(wizard.NotAgainCheck->isChecked());
    EXPECT_EQ(wizard.NextBtn->text(), Translator().TranslateStr(782));
    // The end page says what arrived from each source, under a line true of them all.
    EXPECT_EQ(wizard.FinishLbl->text(), Translator().TranslateStr(7601)
                                            + QStringLiteral("\n\na.ahk: 3 phrases\nc.gtx: nothing was imported"));
    const struct {
        int imported, failed, headline;
    } ends[] = {{2, 0, 783}, {0, 2, 7600}, {1, 1, 7601}};
    for (const auto& e : ends) {
        ASSERT_TRUE(wizard.Prepare(Sources(ahk, {}, {}), false, true));
        wizard.RunImports = [&](const TWizardRun&) { return TWizardOutcome{{QStringLiteral("line")}, e.imported, e.failed}; };
        for (int i = 0; i < 3; ++i)
            wizard.NextPage();
        EXPECT_EQ(wizard.FinishLbl->text(), Translator().TranslateStr(e.headline) + QStringLiteral("\n\nline"))
            << e.imported << " imported, " << e.failed << " failed";
    }
}

// Every source found is offered checked and handed over when the wizard runs:
// the word processor's template, a Direct Access file, espanso's match files
// and AutoKey's folders, which the user may also pick by browsing.
TEST(ImportWizard, EverySourceFoundIsOfferedAndRun)
{
    vdktest::TempDir dir;
    dir.write(QStringLiteral("Normal.dotm"), "PK");
    dir.write(QStringLiteral("p.da"), "<Data/>");
    TNoSources none;
    TImportWizard wizard(none);
    TImportSources s;
    s.WordOK = true;
    s.WordTemplate = dir.file(QStringLiteral("Normal.dotm"));
    s.DAPath = dir.file(QStringLiteral("p.da"));
    s.EspansoPath = QStringLiteral("/e/base.yml|/e/more.yml");
    s.AutoKeyPath = QStringLiteral("/a/My Phrases");
    ASSERT_TRUE(wizard.Prepare(s, false, false));
    for (QCheckBox* box : {wizard.WordCheck, wizard.DACheck, wizard.EspansoCheck, wizard.AutoKeyCheck})
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_FALSE(wizard.AHKCheck->isChecked());
    EXPECT_TRUE(wizard.WordCheck->toolTip().contains(s.WordTemplate));
    // Nothing reads the AutoCorrect choice: it is not offered.
    EXPECT_TRUE(wizard.DisAtextCheck->isHidden());

    wizard.ChooseFolder = [](const QString& start) {
        EXPECT_EQ(start, QStringLiteral("/a/My Phrases"));
        return QStringLiteral("/b/Work");
    };
    wizard.AutoKeyBrowseBtn->click();
    TWizardRun asked;
    wizard.RunImports = [&](const TWizardRun& run) {
        asked = run;
        return TWizardOutcome();
    };
    for (int i = 0; i < 3; ++i)
        wizard.NextPage();
    EXPECT_EQ(asked.WordTemplate, s.WordTemplate);
    EXPECT_EQ(asked.DAPath, s.DAPath);
    EXPECT_EQ(asked.EspansoFiles, QStringList({"/e/base.yml", "/e/more.yml"}));
    EXPECT_EQ(asked.AutoKeyFolders, QStringList({"/b/Work"}));

    // A word processor without a template to read is not offered.
    s = TImportSources();
    s.WordOK = true;
    s.AutoKeyPath = QStringLiteral("/a/x");
    ASSERT_TRUE(wizard.Prepare(s, false, false));
    EXPECT_FALSE(wizard.WordCheck->isEnabled());
    EXPECT_FALSE(wizard.WordCheck->isChecked());
}

TEST(ImportWizard, StartUpOfferWaitsForTheSwitchTheSettingAndAQuietMoment)
{
    using S = TWizardStart;
    struct TRow {
        bool library, offer, asked, done, held, write;
        S start;
    };
    const TRow rows[] = {
        {true, true, true, false, false, true, S::Show},
        {true, true, true, false, true, true, S::Retry},    // a load or save holds expansion: later
        {true, true, true, false, false, false, S::Finish}, // a library that may not change: offered, not shown
        {true, true, true, true, false, true, S::Skip},     // once a run
        {true, false, true, false, false, true, S::Skip},   // the setting is off
        {true, true, false, false, false, true, S::Skip},   // started without "-importwizard"
        {false, true, true, false, false, true, S::Skip},
        {true, true, true, true, true, true, S::Skip},
    };
    for (const TRow& r : rows) {
        TWizardStartFacts f;
        f.LibraryExists = r.library;
        f.Offer = r.offer;
        f.Asked = r.asked;
        f.Done = r.done;
        f.ExpansionHeld = r.held;
        f.WriteAllowed = r.write;
        EXPECT_EQ(DecideWizardStart(f), r.start)
            << r.library << r.offer << r.asked << r.done << r.held << r.write;
    }
}
