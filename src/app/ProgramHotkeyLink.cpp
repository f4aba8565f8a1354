/*
 * Hands a program hotkey from the settings to the handler.
 */
#include "app/ProgramHotkeyLink.h"

#include "expansion/HotkeyHandler.h"

bool TProgramHotkeyLink::SetProgramHotkey(TWhich which, int code)
{
    // The cast goes by number, so both enums must list the hotkeys in the same order.
    return fHandler.SetProgramHotkey(vdk::THotkeyHandler::TProgramHotkey(which), TExShortcut(code));
}
