/*
 * Shows a list of files with tick boxes and gives back the full paths of the ticked ones. SetFiles
 * keeps the full paths beside the list and puts shortened names in the rows; GetSelectedFiles goes
 * back from row number to path. That works because both hold the same files in the same order, so
 * the rows must not be sorted or removed on their own. The constructor builds the parts, and OK
 * and Cancel end the dialog with the program's own result codes.
 */
#include "controls/FoundFilesDlg.h"

#include "controls/DialogLayout.h"
#include "controls/VdkDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFoundFilesDlg::TFoundFilesDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FoundFilesDlg"));
    setProperty("vdkTag", 660);
    // Wrapped labels need a definite width to work out their height. SetFiles later takes the same
    // width as the list's minimum.
    const int labelWidth = vdkctl::Scaled(this, 396);
    MsgLbl1 = new QLabel(this);
    MsgLbl1->setObjectName(QStringLiteral("MsgLbl1"));
    MsgLbl1->setProperty("vdkTag", 661);
    MsgLbl1->setWordWrap(true);
    MsgLbl1->setFixedWidth(labelWidth);
    FilesList = new QListWidget(this);
    FilesList->setObjectName(QStringLiteral("FilesList"));
    FilesList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MsgLbl2 = new QLabel(this);
    MsgLbl2->setObjectName(QStringLiteral("MsgLbl2"));
    MsgLbl2->setProperty("vdkTag", 662);
    MsgLbl2->setWordWrap(true);
    MsgLbl2->setFixedWidth(labelWidth);
    NotAgainCheck = new QCheckBox(this);
    NotAgainCheck->setObjectName(QStringLiteral("NotAgainCheck"));
    NotAgainCheck->setProperty("vdkTag", 830);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKBtn"));
    Buttons->button(QDialogButtonBox::Ok)->setProperty("vdkTag", 813);
    Buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
    Buttons->button(QDialogButtonBox::Cancel)->setProperty("vdkTag", 814);
    connect(Buttons, &QDialogButtonBox::accepted, this, [this] { done(vdkdlg::mrOk); });
    connect(Buttons, &QDialogButtonBox::rejected, this, [this] { done(vdkdlg::mrCancel); });

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(vdkctl::Scaled(this, 8));
    layout->addWidget(MsgLbl1);
    layout->addWidget(FilesList);
    layout->addWidget(MsgLbl2);
    layout->addSpacing(vdkctl::Scaled(this, 10));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(NotAgainCheck);
    bottom->addStretch(1);
    bottom->addWidget(Buttons);
    layout->addLayout(bottom);
    // Ties the dialog to its layout's size, so it follows when SetFiles changes the list height,
    // and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Comes last because the parts must exist and carry their numbers by then.
    vdkctl::ApplyTags(this);
}

QString TFoundFilesDlg::ShownName(const QString& path)
{
    // The folders of the cloud clients, as they name them on every system.
    for (const char* folder : {"DropBox", "SkyDrive", "Google Drive"}) {
        const QString name = QString::fromLatin1(folder);
        for (const QChar separator : {QLatin1Char('/'), QLatin1Char('\\')}) {
            // Case is ignored in the search, but the result keeps the path's own spelling:
            // "D:\Data\dropbox\Work\a.txt" is shown as "dropbox\Work\a.txt". The separator belongs
            // to the match, so a folder called "Dropbox2" does not count. A path with none of the
            // names is shown whole.
            const qsizetype at = path.indexOf(name + separator, 0, Qt::CaseInsensitive);
            if (at >= 0)
                return path.mid(at);
        }
    }
    return path;
}

void TFoundFilesDlg::SetFiles(const QStringList& files)
{
    fFullPaths = files;
    FilesList->clear();
    for (const QString& path : files) {
        auto* item = new QListWidgetItem(ShownName(path), FilesList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // The row may show only the end of the path, so the tooltip gives all of it.
        item->setToolTip(path);
    }
    // Keeps the list between one row and MaxRows: no files still leave room for 1 row, 4 files get
    // 4, and 25 get 10 with a scroll bar.
    const int rows = std::max(1, std::min(int(files.size()), MaxRows));
    // An empty list has no row to measure and reports a negative height; the font height takes its
    // place.
    const int rowHeight = FilesList->sizeHintForRow(0) > 0 ? FilesList->sizeHintForRow(0) : fontMetrics().height();
    FilesList->setFixedHeight(rows * rowHeight + 2 * FilesList->frameWidth());
    FilesList->setMinimumWidth(MsgLbl1->width());
}

QStringList TFoundFilesDlg::GetSelectedFiles() const
{
    QStringList selected;
    // The row number, not the shown text, leads back to the path, since shortened names may be
    // equal for different files.
    for (int i = 0; i < FilesList->count() && i < fFullPaths.size(); ++i)
        if (FilesList->item(i)->checkState() == Qt::Checked)
            selected << fFullPaths[i];
    return selected;
}
