/*
 * Joins a text field and two arrow buttons into a number field with limits. The text is the only
 * store of the value: Position() reads it and SetPosition() writes it, both within fMin and fMax.
 * Arrows, Up and Down keys and the wheel all go through Step, which adds the increment chosen by
 * Ctrl and Shift and reports one change. Typed text may be out of range for a while; Leave
 * corrects it when the focus goes.
 */
#include "controls/StdSpinEdit.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

TStdSpinEdit::TStdSpinEdit(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StdSpinEdit"));
    Edit = new QLineEdit(this);
    Edit->setObjectName(QStringLiteral("Edit"));
    UD = new QWidget(this);
    UD->setObjectName(QStringLiteral("UD"));
    auto* arrows = new QVBoxLayout(UD);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    UpBtn = new QToolButton(UD);
    UpBtn->setArrowType(Qt::UpArrow);
    DownBtn = new QToolButton(UD);
    DownBtn->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {UpBtn, DownBtn}) {
        // A click on an arrow leaves the focus in the text field, so it does not set off Leave.
        b->setFocusPolicy(Qt::NoFocus);
        // A held arrow repeats its click, and each one is a full Step.
        b->setAutoRepeat(true);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        b->setFixedWidth(16);
        // The arrows share the field's height, however small a tool button would like to be.
        b->setMinimumHeight(4);
        arrows->addWidget(b);
    }
    connect(UpBtn, &QToolButton::clicked, this, [this] { Step(true); });
    connect(DownBtn, &QToolButton::clicked, this, [this] { Step(false); });
    connect(Edit, &QLineEdit::textChanged, this, &TStdSpinEdit::TextChanged);
    // Keys, wheel and loss of focus reach Edit, not this widget, so they are caught by a filter.
    Edit->installEventFilter(this);
    setFocusProxy(Edit);
    Edit->setText(QString::number(fDefaultValue));
    setFixedHeight(Edit->sizeHint().height());
    resize(121, height());
    Arrange();
}

// Reads 64 bits, so "3000000000" is clamped to fMax. An empty text, a lone "-" or a number beyond
// 64 bits counts as the default.
int TStdSpinEdit::Position() const
{
    bool ok = false;
    const qlonglong value = Edit->text().toLongLong(&ok);
    if (!ok)
        return std::clamp(fDefaultValue, fMin, fMax);
    return static_cast<int>(std::clamp<qlonglong>(value, fMin, fMax));
}

void TStdSpinEdit::SetPosition(int value)
{
    Edit->setText(QString::number(std::clamp(value, fMin, fMax)));
}

void TStdSpinEdit::SetMin(int value)
{
    // Keeps fMin <= fMax, which std::clamp needs. To move 0..100 to 200..300, call SetMax first,
    // as SetMin(200) would be ignored.
    if (value > fMax)
        return;
    fMin = value;
    if (Position() < fMin)
        SetPosition(fMin);
    if (fDefaultValue < fMin)
        fDefaultValue = fMin;
}

void TStdSpinEdit::SetMax(int value)
{
    if (value < fMin)
        return;
    fMax = value;
    if (Position() > fMax)
        SetPosition(fMax);
    if (fDefaultValue > fMax)
        fDefaultValue = fMax;
}

// A value outside the limits is ignored, not clamped, and the shown text does not change.
void TStdSpinEdit::SetDefaultValue(int value)
{
    if (value >= fMin && value <= fMax)
        fDefaultValue = value;
}

void TStdSpinEdit::SetEditColor(const QColor& color)
{
    QPalette palette = Edit->palette();
    palette.setColor(QPalette::Base, color);
    Edit->setPalette(palette);
}

// Stores what Step adds on top of Increment: with Increment 1 and SpeedIncrement 10, Ctrl gives 9
// and the step is 10.
void TStdSpinEdit::SetAddInc(Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    if (ctrl && shift)
        fAddInc = std::abs(SuperSpeedIncrement - Increment);
    else if (shift)
        fAddInc = std::abs(ExtraSpeedIncrement - Increment);
    else if (ctrl)
        fAddInc = std::abs(SpeedIncrement - Increment);
    else
        fAddInc = 0;
}

void TStdSpinEdit::Step(bool up)
{
    // Arrow clicks carry no modifiers, so they are asked for here; the key and wheel paths have
    // set them already.
    if (fAddInc == 0)
        SetAddInc(QGuiApplication::queryKeyboardModifiers());
    // 64 bits keep the sum from overflowing near the ends of int before it is clamped.
    const qlonglong delta = qlonglong(Increment) + fAddInc;
    const qlonglong value = qlonglong(Position()) + (up ? delta : -delta);
    // Silences TextChanged, so that a step emits Changed once, from here, even at a limit where
    // the text stays the same.
    fStepping = true;
    SetPosition(static_cast<int>(std::clamp<qlonglong>(value, fMin, fMax)));
    fStepping = false;
    fAddInc = 0;
    emit Changed();
}

void TStdSpinEdit::TextChanged(const QString& text)
{
    if (text.isEmpty()) {
        // Shows the default at once; the non-empty text then reports the change.
        Edit->setText(QString::number(fDefaultValue));
        return;
    }
    if (!fStepping)
        emit Changed();
}

// Puts right what typing left: with limits 1..50, "0" becomes 1 and "99" becomes 50, while "-"
// becomes the default. Position() gave the same values before, so the result does not jump.
void TStdSpinEdit::Leave()
{
    bool ok = false;
    const qlonglong value = Edit->text().toLongLong(&ok);
    if (!ok)
        SetPosition(fDefaultValue);
    else if (value < fMin)
        SetPosition(fMin);
    else if (value > fMax)
        SetPosition(fMax);
}

// Returning true keeps an event from Edit. FocusOut is passed on, as the line edit needs it too.
bool TStdSpinEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
                SetAddInc(key->modifiers());
                Step(key->key() == Qt::Key_Up);
                return true;
            case Qt::Key_PageUp:
                SetPosition(fMax);
                return true;
            case Qt::Key_PageDown:
                SetPosition(fMin);
                return true;
            default:
                break;
            }
            fAddInc = 0;
            const QString text = key->text();
            // Keys without printable text, such as Backspace, and Ctrl shortcuts pass. Pasted text
            // is thus not filtered, and Position and Leave have to cope with it.
            if (!text.isEmpty() && text.at(0).isPrint() && !(key->modifiers() & Qt::ControlModifier)) {
                const QChar c = text.at(0);
                const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
                // A minus is let through whatever fMin is; with fMin 0, "-5" becomes 0 on leaving.
                const bool minusAtStart = c == QLatin1Char('-') && Edit->cursorPosition() == 0
                                          && !(Edit->hasSelectedText() && Edit->selectionStart() > 0);
                if (text.size() != 1 || !(digit || minusAtStart))
                    return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            Leave();
        } else if (event->type() == QEvent::Wheel) {
            wheelEvent(static_cast<QWheelEvent*>(event));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TStdSpinEdit::wheelEvent(QWheelEvent* event)
{
    SetAddInc(QGuiApplication::queryKeyboardModifiers());
    // One event makes one step, however large its delta. Without vertical movement nothing steps,
    // yet the event is accepted and does not scroll the parent.
    const int delta = event->angleDelta().y();
    if (delta > 0)
        Step(true);
    else if (delta < 0)
        Step(false);
    event->accept();
}

QSize TStdSpinEdit::sizeHint() const
{
    // The width is 121 pixels at 96 dpi and grows with the screen: 144 dpi gives 121 * 144 / 96 =
    // 181. Lower values count as 96.
    return {std::max(121 * std::max(logicalDpiX(), 96) / 96, minimumSizeHint().width()), height()};
}

QSize TStdSpinEdit::minimumSizeHint() const
{
    const int digits = Edit->fontMetrics().horizontalAdvance(QStringLiteral("0000"));
    constexpr int frameAndMargins = 12, arrows = 16;
    return {digits + frameAndMargins + arrows, height()};
}

void TStdSpinEdit::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Arrange();
}

void TStdSpinEdit::Arrange()
{
    const int udWidth = 16;
    const int editHeight = Edit->sizeHint().height();
    // A widget narrower than the arrows gives Edit the width 0 instead of a negative one.
    Edit->setGeometry(0, 0, std::max(0, width() - udWidth), editHeight);
    UD->setGeometry(width() - udWidth, 0, udWidth, editHeight);
}
