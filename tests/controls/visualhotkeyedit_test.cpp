// The hotkey control with buttons and a key list: which codes may be used, how
// a pressed combination is taken apart, and what the list offers.
#include "controls/VisualHotkeyEdit.h"

#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vdkhotkey;

TEST(VisualHotkeyEdit, WhichCodesMayBeUsed)
{
    // The low byte is the key; above it 0x200 is Shift, 0x400 Ctrl, 0x800 Alt and 0x1000 Win. The
    // restriction refuses combinations needed for typing or common commands: Shift with key 116
    // fails because it is 48 or higher, while Shift with key 36 passes. A second modifier makes
    // Ctrl+C or Shift+A usable. In the last two modes the code must be a single key or modifiers
    // alone.
    struct Row {
        const char* name;
        TExShortcut code;
        TKeyViewMode mode;
        bool restrict;
        bool valid;
    };
    const Row rows[] = {
        {"none", 0, TKeyViewMode::kvmFull, true, true},
        {"plain letter", 'A', TKeyViewMode::kvmFull, true, false},
        {"plain letter unrestricted", 'A', TKeyViewMode::kvmFull, false, true},
        {"Win and a letter", 0x1000 | 'A', TKeyViewMode::kvmFull, true, false},
        {"Shift and a letter", 0x200 | 'A', TKeyViewMode::kvmFull, true, false},
        {"Shift, Win and a letter", 0x1200 | 'A', TKeyViewMode::kvmFull, true, true},
        {"Shift alone with any key from 48 up", 0x200 | 116, TKeyViewMode::kvmFull, true, false},
        {"Shift and Home", 0x200 | 36, TKeyViewMode::kvmFull, true, true},
        {"Ctrl+C", 0x400 | 'C', TKeyViewMode::kvmFull, true, false},
        {"Ctrl+Shift+C", 0x600 | 'C', TKeyViewMode::kvmFull, true, true},
        {"Alt+Tab", 0x800 | 9, TKeyViewMode::kvmFull, true, false},
        {"plain F5", 116, TKeyViewMode::kvmFull, true, true},
        {"plain Space", 32, TKeyViewMode::kvmFull, true, false},
        {"modifiers only", 0x600, TKeyViewMode::kvmFull, true, false},
        {"one key mode takes a letter", 'A', TKeyViewMode::kvmOneKey, true, true},
        {"modifier mode takes Ctrl", 0x400, TKeyViewMode::kvmModifiers, true, true},
        {"modifier mode refuses a key", 0x400 | 'A', TKeyViewMode::kvmModifiers, true, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(IsValidHotkey(r.code, r.mode, r.restrict), r.valid) << r.name;
}

TEST(VisualHotkeyEdit, PressedCombinationsAreTakenApart)
{
    TVisualHotkeyEdit edit;
    QSignalSpy changed(&edit, &TVisualHotkeyEdit::HotkeyChanged);
    edit.ComboKeyDown(116, Qt::ControlModifier | Qt::ShiftModifier, false);
    // 0x200 for Shift and 0x400 for Ctrl, plus 0x74, which is key 116.
    EXPECT_EQ(edit.Hotkey(), 0x0674);
    EXPECT_TRUE(edit.ModButton(1)->isChecked());
    EXPECT_TRUE(edit.ModButton(2)->isChecked());
    EXPECT_FALSE(edit.ModButton(3)->isChecked());
    EXPECT_EQ(edit.KeyCombo()->currentText(), QStringLiteral("F5"));
    EXPECT_FALSE(edit.IsBadHotkey());
    edit.ComboKeyDown(116, Qt::ControlModifier | Qt::ShiftModifier, false);
    EXPECT_FALSE(edit.IsBadHotkey()) << "a valid combination pressed again stays valid";

    edit.ComboKeyDown('A', {}, false);
    EXPECT_EQ(edit.Hotkey(), 0x0600 | 'A') << "without held keys the buttons give the modifiers";
    // Both buttons must be released first, or the next press would again take Ctrl and Shift from
    // them.
    edit.ModButton(1)->setChecked(false);
    edit.ModButton(2)->setChecked(false);
    edit.ComboKeyDown('A', {}, false);
    EXPECT_EQ(edit.Hotkey(), 'A');
    // A refused combination is still stored and shown as the hotkey; only the bad mark tells it
    // apart.
    EXPECT_TRUE(edit.IsBadHotkey());
    edit.SetRestrictHotkeys(false);
    edit.ComboKeyDown('A', {}, false);
    EXPECT_FALSE(edit.IsBadHotkey());

    // Earlier presses have sent signals too, so the checks below count from here.
    const int before = int(changed.count());
    // Backspace, key 8, clears the hotkey instead of becoming one.
    edit.ComboKeyDown(8, {}, false);
    EXPECT_EQ(edit.Hotkey(), 0);
    EXPECT_EQ(edit.KeyCombo()->currentText(), QStringLiteral("None"));
    EXPECT_EQ(int(changed.count()), before + 1);
    edit.ComboKeyDown(8, {}, false);
    EXPECT_EQ(int(changed.count()), before + 2) << "clearing an empty control reports too";
}

TEST(VisualHotkeyEdit, ViewModesAndTheKeyList)
{
    TVisualHotkeyEdit edit;
    // Reads the list anew on each call, so the same check works after every change of mode.
    const auto offers = [&edit](quint16 key) {
        for (const TKeyItem& item : edit.KeyList())
            if (item.Key == key)
                return true;
        return false;
    };
    EXPECT_EQ(edit.KeyList().first().Key, 0) << "None first";
    // Key 1 is a mouse button, which is why it goes away with SetShowMouse(false).
    EXPECT_TRUE(offers(1));
    EXPECT_FALSE(offers(17)) << "modifiers are buttons in the full view";
    edit.SetShowMouse(false);
    EXPECT_FALSE(offers(1));
    edit.SetKeyViewMode(TKeyViewMode::kvmOneKey);
    // A modifier can be the one key here, so Ctrl, key 17, moves from the buttons into the list.
    // Mouse keys stay out, as they were switched off before.
    EXPECT_TRUE(offers(17));
    EXPECT_FALSE(offers(2));
    // isHidden looks at the button's own setting; isVisible would be false anyway, because the
    // control is never shown.
    EXPECT_TRUE(edit.ModButton(1)->isHidden());
    edit.ComboKeyDown('B', Qt::ControlModifier, false);
    EXPECT_EQ(edit.Hotkey(), 'B') << "one key: modifiers held with it are dropped";
    edit.SetKeyViewMode(TKeyViewMode::kvmModifiers);
    EXPECT_TRUE(offers(16));
    EXPECT_FALSE(offers('A'));
}
