/*
 * Implements the frameless, topmost balloon windows: a common base and four kinds. The base sets
 * up the colours, shape and message label and supplies vertical offsets that depend on the
 * pointer's side. Each UpdateUI stacks its controls from those offsets, resizes the form and calls
 * Shape->Update last, once the size is final; it must run again after a change of text or pointer
 * position. HideOnClickAndEsc governs hiding by click, Escape or deactivation, and the permanent
 * and tray kinds turn it off.
 */
#include "controls/BubbleForms.h"

#include "controls/ControlTexts.h"
#include "controls/DialogLayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {
// Unscaled pixels. With the label starting at 12, 18 remain free on its right: 290 - 12 - 260.
constexpr int kFormWidth = 290;
constexpr int kLabelWidth = 260;
} // namespace

TBalloonForm::TBalloonForm(const char* objectName)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QString::fromLatin1(objectName));
    // Works together with the window flag and the NoFocus policy: showing the balloon must not
    // activate it, or the user's typing would go astray.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
    Shape = new TFormshape(this);
    Shape->Reshape = true;
    Shape->BalloonPosition = TBalloonPosition::bpBottomLeft;
    Shape->SetBalloonEllips(5);
    Shape->SetBalloonIndent(15);
    Shape->BalloonColor = QApplication::palette().color(QPalette::ToolTipBase);
    Shape->BorderColor = Qt::black;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Shape->BalloonColor);
    pal.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::ToolTipText));
    setPalette(pal);
    MsgLbl = new QLabel(this);
    MsgLbl->setObjectName(QStringLiteral("MsgLbl"));
    MsgLbl->setWordWrap(true);
    MsgLbl->setTextFormat(Qt::PlainText);
    MsgLbl->setTextInteractionFlags(Qt::NoTextInteraction);
    MsgLbl->setFixedWidth(S(kLabelWidth));
    MsgLbl->move(S(12), 0);
    // The height is provisional until UpdateUI runs; the first choice of a position is made with
    // it.
    resize(S(kFormWidth), 100);
}

int TBalloonForm::S(int px) const
{
    return vdkctl::Scaled(this, px);
}

// The pointer's height when it is at the bottom, else 0. LabelTop and CloseTop take 0 as the sign
// to move the contents down by the indent instead. With indent 15 and no scaling, the label starts
// at 12 with 15 added below, or at 27 with nothing added, so the total height is the same.
int TBalloonForm::AddedHeight() const
{
    const TBalloonPosition p = Shape->BalloonPosition;
    return p == TBalloonPosition::bpBottomLeft || p == TBalloonPosition::bpBottomRight ? Shape->BalloonIndent() : 0;
}

int TBalloonForm::LabelTop() const
{
    return AddedHeight() ? S(12) : Shape->BalloonIndent() + S(12);
}

int TBalloonForm::CloseTop() const
{
    return AddedHeight() ? S(4) : Shape->BalloonIndent() + S(4);
}

QToolButton* TBalloonForm::NewCloseButton()
{
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("CloseBtn"));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    button->setFixedSize(S(16), S(16));
    return button;
}

void TBalloonForm::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (HideOnClickAndEsc)
        hide();
}

void TBalloonForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The filter sees the whole application's events, so it is installed only while the balloon is
    // shown.
    if (HideOnClickAndEsc)
        qApp->installEventFilter(this);
}

void TBalloonForm::hideEvent(QHideEvent* event)
{
    // Removing a filter that was not installed does nothing, so the flag need not be tested, even
    // if it changed while the balloon was open.
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

bool TBalloonForm::eventFilter(QObject* watched, QEvent* event)
{
    // The balloon never has the focus, so it watches the program's keys for Escape
    // and its deactivation, without taking either from anyone.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        QMetaObject::invokeMethod(this, [this] { hide(); }, Qt::QueuedConnection);
    else if (event->type() == QEvent::ApplicationDeactivate)
        QMetaObject::invokeMethod(this, [this] { hide(); }, Qt::QueuedConnection);
    // The hides above are queued, so hideEvent does not remove this filter in the middle of its
    // own call.
    return QWidget::eventFilter(watched, event);
}

TBubbleHelpDlg::TBubbleHelpDlg()
    : TBalloonForm("BubbleHelpDlg")
{
    CheckBox = new QCheckBox(this);
    CheckBox->setObjectName(QStringLiteral("CheckBox"));
    CheckBox->setProperty("vdkTag", 777);
    CheckBox->setFocusPolicy(Qt::NoFocus);
    CheckBox->setFixedWidth(S(kLabelWidth));
    CheckBox->hide();
    CheckBox->move(S(12), 0);
    vdkctl::ApplyTags(this);
}

void TBubbleHelpDlg::UpdateUI()
{
    const int bottom = vdkctl::PlaceAt(MsgLbl, S(12), LabelTop(), S(kLabelWidth));
    int last = bottom;
    // UpdateUI runs before the form is shown, when isVisible() would be false for every child;
    // isHidden() tells whether the box itself was switched off.
    if (!CheckBox->isHidden())
        last = vdkctl::PlaceAt(CheckBox, S(12), bottom + S(18), S(kLabelWidth));
    resize(S(kFormWidth), S(12) + AddedHeight() + last);
    Shape->Update();
}

TBubbleWizForm::TBubbleWizForm()
    : TBalloonForm("BubbleWizForm")
{
    CloseBtn = NewCloseButton();
    // The callback runs first and must not delete the form, because hide() is still called on it.
    connect(CloseBtn, &QToolButton::clicked, this, [this] {
        if (OnManualClose)
            OnManualClose();
        hide();
    });
    CheckBox = new QCheckBox(this);
    CheckBox->setObjectName(QStringLiteral("CheckBox"));
    CheckBox->setProperty("vdkTag", 777);
    CheckBox->setFocusPolicy(Qt::NoFocus);
    BackBtn = new QPushButton(this);
    BackBtn->setObjectName(QStringLiteral("BackBtn"));
    BackBtn->setProperty("vdkTag", 2801);
    NextBtn = new QPushButton(this);
    NextBtn->setObjectName(QStringLiteral("NextBtn"));
    NextBtn->setProperty("vdkTag", 2802);
    for (QPushButton* b : {BackBtn, NextBtn}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(S(75), S(25));
    }
    // No range check is needed in the handlers: Back is hidden at step 0, and a step beyond the
    // maximum ends the wizard.
    connect(BackBtn, &QPushButton::clicked, this, [this] { SetStep(fStep - 1); });
    connect(NextBtn, &QPushButton::clicked, this, [this] { SetStep(fStep + 1); });
    vdkctl::ApplyTags(this);
    UpdateButtons();
}

// Steps count from 0. With a maximum of 2, Next on step 2 calls SetStep(3), which hides the form
// without calling OnStepChange. Any other value is reported even if it is unchanged, so a callback
// that sets the same step again would recurse without end.
void TBubbleWizForm::SetStep(int value)
{
    fStep = value;
    UpdateButtons();
    if (fStep > fMaxStep) {
        hide();
        return;
    }
    if (OnStepChange)
        OnStepChange(this, fStep);
}

void TBubbleWizForm::SetMaxStep(int value)
{
    fMaxStep = value;
    UpdateButtons();
}

void TBubbleWizForm::UpdateButtons()
{
    BackBtn->setVisible(fStep > 0);
    // On the last step the button gets text 2803, as the next click closes the wizard.
    NextBtn->setText(vdkctl::TranslateStr(fStep < fMaxStep ? 2802 : 2803));
}

void TBubbleWizForm::UpdateUI()
{
    CloseBtn->move(S(268), CloseTop());
    const int labelBottom = vdkctl::PlaceAt(MsgLbl, S(12), LabelTop(), S(kLabelWidth));
    const int checkBottom = vdkctl::PlaceAt(CheckBox, S(12), labelBottom + S(8), S(kLabelWidth));
    // The buttons line up with the label's right edge: 116 + 75 leaves a gap of 6 before 197, and
    // 197 + 75 is 272, the same as 12 + 260.
    BackBtn->move(S(116), checkBottom + S(8));
    NextBtn->move(S(197), checkBottom + S(8));
    // Measured from BackBtn even while it is hidden, so the height does not depend on the step.
    resize(S(kFormWidth), AddedHeight() + vdkctl::BottomOf(BackBtn) + S(8));
    Shape->Update();
}

TPermanentBubbleDlg::TPermanentBubbleDlg()
    : TBalloonForm("PermanentBubbleDlg")
{
    HideOnClickAndEsc = false;
    CloseBtn = NewCloseButton();
    // Nobody keeps a bubble the user closed: it goes, or each closed search
    // would leave a hidden window behind.
    connect(CloseBtn, &QToolButton::clicked, this, [this] {
        if (OnManualClose)
            OnManualClose();
        hide();
        // Deferred, because the button that is still delivering its click is a child of this form.
        deleteLater();
    });
}

void TPermanentBubbleDlg::UpdateUI()
{
    CloseBtn->move(S(268), CloseTop());
    const int labelBottom = vdkctl::PlaceAt(MsgLbl, S(12), LabelTop(), S(kLabelWidth));
    resize(S(kFormWidth), S(14) + AddedHeight() + labelBottom);
    Shape->Update();
}

TNoticeBalloon::TNoticeBalloon()
    : TBalloonForm("NoticeBalloon")
    , fTimer(new QTimer(this))
{
    HideOnClickAndEsc = false; // a click is the notice's answer, handled below
    // On X11 this keeps the window manager from moving or decorating the notice.
    setWindowFlag(Qt::X11BypassWindowManagerHint);
    setCursor(Qt::PointingHandCursor);
    TitleLbl = new QLabel(this);
    TitleLbl->setObjectName(QStringLiteral("TitleLbl"));
    TitleLbl->setTextFormat(Qt::PlainText);
    QFont bold = TitleLbl->font();
    bold.setBold(true);
    TitleLbl->setFont(bold);
    fIconLbl = new QLabel(this);
    fIconLbl->setObjectName(QStringLiteral("IconLbl"));
    fTimer->setSingleShot(true);
    connect(fTimer, &QTimer::timeout, this, [this] { hide(); });
}

void TNoticeBalloon::SetContent(const QString& title, const QString& text, const QIcon& icon)
{
    TitleLbl->setText(title);
    MsgLbl->setText(text);
    fIconLbl->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(S(16), S(16)));
    fIconLbl->setVisible(!icon.isNull());
    // Readies the form for reuse: a click on the previous notice would otherwise suppress OnClosed
    // for this one.
    fClicked = false;
}

void TNoticeBalloon::StartTimeout(int ms)
{
    // Zero or a negative time means 10 seconds. Starting a running timer begins the count again.
    fTimer->start(ms > 0 ? ms : 10000);
}

void TNoticeBalloon::UpdateUI()
{
    const int top = LabelTop();
    int left = S(12);
    // isVisibleTo() gives the right answer even before the form is shown.
    if (fIconLbl->isVisibleTo(this)) {
        fIconLbl->setGeometry(left, top, S(16), S(16));
        left += S(22);
    }
    // The title gives up what the icon takes: left becomes 34 and the width 260 - 22 = 238, so its
    // right edge stays at 272.
    const int width = S(kLabelWidth) - (left - S(12));
    int bottom = vdkctl::PlaceAt(TitleLbl, left, top, width);
    MsgLbl->setFixedWidth(S(kLabelWidth));
    bottom = vdkctl::PlaceAt(MsgLbl, S(12), bottom + S(4), S(kLabelWidth));
    const bool pointerAtTop = Shape->BalloonPosition == TBalloonPosition::bpTopLeft
                              || Shape->BalloonPosition == TBalloonPosition::bpTopRight;
    Q_UNUSED(pointerAtTop);
    resize(S(kFormWidth), S(12) + AddedHeight() + bottom);
    Shape->Update();
}

void TNoticeBalloon::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    // Set before hide(), whose hideEvent would otherwise report the click as a plain close through
    // OnClosed.
    fClicked = true;
    if (OnClicked)
        OnClicked();
    hide();
}

void TNoticeBalloon::hideEvent(QHideEvent* event)
{
    TBalloonForm::hideEvent(event);
    // A notice hidden early must not leave a timer running that would cut short the next one shown
    // in this form.
    fTimer->stop();
    if (!fClicked && OnClosed)
        OnClosed();
}
