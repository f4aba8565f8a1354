#include "controls/HiddenDlg.h"

#include "controls/DialogLayout.h"
#include "controls/DialogParts.h"
#include "controls/DialogRules.h"
#include "controls/VdkDialogs.h"

#include <QDateEdit>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QUrl>

THiddenDlg::THiddenDlg(QWidget* parent)
    : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("HiddenDlg"));
    setProperty("vdkTag", 2200);
    fClientWidth = S(420);
    static const int captionTags[RowCount] = {2201, 2202, 2203, 2204, 2205, 2210, 2206};
    static const char* const captionNames[RowCount] = {"PathLbl", "SizeLbl", "CreatedLbl", "ModifiedLbl",
                                                       "ItemsLbl", "FoldersLbl", "ReadOnlyLbl"};
    static const char* const valueNames[RowCount] = {"PathDataLbl", "SizeDataLbl", "CreatedDataLbl", "ModifiedDataLbl",
                                                     "ItemsDataLbl", "FoldersDataLbl", "ReadOnlyDataLbl"};
    for (int i = 0; i < RowCount; ++i) {
        CaptionLbls[i] = vdkctl::MakeLabel(this, captionNames[i], captionTags[i]);
        ValueLbls[i] = vdkctl::MakeLabel(this, valueNames[i]);
    }
    PathDataLbl = ValueLbls[rPath];
    PathDataLbl->installEventFilter(this);
    HiddenGroup = vdkctl::MakePart<QGroupBox>(this, "HiddenGroup");
    HiddenGroup->setTitle(QStringLiteral("Hidden options:"));
    static const char* const checkNames[8] = {"OnlyImportCheck", "SilentCheck", "IgnoreDupCheck", "ExportCheck",
                                              "MergeCheck", "ReadOnlyCheck", "HideSubCheck", "HideInsertCheck"};
    static const char* const checkTexts[8] = {"Only import", "Silent", "Ignore duplicates",
                                              "Allow export (inheritable)", "Merge", "Read only (inheritable)",
                                              "Hide subitems", "Hide insert menu"};
    for (int i = 0; i < 8; ++i) {
        HiddenChecks[i] = vdkctl::MakePart<QCheckBox>(HiddenGroup, checkNames[i]);
        HiddenChecks[i]->setText(QString::fromLatin1(checkTexts[i]));
    }
    ParamsLbl = vdkctl::MakeLabel(HiddenGroup, "ParamsLbl");
    ParamsLbl->setText(QStringLiteral("Hidden parameters:"));
    ParamsMemo = vdkctl::MakePart<QPlainTextEdit>(HiddenGroup, "ParamsMemo");
    StartLbl = vdkctl::MakeLabel(HiddenGroup, "StartLbl");
    StartLbl->setText(QStringLiteral("Start date:"));
    StartEdit = vdkctl::MakePart<QDateEdit>(HiddenGroup, "StartEdit");
    ExpireLbl = vdkctl::MakeLabel(HiddenGroup, "ExpireLbl");
    ExpireLbl->setText(QStringLiteral("File expires on:"));
    ExpireEdit = vdkctl::MakePart<QDateEdit>(HiddenGroup, "ExpireEdit");
    for (QWidget* w : {static_cast<QWidget*>(StartLbl), static_cast<QWidget*>(StartEdit),
                       static_cast<QWidget*>(ExpireLbl), static_cast<QWidget*>(ExpireEdit)})
        w->hide();
    HiddenGroup->hide();
    BackupBtn = vdkctl::AddDialogButton(this, "BackupBtn", vdkdlg::mrYes);
    BackupBtn->setProperty("vdkTag", 2950);
    RestoreBtn = vdkctl::AddDialogButton(this, "RestoreBtn", vdkdlg::mrAll);
    RestoreBtn->setProperty("vdkTag", 2951);
    OptimizeBtn = vdkctl::AddDialogButton(this, "OptimizeBtn", vdkdlg::mrYesToAll);
    OptimizeBtn->setProperty("vdkTag", 2952);
    vdkctl::ApplyTags(this);
    Arrange();
}

void THiddenDlg::SetFileName(const QString& path)
{
    fFileName = path;
    PathDataLbl->setText(vdkctl::ShortFileName(path, 60));
    PathDataLbl->setToolTip(path);
    PathDataLbl->setCursor(QFileInfo::exists(path) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool THiddenDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PathDataLbl) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            if (QFileInfo::exists(fFileName)) {
                if (ShowInFileManager)
                    ShowInFileManager(fFileName);
                else
                    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(fFileName).absolutePath()));
            }
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            done(vdkdlg::mrRetry);
            return true;
        }
    }
    return TVdkDialog::eventFilter(watched, event);
}

void THiddenDlg::Arrange()
{
    const int m = S(12), gap = S(8);
    int captionWidth = 0;
    for (QLabel* l : CaptionLbls)
        captionWidth = std::max(captionWidth, l->sizeHint().width());
    const int valueLeft = m + captionWidth + gap, valueWidth = fClientWidth - valueLeft - m;
    int y = m;
    QLabel* previous = nullptr;
    for (int i = 0; i < RowCount; ++i) {
        QLabel* value = ValueLbls[i];
        if (value->isHidden() && i != rPath)
            continue;
        if (i == rItems)
            y = vdkctl::BottomOf(ValueLbls[ValueLbls[rModified]->isHidden() ? rPath : rModified]) + gap;
        else if (previous)
            y = vdkctl::BottomOf(previous) + gap;
        vdkctl::PlaceAt(value, valueLeft, y, valueWidth);
        CaptionLbls[i]->setGeometry(m, y, captionWidth, value->height());
        CaptionLbls[i]->setVisible(!value->isHidden());
        previous = value;
    }
    int buttonsTop = vdkctl::BottomOf(ValueLbls[rReadOnly]) + S(18);
    if (!HiddenGroup->isHidden()) {
        const int inner = S(10), gw = fClientWidth - 2 * m;
        int gy = S(20);
        for (int i = 0; i < 8; ++i) {
            const int column = i % 2, row = i / 2;
            const int h = HiddenChecks[i]->sizeHint().height();
            HiddenChecks[i]->setGeometry(inner + column * (gw / 2), gy + row * (h + S(4)), gw / 2 - inner, h);
        }
        gy = vdkctl::BottomOf(HiddenChecks[7]) + gap;
        gy = vdkctl::PlaceAt(ParamsLbl, inner, gy, gw - 2 * inner);
        ParamsMemo->setGeometry(inner, gy + S(4), gw - 2 * inner, S(60));
        gy = vdkctl::BottomOf(ParamsMemo) + gap;
        if (!StartEdit->isHidden()) {
            StartLbl->setGeometry(inner, gy, S(120), StartEdit->sizeHint().height());
            StartEdit->setGeometry(inner + S(126), gy, S(130), StartEdit->sizeHint().height());
            gy = vdkctl::BottomOf(StartEdit) + gap;
            ExpireLbl->setGeometry(inner, gy, S(120), ExpireEdit->sizeHint().height());
            ExpireEdit->setGeometry(inner + S(126), gy, S(130), ExpireEdit->sizeHint().height());
            gy = vdkctl::BottomOf(ExpireEdit) + gap;
        }
        HiddenGroup->setGeometry(m, vdkctl::BottomOf(ValueLbls[rReadOnly]) + m, gw, gy);
        buttonsTop = vdkctl::BottomOf(HiddenGroup) + S(18);
    }
    QList<QPushButton*> left;
    for (QPushButton* b : {BackupBtn, RestoreBtn, OptimizeBtn})
        if (!b->isHidden())
            left.append(b);
    vdkctl::PlaceButtonRow(left, m, buttonsTop);
    if (CancelBtn->isHidden()) {
        OkBtn->move(fClientWidth - S(6) - OkBtn->width(), buttonsTop);
    } else {
        CancelBtn->move(fClientWidth - m - CancelBtn->width(), buttonsTop);
        OkBtn->move(CancelBtn->x() - S(6) - OkBtn->width(), buttonsTop);
    }
    setFixedSize(fClientWidth, vdkctl::BottomOf(OkBtn) + gap);
}
