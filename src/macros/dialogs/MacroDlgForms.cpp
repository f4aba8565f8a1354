/*
 * Turns the fields of the form-element dialogs into command option text and back. Each constructor
 * builds its rows top to bottom; GetParameters then collects the fields in a TParamWriter, and
 * SetParameters parses such text and fills the same fields. Typed text is quoted and then escaped
 * on its way out, and item lists travel as one value with bars between the lines. Both directions
 * share the option names below, and a reader fetches its results by their place in the option list
 * it passed, so that list and the numbers after it must change together.
 */
#include "macros/dialogs/MacroDlgForms.h"

#include "controls/DialogParts.h"
#include "controls/StdSpinEdit.h"
#include "macros/dialogs/MacroDlgText.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace vdkmacro {

namespace {

const QString kText = QStringLiteral("-text");
const QString kHint = QStringLiteral("-hint");
const QString kLink = QStringLiteral("-link");
const QString kDef = QStringLiteral("-def");
const QString kVals = QStringLiteral("-vals");
const QString kItems = QStringLiteral("-items");
const QString kSingle = QStringLiteral("-single");
const QString kRequired = QStringLiteral("-required");

// A form element's value as the run-time form reads it back.
QString FormValue(const QWidget* field, int maxLength = -1)
{
    // The order matters: cutting comes first, so the limit counts the characters of the field and
    // the cut can't fall inside a quote or an escape added afterwards. Escaping comes last because
    // it has to cover what quoting added.
    QString value = FieldText(field);
    // A negative limit means no limit. With 64, a text of 70 characters keeps its first 64, while
    // a shorter one is left as it is.
    if (maxLength >= 0)
        value.truncate(maxLength);
    return EscapeMacroValue(QuoteFormValue(value));
}

// The two switches are fixed here so that all the dialogs below parse their text in the same way.
TDialogOptionsRead ReadFormOptions(const QString& text, const QList<TDialogOption>& options)
{
    return ReadDialogOptions(text, options, false, true);
}

// Opens a bar-separated list for a memo, one entry a line: "a|b" becomes two lines. It works on a
// copy because replace changes the string in place.
QString Lines(const QString& value)
{
    QString lines = value;
    return lines.replace(QLatin1Char('|'), QLatin1Char('\n'));
}

// Reverse of Lines. Windows line ends are folded first, or a carriage return would stay in front
// of each bar. Empty lines survive, "a", "" and "b" giving "a||b", so entries keep their line
// numbers and items stay level with their values.
QString Bars(const QWidget* memo)
{
    QString text = FieldText(memo);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.replace(QLatin1Char('\n'), QLatin1Char('|'));
}

} // namespace

TMacroDlgForm::TMacroDlgForm(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("MacroDlgForm"));
    SetCaption(1710);
    SetHelp("form");
    AddLabel("TextLbl", 1711);
    TextEdit = AddField(EditField("TextEdit"));
    AddLabel("WidthLbl", 1712);
    WidthEdit = NewSpin(this, "WidthEdit", 0, 1280, 0);
    AddField(Row({WidthEdit, vdkctl::MakeLabel(this, "NoteLbl", 1713)}));
}

QString TMacroDlgForm::GetParameters()
{
    // At 249 an empty value is handed to the writer, at 250 the text "250".
    const int width = WidthEdit->Position();
    // The form keeps its own width for anything narrower than 250.
    return TParamWriter()
        .Plain(kText, FormValue(TextEdit, 64))
        .Plain(QStringLiteral("-width"), width >= 250 ? QString::number(width) : QString())
        .Text();
}

void TMacroDlgForm::SetParameters(const QString& value)
{
    const TDialogOptionsRead read = ReadFormOptions(value, {{kText}, {QStringLiteral("-width")}});
    SetFieldText(TextEdit, read.Value(0));
    // Without the option the spin box keeps the number it already shows. A narrow width such as
    // 100 can be displayed, but GetParameters won't write it again.
    if (read.Has(1))
        WidthEdit->SetPosition(OptionNumber(read.Value(1), 0));
}

TMacroDlgLabel::TMacroDlgLabel(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("MacroDlgLabel"));
    SetCaption(1720);
    SetHelp("form");
    AddLabel("TextLbl", 1700);
    TextEdit = AddField(EditField("TextEdit"));
    AddLabel("LinkLbl", 1721);
    LinkEdit = AddField(EditField("LinkEdit"));
    AddLabel("HintLbl", 1703);
    HintEdit = AddField(EditField("HintEdit"));
    // OK follows the text with every change, so a label can't be confirmed without one. Only
    // emptiness counts: a single blank is enough.
    connect(TextEdit, &QLineEdit::textChanged, this, [this] { OKBtn->setEnabled(!TextEdit->text().isEmpty()); });
    // The empty field of a new dialog has sent no change signal yet, so the starting state is set
    // by hand.
    OKBtn->setEnabled(false);
}

QString TMacroDlgLabel::GetParameters()
{
    return TParamWriter()
        .Plain(kText, FormValue(TextEdit, 256))
        .Plain(kLink, FormValue(LinkEdit))
        .Plain(kHint, FormValue(HintEdit))
        .Text();
}

void TMacroDlgLabel::SetParameters(const QString& value)
{
    // Place 1 is the hint and place 2 the link here, although GetParameters writes the link first.
    const TDialogOptionsRead read = ReadFormOptions(
        value, {{kText, TOptionValue::Raw}, {kHint, TOptionValue::Raw}, {kLink, TOptionValue::Raw}});
    SetFieldText(TextEdit, read.Value(0));
    SetFieldText(HintEdit, read.Value(1));
    SetFieldText(LinkEdit, read.Value(2));
    // Set directly, since a field that was empty and stays empty sends no change signal.
    OKBtn->setEnabled(!TextEdit->text().isEmpty());
}

TMacroDlgEdit::TMacroDlgEdit(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("MacroDlgEdit"));
    SetCaption(1730);
    SetHelp("form");
    AddLabel("TextLbl", 1700);
    TextEdit = AddField(EditField("TextEdit"));
    AddLabel("DefLbl", 1702);
    DefMemo = AddField(MemoField("DefMemo", 3));
    AddLabel("HintLbl", 1703);
    HintEdit = AddField(EditField("HintEdit"));
    SingleCheck = NewCheck("SingleCheck", 1732, "Single line");
    ReqCheck = NewCheck("ReqCheck", 1701, "Required");
    AddField(Row({SingleCheck, ReqCheck}));
}

QString TMacroDlgEdit::GetParameters()
{
    // Only the caption is cut, at 256 characters; hint and default text go out in full length.
    // Line breaks in the default text are not turned into bars, as it is one value and not a list.
    return TParamWriter()
        .Plain(kText, FormValue(TextEdit, 256))
        .Plain(kHint, FormValue(HintEdit))
        .Plain(kDef, FormValue(DefMemo))
        .Flag(kSingle, SingleCheck->isChecked())
        .Flag(kRequired, ReqCheck->isChecked())
        .Text();
}

void TMacroDlgEdit::SetParameters(const QString& value)
{
    const TDialogOptionsRead read =
        ReadFormOptions(value, {{kText, TOptionValue::Raw}, {kHint, TOptionValue::Raw}, {kDef, TOptionValue::Raw},
                                {kSingle, TOptionValue::Flag}, {kRequired, TOptionValue::Flag}});
    SetFieldText(TextEdit, read.Value(0));
    SetFieldText(HintEdit, read.Value(1));
    SetFieldText(DefMemo, read.Value(2));
    // Presence alone decides, so a missing flag also clears a box that was ticked before.
    SingleCheck->setChecked(read.Has(3));
    ReqCheck->setChecked(read.Has(4));
}

TMacroDlgCheckbox::TMacroDlgCheckbox(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("MacroDlgCheckbox"));
    SetCaption(1740);
    SetHelp("form");
    AddLabel("TextLbl", 1700);
    TextEdit = AddField(EditField("TextEdit"));
    AddLabel("HintLbl", 1703);
    HintEdit = AddField(EditField("HintEdit"));
    AddLabel("CheckedLbl", 1741);
    CheckedMemo = AddField(MemoField("CheckedMemo", 2));
    AddLabel("UncheckedLbl", 1742);
    UncheckedMemo = AddField(MemoField("UncheckedMemo", 2));
    DefCheck = AddField(NewCheck("DefCheck", 1743, "Default"));
}

QString TMacroDlgCheckbox::GetParameters()
{
    const QString checked = FieldText(CheckedMemo);
    const QString unchecked = FieldText(UncheckedMemo);
    QString vals;
    // The bar is written only when there is an unchecked value: "yes" and "no" give "yes|no",
    // "yes" alone gives "yes". An empty checked value still gets its bar, as in "|no", which keeps
    // "no" in second place.
    if (!unchecked.isEmpty())
        vals = checked + QLatin1Char('|') + unchecked;
    else
        vals = checked;
    // The two values are quoted as one joined string. The default is written as a flag with its
    // word in the name, and SetParameters looks for "-def" alone.
    return TParamWriter()
        .Plain(kText, FormValue(TextEdit, 256))
        .Plain(kHint, FormValue(HintEdit))
        .Plain(kVals, EscapeMacroValue(QuoteFormValue(vals)))
        .Flag(QStringLiteral("-def True"), DefCheck->isChecked())
        .Text();
}

void TMacroDlgCheckbox::SetParameters(const QString& value)
{
    const TDialogOptionsRead read =
        ReadFormOptions(value, {{kText, TOptionValue::Raw}, {kHint, TOptionValue::Raw}, {kVals, TOptionValue::Raw},
                                {kDef, TOptionValue::Flag}});
    SetFieldText(TextEdit, read.Value(0));
    SetFieldText(HintEdit, read.Value(1));
    const QString vals = read.Value(2);
    // Splits at the first bar, so "yes|no" fills both memos and "|no" only the second. Without a
    // bar the whole value belongs to the checked state and the other memo is emptied.
    const qsizetype bar = vals.indexOf(QLatin1Char('|'));
    SetFieldText(CheckedMemo, bar < 0 ? vals : vals.left(bar));
    SetFieldText(UncheckedMemo, bar < 0 ? QString() : vals.mid(bar + 1));
    DefCheck->setChecked(read.Has(3));
}

// Runs before the constructors of the derived dialogs, so the rows they add for the default come
// below the two lists.
TMacroDlgItemList::TMacroDlgItemList(const char* name, int caption, QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QLatin1String(name));
    SetCaption(caption);
    SetHelp("form");
    SetResizable(true);
    AddLabel("TextLbl", 1700);
    TextEdit = AddField(EditField("TextEdit"));
    AddLabel("HintLbl", 1703);
    HintEdit = AddField(EditField("HintEdit"));
    ItemsMemo = MemoField("ItemsMemo", 6);
    ValMemo = MemoField("ValMemo", 6);
    // A wrapped entry would look like two and push the items out of line with the values beside
    // them.
    for (QPlainTextEdit* memo : {ItemsMemo, ValMemo})
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    AddRow(Row({vdkctl::MakeLabel(this, "ItemsLbl", 1751), vdkctl::MakeLabel(this, "ValLbl", 1752)}, {1, 1}),
           TStackRow::Label);
    AddField(Row({ItemsMemo, ValMemo}, {1, 1}), true);
}

TMacroDlgRadio::TMacroDlgRadio(QWidget* parent) : TMacroDlgItemList("MacroDlgRadio", 6803, parent)
{
    AddLabel("DefLbl", 6804);
    DefEdit = AddField(NewSpin(this, "DefEdit", 0, 999, 0));
    setMinimumWidth(376);
    resize(376, 392);
}

QString TMacroDlgRadio::GetParameters()
{
    // Shifts from the dialog's count to the command's: 1 is written as "0", 3 as "2", and 0 hands
    // over an empty value.
    const int selected = DefEdit->Position();
    return TParamWriter()
        .Plain(kText, FormValue(TextEdit, 256))
        .Plain(kHint, FormValue(HintEdit))
        .Plain(kItems, EscapeMacroValue(QuoteFormValue(Bars(ItemsMemo))))
        .Plain(kVals, EscapeMacroValue(QuoteFormValue(Bars(ValMemo))))
        .Plain(kDef, selected > 0 ? QString::number(selected - 1) : QString())
        .Text();
}

void TMacroDlgRadio::SetParameters(const QString& value)
{
    const TDialogOptionsRead read =
        ReadFormOptions(value, {{kText, TOptionValue::Raw}, {kHint, TOptionValue::Raw}, {kItems, TOptionValue::Raw},
                                {kDef, TOptionValue::Raw}, {kVals, TOptionValue::Raw}});
    SetFieldText(TextEdit, read.Value(0));
    SetFieldText(HintEdit, read.Value(1));
    SetFieldText(ItemsMemo, Lines(read.Value(2)));
    bool number = false;
    // The flag tells a real "0", which selects the first item, from missing or unreadable text,
    // for which toInt also returns 0. So "0" shows 1, "2" shows 3, and "x" or "-1" shows 0 for
    // none.
    const int index = read.Value(3).trimmed().toInt(&number);
    DefEdit->SetPosition(number && index >= 0 ? index + 1 : 0);
    SetFieldText(ValMemo, Lines(read.Value(4)));
}

TMacroDlgCombo::TMacroDlgCombo(QWidget* parent) : TMacroDlgItemList("MacroDlgCombo", 1750, parent)
{
    AddLabel("DefLbl", 1702);
    DefEdit = AddField(EditField("DefEdit"));
    ReqCheck = AddField(NewCheck("ReqCheck", 1701, "Required"));
    setMinimumWidth(376);
    resize(376, 392);
}

QString TMacroDlgCombo::GetParameters()
{
    // The default is passed on as text here, not as a position as in the radio dialog, and it
    // isn't compared with the items.
    return TParamWriter()
        .Plain(kText, FormValue(TextEdit, 256))
        .Plain(kHint, FormValue(HintEdit))
        .Plain(kItems, EscapeMacroValue(QuoteFormValue(Bars(ItemsMemo))))
        .Plain(kVals, EscapeMacroValue(QuoteFormValue(Bars(ValMemo))))
        .Plain(kDef, FormValue(DefEdit))
        .Flag(kRequired, ReqCheck->isChecked())
        .Text();
}

void TMacroDlgCombo::SetParameters(const QString& value)
{
    // The values are last in this list, at place 5, though they are written before the default;
    // the default is at 3 and the flag at 4.
    const TDialogOptionsRead read =
        ReadFormOptions(value, {{kText, TOptionValue::Raw}, {kHint, TOptionValue::Raw}, {kItems, TOptionValue::Raw},
                                {kDef, TOptionValue::Raw}, {kRequired, TOptionValue::Flag}, {kVals, TOptionValue::Raw}});
    SetFieldText(TextEdit, read.Value(0));
    SetFieldText(HintEdit, read.Value(1));
    SetFieldText(ItemsMemo, Lines(read.Value(2)));
    SetFieldText(DefEdit, read.Value(3));
    ReqCheck->setChecked(read.Has(4));
    SetFieldText(ValMemo, Lines(read.Value(5)));
}

} // namespace vdkmacro
