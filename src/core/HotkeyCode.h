// The program's hotkey code: one virtual key with optional modifiers in 16 bits,
// as stored with phrases and settings, its text form in both directions and the
// shift-state set the key handling keeps. Plain values: reading the keyboard's
// state is platform/KeyboardState.h.
#pragma once

#include <QString>
#include <Qt>
#include <QtGlobal>

// Low byte the virtual key (mouse buttons 1 left, 2 right, 4 middle); 0x200 Shift,
// 0x400 Ctrl, 0x800 Alt, 0x1000 Win; 0 no hotkey. 0x100 and the bits above 0x1000
// carry no meaning.
using TExShortcut = quint16;

namespace vdk {

enum : TExShortcut { hkShift = 0x200, hkCtrl = 0x400, hkAlt = 0x800, hkWin = 0x1000 };

// A byte-sized set: element n is bit 1 << n. Element 0 is unused; Caps Lock is
// "toggled on", the others "held". Same bit values as the input sink's ss* bits.
using TVdkShiftKeys = quint8;
enum TVdkShiftKey : int { skShift = 1, skAlt = 2, skCtrl = 3, skWin = 4, skCaps = 5 };
constexpr TVdkShiftKeys ShiftKeyBit(int element) { return TVdkShiftKeys(1u << element); }

// The eleven modifier virtual keys: left, right and either Shift, Alt, Ctrl, then Win.
inline constexpr quint8 ModifierKeyTable[11] = {160, 161, 16, 164, 165, 18, 162, 163, 17, 91, 92};

// The key part of the text form: fixed English names for editing keys, digits,
// letters, Num0..Num9 and F1..F24, the key table's name for other keys, the
// mouse-button names; empty for a key without a name.
QString HotkeyKeyText(quint8 vk);
// Modifier names in the order Shift, Ctrl, Alt, Win, each followed by "-", then the
// key text; "None" for 0.
QString HotkeyToText(TExShortcut code);
// The inverse, case-insensitive, with any one character after a modifier name;
// keys 8..255 only; 0 for "None" and for a text without key or modifier.
TExShortcut TextToHotkey(const QString& text);

// shift holds Shift, Ctrl and Alt as Qt modifiers; Meta is not read (win says it).
TExShortcut MakeHotkey(quint16 key, Qt::KeyboardModifiers shift, bool win);
void SplitHotkey(TExShortcut code, quint8& key, Qt::KeyboardModifiers& shift, bool& win);
// Caps Lock is dropped.
TExShortcut ShiftKeysToHotkey(quint16 key, TVdkShiftKeys shiftKeys);
void HotkeyToShiftKeys(TExShortcut code, quint8& key, TVdkShiftKeys& shiftKeys);
// Whether element 0..7 of the shift-state set is among the code's modifiers.
bool IsShiftKeyInHotkey(int element, TExShortcut code);

// Sets or clears the modifier that key belongs to by the modifier key table.
void UpdateShiftKeys(TVdkShiftKeys& shiftKeys, quint8 key, bool down);

} // namespace vdk
