// System hotkeys for tests: remembers the registered codes, refuses the codes a
// test marks as taken, and lets the test press one.
#pragma once

#include "platform/SystemHotkeys.h"

#include <QSet>

namespace vdk {

class TFakeSystemHotkeys : public TSystemHotkeys {
public:
    QSet<TExShortcut> Registered;
    QSet<TExShortcut> Taken; // held by another program

    bool RegisterShortcutHotkey(TExShortcut code) override
    {
        if (code == 0 || Taken.contains(code))
            return false;
        Registered.insert(code);
        return true;
    }
    void UnregisterShortcutHotkey(TExShortcut code) override { Registered.remove(code); }
    bool HeldElsewhere(TExShortcut code) override { return Taken.contains(code); }
    void WatchPresses(bool on) override { Watching = on; }
    bool Watching = false;

    // The user presses a registered hotkey.
    void Press(TExShortcut code)
    {
        if (Registered.contains(code) && OnHotkey)
            OnHotkey(code);
    }
    // The user presses a combination another program may hold: that program
    // gets it, and a watcher learns of it.
    void PressElsewhere(TExShortcut code)
    {
        if (Watching && Taken.contains(code) && OnPressedHeldElsewhere)
            OnPressedHeldElsewhere(code);
    }
};

} // namespace vdk
