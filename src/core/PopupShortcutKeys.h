// The keys that choose a popup row by its place, from the settings
// "PopupShortcutType" and "PopupModifier": one table for the popup that
// catches them, the column that shows them and the options' preview.
#pragma once

#include "core/HotkeyCode.h"

#include <QList>

namespace vdk {

// Item shortcut keys: 0 none, 1 digits 1-9, 2 keypad 1-9, 3 letters A-Z, 4 F1-F12.
int GetPopupShortcutCount(int type);
// The key of row n (1-based); 0 for none.
quint16 GetPopupShortcutKey(int type, int n);
// The row (0-based) a key selects.
int GetPopupShortcutIndex(int type, quint16 key);

// The popup modifier setting (0 none, 1 Shift, 2 Alt, 3 Ctrl, 4 Win) as hotkey bits.
TExShortcut PopupModifierBits(int setting);

// Row n's key (n from 0) with the modifier held; empty for type 0.
QList<TExShortcut> PopupRowKeys(int type, int modifierSetting);

} // namespace vdk
