// An edit field that captures a key combination as the program's hotkey code
// instead of text.
#pragma once

#include "core/HotkeyCode.h"

#include <QLineEdit>
#include <functional>

// What a key pressed in a hotkey field does. PassOn: the field leaves it to the
// dialog (Esc closes it, as elsewhere); Preview: modifiers alone are shown, never
// stored; Refuse: the hotkey stays as it was.
enum class THotkeyKeyAction { PassOn, Clear, Preview, Set, Refuse };
struct THotkeyKeyDecision {
    THotkeyKeyAction Action;
    TExShortcut Code = 0; // Set: the new hotkey; Preview: the modifiers shown
    bool operator==(const THotkeyKeyDecision&) const = default;
};
// A key that is itself a modifier comes as vk 0. Bare keys (no Ctrl, Alt or Win)
// other than function keys would take the key from every program's typing, so
// they are refused unless the field is for a single key or a popup key.
THotkeyKeyDecision DecideHotkeyKey(quint8 vk, bool shift, bool ctrl, bool alt, bool win, bool oneKeyMode,
                                   bool bareKeysAllowed);

class TExHotkeyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TExHotkeyEdit(QWidget* parent = nullptr);

    TExShortcut Hotkey() const { return fHotkey; }
    // Stores the code and shows its text form (nothing for 0), caret at the end.
    void SetHotkey(TExShortcut value);
    bool OneKeyMode() const { return fOneKeyMode; }
    // On: keeps only the key of the current hotkey.
    void SetOneKeyMode(bool value);
    // Tab is captured as a key instead of moving the focus; the field then takes
    // keys without modifiers too (the popup's keys).
    bool WantTab = false;
    // Kept for the forms that set it; the capture does not consult it.
    bool AllowSingleChars = false;
    // Asked of a hotkey the user types: another program holds it. The field then
    // names it (its tooltip, shown at once) until another key is typed. Unset: never.
    std::function<bool(TExShortcut code)> HeldElsewhere;
    // The user pressed code with the field in front, and another program took
    // it: the key never came here. The field takes it as if typed and names it.
    void PressedHeldElsewhere(TExShortcut code);

signals:
    void HotkeyChanged(TExShortcut hotkey);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void showHotkey();
    void tellIfHeldElsewhere();
    void tellHeldElsewhere();

    TExShortcut fHotkey = 0;
    bool fOneKeyMode = false;
};
