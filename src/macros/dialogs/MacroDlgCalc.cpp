/*
 * Builds the dialogs for the calculation, calendar, condition, message box and balloon commands,
 * and translates between their controls and the command's parameter text. In each, SetParameters
 * spreads an existing text over the controls through ReadDialogOptions, and GetParameters writes
 * the controls back as options, mostly leaving out those that are empty or at their default. Typed
 * text is escaped on the way out, so that braces in it do not disturb the surrounding macro. The
 * calculation dialog also runs the text it would write as a live preview, which it holds back
 * while it is being filled.
 */
#include "macros/dialogs/MacroDlgCalc.h"

#include "controls/ControlTexts.h"
#include "controls/DialogLayout.h"
#include "controls/DialogParts.h"
#include "controls/StdSpinEdit.h"
#include "core/DateTime.h"
#include "core/TextHelpers.h"
#include "macros/DateEngine.h"
#include "macros/MacroEngine.h"
#include "macros/MacroFunctions.h"
#include "macros/dialogs/MacroDialogHost.h"
#include "macros/dialogs/MacroDlgText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vdkmacro {

namespace {

// First caption numbers of the three lists; UpdateCaptions adds the item index. The ranges touch:
// three items from 2020, five from 2023, six from 2028, so an item added to the first or second
// list would take the first number of the next.
constexpr int kRoundTag = 2020;
constexpr int kDecimalTag = 2023;
constexpr int kThousandsTag = 2028;

QGroupBox* NewGroup(QWidget* parent, const char* name, int tag, const char* title)
{
    auto* group = vdkctl::MakePart<QGroupBox>(parent, name, tag);
    group->setTitle(QString::fromUtf8(title));
    return group;
}

QComboBox* NewList(QWidget* parent, const char* name, int tag, const QStringList& items)
{
    auto* combo = vdkctl::MakePart<QComboBox>(parent, name, tag);
    combo->addItems(items);
    return combo;
}

// A caption with its access-key mark taken out, for a label.
QString LabelCaption(int number)
{
    return vdkctl::GetCaption(number).remove(QLatin1Char('&'));
}

} // namespace

TCalcDlg::TCalcDlg(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("CalcDlg"));
    SetCaption(1530);
    SetHelp("calc");
    SetResizable(true);
    AddTip(1531);
    ve = Labeled("ExpLbl", 1532, MemoField("ve", 4), true);

    auto* format = NewGroup(this, "FormatGroup", 1535, "Number formatting");
    auto* grid = new QGridLayout(format);
    DigEdit = NewSpin(format, "DigEdit", 0, 128, 0);
    RoundCombo = NewList(format, "RoundCombo", kRoundTag, {"Auto", "System", "Custom"});
    DSCombo = NewList(format, "DSCombo", kDecimalTag, {"Auto", "System", "Point", "Comma", "Custom"});
    TSCombo = NewList(format, "TSCombo", kThousandsTag, {"Auto", "System", "Point", "Comma", "None", "Custom"});
    const struct {
        const char* Name;
        int Tag;
        QWidget* Control;
    } rows[] = {{"DigLbl", 1533, DigEdit}, {"RoundLbl", 1534, RoundCombo}, {"DSLbl", 1536, DSCombo},
                {"TSLbl", 1537, TSCombo}};
    for (int r = 0; r < 4; ++r) {
        grid->addWidget(vdkctl::MakeLabel(format, rows[r].Name, rows[r].Tag), r, 0);
        grid->addWidget(rows[r].Control, r, 1);
    }
    grid->setColumnStretch(1, 1);
    AddField(format);

    auto* preview = NewGroup(this, "PreviewGroup", 1200, "Preview");
    PreviewLbl = vdkctl::MakeLabel(preview, "PreviewLbl", 0, true);
    PreviewLbl->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(preview))->addWidget(PreviewLbl);
    AddField(preview);

    for (QComboBox* combo : {RoundCombo, DSCombo, TSCombo}) {
        // Item 1, the system setting, is the start in all three lists; FormatParts writes no
        // option for it.
        SetFixed(combo, 1);
        // The signal activated comes from the user's choice only, so SetFixed and SetTyped can
        // move the lists without calling Choose again.
        connect(combo, &QComboBox::activated, this, [this, combo](int item) { Choose(combo, item); });
    }
    connect(ve, &QPlainTextEdit::textChanged, this, [this] {
        if (!fReading)
            UpdatePreview();
    });
    connect(DigEdit, &TStdSpinEdit::Changed, this, [this] {
        if (!fReading)
            UpdatePreview();
    });
    setMinimumWidth(vdkctl::Scaled(this, 348));
    resize(vdkctl::Scaled(this, 348), vdkctl::Scaled(this, 392));
    UpdateCaptions();
}

// Gives the index of the list item in force, or -1 when the text is the user's own. An editable
// box can keep its index while the text is typed over, so the index counts only while the text
// still equals the item's: item "Comma" with the text ";" gives -1.
int TCalcDlg::ChosenItem(const QComboBox* combo)
{
    if (!combo->isEditable())
        return combo->currentIndex();
    const int index = combo->currentIndex();
    return index >= 0 && combo->currentText() == combo->itemText(index) ? index : -1;
}

void TCalcDlg::SetFixed(QComboBox* combo, int item)
{
    // Leaving edit mode also drops the line edit and with it the connection made in SetTyped, so
    // no old handler is left behind.
    combo->setEditable(false);
    combo->setCurrentIndex(item);
}

void TCalcDlg::SetTyped(QComboBox* combo, const QString& text)
{
    if (!combo->isEditable()) {
        combo->setEditable(true);
        // Otherwise Enter would add the text as an item, and the last item would no longer be the
        // one for typing.
        combo->setInsertPolicy(QComboBox::NoInsert);
        // Connected only when the line edit is new, or a second SetTyped would call Changed twice
        // per key. The signal textEdited stays silent for text set from code.
        connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this, combo] { Changed(combo); });
    }
    // The index goes first, because setting it to -1 empties the text.
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
}

void TCalcDlg::Choose(QComboBox* combo, int item)
{
    // The last item lets the user type a value of his own.
    if (item == combo->count() - 1) {
        SetTyped(combo, QString());
        if (isVisible())
            combo->setFocus();
    } else {
        SetFixed(combo, item);
    }
    Changed(combo);
}

namespace {
// True for the list item as well as for the same character typed by hand, so that a typed "."
// conflicts like the item for the point.
bool IsMark(const QComboBox* combo, int item, QChar mark)
{
    const int chosen = TCalcDlg::ChosenItem(combo);
    return chosen == item || (chosen < 0 && combo->currentText() == QString(mark));
}
} // namespace

// Runs after a user's change to one list. The list just changed keeps its value and the other one
// gives way: choosing the comma as decimal mark while it also separates thousands moves the
// thousands list to the point. SetFixed raises no activated signal, so the two lists cannot push
// each other back and forth.
void TCalcDlg::Changed(QComboBox* combo)
{
    if (fReading)
        return;
    // A decimal mark and a thousands separator that are the same character cannot both hold.
    if (combo == DSCombo) {
        if (IsMark(DSCombo, dPoint, QLatin1Char('.')) && IsMark(TSCombo, tPoint, QLatin1Char('.')))
            SetFixed(TSCombo, tComma);
        else if (IsMark(DSCombo, dComma, QLatin1Char(',')) && IsMark(TSCombo, tComma, QLatin1Char(',')))
            SetFixed(TSCombo, tPoint);
    } else if (combo == TSCombo) {
        if (IsMark(TSCombo, tPoint, QLatin1Char('.')) && IsMark(DSCombo, dPoint, QLatin1Char('.')))
            SetFixed(DSCombo, dComma);
        else if (IsMark(TSCombo, tComma, QLatin1Char(',')) && IsMark(DSCombo, dComma, QLatin1Char(',')))
            SetFixed(DSCombo, dPoint);
    }
    UpdatePreview();
}

// Writes the captions anew from the language and the locale in use, for example "System (2)" in
// the rounding list with two fraction digits. Item 1 gets such a suffix in each list. Repeated
// calls do no harm.
void TCalcDlg::UpdateCaptions()
{
    const TMacroLocale& locale = MacroEngine().Locale();
    const struct {
        QComboBox* Combo;
        int Tag;
        QString System;
    } lists[] = {
        {RoundCombo, kRoundTag, QStringLiteral(" (%1)").arg(std::max(locale.FractionDigits, 0))},
        {DSCombo, kDecimalTag, QStringLiteral(" (\"%1\")").arg(locale.DecimalSeparator)},
        {TSCombo, kThousandsTag, QStringLiteral(" (\"%1\")").arg(locale.ThousandSeparator)},
    };
    for (const auto& list : lists) {
        for (int i = 0; i < list.Combo->count(); ++i) {
            QString caption = vdkctl::GetCaption(list.Tag + i);
            // Without a text for the number the present caption is reused, cut at " (" so that a
            // suffix from an earlier call is not added twice.
            if (caption.isEmpty())
                caption = list.Combo->itemText(i).section(QStringLiteral(" ("), 0, 0);
            if (i == 1)
                caption += list.System;
            if (list.Combo->itemText(i) != caption)
                list.Combo->setItemText(i, caption);
        }
    }
}

// Locale or language may have changed since the dialog was built, so the captions are refreshed at
// each showing.
void TCalcDlg::showEvent(QShowEvent* event)
{
    UpdateCaptions();
    TMacroInsertDialog::showEvent(event);
}

// Builds the three formatting options, each with a leading blank so that they can be appended as
// they are. A list at its system item and an empty typed value both give no option, which
// SetParameters reads back as the system setting. A decimal comma with no thousands separator
// gives " -decimalmark , -thousands none".
QString TCalcDlg::FormatParts() const
{
    auto typed = [](const QComboBox* combo) { return EscapeMacroValue(combo->currentText()); };
    QString parts;
    auto part = [&parts](const char* keyword, const QString& value) {
        if (!value.isEmpty())
            parts += QLatin1Char(' ') + QLatin1String(keyword) + QLatin1Char(' ') + value;
    };
    const int round = ChosenItem(RoundCombo);
    part("-round", round == rAuto ? QStringLiteral("auto") : round < 0 ? typed(RoundCombo) : QString());
    const int decimal = ChosenItem(DSCombo);
    // Indexed by the item number, so the order must match the list's; the empty entries are the
    // system item and the last one, which stands for typing.
    static const char* const decimals[] = {"auto", "", ".", ",", ""};
    part("-decimalmark", decimal < 0 ? typed(DSCombo) : QLatin1String(decimals[decimal]));
    const int thousands = ChosenItem(TSCombo);
    static const char* const separators[] = {"auto", "", ".", ",", "none", ""};
    part("-thousands", thousands < 0 ? typed(TSCombo) : QLatin1String(separators[thousands]));
    return parts;
}

// For "1/3" with two digits and a decimal comma this gives "1/3 -digits 2 -decimalmark ,".
QString TCalcDlg::GetParameters()
{
    QString text = EscapeMacroValue(FieldText(ve));
    if (DigEdit->Position() > 0)
        text += QStringLiteral(" -digits ") + QString::number(DigEdit->Position());
    return text + FormatParts();
}

void TCalcDlg::UpdatePreview()
{
    QString params;
    if (!FieldText(ve).isEmpty()) {
        params = GetParameters();
    } else {
        // Without an expression a sample number shows what the formatting does.
        const int decimal = ChosenItem(DSCombo);
        const QChar mark = decimal == dSystem ? MacroEngine().Locale().DecimalSeparator
                           : decimal == dPoint ? QLatin1Char('.')
                                               : QLatin1Char(',');
        // The sample is written with a comma and then takes the chosen decimal mark, so that the
        // number agrees with the setting: with the point chosen it becomes "1578.78439234 + 0".
        // Options are appended only afterwards, as the replacement would change a comma in them
        // too.
        params = QStringLiteral("1578,78439234 + 0").replace(QLatin1Char(','), mark);
        if (DigEdit->Position() > 0)
            params += QStringLiteral(" -digits ") + QString::number(DigEdit->Position());
        params += FormatParts();
    }
    PreviewLbl->setText(MacroDialogHost().Preview(QStringLiteral("calc"), params));
}

// Fills the dialog from an existing text. The lists start at the system item, as a missing option
// means that; fReading keeps the handlers quiet until all fields hold their values.
void TCalcDlg::SetParameters(const QString& value)
{
    fReading = true;
    for (QComboBox* combo : {RoundCombo, DSCombo, TSCombo})
        SetFixed(combo, 1);
    // The leading blank in the keywords keeps a minus sign inside the expression, as in "a-round",
    // from being read as an option. The marks are read raw, since a separator can itself be a
    // blank: " -thousands" followed by two blanks yields one blank.
    const TDialogOptionsRead read = ReadDialogOptions(
        value, {{QStringLiteral(" -digits")},
                {QStringLiteral(" -round"), TOptionValue::Raw},
                {QStringLiteral(" -decimalmark"), TOptionValue::Raw},
                {QStringLiteral(" -thousands"), TOptionValue::Raw},
                {QStringLiteral(" -auto"), TOptionValue::Flag}});
    DigEdit->SetPosition(read.Has(0) ? OptionNumber(read.Value(0), 0) : 0);
    auto is = [](const QString& value, const char* word) {
        return value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    if (read.Has(1)) {
        const QString v = UnescapeMacroValue(read.Value(1));
        if (is(v, "auto"))
            SetFixed(RoundCombo, rAuto);
        else
            SetTyped(RoundCombo, v);
    }
    if (read.Has(2)) {
        const QString v = UnescapeMacroValue(read.Value(2));
        if (is(v, "auto"))
            SetFixed(DSCombo, dAuto);
        else if (v == QLatin1String("."))
            SetFixed(DSCombo, dPoint);
        else if (v == QLatin1String(","))
            SetFixed(DSCombo, dComma);
        else
            SetTyped(DSCombo, v);
    }
    if (read.Has(3)) {
        const QString v = UnescapeMacroValue(read.Value(3));
        if (is(v, "auto"))
            SetFixed(TSCombo, tAuto);
        else if (is(v, "none"))
            SetFixed(TSCombo, tNone);
        else if (v == QLatin1String("."))
            SetFixed(TSCombo, tPoint);
        else if (v == QLatin1String(","))
            SetFixed(TSCombo, tComma);
        else
            SetTyped(TSCombo, v);
    }
    // Read last, so the short form puts all three lists on automatic whatever the single options
    // said.
    if (read.Has(4)) {
        SetFixed(RoundCombo, rAuto);
        SetFixed(DSCombo, dAuto);
        SetFixed(TSCombo, tAuto);
    }
    SetFieldText(ve, read.Rest.trimmed());
    UpdateCaptions();
    fReading = false;
    UpdatePreview();
}

namespace {
// Row n of FormatList stands for entry n, and the first entry is used when no row is selected.
const char* const kCalendarFormats[] = {"dd.mm.yyyy", "mm.dd.yyyy", "dddddd",  "dd. mmmm yyyy", "dd. mmmm",
                                        "dd.mm.",     "yyyy",       "mmmm",    "dddd"};
// Parallel to the items of ShCombo and to kShiftRanges.
const char kShiftUnits[] = {'D', 'M', 'Y'};

// The user's date formats, with a separator a date can be read back with.
TMacroLocale DateLocale()
{
    // Writing and reading a fixed date both go through this locale, so the separators agree.
    TMacroLocale locale = MacroEngine().Locale();
    if (locale.DateSeparator.isNull() || locale.DateSeparator.isSpace())
        locale.DateSeparator = QLatin1Char('/');
    return locale;
}

// A fixed date is written in numbers, in the order of the user's short date, so that
// it reads back whatever names the short date format spells out.
QString NumericDatePattern(const TMacroLocale& locale)
{
    // The first letter of each kind decides the order and repeats are dropped: "dd.MM.yyyy" gives
    // "d/m/yyyy".
    QStringList parts;
    for (QChar c : locale.ShortDateFormat) {
        const QString part = c.toUpper() == QLatin1Char('D') ? QStringLiteral("d")
                           : c.toUpper() == QLatin1Char('M') ? QStringLiteral("m")
                           : c.toUpper() == QLatin1Char('Y') ? QStringLiteral("yyyy")
                                                             : QString();
        if (!part.isEmpty() && !parts.contains(part))
            parts << part;
    }
    // A format lacking a day, month or year, such as "MMMM yyyy", cannot carry a full date, so
    // month, day, year is used.
    if (parts.size() != 3)
        parts = {QStringLiteral("m"), QStringLiteral("d"), QStringLiteral("yyyy")};
    return parts.join(QLatin1Char('/'));
}
// About a hundred years in each unit.
const int kShiftRanges[] = {36500, 1200, 100};
} // namespace

TCalendarForm::TCalendarForm(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("CalendarForm"));
    SetCaption(1338);
    SetHelp("calendar");
    AddTip(1350);
    auto* body = vdkctl::MakePart<QWidget>(this, "CalendarBody");
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(vdkctl::Scaled(this, 6));
    grid->addWidget(vdkctl::MakeLabel(body, "PresetLbl", 1340), 0, 0);
    grid->addWidget(vdkctl::MakeLabel(body, "FormatLbl", 1341), 0, 1);
    FormatList = vdkctl::MakePart<QListWidget>(body, "FormatList");
    for (const char* format : kCalendarFormats) {
        const QString options = QStringLiteral("-f ") + QLatin1String(format);
        // The list shows each pattern as the datetime command renders it; a pattern that yields
        // nothing is listed as it stands.
        const QString line = MacroDialogHost().Preview(QStringLiteral("datetime"), options);
        FormatList->addItem(line.isEmpty() ? QLatin1String(format) : line);
    }
    FormatList->setCurrentRow(0);
    grid->addWidget(FormatList, 1, 0, 4, 1);
    HeadEdit = vdkctl::MakePart<QLineEdit>(body, "HeadEdit", 1339);
    HeadEdit->setText(vdkctl::GetCaption(1339));
    WatchField(HeadEdit);
    grid->addWidget(HeadEdit, 1, 1);

    auto* defGroup = NewGroup(body, "DefGroup", 1343, "Default value");
    auto* defGrid = new QGridLayout(defGroup);
    CurRadio = vdkctl::MakePart<QRadioButton>(defGroup, "CurRadio", 1344);
    CurRadio->setText(QStringLiteral("Current date"));
    ShiftRadio = vdkctl::MakePart<QRadioButton>(defGroup, "ShiftRadio", 1345);
    ShiftRadio->setText(QStringLiteral("Shift from current date"));
    ShEdit = NewSpin(defGroup, "ShEdit", -kShiftRanges[0], kShiftRanges[0], 1);
    ShCombo = NewList(defGroup, "ShCombo", 1347, {"Days", "Months", "Years"});
    ShCombo->setCurrentIndex(0);
    FixedRadio = vdkctl::MakePart<QRadioButton>(defGroup, "FixedRadio", 1346);
    FixedRadio->setText(QStringLiteral("Fixed date"));
    DefEdit = vdkctl::MakePart<QDateEdit>(defGroup, "DefEdit");
    DefEdit->setCalendarPopup(true);
    // Set before the signal is connected below, as each date change selects the fixed date.
    DefEdit->setDate(QDate::currentDate());
    auto* group = new QButtonGroup(defGroup);
    for (QRadioButton* radio : {CurRadio, ShiftRadio, FixedRadio})
        group->addButton(radio);
    defGrid->addWidget(CurRadio, 0, 0, 1, 3);
    defGrid->addWidget(ShiftRadio, 1, 0, 1, 3);
    defGrid->addWidget(ShEdit, 2, 1);
    defGrid->addWidget(ShCombo, 2, 2);
    defGrid->addWidget(FixedRadio, 3, 0, 1, 3);
    defGrid->addWidget(DefEdit, 4, 1, 1, 2);
    defGrid->setColumnMinimumWidth(0, vdkctl::Scaled(this, 12));
    grid->addWidget(defGroup, 2, 1);
    ManCheck = vdkctl::MakePart<QCheckBox>(body, "ManCheck", 1342);
    ManCheck->setText(QStringLiteral("Show manual input field"));
    grid->addWidget(ManCheck, 3, 1);
    grid->setRowStretch(4, 1);
    AddField(body);
    CurRadio->setChecked(true);

    connect(FixedRadio, &QRadioButton::clicked, this, [this] { DefEdit->setFocus(); });
    connect(DefEdit, &QDateEdit::userDateChanged, this, [this] { FixedRadio->setChecked(true); });
    connect(ShiftRadio, &QRadioButton::clicked, this, [this] {
        if (ShCombo->currentIndex() < 0)
            ShCombo->setCurrentIndex(0);
        ShEdit->Edit->setFocus();
    });
    // Also fires when SetParameters picks another unit, which brings the range in line before the
    // number is set.
    connect(ShCombo, &QComboBox::currentIndexChanged, this, &TCalendarForm::UnitChanged);
    connect(ShEdit, &TStdSpinEdit::Changed, this, [this] {
        // Only a change made with the focus in the field selects the shift; values set from code
        // without it leave the choice alone.
        if (ShEdit->Edit->hasFocus())
            ShiftRadio->setChecked(true);
    });
    setMinimumWidth(vdkctl::Scaled(this, 440));
}

void TCalendarForm::UnitChanged()
{
    const int range = kShiftRanges[std::clamp(ShCombo->currentIndex(), 0, 2)];
    ShEdit->SetMin(-range);
    ShEdit->SetMax(range);
}

// Writes the format first, then the kept options, at most one default date, the header and the
// manual flag. Three months ahead in the first format give "-f dd.mm.yyyy -s 3M"; the current date
// needs no option.
QString TCalendarForm::GetParameters()
{
    const int row = FormatList->currentRow();
    QString text = QStringLiteral("-f ") + QLatin1String(kCalendarFormats[row < 0 ? 0 : row]);
    // Date options the dialog has no control for stay as they were.
    text += fKeptOptions;
    if (FixedRadio->isChecked()) {
        const TMacroLocale locale = DateLocale();
        text += QStringLiteral(" -def ")
            + FormatDateTimePattern(NumericDatePattern(locale), vdk::DateToTDateTime(DefEdit->date()), locale);
    } else if (ShiftRadio->isChecked()) {
        text += QStringLiteral(" -s ") + QString::number(ShEdit->Position())
            + QLatin1Char(kShiftUnits[std::clamp(ShCombo->currentIndex(), 0, 2)]);
    }
    // The limit counts the typed characters, before escaping adds to them.
    const QString head = FieldText(HeadEdit).left(256);
    if (!head.isEmpty())
        text += QStringLiteral(" -head ") + EscapeMacroValue(head);
    if (ManCheck->isChecked())
        text += QStringLiteral(" -manual");
    return text;
}

void TCalendarForm::SetParameters(const QString& value)
{
    // A new macro keeps the constructor's defaults, including the header.
    if (value.isEmpty())
        return;
    // The blank at the end of "-d " keeps it from matching the start of "-def ", and the value
    // then begins right behind it.
    const TDialogOptionsRead read = ReadDialogOptions(
        value, {{QStringLiteral("-f ")}, {QStringLiteral("-d ")}, {QStringLiteral("-w ")}, {QStringLiteral("-s ")},
                {QStringLiteral("-def ")}, {QStringLiteral("-manual"), TOptionValue::Flag}, {QStringLiteral("-head")}});
    if (read.Has(0)) {
        int match = -1;
        for (int i = 0; i < int(std::size(kCalendarFormats)) && match < 0; ++i)
            if (read.Value(0).compare(QLatin1String(kCalendarFormats[i]), Qt::CaseInsensitive) == 0)
                match = i;
        // Row -1 clears the current row for a pattern the list does not have.
        FormatList->setCurrentRow(match);
        if (match < 0)
            FormatList->clearSelection();
    }
    fKeptOptions.clear();
    // Kept as read, without escaping again, for GetParameters to write back.
    if (read.Has(1))
        fKeptOptions += QStringLiteral(" -d ") + read.Value(1);
    if (read.Has(2))
        fKeptOptions += QStringLiteral(" -w ") + read.Value(2);
    // The text "3M" selects months by its last letter and leaves "3" as the number. An empty value
    // has no last letter to look at.
    if (read.Has(3) && !read.Value(3).isEmpty()) {
        const QString shift = read.Value(3);
        ShiftRadio->setChecked(true);
        switch (shift.back().toUpper().unicode()) {
        case 'D': ShCombo->setCurrentIndex(0); break;
        case 'M': ShCombo->setCurrentIndex(1); break;
        case 'Y': ShCombo->setCurrentIndex(2); break;
        default: break;
        }
        // Set after the unit, so that the range is the new one; an unreadable number becomes 1.
        ShEdit->SetPosition(OptionNumber(shift.chopped(1), 1));
    }
    // Comes after the shift, so a fixed date wins when both are present, as in GetParameters.
    if (read.Has(4)) {
        FixedRadio->setChecked(true);
        const std::optional<TDateTime> date = ParseLocaleDateTime(read.Value(4), DateLocale());
        DefEdit->setDate(date ? vdk::TDateTimeToDateTime(*date).date() : QDate::currentDate());
    }
    ManCheck->setChecked(read.Has(5));
    // The default header is for a new macro only: an existing one keeps the header it had, or none.
    SetFieldText(HeadEdit, read.Value(6));
}

TCondDlg::TCondDlg(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("CondDlg"));
    SetCaption(1540);
    SetHelp("cond");
    SetResizable(true);
    IfEdit = Labeled("IfLbl", 1541, MemoField("IfEdit", 2), true);
    SignCombo = AddField(ComboField("SignCombo", false));
    SignCombo->addItems({"=", ">", "<", "!=", ">=", "<="});
    SignCombo->setCurrentIndex(0);
    ValEdit = AddField(MemoField("ValEdit", 2), true);
    ThenEdit = Labeled("ThenLbl", 1543, MemoField("ThenEdit", 2), true);
    ElseEdit = Labeled("ElseLbl", 1544, MemoField("ElseEdit", 2), true);
    setMinimumWidth(vdkctl::Scaled(this, 290));
    resize(vdkctl::Scaled(this, 290), vdkctl::Scaled(this, 290));
}

// The "-then" part is written even when empty, because SetParameters gives up on a text without
// it.
QString TCondDlg::GetParameters()
{
    QString text = QStringLiteral("-if ") + EscapeMacroValue(FieldText(IfEdit)) + QLatin1Char(' ')
        + SignCombo->currentText() + QLatin1Char(' ') + EscapeMacroValue(FieldText(ValEdit))
        + QStringLiteral(" -then ") + EscapeMacroValue(FieldText(ThenEdit));
    if (const QString otherwise = FieldText(ElseEdit); !otherwise.isEmpty())
        text += QStringLiteral(" -else ") + EscapeMacroValue(otherwise);
    return text;
}

namespace {
// The first place (0-based) of a comparison sign that is neither escaped nor part of a nested macro; -1 for none.
qsizetype FindSign(const QString& text, const QString& sign)
{
    // Positions are 1-based here, with zero for no match; a hit inside a nested macro is skipped
    // by going on one character later.
    for (int from = 1; from <= text.size();) {
        const int at = vdk::PosTextRange(text, sign, from, int(text.size()));
        if (at == 0)
            return -1;
        if (!IsInsideMacro(text, at, QStringLiteral("{#"), QStringLiteral("}")))
            return at - 1;
        from = at + 1;
    }
    return -1;
}
} // namespace

// For "-if a >= 5 -then yes -else no" the reader takes off "no" and "yes" and leaves "-if a >= 5".
// Dropping "-if" and its blank gives "a >= 5", where ">=" stands at 2, so the fields become "a"
// and "5".
void TCondDlg::SetParameters(const QString& value)
{
    const TDialogOptionsRead read =
        ReadDialogOptions(value, {{QStringLiteral("-then"), TOptionValue::Raw}, {QStringLiteral("-else"), TOptionValue::Raw}});
    SetFieldText(ElseEdit, read.Value(1));
    if (!read.Has(0))
        return;
    SetFieldText(ThenEdit, read.Value(0));
    QString rest = read.Rest;
    if (const int at = vdk::PosText(QStringLiteral("-if"), rest); at > 0)
        rest = rest.mid(at - 1 + 3 + 1);
    // Signs of two characters are tried first, or ">=" would be found as ">".
    for (const char* sign : {"<=", ">=", "!=", "<", ">", "="}) {
        const QString s = QLatin1String(sign);
        const qsizetype at = FindSign(rest, s);
        if (at < 0)
            continue;
        SignCombo->setCurrentIndex(SignCombo->findText(s));
        SetFieldText(IfEdit, rest.left(at).trimmed());
        SetFieldText(ValEdit, rest.mid(at + s.size() + 1).trimmed());
        return;
    }
}

TMsgBoxDlg::TMsgBoxDlg(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("MsgBoxDlg"));
    SetCaption(1438);
    SetHelp("msgbox");
    SetResizable(true);
    AddTip(1445);
    HeadEdit = Labeled("TitleLbl", 1439, EditField("HeadEdit"));
    HeadEdit->setMaxLength(128);
    MsgMemo = Labeled("MsgLbl", 1440, MemoField("MsgMemo", 4), true);
    connect(MsgMemo, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = MsgMemo->toPlainText();
        // Cutting the text raises textChanged again; that second pass sees 1000 characters and
        // ends here.
        if (text.size() <= 1000)
            return;
        MsgMemo->setPlainText(text.left(1000));
        MsgMemo->moveCursor(QTextCursor::End);
    });

    auto* group = NewGroup(this, "ButtonsGroup", 1441, "Buttons:");
    auto* layout = new QVBoxLayout(group);
    ModeCombo = NewList(group, "ModeCombo", 1442, {"Yes / No / Cancel", "OK / Cancel", "OK"});
    layout->addWidget(ModeCombo);
    // The radio buttons end up under different row widgets, where Qt no longer makes them
    // exclusive by itself, so the group does it.
    auto* radios = new QButtonGroup(group);
    const QStringList autotexts = MacroDialogHost().AutotextList();
    for (int i = 0; i < 3; ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        BtnRadio[i] = vdkctl::MakePart<QRadioButton>(group, ("Btn" + n + "Radio").constData());
        radios->addButton(BtnRadio[i], i);
        BtnLbl[i] = vdkctl::MakeLabel(group, ("Btn" + n + "Lbl").constData());
        BtnCombo[i] = vdkctl::MakePart<QComboBox>(group, ("Btn" + n + "Combo").constData());
        BtnCombo[i]->setEditable(true);
        BtnCombo[i]->setInsertPolicy(QComboBox::NoInsert);
        BtnCombo[i]->addItems(autotexts);
        // Adding items to an empty box selects the first one, so the choice is cleared.
        BtnCombo[i]->setCurrentIndex(-1);
        BtnCombo[i]->setEditText(QString());
        WatchField(BtnCombo[i]);
        auto* row = new QWidget(group);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(BtnRadio[i]);
        rowLayout->addWidget(BtnLbl[i]);
        rowLayout->addWidget(BtnCombo[i], 1);
        BtnRadio[i]->setParent(row);
        BtnLbl[i]->setParent(row);
        BtnCombo[i]->setParent(row);
        BtnLbl[i]->setMinimumWidth(vdkctl::Scaled(this, 60));
        layout->addWidget(row);
        fRows[i] = row;
    }
    AddField(group);
    connect(ModeCombo, &QComboBox::activated, this, &TMsgBoxDlg::ApplyMode);
    ApplyMode(mYesNoCancel);
    setMinimumWidth(vdkctl::Scaled(this, 270));
    resize(vdkctl::Scaled(this, 300), vdkctl::Scaled(this, 460));
}

// Shows the rows of a button set and marks the first as default. The mode is both the list index
// and the row of the label table, where zero hides a row: OK / Cancel has 813, 814, 0. Texts in
// hidden rows stay, but GetParameters does not write them.
void TMsgBoxDlg::ApplyMode(int mode)
{
    static const int labels[3][3] = {{811, 812, 814}, {813, 814, 0}, {813, 0, 0}};
    ModeCombo->setCurrentIndex(mode);
    for (int i = 0; i < 3; ++i) {
        const int label = labels[mode][i];
        fRows[i]->setVisible(label != 0);
        if (label)
            BtnLbl[i]->setText(LabelCaption(label));
    }
    // The button chosen before may be hidden in this mode.
    BtnRadio[0]->setChecked(true);
    if (isVisible())
        Arrange();
}

QString TMsgBoxDlg::GetParameters()
{
    const int mode = std::max(ModeCombo->currentIndex(), 0);
    TParamWriter writer;
    writer.Part(QStringLiteral("-head"), FieldText(HeadEdit)).Part(QStringLiteral("-text"), FieldText(MsgMemo));
    const QString row1 = FieldText(BtnCombo[0]);
    const QString row2 = FieldText(BtnCombo[1]);
    if (mode == mOkCancel || mode == mOk) {
        writer.Part(QStringLiteral("-ok"), row1);
        if (mode == mOkCancel) {
            // The cancel part marks the mode, so it stays even without a text.
            if (row2.isEmpty())
                writer.Flag(QStringLiteral("-cancel"), true);
            else
                writer.Part(QStringLiteral("-cancel"), row2);
            writer.Flag(QStringLiteral("-defaultcancel"), BtnRadio[1]->isChecked());
        }
    } else {
        writer.Part(QStringLiteral("-yes"), row1)
            .Part(QStringLiteral("-no"), row2)
            .Part(QStringLiteral("-cancel"), FieldText(BtnCombo[2]));
        // The first button as default is written by leaving both flags out.
        if (BtnRadio[1]->isChecked())
            writer.Flag(QStringLiteral("-defaultno"), true);
        else
            writer.Flag(QStringLiteral("-defaultcancel"), BtnRadio[2]->isChecked());
    }
    return writer.Text();
}

void TMsgBoxDlg::SetParameters(const QString& value)
{
    const QString lower = value.toLower();
    int mode = mOk;
    if (value.isEmpty() || lower.contains(QLatin1String("-yes ")) || lower.contains(QLatin1String("-no ")))
        mode = mYesNoCancel;
    // A cancel part at the very start, as a box without title, text or OK text writes it, still means OK / Cancel.
    else if (lower.contains(QLatin1String(" -cancel")) || lower.startsWith(QLatin1String("-cancel")))
        mode = mOkCancel;
    // Must precede the fields, since it resets the default button.
    ApplyMode(mode);
    const TDialogOptionsRead read = ReadDialogOptions(
        value, {{QStringLiteral("-head")}, {QStringLiteral("-text")}, {QStringLiteral("-yes")}, {QStringLiteral("-ok")},
                {QStringLiteral("-no")}, {QStringLiteral("-cancel")}, {QStringLiteral("-defaultno"), TOptionValue::Flag},
                {QStringLiteral("-defaultcancel"), TOptionValue::Flag}});
    SetFieldText(HeadEdit, read.Value(0));
    SetFieldText(MsgMemo, read.Value(1));
    if (read.Has(2))
        SetFieldText(BtnCombo[0], read.Value(2));
    if (read.Has(3))
        SetFieldText(BtnCombo[0], read.Value(3));
    if (read.Has(4))
        SetFieldText(BtnCombo[1], read.Value(4));
    // Cancel is the third row beside Yes and No but the second beside OK, so "-ok a -cancel b"
    // puts "b" into row two.
    if (read.Has(5) && mode != mOk)
        SetFieldText(BtnCombo[mode == mYesNoCancel ? 2 : 1], read.Value(5));
    if (read.Has(6))
        BtnRadio[1]->setChecked(true);
    if (read.Has(7))
        BtnRadio[mode == mYesNoCancel ? 2 : 1]->setChecked(true);
}

TMacroDlgBubble::TMacroDlgBubble(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("MacroDlgBubble"));
    SetCaption(1685);
    SetHelp("balloon");
    SetResizable(true);
    TitleEdit = Labeled("TntLabel2", 1687, EditField("TitleEdit"));
    TextMemo = Labeled("TextLbl", 1686, MemoField("TextMemo", 4), true);
    OnClickMemo = Labeled("ClickLbl", 1684, MemoField("OnClickMemo", 4), true);
    setMinimumWidth(vdkctl::Scaled(this, 270));
    resize(vdkctl::Scaled(this, 300), vdkctl::Scaled(this, 320));
}

QString TMacroDlgBubble::GetParameters()
{
    QString text;
    // Each part begins with a blank, the first one too; the reader searches for the keywords
    // without it.
    auto part = [&text](const char* keyword, const QString& value) {
        if (!value.isEmpty())
            text += QLatin1Char(' ') + QLatin1String(keyword) + QLatin1Char(' ') + EscapeMacroValue(value);
    };
    part("-title", FieldText(TitleEdit).left(256));
    part("-text", FieldText(TextMemo));
    part("-onclick", FieldText(OnClickMemo));
    return text;
}

void TMacroDlgBubble::SetParameters(const QString& value)
{
    const TDialogOptionsRead read = ReadDialogOptions(
        value, {{QStringLiteral("-text")}, {QStringLiteral("-title")}, {QStringLiteral("-onclick")}});
    // Values are found by their place in the option list above, not by the order in the text.
    SetFieldText(TextMemo, read.Value(0));
    SetFieldText(TitleEdit, read.Value(1));
    SetFieldText(OnClickMemo, read.Value(2));
}

} // namespace vdkmacro
