// An edit field that captures a key combination as the program's hotkey code
// instead of text.
#pragma once

#include <QLineEdit>
#include <functional>

// Low byte the virtual key; 0x200 Shift, 0x400 Ctrl, 0x800 Alt, 0x1000 Win; 0 none.
using TExShortcut = quint16;

namespace vdkhotkey {
constexpr TExShortcut ShiftBit = 0x200, CtrlBit = 0x400, AltBit = 0x800, WinBit = 0x1000;
constexpr TExShortcut MakeHotkey(quint8 vk, bool shift, bool ctrl, bool alt, bool win)
{
    return static_cast<TExShortcut>(vk | (shift ? ShiftBit : 0) | (ctrl ? CtrlBit : 0) | (alt ? AltBit : 0)
                                    | (win ? WinBit : 0));
}
constexpr quint8 HotkeyVk(TExShortcut hotkey) { return static_cast<quint8>(hotkey & 0xFF); }

// The text form of a hotkey belongs to the hotkey registry, which installs its own;
// until then a plain "Ctrl+Shift+F5" form is shown.
using THotkeyToText = std::function<QString(TExShortcut hotkey)>;
void SetHotkeyToText(THotkeyToText formatter);
QString HotkeyToText(TExShortcut hotkey);
} // namespace vdkhotkey

class TExHotkeyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TExHotkeyEdit(QWidget* parent = nullptr);

    TExShortcut Hotkey() const { return fHotkey; }
    // Stores the code and shows its text (nothing for 0), caret at the end.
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
