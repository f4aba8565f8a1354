#include "controls/FailedSaveDlg.h"

#include "controls/DialogLayout.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

TFailedSaveDlg::TFailedSaveDlg(QWidget* parent) : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("FailedSaveDlg"));
    setProperty("vdkTag", 825);
    MsgLbl = new QLabel(this);
    MsgLbl->setObjectName(QStringLiteral("MsgLbl"));
    MsgLbl->setProperty("vdkTag", 2230);
    MsgLbl->setWordWrap(true);
    MsgLbl->setTextFormat(Qt::PlainText);
    QuestionLbl = new QLabel(this);
    QuestionLbl->setObjectName(QStringLiteral("QuestionLbl"));
    QuestionLbl->setProperty("vdkTag", 2231);
    RetryRadio = new QRadioButton(this);
    RetryRadio->setObjectName(QStringLiteral("RetryRadio"));
    RetryRadio->setProperty("vdkTag", 2232);
    RetryRadio->setChecked(true);
    OtherPlaceRadio = new QRadioButton(this);
    OtherPlaceRadio->setObjectName(QStringLiteral("OtherPlaceRadio"));
    OtherPlaceRadio->setProperty("vdkTag", 2233);
    OpenFolderLbl = new QLabel(this);
    OpenFolderLbl->setObjectName(QStringLiteral("OpenFolderLbl"));
    OpenFolderLbl->setProperty("vdkTag", 2234);
    OpenFolderLbl->setCursor(Qt::PointingHandCursor);
    vdkctl::ApplyTags(this);
    fFormat = MsgLbl->text();
    // Shown as a link; the folder is opened through the desktop, never through a shell command.
    OpenFolderLbl->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(OpenFolderLbl->text().toHtmlEscaped()));
    connect(OpenFolderLbl, &QLabel::linkActivated, this, [this] {
        const QString folder = ContainingFolder();
        if (!folder.isEmpty())
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    });
    Arrange();
}

void TFailedSaveDlg::SetFile(const QString& fileName, const QString& shownName)
{
    FileName = fileName;
    QString text = fFormat;
    MsgLbl->setText(text.replace(QLatin1String("%s"), shownName));
}

QString TFailedSaveDlg::ContainingFolder() const
{
    if (FileName.isEmpty())
        return {};
    return QFileInfo(FileName).absolutePath();
}

void TFailedSaveDlg::Arrange()
{
    const int m = S(12);
    const int w = fClientWidth - 2 * m;
    int y = vdkctl::PlaceAt(MsgLbl, m, m, w);
    y = vdkctl::PlaceAt(QuestionLbl, m, y + S(18), w);
    y = vdkctl::PlaceAt(RetryRadio, m, y + S(12), w);
    y = vdkctl::PlaceAt(OtherPlaceRadio, m, y + S(6), w);
    const int top = y + S(24);
    vdkctl::PlaceButtonRow({OkBtn, CancelBtn}, fClientWidth - m - 2 * OkBtn->width() - S(6), top);
    const QSize link = OpenFolderLbl->sizeHint();
    OpenFolderLbl->setGeometry(m, top + (OkBtn->height() - link.height()) / 2, link.width(), link.height());
    setFixedSize(fClientWidth, top + OkBtn->height() + S(12));
}
