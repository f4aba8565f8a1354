/*
 * Builds the about box and makes its address label act as a link. The constructor creates the
 * controls, applies their tags and lays them out; afterwards eventFilter watches the label for
 * mouse releases and opens the address through OpenUrl or, when that is unset, the desktop.
 */
#include "controls/About.h"

#include "controls/DialogLayout.h"
#include "controls/DialogParts.h"
#include "controls/VdkDialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QPushButton>
#include <QUrl>

TAbout::TAbout(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("About"));
    setProperty("vdkTag", 599);
    LogoImage = vdkctl::MakeLabel(this, "LogoImage");
    LogoImage->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    ProductLbl = vdkctl::MakeLabel(this, "ProductLbl");
    QFont big = ProductLbl->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    ProductLbl->setFont(big);
    InfoLbl = vdkctl::MakeLabel(this, "InfoLbl");
    InfoLbl->setText(vdkctl::TaggedText(InfoLbl, 6530));
    HomepageLbl = vdkctl::MakeLabel(this, "HomepageLbl", 600);
    UrlLbl = vdkctl::MakeLabel(this, "UrlLbl", 601);
    UrlLbl->setCursor(Qt::PointingHandCursor);
    OkBtn = vdkctl::AddDialogButton(this, "OkBtn", vdkdlg::mrOk);
    OkBtn->setProperty("vdkTag", 700);
    OkBtn->setDefault(true);
    UpdateBtn = vdkctl::AddDialogButton(this, "UpdateBtn", 0);
    UpdateBtn->setProperty("vdkTag", 400);
    vdkctl::ApplyTags(this);
    // A plain label has no clicked signal, so the dialog watches its events instead.
    UrlLbl->installEventFilter(this);

    auto* grid = new QGridLayout(this);
    // The logo spans four rows beside the texts; the buttons take row 4 below it, across all three
    // columns.
    grid->addWidget(LogoImage, 0, 0, 4, 1, Qt::AlignTop);
    grid->addWidget(ProductLbl, 0, 1, 1, 2);
    grid->addWidget(InfoLbl, 1, 1, 1, 2);
    grid->addWidget(HomepageLbl, 2, 1);
    grid->addWidget(UrlLbl, 2, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(UpdateBtn);
    buttons->addWidget(OkBtn);
    grid->addLayout(buttons, 4, 0, 1, 3);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

bool TAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == UrlLbl && event->type() == QEvent::MouseButtonRelease) {
        // The address is read from the label at the moment of the click, so what opens is what the
        // user sees, without surrounding spaces.
        const QUrl url(UrlLbl->text().trimmed());
        if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) {
            if (OpenUrl)
                OpenUrl(url);
            else
                QDesktopServices::openUrl(url);
        }
        // The release counts as handled even when the scheme was refused and nothing opened; other
        // events go on to QDialog.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
