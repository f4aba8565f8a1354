/*
 * Drives a THotkeyHandler against fakes and compares, as text, what it asks its surroundings to
 * do. A key code enters through the fake system hotkeys, through WMHotkey, or through
 * CheckActiveHotkey, which leaves the work for later. Program hotkeys end up in the fixture's
 * actions list, while phrase hotkeys leave a trail in the fake target's calls list. Flags in the
 * fixture and the fake target set the circumstances and must be set before the key is sent. Most
 * tests are tables whose rows name the expected trail, so a new case is usually a new row.
 */
#include "core/VirtualKeys.h"
#include "expansion/HotkeyHandler.h"
#include "expansion/HKEngine.h"
#include "platform/fake/FakeSystemHotkeys.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QStringList>

using namespace vdk;

namespace {

// Makes a distinct pointer value for use as an identity; there is no object behind it, so it must
// not be dereferenced. item(2) is 0x2000, which name() divides by 0x1000 to print "p2".
TVdkData* item(int n) { return reinterpret_cast<TVdkData*>(quintptr(0x1000 * n)); }
QString name(TVdkData* d) { return d ? QStringLiteral("p%1").arg(quintptr(d) / 0x1000) : QStringLiteral("nil"); }

// The insertion as the hotkey handling sees it: records every call.
struct FakeTarget : THotkeyPhraseTarget {
    // The fixture's ReleaseHotkeyKeyboard writes here as well, so one list shows the order of
    // preparing, giving the keyboard back and inserting.
    QStringList calls;
    bool hasRecord = true;
    QList<TVdkData*> refused; // restricted away from the target program
    QList<TVdkData*> folders; // open their menu

    void PrepareHotkeyInsertion() override { calls << "prepare"; }
    // Fills both strings even when it returns false, so the "no typed-text record" row tests the
    // return value and not empty names.
    bool CurrentTarget(QString& appExe, QString& caption) override
    {
        appExe = "gedit";
        caption = "notes";
        return hasRecord;
    }
    // The expectations check that the handler passes on exactly what CurrentTarget supplied; the
    // answer itself depends on the refused list alone.
    bool CanPasteToApp(TVdkData* phrase, const QString& appExe, const QString& caption) override
    {
        EXPECT_EQ(appExe, "gedit");
        EXPECT_EQ(caption, "notes");
        return !refused.contains(phrase);
    }
    void SetLastInsertedPhrase(TVdkData* phrase) override { calls << "last " + name(phrase); }
    bool OpensMenu(TVdkData* item) override { return folders.contains(item); }
    void ExecPhraseInsert(TVdkData* phrase, bool atMousePos) override
    {
        calls << QStringLiteral("insert %1%2").arg(name(phrase), atMousePos ? " at mouse" : "");
    }
    void ShowHotkeyPopup(const QList<TVdkData*>& phrases, bool atMousePos, const QString& caption,
                         const QString& appExe) override
    {
        QStringList names;
        for (TVdkData* p : phrases)
            names << name(p);
        calls << QStringLiteral("popup %1%2 %3 %4").arg(names.join(','), atMousePos ? " at mouse" : "", caption, appExe);
    }
};

// One object plays both pipeline and host for the handler. The member order matters: engine,
// system and target are declared before the handler, which is constructed with them, and so are
// destroyed after it. The flags and lists below the handler don't exist yet while its constructor
// runs.
struct Fixture : IHotkeyPipeline, IHotkeyHost {
    THKEngine engine;
    TFakeSystemHotkeys system;
    FakeTarget target;
    THotkeyHandler handler{engine, *this, *this, target, &system};
    QStringList actions;
    bool libraryExists = true, pasting = false, ownWindow = false, mainReadOnly = false, allReadOnly = false;
    bool disabled = false, fileBusy = false, windowVisible = false;
    int userActions = 0;

    // Gives each program hotkey a code of its own, so a pressed code points to one action. The
    // rows below rely on these codes.
    Fixture()
    {
        engine.SetEnabled(true);
        handler.SetNewPhraseHotkey(3139);
        handler.SetLastPhraseHotkey(0x0A70);
        handler.SetOpenSetHotkey(0x1000 | 'S');
        handler.SetEnDisHotkey(0x0600 | VK_F5);
        handler.SetTrayPopupHotkey(0x1000 | 'T');
    }

    void CountUserAction() override { ++userActions; }
    bool LibraryExists() override { return libraryExists; }
    bool IsPasting() override { return pasting; }
    bool IsDisabled() override { return disabled; }
    // Records the request without changing the disabled flag, so a row sees the toggle's
    // direction: false leads to "disabled 1", true to "disabled 0".
    void SetIsDisabled(bool d) override { actions << QStringLiteral("disabled %1").arg(d); }
    // Goes into the target's calls, not actions, because its place before the insertion is what
    // the phrase tests compare.
    void ReleaseHotkeyKeyboard() override { target.calls << QStringLiteral("keyboard back"); }

    bool IsOwnWindowForeground() override { return ownWindow; }
    void DispatchEditorHotkey(TExShortcut c) override { actions << QStringLiteral("editor %1").arg(c); }
    bool MainFileReadOnly() override { return mainReadOnly; }
    bool AllFilesReadOnly() override { return allReadOnly; }
    void NewPhraseFromTargetSelection() override { actions << "new phrase"; }
    void EditPhrases() override { actions << "edit phrases"; }
    void OpenSettings() override { actions << "settings"; }
    void ShowTrayPopup() override { actions << "tray popup"; }
    bool IsFileBusy() override { return fileBusy; }
    bool IsMainWindowVisible() override { return windowVisible; }
};

} // namespace

// Presses go through the fake system hotkeys, so the route from a registered code to the handler
// is covered too.
TEST(HotkeyHandler, ProgramHotkeys)
{
    struct Row {
        const char* name;
        std::function<void(Fixture&)> setup;
        TExShortcut code;
        QString action; // empty: nothing happens
    };
    const Row rows[] = {
        {"new phrase", {}, 3139, "new phrase"},
        {"new phrase, main file read-only", [](Fixture& f) { f.mainReadOnly = true; }, 3139, ""},
        {"phrase editor", {}, 0x0A70, "edit phrases"},
        {"phrase editor, all files read-only", [](Fixture& f) { f.allReadOnly = true; }, 0x0A70, ""},
        {"settings", {}, 0x1000 | 'S', "settings"},
        {"switch off", {}, 0x0600 | VK_F5, "disabled 1"},
        {"switch on", [](Fixture& f) { f.disabled = true; }, 0x0600 | VK_F5, "disabled 0"},
        {"tray popup", {}, 0x1000 | 'T', "tray popup"},
        {"own window has the editor take it", [](Fixture& f) { f.ownWindow = true; }, 3139, "editor 3139"},
        {"no library", [](Fixture& f) { f.libraryExists = false; }, 3139, ""},
        {"while inserting", [](Fixture& f) { f.pasting = true; }, 3139, ""},
        // Program hotkeys act also while expansion is off or the window shows.
        {"settings while visible", [](Fixture& f) { f.windowVisible = true; f.disabled = true; }, 0x1000 | 'S',
         "settings"},
    };
    for (const Row& r : rows) {
        Fixture f;
        // Rows that need no special circumstances leave setup empty, and calling an empty
        // std::function would throw.
        if (r.setup)
            r.setup(f);
        f.system.Press(r.code);
        // Comparing the whole list also catches a second, unwanted action.
        EXPECT_EQ(f.actions, r.action.isEmpty() ? QStringList() : QStringList{r.action}) << r.name;
        // The press counts as a user action even in rows where nothing else happens, such as a
        // missing library or a running insertion.
        EXPECT_EQ(f.userActions, 1) << r.name;
        EXPECT_TRUE(f.target.calls.isEmpty()) << r.name;
    }
}

TEST(HotkeyHandler, ProgramHotkeysFollowTheirSettingsOnTheDesktop)
{
    auto f = std::make_unique<Fixture>();
    EXPECT_EQ(f->system.Registered,
              (QSet<TExShortcut>{3139, 0x0A70, 0x1000 | 'S', 0x0600 | VK_F5, 0x1000 | 'T'}));
    // A new code replaces the old registration, so 3139 must be gone from the set, and 0 removes
    // the tray popup's code without a successor.
    f->handler.SetNewPhraseHotkey(0x0643);
    f->handler.SetTrayPopupHotkey(0);
    // Makes the fake refuse this code. The old 0x0A70 is still dropped, and the handler goes on
    // reporting 0x0A71 as its setting although it isn't registered.
    f->system.Taken.insert(0x0A71);
    f->handler.SetLastPhraseHotkey(0x0A71); // refused silently
    EXPECT_EQ(f->system.Registered, (QSet<TExShortcut>{0x0643, 0x1000 | 'S', 0x0600 | VK_F5}));
    EXPECT_EQ(f->handler.LastPhraseHotkey(), 0x0A71);
    f->system.Press(0x0643);
    EXPECT_EQ(f->actions, QStringList{"new phrase"});

    TFakeSystemHotkeys& system = f->system;
    THKEngine engine;
    {
        // Shares the first fixture's fake desktop, and the inner scope ends its life before the
        // checks below. OnHotkey is then empty although the fixture's own handler still exists, so
        // further presses belong before this block.
        THotkeyHandler other(engine, *f, *f, f->target, &system);
        other.SetOpenSetHotkey(0x0441);
        EXPECT_TRUE(system.Registered.contains(0x0441));
    }
    EXPECT_FALSE(system.Registered.contains(0x0441)); // gone with its handler
    EXPECT_FALSE(system.OnHotkey);
}

// Calls WMHotkey directly, so the codes need no registration on the fake desktop. The expected
// trails show where handling stops: a visible main window, a busy file or switched-off expansion
// end it before "prepare", a missing record right after it.
TEST(HotkeyHandler, PhraseHotkeys)
{
    const TExShortcut code = 0x0C00 | 'P';
    const TExShortcut mouse = 0x0400 | VK_RBUTTON;
    struct Row {
        const char* name;
        std::function<void(Fixture&)> setup;
        TExShortcut pressed;
        QStringList calls;
    };
    const Row rows[] = {
        // The keyboard the hotkey's press kept goes back before the phrase goes out.
        {"one phrase", [&](Fixture& f) { f.engine.hke_RegisterHotkey(code, item(1)); }, code,
         {"prepare", "keyboard back", "insert p1"}},
        {"mouse button inserts at the mouse", [&](Fixture& f) { f.engine.hke_RegisterHotkey(mouse, item(1)); },
         mouse, {"prepare", "keyboard back", "insert p1 at mouse"}},
        {"a folder keeps the keyboard for its menu",
         [&](Fixture& f) {
             f.engine.hke_RegisterHotkey(code, item(1));
             // Compared with the first row, only "keyboard back" disappears; the folder still goes
             // through ExecPhraseInsert.
             f.target.folders = {item(1)};
         },
         code, {"prepare", "insert p1"}},
        {"several phrases open the popup",
         [&](Fixture& f) {
             f.engine.hke_RegisterHotkey(code, item(1));
             // Two phrases under one code are both kept and reach the popup in the order they were
             // registered.
             f.engine.hke_RegisterHotkey(code, item(2));
         },
         code, {"prepare", "popup p1,p2 notes gedit"}},
        {"restricted phrases drop out and the last dropped is remembered",
         [&](Fixture& f) {
             for (int i = 1; i <= 3; ++i)
                 f.engine.hke_RegisterHotkey(code, item(i));
             // The trail "last p3", "last p1" shows the list being walked from its end, so p1 is
             // the one finally remembered. Only p2 is left, and a single survivor is inserted
             // without a popup.
             f.target.refused = {item(1), item(3)};
         },
         code, {"prepare", "last p3", "last p1", "keyboard back", "insert p2"}},
        {"only phrase restricted away",
         [&](Fixture& f) {
             f.engine.hke_RegisterHotkey(code, item(1));
             // With no phrase left, neither an insertion nor a popup follows, yet the refused
             // phrase is still remembered.
             f.target.refused = {item(1)};
         },
         code, {"prepare", "last p1"}},
        {"a popup key has no phrase", [&](Fixture& f) { f.engine.RegisterNavigationKeys(); }, VK_LEFT, {}},
        {"main window visible",
         [&](Fixture& f) {
             f.engine.hke_RegisterHotkey(code, item(1));
             f.windowVisible = true;
         },
         code, {}},
        {"file loading",
         [&](Fixture& f) {
             f.engine.hke_RegisterHotkey(code, item(1));
             f.fileBusy = true;
         },
         code, {}},
        {"expansion switched off",
         [&](Fixture& f) {
             f.engine.hke_RegisterHotkey(code, item(1));
             f.disabled = true;
         },
         code, {}},
        {"no typed-text record",
         [&](Fixture& f) {
             f.engine.hke_RegisterHotkey(code, item(1));
             f.target.hasRecord = false;
         },
         code, {"prepare"}},
    };
    for (const Row& r : rows) {
        Fixture f;
        // Called without a check, unlike in the program hotkey table, so each row here must supply
        // a setup.
        r.setup(f);
        f.handler.WMHotkey(r.pressed);
        EXPECT_EQ(f.target.calls, r.calls) << r.name;
        EXPECT_TRUE(f.actions.isEmpty()) << r.name;
    }
}

// CheckActiveHotkey must only decide and post: its result is the opposite of handled, and the
// phrase work runs once events are processed. The first row also shows that Caps Lock doesn't
// spoil a match, while the second shows that Ctrl without Alt isn't enough.
TEST(HotkeyHandler, CaughtKeysArePostedAndHandledLater)
{
    Fixture f;
    f.engine.hke_RegisterHotkey(0x0C00 | 'P', item(1));
    f.engine.RegisterNavigationKeys();
    struct Row { quint8 key; TVdkShiftKeys shift; bool handled; QStringList calls; };
    const Row rows[] = {
        {'P', TVdkShiftKeys(ShiftKeyBit(skCtrl) | ShiftKeyBit(skAlt) | ShiftKeyBit(skCaps)), true, {"prepare", "keyboard back", "insert p1"}},
        {'P', ShiftKeyBit(skCtrl), false, {}},
        // The popup's keys are consumed; the handling then finds no phrase.
        {VK_LEFT, 0, true, {}},
    };
    for (const Row& r : rows) {
        f.target.calls.clear();
        // The fixture is shared by the rows and its counter keeps growing, so the wait compares
        // with the value before this key.
        const int before = f.userActions;
        // Starts as the opposite of the expected value, so a call that leaves it untouched fails
        // the check.
        bool handled = !r.handled;
        EXPECT_EQ(f.handler.CheckActiveHotkey(r.key, r.shift, handled), !r.handled) << int(r.key);
        EXPECT_EQ(handled, r.handled) << int(r.key);
        EXPECT_TRUE(f.target.calls.isEmpty()) << "handled at once: " << int(r.key);
        if (r.handled) {
            // Waits on the counter because the VK_LEFT row leaves no calls that could show its
            // handling is over.
            EXPECT_TRUE(vdktest::waitFor([&] { return f.userActions > before; }, std::chrono::seconds(5)));
        }
        EXPECT_EQ(f.target.calls, r.calls) << int(r.key);
    }
}
