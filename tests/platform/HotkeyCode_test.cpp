/*
 * Checks the hotkey code, a number that holds a virtual key in its low byte and Shift, Ctrl, Alt
 * and Win above it as 0x200, 0x400, 0x800 and 0x1000. Two tables fix the text for a code and the
 * code for a text, and a loop then sends named keys through both directions. The later tests
 * convert the modifier bits to and from Qt's flags and a set with one bit per modifier. The last
 * one also reads live key state through an input sink installed for the length of a scope.
 */
#include "core/HotkeyCode.h"
#include "core/ScopedInstance.h"
#include "core/VirtualKeys.h"
#include "platform/KeyboardState.h"
#include "platform/SyntheticInput.h"
#include "platform/fake/FakeInputSink.h"

#include <gtest/gtest.h>

using namespace vdk;

// Modifiers come out in the fixed order Shift, Ctrl, Alt, Win, then the key: 0x0A70 is 0x200 +
// 0x800 + 0x70, so "Shift-Alt-F1". The decimal 3139 is 0x0C43, Ctrl + Alt + 'C'.
TEST(HotkeyCode, CodeToText)
{
    struct Row { TExShortcut code; const char* text; };
    const Row rows[] = {
        {0, "None"},
        {0x0A70, "Shift-Alt-F1"},
        {0x1C43, "Ctrl-Alt-Win-C"},
        {0x1E00 | 0x41, "Shift-Ctrl-Alt-Win-A"},
        {3139, "Ctrl-Alt-C"},
        {VK_BACK, "BkSp"}, {VK_TAB, "Tab"}, {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"},
        {VK_SPACE, "Space"}, {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"}, {VK_END, "End"},
        {VK_HOME, "Home"}, {VK_LEFT, "Left"}, {VK_UP, "Up"}, {VK_RIGHT, "Right"},
        {VK_DOWN, "Down"}, {VK_INSERT, "Ins"}, {VK_DELETE, "Del"},
        {'7', "7"}, {'Z', "Z"}, {VK_NUMPAD0, "Num0"}, {VK_NUMPAD9, "Num9"},
        {VK_F24, "F24"}, {0x0200 | VK_F12, "Shift-F12"},
        {VK_LBUTTON, "Left Mouse Button"}, {VK_RBUTTON, "Right Mouse Button"},
        {VK_MBUTTON, "Middle Mouse Button"}, {0x0400 | VK_MBUTTON, "Ctrl-Middle Mouse Button"},
        // Other keys take the key table's name.
        {VK_OEM_1, ";"}, {VK_MULTIPLY, "*"},
        // Bits without meaning do not show.
        {0x0100 | 0x2000 | 'A', "A"},
        // A key without a name leaves only the modifiers.
        {0x0400 | 0xFF, "Ctrl-"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(HotkeyToText(r.code), QString::fromUtf8(r.text)) << "code 0x" << std::hex << r.code;
}

// Reading is looser than writing: case, the order of modifiers and the separator (hyphen, plus or
// space) do not matter. An unknown key keeps the modifiers before it, so "Ctrl-Foo" gives 0x400,
// while "Foo" gives 0, the same code as "None".
TEST(HotkeyCode, TextToCode)
{
    struct Row { const char* text; TExShortcut code; };
    const Row rows[] = {
        {"None", 0}, {"none", 0},
        {"Ctrl-Alt-C", 3139}, {"ctrl+alt+c", 3139}, {"Alt-Ctrl-C", 3139}, {"ALT CTRL c", 3139},
        {"Shift-", 0x200}, {"Shift", 0x200},
        {"Shift-Alt-F1", 0x0A70}, {"Ctrl-Alt-Win-C", 0x1C43},
        {"Foo", 0}, {"", 0}, {"Ctrl-Foo", 0x400},
        {"BkSp", VK_BACK}, {"pgdn", VK_NEXT}, {"Del", VK_DELETE}, {"num5", VK_NUMPAD5},
        {"F13", VK_F13}, {";", VK_OEM_1}, {"Win-Space", 0x1000 | VK_SPACE},
        // Mouse buttons (1, 2, 4) lie below the keys a text can name.
        {"Left Mouse Button", 0}, {"Ctrl-Right Mouse Button", 0x400},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TextToHotkey(QString::fromUtf8(r.text)), r.code) << "text \"" << r.text << '"';
}

TEST(HotkeyCode, EveryNamedKeyRoundTrips)
{
    // The counter is an int because a quint8 would wrap from 255 to 0 and the loop would not end.
    for (int vk = 8; vk <= 255; ++vk) {
        const QString name = HotkeyKeyText(quint8(vk));
        // Names that begin like a modifier ("Shift" of the Shift key, "AltGr") read as one.
        const bool modifierLike = name.isEmpty() || name.startsWith("Shift", Qt::CaseInsensitive)
                                  || name.startsWith("Ctrl", Qt::CaseInsensitive)
                                  || name.startsWith("Alt", Qt::CaseInsensitive)
                                  || name.startsWith("Win", Qt::CaseInsensitive);
        if (modifierLike)
            continue;
        // A name another key has first parses to that key; the text must still agree.
        for (TExShortcut mods : {0, 0x200, 0x1E00}) {
            const TExShortcut code = TExShortcut(mods | vk);
            const TExShortcut back = TextToHotkey(HotkeyToText(code));
            EXPECT_EQ(HotkeyToText(back), HotkeyToText(code)) << "vk " << vk;
            // The modifiers must come back exactly, even where a shared name has turned the key
            // into another one.
            EXPECT_EQ(back & 0xFF00, mods) << "vk " << vk;
        }
    }
}

TEST(HotkeyCode, ModifierSetsBothWays)
{
    // Only the low byte of the key counts: 0x143 is cut to 0x43, and 0x400 + 0x800 + 0x43 is 3139.
    EXPECT_EQ(MakeHotkey(0x143, Qt::ControlModifier | Qt::AltModifier, false), 3139);
    EXPECT_EQ(MakeHotkey('A', Qt::ShiftModifier | Qt::MetaModifier, true), 0x1241);
    quint8 key = 0;
    Qt::KeyboardModifiers shift;
    bool win = false;
    SplitHotkey(0x1C43, key, shift, win);
    EXPECT_EQ(key, 'C');
    // Win comes back through its own flag and is not repeated here as Qt's Meta modifier.
    EXPECT_EQ(shift, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(win);

    const TVdkShiftKeys all = ShiftKeyBit(skShift) | ShiftKeyBit(skAlt) | ShiftKeyBit(skCtrl)
                              | ShiftKeyBit(skWin) | ShiftKeyBit(skCaps);
    EXPECT_EQ(ShiftKeysToHotkey('A', all), 0x1E41); // Caps Lock dropped
    EXPECT_EQ(ShiftKeysToHotkey(0x1FF, ShiftKeyBit(skCtrl)), 0x4FF);
    TVdkShiftKeys keys = 0;
    HotkeyToShiftKeys(0x0A70, key, keys);
    EXPECT_EQ(key, VK_F1);
    EXPECT_EQ(keys, ShiftKeyBit(skShift) | ShiftKeyBit(skAlt));

    struct Row { int element; TExShortcut code; bool in; };
    // Caps Lock has no bit in a code, so even 0xFFFF does not contain it. Elements outside the
    // set, such as 0 and 8, must answer false as well.
    const Row rows[] = {
        {skShift, 0x200, true}, {skAlt, 0x800, true}, {skCtrl, 0x400, true}, {skWin, 0x1000, true},
        {skCtrl, 0x800, false}, {skCaps, 0xFFFF, false}, {0, 0xFFFF, false}, {8, 0xFFFF, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(IsShiftKeyInHotkey(r.element, r.code), r.in) << r.element << " 0x" << std::hex << r.code;
}

TEST(HotkeyCode, ShiftStateFollowsTheModifierTable)
{
    TVdkShiftKeys keys = ShiftKeyBit(skCaps);
    UpdateShiftKeys(keys, VK_RSHIFT, true);
    UpdateShiftKeys(keys, VK_LMENU, true);
    UpdateShiftKeys(keys, VK_CONTROL, true);
    UpdateShiftKeys(keys, VK_RWIN, true);
    UpdateShiftKeys(keys, 'A', true);
    // The five modifiers fill bits 1 to 5, which makes 0x3E; the 'A' pressed last changed nothing.
    EXPECT_EQ(keys, 0x3E);
    // Left, right and neutral keys share one bit, so releasing VK_SHIFT clears what VK_RSHIFT set.
    UpdateShiftKeys(keys, VK_SHIFT, false);
    UpdateShiftKeys(keys, VK_RCONTROL, false);
    EXPECT_EQ(keys, ShiftKeyBit(skCaps) | ShiftKeyBit(skAlt) | ShiftKeyBit(skWin));

    TFakeInputSink sink;
    {
        TScopedInstance sinkScope(SetInputSink, &sink);
        sink.State = ssCtrl | ssCaps;
        EXPECT_EQ(GetShiftKeyState(), ShiftKeyBit(skCtrl) | ShiftKeyBit(skCaps));
        // The answers are 2 for a lock that is on, 0 for a modifier held down and 1 for the rest,
        // including a lock whose state is unknown.
        EXPECT_EQ(GetKeyToggleState(VK_CAPITAL), 2);
        EXPECT_EQ(GetKeyToggleState(VK_LCONTROL), 0);
        EXPECT_EQ(GetKeyToggleState(VK_SHIFT), 1);
        // Num Lock unknown, off, then on by a press through the sink.
        EXPECT_EQ(GetKeyToggleState(VK_NUMLOCK), 1);
        sink.NumLock = 0;
        EXPECT_EQ(GetKeyToggleState(VK_NUMLOCK), 1);
        SendKeys({VK_NUMLOCK}, true, false, SyntheticInputMarker);
        SendKeys({VK_NUMLOCK}, false, false, SyntheticInputMarker);
        EXPECT_EQ(GetKeyToggleState(VK_NUMLOCK), 2);
    }
    // Without a sink the state reads as no keys held.
    TScopedInstance noSink(SetInputSink, static_cast<TInputSink*>(nullptr));
    EXPECT_EQ(GetShiftKeyState(), 0);
}
