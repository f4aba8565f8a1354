/*
 * Translates Windows virtual keys to and from X keysyms and Qt keys, and turns keyboard scan codes
 * into virtual keys. The keysym and Qt lookups scan the same row list from the top, so the order
 * of rows decides which answer wins wherever a key or symbol appears more than once. That list is
 * built on the first lookup and does not change afterwards. Scan codes have an array of their own,
 * indexed by the code, and the predicates at the end test the virtual key directly without the
 * table.
 */
#include "core/VirtualKeys.h"

#include <Qt>
#include <vector>

namespace vdk {
namespace {

// One row per (virtual key, keysym, Qt key) association; any column but the
// virtual key may be 0. Each lookup takes the first row that matches, so the
// canonical row of a key comes first (the unshifted keysym, the side-less Qt key).
struct KeyRow {
    quint8 vk;
    // A 0 in this column or the next takes the row out of the lookups that use that column, so one
    // row can serve X alone or Qt alone.
    Keysym keysym;
    int qtKey;
};

// Appends rows in order of precedence, so a row inserted earlier can change the answer for symbols
// further down. For example, 0xffe1 finds VK_LSHIFT because that row stands before the VK_SHIFT
// row with the same keysym, while Qt::Key_Shift finds the plain VK_SHIFT.
std::vector<KeyRow> buildTable()
{
    std::vector<KeyRow> t = {
        {VK_BACK, 0xff08, Qt::Key_Backspace},
        {VK_TAB, 0xff09, Qt::Key_Tab},
        {VK_TAB, 0xfe20, Qt::Key_Backtab}, // ISO_Left_Tab: shift+tab
        {VK_TAB, 0xff89, 0},               // KP_Tab
        {VK_CLEAR, 0xff0b, Qt::Key_Clear},
        {VK_CLEAR, 0xff9d, 0},             // KP_Begin: numpad 5 without num lock
        {VK_RETURN, 0xff0d, Qt::Key_Return},
        {VK_RETURN, 0xff8d, Qt::Key_Enter}, // KP_Enter
        {VK_PAUSE, 0xff13, Qt::Key_Pause},
        {VK_CANCEL, 0xff6b, 0},            // Break
        {VK_ESCAPE, 0xff1b, Qt::Key_Escape},
        {VK_SPACE, 0x0020, Qt::Key_Space},
        {VK_SPACE, 0xff80, 0},             // KP_Space
        {VK_PRIOR, 0xff55, Qt::Key_PageUp},
        {VK_PRIOR, 0xff9a, 0},
        {VK_NEXT, 0xff56, Qt::Key_PageDown},
        {VK_NEXT, 0xff9b, 0},
        {VK_END, 0xff57, Qt::Key_End},
        {VK_END, 0xff9c, 0},
        {VK_HOME, 0xff50, Qt::Key_Home},
        {VK_HOME, 0xff95, 0},
        {VK_LEFT, 0xff51, Qt::Key_Left},
        {VK_LEFT, 0xff96, 0},
        {VK_UP, 0xff52, Qt::Key_Up},
        {VK_UP, 0xff97, 0},
        {VK_RIGHT, 0xff53, Qt::Key_Right},
        {VK_RIGHT, 0xff98, 0},
        {VK_DOWN, 0xff54, Qt::Key_Down},
        {VK_DOWN, 0xff99, 0},
        {VK_SELECT, 0xff60, Qt::Key_Select},
        {VK_EXECUTE, 0xff62, Qt::Key_Execute},
        {VK_SNAPSHOT, 0xff61, Qt::Key_Print},
        {VK_SNAPSHOT, 0xff15, Qt::Key_SysReq},
        {VK_INSERT, 0xff63, Qt::Key_Insert},
        {VK_INSERT, 0xff9e, 0},
        {VK_DELETE, 0xffff, Qt::Key_Delete},
        {VK_DELETE, 0xff9f, 0},
        {VK_HELP, 0xff6a, Qt::Key_Help},

        // Generic modifiers come first for Qt, which has no sides; the sided
        // keys come first for keysyms, as a low-level hook reports the side.
        {VK_SHIFT, 0, Qt::Key_Shift},
        {VK_CONTROL, 0, Qt::Key_Control},
        {VK_MENU, 0, Qt::Key_Alt},
        {VK_LSHIFT, 0xffe1, Qt::Key_Shift},
        {VK_RSHIFT, 0xffe2, Qt::Key_Shift},
        {VK_LCONTROL, 0xffe3, Qt::Key_Control},
        {VK_RCONTROL, 0xffe4, Qt::Key_Control},
        {VK_LMENU, 0xffe9, Qt::Key_Alt},    // Alt_L
        {VK_LMENU, 0xffe7, 0},              // Meta_L
        {VK_RMENU, 0xffea, Qt::Key_AltGr},  // Alt_R
        {VK_RMENU, 0xfe03, Qt::Key_AltGr},  // ISO_Level3_Shift (AltGr)
        {VK_RMENU, 0xff7e, 0},              // Mode_switch
        {VK_RMENU, 0xffe8, 0},              // Meta_R
        {VK_SHIFT, 0xffe1, 0},
        {VK_CONTROL, 0xffe3, 0},
        {VK_MENU, 0xffe9, 0},
        {VK_LWIN, 0xffeb, Qt::Key_Meta},    // Super_L
        {VK_LWIN, 0, Qt::Key_Super_L},
        {VK_RWIN, 0xffec, Qt::Key_Super_R},
        {VK_APPS, 0xff67, Qt::Key_Menu},
        {VK_CAPITAL, 0xffe5, Qt::Key_CapsLock},
        {VK_NUMLOCK, 0xff7f, Qt::Key_NumLock},
        {VK_SCROLL, 0xff14, Qt::Key_ScrollLock},

        {VK_MULTIPLY, 0xffaa, 0},
        {VK_ADD, 0xffab, 0},
        {VK_SEPARATOR, 0xffac, 0},
        {VK_SUBTRACT, 0xffad, 0},
        {VK_DECIMAL, 0xffae, 0},
        {VK_DIVIDE, 0xffaf, 0},

        {VK_OEM_1, 0x3b, Qt::Key_Semicolon},
        {VK_OEM_1, 0x3a, Qt::Key_Colon},
        {VK_OEM_PLUS, 0x3d, Qt::Key_Equal},
        {VK_OEM_PLUS, 0x2b, Qt::Key_Plus},
        {VK_OEM_COMMA, 0x2c, Qt::Key_Comma},
        {VK_OEM_COMMA, 0x3c, Qt::Key_Less},
        {VK_OEM_MINUS, 0x2d, Qt::Key_Minus},
        {VK_OEM_MINUS, 0x5f, Qt::Key_Underscore},
        {VK_OEM_PERIOD, 0x2e, Qt::Key_Period},
        {VK_OEM_PERIOD, 0x3e, Qt::Key_Greater},
        {VK_OEM_2, 0x2f, Qt::Key_Slash},
        {VK_OEM_2, 0x3f, Qt::Key_Question},
        {VK_OEM_3, 0x60, Qt::Key_QuoteLeft},
        {VK_OEM_3, 0x7e, Qt::Key_AsciiTilde},
        {VK_OEM_4, 0x5b, Qt::Key_BracketLeft},
        {VK_OEM_4, 0x7b, Qt::Key_BraceLeft},
        {VK_OEM_5, 0x5c, Qt::Key_Backslash},
        {VK_OEM_5, 0x7c, Qt::Key_Bar},
        {VK_OEM_6, 0x5d, Qt::Key_BracketRight},
        {VK_OEM_6, 0x7d, Qt::Key_BraceRight},
        {VK_OEM_7, 0x27, Qt::Key_Apostrophe},
        {VK_OEM_7, 0x22, Qt::Key_QuoteDbl},

        {VK_BROWSER_BACK, 0x1008ff26, Qt::Key_Back},
        {VK_BROWSER_FORWARD, 0x1008ff27, Qt::Key_Forward},
        {VK_BROWSER_REFRESH, 0x1008ff29, Qt::Key_Refresh},
        {VK_BROWSER_STOP, 0x1008ff28, Qt::Key_Stop},
        {VK_BROWSER_SEARCH, 0x1008ff1b, Qt::Key_Search},
        {VK_BROWSER_FAVORITES, 0x1008ff30, Qt::Key_Favorites},
        {VK_BROWSER_HOME, 0x1008ff18, Qt::Key_HomePage},
        {VK_VOLUME_MUTE, 0x1008ff12, Qt::Key_VolumeMute},
        {VK_VOLUME_DOWN, 0x1008ff11, Qt::Key_VolumeDown},
        {VK_VOLUME_UP, 0x1008ff13, Qt::Key_VolumeUp},
        {VK_MEDIA_NEXT_TRACK, 0x1008ff17, Qt::Key_MediaNext},
        {VK_MEDIA_PREV_TRACK, 0x1008ff16, Qt::Key_MediaPrevious},
        {VK_MEDIA_STOP, 0x1008ff15, Qt::Key_MediaStop},
        {VK_MEDIA_PLAY_PAUSE, 0x1008ff14, Qt::Key_MediaPlay},
        {VK_MEDIA_PLAY_PAUSE, 0x1008ff31, Qt::Key_MediaPause},
        {VK_MEDIA_PLAY_PAUSE, 0, Qt::Key_MediaTogglePlayPause},
        {VK_LAUNCH_MAIL, 0x1008ff19, Qt::Key_LaunchMail},
        {VK_SLEEP, 0x1008ff2f, Qt::Key_Sleep},
    };
    for (int i = 0; i < 26; ++i) {
        const quint8 vk = quint8('A' + i);
        // The lower-case row comes first, so 'A' yields keysym 0x61, while 0x61 and 0x41 both lead
        // back to 'A'.
        t.push_back({vk, Keysym('a' + i), Qt::Key_A + i});
        t.push_back({vk, Keysym('A' + i), 0});
    }
    for (int i = 0; i < 10; ++i)
        t.push_back({quint8('0' + i), Keysym('0' + i), Qt::Key_0 + i});
    // The shifted digits of a US layout, after the digits so that those stay canonical.
    const char shifted[] = ")!@#$%^&*(";
    // The position in the string is the digit: index 8 holds '*', so both keysym 0x2a and
    // Qt::Key_Asterisk map to '8'. For these characters the keysym and the Qt key are both the
    // ASCII code, hence one value in two columns.
    for (int i = 0; i < 10; ++i)
        t.push_back({quint8('0' + i), Keysym(shifted[i]), int(shifted[i])});
    for (int i = 0; i < 10; ++i)
        t.push_back({quint8(VK_NUMPAD0 + i), Keysym(0xffb0 + i), 0}); // KP_0..KP_9
    for (int i = 0; i < 24; ++i)
        t.push_back({quint8(VK_F1 + i), Keysym(0xffbe + i), Qt::Key_F1 + i});
    // Keypad operators show as their Qt key, after the main-keyboard rows that own it.
    t.push_back({VK_MULTIPLY, 0, Qt::Key_Asterisk});
    // Qt::Key_Plus still resolves to VK_OEM_PLUS, whose row is earlier; this one only lets
    // QtKeyFromVk answer for VK_ADD.
    t.push_back({VK_ADD, 0, Qt::Key_Plus});
    t.push_back({VK_SUBTRACT, 0, Qt::Key_Minus});
    t.push_back({VK_DECIMAL, 0, Qt::Key_Period});
    t.push_back({VK_DIVIDE, 0, Qt::Key_Slash});
    return t;
}

// C++ lets one thread build a function-local static while others wait, and after that the rows are
// only read, so lookups need no lock.
const std::vector<KeyRow>& table()
{
    static const std::vector<KeyRow> t = buildTable();
    return t;
}

} // namespace

quint8 VkFromKeysym(Keysym keysym)
{
    // 0 marks an unused column, so without this test the first row that has no keysym, the
    // VK_SHIFT one, would match.
    if (keysym == 0)
        return 0;
    for (const KeyRow& r : table())
        if (r.keysym == keysym)
            return r.vk;
    return 0;
}

Keysym KeysymFromVk(quint8 vk)
{
    // Rows with no keysym are passed over, not taken as the answer: VK_SHIFT first meets its Qt
    // row and then finds 0xffe1 further down.
    for (const KeyRow& r : table())
        if (r.vk == vk && r.keysym != 0)
            return r.keysym;
    return 0;
}

quint8 VkFromQtKey(int qtKey)
{
    if (qtKey == 0)
        return 0;
    for (const KeyRow& r : table())
        if (r.qtKey == qtKey)
            return r.vk;
    return 0;
}

int QtKeyFromVk(quint8 vk)
{
    // Several virtual keys may share one Qt key, so the trip back can end elsewhere: VK_LSHIFT
    // gives Qt::Key_Shift, which VkFromQtKey turns into VK_SHIFT.
    for (const KeyRow& r : table())
        if (r.vk == vk && r.qtKey != 0)
            return r.qtKey;
    return 0;
}

quint8 VkFromScanCode(quint16 scanCode)
{
    // The index is the scan code, so entries cannot be dropped or moved; a 0 fills each unused
    // position. 0x1E, which is 30, lands on 'A'.
    static const quint8 codes[] = {
        0, VK_ESCAPE, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', VK_OEM_MINUS,
        VK_OEM_PLUS, VK_BACK, VK_TAB, 'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P',
        VK_OEM_4, VK_OEM_6, VK_RETURN, VK_LCONTROL, 'A', 'S', 'D', 'F', 'G', 'H', 'J',
        'K', 'L', VK_OEM_1, VK_OEM_7, VK_OEM_3, VK_LSHIFT, VK_OEM_5, 'Z', 'X', 'C', 'V',
        'B', 'N', 'M', VK_OEM_COMMA, VK_OEM_PERIOD, VK_OEM_2, VK_RSHIFT, VK_MULTIPLY,
        VK_LMENU, VK_SPACE, VK_CAPITAL, VK_F1, VK_F2, VK_F3, VK_F4, VK_F5, VK_F6, VK_F7,
        VK_F8, VK_F9, VK_F10, VK_NUMLOCK, VK_SCROLL, VK_NUMPAD7, VK_NUMPAD8, VK_NUMPAD9,
        VK_SUBTRACT, VK_NUMPAD4, VK_NUMPAD5, VK_NUMPAD6, VK_ADD, VK_NUMPAD1, VK_NUMPAD2,
        VK_NUMPAD3, VK_NUMPAD0, VK_DECIMAL, 0, 0, VK_OEM_102, VK_F11, VK_F12,
    };
    // Elements are one byte, so sizeof is also the count, 89, and 0x58 (F12) is the last code
    // accepted. Codes with an 0xE0 prefix in the high byte are beyond the end and give 0.
    return scanCode < sizeof(codes) ? codes[scanCode] : 0;
}

bool IsModifierVk(quint8 vk)
{
    switch (vk) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU:
    case VK_LSHIFT: case VK_RSHIFT: case VK_LCONTROL: case VK_RCONTROL:
    case VK_LMENU: case VK_RMENU: case VK_LWIN: case VK_RWIN:
        return true;
    default:
        return false;
    }
}

bool VkGivesText(quint16 vk)
{
    // The 16-bit parameter keeps a larger value from wrapping into a range: 0x0141 matches
    // nothing, where a cut to 8 bits would make it 'A'. 0x60 to 0x6F runs from VK_NUMPAD0 to
    // VK_DIVIDE, and 0xE2 is VK_OEM_102.
    return vk == VK_SPACE || (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z') || (vk >= 0x60 && vk <= 0x6F)
        || (vk >= 0xBA && vk <= 0xC0) || (vk >= 0xDB && vk <= 0xDF) || vk == 0xE2;
}

} // namespace vdk
