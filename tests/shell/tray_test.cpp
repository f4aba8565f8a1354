// The tray's decisions as tables, and the tray against a fake notification area.
#include "shell/StatusBar.h"
#include "shell/TrayRules.h"
#include "shell/VdkTray.h"

#include "controls/ExMenuItem.h"
#include "controls/ExPopupMenu.h"
#include "controls/FakeTrayBackend.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

using namespace vdktray;

TEST(TrayRules, IconIndexByState)
{
    struct Row {
        const char* name;
        TTrayIconState state;
        int index;
    } rows[] = {
        {"normal", {}, iiNormal},
        {"switched off", {.IsDisabled = true}, iiDisabled},
        {"held off wins", {.IsDisabled = true, .IsTmpDisabled = true}, iiBusy},
        {"loading", {.LoadCount = 1}, iiBusy},
        {"saving", {.SaveCount = 2}, iiBusy},
        {"all files blocked", {.LibraryExists = true, .AllFilesBlocked = true}, iiBusy},
        {"one network file not connected",
         {.LibraryExists = true, .FilesCount = 1, .ConnectCount = 0, .NetworkCount = 1}, iiBusy},
        {"two files, one not connected",
         {.LibraryExists = true, .FilesCount = 2, .ConnectCount = 0, .NetworkCount = 1}, iiNormal},
        {"blocked without a library", {.AllFilesBlocked = true}, iiNormal},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TrayIconIndex(r.state), r.index) << r.name;
}

TEST(TrayRules, MouseUpOnTheIcon)
{
    using C = TTrayClick;
    struct Row {
        const char* name;
        TTrayClickState s;
        C action;
    } rows[] = {
        {"held off", {.IsTmpDisabled = true, .Ctrl = true}, C::Nothing},
        {"ctrl alt with auto-learn", {.Ctrl = true, .Alt = true, .AutoLearnActive = true}, C::AutoLearnSettings},
        {"ctrl alt without", {.Ctrl = true, .Alt = true}, C::SettingsHelp12},
        {"ctrl left", {.Ctrl = true}, C::ToggleExpansion},
        {"ctrl right", {.Ctrl = true, .LeftButton = false}, C::Nothing},
        {"shift", {.Shift = true}, C::EditPhrases},
        {"shift, all read-only", {.Shift = true, .AllFilesReadOnly = true}, C::Nothing},
        {"alt", {.Alt = true}, C::Settings},
        {"left while a file loads", {.Busy = true}, C::RaiseActiveForm},
        {"left", {}, C::PhraseMenu},
        {"right is the command menu's", {.LeftButton = false}, C::Nothing},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TrayMouseUpAction(r.s), r.action) << r.name;
}

TEST(TrayRules, BalloonClicks)
{
    using B = TBalloonClick;
    struct Row {
        int kind;
        B action;
        int help;
    } rows[] = {
        {0, B::Nothing, -1},        {1, B::EditAutoCorrectEntry, -1}, {3, B::SettingsHelp, 10},
        {5, B::SettingsHelp, 3},    {6, B::Nothing, -1},              {7, B::ShowMain, -1},
        {8, B::OpenStats, -1},      {9, B::ShowMain, -1},             {10, B::SettingsHelp, 6},
        {13, B::SettingsHelp, 12},  {14, B::DictionarySettings, -1},  {16, B::SettingsHelp, 7},
        {17, B::EditFromTray, -1},  {20, B::SettingsHelp, 38},        {21, B::Nothing, -1},
        {99, B::Nothing, -1},
    };
    for (const Row& r : rows) {
        const TBalloonClickAction a = BalloonClickAction(r.kind, 7);
        EXPECT_EQ(a.Action, r.action) << r.kind;
        EXPECT_EQ(a.HelpBalloon, r.help) << r.kind;
    }
    EXPECT_EQ(BalloonClickAction(16, -1).Action, B::Nothing) << "a settings notice without its help number";
}

struct TTrayFixture {
    TFakeTrayBackend* Fake = new TFakeTrayBackend;
    QStringList Calls;
    TTrayIconState State;
    bool CaretNear = false;
    std::unique_ptr<TVdkTray> Tray;

    TTrayFixture()
    {
        TTrayServices s;
        s.IconState = [this] { return State; };
        s.StatusText = [] { return QStringLiteral("Vondraskellin\\rReady"); };
        s.Log = [this](const QString& t, int, bool) { Calls << "log:" + t; };
        s.IsDisabled = [this] { return State.IsDisabled; };
        s.SetIsDisabled = [this](bool d) { State.IsDisabled = d; Calls << QString("disabled:%1").arg(d); };
        s.OpenMain = [this] { Calls << "main"; };
        s.EditPhrases = [this] { Calls << "edit"; };
        s.OpenSettings = [this](int help, int) { Calls << QString("settings:%1").arg(help); };
        s.OpenStats = [this] { Calls << "stats"; };
        s.Close = [this] { Calls << "close"; };
        s.CaretNearTray = [this] { return CaretNear; };
        s.BalloonAction = [this](int kind, const QString& text) { Calls << QString("balloon:%1:%2").arg(kind).arg(text); };
        s.CurrentTarget = [](QString& app, QString& title, QString& name) {
            app = "kwrite";
            title = "notes.txt";
            name = "KWrite";
        };
        s.AutoLearnActiveInApp = [](const QString&, const QString&) { return true; };
        s.SetAutoLearnInApp = [this](const QString& app, const QString&, bool on) {
            Calls << QString("autolearn:%1:%2").arg(app).arg(on);
        };
        s.LastSuggestion = [] { return QStringLiteral("best regards"); };
        s.RemoveLastSuggestion = [this] { Calls << "nosug"; };
        Tray = std::make_unique<TVdkTray>(std::unique_ptr<TTrayBackend>(Fake), s);
        Tray->TrayIcon().KeyModifiers = [] { return Qt::KeyboardModifiers(); };
        Tray->TrayIcon().ShowPopupMenu = [this](QMenu*, const QPoint&) { Calls << "rightmenu"; };
    }
    QAction* Item(const char* name) { return Tray->TrayRightPopup()->findChild<QAction*>(name); }
};

TEST(VdkTray, ShowsItsStateIconAndHint)
{
    TTrayFixture f;
    EXPECT_TRUE(f.Tray->ShowTrayIcon());
    EXPECT_TRUE(f.Fake->Shown);
    EXPECT_EQ(f.Fake->ToolTip, "Vondraskellin\\rReady");
    const QList<QIcon> icons = f.Tray->TrayIcon().Icons();
    EXPECT_EQ(f.Fake->Icon.cacheKey(), icons[iiNormal].cacheKey());
    f.State.IsDisabled = true;
    f.Tray->UpdateTrayIcon();
    EXPECT_EQ(f.Fake->Icon.cacheKey(), icons[iiDisabled].cacheKey());
    f.State.LoadCount = 1;
    f.Tray->UpdateTrayIcon();
    EXPECT_EQ(f.Fake->Icon.cacheKey(), icons[iiBusy].cacheKey());
}

TEST(VdkTray, WithoutATrayItRetries)
{
    TTrayFixture f;
    f.Fake->Available = false;
    EXPECT_FALSE(f.Tray->ShowTrayIcon());
    EXPECT_FALSE(f.Fake->Shown);
    f.Fake->Available = true;
    f.Tray->TrayTimerTimer();
    EXPECT_TRUE(f.Fake->Shown);
    EXPECT_TRUE(f.Calls.contains("log:Tray icon shown after a retry"));
}

TEST(VdkTray, ClicksOnTheIcon)
{
    TTrayFixture f;
    f.Tray->ShowTrayIcon();
    f.Fake->Mouse(TTrayMouseAction::DoubleClick, Qt::LeftButton);
    f.Fake->Click(Qt::RightButton);
    f.Tray->TrayIcon().KeyModifiers = [] { return Qt::KeyboardModifiers(Qt::ControlModifier); };
    f.Fake->Click(Qt::LeftButton);
    f.Tray->TrayIcon().KeyModifiers = [] { return Qt::KeyboardModifiers(Qt::AltModifier); };
    f.Fake->Click(Qt::LeftButton);
    f.Calls.removeIf([](const QString& c) { return c.startsWith("log:"); });
    EXPECT_EQ(f.Calls, QStringList({"main", "rightmenu", "disabled:1", "settings:-1"}));
}

TEST(VdkTray, BalloonsAreClearedOnClickAndDroppedNearTheCaret)
{
    TTrayFixture f;
    f.Tray->ShowBalloon("ignored", 7, 2000);
    EXPECT_TRUE(f.Fake->Balloons.isEmpty()) << "no balloon before the icon shows";
    f.Tray->ShowTrayIcon();
    f.Tray->ShowBalloon("", 7, 2000);
    EXPECT_TRUE(f.Fake->Balloons.isEmpty()) << "an empty text shows nothing";
    f.CaretNear = true;
    f.Tray->ShowBalloon("near", 7, 2000);
    EXPECT_TRUE(f.Fake->Balloons.isEmpty());
    EXPECT_TRUE(f.Calls.contains("log:Bubble ignored -> caret near rect"));
    f.CaretNear = false;

    struct Row {
        int kind;
        QString call; // empty: nothing happens
    } rows[] = {{0, ""}, {6, ""}, {21, ""}, {7, "main"}, {8, "stats"}, {3, "settings:10"}, {4, "balloon:4:text 4"}};
    for (const Row& r : rows) {
        f.Calls.clear();
        f.Tray->ShowBalloon(QString("text %1").arg(r.kind), r.kind, 4000);
        ASSERT_TRUE(f.Fake->BalloonOpen);
        EXPECT_EQ(f.Fake->Balloons.last().TimeoutMs, 4000);
        f.Fake->ClickBalloon();
        EXPECT_TRUE(f.Tray->TrayIcon().BalloonHint().isEmpty()) << "cleared first, kind " << r.kind;
        EXPECT_FALSE(f.Fake->BalloonOpen);
        f.Calls.removeIf([](const QString& c) { return c.startsWith("log:"); });
        EXPECT_EQ(f.Calls, r.call.isEmpty() ? QStringList() : QStringList{r.call}) << r.kind;
    }
    f.Tray->DoBubbles = false;
    const qsizetype before = f.Fake->Balloons.size();
    f.Tray->ShowBalloon("off", 0, 2000);
    EXPECT_EQ(f.Fake->Balloons.size(), before) << "balloons switched off";
}

TEST(VdkTray, CommandMenuForTheApplicationInFront)
{
    TTrayFixture f;
    f.Tray->UpdateTrayRightItems();
    EXPECT_TRUE(f.Item("DisAlAppMenu")->isVisible());
    EXPECT_FALSE(f.Item("DisAlAppMenu")->isChecked());
    EXPECT_EQ(f.Item("DisAlAppMenu")->text(), "Switch AutoLearn off in KWrite");
    EXPECT_FALSE(f.Item("DisAtextAppMenu")->isVisible()) << "no application filter connected";
    EXPECT_FALSE(f.Item("NoPhraseInAppMenu")->isVisible()) << "no remembered phrase";
    EXPECT_TRUE(f.Item("NoSugInMenu")->isVisible());
    EXPECT_FALSE(f.Item("AboutMenu")->isVisible()) << "no about box connected";
    EXPECT_EQ(f.Item("NoSugInMenu")->text(), "Remove the suggestion \"best regards\"");
    EXPECT_EQ(f.Item("ActivateMenu")->text(), "&Disable expansion");
    f.Item("DisAlAppMenu")->trigger();
    f.Item("ActivateMenu")->trigger();
    f.Tray->UpdateTrayRightItems();
    EXPECT_EQ(f.Item("ActivateMenu")->text(), "&Enable expansion");
    f.Item("NoSugInMenu")->trigger();
    f.Item("CloseMenu")->trigger();
    f.Calls.removeIf([](const QString& c) { return c.startsWith("log:"); });
    EXPECT_EQ(f.Calls, QStringList({"autolearn:kwrite:0", "disabled:1", "nosug", "close"}));
}

TEST(VdkTray, PhraseMenuRowsInListOrder)
{
    TTrayFixture f;
    TExMenuItem* shown = nullptr;
    f.Tray->Services().ShowPhraseMenu = [&](TExMenuItem* root, const QPoint&) { shown = root; };
    f.Tray->ShowTrayPopupAt(10, 10, {});
    ASSERT_EQ(shown, f.Tray->TrayPopup()->Items());
    EXPECT_EQ(shown->ChildCount(), 0);
}

TEST(StatusBar, DurationText)
{
    struct Row {
        int seconds;
        QString text;
    } rows[] = {
        {59, ""},
        {60, "1 minutes"},
        {150, "2 minutes"},
        {3600, "1 hour"},
        {7320, "2 hours, 2 minutes"},
        {86400, "1 day"},
        {3 * 86400 + 600, "3 days"},
        {2 * 86400 + 3600 + 120, "2 days, 1 hour"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(vdkstatus::DurationText(r.seconds), r.text) << r.seconds;
}

TEST(StatusBar, TheFirstRuleThatAppliesGivesTheText)
{
    using In = vdkstatus::TStatusBarInput;
    struct Row {
        const char* name;
        In in;
        QString text;
        bool clear;
    } rows[] = {
        {"wait text wins", {.StatusString = "Saving...", .HasSelection = true, .Busy = true}, "  Saving...", false},
        {"nothing selected, no statistics", {}, "  ", true},
        {"cached copy", {.HasSelection = true, .CacheLoaded = true, .Location = "/x/p.vkp"}, "  Cached copy: /x/p.vkp", false},
        {"network read-only before busy and read-only",
         {.HasSelection = true, .NetworkReadOnly = true, .Busy = true, .ReadOnly = true},
         "  You may not change this network file.", false},
        {"busy", {.HasSelection = true, .Busy = true, .BusyUser = "ann"}, "  In use by ann", false},
        {"read-only URL", {.HasSelection = true, .Location = "http://h/p.vkp", .ReadOnly = true, .IsUrlFile = true},
         "  Read-only web file: http://h/p.vkp", false},
        {"lock failed, item removed", {.HasSelection = true, .LockFailed = true, .ItemRemoved = true}, "  ", true},
        {"inactive folder", {.HasSelection = true, .InactiveFolder = true}, "  This folder is inactive.", false},
        {"phrase file", {.HasSelection = true, .IsPhraseFile = true, .FileKind = 1, .CurrentFile = "srv:1026"},
         "  Network file: srv:1026", false},
        {"two in the tree", {.HasSelection = true, .SelectedCount = 2}, "  2 items selected", false},
        {"one more in the list", {.HasSelection = true, .SelectedCount = 1, .ListView = true}, "  ", true},
        {"may not change", {.HasSelection = true, .CanChange = false}, "  This item may not be changed.", false},
        {"59 s: the folder path", {.TimeSaved = 59, .MoneySaved = 5, .FolderPath = "A » B"}, "  A » B", true},
        {"61 s with money", {.TotalPhrases = 4, .TimeSaved = 61, .MoneySaved = 2.2, .Currency = "€"},
         "  4 phrases, 1 minutes and 3€ saved", true},
        {"hours without money", {.TotalPhrases = 9, .TimeSaved = 7200}, "  9 phrases, 2 hours saved", true},
    };
    for (const Row& r : rows) {
        const auto t = vdkstatus::StatusBarText(r.in);
        EXPECT_EQ(t.Text, r.text) << r.name;
        EXPECT_EQ(t.StatusClear, r.clear) << r.name;
    }
    EXPECT_FALSE(vdkstatus::StatusBarText({.TimeSaved = 10}).StatsClickable) << "the path line opens nothing";
    EXPECT_TRUE(vdkstatus::StatusBarText({.TimeSaved = 100}).StatsClickable);
}

TEST(StatusBar, LoadAndSaveReportsGiveTheirWaitText)
{
    using R = vdkstatus::TFileReport;
    const QString longPath = "/home/ann/" + QString(60, u'x') + "/phrases.vkp";
    struct Row {
        const char* name;
        R report;
        bool root;
        QString location;
        QString text;
    } rows[] = {
        {"load starts", R::StartLoad, false, "/home/ann/p.vkp", "Opening /home/ann/p.vkp..."},
        {"long location shortened", R::StartLoad, false, longPath, "Opening /home/ann/\u2026/phrases.vkp..."},
        {"the root's load starts", R::StartLoad, true, "", "Opening ..."},
        {"load ends", R::EndLoad, false, "/p.vkp", "Loading..."},
        {"the root's load ends", R::EndLoad, true, "", ""},
        {"save starts", R::StartSave, false, "/p.vkp", "Saving..."},
        {"the root's save starts", R::StartSave, true, "", "Saving..."},
        {"save ends", R::EndSave, false, "/p.vkp", "Saving..."},
        {"the root's save ends", R::EndSave, true, "", ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(vdkstatus::FileReportWaitText(r.report, r.root, r.location), r.text) << r.name;
}

TEST(StatusBar, SplitterLimits)
{
    EXPECT_FALSE(vdkstatus::SplitterCanResize(329, 1000, 1.0));
    EXPECT_TRUE(vdkstatus::SplitterCanResize(330, 1000, 1.0));
    EXPECT_FALSE(vdkstatus::SplitterCanResize(601, 1000, 1.0)) << "the rest keeps 400";
    EXPECT_FALSE(vdkstatus::SplitterCanResize(400, 1000, 1.5)) << "limits scale with the screen";
    EXPECT_DOUBLE_EQ(vdkstatus::SplitterPercent(300, 1000), 30.0);
}

} // namespace
