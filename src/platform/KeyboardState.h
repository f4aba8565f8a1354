// What the keyboard holds now, read from the input sink, in the hotkey code's
// shift-state set.
#pragma once

#include "core/HotkeyCode.h"

namespace vdk {

// The held modifiers and Caps Lock from the input sink; empty when there is none.
// X11 has one key state, so the thread and asynchronous forms agree.
TVdkShiftKeys GetShiftKeyState();
TVdkShiftKeys GetAsyncShiftKeyState();
// 2 when the key is toggled on, 0 when it is held down, 1 otherwise. Only Caps Lock,
// Num Lock and the modifier keys are known to the input sink; other keys give 1.
int GetKeyToggleState(quint8 key);

} // namespace vdk
