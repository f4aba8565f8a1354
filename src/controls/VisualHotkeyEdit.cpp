/*
 * Turns key presses, list choices and modifier buttons into one hotkey code, and shows a given
 * code in the same controls. A press travels from TKeyComboBox through its KeyPressed signal to
 * ComboKeyDown, while a choice from the list or a button click ends in UpdateFromControls. Both
 * paths build a code, judge it with IsValidHotkey, store it in fHotkey and emit HotkeyChanged. A
 * code that fails is still stored and emitted, and only fIsBadHotkey marks it. FillKeyList and
 * ShowHotkey work the other way, writing to the list while fUpdating is set.
 */
#include "controls/VisualHotkeyEdit.h"

#include "core/VirtualKeys.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace vdkhotkey {

namespace {
bool IsMouseKey(quint16 key) { return key == 1 || key == 2 || key == 4; }
} // namespace

// Built once, on the first call. The numbers are Windows virtual-key codes, and the order in which
// they are appended is the order FillKeyList shows, so modifiers and mouse buttons come last.
const QList<quint16>& HotkeyKeyTable()
{
    static const QList<quint16> table = [] {
        QList<quint16> t;
        for (quint16 k = 186; k <= 192; ++k)
            t << k;
        for (quint16 k = 219; k <= 222; ++k)
            t << k;
        for (quint16 k = 'A'; k <= 'Z'; ++k)
            t << k;
        for (quint16 k = '0'; k <= '9'; ++k)
            t << k;
        for (quint16 k = 96; k <= 111; ++k)
            t << k;
        for (quint16 k = 112; k <= 135; ++k)
            t << k;
        t << 8 << 9 << 13 << 27 << 32 << 33 << 34 << 35 << 36 << 37 << 39 << 38 << 40 << 45 << 46;
        t << 17 << 18 << 91 << 16;
        t << 1 << 4 << 2;
        return t;
    }();
    return table;
}

// Codes 16 to 18 are Shift, Ctrl and Alt without a side, 160 to 165 their left and right forms,
// and 91 and 92 the two Win keys.
bool IsModifierKey(quint16 key)
{
    return key == 16 || key == 17 || key == 18 || key == 91 || key == 92 || (key >= 160 && key <= 165);
}

bool IsValidHotkey(TExShortcut code, TKeyViewMode mode, bool restrict)
{
    // Zero means no hotkey and is accepted in every mode.
    if (code == 0)
        return true;
    const quint16 key = code & 0xFF;
    const bool shift = code & vdk::hkShift, ctrl = code & vdk::hkCtrl, alt = code & vdk::hkAlt,
               win = code & vdk::hkWin;
    // One-key mode, and any mode without restriction, is judged here by shape alone: modifiers
    // mode wants a modifier and no key, the others want a key. The usability rules further down
    // therefore reach full mode only.
    if (mode == TKeyViewMode::kvmOneKey || !restrict)
        return mode == TKeyViewMode::kvmModifiers ? key == 0 && (shift || ctrl || alt || win) : key != 0;
    if (mode == TKeyViewMode::kvmModifiers)
        return key == 0 && (shift || ctrl || alt || win);
    if (key == 0)
        return false;
    // Win is not among the modifiers tested here, so Win+A is refused just as A alone is, while F5
    // (116) alone passes.
    if (!shift && !ctrl && !alt) {
        const bool letterOrDigit = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
        const bool punctuation = (key >= 186 && key <= 192) || (key >= 219 && key <= 222) || key == 226;
        if (letterOrDigit || punctuation || (key >= 1 && key <= 6) || key == 32 || key == 46 || key == 8
            || key == 13)
            return false;
    }
    // Holding Win lifts this second group of rules. Without it, Shift+A (65) is refused because
    // its code is at least 48, but Shift+Insert (45) passes.
    if (!win) {
        if (shift && !ctrl && !alt && key >= 48)
            return false;
        if (ctrl && !shift && !alt && (key == 'C' || key == 'V' || key == 'X' || key == 'Y' || key == 'Z'))
            return false;
        if (alt && !shift && !ctrl && key == 9)
            return false;
    }
    return true;
}

} // namespace vdkhotkey

using namespace vdkhotkey;

TKeyComboBox::TKeyComboBox(QWidget* parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("KeyCombo"));
    setMaxVisibleItems(16);
    setInsertPolicy(QComboBox::NoInsert);
}

bool TKeyComboBox::event(QEvent* e)
{
    // Qt uses Tab to move the focus before keyPressEvent would see it, so it has to be caught in
    // event(). Returning true keeps the focus here; without fWantTab, Tab moves on as usual.
    if (e->type() == QEvent::KeyPress && fWantTab) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QComboBox::event(e);
}

void TKeyComboBox::keyPressEvent(QKeyEvent* e)
{
    int qtKey = e->key();
    // Qt reports Shift+Tab as a key of its own. Folding it into Tab loses nothing, since Shift is
    // still read from the modifiers.
    if (qtKey == Qt::Key_Backtab)
        qtKey = Qt::Key_Tab;
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool win = (mods & Qt::MetaModifier) || qtKey == Qt::Key_Meta || qtKey == Qt::Key_Super_L
                     || qtKey == Qt::Key_Super_R;
    // While a modifier key itself goes down, modifiers() may not contain it yet, so it is added
    // from the key. Pressing Ctrl alone thus reports Ctrl as held.
    Qt::KeyboardModifiers held = mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    held.setFlag(Qt::ShiftModifier, held.testFlag(Qt::ShiftModifier) || qtKey == Qt::Key_Shift);
    held.setFlag(Qt::ControlModifier, held.testFlag(Qt::ControlModifier) || qtKey == Qt::Key_Control);
    held.setFlag(Qt::AltModifier, held.testFlag(Qt::AltModifier) || qtKey == Qt::Key_Alt);
    int vk = vdk::VkFromQtKey(qtKey);
    // Both Super keys and Meta are reported as the left Win key, whatever the conversion above
    // gave.
    if (qtKey == Qt::Key_Super_L || qtKey == Qt::Key_Super_R || qtKey == Qt::Key_Meta)
        vk = 91;
    // Every key is taken as a hotkey part; nothing is typed into the list.
    e->accept();
    emit KeyPressed(vk, held, win);
}

void TKeyComboBox::mouseReleaseEvent(QMouseEvent* e)
{
    QComboBox::mouseReleaseEvent(e);
    // There is a line edit only while the combo box is editable.
    if (lineEdit())
        lineEdit()->selectAll();
}

TVisualHotkeyEdit::TVisualHotkeyEdit(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VisualHotkeyEdit"));
    resize(264, 24);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);
    const char* names[] = {"Shift", "Ctrl", "Alt", "Win"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("ModButton%1").arg(i + 1));
        b->setText(QString::fromLatin1(names[i]));
        b->setCheckable(true);
        b->setFixedWidth(48);
        // Clicking a button must not take the keyboard focus from the key list, which is where
        // combinations are caught.
        b->setFocusPolicy(Qt::NoFocus);
        // The signal is clicked, not toggled, so the setChecked calls in ShowHotkey and
        // ClearHotkey do not come back as user input.
        connect(b, &QToolButton::clicked, this, [this] { ModButtonClick(); });
        layout->addWidget(b);
        fModButtons[size_t(i)] = b;
    }
    fKeyCombo = new TKeyComboBox(this);
    layout->addWidget(fKeyCombo, 1);
    setFocusProxy(fKeyCombo);
    connect(fKeyCombo, &TKeyComboBox::KeyPressed, this,
            [this](int vk, Qt::KeyboardModifiers mods, bool win) { ComboKeyDown(quint16(vk), mods, win); });
    // The activated signal comes from a choice by the user, not from setCurrentIndex, and
    // fUpdating guards it as well.
    connect(fKeyCombo, qOverload<int>(&QComboBox::activated), this, [this](int) {
        if (!fUpdating)
            UpdateFromControls();
    });
    // An editable combo box can show text that matches no row; the read-only line edit keeps the
    // user from typing there.
    fKeyCombo->setEditable(fShowNoneKey);
    if (fKeyCombo->lineEdit())
        fKeyCombo->lineEdit()->setReadOnly(true);
    FillKeyList();
}

void TVisualHotkeyEdit::Translate()
{
    const char* names[] = {"Shift", "Ctrl", "Alt", "Win"};
    for (int i = 0; i < 4; ++i)
        fModButtons[size_t(i)]->setText(QString::fromLatin1(names[i]));
}

bool TVisualHotkeyEdit::Focused() const
{
    return hasFocus() || fKeyCombo->hasFocus();
}

// The tag lives as a dynamic property on the combo box and reads as 0 until it is set.
int TVisualHotkeyEdit::HotkeyTag() const
{
    return fKeyCombo->property("vdkTag").toInt();
}

void TVisualHotkeyEdit::SetHotkeyTag(int value)
{
    fKeyCombo->setProperty("vdkTag", value);
}

QString TVisualHotkeyEdit::HotkeyHint() const
{
    return fKeyCombo->toolTip();
}

void TVisualHotkeyEdit::SetHotkeyHint(const QString& value)
{
    fKeyCombo->setToolTip(value);
}

// Rebuilds the rows for the current mode and keeps the displayed text where it can. fKeyList and
// the combo box must stay in step row by row, because SelectedKey uses the combo's index to look
// up the key.
void TVisualHotkeyEdit::FillKeyList()
{
    fUpdating = true;
    const QString current = fKeyCombo->currentText();
    fKeyCombo->clear();
    fKeyList.clear();
    // "None" becomes row 0 with key 0, so choosing it yields a code without a key.
    if (fShowNoneKey)
        fKeyList << TKeyItem{QStringLiteral("None"), 0};
    for (quint16 key : HotkeyKeyTable()) {
        const bool modifier = IsModifierKey(key), mouse = IsMouseKey(key);
        bool fits = false;
        switch (fViewMode) {
        case TKeyViewMode::kvmFull:
            fits = !modifier && (!mouse || fShowMouse);
            break;
        case TKeyViewMode::kvmOneKey:
            fits = !mouse || fShowMouse;
            break;
        case TKeyViewMode::kvmModifiers:
            fits = modifier;
            break;
        }
        const QString name = vdk::HotkeyKeyText(quint8(key));
        // A key without a name is left out, since the row would be blank.
        if (fits && !name.isEmpty())
            fKeyList << TKeyItem{name, key};
    }
    for (const TKeyItem& item : std::as_const(fKeyList))
        fKeyCombo->addItem(item.Name);
    const int index = fKeyCombo->findText(current);
    fKeyCombo->setCurrentIndex(index >= 0 ? index : 0);
    // The old text has no row in the new list, so it is written back over the fallback to row 0.
    // The displayed hotkey then survives a change of list.
    if (fKeyCombo->isEditable() && index < 0 && !current.isEmpty())
        fKeyCombo->setEditText(current);
    fUpdating = false;
}

// Displays a code without storing it or emitting anything. In full mode the buttons carry the
// modifiers and the list only the key; in the other modes the list shows the text of the whole
// code.
void TVisualHotkeyEdit::ShowHotkey(TExShortcut code)
{
    quint8 key = 0;
    Qt::KeyboardModifiers mods;
    bool win = false;
    vdk::SplitHotkey(code, key, mods, win);
    QString text;
    if (fViewMode == TKeyViewMode::kvmFull) {
        fModButtons[0]->setChecked(mods.testFlag(Qt::ShiftModifier));
        fModButtons[1]->setChecked(mods.testFlag(Qt::ControlModifier));
        fModButtons[2]->setChecked(mods.testFlag(Qt::AltModifier));
        fModButtons[3]->setChecked(win);
        text = key ? vdk::HotkeyKeyText(key) : (fShowNoneKey ? QStringLiteral("None") : QString());
    } else {
        text = vdk::HotkeyToText(code);
    }
    if (fKeyCombo->currentText() == text)
        return;
    fUpdating = true;
    const int index = fKeyCombo->findText(text);
    if (index >= 0)
        fKeyCombo->setCurrentIndex(index);
    if (fKeyCombo->isEditable())
        fKeyCombo->setEditText(text);
    fUpdating = false;
}

// Does not compare with the old value, so HotkeyChanged(0) is emitted even when no hotkey was set.
void TVisualHotkeyEdit::ClearHotkey()
{
    fHotkey = 0;
    fUpdating = true;
    fKeyCombo->setCurrentIndex(0);
    if (fKeyCombo->isEditable())
        fKeyCombo->setEditText(fShowNoneKey ? QStringLiteral("None") : QString());
    fUpdating = false;
    for (QToolButton* b : fModButtons)
        b->setChecked(false);
    fIsBadHotkey = false;
    emit HotkeyChanged(0);
}

// Always sets win, whatever it held before. In full mode the buttons decide; otherwise the
// selected row is itself the modifier, so a row with key 17 gives Ctrl.
Qt::KeyboardModifiers TVisualHotkeyEdit::ReadModifiers(bool& win) const
{
    Qt::KeyboardModifiers mods;
    win = false;
    if (fViewMode == TKeyViewMode::kvmFull) {
        mods.setFlag(Qt::ShiftModifier, fModButtons[0]->isChecked());
        mods.setFlag(Qt::ControlModifier, fModButtons[1]->isChecked());
        mods.setFlag(Qt::AltModifier, fModButtons[2]->isChecked());
        win = fModButtons[3]->isChecked();
        return mods;
    }
    switch (SelectedKey()) {
    case 16: case 160: case 161: mods |= Qt::ShiftModifier; break;
    case 17: case 162: case 163: mods |= Qt::ControlModifier; break;
    case 18: case 164: case 165: mods |= Qt::AltModifier; break;
    case 91: case 92: win = true; break;
    default: break;
    }
    return mods;
}

quint16 TVisualHotkeyEdit::SelectedKey() const
{
    const int index = fKeyCombo->currentIndex();
    // No selection (index -1) gives 0, the same as the "None" row.
    return index >= 0 && index < fKeyList.size() ? fKeyList.at(index).Key : 0;
}

void TVisualHotkeyEdit::ComboKeyDown(quint16 key, Qt::KeyboardModifiers mods, bool win)
{
    const bool anyModifier = mods != Qt::NoModifier || win;
    // Backspace or Delete without a modifier clears the hotkey instead of becoming one.
    // Ctrl+Delete goes on as an ordinary combination.
    if ((key == vdk::VK_BACK || key == vdk::VK_DELETE) && !anyModifier) {
        ClearHotkey();
        return;
    }
    // A modifier key counts only through mods and win, never as the key. In full mode, pressing
    // Ctrl first gives a code with key 0, which is marked bad; pressing K while it is held then
    // gives Ctrl+K, which is valid.
    const bool modifierPressed = IsModifierKey(key);
    if (modifierPressed)
        key = 0;
    // With nothing held down, the checked buttons supply the modifiers: with the Ctrl button down,
    // pressing K gives Ctrl+K.
    if (!anyModifier)
        mods = ReadModifiers(win);
    TExShortcut code = 0;
    // Full mode keeps key and modifiers together. The other modes keep one or the other, so held
    // modifiers are dropped from an ordinary key.
    if (fViewMode == TKeyViewMode::kvmFull)
        code = vdk::MakeHotkey(key, mods, win);
    else if (modifierPressed)
        code = vdk::MakeHotkey(0, mods, win);
    else
        code = vdk::MakeHotkey(key, {}, false);
    ShowHotkey(code);
    // A valid combination stays valid when it is pressed again.
    fIsBadHotkey = !IsValidHotkey(code, fViewMode, fRestrict);
    fHotkey = code;
    emit HotkeyChanged(code);
}

// The controls already show the new state, so nothing is redrawn. The signal goes out only when
// the code differs from the stored one, unlike in ComboKeyDown, which emits on every press.
void TVisualHotkeyEdit::UpdateFromControls()
{
    bool win = false;
    const Qt::KeyboardModifiers mods = ReadModifiers(win);
    const TExShortcut code =
        fViewMode == TKeyViewMode::kvmFull ? vdk::MakeHotkey(SelectedKey(), mods, win) : vdk::MakeHotkey(SelectedKey(), {}, false);
    fIsBadHotkey = !IsValidHotkey(code, fViewMode, fRestrict);
    if (code != fHotkey) {
        fHotkey = code;
        emit HotkeyChanged(code);
    }
}

void TVisualHotkeyEdit::ModButtonClick()
{
    // Moves the focus to the list so that the next key press completes the combination.
    fKeyCombo->setFocus();
    UpdateFromControls();
    FillKeyList();
}

// A value set by the program is not judged: the bad mark is simply cleared. An unchanged value is
// displayed again but not signalled.
void TVisualHotkeyEdit::SetHotkey(TExShortcut value)
{
    fIsBadHotkey = false;
    if (value == fHotkey) {
        ShowHotkey(value);
        return;
    }
    fHotkey = value;
    ShowHotkey(value);
    emit HotkeyChanged(value);
}

void TVisualHotkeyEdit::SetKeyViewMode(TKeyViewMode value)
{
    fViewMode = value;
    for (QToolButton* b : fModButtons) {
        b->setVisible(value == TKeyViewMode::kvmFull);
        // Buttons that are hidden must not keep a modifier checked, or it would reappear on
        // returning to full mode.
        if (value != TKeyViewMode::kvmFull)
            b->setChecked(false);
    }
    FillKeyList();
}

void TVisualHotkeyEdit::SetRestrictHotkeys(bool value)
{
    fRestrict = value;
    FillKeyList();
}

void TVisualHotkeyEdit::SetShowMouse(bool value)
{
    fShowMouse = value;
    FillKeyList();
}

void TVisualHotkeyEdit::SetShowNoneKey(bool value)
{
    fShowNoneKey = value;
    fKeyCombo->setEditable(value);
    // Making the combo box editable creates a new line edit, so read-only has to be set again each
    // time.
    if (fKeyCombo->lineEdit())
        fKeyCombo->lineEdit()->setReadOnly(true);
    FillKeyList();
}

void TVisualHotkeyEdit::SetWantTab(bool value)
{
    fWantTab = value;
    // The combo box needs its own copy because its event() decides about Tab.
    fKeyCombo->fWantTab = value;
}

void TVisualHotkeyEdit::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (fHotkey == 0 && !Focused())
        ClearHotkey();
}

void TVisualHotkeyEdit::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        fKeyCombo->setEnabled(isEnabled());
}
