/*
 * Edits the list of paste methods per program as rows of two combo boxes, and converts between
 * those rows and one text. Each row recomputes its validity whenever a chooser changes and then
 * calls OnChange, through which the dialog adjusts a row that stands alone. While a row changes
 * its own combos, fSkip silences their signals, and one explicit update follows. Edit clears the
 * rows, loads the text, runs the dialog and writes the text back only when it is accepted.
 */
#include "options/PasteGridDlg.h"

#include "controls/ControlTexts.h"
#include "controls/DialogParts.h"
#include "controls/DialogService.h"
#include "core/Versions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

using vdkctl::Named;
using vdkctl::TranslateStr;
using namespace vdkapps;

TPasteSection::TPasteSection(const TAppListSource& source, QWidget* parent) : TListRow(parent), fSource(source)
{
    setObjectName(QStringLiteral("AppSection"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    AppCombo = Named(new TDropDownCombo(this), "AppCombo");
    AppCombo->setInsertPolicy(QComboBox::NoInsert);
    AppCombo->setMaxVisibleItems(10);
    AppCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    MethodCombo = Named(new QComboBox(this), "MethodCombo");
    for (int method = 0; method <= 4; ++method)
        MethodCombo->addItem(TranslateStr(2902 + method), method);
    layout->addWidget(AppCombo, 1);
    layout->addWidget(MethodCombo, 1);
    AddRowButtons(layout);

    // Opening the list refills it, which moves the current index. Without fSkip each such move
    // would run AppChange and could clear a typed name.
    AppCombo->OnDropDown = [this] {
        fSkip = true;
        FillAppList();
        fSkip = false;
    };
    connect(AppCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!fSkip)
            AppChange();
    });
    // Only free typing counts here: with an item selected, the index handler does the update.
    connect(AppCombo, &QComboBox::editTextChanged, this, [this] {
        if (!fSkip && AppCombo->isEditable() && AppCombo->currentIndex() < 0)
            UpdateState();
    });
    connect(MethodCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!fSkip)
            UpdateState();
    });
    FillAppList();
    Clear();
}

int TPasteSection::AppNumber() const
{
    const int i = AppCombo->currentIndex();
    return i < 0 ? -1 : AppCombo->itemData(i).toInt();
}

int TPasteSection::Method() const
{
    const int i = MethodCombo->currentIndex();
    return i < 0 ? 0 : MethodCombo->itemData(i).toInt();
}

void TPasteSection::FillAppList()
{
    vdkapps::FillAppList(AppCombo, Apps, fSource, false, true);
}

// Switches the combo between picking and typing. The item for typing opens an empty edit field, a
// listed item closes it, and no selection keeps the field open with its text.
void TPasteSection::AppChange()
{
    const bool was = fSkip;
    fSkip = true;
    const int n = AppNumber();
    if (n == apTyped) {
        AppCombo->setEditable(true);
        AppCombo->setCurrentIndex(-1);
        AppCombo->clearEditText();
    } else if (n >= 0) {
        AppCombo->setEditable(false);
    } else {
        AppCombo->setEditable(true);
    }
    if (AppCombo->isEditable() && AppCombo->lineEdit())
        AppCombo->lineEdit()->setPlaceholderText(TranslateStr(2883));
    // Restored before UpdateState, which does not call OnChange while fSkip is set.
    fSkip = was;
    UpdateState();
}

void TPasteSection::ChooseProgram(int number, const QString& name)
{
    // Selecting the item for typing would run AppChange, which clears the text, so the edit field
    // is set up directly and the signals stay silent.
    if (number == apTyped) {
        fSkip = true;
        AppCombo->setEditable(true);
        AppCombo->setCurrentIndex(-1);
        AppCombo->setEditText(name);
        fSkip = false;
        UpdateState();
        return;
    }
    // For a listed program the index signal does the rest through AppChange. A number that is not
    // in the list leaves the row as it was.
    const int index = AppCombo->findData(number);
    if (index >= 0)
        AppCombo->setCurrentIndex(index);
}

// A method that is not in the list leaves the current choice unchanged.
void TPasteSection::SetMethod(int method)
{
    for (int i = MethodCombo->count() - 1; i >= 0; --i)
        if (MethodCombo->itemData(i).toInt() == method) {
            MethodCombo->setCurrentIndex(i);
            return;
        }
}

void TPasteSection::UpdateState()
{
    const int n = AppNumber();
    // A row is valid with a listed program, or a typed name that passes the check, together with a
    // method above 0.
    const bool program = n >= apRunning || (n < 0 && vdkapps::IsValidProgramName(AppCombo->currentText()));
    fHasValidRestriction = program && Method() > 0;
    // The qualified call is needed: this class's UpdateButtons leads back to UpdateState and would
    // recurse without end.
    TListRow::UpdateButtons();
    // OnChange is still unset while the constructor runs, as the dialog assigns it once the row
    // has been added.
    if (!fSkip && OnChange)
        OnChange();
}

// Not the opposite of valid: a typed name that fails the check, with a method chosen, is neither
// empty nor valid.
bool TPasteSection::Empty() const
{
    const int n = AppNumber();
    return n == apNone || (n < 0 && AppCombo->currentText().trimmed().isEmpty()) || Method() == 0;
}

void TPasteSection::Clear()
{
    fSkip = true;
    AppCombo->setEditable(false);
    AppCombo->setCurrentIndex(0);
    MethodCombo->setCurrentIndex(0);
    fSkip = false;
    AppChange();
}

QString TPasteSection::AppMethod() const
{
    if (!fHasValidRestriction)
        return {};
    const int n = AppNumber();
    // Item numbers from apRunning upwards are positions in Apps, so apRunning + 2 is Apps.at(2).
    // Anything else uses the text in the combo.
    const QString program = n >= apRunning && n - apRunning < Apps.size()
                                ? vdkapps::ProgramOfPath(Apps.at(n - apRunning).first)
                                : vdkapps::StripProgramName(AppCombo->currentText());
    return program + QLatin1Char('|') + QString::number(Method());
}

void TPasteSection::SetAppMethod(const QString& entry)
{
    // Program names on Linux are short ("vi"): any name before the "|" counts.
    const qsizetype bar = entry.indexOf(QLatin1Char('|'));
    if (bar <= 0)
        return;
    const QString name = entry.left(bar).trimmed().toLower();
    fSkip = true;
    if (name.isEmpty()) {
        AppCombo->setEditable(false);
        // An entry such as gedit|2 selects the program if it is in Apps, and otherwise puts the
        // name into the edit field.
        AppCombo->setCurrentIndex(0);
    } else if (const int i = vdkapps::FindRunningProgram(Apps, name); i >= 0) {
        AppCombo->setEditable(false);
        AppCombo->setCurrentIndex(AppCombo->findData(apRunning + i));
    } else {
        AppCombo->setEditable(true);
        AppCombo->setCurrentIndex(-1);
        AppCombo->setEditText(name);
    }
    fSkip = false;
    AppChange();
    bool ok = false;
    // A method that is missing or not a number counts as 0, which leaves the row without a valid
    // entry.
    const int method = entry.mid(bar + 1).trimmed().toInt(&ok);
    SetMethod(ok ? method : 0);
}

// The row factory reads fSource, which is initialised only after the base class. It must therefore
// not run before the constructor body, where the first row is added.
TPasteGridDlg::TPasteGridDlg(QWidget* parent, TAppListSource source)
    : TRowsGridDlg(parent, "PasteGridDlg", 2900, 2901, QStringLiteral("pastemethod"),
                   [this](QWidget* panel) { return new TPasteSection(fSource, panel); })
    , fSource(std::move(source))
{
    setMinimumHeight(300);
    resize(480, 320);
    RowList->RemoveAfterClick = true;
    // Connected before the first AddRow, so that row gets its OnChange too.
    connect(RowList, &TRowList::RowAdded, this, [this](TListRow* row) {
        row->OnChange = [this] { UpdateSingleRow(); };
        UpdateSingleRow();
    });
    connect(RowList, &TRowList::RowRemoved, this, [this] { UpdateSingleRow(); });
    Clear();
    AddRow();
}

QString TPasteGridDlg::AppMethods() const
{
    // An invalid row still takes its place between the colons.
    QString text;
    // A valid a|1, an invalid row and a valid b|2 give a|1::b|2. Invalid rows ahead of the first
    // valid one add nothing, since the text is still empty then.
    for (const TPasteSection* row : Sections()) {
        if (!text.isEmpty())
            text += QLatin1Char(':');
        text += row->AppMethod();
    }
    return text;
}

void TPasteGridDlg::SetAppMethods(const QString& value)
{
    // Appends to the rows already there, so a caller who wants to replace them clears first. An
    // empty part still makes a row, which SetAppMethod leaves untouched.
    const QStringList parts = value.split(QLatin1Char(':'));
    for (const QString& part : parts)
        AddRow()->SetAppMethod(part);
    UpdateSingleRow();
}

void TPasteGridDlg::Clear()
{
    RowList->Clear();
}

TPasteSection* TPasteGridDlg::AddRow()
{
    return static_cast<TPasteSection*>(RowList->AddRow());
}

void TPasteGridDlg::UpdateSingleRow()
{
    if (RowList->Rows().size() != 1)
        return;
    TListRow* only = RowList->Rows().first();
    // A lone row counts as the one and only while it holds no valid entry. The flag is written
    // only when it differs, so a call that returns here through OnChange ends at once.
    const bool oneAndOnly = !only->HasValidRestriction();
    if (only->OneAndOnly() != oneAndOnly)
        only->SetOneAndOnly(oneAndOnly);
}

void TPasteGridDlg::showEvent(QShowEvent* event)
{
    if (RowList->Rows().isEmpty())
        AddRow();
    QDialog::showEvent(event);
}

bool TPasteGridDlg::Edit(QString& appMethods)
{
    Clear();
    if (!appMethods.isEmpty())
        SetAppMethods(appMethods);
    if (RowList->Rows().isEmpty())
        AddRow();
    // On cancel the caller's text stays as it was, although the rows may have changed.
    if (DialogService().ExecDialog(this) != QDialog::Accepted)
        return false;
    appMethods = AppMethods();
    return true;
}
