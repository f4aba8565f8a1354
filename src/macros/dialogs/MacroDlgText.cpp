/*
 * Holds the dialogs for text operations and NewSpin, the number field that other dialogs build on
 * too. Their parameter texts start with the main text, without a keyword, and named options
 * follow. Reading cuts the options out and takes the remainder as the main text, so the blank
 * between the two must be handled with care: it is either part of the keyword or removed
 * afterwards. Otherwise the text would gain a blank with every round through the dialog.
 */
#include "macros/dialogs/MacroDlgText.h"

#include "controls/DialogLayout.h"
#include "controls/DialogParts.h"
#include "controls/StdSpinEdit.h"
#include "macros/dialogs/MacroDialogHost.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace vdkmacro {

// Makes a number field with its range set before the starting position. The callers pass a def
// between min and max. The minimum width can be raised afterwards, as the address dialog does.
TStdSpinEdit* NewSpin(QWidget* parent, const char* name, int min, int max, int def)
{
    auto* spin = vdkctl::MakePart<TStdSpinEdit>(parent, name);
    spin->SetMin(min);
    spin->SetMax(max);
    spin->SetDefaultValue(def);
    spin->SetPosition(def);
    // A spin edit beside a label in a row has no width of its own to ask for.
    spin->setMinimumWidth(vdkctl::Scaled(parent, 70));
    return spin;
}

namespace {
// Used where a text is put together with + instead of TParamWriter, so the escaping has to be done
// for each field by hand.
QString Text(const QWidget* field)
{
    return EscapeMacroValue(FieldText(field));
}
} // namespace

// Sets no window caption of its own and keeps the label in a member.
TMacroDlgText::TMacroDlgText(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("MacroDlgText"));
    SetHelp("stringoperations");
    SetResizable(true);
    TextLbl = AddLabel("TextLbl", 1476);
    StrEdit = AddField(MemoField("StrEdit", 6), true);
    setMinimumWidth(272);
}

QString TMacroDlgText::GetParameters()
{
    return Text(StrEdit);
}

void TMacroDlgText::SetParameters(const QString& value)
{
    // An empty value leaves the text in the field untouched.
    if (!value.isEmpty())
        SetFieldText(StrEdit, value);
}

TMacroDlgTextCopy::TMacroDlgTextCopy(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("MacroDlgTextCopy"));
    SetCaption(1490);
    SetHelp("stringoperations");
    AddLabel("TextLbl", 1492);
    StrEdit = AddField(MemoField("StrEdit", 3));
    FromEdit = NewSpin(this, "FromEdit", 1, 2147483647, 1);
    CountEdit = NewSpin(this, "CountEdit", 1, 2147483647, 1);
    // The labels form a row of their own above the numbers. Both rows use the same proportions, 1
    // to 1, so each label stands over its field.
    auto* labels = Row({vdkctl::MakeLabel(this, "FromLbl", 1493), vdkctl::MakeLabel(this, "CountLbl", 1494)}, {1, 1});
    AddRow(labels, TStackRow::Label);
    AddField(Row({FromEdit, CountEdit}, {1, 1}));
}

QString TMacroDlgTextCopy::GetParameters()
{
    // Both numbers are written even at their starting values: "abc" gives "abc -from 1 -count 1".
    return Text(StrEdit) + QStringLiteral(" -from ") + QString::number(FromEdit->Position())
        + QStringLiteral(" -count ") + QString::number(CountEdit->Position());
}

void TMacroDlgTextCopy::SetParameters(const QString& value)
{
    const TDialogOptionsRead read = ReadDialogOptions(
        value, {{QStringLiteral("-from")}, {QStringLiteral("-count")}, {QStringLiteral(" -tod")}, {QStringLiteral(" -to")}});
    // Without -from the field keeps its number. A value that is no number falls back to 1, the
    // lowest position allowed.
    if (read.Has(0))
        FromEdit->SetPosition(OptionNumber(read.Value(0), 1));
    // The count, then the ends the dialog never writes, as they stand: the leftmost wins.
    for (int k : {1, 2, 3})
        if (read.Has(k))
            CountEdit->SetPosition(OptionNumber(read.Value(k), 1));
    QString text = read.Rest;
    // The keyword -from has no blank of its own, so "abc -from 2" leaves "abc " with the separator
    // at its end. One blank goes and no more, as others belong to the text; without an option the
    // last blank is the user's too.
    if (text.endsWith(QLatin1Char(' ')) && read.Found.contains(true))
        text.chop(1);
    SetFieldText(StrEdit, text);
}

TMacroDlgTextPos::TMacroDlgTextPos(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("MacroDlgTextPos"));
    SetCaption(1495);
    SetHelp("stringoperations");
    AddLabel("TextLbl", 1497);
    StrEdit = AddField(MemoField("StrEdit", 3));
    AddLabel("SubLbl", 1498);
    SubStrEdit = AddField(MemoField("SubStrEdit", 2));
}

QString TMacroDlgTextPos::GetParameters()
{
    // The part searched for comes last, so its own blanks at the end can be kept.
    return Text(StrEdit) + QStringLiteral(" -substr ") + Text(SubStrEdit);
}

void TMacroDlgTextPos::SetParameters(const QString& value)
{
    // The keyword carries a blank on both sides, and the value runs unchanged to the end.
    const QString keyword = QStringLiteral(" -substr ");
    const TDialogOptionsRead read = ReadDialogOptions(value, {{keyword}});
    SetFieldText(StrEdit, read.Rest);
    // With a single option, Rest is what stands before the keyword, and its length gives the place
    // of the value. In "abc -substr b " that is 3 + 9 = 12, so "b " is taken with its last blank.
    if (read.Has(0))
        SetFieldText(SubStrEdit, value.mid(read.Rest.size() + keyword.size()));
}

TMacroDlgTextReplace::TMacroDlgTextReplace(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("MacroDlgTextReplace"));
    SetCaption(1500);
    SetHelp("stringoperations");
    AddLabel("TextLbl", 1502);
    StrEdit = AddField(MemoField("StrEdit", 3));
    AddLabel("OldLbl", 1503);
    OldEdit = AddField(EditField("OldEdit"));
    AddLabel("NewLbl", 1504);
    NewEdit = AddField(EditField("NewEdit"));
}

QString TMacroDlgTextReplace::GetParameters()
{
    // The three parts are written even when empty; an empty new text stands for removing the old
    // one.
    return Text(StrEdit) + QStringLiteral(" -oldtext ") + Text(OldEdit) + QStringLiteral(" -newtext ")
        + Text(NewEdit);
}

void TMacroDlgTextReplace::SetParameters(const QString& value)
{
    // Values unchanged from behind the keyword's separating blank; the cut takes the leading blank.
    const TDialogOptionsRead read = ReadDialogOptions(
        value, {{QStringLiteral(" -oldtext"), TOptionValue::Raw}, {QStringLiteral(" -newtext"), TOptionValue::Raw}});
    // "aXb -oldtext X -newtext Y" gives "aXb", "X" and "Y". The keywords include their leading
    // blank, so no blank has to be chopped off here.
    SetFieldText(StrEdit, read.Rest);
    SetFieldText(OldEdit, read.Value(0));
    SetFieldText(NewEdit, read.Value(1));
}

TExplodeForm::TExplodeForm(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("ExplodeForm"));
    SetCaption(1545);
    SetHelp("setphrase");
    AddLabel("TextLbl", 1546);
    TextMemo = AddField(MemoField("TextMemo", 3));
    AddLabel("DelimLbl", 1547);
    DelimEdit = AddField(EditField("DelimEdit"));
    AddLabel("ParentLbl", 1548);
    ParentCombo = AddField(ComboField("ParentCombo", true));
    ParentCombo->addItems(MacroDialogHost().AutotextList());
    // Qt selects the first item when an empty combo is filled; clearing the edit field keeps that
    // folder from being taken as the user's choice.
    ParentCombo->setEditText(QString());
}

QString TExplodeForm::GetParameters()
{
    // The text has an empty keyword and comes first, where SetParameters expects it as Rest.
    return TParamWriter()
        .Part(QString(), FieldText(TextMemo))
        .Part(QStringLiteral("-delim"), FieldText(DelimEdit))
        .Part(QStringLiteral("-folder"), FieldText(ParentCombo))
        .Text();
}

void TExplodeForm::SetParameters(const QString& value)
{
    const TDialogOptionsRead read =
        ReadDialogOptions(value, {{QStringLiteral("-delim")}, {QStringLiteral("-folder")}});
    QString text = read.Rest;
    // These keywords are listed without a leading blank, so the separator stays at the end of
    // Rest. "a,b -delim ," leaves "a,b " and the field gets "a,b".
    if (text.endsWith(QLatin1Char(' ')) && read.Found.contains(true))
        text.chop(1);
    SetFieldText(TextMemo, text);
    SetFieldText(DelimEdit, read.Value(0));
    SetFieldText(ParentCombo, read.Value(1));
}

} // namespace vdkmacro
