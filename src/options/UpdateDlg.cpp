/*
 * Builds the update offer dialogs, whose buttons end them with UpdateYes or UpdateNo. When the
 * base dialog is shown it either starts a countdown or may be closed at once; timer ticks advance
 * fCurDelay, and fDoClose is the gate that both closeEvent and done test. DelayYes has to be set
 * before the dialog is shown, because showEvent reads it. The selection dialog inherits buttons
 * and countdown, adds its rows to fBody, and gets its choices through Fill.
 */
#include "options/UpdateDlg.h"

#include "controls/DialogParts.h"
#include "core/Translator.h"
#include "core/Versions.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vdkupdate {

namespace {

QString uiText(int id)
{
    return TFTLanguage::DisplayText(Translator().TranslateStr(id));
}

} // namespace

TUpdateDlg::TUpdateDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UpdateDlg"));
    setProperty("vdkTag", 990);
    setWindowTitle(uiText(990));
    LogoImg = vdkctl::MakeLabel(this, "LogoImg");
    LogoImg->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    MsgLbl = vdkctl::MakeLabel(this, "MsgLbl", 0, true);
    ChangeLbl = vdkctl::MakeLabel(this, "ChangeLbl", 2470);
    ChangeLbl->setText(uiText(2470));
    ChangeLbl->setCursor(Qt::PointingHandCursor);
    QFont link = ChangeLbl->font();
    link.setUnderline(true);
    ChangeLbl->setFont(link);
    ChangeLbl->installEventFilter(this);

    auto* buttons = vdkctl::Named(new QDialogButtonBox(this), "ButtonBox");
    YesBtn = vdkctl::Named(buttons->addButton(uiText(811), QDialogButtonBox::YesRole), "YesBtn", 811);
    NoBtn = vdkctl::Named(buttons->addButton(uiText(932), QDialogButtonBox::NoRole), "NoBtn", 932);
    YesBtn->setDefault(true);
    connect(YesBtn, &QPushButton::clicked, this, [this] { done(UpdateYes); });
    // The flags are set before done is called, because done refuses to end a visible dialog while
    // the countdown runs. This is what lets No work during the wait.
    connect(NoBtn, &QPushButton::clicked, this, [this] {
        fNoClicked = true;
        fDoClose = true;
        DelayTimer->stop();
        done(UpdateNo);
    });

    DelayTimer = vdkctl::Named(new QTimer(this), "DelayTimer");
    DelayTimer->setInterval(1000);
    connect(DelayTimer, &QTimer::timeout, this, &TUpdateDlg::DelayTick);

    auto* top = new QHBoxLayout;
    top->addWidget(LogoImg, 0, Qt::AlignTop);
    fBody = new QVBoxLayout;
    fBody->addWidget(MsgLbl);
    top->addLayout(fBody, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ChangeLbl);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

// A label has no click signal, so the mouse release is caught here. The event is still passed on
// to the base class, and without an OpenPage function or an address the click does nothing.
bool TUpdateDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ChangeLbl && event->type() == QEvent::MouseButtonRelease && OpenPage && !ChangeLogUrl.isEmpty())
        OpenPage(ChangeLogUrl);
    return QDialog::eventFilter(watched, event);
}

void TUpdateDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (DelayYes)
        StartDelay();
    else
        fDoClose = true;
}

// With DelaySeconds at 10 the button first reads "(10) ...", after the first tick "(9) ...", after
// the ninth "(1) ...". The tenth tick stops the timer and enables it.
void TUpdateDlg::StartDelay()
{
    fDoClose = false;
    fCurDelay = 0;
    YesBtn->setEnabled(false);
    YesBtn->setText(QStringLiteral("(%1) %2").arg(DelaySeconds).arg(uiText(811)));
    DelayTimer->start();
}

void TUpdateDlg::DelayTick()
{
    ++fCurDelay;
    if (fCurDelay < DelaySeconds) {
        YesBtn->setText(QStringLiteral("(%1) %2").arg(DelaySeconds - fCurDelay).arg(uiText(811)));
        return;
    }
    DelayTimer->stop();
    fDoClose = true;
    YesBtn->setEnabled(true);
    YesBtn->setText(uiText(811));
}

void TUpdateDlg::closeEvent(QCloseEvent* event)
{
    if (fDoClose || !isVisible())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

// QDialog's reject ends in done, so this one test also covers Escape. A dialog that is not visible
// may end at any time.
void TUpdateDlg::done(int result)
{
    // Escape and the close box end the dialog only once the countdown is over.
    if (!fDoClose && isVisible() && !fNoClicked)
        return;
    QDialog::done(result);
}

TUpdateSelDlg::TUpdateSelDlg(QWidget* parent) : TUpdateDlg(parent)
{
    setObjectName(QStringLiteral("UpdateSelDlg"));
    SelUpdLbl = vdkctl::MakeLabel(this, "SelUpdLbl", 2471);
    SelUpdLbl->setText(uiText(2471));
    SelUpdCombo = vdkctl::MakePart<QComboBox>(this, "SelUpdCombo");
    HintLbl = vdkctl::MakeLabel(this, "HintLbl", 0, true);
    MsgLbl->hide();
    fBody->addWidget(SelUpdLbl);
    fBody->addWidget(SelUpdCombo);
    fBody->addWidget(HintLbl);
    connect(SelUpdCombo, &QComboBox::currentIndexChanged, this, [this] { ShowHint(); });
}

// Each row carries its channel as item data, because rows and channels differ: with channels 1 and
// 3 offered, rows 0 and 1 carry 1 and 3.
void TUpdateSelDlg::Fill(const TUpdateOffer& offer, int mode)
{
    SelUpdCombo->clear();
    for (int c = 0; c <= std::min(mode, ChannelCount - 1); ++c)
        if (offer.Offered[size_t(c)])
            SelUpdCombo->addItem(QStringLiteral("%1 v%2").arg(uiText(ChannelNameText(c)),
                                                               vdk::VersionToStr(offer.Versions[size_t(c)])),
                                 c);
    SelUpdCombo->setCurrentIndex(SelUpdCombo->count() > 0 ? 0 : -1);
    // Called directly because setCurrentIndex sends no signal when the index is already the
    // current one, as it is after the first addItem.
    ShowHint();
}

int TUpdateSelDlg::ChosenChannel() const
{
    return SelUpdCombo->currentIndex() < 0 ? -1 : SelUpdCombo->currentData().toInt();
}

// The hint is set again here because DelayYes may have changed since Fill ran.
void TUpdateSelDlg::showEvent(QShowEvent* event)
{
    TUpdateDlg::showEvent(event);
    ShowHint();
}

void TUpdateSelDlg::ShowHint()
{
    HintLbl->setText(DelayYes ? uiText(938) : uiText(ChannelHintText(ChosenChannel())));
}

} // namespace vdkupdate
