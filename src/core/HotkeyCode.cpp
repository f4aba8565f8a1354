/*
 * Converts the 16-bit hotkey code to and from text, Qt modifiers and the shift-state set. The
 * kModifiers table drives both text directions, and TextToHotkey finds a key by comparing the
 * input with what HotkeyKeyText returns for each candidate, so a renamed key changes reading and
 * writing together. UpdateShiftKeys maintains the set from single key events, and
 * ShiftKeysToHotkey turns that set into a code.
 */
#include "core/HotkeyCode.h"

#include "core/VirtualKeys.h"

#include <QKeySequence>

namespace vdk {
namespace {

struct ModifierName {
    TExShortcut bit;
    QLatin1StringView name;
};
// The order of the text form.
constexpr ModifierName kModifiers[] = {
    {hkShift, QLatin1StringView("Shift")},
    {hkCtrl, QLatin1StringView("Ctrl")},
    {hkAlt, QLatin1StringView("Alt")},
    {hkWin, QLatin1StringView("Win")},
};

// The shift-state element a modifier key table entry stands for.
int modifierElement(quint8 key)
{
    // Depends on the table's order: places 0 to 2 are Shift, 3 to 5 Alt, 6 to 8 Ctrl and the last
    // two Win. Key 17 sits at place 8 and gives skCtrl.
    for (int i = 0; i < 11; ++i)
        if (ModifierKeyTable[i] == key)
            return i < 3 ? skShift : i < 6 ? skAlt : i < 9 ? skCtrl : skWin;
    return 0;
}

} // namespace

QString HotkeyKeyText(quint8 vk)
{
    // The fixed names are settled before the key table is asked, so stored texts do not depend on
    // Qt's names for these keys.
    switch (vk) {
    case VK_BACK: return QStringLiteral("BkSp");
    case VK_TAB: return QStringLiteral("Tab");
    case VK_RETURN: return QStringLiteral("Enter");
    case VK_ESCAPE: return QStringLiteral("Esc");
    case VK_SPACE: return QStringLiteral("Space");
    case VK_PRIOR: return QStringLiteral("PgUp");
    case VK_NEXT: return QStringLiteral("PgDn");
    case VK_END: return QStringLiteral("End");
    case VK_HOME: return QStringLiteral("Home");
    case VK_LEFT: return QStringLiteral("Left");
    case VK_UP: return QStringLiteral("Up");
    case VK_RIGHT: return QStringLiteral("Right");
    case VK_DOWN: return QStringLiteral("Down");
    case VK_INSERT: return QStringLiteral("Ins");
    case VK_DELETE: return QStringLiteral("Del");
    default: break;
    }
    // The virtual keys of digits and letters equal their ASCII codes, so the code is its own text.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return QString(QChar(vk));
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return QStringLiteral("Num%1").arg(vk - VK_NUMPAD0);
    if (vk >= VK_F1 && vk <= VK_F24)
        return QStringLiteral("F%1").arg(vk - VK_F1 + 1);
    // PortableText keeps the names English whatever the user's language.
    if (const int qtKey = QtKeyFromVk(vk))
        return QKeySequence(qtKey).toString(QKeySequence::PortableText);
    switch (vk) {
    case VK_LBUTTON: return QStringLiteral("Left Mouse Button");
    case VK_RBUTTON: return QStringLiteral("Right Mouse Button");
    case VK_MBUTTON: return QStringLiteral("Middle Mouse Button");
    default: return QString();
    }
}

QString HotkeyToText(TExShortcut code)
{
    if (code == 0)
        return QStringLiteral("None");
    QString text;
    // For 0x641 the bits 0x200 and 0x400 give "Shift-Ctrl-" and the low byte 0x41 gives "A". A
    // code without a key ends in the "-".
    for (const ModifierName& m : kModifiers)
        if (code & m.bit)
            text += m.name + QLatin1Char('-');
    return text + HotkeyKeyText(quint8(code & 0xFF));
}

TExShortcut TextToHotkey(const QString& text)
{
    if (text.compare(QLatin1StringView("None"), Qt::CaseInsensitive) == 0)
        return 0;
    QStringView rest(text);
    TExShortcut mods = 0;
    // Starts again at the table's beginning after each match, so modifiers may come in any order:
    // "Alt+Ctrl+A" reads like "Ctrl-Alt-A".
    for (bool found = true; found;) {
        found = false;
        for (const ModifierName& m : kModifiers) {
            if (rest.startsWith(m.name, Qt::CaseInsensitive)) {
                // Drops the name and the character after it. The limit covers a text that ends
                // with the name, such as "Ctrl", where nothing follows to skip.
                rest = rest.mid(std::min(rest.size(), m.name.size() + 1));
                mods |= m.bit;
                found = true;
                break;
            }
        }
    }
    quint8 key = 0;
    // An empty rest must not be searched for: it would equal the empty text of the first key
    // without a name.
    if (!rest.isEmpty()) {
        // Runs upwards and stops at the first match, so the lowest code wins if two keys share a
        // name.
        for (int vk = 8; vk <= 255; ++vk) {
            if (rest.compare(HotkeyKeyText(quint8(vk)), Qt::CaseInsensitive) == 0) {
                key = quint8(vk);
                break;
            }
        }
    }
    // When no key name matches, key stays 0 and the modifiers remain: "Ctrl-" gives 0x400.
    return TExShortcut(key | mods);
}

TExShortcut MakeHotkey(quint16 key, Qt::KeyboardModifiers shift, bool win)
{
    // Cut to the low byte so that higher bits of key cannot pass for modifiers.
    TExShortcut code = key & 0xFF;
    if (shift & Qt::ShiftModifier)
        code |= hkShift;
    if (shift & Qt::ControlModifier)
        code |= hkCtrl;
    if (shift & Qt::AltModifier)
        code |= hkAlt;
    if (win)
        code |= hkWin;
    return code;
}

void SplitHotkey(TExShortcut code, quint8& key, Qt::KeyboardModifiers& shift, bool& win)
{
    key = quint8(code & 0xFF);
    // Cleared first because the caller's old value would otherwise mix with the code's modifiers.
    shift = {};
    if (code & hkShift)
        shift |= Qt::ShiftModifier;
    if (code & hkCtrl)
        shift |= Qt::ControlModifier;
    if (code & hkAlt)
        shift |= Qt::AltModifier;
    win = (code & hkWin) != 0;
}

TExShortcut ShiftKeysToHotkey(quint16 key, TVdkShiftKeys shiftKeys)
{
    TExShortcut code = key & 0xFF;
    if (shiftKeys & ShiftKeyBit(skShift))
        code |= hkShift;
    if (shiftKeys & ShiftKeyBit(skCtrl))
        code |= hkCtrl;
    if (shiftKeys & ShiftKeyBit(skAlt))
        code |= hkAlt;
    if (shiftKeys & ShiftKeyBit(skWin))
        code |= hkWin;
    return code;
}

void HotkeyToShiftKeys(TExShortcut code, quint8& key, TVdkShiftKeys& shiftKeys)
{
    key = quint8(code & 0xFF);
    shiftKeys = 0;
    // Counts on the four elements being consecutive, with Caps Lock after them. For 0x841 only
    // skAlt matches, so the set becomes 1 << 2, that is 4.
    for (int element = skShift; element <= skWin; ++element)
        if (IsShiftKeyInHotkey(element, code))
            shiftKeys |= ShiftKeyBit(element);
}

bool IsShiftKeyInHotkey(int element, TExShortcut code)
{
    switch (element) {
    case skShift: return code & hkShift;
    case skAlt: return code & hkAlt;
    case skCtrl: return code & hkCtrl;
    case skWin: return code & hkWin;
    default: return false;
    }
}

void UpdateShiftKeys(TVdkShiftKeys& shiftKeys, quint8 key, bool down)
{
    // Both sides and the neutral key share one element: 160, 161 and 16 all act on the Shift bit.
    // Keys outside the table leave the set as it is.
    const int element = modifierElement(key);
    if (element == 0)
        return;
    if (down)
        shiftKeys |= ShiftKeyBit(element);
    else
        shiftKeys &= TVdkShiftKeys(~ShiftKeyBit(element));
}

} // namespace vdk
