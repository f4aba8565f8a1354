// The settings' program hotkeys go to the hotkey handler, which grabs them on the desktop.
#pragma once

#include "shell/Settings.h"

namespace vdk {
class THotkeyHandler;
}

class TProgramHotkeyLink : public IProgramHotkeys {
public:
    explicit TProgramHotkeyLink(vdk::THotkeyHandler& handler) : fHandler(handler) {}
    bool SetProgramHotkey(TWhich which, int code) override;

private:
    vdk::THotkeyHandler& fHandler;
};
