/*
 * Proposes a delimiter and a column layout for a list of text lines and shows how the first of
 * them split up. ExecTextImportDialog builds the dialog, hands it the lines through PrepareDialog
 * and reads the choices back once it is accepted. PrepareDialog stores the lines and fills the two
 * input fields; after that, a change in either one rebuilds the grid through UpdatePreview, which
 * works from the stored lines and the current field values.
 */
#include "importexport/TXTImportDlg.h"

#include "importexport/SeparatorDetection.h"

#include "controls/VdkDialogs.h"
#include "core/Translator.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString Text(int n)
{
    return Translator().TranslateStr(n);
}

constexpr int kPreviewRows = 10;

} // namespace

TTXTImportDlg::TTXTImportDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TXTImportDlg"));
    setWindowTitle(Text(2170));
    setMinimumSize(550, 340);
    auto* layout = new QVBoxLayout(this);
    const auto label = [this, layout](const char* name, int text) {
        auto* l = new QLabel(Text(text), this);
        l->setObjectName(QLatin1String(name));
        l->setWordWrap(true);
        layout->addWidget(l);
        return l;
    };
    TipLbl = label("TipLbl", 2181);
    FormatLbl = label("FormatLbl", 2172);
    FormatCombo = new QComboBox(this);
    FormatCombo->setObjectName(QStringLiteral("FormatCombo"));
    // The position of an entry is the layout number that Layout() returns. It also selects the row
    // of kHeadings below and of kMap in TextRecordsToNodes, so a new or moved entry needs the same
    // change in both.
    FormatCombo->addItems({Text(2176), QStringLiteral("Autotext first"), QStringLiteral("Phrase text first"),
                           QStringLiteral("Description, Phrase text, Autotext "),
                           QStringLiteral("Description, Autotext, Phrase text")});
    FormatLbl->setBuddy(FormatCombo);
    layout->addWidget(FormatCombo);
    DelimLbl = label("DelimLbl", 2171);
    DelimEdit = new QLineEdit(this);
    DelimEdit->setObjectName(QStringLiteral("DelimEdit"));
    DelimEdit->installEventFilter(this);
    DelimLbl->setBuddy(DelimEdit);
    layout->addWidget(DelimEdit);
    PreviewLbl = label("PreviewLbl", 2173);
    PreviewGrid = new QTableWidget(this);
    PreviewGrid->setObjectName(QStringLiteral("PreviewGrid"));
    PreviewGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    PreviewGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PreviewGrid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(PreviewGrid, 1);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKBtn"));
    Buttons->button(QDialogButtonBox::Ok)->setText(Text(700));
    Buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    Buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
    Buttons->button(QDialogButtonBox::Cancel)->setText(Text(701));
    layout->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected only after the combo box is filled, because addItems selects the first entry and
    // would otherwise call UpdatePreview before PreviewGrid exists.
    connect(FormatCombo, &QComboBox::currentIndexChanged, this, [this] { UpdatePreview(); });
    connect(DelimEdit, &QLineEdit::textChanged, this, [this] { UpdatePreview(); });
}

bool TTXTImportDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Tab in the delimiter field makes the tab character the delimiter; the
    // focus then moves on as usual.
    if (watched == DelimEdit && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab) {
        DelimEdit->setText(QStringLiteral("\t"));
    }
    return QDialog::eventFilter(watched, event);
}

void TTXTImportDlg::PrepareDialog(const QStringList& lines)
{
    fLines = lines;
    const QString delimiter = DetectLineSeparator(lines);
    // Without the blockers each setter would rebuild the preview by itself, the first time with
    // the new delimiter and the old layout. The single call at the end sees both values.
    const QSignalBlocker blockEdit(DelimEdit);
    const QSignalBlocker blockCombo(FormatCombo);
    DelimEdit->setText(delimiter);
    FormatCombo->setCurrentIndex(GuessTextLayout(lines, delimiter));
    UpdatePreview();
}

QString TTXTImportDlg::Delimiter() const
{
    return DelimEdit->text();
}

int TTXTImportDlg::Layout() const
{
    return FormatCombo->currentIndex();
}

void TTXTImportDlg::UpdatePreview()
{
    const int layout = Layout();
    // Layout 0 has a single column, so there is nothing to delimit. Delimiter() still returns the
    // text of the disabled field.
    DelimLbl->setEnabled(layout > 0);
    DelimEdit->setEnabled(layout > 0);
    const int columns = FieldCount(layout);
    // The heading of each field's column, in the layout's order.
    static constexpr int kHeadings[5][3] = {
        {2175, 0, 0}, {2174, 2175, 0}, {2175, 2174, 0}, {2182, 2175, 2174}, {2182, 2174, 2175}};
    QStringList headings;
    // An index of -1, no selection, uses the first row. kHeadings holds three numbers per row, so
    // FieldCount must not give more than 3.
    for (int c = 0; c < columns; ++c)
        headings.append(Text(kHeadings[layout < 0 ? 0 : layout][c]));
    PreviewGrid->clear();
    PreviewGrid->setColumnCount(columns);
    PreviewGrid->setHorizontalHeaderLabels(headings);
    QList<QStringList> rows;
    for (const QString& line : std::as_const(fLines)) {
        // Counts kept rows, not lines read: lines without fields are skipped, so 3 such lines at
        // the top still leave room for 10 records.
        if (rows.size() >= kPreviewRows)
            break;
        const QStringList fields = PreviewFields(line, Delimiter(), layout);
        if (!fields.isEmpty())
            rows.append(fields);
    }
    PreviewGrid->setRowCount(int(rows.size()));
    // value(c) gives an empty text when a record is shorter than the layout, so 2 fields under 3
    // headings leave the last cell empty. The grid takes ownership of the items.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < columns; ++c)
            PreviewGrid->setItem(r, c, new QTableWidgetItem(rows[r].value(c)));
}

int ExecTextImportDialog(QWidget* owner, const QStringList& lines, const QString& fileName, QString& delimiter,
                         int& layout)
{
    TTXTImportDlg dialog(owner);
    dialog.setWindowTitle(Text(2170) + QStringLiteral(" - ") + fileName.section(QLatin1Char('/'), -1));
    dialog.PrepareDialog(lines);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    if (dialog.exec() != QDialog::Accepted)
        return vdkdlg::mrCancel;
    // Reached only on OK, so a cancelled dialog leaves the caller's delimiter and layout as they
    // were.
    delimiter = dialog.Delimiter();
    layout = dialog.Layout();
    return vdkdlg::mrOk;
}
