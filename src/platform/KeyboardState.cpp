/*
 * Turns the input sink's modifier bits into the shift-key set and a key's toggle state; without a
 * sink, nothing counts as held or on.
 */
#include "platform/KeyboardState.h"

#include "core/VirtualKeys.h"
#include "platform/InputSink.h"

namespace vdk {

TVdkShiftKeys GetShiftKeyState()
{
    TInputSink* sink = InputSink();
    // 0x3E covers the five ss* bits, 0x02 to 0x20.
    return sink ? TVdkShiftKeys(sink->ShiftState() & 0x3E) : 0;
}

TVdkShiftKeys GetAsyncShiftKeyState()
{
    return GetShiftKeyState();
}

int GetKeyToggleState(quint8 key)
{
    const TVdkShiftKeys state = GetShiftKeyState();
    if (key == VK_CAPITAL && (state & ShiftKeyBit(skCaps)))
        return 2;
    if (key == VK_NUMLOCK) {
        TInputSink* sink = InputSink();
        // An unknown Num Lock (-1) gives 1, like off.
        return sink && sink->NumLockState() == 1 ? 2 : 1;
    }
    // The modifier table decides which shift-state element the key holds.
    TVdkShiftKeys own = 0;
    UpdateShiftKeys(own, key, true);
    if (own != 0 && (state & own))
        return 0;
    return 1;
}

} // namespace vdk
