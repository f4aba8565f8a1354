/*
 * Builds the property dialog: a grid of caption and value rows, a group of options that starts
 * hidden, and a bottom row with three command buttons left of the answer box. The constructor
 * makes the parts, gives them their texts and calls Arrange, which decides which captions show and
 * hands the blocks to LayRows. SetFileName keeps the full path in fFileName while the label shows
 * a shortened one, so the event filter on that label works from the stored path and not from the
 * text. A caller that hides a value label has to run Arrange afterwards for its caption to follow.
 */
#include "controls/HiddenDlg.h"

#include "controls/DialogLayout.h"
#include "controls/DialogParts.h"
#include "controls/DialogRules.h"
#include "controls/VdkDialogs.h"

#include <QDateEdit>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QUrl>

THiddenDlg::THiddenDlg(QWidget* parent)
    : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("HiddenDlg"));
    setProperty("vdkTag", 2200);
    fClientWidth = S(420);
    // The three tables are indexed by TRow, so a new row needs its entry at the same place in
    // each. Tags follow the row order and not the number order: folders has 2210, between 2205 and
    // 2206.
    static const int captionTags[RowCount] = {2201, 2202, 2203, 2204, 2205, 2210, 2206};
    static const char* const captionNames[RowCount] = {"PathLbl", "SizeLbl", "CreatedLbl", "ModifiedLbl",
                                                       "ItemsLbl", "FoldersLbl", "ReadOnlyLbl"};
    static const char* const valueNames[RowCount] = {"PathDataLbl", "SizeDataLbl", "CreatedDataLbl", "ModifiedDataLbl",
                                                     "ItemsDataLbl", "FoldersDataLbl", "ReadOnlyDataLbl"};
    fInfo = new QWidget(this);
    fInfo->setObjectName(QStringLiteral("InfoGrid"));
    auto* info = new QGridLayout(fInfo);
    info->setContentsMargins(0, 0, 0, 0);
    info->setHorizontalSpacing(S(8));
    info->setVerticalSpacing(S(8));
    info->setColumnStretch(1, 1);
    // Caption and value share grid row i. Only the captions get a tag here; the values are left
    // for the dialog's user to fill.
    for (int i = 0; i < RowCount; ++i) {
        CaptionLbls[i] = vdkctl::MakeLabel(fInfo, captionNames[i], captionTags[i]);
        ValueLbls[i] = vdkctl::MakeLabel(fInfo, valueNames[i]);
        info->addWidget(CaptionLbls[i], i, 0);
        info->addWidget(ValueLbls[i], i, 1);
    }
    PathDataLbl = ValueLbls[rPath];
    // A QLabel has no signal for a plain mouse click, so the dialog watches the label's events in
    // eventFilter.
    PathDataLbl->installEventFilter(this);
    HiddenGroup = vdkctl::MakePart<QGroupBox>(this, "HiddenGroup");
    HiddenGroup->setTitle(vdkctl::TaggedText(HiddenGroup, 6536));
    auto* group = new QGridLayout(HiddenGroup);
    group->setVerticalSpacing(S(4));
    static const char* const checkNames[8] = {"OnlyImportCheck", "SilentCheck", "IgnoreDupCheck", "ExportCheck",
                                              "MergeCheck", "ReadOnlyCheck", "HideSubCheck", "HideInsertCheck"};
    // Two checks go in each grid row: i = 5 gets tag 6546 and lands in row 2, column 1. The eight
    // fill rows 0 to 3, which is why the spacer and the parameters below start at row 4.
    for (int i = 0; i < 8; ++i) {
        // "Only import", "Silent", "Ignore duplicates", "Allow export (inheritable)", "Merge",
        // "Read only (inheritable)", "Hide subitems", "Hide insert menu".
        HiddenChecks[i] = vdkctl::MakePart<QCheckBox>(HiddenGroup, checkNames[i]);
        HiddenChecks[i]->setText(vdkctl::TaggedText(HiddenChecks[i], 6541 + i));
        group->addWidget(HiddenChecks[i], i / 2, i % 2);
    }
    ParamsLbl = vdkctl::MakeLabel(HiddenGroup, "ParamsLbl");
    ParamsLbl->setText(vdkctl::TaggedText(ParamsLbl, 6537));
    ParamsMemo = vdkctl::MakePart<QPlainTextEdit>(HiddenGroup, "ParamsMemo");
    ParamsMemo->setFixedHeight(S(60));
    StartLbl = vdkctl::MakeLabel(HiddenGroup, "StartLbl");
    StartLbl->setText(vdkctl::TaggedText(StartLbl, 6538));
    StartEdit = vdkctl::MakePart<QDateEdit>(HiddenGroup, "StartEdit");
    ExpireLbl = vdkctl::MakeLabel(HiddenGroup, "ExpireLbl");
    ExpireLbl->setText(vdkctl::TaggedText(ExpireLbl, 6539));
    ExpireEdit = vdkctl::MakePart<QDateEdit>(HiddenGroup, "ExpireEdit");
    group->setRowMinimumHeight(4, S(4));
    group->addWidget(ParamsLbl, 5, 0, 1, 2);
    group->addWidget(ParamsMemo, 6, 0, 1, 2);
    auto* dates = new QGridLayout;
    dates->addWidget(StartLbl, 0, 0);
    dates->addWidget(StartEdit, 0, 1);
    dates->addWidget(ExpireLbl, 1, 0);
    dates->addWidget(ExpireEdit, 1, 1);
    dates->setColumnStretch(2, 1);
    group->addLayout(dates, 7, 0, 1, 2);
    // The casts give the braced list one element type; a mix of label and date edit pointers would
    // not compile.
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
    // The file's commands on the left, the answers in the box on the right.
    ButtonRow = new QWidget(this);
    ButtonRow->setObjectName(QStringLiteral("ButtonRow"));
    auto* row = new QHBoxLayout(ButtonRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(S(6));
    // The buttons were created with the dialog as parent and move into ButtonRow here, in the
    // order they appear from the left. The stretch after them pushes the answer box to the right
    // edge.
    for (QPushButton* b : {BackupBtn, RestoreBtn, OptimizeBtn}) {
        b->setParent(ButtonRow);
        row->addWidget(b);
    }
    row->addStretch(1);
    ButtonBox->setParent(ButtonRow);
    row->addWidget(ButtonBox);
    // The vdkTag properties have to be set before this call, and the texts have to be in place
    // before Arrange lays out the rows.
    vdkctl::ApplyTags(this);
    Arrange();
}

void THiddenDlg::SetFileName(const QString& path)
{
    fFileName = path;
    // The label gets the short form, the tooltip the whole path.
    PathDataLbl->setText(vdkctl::ShortFileName(path, 60));
    PathDataLbl->setToolTip(path);
    // The hand cursor shows only for a path that exists now; an empty path gives the arrow.
    PathDataLbl->setCursor(QFileInfo::exists(path) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool THiddenDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PathDataLbl) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            // The path is tested again, since the file can disappear after SetFileName has chosen
            // the cursor.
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
    // isHidden tells whether the value was hidden on purpose. isVisible would be false for every
    // value until the dialog is on screen, and all captions but the path's would vanish. With
    // ValueLbls[rItems] hidden, for example, the items caption goes too.
    for (int i = 0; i < RowCount; ++i)
        CaptionLbls[i]->setVisible(i == rPath || !ValueLbls[i]->isHidden());
    LayRows({{fInfo}, {HiddenGroup, S(12)}}, fClientWidth, S(18), S(8));
}
