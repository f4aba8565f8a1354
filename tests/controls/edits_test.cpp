/*
 * Drives a numeric spin field and a hotkey field with synthetic Qt events, then reads back value,
 * text and signals. Events for the spin field go to its inner Edit, where the user would type.
 * Hotkeys are compared as one number, with the virtual key in the low byte and the modifiers in
 * the bits above it. The key rules are checked both through the plain function DecideHotkeyKey and
 * through the widget, so a change to them has to hold in both.
 */
#include "controls/ExHotkeyEdit.h"
#include "controls/StdSpinEdit.h"
#include "core/VirtualKeys.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QFocusEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// The spin field is not shown in these tests, so the focus loss is sent straight to the inner
// edit. sendEvent delivers it before returning, which is why callers can check the corrected text
// on the next line.
void LeaveField(TStdSpinEdit& spin)
{
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(spin.Edit, &out);
}

constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Shift = Qt::ShiftModifier;

} // namespace

// Position and default are kept between Min and Max: raising Min brings both to 10, and lowering
// Max to 50 pulls 90 and 80 down to 50. A limit or default that does not fit is dropped, while a
// position that does not fit is clamped, so 1000 becomes 50.
TEST(StdSpinEdit, RangeRules)
{
    TStdSpinEdit spin;
    EXPECT_EQ(spin.Position(), 0);
    EXPECT_EQ(spin.Edit->text(), "0");
    EXPECT_EQ(spin.Max(), 2147483647);
    spin.SetMin(10);
    EXPECT_EQ(spin.Position(), 10);
    spin.SetMax(5); // below Min: ignored
    EXPECT_EQ(spin.Max(), 2147483647);
    spin.SetDefaultValue(3); // outside: ignored
    EXPECT_EQ(spin.DefaultValue(), 10);
    spin.SetMax(100);
    spin.SetDefaultValue(80);
    spin.SetPosition(90);
    spin.SetMax(50);
    EXPECT_EQ(spin.Position(), 50);
    EXPECT_EQ(spin.DefaultValue(), 50);
    spin.SetPosition(1000);
    EXPECT_EQ(spin.Edit->text(), "50");
    // setText bypasses the filter on typed keys, so the field can hold text that is no number.
    // Position still answers 50, which by now is both the last position and the default.
    spin.Edit->setText("x");
    EXPECT_EQ(spin.Position(), 50);
}

// A step is 1, with Ctrl 10, with Shift 100 and with both 1000; Alt alone changes nothing. Results
// are clamped, so 500 - 1000 gives 0 and 9990 + 1000 gives 10000. PageUp and PageDown jump to the
// limits.
TEST(StdSpinEdit, StepsGrowWithModifiers)
{
    struct Row {
        int start;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int expected;
    } rows[] = {
        {500, Qt::Key_Up, Qt::NoModifier, 501},
        {500, Qt::Key_Up, Ctrl, 510},
        {500, Qt::Key_Up, Shift, 600},
        {500, Qt::Key_Down, Ctrl | Shift, 0},
        {5000, Qt::Key_Down, Ctrl | Shift, 4000},
        {9990, Qt::Key_Up, Ctrl | Shift, 10000},
        {500, Qt::Key_Up, Qt::AltModifier, 501},
        {500, Qt::Key_PageUp, Qt::NoModifier, 10000},
        {500, Qt::Key_PageDown, Qt::NoModifier, 0},
    };
    for (const Row& r : rows) {
        TStdSpinEdit spin;
        spin.SetMax(10000);
        spin.SetPosition(r.start);
        QTest::keyClick(spin.Edit, r.key, r.modifiers);
        EXPECT_EQ(spin.Position(), r.expected) << r.start << " " << r.key << " " << int(r.modifiers);
    }
}

TEST(StdSpinEdit, ClampsAtTheEnds)
{
    TStdSpinEdit spin;
    spin.SetMax(100);
    spin.SetPosition(50);
    QTest::keyClick(spin.Edit, Qt::Key_Up, Ctrl | Shift);
    EXPECT_EQ(spin.Position(), 100);
    spin.SetPosition(0);
    // The spy is attached after SetPosition, so the counts below come from the two steps alone.
    QSignalSpy changed(&spin, &TStdSpinEdit::Changed);
    QTest::keyClick(spin.Edit, Qt::Key_Down);
    EXPECT_EQ(spin.Position(), 0);
    EXPECT_EQ(changed.count(), 1); // a step always reports, once
    spin.StepUp();
    EXPECT_EQ(spin.Position(), 1);
    EXPECT_EQ(changed.count(), 2);
}

TEST(StdSpinEdit, WheelSteps)
{
    TStdSpinEdit spin;
    spin.SetPosition(5);
    // One wheel notch is an angle delta of 120, so 5 goes to 6, to 7 and back to 6.
    for (int delta : {120, 120, -120}) {
        QWheelEvent wheel(QPointF(2, 2), QPointF(2, 2), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(spin.Edit, &wheel);
    }
    EXPECT_EQ(spin.Position(), 6);
}

TEST(StdSpinEdit, TypingAndLeaving)
{
    TStdSpinEdit spin;
    spin.SetMin(-50);
    spin.SetMax(100);
    spin.SetDefaultValue(7);
    spin.Edit->setText("12");
    spin.Edit->setCursorPosition(2);
    // Behind "12" the minus is refused, as is the letter, and just the 3 gets in. At position 0
    // the minus is taken, and -123 may stay below Min until the field is left.
    QTest::keyClicks(spin.Edit, "-a3");
    EXPECT_EQ(spin.Edit->text(), "123");
    spin.Edit->setCursorPosition(0);
    QTest::keyClicks(spin.Edit, "-");
    EXPECT_EQ(spin.Edit->text(), "-123");
    LeaveField(spin);
    EXPECT_EQ(spin.Edit->text(), "-50");
    spin.Edit->setText("400");
    LeaveField(spin);
    EXPECT_EQ(spin.Edit->text(), "100");
    // On leaving, a number out of range is clamped, but text that is no number gives way to the
    // default. An emptied field, tested last, gets the default back at once, without being left.
    spin.Edit->setText("12a");
    LeaveField(spin);
    EXPECT_EQ(spin.Edit->text(), "7");

    QSignalSpy changed(&spin, &TStdSpinEdit::Changed);
    spin.Edit->setText("");
    EXPECT_EQ(spin.Edit->text(), "7");
    EXPECT_GE(changed.count(), 1);
}

TEST(ExHotkeyEdit, Capture)
{
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    struct Row {
        const char* name;
        bool oneKey;
        std::vector<Press> presses;
        // Shift adds 0x200, Ctrl 0x400, Alt 0x800 and Win 0x1000 to the key code, so Shift+Ctrl+F5
        // is 0x600 + 0x74 = 0x674. 0 means no hotkey and an empty text.
        TExShortcut expected;
    } rows[] = {
        // Shown while held (see below), never stored: the hotkey stays as it was.
        {"modifiers alone", false, {{Qt::Key_A, Ctrl}, {Qt::Key_Control, Ctrl | Shift}}, 0x441},
        {"then F5", false, {{Qt::Key_Control, Ctrl | Shift}, {Qt::Key_F5, Ctrl | Shift}}, 0x674},
        {"backspace clears", false, {{Qt::Key_A, Ctrl}, {Qt::Key_Backspace, Qt::NoModifier}}, 0},
        {"delete clears", false, {{Qt::Key_A, Ctrl}, {Qt::Key_Delete, Qt::NoModifier}}, 0},
        {"shift+backspace neither clears nor is taken", false, {{Qt::Key_A, Ctrl}, {Qt::Key_Backspace, Shift}}, 0x441},
        {"alt+win+x", false, {{Qt::Key_X, Qt::AltModifier | Qt::MetaModifier}}, 0x1858},
        {"one key", true, {{Qt::Key_A, Ctrl}}, 0x41},
        {"plain letter refused", false, {{Qt::Key_A, Ctrl}, {Qt::Key_Q, Qt::NoModifier}}, 0x441},
        {"bare function key", false, {{Qt::Key_F7, Qt::NoModifier}}, 0x76},
        {"escape is no hotkey", false, {{Qt::Key_A, Ctrl}, {Qt::Key_Escape, Qt::NoModifier}}, 0x441},
    };
    for (const Row& r : rows) {
        TExHotkeyEdit edit;
        edit.SetOneKeyMode(r.oneKey);
        // All presses of a row go to the same widget. Several rows set Ctrl+A first, so that a
        // second press which wrongly stores or clears something shows up as a change from 0x441.
        for (const Press& p : r.presses)
            QTest::keyClick(&edit, p.key, p.modifiers);
        EXPECT_EQ(edit.Hotkey(), r.expected) << r.name;
        EXPECT_EQ(edit.text(), r.expected ? vdk::HotkeyToText(r.expected) : QString()) << r.name;
    }
}

TEST(ExHotkeyEdit, TextNeverTakesTypedCharacters)
{
    TExHotkeyEdit edit;
    QTest::keyClicks(&edit, "abc");
    EXPECT_EQ(edit.Hotkey(), 0);
    EXPECT_EQ(edit.text(), QString());
    // A plain line edit would paste on Ctrl+V; here the combination is stored as a hotkey.
    QTest::keyClick(&edit, Qt::Key_V, Ctrl);
    EXPECT_EQ(edit.Hotkey(), 0x456);
    EXPECT_EQ(edit.text(), vdk::HotkeyToText(0x456));
}

TEST(ExHotkeyEdit, KeyDecisions)
{
    using A = THotkeyKeyAction;
    // A vk of 0 stands for modifiers held alone. bareAllowed lets a letter count without
    // modifiers, so Q gives 0x51, but Esc is passed on even then. With oneKey the modifiers are
    // dropped before the value is built.
    struct Row {
        const char* name;
        quint8 vk;
        bool shift, ctrl, alt, win, oneKey, bareAllowed;
        THotkeyKeyDecision expected;
    } rows[] = {
        {"Ctrl+Alt+M", 'M', false, true, true, false, false, false, {A::Set, 0xC4D}},
        {"Esc leaves the dialog", vdk::VK_ESCAPE, false, false, false, false, false, false, {A::PassOn}},
        {"Esc in a popup-key field too", vdk::VK_ESCAPE, false, false, false, false, false, true, {A::PassOn}},
        {"Ctrl+Esc", vdk::VK_ESCAPE, false, true, false, false, false, false, {A::Set, 0x41B}},
        {"bare letter", 'Q', false, false, false, false, false, false, {A::Refuse}},
        {"Shift and a letter is typing", 'Q', true, false, false, false, false, false, {A::Refuse}},
        {"bare letter in a popup-key field", 'Q', false, false, false, false, false, true, {A::Set, 0x51}},
        {"bare F5", vdk::VK_F5, false, false, false, false, false, false, {A::Set, 0x74}},
        {"Shift+F24", vdk::VK_F24, true, false, false, false, false, false, {A::Set, 0x287}},
        {"Win+E", 'E', false, false, false, true, false, false, {A::Set, 0x1045}},
        {"modifiers alone", 0, true, true, false, false, false, false, {A::Preview, 0x600}},
        {"Backspace clears", vdk::VK_BACK, false, false, false, false, false, false, {A::Clear}},
        {"one key drops modifiers", 'A', false, true, false, false, true, false, {A::Set, 0x41}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DecideHotkeyKey(r.vk, r.shift, r.ctrl, r.alt, r.win, r.oneKey, r.bareAllowed), r.expected)
            << r.name;
}

// Esc is the user's way out of the dialog, never a hotkey; modifiers held
// alone are shown, and the field shows its hotkey again once they are let go.
TEST(ExHotkeyEdit, EscapeLeavesTheDialogAndModifiersAloneAreNeverKept)
{
    QDialog dialog;
    auto* edit = new TExHotkeyEdit(&dialog);
    // The dialog must be visible first, because the final check is that Esc hides it.
    dialog.show();
    edit->setFocus();
    edit->SetHotkey(0xC41);
    QTest::keyPress(edit, Qt::Key_Control, Ctrl | Qt::AltModifier);
    EXPECT_EQ(edit->text(), vdk::HotkeyToText(0xC00));
    EXPECT_EQ(edit->Hotkey(), 0xC41);
    QTest::keyRelease(edit, Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(edit->text(), vdk::HotkeyToText(0xC41));

    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(edit->Hotkey(), 0xC41);
    EXPECT_FALSE(dialog.isVisible()) << "Esc reached the dialog";
}

TEST(ExHotkeyEdit, SettingAndModes)
{
    TExHotkeyEdit edit;
    edit.SetHotkey(0x674);
    // The one text form of hotkeys: modifiers in the order Shift, Ctrl, Alt, Win.
    EXPECT_EQ(edit.text(), "Shift-Ctrl-F5");
    EXPECT_EQ(edit.cursorPosition(), edit.text().length());
    // Switching the mode also rewrites the stored hotkey: 0x674 loses its modifiers and becomes
    // 0x74.
    edit.SetOneKeyMode(true);
    EXPECT_EQ(edit.Hotkey(), 0x74);
    EXPECT_EQ(edit.text(), "F5");
    edit.SetHotkey(0);
    EXPECT_EQ(edit.text(), "");
}

TEST(ExHotkeyEdit, TabIsCapturedOnlyWhenWanted)
{
    QWidget form;
    auto* edit = new TExHotkeyEdit(&form);
    auto* next = new QLineEdit(&form);
    form.show();
    edit->setFocus();
    // Qt normally spends Tab on moving the focus, so the field captures it only on request.
    edit->WantTab = true;
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(edit->Hotkey(), 0x09);
    EXPECT_FALSE(next->hasFocus());
    QTest::keyClick(edit, Qt::Key_Tab, Shift);
    EXPECT_EQ(edit->Hotkey(), 0x209);

    edit->WantTab = false;
    // 0x41 differs from both Tab codes above, so a Tab that was still captured would show.
    edit->SetHotkey(0x41);
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(edit->Hotkey(), 0x41);
}
