/*
 * A line edit that records a key combination instead of typed text. Each key press is turned into
 * a virtual key and four modifier flags, DecideHotkeyKey picks an action, and keyPressEvent
 * carries it out. fHotkey is the stored value, while the text may for a time show a preview of
 * held modifiers; showHotkey brings the two together again on release, refusal or loss of focus.
 * After a new hotkey is set, the optional HeldElsewhere callback decides whether a tip warns about
 * it.
 */
#include "controls/ExHotkeyEdit.h"

#include "core/Translator.h"
#include "core/VirtualKeys.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>

// The order of the tests matters: bare Escape, Backspace and Delete are dealt with first and so
// cannot become hotkeys, even in one-key mode. With a modifier held they pass these tests and are
// treated like other keys.
THotkeyKeyDecision DecideHotkeyKey(quint8 vk, bool shift, bool ctrl, bool alt, bool win, bool oneKeyMode,
                                   bool bareKeysAllowed)
{
    const bool anyModifier = shift || ctrl || alt || win;
    if (!anyModifier && vk == vdk::VK_ESCAPE)
        return {THotkeyKeyAction::PassOn};
    if (!anyModifier && (vk == vdk::VK_BACK || vk == vdk::VK_DELETE))
        return {THotkeyKeyAction::Clear};
    // Modifiers are dropped here, so Ctrl+A sets plain A.
    if (oneKeyMode)
        return {THotkeyKeyAction::Set, TExShortcut(vk)};
    Qt::KeyboardModifiers held;
    held.setFlag(Qt::ShiftModifier, shift);
    held.setFlag(Qt::ControlModifier, ctrl);
    held.setFlag(Qt::AltModifier, alt);
    const TExShortcut code = vdk::MakeHotkey(vk, held, win);
    if (vk == 0)
        return {THotkeyKeyAction::Preview, code};
    const bool functionKey = vk >= vdk::VK_F1 && vk <= vdk::VK_F24;
    // Shift alone is not enough: Shift+A is refused, while Ctrl+A and F5 are set. With
    // bareKeysAllowed plain A is accepted too.
    if (!(ctrl || alt || win) && !functionKey && !bareKeysAllowed)
        return {THotkeyKeyAction::Refuse};
    return {THotkeyKeyAction::Set, code};
}

TExHotkeyEdit::TExHotkeyEdit(QWidget* parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("ExHotkeyEdit"));
    // No edit menu on right-click.
    setContextMenuPolicy(Qt::NoContextMenu);
    // Composed text would reach the edit without passing through keyPressEvent.
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

// The signal is sent on each call, even when the value is the same as before.
void TExHotkeyEdit::SetHotkey(TExShortcut value)
{
    fHotkey = value;
    showHotkey();
    emit HotkeyChanged(value);
}

void TExHotkeyEdit::showHotkey()
{
    setText(fHotkey == 0 ? QString() : vdk::HotkeyToText(fHotkey));
    setCursorPosition(static_cast<int>(text().length()));
}

void TExHotkeyEdit::SetOneKeyMode(bool value)
{
    // The low byte is the key and the rest the modifiers, so 0x0241 becomes 0x41. Switching the
    // mode on therefore announces a hotkey too; switching it off changes only the flag.
    fOneKeyMode = value;
    if (value)
        SetHotkey(fHotkey & 0xFF);
}

// QWidget handles Tab as a focus move inside event(), before keyPressEvent would see it, so with
// WantTab the key is handed over here. Without it Tab moves the focus as usual.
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
    // Shift+Tab arrives as Backtab; the shift flag is already recorded, so only the key needs
    // changing.
    if (qtKey == Qt::Key_Backtab)
        qtKey = Qt::Key_Tab;
    quint8 vk = vdk::VkFromQtKey(qtKey);
    const bool anyModifier = shift || ctrl || alt || win;
    // Pressing modifiers alone shows them without a key, except in one-key mode.
    if (!fOneKeyMode && vdk::IsModifierVk(vk))
        vk = 0;
    const THotkeyKeyDecision decision = DecideHotkeyKey(vk, shift, ctrl, alt, win, fOneKeyMode, WantTab);
    switch (decision.Action) {
    case THotkeyKeyAction::PassOn:
        // An ignored event goes on to the parent, so Escape can still close a dialog around the
        // field.
        e->ignore();
        return;
    case THotkeyKeyAction::Clear:
        SetHotkey(0);
        setToolTip(QString());
        break;
    case THotkeyKeyAction::Set:
        SetHotkey(decision.Code);
        tellIfHeldElsewhere();
        break;
    case THotkeyKeyAction::Preview:
        setText(vdk::HotkeyToText(decision.Code));
        setCursorPosition(static_cast<int>(text().length()));
        break;
    case THotkeyKeyAction::Refuse:
        // Replaces a preview such as the held Shift with the stored hotkey.
        showHotkey();
        break;
    }
    // Accepting keeps the key from the parent, where Enter, for one, could press a dialog's
    // default button.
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

// Takes a finished code instead of a key event, splits it and applies the same rules as a key
// press. A code that would not be set leaves the field untouched.
void TExHotkeyEdit::PressedHeldElsewhere(TExShortcut code)
{
    quint8 vk = 0;
    Qt::KeyboardModifiers held;
    bool win = false;
    vdk::SplitHotkey(code, vk, held, win);
    const THotkeyKeyDecision decision =
        DecideHotkeyKey(vk, held.testFlag(Qt::ShiftModifier), held.testFlag(Qt::ControlModifier),
                        held.testFlag(Qt::AltModifier), win, fOneKeyMode, WantTab);
    if (decision.Action != THotkeyKeyAction::Set)
        return;
    SetHotkey(decision.Code);
    // In one-key mode the key alone is kept, and the key alone is not what the other program holds.
    if (decision.Code == code)
        tellHeldElsewhere();
    else
        setToolTip(QString());
}

void TExHotkeyEdit::tellIfHeldElsewhere()
{
    // The callback is optional and is tested before it is called; an empty hotkey is never asked
    // about.
    if (!HeldElsewhere || fHotkey == 0 || !HeldElsewhere(fHotkey)) {
        setToolTip(QString());
        return;
    }
    tellHeldElsewhere();
}

void TExHotkeyEdit::tellHeldElsewhere()
{
    const QString text = Translator().TranslateStr(4100).replace(QStringLiteral("%s"), vdk::HotkeyToText(fHotkey));
    // The tooltip stays for later hovering, while showText shows the same text at once below the
    // field.
    setToolTip(text);
    QToolTip::showText(mapToGlobal(QPoint(0, height())), text, this);
}

void TExHotkeyEdit::keyReleaseEvent(QKeyEvent* e)
{
    // Modifiers let go of without a key: the field shows its hotkey again.
    Qt::KeyboardModifiers left = e->modifiers();
    switch (e->key()) {
    case Qt::Key_Shift: left &= ~Qt::ShiftModifier; break;
    case Qt::Key_Control: left &= ~Qt::ControlModifier; break;
    case Qt::Key_Alt: left &= ~Qt::AltModifier; break;
    case Qt::Key_Meta: case Qt::Key_Super_L: case Qt::Key_Super_R: left &= ~Qt::MetaModifier; break;
    default: break;
    }
    if (!(left & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        showHotkey();
    e->accept();
}

void TExHotkeyEdit::focusOutEvent(QFocusEvent* e)
{
    // The release of a held modifier may go to another window after this, so a preview is ended
    // here.
    showHotkey();
    QLineEdit::focusOutEvent(e);
}

void TExHotkeyEdit::mouseReleaseEvent(QMouseEvent* e)
{
    // The base class goes first, so its own handling of the release cannot undo the selection.
    QLineEdit::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton)
        selectAll();
}

void TExHotkeyEdit::inputMethodEvent(QInputMethodEvent* e)
{
    // Taken and dropped, so that composed text cannot change the field.
    e->accept();
}
