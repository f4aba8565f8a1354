/*
 * Maps a popup row to the key that picks it, and a key back to its row, by a fixed offset for each
 * key type. GetPopupShortcutCount bounds the way forward: GetPopupShortcutKey gives 0 beyond it
 * and PopupRowKeys loops up to it.
 */
#include "core/PopupShortcutKeys.h"

namespace vdk {

int GetPopupShortcutCount(int type)
{
    switch (type) {
    case 1:
    case 2:
        return 9;
    case 3:
        return 26;
    case 4:
        return 12;
    default:
        return 0;
    }
}

quint16 GetPopupShortcutKey(int type, int n)
{
    if (n < 1 || n > GetPopupShortcutCount(type))
        return 0;
    switch (type) {
    case 1:
        return quint16(48 + n);
    case 2:
        return quint16(96 + n);
    case 3:
        return quint16(64 + n);
    case 4:
        return quint16(111 + n);
    default:
        return 0;
    }
}

// Rows count from 0 here but from 1 in GetPopupShortcutKey: for type 4, row 3 has key 114, which
// comes back as 2. The key is not checked against the type, so the caller must compare the result
// with the row count.
int GetPopupShortcutIndex(int type, quint16 key)
{
    switch (type) {
    case 1:
        return key - 49;
    case 2:
        return key - 97;
    case 3:
        return key - 65;
    case 4:
        return key - 112;
    default:
        return 0;
    }
}

TExShortcut PopupModifierBits(int setting)
{
    switch (setting) {
    case 1:
        return hkShift;
    case 2:
        return hkAlt;
    case 3:
        return hkCtrl;
    case 4:
        return hkWin;
    default:
        return 0;
    }
}

QList<TExShortcut> PopupRowKeys(int type, int modifierSetting)
{
    QList<TExShortcut> keys;
    const TExShortcut modifier = PopupModifierBits(modifierSetting);
    for (int n = 1; n <= GetPopupShortcutCount(type); ++n)
        keys << TExShortcut(GetPopupShortcutKey(type, n) | modifier);
    return keys;
}

} // namespace vdk
