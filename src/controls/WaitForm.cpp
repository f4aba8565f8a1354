#include "controls/WaitForm.h"

#include "controls/DialogLayout.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QPointer>

TWaitForm::TWaitForm(QWidget* centreOn)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("WaitForm"));
    setProperty("vdkTag", 874);
    setWindowTitle(QStringLiteral("Please wait..."));
    setModal(false);
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
    WaitLbl = new QLabel(this);
    WaitLbl->setObjectName(QStringLiteral("WaitLbl"));
    WaitLbl->setWordWrap(true);
    WaitLbl->setTextFormat(Qt::PlainText);
    WaitLbl->setFixedWidth(vdkctl::Scaled(this, 300));
    WaitLbl->move(vdkctl::Scaled(this, 15), 0);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    ProgressBar->setFixedHeight(vdkctl::Scaled(this, 16));
    ProgressBar->move(vdkctl::Scaled(this, 15), 0);
    ProgressBar->hide();
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setFixedSize(vdkctl::Scaled(this, 75), vdkctl::Scaled(this, 25));
    CancelBtn->hide();
    vdkctl::ApplyTags(this);
    if (centreOn)
        move(centreOn->geometry().center() - rect().center());
}

void TWaitForm::SetWaitString(const QString& value)
{
    fWaitString = value;
    WaitLbl->setText(value);
    Arrange();
}

void TWaitForm::IncProgress()
{
    if (ProgressBar->value() < ProgressBar->maximum())
        ProgressBar->setValue(ProgressBar->value() + 1);
}

void TWaitForm::Arrange()
{
    const int left = WaitLbl->x();
    const int labelHeight = WaitLbl->heightForWidth(WaitLbl->width());
    WaitLbl->resize(WaitLbl->width(), labelHeight > 0 ? labelHeight : WaitLbl->sizeHint().height());
    // The window frame's extent, for the rules that centre on the outer size.
    const int frameW = frameGeometry().width() - width();
    const int frameH = frameGeometry().height() - height();
    if (!ProgressBar->isHidden()) {
        const int clientWidth = 2 * left + WaitLbl->width();
        WaitLbl->move(left, vdkctl::Scaled(this, 15));
        ProgressBar->setGeometry(ProgressBar->x(), vdkctl::BottomOf(WaitLbl) + vdkctl::Scaled(this, 8),
                                 clientWidth - 2 * ProgressBar->x(), ProgressBar->height());
        CancelBtn->move((clientWidth + frameW - CancelBtn->width()) / 2 - frameW / 2,
                        vdkctl::BottomOf(ProgressBar) + vdkctl::Scaled(this, 18));
        int clientHeight = vdkctl::Scaled(this, 18) + WaitLbl->height() + vdkctl::Scaled(this, 8)
                           + ProgressBar->height() + vdkctl::Scaled(this, 18);
        if (!CancelBtn->isHidden())
            clientHeight += CancelBtn->height() + vdkctl::Scaled(this, 6);
        setFixedSize(clientWidth, clientHeight);
        return;
    }
    int clientWidth = width(), clientHeight = height();
    if (!CancelBtn->isHidden()) {
        clientWidth = 2 * left + WaitLbl->width() + CancelBtn->width() + vdkctl::Scaled(this, 6);
        clientHeight = std::max(clientHeight, std::max(WaitLbl->height(), CancelBtn->height()) + 2 * vdkctl::Scaled(this, 13));
    } else {
        clientHeight = WaitLbl->height() + vdkctl::Scaled(this, 26);
        clientWidth = 2 * left + WaitLbl->width();
    }
    setFixedSize(clientWidth, clientHeight);
    WaitLbl->move(left, (clientHeight - WaitLbl->height()) / 2);
    CancelBtn->move(WaitLbl->x() + WaitLbl->width() + vdkctl::Scaled(this, 6),
                    (clientHeight + frameH - CancelBtn->height()) / 2 - frameH / 2);
}

void TWaitForm::showEvent(QShowEvent* event)
{
    WaitLbl->setText(fWaitString);
    Arrange();
    QDialog::showEvent(event);
}

TWaitForm& WaitForm()
{
    // Lives until the process ends; the window system goes with the application.
    static QPointer<TWaitForm> form;
    if (!form)
        form = new TWaitForm;
    return *form;
}
