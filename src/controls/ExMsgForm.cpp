#include "controls/ExMsgForm.h"

#include "controls/DialogLayout.h"
#include "controls/HelpButton.h"
#include "core/Translator.h"

#include <QKeyEvent>
#include <algorithm>

using namespace vdkdlg;
using vdkctl::Scaled;

namespace {
// Gap between buttons, the form's horizontal margin and the vertical gap: fixed values of the forms.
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
    const auto& captions = DialogState().DlgButtonCaptions;
    for (int i = 0; i < 6; ++i) {
        QPushButton* button = fButtons[i];
        button->setObjectName(QString::fromLatin1(names[i]));
        button->setText(captions[i + 1]);
        // Only the explicit default button answers Enter, never whichever button has the focus.
        button->setAutoDefault(false);
        button->hide();
        if (results[i] != mrNone)
            connect(button, &QPushButton::clicked, this, [this, r = results[i]] { done(r); });
    }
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
        }
    }
    return shown;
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
    QDialog::showEvent(event);
    raise();
    activateWindow();
}

TExMsgForm::TExMsgForm(QWidget* parent) : TExMessageFormBase(parent, true)
{
    setObjectName(QStringLiteral("ExMsgForm"));
    OkBtn->setDefault(true);
    fEscapeButtons = {CancelBtn};
    for (int i = 1; i <= 6; ++i)
        Button(i)->resize(75, 25);
    setFixedSize(350, height());
}

void TExMsgForm::SetLabel(const QString& text)
{
    MessageLbl->setWordWrap(false);
    MessageLbl->setText(TFTLanguage::DisplayText(text));
    const QSize hint = MessageLbl->sizeHint();
    int width = 0;
    if (hint.width() <= WrapWidth) {
        width = std::max(200, hint.width() + Margin);
        MessageLbl->setGeometry(LabelLeft, 8, hint.width(), hint.height());
    } else {
        width = WrapWidth + Margin;
        MessageLbl->setWordWrap(true);
        // At least three lines high, and as high as the wrapped text needs, so nothing is cut off.
        MessageLbl->setGeometry(LabelLeft, 8, WrapWidth, std::max(39, MessageLbl->heightForWidth(WrapWidth)));
    }
    const int bottom = vdkctl::BottomOf(MessageLbl);
    for (int i = 1; i <= 6; ++i)
        Button(i)->move(Button(i)->x(), bottom + 12);
    setFixedSize(width, bottom + 43);
}

void TExMsgForm::SetButtons(TVdkDlgButtons buttons)
{
    const QList<QPushButton*> shown = ShowButtons(buttons);
    // Yes and OK are both default buttons; Qt keeps one, so the first one shown takes it.
    if (!YesBtn->isHidden())
        YesBtn->setDefault(true);
    else
        OkBtn->setDefault(true);
    const int n = static_cast<int>(shown.size());
    const int step = 75 + ButtonGap;
    int width = this->width();
    if (width < n * step + ButtonGap)
        width = n * step + ButtonGap;
    int x = (width - n * step) / 2;
    for (QPushButton* button : shown) {
        button->move(x, button->y());
        x += step;
    }
    setFixedSize(width, height());
}

TCheckBoxDlg::TCheckBoxDlg(QWidget* parent) : TExMessageFormBase(parent, false)
{
    setObjectName(QStringLiteral("CheckBoxDlg"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    CheckBox = new QCheckBox(this);
    CheckBox->setObjectName(QStringLiteral("CheckBox"));
    fEscapeButtons = {CancelBtn, NoBtn};
    for (int i = 1; i <= 6; ++i)
        Button(i)->resize(Scaled(this, 75), Scaled(this, 25));
    MessageLbl->move(LabelLeft, 12);
    const int width = Scaled(this, 350);
    CheckBox->setGeometry(LabelLeft, 0, width - Scaled(this, Margin), CheckBox->sizeHint().height());
    setFixedSize(width, 150);
}

void TCheckBoxDlg::SetLabel(const QString& text)
{
    MessageLbl->setWordWrap(false);
    MessageLbl->setText(TFTLanguage::DisplayText(text));
    const QSize hint = MessageLbl->sizeHint();
    int width = 0;
    if (hint.width() <= WrapWidth) {
        width = std::max(350, hint.width() + Margin);
        MessageLbl->setGeometry(LabelLeft, 12, hint.width(), hint.height());
    } else {
        width = WrapWidth + Margin;
        MessageLbl->setWordWrap(true);
        MessageLbl->setGeometry(LabelLeft, 12, WrapWidth, MessageLbl->heightForWidth(WrapWidth));
    }
    const int checkTop = vdkctl::BottomOf(MessageLbl) + 24;
    CheckBox->setGeometry(LabelLeft, checkTop, width - Margin, CheckBox->sizeHint().height());
    const int checkBottom = vdkctl::BottomOf(CheckBox);
    for (int i = 1; i <= 6; ++i)
        Button(i)->move(Button(i)->x(), checkBottom + 12);
    setFixedSize(width, checkBottom + 12 + Scaled(this, 25) + 8);
}

void TCheckBoxDlg::SetButtons(TVdkDlgButtons buttons)
{
    ShowButtons(buttons);
    const int step = Scaled(this, 75) + ButtonGap;
    int x = width() - step;
    for (int i = 6; i >= 1; --i) {
        QPushButton* button = Button(i);
        if (button->isHidden())
            continue;
        button->move(x, button->y());
        x -= step;
    }
}

void TCheckBoxDlg::SetDefBtn(TVdkDlgButton button)
{
    for (int i = 1; i <= 6; ++i)
        Button(i)->setDefault(i == button);
}
