// Program-wide hotkeys registered with the desktop under their hotkey code, so
// that they reach the program whatever window has the focus; the X11 form grabs
// the key on the root window, tests use platform/fake/FakeSystemHotkeys.
#pragma once

#include "core/HotkeyCode.h"

#include <functional>

namespace vdk {

class TSystemHotkeys {
public:
    virtual ~TSystemHotkeys() = default;

    // False for 0 and when the desktop refuses (another program holds the key).
    virtual bool RegisterShortcutHotkey(TExShortcut code) = 0;
    virtual void UnregisterShortcutHotkey(TExShortcut code) = 0;
    // Another program holds the combination now (asked of the desktop, which
    // keeps nothing of the question); false for a hotkey of our own.
    virtual bool HeldElsewhere(TExShortcut code) = 0;
    // While on, every combination the user presses is checked: one another
    // program holds goes to that program and never reaches our windows, so it
    // is told through OnPressedHeldElsewhere instead.
    virtual void WatchPresses(bool on) = 0;

    // A registered hotkey was pressed; fired on the main thread, only when set.
    std::function<void(TExShortcut code)> OnHotkey;
    // While presses are watched: the user pressed a combination another program
    // holds. Fired on the main thread, only when set.
    std::function<void(TExShortcut code)> OnPressedHeldElsewhere;
};

} // namespace vdk
