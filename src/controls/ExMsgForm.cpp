#include "controls/ExMsgForm.h"

#include "controls/DialogLayout.h"
#include "controls/HelpButton.h"
#include "core/Translator.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <algorithm>

using namespace vdkdlg;
using vdkctl::Scaled;

namespace {
// Gap between buttons, the form's horizontal margin, the label's left edge and
// the width at which a message wraps: fixed values of the forms.
constexpr int ButtonGap = 6;
constexpr int Margin = 27;
constexpr int LabelLeft = 17;
constexpr int WrapWidth = 500;
} // namespace

TExMessageFormBase::TExMessageFormBase(QWidget* parent, bool allAnswers) : QDialog(parent)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    MessageLbl = new QLabel(this);
    MessageLbl->setObjectName(QStringLiteral("MessageLbl"));
    MessageLbl->setTextFormat(Qt::PlainText);
    YesBtn = new QPushButton(this);
    NoBtn = new QPushButton(this);
    OkBtn = new QPushButton(this);
    CancelBtn = new QPushButton(this);
    AllBtn = new QPushButton(this);
    HelpBtn = new THelpButton(this);
    fButtons = {YesBtn, NoBtn, OkBtn, CancelBtn, AllBtn, HelpBtn};
    const char* const names[6] = {"YesBtn", "NoBtn", "OkBtn", "CancelBtn", "AllBtn", "HelpBtn"};
    const int results[6] = {mrYes, mrNo, mrOk, mrCancel, allAnswers ? mrAll : mrNone, mrNone};
    const QDialogButtonBox::ButtonRole roles[6] = {QDialogButtonBox::YesRole,    QDialogButtonBox::NoRole,
                                                   QDialogButtonBox::AcceptRole, QDialogButtonBox::RejectRole,
                                                   QDialogButtonBox::ActionRole, QDialogButtonBox::HelpRole};
    QList<QPair<QPushButton*, QDialogButtonBox::ButtonRole>> boxed;
    const auto& captions = DialogState().DlgButtonCaptions;
    for (int i = 0; i < 6; ++i) {
        QPushButton* button = fButtons[i];
        button->setObjectName(QString::fromLatin1(names[i]));
        button->setText(captions[i + 1]);
        // Only the explicit default button answers Enter, never whichever button has the focus.
        button->setAutoDefault(false);
        if (results[i] != mrNone)
            connect(button, &QPushButton::clicked, this, [this, r = results[i]] { done(r); });
        boxed.append({button, roles[i]});
    }
    ButtonBox = vdkctl::ButtonBox(this, boxed);
    // The box shows what it holds; a form shows only the buttons its message asks for.
    for (QPushButton* button : fButtons)
        button->hide();

    fBody = new QVBoxLayout(this);
    fBody->setSpacing(0);
    auto* labelRow = new QHBoxLayout;
    labelRow->setContentsMargins(LabelLeft, 0, 0, 0);
    // Not aligned: an aligned item would be measured wider than the label's fixed width.
    labelRow->addWidget(MessageLbl);
    labelRow->addStretch();
    fBody->addLayout(labelRow);
    fBetween = new QVBoxLayout;
    fBetween->setContentsMargins(0, 0, 0, 0);
    fBetween->setSpacing(0);
    fBody->addLayout(fBetween);
    fButtonRow = new QHBoxLayout;
    fButtonRow->setContentsMargins(0, 0, ButtonGap, 0);
    fButtonRow->addWidget(ButtonBox);
    fBody->addLayout(fButtonRow);
}

QPushButton* TExMessageFormBase::Button(TVdkDlgButton button) const
{
    return button >= 1 && button <= 6 ? fButtons[button - 1] : nullptr;
}

QList<QPushButton*> TExMessageFormBase::ShowButtons(TVdkDlgButtons buttons)
{
    QList<QPushButton*> shown;
    const auto& captions = DialogState().DlgButtonCaptions;
    for (int i = 1; i <= 6; ++i) {
        QPushButton* button = fButtons[i - 1];
        if (buttons & (1u << i)) {
            button->setText(captions[i]);
            button->show();
            shown << button;
        } else {
            button->hide();
        }
    }
    return shown;
}

void TExMessageFormBase::SetDefaultButton(QPushButton* button)
{
    fDefaultButton = button;
    for (QPushButton* b : fButtons)
        b->setDefault(b == button);
}

int TExMessageFormBase::ShowMessage(const QString& text, int minWidth)
{
    MessageLbl->setWordWrap(false);
    MessageLbl->setMinimumHeight(0);
    MessageLbl->setMinimumWidth(0);
    MessageLbl->setMaximumWidth(QWIDGETSIZE_MAX);
    MessageLbl->setText(TFTLanguage::DisplayText(text));
    const QSize hint = MessageLbl->sizeHint();
    if (hint.width() <= WrapWidth) {
        MessageLbl->setFixedWidth(hint.width());
        return std::max(minWidth, hint.width() + Margin);
    }
    MessageLbl->setWordWrap(true);
    MessageLbl->setFixedWidth(WrapWidth);
    return WrapWidth + Margin;
}

void TExMessageFormBase::Fit(int width)
{
    // The box keeps its measure of the buttons it showed last until it is told.
    ButtonBox->layout()->invalidate();
    ButtonBox->updateGeometry();
    vdkctl::FitFixed(this, fBody, width);
}

void TExMessageFormBase::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        for (QPushButton* button : std::as_const(fEscapeButtons)) {
            if (!button->isHidden()) {
                button->click();
                return;
            }
        }
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TExMessageFormBase::reject()
{
    done(mrCancel);
}

void TExMessageFormBase::showEvent(QShowEvent* event)
{
    // The button box makes its first accepting button the default when it is
    // shown; the form's own choice, also of none, stands.
    SetDefaultButton(fDefaultButton);
    QDialog::showEvent(event);
    raise();
    activateWindow();
}

TExMsgForm::TExMsgForm(QWidget* parent) : TExMessageFormBase(parent, true)
{
    setObjectName(QStringLiteral("ExMsgForm"));
    SetDefaultButton(OkBtn);
    fEscapeButtons = {CancelBtn};
    for (int i = 1; i <= 6; ++i)
        Button(i)->setFixedSize(75, 25);
    ButtonBox->setCenterButtons(true);
    // The forms centre their buttons with one gap more on the right, and the
    // odd pixel there too, where Qt would put it on the left.
    fButtonRow->setContentsMargins(0, 0, ButtonGap + 1, 0);
    ShowButtons({});
    fBody->setContentsMargins(0, 8, 0, 6);
    fBetween->addSpacing(12);
    Fit(350);
}

void TExMsgForm::SetLabel(const QString& text)
{
    const int width = ShowMessage(text, 200);
    // At least three lines high once it wraps, and as high as the wrapped text needs, so nothing is cut off.
    MessageLbl->setMinimumHeight(MessageLbl->wordWrap() ? 39 : 0);
    Fit(width);
}

void TExMsgForm::SetButtons(TVdkDlgButtons buttons)
{
    const QList<QPushButton*> shown = ShowButtons(buttons);
    // Yes and OK are both default buttons; Qt keeps one, so the first one shown takes it.
    SetDefaultButton(!YesBtn->isHidden() ? YesBtn : OkBtn);
    const int n = static_cast<int>(shown.size());
    Fit(std::max(width(), n * (75 + ButtonGap) + ButtonGap));
}

TCheckBoxDlg::TCheckBoxDlg(QWidget* parent) : TExMessageFormBase(parent, false)
{
    setObjectName(QStringLiteral("CheckBoxDlg"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    CheckBox = new QCheckBox(this);
    CheckBox->setObjectName(QStringLiteral("CheckBox"));
    fEscapeButtons = {CancelBtn, NoBtn};
    for (int i = 1; i <= 6; ++i)
        Button(i)->setFixedSize(Scaled(this, 75), Scaled(this, 25));
    fBody->setContentsMargins(0, 12, 0, 8);
    fBetween->addSpacing(24);
    auto* checkRow = new QHBoxLayout;
    checkRow->setContentsMargins(LabelLeft, 0, Margin - LabelLeft, 0);
    checkRow->addWidget(CheckBox);
    fBetween->addLayout(checkRow);
    fBetween->addSpacing(12);
    Fit(Scaled(this, 350));
}

void TCheckBoxDlg::SetLabel(const QString& text)
{
    Fit(ShowMessage(text, 350));
}

void TCheckBoxDlg::SetButtons(TVdkDlgButtons buttons)
{
    ShowButtons(buttons);
    Fit(width());
}

void TCheckBoxDlg::SetDefBtn(TVdkDlgButton button)
{
    SetDefaultButton(Button(button));
}
