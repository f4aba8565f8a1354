// An edit field that captures a key combination as the program's hotkey code
// instead of text.
#pragma once

#include "core/HotkeyCode.h"

#include <QLineEdit>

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
    // Tab is captured as a key instead of moving the focus.
    bool WantTab = false;
    // Kept for the forms that set it; the capture does not consult it.
    bool AllowSingleChars = false;

signals:
    void HotkeyChanged(TExShortcut hotkey);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    TExShortcut fHotkey = 0;
    bool fOneKeyMode = false;
};
