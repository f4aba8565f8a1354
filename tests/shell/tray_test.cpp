// The tray's decisions as tables, and the tray against a fake notification area.
#include "shell/FakeTrayHost.h"
#include "shell/StatusBar.h"
#include "shell/TrayRules.h"
#include "shell/VdkTray.h"

#include "controls/ExMenuItem.h"
#include "controls/ExPopupMenu.h"
#include "controls/FakeTrayBackend.h"

#include "core/Translator.h"
#include "data/PopupLayout.h"

#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace vdktray;

TEST(TrayRules, IconIndexByState)
{
    // Fields left out of a row keep their defaults, so each row shows only what decides it. An
    // unconnected network file makes the icon busy when it is the only file; with a second file
    // the icon stays normal. Blocked files count only while a library exists.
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
        {"the editor holds expansion", {.IsDisabled = true, .HeldByEditor = true}, iiBusy},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TrayIconIndex(r.state), r.index) << r.name;
}

TEST(TrayRules, MouseUpOnTheIcon)
{
    using C = TTrayClick;
    // LeftButton is true unless a row says otherwise. Ctrl with Alt is decided before either key
    // alone, and being held off comes before the modifiers.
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
    // The help column is -1 where the action opens no settings page.
    struct Row {
        int kind;
        B action;
        int help;
    } rows[] = {
        {0, B::Nothing, -1},        {1, B::EditAutoCorrectEntry, -1}, {3, B::SettingsHelp, 10},
        {5, B::SettingsHelp, 3},    {6, B::Nothing, -1},              {7, B::ShowMain, -1},
        {8, B::OpenStats, -1},      {9, B::ShowMain, -1},             {10, B::SettingsHelp, 6},
        {13, B::SettingsHelp, 12},  {14, B::DictionarySettings, -1},  {16, B::SettingsHelp, 7},
        {17, B::EditFromTray, -1},  {20, B::SettingsHelp, 38},        {21, B::ShowClickText, -1},
        {22, B::TrustFile, -1},     {23, B::Nothing, -1},             {99, B::Nothing, -1},
    };
    for (const Row& r : rows) {
        // The 7 is the help number that came with the notice. Only kind 16 hands it on, while the
        // other settings kinds have their own number. Unknown kinds such as 99 do nothing.
        const TBalloonClickAction a = BalloonClickAction(r.kind, 7);
        EXPECT_EQ(a.Action, r.action) << r.kind;
        EXPECT_EQ(a.HelpBalloon, r.help) << r.kind;
    }
    EXPECT_EQ(BalloonClickAction(16, -1).Action, B::Nothing) << "a settings notice without its help number";
}

// Builds a tray on a fake backend and a fake host that records each request as a string in
// Host.Calls. Host is declared before Tray and so outlives it, which matters because the tray is
// constructed with it.
struct TTrayFixture {
    // The tray owns the backend through the unique_ptr made in the constructor. This raw pointer
    // is only for looking at it and is valid as long as Tray lives.
    TFakeTrayBackend* Fake = new TFakeTrayBackend;
    TFakeTrayHost Host;
    std::unique_ptr<TVdkTray> Tray;

    TTrayFixture()
    {
        Tray = std::make_unique<TVdkTray>(std::unique_ptr<TTrayBackend>(Fake), Host);
        // Replaces the real keyboard state, so a key held during the run cannot change a result.
        Tray->TrayIcon().KeyModifiers = [] { return Qt::KeyboardModifiers(); };
        // Records the request instead of opening a menu. The lambda keeps this, so a fixture must
        // stay where it was built.
        Tray->TrayIcon().ShowPopupMenu = [this](QMenu*, const QPoint&) { Host.Calls << "rightmenu"; };
    }
    // Finds a row by its object name and returns null if there is none.
    QAction* Item(const char* name) { return Tray->TrayRightPopup()->findChild<QAction*>(name); }
    // Log lines are dropped so that tests can compare the exact list of actions; tests about
    // logging read Host.Calls directly.
    QStringList CallsWithoutLog() const
    {
        QStringList calls = Host.Calls;
        calls.removeIf([](const QString& c) { return c.startsWith("log:"); });
        return calls;
    }
};

TEST(VdkTray, ShowsItsStateIconAndHint)
{
    TTrayFixture f;
    EXPECT_TRUE(f.Tray->ShowTrayIcon());
    EXPECT_TRUE(f.Fake->Shown);
    // The doubled backslash makes this a backslash and the letter r, two characters, not a
    // carriage return.
    EXPECT_EQ(f.Fake->ToolTip, "Vondraskellin\\rReady");
    const QList<QIcon> icons = f.Tray->TrayIcon().Icons();
    // QIcon has no comparison of its own; copies of one icon share their cache key.
    EXPECT_EQ(f.Fake->Icon.cacheKey(), icons[iiNormal].cacheKey());
    f.Host.State.IsDisabled = true;
    // Changing the host's state does nothing by itself; the icon follows at the next update.
    f.Tray->UpdateTrayIcon();
    EXPECT_EQ(f.Fake->Icon.cacheKey(), icons[iiDisabled].cacheKey());
    // IsDisabled is still set, so this also shows that loading outranks being switched off.
    f.Host.State.LoadCount = 1;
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
    // Calls the timer's handler directly, so the test does not wait for the retry interval.
    f.Tray->TrayTimerTimer();
    EXPECT_TRUE(f.Fake->Shown);
    EXPECT_TRUE(f.Host.Calls.contains("log:Tray icon shown after a retry"));
}

TEST(VdkTray, ClicksOnTheIcon)
{
    TTrayFixture f;
    f.Tray->ShowTrayIcon();
    f.Fake->Mouse(TTrayMouseAction::DoubleClick, Qt::LeftButton);
    f.Fake->Click(Qt::RightButton);
    // The modifiers are read at the time of the click, so swapping the function between clicks is
    // enough.
    f.Tray->TrayIcon().KeyModifiers = [] { return Qt::KeyboardModifiers(Qt::ControlModifier); };
    f.Fake->Click(Qt::LeftButton);
    f.Tray->TrayIcon().KeyModifiers = [] { return Qt::KeyboardModifiers(Qt::AltModifier); };
    f.Fake->Click(Qt::LeftButton);
    // In order: the double click, the right click, the left click with Ctrl that switches
    // expansion off, and the one with Alt that opens the settings without a help number.
    EXPECT_EQ(f.CallsWithoutLog(), QStringList({"main", "rightmenu", "disabled:1", "settings:-1"}));
}

// While expansion is held off (a dialog, a file operation) the icon takes no
// clicks and has no menu; afterwards it has both again.
TEST(VdkTray, HeldOffTheIconDoesNothing)
{
    TTrayFixture f;
    f.Tray->ShowTrayIcon();
    f.Tray->SetActive(false);
    f.Fake->Mouse(TTrayMouseAction::DoubleClick, Qt::LeftButton);
    f.Fake->Click(Qt::RightButton);
    f.Fake->Click(Qt::LeftButton);
    // Host.Calls is not cleared afterwards, so the second list also shows that the clicks made
    // while held off are not replayed.
    EXPECT_EQ(f.CallsWithoutLog(), QStringList());
    f.Tray->SetActive(true);
    f.Fake->Click(Qt::RightButton);
    f.Fake->Mouse(TTrayMouseAction::DoubleClick, Qt::LeftButton);
    EXPECT_EQ(f.CallsWithoutLog(), QStringList({"rightmenu", "main"}));
}

TEST(VdkTray, BalloonsAreClearedOnClickAndDroppedNearTheCaret)
{
    TTrayFixture f;
    // Sent before ShowTrayIcon on purpose; the balloon is dropped, not kept for later.
    f.Tray->ShowBalloon("ignored", 7, 2000);
    EXPECT_TRUE(f.Fake->Balloons.isEmpty()) << "no balloon before the icon shows";
    f.Tray->ShowTrayIcon();
    f.Tray->ShowBalloon("", 7, 2000);
    EXPECT_TRUE(f.Fake->Balloons.isEmpty()) << "an empty text shows nothing";
    f.Host.CaretNear = true;
    f.Tray->ShowBalloon("near", 7, 2000);
    EXPECT_TRUE(f.Fake->Balloons.isEmpty());
    // Of the refusals, this one is expected to leave a line in the log.
    EXPECT_TRUE(f.Host.Calls.contains("log:Bubble ignored -> caret near rect"));
    f.Host.CaretNear = false;

    struct Row {
        int kind;
        // An entry such as "balloon:4:text 4" means that the host is given the kind and the text
        // and decides for itself.
        QString call; // empty: nothing happens
    } rows[] = {{0, ""}, {6, ""}, {23, ""}, {7, "main"}, {8, "stats"}, {3, "settings:10"}, {4, "balloon:4:text 4"},
                {14, "aldict"}, {17, "edit"}, {21, "balloon:21:text 21"}, {22, "balloon:22:text 22"}};
    for (const Row& r : rows) {
        f.Host.Calls.clear();
        f.Tray->ShowBalloon(QString("text %1").arg(r.kind), r.kind, 4000);
        // The click below needs an open balloon, so the test stops here if none came up.
        ASSERT_TRUE(f.Fake->BalloonOpen);
        EXPECT_EQ(f.Fake->Balloons.last().TimeoutMs, 4000);
        f.Fake->ClickBalloon();
        // The hint is emptied even for kinds whose click does nothing.
        EXPECT_TRUE(f.Tray->TrayIcon().BalloonHint().isEmpty()) << "cleared first, kind " << r.kind;
        EXPECT_FALSE(f.Fake->BalloonOpen);
        EXPECT_EQ(f.CallsWithoutLog(), r.call.isEmpty() ? QStringList() : QStringList{r.call}) << r.kind;
    }
    f.Tray->DoBubbles = false;
    // The fake keeps the balloons of the rows above, so the count is compared instead of asking
    // for an empty list.
    const qsizetype before = f.Fake->Balloons.size();
    f.Tray->ShowBalloon("off", 0, 2000);
    EXPECT_EQ(f.Fake->Balloons.size(), before) << "balloons switched off";
}

// Which rows the command menu shows follows what the program has and knows
// of the application in front.
TEST(VdkTray, CommandMenuRowsFollowTheProgramsAnswers)
{
    struct Row {
        const char* name;
        // Changes the fake host's defaults, under which there is an application in front and a
        // suggestion, but no remembered phrase.
        std::function<void(TFakeTrayHost&)> set;
        // Expected visibility of each row, except autotextsChecked, which is the check mark: it is
        // set when the application is declined. With nothing in front the two rows about the
        // application go, while the suggestion stays.
        bool autoLearn, autotexts, autotextsChecked, phrase, suggestion, about;
    } rows[] = {
        {"everything there", [](TFakeTrayHost&) {}, true, true, false, false, true, true},
        {"no auto-learn", [](TFakeTrayHost& h) { h.AutoLearn = false; }, false, true, false, false, false, true},
        {"no about box", [](TFakeTrayHost& h) { h.AboutBox = false; }, true, true, false, false, true, false},
        {"nothing in front", [](TFakeTrayHost& h) { h.App.clear(); }, false, false, false, false, true, true},
        {"a remembered phrase", [](TFakeTrayHost& h) { h.Remembered = "Signature"; }, true, true, false, true, true,
         true},
        {"application declined hides the phrase's row",
         [](TFakeTrayHost& h) {
             h.Allowed = false;
             h.Remembered = "Signature";
         },
         true, true, true, false, true, true},
        {"learning off in the application hides the suggestion",
         [](TFakeTrayHost& h) { h.LearnsInApp = false; }, true, true, false, false, false, true},
    };
    for (const Row& r : rows) {
        // A fresh fixture for each row keeps one row's changes to the host out of the next.
        TTrayFixture f;
        r.set(f.Host);
        f.Tray->UpdateTrayRightItems();
        EXPECT_EQ(f.Item("DisAlAppMenu")->isVisible(), r.autoLearn) << r.name;
        EXPECT_EQ(f.Item("DisAtextAppMenu")->isVisible(), r.autotexts) << r.name;
        EXPECT_EQ(f.Item("DisAtextAppMenu")->isChecked(), r.autotextsChecked) << r.name;
        EXPECT_EQ(f.Item("NoPhraseInAppMenu")->isVisible(), r.phrase) << r.name;
        EXPECT_EQ(f.Item("NoSugInMenu")->isVisible(), r.suggestion) << r.name;
        EXPECT_EQ(f.Item("AboutMenu")->isVisible(), r.about) << r.name;
    }
}

TEST(VdkTray, CommandMenuForTheApplicationInFront)
{
    TTrayFixture f;
    f.Tray->UpdateTrayRightItems();
    EXPECT_FALSE(f.Item("DisAlAppMenu")->isChecked());
    // The caption uses the application's display name, KWrite, while the calls recorded below
    // carry its program name, kwrite.
    EXPECT_EQ(f.Item("DisAlAppMenu")->text(), "Switch AutoLearn off in KWrite");
    EXPECT_EQ(f.Item("NoSugInMenu")->text(), "Remove the suggestion \"best regards\"");
    EXPECT_EQ(f.Item("ActivateMenu")->text(), "&Disable expansion");
    // trigger() acts as a click would, without the menu being open.
    f.Item("DisAlAppMenu")->trigger();
    f.Item("DisAtextAppMenu")->trigger();
    f.Item("ActivateMenu")->trigger();
    // Captions are worked out only in this call, so the switched state shows after it runs again.
    f.Tray->UpdateTrayRightItems();
    EXPECT_EQ(f.Item("ActivateMenu")->text(), "&Enable expansion");
    f.Item("NoSugInMenu")->trigger();
    f.Item("AboutMenu")->trigger();
    f.Item("CloseMenu")->trigger();
    EXPECT_EQ(f.CallsWithoutLog(),
              QStringList({"autolearn:kwrite:0", "autotexts:kwrite:0", "disabled:1", "nosug", "about", "close"}));
}

TEST(VdkTray, PhraseMenuRowsInListOrder)
{
    TTrayFixture f;
    f.Host.OwnPhraseMenu = true;
    f.Tray->ShowTrayPopupAt(10, 10, {});
    // The host is handed the tray's own root item, not a copy. The check stops the test before the
    // next line could follow a null pointer.
    ASSERT_EQ(f.Host.Shown, f.Tray->TrayPopup()->Items());
    EXPECT_EQ(f.Host.Shown->ChildCount(), 0);
}

// A double click opens the main window alone: the phrase menu of its first
// click waits for the double-click time and is dropped by the second.
TEST(VdkTray, ADoubleClickOpensOnlyTheMainWindow)
{
    TTrayFixture f;
    f.Host.OwnPhraseMenu = true;
    f.Tray->ShowTrayIcon();
    // This click may not open the menu yet, because the tray cannot know whether a second one
    // follows.
    f.Fake->Click(Qt::LeftButton);
    f.Fake->Mouse(TTrayMouseAction::DoubleClick, Qt::LeftButton);
    // Waits for the whole double-click time and 300 ms more, so that a menu that was only delayed
    // would still be noticed.
    EXPECT_FALSE(vdktest::waitFor([&] { return f.Host.Shown != nullptr; },
                                  std::chrono::milliseconds(QApplication::doubleClickInterval() + 300)))
        << "no phrase menu";
    EXPECT_EQ(f.CallsWithoutLog(), QStringList({"main"}));
    f.Fake->Click(Qt::LeftButton);
    // The same wait now has to succeed, which shows that the dropped click did not block later
    // ones.
    EXPECT_TRUE(vdktest::waitFor([&] { return f.Host.Shown != nullptr; })) << "a single click opens it";
}

// The group of the remembered phrase and the last suggestion has its own
// separator, shown only with a row of the group: never two in a row.
TEST(VdkTray, NoTwoSeparatorsInARow)
{
    struct Row {
        const char* name;
        QString remembered, suggestion;
    } rows[] = {
        {"neither row", "", ""},
        {"the phrase's row", "Signature", ""},
        {"the suggestion's row", "", "best regards"},
    };
    for (const Row& r : rows) {
        // Each row starts with a new menu, since visibility left over from the row before could
        // hide a doubled separator.
        TTrayFixture f;
        f.Host.Remembered = r.remembered;
        f.Host.Suggestion = r.suggestion;
        f.Tray->UpdateTrayRightItems();
        bool lastWasSeparator = true; // a separator at the top is as bad
        for (QAction* a : f.Tray->TrayRightPopup()->actions()) {
            // Hidden rows are passed over without touching lastWasSeparator: two separators with
            // only hidden rows between them look adjacent to the user.
            if (!a->isVisible())
                continue;
            EXPECT_FALSE(lastWasSeparator && a->isSeparator()) << r.name;
            lastWasSeparator = a->isSeparator();
        }
    }
}

// The phrase menu ends with the new-phrase entry and its hotkey, while a
// phrase may be added.
TEST(VdkTray, PhraseMenuNewPhraseEntry)
{
    for (bool canAdd : {true, false}) {
        TTrayFixture f;
        f.Host.OwnPhraseMenu = true;
        f.Host.AddPhrase = canAdd;
        f.Tray->ShowTrayPopupAt(10, 10, {});
        TExMenuItem* root = f.Tray->TrayPopup()->Items();
        // The entry is counted among the static items, apart from the children that hold the
        // phrases.
        ASSERT_EQ(root->StaticCount(), canAdd ? 1 : 0);
        // Without the entry there is nothing to click, so the rest applies to the first round
        // only.
        if (!canAdd)
            continue;
        TExMenuItem* entry = root->StaticItem(0);
        EXPECT_EQ(entry->Caption(vdkdata::PopupColumns().DescColumn), Translator().TranslateStr(713));
        // Calls the handler directly with the entry as its own sender, as a click in the menu
        // would.
        entry->OnClick(entry);
        EXPECT_TRUE(f.Host.Calls.contains("newphrase"));
        f.Tray->ShowTrayPopupAt(10, 10, {});
        EXPECT_EQ(f.Tray->TrayPopup()->Items()->StaticCount(), 1) << "made anew for each opening, not added twice";
    }
}

TEST(StatusBar, DurationText)
{
    // Less than a minute gives an empty text, and smaller remainders are cut, not rounded: 150
    // seconds is 2 minutes. From one day on, minutes are left out, so 3 days and 10 minutes read
    // "3 days", and 2 days, 1 hour and 2 minutes lose the 2 minutes.
    struct Row {
        int seconds;
        QString text;
    } rows[] = {
        {59, ""},
        {60, "1 minute"},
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
    // Several rows set more than one condition on purpose, to fix which rule comes first: the wait
    // text beats busy, and the network's read-only state beats both busy and read-only. The texts
    // start with two spaces, and a row without a message consists of just those.
    struct Row {
        const char* name;
        In in;
        QString text;
        // False while the bar carries a message about the selection or a running job; true when it
        // is empty or shows the path or the statistics.
        bool clear;
    } rows[] = {
        {"wait text wins", {.StatusString = "Saving...", .HasSelection = true, .Busy = true}, "  Saving...", false},
        {"nothing selected, no statistics", {}, "  ", true},
        {"cached copy", {.HasSelection = true, .CacheLoaded = true, .Location = "/x/p.vkp"}, "  Cached copy: /x/p.vkp", false},
        {"cached copy, and why",
         {.HasSelection = true, .CacheLoaded = true, .Location = "srv:1026", .Problem = "The server srv:1026 does not answer."},
         "  Cached copy: srv:1026 \u2014 The server srv:1026 does not answer.", false},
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
        {"nothing inserted yet: the folder path", {.TimeSaved = 59, .MoneySaved = 5, .FolderPath = "A » B"}, "  A » B", true},
        {"the first phrase", {.TotalPhrases = 1, .TimeSaved = 3, .FolderPath = "A » B"},
         "  Phrases inserted: 1, time saved: less than a minute", true},
        {"61 s with money", {.TotalPhrases = 4, .TimeSaved = 61, .MoneySaved = 2.2, .Currency = "€"},
         "  Phrases inserted: 4, time saved: 1 minute, worth 2.20 €", true},
        {"hours without money", {.TotalPhrases = 9, .TimeSaved = 7200}, "  Phrases inserted: 9, time saved: 2 hours", true},
    };
    for (const Row& r : rows) {
        const auto t = vdkstatus::StatusBarText(r.in);
        EXPECT_EQ(t.Text, r.text) << r.name;
        EXPECT_EQ(t.StatusClear, r.clear) << r.name;
    }
    // Ten seconds saved with no phrase inserted shows the folder path, so there is nothing to
    // click. Either 100 seconds or a single inserted phrase is enough to bring up the statistics.
    EXPECT_FALSE(vdkstatus::StatusBarText({.TimeSaved = 10}).StatsClickable) << "the path line opens nothing";
    EXPECT_TRUE(vdkstatus::StatusBarText({.TimeSaved = 100}).StatsClickable);
    EXPECT_TRUE(vdkstatus::StatusBarText({.TotalPhrases = 1, .TimeSaved = 2}).StatsClickable);
}

TEST(StatusBar, LoadAndSaveReportsGiveTheirWaitText)
{
    using R = vdkstatus::TFileReport;
    // Long enough to need shortening: the middle of the path gives way to an ellipsis, and the
    // start and the file name stay readable.
    const QString longPath = "/home/ann/" + QString(60, u'x') + "/phrases.vkp";
    // The text must last from the first report to the end of the root. The end of one file
    // therefore still gives "Loading..." or "Saving...", and only the root's end returns an empty
    // text, which clears the bar.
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
    // The left side needs at least 330 at scale 1.0, so 329 is refused and 330 accepted.
    EXPECT_FALSE(vdkstatus::SplitterCanResize(329, 1000, 1.0));
    EXPECT_TRUE(vdkstatus::SplitterCanResize(330, 1000, 1.0));
    // 1000 - 601 leaves 399, one short of what the right side needs.
    EXPECT_FALSE(vdkstatus::SplitterCanResize(601, 1000, 1.0)) << "the rest keeps 400";
    // At scale 1.5 the left limit is 495, so 400 is too narrow, although the remaining 600 just
    // meets the right side's limit.
    EXPECT_FALSE(vdkstatus::SplitterCanResize(400, 1000, 1.5)) << "limits scale with the screen";
    EXPECT_DOUBLE_EQ(vdkstatus::SplitterPercent(300, 1000), 30.0);
}

} // namespace
