/*
 * Exercises TVdkSettings on its own, with a fake hotkey table, lambdas and temporary folders in
 * place of the running program. Values go in through setters, SetValue or StoreValue, and the
 * checks read them back together with what the change caused: posted hook messages, registered
 * hotkeys, subsystem hooks and the change signal. BeginLoading and EndLoading bracket a load,
 * during which hooks and side effects behave differently from a user's change. Objects whose
 * address the settings hold are detached before they go out of scope.
 */
#include "core/ScopedInstance.h"
#include "shell/Settings.h"

#include "controls/DialogService.h"
#include "core/Logger.h"

#include "MessageBoxDialogs.h"
#include "TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Records registrations like the desktop's hotkey table; refuses codes listed in Taken.
class TFakeHotkeys : public IProgramHotkeys {
public:
    // Kept in order of registration: a code that is released and taken again moves to the end,
    // which is how the tests see that a registration was renewed.
    QList<int> Registered;
    QList<int> Taken;
    // Indexed by TWhich; 0 means that the slot has no key.
    int Slots[5] = {};
    bool SetProgramHotkey(TWhich which, int code) override
    {
        // The old code goes first, so setting the same code again cannot leave it in the list
        // twice. If the old code had been refused, removeOne finds nothing.
        if (Slots[which] != 0)
            Registered.removeOne(Slots[which]);
        // Stored before the refusal check, so a refused code is still remembered in its slot.
        Slots[which] = code;
        if (code == 0 || Taken.contains(code))
            return false;
        Registered << code;
        return true;
    }
};

} // namespace

TEST(Settings, ApplicationTextsAndPasteMethods)
{
    TVdkSettings s;
    s.SetAllowedGlobalApps(QStringLiteral("WinWord.exe|Gedit \"*Report*\""));
    s.SetDeclinedGlobalApps(QStringLiteral("WinWord.exe"));
    // The allowed list comes back in lower case, while the declined list keeps the case it was
    // given.
    EXPECT_EQ(s.AllowedGlobalApps(), QStringLiteral("winword.exe|gedit \"*report*\""));
    EXPECT_EQ(s.DeclinedGlobalApps(), QStringLiteral("WinWord.exe"));
    // The lookup ignores case and the .exe ending: WINWORD finds the entry winword.exe at index 0.
    EXPECT_EQ(vdk::IndexOfApp(s.GlobalAllowedAppList(), QStringLiteral("WINWORD")), 0);
    EXPECT_EQ(vdk::IndexOfApp(s.GlobalDeclinedAppList(), QStringLiteral("winword")), 0);
    EXPECT_TRUE(s.GlobalAppsEnabled());
    EXPECT_FALSE(s.GlobalHasOnlyTitleAppRestrictions());
    s.SetDeclinedGlobalApps(QStringLiteral("\"*Secret*\""));
    // The allowed list still names programs here, so the answer turns on the declined list, which
    // now holds a title pattern alone.
    EXPECT_TRUE(s.GlobalHasOnlyTitleAppRestrictions());

    s.SetAppMethods(QStringLiteral(" Gedit |1:kate|x:firefox"));
    // A name without a number is trimmed, lowered and given 1; "1:kate" gives 2. The prefix x is
    // no number, and that entry keeps its place with an empty name and 2.
    const QList<QPair<QString, int>> expected = {
        {QStringLiteral("gedit"), 1}, {QStringLiteral("kate"), 2}, {QString(), 2}};
    EXPECT_EQ(s.AppMethodList(), expected);
    EXPECT_TRUE(s.AppMethodsEnabled());
}

TEST(Settings, BoundaryCharactersKeepTheirEditForm)
{
    // A # with decimal digits stands for one character code, so "#0ab#9" is NUL, a, b and tab.
    // Control characters given raw come back in the # form.
    struct Row { QString given; QString editForm; QString chars; };
    const Row rows[] = {
        {QStringLiteral("#0ab#9"), QStringLiteral("#0ab#9"), QStringLiteral("%1ab\t").arg(QChar(0))},
        {QStringLiteral("\t\r\n."), QStringLiteral("#9#13#10."), QStringLiteral("\t\r\n.")},
        {QStringLiteral("#13#10"), QStringLiteral("#13#10"), QStringLiteral("\r\n")},
        {QString(), QString(), QString()},
    };
    TVdkSettings s;
    // Read before any setter runs, so these are the defaults.
    EXPECT_EQ(s.StandardLeftChars(), QStringLiteral("%1\n\t\r \"'<{([/\\-_").arg(QChar(0)));
    EXPECT_EQ(s.StandardRightChars(), QStringLiteral("\t\n\r \"'>}]).,?!/\\:;-_ "));
    EXPECT_EQ(s.SentenceDelimiterText(), QStringLiteral(" .;!?\t\r\n"));
    // One settings object goes through the rows in turn, so the empty last row must clear the
    // characters of the row before; it does not bring the defaults back.
    for (const Row& r : rows) {
        s.SetCharsBefore(r.given);
        EXPECT_EQ(s.CharsBefore(), r.editForm) << r.given.toStdString();
        EXPECT_EQ(s.StandardLeftChars(), r.chars) << r.given.toStdString();
    }
}

TEST(Settings, ProgramHotkeysAreRegisteredAndReregistered)
{
    TVdkSettings s;
    TFakeHotkeys hotkeys;
    s.SetOpenSetHotkey(0x0470);
    s.AttachHotkeys(&hotkeys); // registers what was set before
    // 3139 was not set here: it is the new-phrase key's default, and it is registered ahead of the
    // open-set key.
    EXPECT_EQ(hotkeys.Registered, (QList<int>{3139, 0x0470}));

    s.SetNewPhraseHotkey(3139); // the same code again: unregistered and registered
    EXPECT_EQ(hotkeys.Registered, (QList<int>{0x0470, 3139}));
    // Code 0 releases the key without taking another.
    s.SetNewPhraseHotkey(0);
    EXPECT_EQ(hotkeys.Registered, (QList<int>{0x0470}));
    s.SetOpenSetHotkey(0x0471);
    EXPECT_EQ(hotkeys.Registered, (QList<int>{0x0471}));

    // A refused key is kept as the setting and logged.
    hotkeys.Taken << 0x0472;
    s.SetEnDisHotkey(0x0472);
    EXPECT_EQ(s.EnDisHotkey(), 0x0472);
    EXPECT_EQ(hotkeys.Registered, (QList<int>{0x0471}));
    EXPECT_EQ(hotkeys.Slots[IProgramHotkeys::EnableDisable], 0x0472) << "the handler knows the key";
    // 70000 does not fit into 16 bits and is refused.
    EXPECT_FALSE(s.SetValue(TCfgId::TrayPopupHotkey, 70000));
    // hotkeys is declared after s and so destroyed before it; detaching keeps the settings from
    // holding a pointer to a dead object.
    s.AttachHotkeys(nullptr);
}

TEST(Settings, SetterSideEffects)
{
    QList<QPair<int, quintptr>> posted;
    TSettingsEnvironment env;
    env.PostHookMessage = [&](int msg, quintptr w) { posted.append({msg, w}); };
    TVdkSettings s(env);

    s.SetdoIgnoreCaps(true); // the hook thread is not known yet
    s.SetBlockEnter(false);  // posted regardless
    s.Environment().HookThreadKnown = true;
    // The value is already true, yet this call posts: the message depends on the hook thread being
    // known, not on a change of value.
    s.SetdoIgnoreCaps(true);
    EXPECT_EQ(posted, (QList<QPair<int, quintptr>>{{kHookMsgBlockEnter, 0}, {kHookMsgIgnoreCaps, 1}}));

    s.SetmaxPopupDescLength(40);
    EXPECT_EQ(s.maxPopupDescLength(), 40);
    EXPECT_EQ(s.maxDescLength(), 128);
    s.SetPopupHideTimeout(3600);
    // The timeout is given in seconds and read in milliseconds: 3600 becomes 3600000.
    EXPECT_EQ(s.PopupHideIntervalMs(), 3600000);
    s.SetPopupPasteDelay(70);
    // A delay of 70 is read back here as 150.
    EXPECT_EQ(s.PopupPasteDelayKept(), 150);
    EXPECT_FALSE(s.doPartExec());
    s.SetBigPartExecKey(0x0220);
    // Choosing a key for the partial execution also switches the feature on.
    EXPECT_TRUE(s.doPartExec());

    s.SettodayPhrases(3);
    s.SettotalChars(300);
    s.SetDoStatistics(false);
    // Switching statistics off resets the counters set just above.
    EXPECT_EQ(s.todayPhrases(), 0);
    EXPECT_EQ(s.totalChars(), 0);

    // Out of range: refused, nothing changes.
    EXPECT_FALSE(s.SetValue(TCfgId::PopupModifier, 6));
    EXPECT_FALSE(s.SetValue(TCfgId::ConnectTimeout, -1));
    EXPECT_EQ(s.PopupModifier(), 0);
    EXPECT_EQ(s.ConnectTimeout(), 1000);
}

// Networking follows the switch at once (the search for servers restarts
// after OK): nobody is asked to restart the program.
TEST(Settings, NetworkSwitchNeedsNoRestart)
{
    TMessageBoxDialogs dialogs;
    // The scope object holds the address of dialogs, so dialogs has to be declared first to
    // outlive it.
    vdk::TScopedInstance dialogScope(SetDialogService, &dialogs);
    TVdkSettings s;
    s.SetdoNetwork(false);
    s.SetdoNetwork(true);
    EXPECT_EQ(dialogs.Asked, 0);
    EXPECT_TRUE(s.doNetwork());
}

TEST(Settings, HooksGetCurrentValuesOnAttachAndChanges)
{
    TVdkSettings s;
    s.SetMaximumWordLife(30); // before the engine exists: recorded
    QList<TCfgId> calls;
    int lifeSeen = 0;
    s.Attach(TSettingsTarget::AutoLearn, [&](const TVdkSettings& v, TCfgId id) {
        calls << id;
        lifeSeen = v.MaximumWordLife();
    });
    // Attaching calls the hook at once. TCfgId::Count names no single key here: it tells the
    // subsystem to take over its current values, such as the 30 recorded earlier.
    EXPECT_EQ(calls, QList<TCfgId>{TCfgId::Count});
    EXPECT_EQ(lifeSeen, 30);

    s.SetDoSingleContext(false);
    s.SetGlobalTimingInterval(500); // another subsystem's key
    EXPECT_EQ(calls, (QList<TCfgId>{TCfgId::Count, TCfgId::DoSingleContext}));

    // While loading, one call per subsystem at the end.
    calls.clear();
    s.BeginLoading();
    s.SetMaximumWordLife(10);
    s.SetMinimumAutolearnLength(20);
    s.SetMaxPopupItems(40); // loading keeps the stored number of suggestions
    EXPECT_TRUE(calls.isEmpty());
    s.EndLoading();
    EXPECT_EQ(calls, QList<TCfgId>{TCfgId::Count});
    // Still 5: SetMaxPopupItems(40) did not carry over to this value during the load.
    EXPECT_EQ(s.MaximumAutolearnResults(), 5);
    s.SetMaxPopupItems(25); // the user's change sets both
    EXPECT_EQ(s.MaximumAutolearnResults(), 25);
    // The hook refers to calls and lifeSeen, which are destroyed before s, so it is removed first.
    s.Detach(TSettingsTarget::AutoLearn);
}

// The change signal: one call per setter that changed a value, one per batch
// (the options dialog, a load) with every key that changed in it, none for a
// value set to what it was.
TEST(Settings, ChangeSignalCarriesTheChangedKeysOncePerBatch)
{
    TVdkSettings s;
    QList<TCfgIdSet> heard;
    const int subscription = s.Subscribe([&](const TVdkSettings&, const TCfgIdSet& changed) { heard << changed; });
    // Lists the keys in enum order, not in the order they were set. That is why MaximumWordLife
    // precedes PopupTextColor below although it was set second.
    const auto keys = [](const TCfgIdSet& set) {
        QList<TCfgId> ids;
        for (int i = 0; i < kConfigKeyCount; ++i)
            if (set.Contains(TCfgId(i)))
                ids << TCfgId(i);
        return ids;
    };

    s.SetPopupHintLength(300);
    s.SetPopupHintLength(300); // no change
    // ASSERT rather than EXPECT, because the next lines index heard[0].
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(keys(heard[0]), QList<TCfgId>{TCfgId::PopupHintLength});
    EXPECT_TRUE(heard[0].Touches(TSettingsTarget::Popups));
    EXPECT_FALSE(heard[0].Touches(TSettingsTarget::AutoLearn));

    heard.clear();
    {
        TSettingsChangeBatch outer(s);
        s.SetPopupTextColor(0x0000FF);
        {
            TSettingsChangeBatch inner(s);
            s.SetMaximumWordLife(30);
            EXPECT_TRUE(inner.End().Empty()) << "an inner batch hands nothing out";
        }
        s.SetPopupHintLength(300); // no change
        EXPECT_TRUE(heard.isEmpty());
        // The outer End returns the keys of both levels. The single signal counted below shows
        // that the destructor does not send a second one.
        EXPECT_EQ(keys(outer.End()), (QList<TCfgId>{TCfgId::MaximumWordLife, TCfgId::PopupTextColor}));
    }
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(keys(heard[0]), (QList<TCfgId>{TCfgId::MaximumWordLife, TCfgId::PopupTextColor}));

    // A load is one batch, also for the keys it stores without their setter.
    heard.clear();
    s.BeginLoading();
    s.SetPopupDelay(50);
    // Bypasses the setter, but the key still has to appear in the batch's set.
    s.StoreValue(TCfgId::DoStatistics, false);
    s.EndLoading();
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(keys(heard[0]), (QList<TCfgId>{TCfgId::DoStatistics, TCfgId::PopupDelay}));

    s.Unsubscribe(subscription);
    s.SetPopupDelay(60);
    EXPECT_EQ(heard.size(), 1);
}

TEST(Settings, ToolbarFolderIsRemovedOnlyBelowTheDataFolder)
{
    vdktest::TempDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("data/vdkfloats/sub"));
    QDir(dir.path()).mkpath(QStringLiteral("cwd/vdkfloats"));
    const QString oldCwd = QDir::currentPath();
    // The working folder gets its own vdkfloats as a decoy: with an empty data folder, a relative
    // path would resolve to it and delete it.
    QDir::setCurrent(dir.file(QStringLiteral("cwd")));

    TVdkSettings noFolder;
    noFolder.SetDoToolPopups(false);
    EXPECT_TRUE(QDir(dir.file(QStringLiteral("cwd/vdkfloats"))).exists());

    TSettingsEnvironment env;
    env.UserDataFolder = dir.file(QStringLiteral("data"));
    TVdkSettings s(env);
    s.BeginLoading();
    s.SetDoToolPopups(false);
    // A value that comes from a load leaves the folder alone; the same setter called outside a
    // load removes it, with its subfolder.
    s.EndLoading();
    EXPECT_TRUE(QDir(dir.file(QStringLiteral("data/vdkfloats"))).exists());
    s.SetDoToolPopups(false);
    EXPECT_FALSE(QDir(dir.file(QStringLiteral("data/vdkfloats"))).exists());
    EXPECT_TRUE(s.DoToolPopups());
    // The working folder belongs to the whole process, so later tests would inherit it. The EXPECT
    // checks above do not return early, so this line runs even after one fails.
    QDir::setCurrent(oldCwd);
}

TEST(Settings, BlockListsSearchTypesAndWindowPlacement)
{
    TVdkSettings s;
    const QList<QPair<QString, int>> lists = {
        {QStringLiteral("plain"), 0}, {QStringLiteral("two words"), 0}, {QStringLiteral("a,b \"q\""), 1},
        {QStringLiteral("x"), 1}};
    s.SetAutoLearnBlockLists(lists);
    // Only entries marked 0 appear here, separated by commas and quoted if they contain a space.
    // Entries marked 1 must survive the round trip checked next, including their commas and
    // quotes.
    EXPECT_EQ(s.AutoLearnIgnoreList(), QStringLiteral("plain,\"two words\""));
    EXPECT_EQ(s.GetAutoLearnBlockLists(), lists);

    // Each character stands for one flag by position and only '1' sets it, so 'a' reads as false.
    // Positions beyond a short string are false too, even if the row before had set them.
    struct SearchRow { const char* where; std::array<bool, 4> types; };
    const SearchRow searchRows[] = {
        {"1000", {true, false, false, false}},
        {"0111", {false, true, true, true}},
        {"1a01", {true, false, false, true}},
        {"01", {false, true, false, false}},
    };
    for (const SearchRow& r : searchRows) {
        s.SetSearchWhere(QString::fromLatin1(r.where));
        EXPECT_EQ(s.SearchTypes(), r.types) << r.where;
    }

    struct PlaceRow { int left, top, width, height; bool maximized; QRect expected; };
    // current is the fallback for a maximized window and for edges that do not fit. In the third
    // row 1500 + 900 passes 1920 and the top is negative, so left and top come from current while
    // the stored size is kept.
    const QRect desktop(0, 0, 1920, 1080), current(10, 20, 800, 600);
    const PlaceRow placeRows[] = {
        {100, 50, 900, 700, false, QRect(100, 50, 900, 700)},
        {100, 50, 300, 200, false, QRect(100, 50, 760, 550)},   // raised to the minimum size
        {1500, -10, 900, 700, false, QRect(10, 20, 900, 700)},  // edges outside the desktop are not applied
        {100, 50, 900, 700, true, current},
    };
    for (const PlaceRow& r : placeRows) {
        s.SetMainLeft(r.left);
        s.SetMainTop(r.top);
        s.SetMainWidth(r.width);
        s.SetMainHeight(r.height);
        s.SetdoMaximize(r.maximized);
        EXPECT_EQ(s.MainWindowBounds(desktop, 1.0, current), r.expected) << r.left << "," << r.top;
    }
    s.SetSplX(30);
    // 30 percent of 901 is 270.3, and the panel gets 271.
    EXPECT_EQ(s.TreePanelWidth(901, 1.0), 271);
}
