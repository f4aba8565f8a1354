/*
 * Builds the dialog's controls, fills the message with a file name, and offers a link to that
 * file's folder. The constructor keeps the message template; SetFile fills it and stores the full
 * name, which the link reads when clicked. Until SetFile has run, the link does nothing.
 */
#include "controls/FailedSaveDlg.h"

#include "controls/DialogLayout.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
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
    // Plain text keeps a file name containing markup characters from being rendered as rich text.
    MsgLbl->setTextFormat(Qt::PlainText);
    QuestionLbl = new QLabel(this);
    QuestionLbl->setObjectName(QStringLiteral("QuestionLbl"));
    QuestionLbl->setProperty("vdkTag", 2231);
    RetryRadio = new QRadioButton(this);
    RetryRadio->setObjectName(QStringLiteral("RetryRadio"));
    RetryRadio->setProperty("vdkTag", 2232);
    // Makes ActionIndex start at 0. The two radios exclude each other because they share a parent,
    // so they must stay siblings.
    RetryRadio->setChecked(true);
    OtherPlaceRadio = new QRadioButton(this);
    OtherPlaceRadio->setObjectName(QStringLiteral("OtherPlaceRadio"));
    OtherPlaceRadio->setProperty("vdkTag", 2233);
    OpenFolderLbl = new QLabel(this);
    OpenFolderLbl->setObjectName(QStringLiteral("OpenFolderLbl"));
    OpenFolderLbl->setProperty("vdkTag", 2234);
    OpenFolderLbl->setCursor(Qt::PointingHandCursor);
    vdkctl::ApplyTags(this);
    // Read after ApplyTags, since the constructor itself gives this label no text, and before
    // SetFile replaces the placeholder.
    fFormat = MsgLbl->text();
    // Shown as a link; the folder is opened through the desktop, never through a shell command.
    OpenFolderLbl->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(OpenFolderLbl->text().toHtmlEscaped()));
    connect(OpenFolderLbl, &QLabel::linkActivated, this, [this] {
        const QString folder = ContainingFolder();
        if (!folder.isEmpty())
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    });
    ButtonRow = new QWidget(this);
    auto* row = new QHBoxLayout(ButtonRow);
    row->setContentsMargins(0, 0, 0, 0);
    OpenFolderLbl->setParent(ButtonRow);
    ButtonBox->setParent(ButtonRow);
    row->addWidget(OpenFolderLbl);
    row->addStretch(1);
    row->addWidget(ButtonBox);
    Arrange();
}

void TFailedSaveDlg::SetFile(const QString& fileName, const QString& shownName)
{
    FileName = fileName;
    // Works on a copy so that fFormat keeps its %s; otherwise a second call would find nothing to
    // replace.
    QString text = fFormat;
    MsgLbl->setText(text.replace(QLatin1String("%s"), shownName));
}

QString TFailedSaveDlg::ContainingFolder() const
{
    if (FileName.isEmpty())
        return {};
    // A relative name is resolved against the current directory, so the result is absolute:
    // "/docs/a.txt" gives "/docs".
    return QFileInfo(FileName).absolutePath();
}

void TFailedSaveDlg::Arrange()
{
    LayRows({{MsgLbl}, {QuestionLbl, S(18)}, {RetryRadio, S(12)}, {OtherPlaceRadio, S(6)}}, fClientWidth, S(24),
            S(12));
}
