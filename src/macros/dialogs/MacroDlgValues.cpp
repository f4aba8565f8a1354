/*
 * Builds ten small Qt dialogs that turn their fields into the parameter string of a macro command
 * and load such a string back into the fields. Constructors lay out the fields and connect
 * signals, SetParameters parses a string into the fields, and GetParameters composes one from
 * them. Outside the date dialog these two mirror each other, so an option word or an item order
 * has to change on both sides. In the date dialog the edit line itself is the result, and the
 * list, shift and rounding controls are kept in step with it. Dialogs with a preview ask
 * MacroDialogHost() for the text to show.
 */
#include "macros/dialogs/MacroDlgValues.h"

#include "controls/ControlTexts.h"
#include "controls/DialogLayout.h"
#include "controls/DialogParts.h"
#include "controls/StdSpinEdit.h"
#include "macros/MacroCommandTable.h"
#include "macros/dialogs/MacroDialogHost.h"
#include "macros/dialogs/MacroDlgText.h"
#include "macros/dialogs/MacroDlgWaits.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcessEnvironment>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vdkmacro {

// Button ids are the positions in `captions`, starting at 0, and callers attach meaning to them,
// so reordering captions changes what checkedId() tells them. `buttons` is an output: it receives
// a new QButtonGroup owned by the returned box and is valid only as long as that box lives.
QGroupBox* NewRadioGroup(QWidget* parent, const char* name, int tag, const char* title, const QStringList& captions,
                         QButtonGroup*& buttons, bool vertical)
{
    auto* group = vdkctl::MakePart<QGroupBox>(parent, name, tag);
    group->setTitle(QString::fromUtf8(title));
    // The cast gives both branches of the conditional a common type, which two unrelated layout
    // pointers lack. Passing the box as parent also installs the layout on it.
    QBoxLayout* layout = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(group)) : new QHBoxLayout(group);
    buttons = new QButtonGroup(group);
    for (qsizetype i = 0; i < captions.size(); ++i) {
        auto* radio = new QRadioButton(captions[i], group);
        // The index is part of the object name: "ActGroup" yields ActGroup0, ActGroup1 and so on.
        radio->setObjectName(QString::fromLatin1(name) + QString::number(i));
        buttons->addButton(radio, int(i));
        layout->addWidget(radio);
    }
    return group;
}

namespace {

// One row of the preset list: the exact parameter text it stands for, and the caption shown in
// brackets after its preview.
struct TDatePreset {
    const char* Options;
    int TextId; // 0: none
};
// The order here is the row order of FormatList. Rebuild indexes this table with the current row
// and ReadEdit selects a row by its index here, so the list must be filled from this table without
// gaps or sorting.
const TDatePreset kDatePresets[] = {
    {"-f dd.mm.yyyy", 0},   {"-f mm'/'dd'/'yyyy", 0}, {"-f dddddd", 0}, {"-f dd. mmmm yyyy", 0},
    {"-f dd. mmmm", 0},     {"-f mm'/'yyyy", 0},      {"-f yyyy", 0},   {"-f yy", 2410},
    {"-f mmmm", 0},         {"-f mm", 2413},          {"-f m", 2414},   {"-f dddd", 0},
    {"-f dddd t", 0},       {"-f dd", 2411},          {"-f d", 2412},   {"-d", 1292},
    {"-w", 1293},           {"-f tt", 0},             {"-f hh:nn", 0},  {"-f hh:nn am/pm", 0},
};
// Indexed by DtShCombo, and the same positions come back from ShiftUnit as 0..4, so the combo's
// items, this array and that switch must agree. Case matters: 'w' is the Mo-Fr week, 'W' the Mo-Sa
// week.
const char kDateUnits[] = {'D', 'w', 'W', 'M', 'Y'};
// Indexed by TimeShCombo. ShiftUnit returns these positions plus 5, and ReadEdit takes the 5 off
// again.
const char kTimeUnits[] = {'H', 'N', 'S'};

// The unit index of a shift letter: 0..4 date units, 5..7 time units.
int ShiftUnit(QChar c)
{
    // 'D' has no case of its own. It shares the default with unknown letters, so "3x" is read as
    // three days.
    switch (c.unicode()) {
    case 'w': return 1;
    case 'W': return 2;
    case 'M': return 3;
    case 'Y': return 4;
    case 'H': return 5;
    case 'N': return 6;
    case 'S': return 7;
    default: return 0;
    }
}

// Signs count as part of the number, so "-2" is collected as one run and converted with its sign.
bool IsShiftNumberChar(QChar c)
{
    return c == QLatin1Char('+') || c == QLatin1Char('-') || c.isDigit();
}

} // namespace

TDateTimeForm::TDateTimeForm(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("DateTimeForm"));
    SetCaption(1279);
    SetHelp("date");
    SetResizable(true);
    AddTip(1294);
    FormatList = Labeled("PresetLbl", 1295, vdkctl::MakePart<QListWidget>(this, "FormatList"), true);
    for (const TDatePreset& preset : kDatePresets) {
        // A row shows the preset as the host renders it. If the host returns nothing, the raw
        // options are shown instead, so no row is blank.
        QString line = MacroDialogHost().Preview(QStringLiteral("datetime"), QString::fromLatin1(preset.Options));
        if (line.isEmpty())
            line = QString::fromLatin1(preset.Options);
        if (preset.TextId)
            line += QStringLiteral(" (") + vdkctl::GetCaption(preset.TextId) + QLatin1Char(')');
        FormatList->addItem(line);
    }
    FormatEdit = Labeled("FormatLbl", 1296, EditField("FormatEdit"));

    auto* shiftGroup = vdkctl::MakePart<QGroupBox>(this, "ShiftGroup", 1280);
    shiftGroup->setTitle(QStringLiteral("Shift"));
    auto* shiftLayout = new QVBoxLayout(shiftGroup);
    DtShEdit = NewSpin(shiftGroup, "DtShEdit", -999, 999, 0);
    DtShCombo = vdkctl::MakePart<QComboBox>(shiftGroup, "DtShCombo", 1285);
    DtShCombo->addItems({"days", "work days Mo-Fr", "work days Mo-Sa", "months", "years"});
    TimeShEdit = NewSpin(shiftGroup, "TimeShEdit", -999, 999, 0);
    TimeShCombo = vdkctl::MakePart<QComboBox>(shiftGroup, "TimeShCombo", 1281);
    TimeShCombo->addItems({"hours", "minutes", "seconds"});
    const auto row = [this](QWidget* owner, const QList<QWidget*>& parts) {
        return vdkctl::RowOf(owner, parts, vdkctl::Scaled(this, 6));
    };
    shiftLayout->addWidget(row(shiftGroup, {vdkctl::MakeLabel(shiftGroup, "DtShLbl1", 1297), DtShEdit, DtShCombo,
                                            vdkctl::MakeLabel(shiftGroup, "DtShLbl2", 1284)}));
    shiftLayout->addWidget(row(shiftGroup, {vdkctl::MakeLabel(shiftGroup, "TimeShLbl1", 1298), TimeShEdit, TimeShCombo,
                                            vdkctl::MakeLabel(shiftGroup, "TimeShLbl2", 1309)}));
    AddField(shiftGroup);

    auto* roundGroup = vdkctl::MakePart<QGroupBox>(this, "RoundGroup", 1304);
    roundGroup->setTitle(QStringLiteral("Rounding"));
    RoundCheck = vdkctl::MakePart<QCheckBox>(roundGroup, "RoundCheck");
    RoundCombo = vdkctl::MakePart<QComboBox>(roundGroup, "RoundCombo", 1306);
    RoundCombo->addItems({"15 minutes", "30 minutes", "1 hour"});
    PosRoundCheck = vdkctl::MakePart<QCheckBox>(roundGroup, "PosRoundCheck", 1299);
    PosRoundCheck->setText(QStringLiteral("Positive only"));
    // Hiding the box does not switch it off: ReadEdit still checks it for "-rp" and Rebuild still
    // writes the 'p', so a loaded setting survives later changes to other controls.
    PosRoundCheck->setVisible(MacroDialogHost().ShowHidden());
    PosRoundCheck->setEnabled(false);
    auto* roundLayout = new QVBoxLayout(roundGroup);
    roundLayout->addWidget(row(roundGroup, {RoundCheck, vdkctl::MakeLabel(roundGroup, "RoundLbl1", 1305), RoundCombo,
                                            vdkctl::MakeLabel(roundGroup, "RoundLbl2", 1278), PosRoundCheck}));
    AddField(roundGroup);

    auto* previewGroup = vdkctl::MakePart<QGroupBox>(this, "PreviewGroup", 1200);
    previewGroup->setTitle(QStringLiteral("Preview"));
    PreviewLbl = vdkctl::MakeLabel(previewGroup, "PreviewLbl", 0, true);
    (new QVBoxLayout(previewGroup))->addWidget(PreviewLbl);
    AddField(previewGroup);

    // List and fLastFormat are put on the same preset by hand, because selecting a row in code
    // does not emit itemClicked.
    FormatList->setCurrentRow(0);
    fLastFormat = QString::fromLatin1(kDatePresets[0].Options);
    // itemClicked, activated and clicked report user actions, not setCurrentRow, setCurrentIndex
    // or setChecked. ReadEdit can therefore move these controls without starting a Rebuild.
    connect(FormatList, &QListWidget::itemClicked, this, [this] { Rebuild(true); });
    for (TStdSpinEdit* spin : {DtShEdit, TimeShEdit})
        connect(spin, &TStdSpinEdit::Changed, this, [this] { Rebuild(false); });
    for (QComboBox* combo : {DtShCombo, TimeShCombo, RoundCombo})
        connect(combo, &QComboBox::activated, this, [this] { Rebuild(false); });
    for (QCheckBox* check : {RoundCheck, PosRoundCheck})
        connect(check, &QCheckBox::clicked, this, [this] { Rebuild(false); });
    // textEdited fires only for typing and feeds the controls. The textChanged connection below
    // also fires for setText, so the preview follows typed and composed text alike.
    connect(FormatEdit, &QLineEdit::textEdited, this, [this](const QString& text) { ReadEdit(text); });
    connect(FormatEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        PreviewLbl->setText(MacroDialogHost().Preview(QStringLiteral("datetime"), text));
    });
    // Must come after the connections: the first text set here then also fills the preview.
    Rebuild(false);
    setMinimumWidth(400);
}

// Composes the whole line anew from fLastFormat and the controls, replacing whatever stood in the
// edit. With "-d", a shift of 3 days and -2 hours and rounding to 30 minutes the result is "-d -s
// 3D-2H -r 30".
void TDateTimeForm::Rebuild(bool fromList)
{
    if (fWriting)
        return;
    if (fromList) {
        // The row is -1 when a typed format matched no preset, so it is raised to 0 before it
        // indexes the table.
        const int row = std::max(FormatList->currentRow(), 0);
        fLastFormat = QString::fromLatin1(kDatePresets[row].Options);
    }
    QString text = fLastFormat;
    const int dateShift = DtShEdit->Position();
    const int timeShift = TimeShEdit->Position();
    if (dateShift != 0 || timeShift != 0) {
        text += QStringLiteral(" -s ");
        // A zero shift is left out. Date and time parts need no separator, as the unit letter ends
        // each number.
        if (dateShift != 0)
            text += QString::number(dateShift) + QLatin1Char(kDateUnits[std::max(DtShCombo->currentIndex(), 0)]);
        if (timeShift != 0)
            text += QString::number(timeShift) + QLatin1Char(kTimeUnits[std::max(TimeShCombo->currentIndex(), 0)]);
    }
    // The "positive only" choice modifies rounding, so it is available only while rounding is on.
    PosRoundCheck->setEnabled(RoundCheck->isChecked());
    if (RoundCheck->isChecked()) {
        text += QStringLiteral(" -r");
        if (PosRoundCheck->isChecked())
            text += QLatin1Char('p');
        // Same order as the items of RoundCombo. The leading blank separates the number from "-r"
        // or "-rp".
        static const char* const minutes[] = {" 15", " 30", " 60"};
        text += QLatin1String(minutes[std::max(RoundCombo->currentIndex(), 0)]);
    }
    // The guard keeps handlers from answering the dialog's own write. textChanged is not guarded,
    // so the preview is still refreshed.
    fWriting = true;
    FormatEdit->setText(text);
    fWriting = false;
}

// Moves the controls to match the text and leaves the text alone. fWriting is held throughout, so
// a Rebuild set off by a spin field returns at once instead of rewriting the line under the user's
// cursor.
void TDateTimeForm::ReadEdit(const QString& text)
{
    if (fWriting)
        return;
    fWriting = true;
    // The positions in this list are the indexes 0..5 used below. The blank in "-r " keeps it
    // distinct from "-rp ".
    const TDialogOptionsRead read =
        ReadDialogOptions(text, {{QStringLiteral("-f ")}, {QStringLiteral("-d")}, {QStringLiteral("-w")},
                                 {QStringLiteral("-s ")}, {QStringLiteral("-r ")}, {QStringLiteral("-rp ")}});
    // One format applies at a time: the first found in the order -f, -d, -w wins and ends the
    // loop.
    for (int k : {0, 1, 2}) {
        if (!read.Has(k))
            continue;
        // The option word is put back in front of the value, so fLastFormat has the same form as
        // the preset texts. It can then be compared with them and reused by Rebuild as it stands.
        fLastFormat = k == 0 ? QStringLiteral("-f ") + read.Value(0) : (k == 1 ? QStringLiteral("-d") : QStringLiteral("-w"));
        int match = -1;
        for (int i = 0; i < int(std::size(kDatePresets)) && match < 0; ++i)
            if (fLastFormat.compare(QLatin1String(kDatePresets[i].Options), Qt::CaseInsensitive) == 0)
                match = i;
        // A format outside the presets gives -1 and leaves no row selected. The format itself is
        // kept in fLastFormat, so later shift or rounding changes do not lose it.
        FormatList->setCurrentRow(match);
        if (match < 0)
            FormatList->clearSelection();
        break;
    }
    if (read.Has(3)) {
        const QString shift = read.Value(3);
        // One slot per unit, numbered as in ShiftUnit, with zero meaning not given. For "3D-2H"
        // the scan stores 3 in slot 0 and -2 in slot 5. A unit given twice keeps its last number.
        int numbers[8] = {};
        for (qsizetype i = 0; i < shift.size(); ++i) {
            if (!IsShiftNumberChar(shift.at(i)))
                continue;
            qsizetype end = i;
            while (end < shift.size() && IsShiftNumberChar(shift.at(end)))
                ++end;
            bool ok = false;
            const int number = shift.mid(i, end - i).toInt(&ok);
            // A number at the very end has no unit; a sign without digits has no number.
            if (end < shift.size() && ok)
                numbers[ShiftUnit(shift.at(end))] = number;
            // Leaves `i` on the unit letter, and the loop's own increment then steps past it.
            i = end;
        }
        // There is one field pair for dates and one for times, so the highest unit index given
        // wins within each: "1D2M" ends up as 2 months.
        for (int unit = 0; unit < 8; ++unit) {
            if (numbers[unit] == 0)
                continue;
            if (unit < 5) {
                DtShCombo->setCurrentIndex(unit);
                DtShEdit->SetPosition(numbers[unit]);
            } else {
                TimeShCombo->setCurrentIndex(unit - 5);
                TimeShEdit->SetPosition(numbers[unit]);
            }
        }
    }
    for (int k : {4, 5}) {
        if (!read.Has(k))
            continue;
        // Minutes are brought down to the nearest offered step: 45 selects 30 minutes, 90 selects
        // 1 hour. Below 15, rounding is switched off.
        const int m = OptionNumber(read.Value(k), 0);
        RoundCheck->setChecked(m >= 15);
        RoundCombo->setCurrentIndex(m >= 60 ? 2 : m >= 30 ? 1 : 0);
        PosRoundCheck->setChecked(k == 5);
    }
    PosRoundCheck->setEnabled(RoundCheck->isChecked());
    fWriting = false;
}

// Returns the edit line as it stands, not a fresh composition, so typed options that no control
// represents are kept.
QString TDateTimeForm::GetParameters()
{
    return FormatEdit->text();
}

// setText does not emit textEdited, so ReadEdit is called by hand. fWriting must be cleared first,
// or ReadEdit would return without doing anything. An empty value keeps the constructor's
// defaults.
void TDateTimeForm::SetParameters(const QString& value)
{
    if (value.isEmpty())
        return;
    fWriting = true;
    FormatEdit->setText(value);
    fWriting = false;
    ReadEdit(value);
}

namespace {
// Puts a variable name between percent signs, adding only those missing: "PATH", "%PATH" and
// "PATH%" all become "%PATH%". Blank input stays empty.
QString NormalisedVariable(const QString& text)
{
    QString name = text.trimmed();
    if (name.isEmpty())
        return name;
    if (!name.startsWith(QLatin1Char('%')))
        name.prepend(QLatin1Char('%'));
    // The size test covers a lone "%", which is both start and end: it gets a second sign and
    // becomes "%%".
    if (name.size() == 1 || !name.endsWith(QLatin1Char('%')))
        name.append(QLatin1Char('%'));
    return name;
}
} // namespace

TEnvForm::TEnvForm(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("EnvForm"));
    SetCaption(1210);
    SetHelp("env");
    EnvCombo = Labeled("TntLabel1", 1211, ComboField("EnvCombo", true));
    for (const QString& name : QProcessEnvironment::systemEnvironment().keys())
        EnvCombo->addItem(QLatin1Char('%') + name + QLatin1Char('%'));
    PreviewLbl = Labeled("Label1", 1200, vdkctl::MakeLabel(this, "PreviewLbl", 0, true));
    // The handler writes to PreviewLbl, so the label is created first. The text is normalised here
    // just as in GetParameters, so a bare name previews as the variable that will be inserted.
    connect(EnvCombo, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        PreviewLbl->setText(MacroDialogHost().Preview(QStringLiteral("env"), NormalisedVariable(text)));
    });
    EnvCombo->setCurrentIndex(EnvCombo->count() > 0 ? 0 : -1);
}

// Percent signs are added before escaping, so the escape sees the complete value.
QString TEnvForm::GetParameters()
{
    return EscapeMacroValue(NormalisedVariable(FieldText(EnvCombo)));
}

void TEnvForm::SetParameters(const QString& value)
{
    if (!value.isEmpty())
        SetFieldText(EnvCombo, value);
}

TRndForm::TRndForm(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("RndForm"));
    SetCaption(1245);
    SetHelp("rnd");
    AddTip(1246);
    // The upper bound is the largest 32-bit signed int, and the lower bound keeps zero and
    // negative numbers out.
    ValueEdit = AddField(NewSpin(this, "ValueEdit", 1, 2147483647, 1));
}

QString TRndForm::GetParameters()
{
    return QString::number(ValueEdit->Position());
}

void TRndForm::SetParameters(const QString& value)
{
    if (!value.isEmpty())
        ValueEdit->SetPosition(OptionNumber(value.trimmed(), 100));
}

TAscForm::TAscForm(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("AscForm"));
    SetCaption(1205);
    SetHelp("asc");
    AddTip(1207);
    CharCombo = Labeled("CharLbl", 1206, ComboField("CharCombo", true));
    CharCombo->setMaxVisibleItems(20);
    // One UTF-16 unit is all the command takes. The limit also cuts the text of a chosen list
    // item, which the activated handler below makes good.
    CharCombo->lineEdit()->setMaxLength(1);
    // Each item shows code and character, such as "65  A", and carries the code as its data.
    for (int code = 33; code <= 255; ++code)
        CharCombo->addItem(QString::number(code) + QStringLiteral("  ") + QChar(char16_t(code)), code);
    CharCombo->setCurrentIndex(-1);
    // The list shows codes; the field keeps the character alone.
    connect(CharCombo, &QComboBox::activated, this,
            [this](int index) { CharCombo->setEditText(QChar(char16_t(CharCombo->itemData(index).toInt()))); });
}

QString TAscForm::GetParameters()
{
    const QString text = CharCombo->currentText();
    // The command inserts the UTF-16 unit it is given: the character's own code, not a code page's.
    if (text.isEmpty() || text.at(0).isSurrogate())
        return {};
    return QString::number(text.at(0).unicode());
}

void TAscForm::SetParameters(const QString& value)
{
    if (value.isEmpty())
        return;
    const int code = OptionNumber(value, 33);
    // The mask keeps the low 16 bits, so the value fits one UTF-16 unit: 65601 becomes 65, the
    // letter A.
    CharCombo->setEditText(QString(QChar(char16_t(quint32(code) & 0xFFFF))));
}

TInputMForm::TInputMForm(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("InputMForm"));
    SetCaption(1220);
    SetHelp("input");
    SetResizable(true);
    AddTip(1219);
    DescEdit = Labeled("HeadLbl", 1221, EditField("DescEdit"));
    DefEdit = Labeled("DefLbl", 1222, MemoField("DefEdit", 4), true);
    SingleCheck = AddField(NewCheck("SingleCheck", 1223, "Single line"));
    // A heading is required before the dialog can be accepted. Loading one through SetParameters
    // changes the text too and so enables the button.
    connect(DescEdit, &QLineEdit::textChanged, this, [this] { OKBtn->setEnabled(!DescEdit->text().isEmpty()); });
    // A single-line default shrinks the memo's minimum height and hides its scroll bar. The dialog
    // is rearranged only when already visible, since SetParameters may toggle the box before it is
    // shown.
    connect(SingleCheck, &QCheckBox::toggled, this, [this](bool single) {
        DefEdit->setVerticalScrollBarPolicy(single ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
        DefEdit->setMinimumHeight(vdkctl::Scaled(this, single ? 21 : 90));
        if (isVisible())
            Arrange();
    });
    // The heading starts empty and has emitted no change yet, so the button's first state is set
    // by hand.
    OKBtn->setEnabled(false);
}

QString TInputMForm::GetParameters()
{
    return TParamWriter()
        .Part(QStringLiteral("-head"), FieldText(DescEdit))
        .Part(QStringLiteral("-def"), FieldText(DefEdit))
        .Flag(QStringLiteral("-single"), SingleCheck->isChecked())
        .Text();
}

// Has no early return for an empty value: the box is set or cleared by whether "-single" is
// present, so a value without it unchecks the box.
void TInputMForm::SetParameters(const QString& value)
{
    const TDialogOptionsRead read =
        ReadDialogOptions(value, {{QStringLiteral("-head"), TOptionValue::Raw}, {QStringLiteral("-def"), TOptionValue::Raw},
                                  {QStringLiteral("-single"), TOptionValue::Flag}});
    SetFieldText(DescEdit, read.Value(0));
    SetFieldText(DefEdit, read.Value(1));
    SingleCheck->setChecked(read.Has(2));
}

TSleepForm::TSleepForm(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("SleepForm"));
    SetCaption(1270);
    SetHelp("sleep");
    AddLabel("Label2", 1272);
    // The spin limits the pause to 1..10000 and starts at 3000, the same number SetParameters
    // passes as its second argument to OptionNumber.
    ValueEdit = NewSpin(this, "ValueEdit", 1, 10000, 3000);
    AddField(Row({ValueEdit, vdkctl::MakeLabel(this, "msLbl", 1271)}, {1, 0}));
}

QString TSleepForm::GetParameters()
{
    return QString::number(ValueEdit->Position());
}

void TSleepForm::SetParameters(const QString& value)
{
    if (!value.isEmpty())
        ValueEdit->SetPosition(OptionNumber(value.trimmed(), 3000));
}

TClipboardForm::TClipboardForm(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("ClipboardForm"));
    SetCaption(1300);
    SetHelp("clipboard");
    // NewRadioGroup fills the ActGroup member during this call, so the buttons can be reached by
    // id on the next line.
    AddField(NewRadioGroup(this, "ActGroup", 1301, "Action", {"Copy", "Paste"}, ActGroup));
    ActGroup->button(1)->setChecked(true);
}

QString TClipboardForm::GetParameters()
{
    return ActGroup->checkedId() == 0 ? QStringLiteral("-copy") : QStringLiteral("-paste");
}

// Only "-copy", in any case and with blanks around it ignored, selects Copy. Any other value, an
// empty one included, selects Paste.
void TClipboardForm::SetParameters(const QString& value)
{
    const bool copy = value.trimmed().compare(QStringLiteral("-copy"), Qt::CaseInsensitive) == 0;
    ActGroup->button(copy ? 0 : 1)->setChecked(true);
}

TPasteOptsForm::TPasteOptsForm(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("PasteOptsForm"));
    SetCaption(1320);
    SetHelp("pasteoptions");
    AddTip(1326);
    AddField(NewRadioGroup(this, "ActGroup", 1321, "Method", {"Automatic", "Key-by-Key", "Clipboard"}, ActGroup));
    ActGroup->button(0)->setChecked(true);
    DelayEdit = NewSpin(this, "DelayEdit", 0, 500, 0);
    AddField(Row({vdkctl::MakeLabel(this, "DelayLbl", 1325), DelayEdit, vdkctl::MakeLabel(this, "msLbl", 1271)}));
}

// The defaults, delay 0 and Automatic, are handed to the writer as empty strings. The other two
// methods are written as "kbk" and "cb", the words SetParameters looks for.
QString TPasteOptsForm::GetParameters()
{
    const int method = ActGroup->checkedId();
    return TParamWriter()
        .Plain(QStringLiteral("-pastespeed"), DelayEdit->Position() > 0 ? QString::number(DelayEdit->Position()) : QString())
        .Plain(QStringLiteral("-method"), method == 1 ? QStringLiteral("kbk") : method == 2 ? QStringLiteral("cb") : QString())
        .Text();
}

void TPasteOptsForm::SetParameters(const QString& value)
{
    const TDialogOptionsRead read =
        ReadDialogOptions(value, {{QStringLiteral("-pastespeed")}, {QStringLiteral("-method")}});
    if (read.Has(0))
        DelayEdit->SetPosition(OptionNumber(read.Value(0), 0));
    // An absent or unknown method leaves the checked button alone, which is Automatic in a newly
    // built dialog.
    if (read.Value(1).compare(QStringLiteral("kbk"), Qt::CaseInsensitive) == 0)
        ActGroup->button(1)->setChecked(true);
    else if (read.Value(1).compare(QStringLiteral("cb"), Qt::CaseInsensitive) == 0)
        ActGroup->button(2)->setChecked(true);
}

TLDAPForm::TLDAPForm(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("LDAPForm"));
    SetCaption(1370);
    SetHelp("adldap");
    ParamCombo = Labeled("TntLabel1", 1371, ComboField("ParamCombo", true));
    // The bound leaves the table's last attribute out of the list, and adds nothing when the table
    // has fewer than two entries.
    for (int i = 0; i + 1 < GetLdapAttributeCount(); ++i)
        ParamCombo->addItem(vdkctl::GetCaption(GetLdapCaptionId(i)), GetLdapAttribute(i));
    // Clears the choice made by filling the list, so the field starts empty. It comes before the
    // connections and so asks for no preview.
    ParamCombo->setCurrentIndex(-1);
    PreviewLbl = Labeled("Label1", 1200, vdkctl::MakeLabel(this, "PreviewLbl", 0, true));
    // The list shows captions; the field keeps the attribute's name.
    connect(ParamCombo, &QComboBox::activated, this,
            [this](int index) { ParamCombo->setEditText(ParamCombo->itemData(index).toString()); });
    // Choosing an item first puts its caption in the field and then its attribute name, so the
    // preview ends on the name. An empty field clears the preview without asking the host.
    connect(ParamCombo, &QComboBox::editTextChanged, this, [this](const QString& text) {
        PreviewLbl->setText(text.isEmpty() ? QString() : MacroDialogHost().Preview(QStringLiteral("adldap"), text));
    });
}

QString TLDAPForm::GetParameters()
{
    return EscapeMacroValue(FieldText(ParamCombo));
}

void TLDAPForm::SetParameters(const QString& value)
{
    if (!value.isEmpty())
        SetFieldText(ParamCombo, value);
}

namespace {
// The first 35 names match the items of KeysCombo one for one: the combo shows "PageDown", the
// command gets "PGDN". A new key must go to the same position in both lists, and kListedKeys must
// grow with them.
const char* const kKeyNames[] = {"",    "F1",    "F2",   "F3",   "F4",   "F5",    "F6",      "F7",    "F8",  "F9",
                                 "F10", "F11",   "F12",  "F13",  "F14",  "F15",   "F16",     "INS",   "HOME", "END",
                                 "PGDN", "PGUP", "BKSP", "TAB",  "BREAK", "DEL",  "LEFT",    "RIGHT", "UP",  "DOWN",
                                 "ENTER", "ESC", "STANDBY", "PRTSC", "SPACE", "LMB", "MMB", "RMB"};
constexpr int kListedKeys = 35; // the reader also knows the three mouse names behind them
} // namespace

TSimKeyForm::TSimKeyForm(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("SimKeyForm"));
    SetCaption(1260);
    SetHelp("key");
    ModCombo = Labeled("Label1", 1261, ComboField("ModCombo", false));
    // The blank first item means no modifier and shifts the others by one: combo index 1 is row 0
    // of ModifierRows.
    ModCombo->addItem(QString());
    for (const TModifierRow& row : ModifierRows)
        ModCombo->addItem(QString::fromLatin1(row.Caption));
    ModCombo->setMaxVisibleItems(14);
    KeysCombo = Labeled("Label4", 1262, ComboField("KeysCombo", false));
    KeysCombo->addItems({"", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13", "F14",
                         "F15", "F16", "Insert", "Home", "End", "PageDown", "PageUp", "Backspace", "Tab", "Break",
                         "Del", "Left", "Right", "Up", "Down", "Enter", "Esc", "Standby", "PrintScreen", "Space"});
    CharsEdit = Labeled("Label2", 1263, EditField("CharsEdit"));
    CountEdit = Labeled("Label3", 1264, NewSpin(this, "CountEdit", 1, 2147483647, 1));
    // Connected last because UpdateEnabled uses both KeysCombo and CharsEdit, and filling the
    // combo already changes its index.
    connect(KeysCombo, &QComboBox::currentIndexChanged, this, &TSimKeyForm::UpdateEnabled);
    connect(CharsEdit, &QLineEdit::textChanged, this, &TSimKeyForm::UpdateEnabled);
}

// Key and characters exclude each other: text in CharsEdit disables the key list, and a chosen key
// disables CharsEdit. Clearing one makes the other available again.
void TSimKeyForm::UpdateEnabled()
{
    KeysCombo->setEnabled(CharsEdit->text().isEmpty());
    CharsEdit->setEnabled(KeysCombo->currentIndex() <= 0);
}

QString TSimKeyForm::GetParameters()
{
    // A disabled key list means characters were typed, so its selection is ignored and the
    // characters are used.
    const int key = KeysCombo->isEnabled() ? std::max(KeysCombo->currentIndex(), 0) : 0;
    // A count of 1 is the default and is not written.
    const QString count =
        CountEdit->Position() >= 2 ? QStringLiteral(" -count ") + QString::number(CountEdit->Position()) : QString();
    const QString chars = CharsEdit->text();
    const int modifier = ModCombo->currentIndex() - 1;
    // Without a modifier the key name stands bare, as in "F5 -count 3". With nothing chosen the
    // result is empty, whatever the count.
    if (modifier < 0) {
        if (key > 0)
            return QString::fromLatin1(kKeyNames[key]) + count;
        // Characters alone type through the key that stands for no key, so they are not lost.
        return chars.isEmpty() ? QString() : QStringLiteral("NONE -chars ") + EscapeMacroValue(chars) + count;
    }
    // Inside a modifier the key needs its own braces: F5 three times is wrapped as "{#F5 -count
    // 3}". SetParameters relies on this shape when it skips two characters and drops the last.
    if (key > 0)
        return WrapModifier(modifier, QStringLiteral("{#") + QString::fromLatin1(kKeyNames[key]) + count + QLatin1Char('}'));
    if (!chars.isEmpty())
        return WrapModifier(modifier, QStringLiteral("-chars ") + EscapeMacroValue(chars) + count);
    // A modifier alone is still valid and is wrapped around empty text.
    return WrapModifier(modifier, QString());
}

void TSimKeyForm::SetParameters(const QString& value)
{
    if (value.isEmpty())
        return;
    QString text = value;
    const int modifier = UnwrapModifier(text);
    ModCombo->setCurrentIndex(modifier + 1);
    // Skips the "{#" that GetParameters puts before a key inside a modifier.
    const qsizetype from = modifier >= 0 ? 2 : 0;
    // Runs backwards so that longer names come before their prefixes: going up, "F12" would match
    // "F1" first. It stops at 1, because the empty name at 0 would match any text.
    for (int key = int(std::size(kKeyNames)) - 1; key >= 1; --key) {
        const QString name = QString::fromLatin1(kKeyNames[key]);
        if (!text.mid(from).startsWith(name, Qt::CaseInsensitive))
            continue;
        if (key < kListedKeys)
            KeysCombo->setCurrentIndex(key);
        // Leaves just the options. For "{#F5 -count 3}" this gives " -count 3}", and the chop
        // below removes the closing brace.
        text = text.mid(from + name.size());
        if (modifier >= 0)
            text.chop(1);
        break;
    }
    // The count takes its separating blank along, so the characters keep exactly what was typed.
    const TDialogOptionsRead read = ReadDialogOptions(
        text, {{QStringLiteral("-chars "), TOptionValue::Raw}, {QStringLiteral("-count "), TOptionValue::Raw}});
    if (read.Has(0))
        SetFieldText(CharsEdit, read.Value(0));
    if (read.Has(1))
        CountEdit->SetPosition(OptionNumber(read.Value(1), 1));
    UpdateEnabled();
}

} // namespace vdkmacro
