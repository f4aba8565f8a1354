#include "controls/ExHotkeyEdit.h"

#include "core/VirtualKeys.h"

#include <QKeyEvent>
#include <QMouseEvent>

TExHotkeyEdit::TExHotkeyEdit(QWidget* parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("ExHotkeyEdit"));
    // No edit menu on right-click.
    setContextMenuPolicy(Qt::NoContextMenu);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

void TExHotkeyEdit::SetHotkey(TExShortcut value)
{
    fHotkey = value;
    setText(value == 0 ? QString() : vdk::HotkeyToText(value));
    setCursorPosition(static_cast<int>(text().length()));
    emit HotkeyChanged(value);
}

void TExHotkeyEdit::SetOneKeyMode(bool value)
{
    fOneKeyMode = value;
    if (value)
        SetHotkey(fHotkey & 0xFF);
}

bool TExHotkeyEdit::event(QEvent* e)
{
    if (e->type() == QEvent::KeyPress && WantTab) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(e);
}

void TExHotkeyEdit::keyPressEvent(QKeyEvent* e)
{
    int qtKey = e->key();
    // A modifier's own press counts as held, whether or not the platform put it into the event yet.
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool shift = (mods & Qt::ShiftModifier) || qtKey == Qt::Key_Shift;
    const bool ctrl = (mods & Qt::ControlModifier) || qtKey == Qt::Key_Control;
    const bool alt = (mods & Qt::AltModifier) || qtKey == Qt::Key_Alt;
    // The Super key arrives as Meta on X11.
    const bool win = (mods & Qt::MetaModifier) || qtKey == Qt::Key_Meta || qtKey == Qt::Key_Super_L
                     || qtKey == Qt::Key_Super_R;
    if (qtKey == Qt::Key_Backtab)
        qtKey = Qt::Key_Tab;
    const quint8 vk = vdk::VkFromQtKey(qtKey);
    const bool anyModifier = shift || ctrl || alt || win;

    if (!anyModifier && (qtKey == Qt::Key_Backspace || qtKey == Qt::Key_Delete)) {
        SetHotkey(0);
    } else if (fOneKeyMode) {
        SetHotkey(vk);
    } else {
        const quint8 key = vdk::IsModifierVk(vk) ? 0 : vk;
        Qt::KeyboardModifiers held;
        held.setFlag(Qt::ShiftModifier, shift);
        held.setFlag(Qt::ControlModifier, ctrl);
        held.setFlag(Qt::AltModifier, alt);
        SetHotkey(vdk::MakeHotkey(key, held, win));
    }
    e->accept();
    // Only caret movement goes on to the edit: typed characters, pastes and deletions never change the text.
    switch (qtKey) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        if (!anyModifier)
            QLineEdit::keyPressEvent(e);
        break;
    default:
        break;
    }
}

void TExHotkeyEdit::mouseReleaseEvent(QMouseEvent* e)
{
    QLineEdit::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton)
        selectAll();
}

void TExHotkeyEdit::inputMethodEvent(QInputMethodEvent* e)
{
    e->accept();
}
