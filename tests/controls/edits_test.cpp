#include "controls/ExHotkeyEdit.h"
#include "controls/StdSpinEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

void LeaveField(TStdSpinEdit& spin)
{
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(spin.Edit, &out);
}

constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Shift = Qt::ShiftModifier;

} // namespace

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
    spin.Edit->setText("x");
    EXPECT_EQ(spin.Position(), 50);
}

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
        TExShortcut expected;
    } rows[] = {
        {"modifiers alone", false, {{Qt::Key_Control, Ctrl | Shift}}, 0x600},
        {"then F5", false, {{Qt::Key_Control, Ctrl | Shift}, {Qt::Key_F5, Ctrl | Shift}}, 0x674},
        {"backspace clears", false, {{Qt::Key_A, Ctrl}, {Qt::Key_Backspace, Qt::NoModifier}}, 0},
        {"delete clears", false, {{Qt::Key_A, Ctrl}, {Qt::Key_Delete, Qt::NoModifier}}, 0},
        {"shift+backspace", false, {{Qt::Key_Backspace, Shift}}, 0x208},
        {"alt+win+x", false, {{Qt::Key_X, Qt::AltModifier | Qt::MetaModifier}}, 0x1858},
        {"one key", true, {{Qt::Key_A, Ctrl}}, 0x41},
        {"plain letter", false, {{Qt::Key_Q, Qt::NoModifier}}, 0x51},
    };
    for (const Row& r : rows) {
        TExHotkeyEdit edit;
        edit.SetOneKeyMode(r.oneKey);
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
    EXPECT_EQ(edit.Hotkey(), 0x43);
    EXPECT_EQ(edit.text(), vdk::HotkeyToText(0x43));
    QTest::keyClick(&edit, Qt::Key_V, Ctrl);
    EXPECT_EQ(edit.Hotkey(), 0x456);
    EXPECT_EQ(edit.text(), vdk::HotkeyToText(0x456));
}

TEST(ExHotkeyEdit, SettingAndModes)
{
    TExHotkeyEdit edit;
    edit.SetHotkey(0x674);
    // The one text form of hotkeys: modifiers in the order Shift, Ctrl, Alt, Win.
    EXPECT_EQ(edit.text(), "Shift-Ctrl-F5");
    EXPECT_EQ(edit.cursorPosition(), edit.text().length());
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
    edit->WantTab = true;
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(edit->Hotkey(), 0x09);
    EXPECT_FALSE(next->hasFocus());
    QTest::keyClick(edit, Qt::Key_Tab, Shift);
    EXPECT_EQ(edit->Hotkey(), 0x209);

    edit->WantTab = false;
    edit->SetHotkey(0x41);
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(edit->Hotkey(), 0x41);
}
