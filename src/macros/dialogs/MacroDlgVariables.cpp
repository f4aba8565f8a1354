/*
 * Builds four dialogs that turn their fields into the parameter text of a macro and back again. In
 * each, the constructor creates the fields through TMacroInsertDialog, SetParameters fills them
 * from an existing text, and GetParameters writes the text anew from what they hold. Where
 * ReadDialogOptions is used, the index given to Has and Value is the keyword's place in the list
 * passed in, so list and indexes have to change together. TMacroDictDlg and TLayoutForm take the
 * text as it is, without such a list.
 */
#include "macros/dialogs/MacroDlgVariables.h"

#include "controls/DialogParts.h"
#include "controls/DialogService.h"
#include "controls/StdSpinEdit.h"
#include "macros/dialogs/MacroDialogHost.h"
#include "macros/dialogs/MacroDlgText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <climits>

namespace vdkmacro {

// The filter comes as a pointer and is read at each click, so it has to outlive the button, and a
// filter changed after construction is the one used. With the dialog as context object, the
// connection ends when the dialog is destroyed.
QPushButton* AddBrowseButton(TMacroInsertDialog* dialog, QLineEdit* field, const char* name, int tag,
                             const QString& title, const QString* filter)
{
    auto* button = vdkctl::MakePart<QPushButton>(dialog, name, tag);
    button->setText(QStringLiteral("..."));
    QObject::connect(button, &QPushButton::clicked, dialog, [field, title, filter] {
        const std::optional<QString> chosen = DialogService().OpenFileName(title, QString(), *filter);
        // No result or an empty one leaves the field as it was.
        if (chosen && !chosen->isEmpty())
            field->setText(*chosen);
    });
    return button;
}

namespace {
QComboBox* AutotextCombo(QComboBox* combo)
{
    combo->addItems(MacroDialogHost().AutotextList());
    // Filling an empty combo box makes its first item current; clearing the text lets the dialog
    // start without a name.
    combo->setEditText(QString());
    return combo;
}
} // namespace

TSetVarForm::TSetVarForm(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("SetVarForm"));
    SetCaption(1520);
    SetHelp("setvar");
    AddTip(1521);
    ATextCombo = Labeled("ATextLbl", 1524, AutotextCombo(ComboField("ATextCombo", true)));
    ValueEdit = Labeled("ValLbl", 1522, NewSpin(this, "ValueEdit", INT_MIN, INT_MAX, 0));
    IncEdit = Labeled("IncLbl", 1523, NewSpin(this, "IncEdit", INT_MIN, INT_MAX, 0));
    // A change made while SetParameters runs is not the user's, so fReading keeps it from marking
    // the number as given.
    connect(ValueEdit, &TStdSpinEdit::Changed, this, [this] { fValueGiven = fValueGiven || !fReading; });
    connect(IncEdit, &TStdSpinEdit::Changed, this, [this] { fIncGiven = fIncGiven || !fReading; });
}

// A name n with the value set to 5 and the increment untouched gives "-var n -value 5".
QString TSetVarForm::GetParameters()
{
    QString text = QStringLiteral("-var ") + EscapeMacroValue(FieldText(ATextCombo));
    if (fValueGiven)
        text += QStringLiteral(" -value ") + QString::number(ValueEdit->Position());
    if (fIncGiven)
        text += QStringLiteral(" -inc ") + QString::number(IncEdit->Position());
    return text;
}

void TSetVarForm::SetParameters(const QString& value)
{
    fReading = true;
    const TDialogOptionsRead read =
        ReadDialogOptions(value, {{QStringLiteral("-value")}, {QStringLiteral("-inc")}, {QStringLiteral("-var")}});
    if (read.Has(0))
        ValueEdit->SetPosition(OptionNumber(read.Value(0), 0));
    if (read.Has(1))
        IncEdit->SetPosition(OptionNumber(read.Value(1), 1));
    // Taken from the text and not from the number, so that a written 0 still counts as given and
    // is written back.
    fValueGiven = read.Has(0);
    fIncGiven = read.Has(1);
    SetFieldText(ATextCombo, read.Value(2));
    fReading = false;
}

TSetPhForm::TSetPhForm(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("SetPhForm"));
    SetCaption(1430);
    SetHelp("setphrase");
    SetResizable(true);
    DescEdit = Labeled("DescLbl", 1431, EditField("DescEdit"));
    ContentMemo = Labeled("ContentLbl", 1432, MemoField("ContentMemo", 5), true);
    ATextCombo = Labeled("ATextLbl", 1433, AutotextCombo(ComboField("ATextCombo", true)));
    ParentCombo = Labeled("ParentLbl", 1434, AutotextCombo(ComboField("ParentCombo", true)));
    setMinimumWidth(326);
}

// TParamWriter leaves out the keyword of an empty field, so four empty fields give an empty text.
QString TSetPhForm::GetParameters()
{
    return TParamWriter()
        .Part(QStringLiteral("-description"), FieldText(DescEdit))
        .Part(QStringLiteral("-content"), FieldText(ContentMemo))
        .Part(QStringLiteral("-autotext"), FieldText(ATextCombo))
        .Part(QStringLiteral("-folder"), FieldText(ParentCombo))
        .Text();
}

void TSetPhForm::SetParameters(const QString& value)
{
    const TDialogOptionsRead read = ReadDialogOptions(value, {{QStringLiteral("-description")}, {QStringLiteral("-content")},
                                                              {QStringLiteral("-autotext")}, {QStringLiteral("-folder")}});
    SetFieldText(DescEdit, read.Value(0));
    SetFieldText(ContentMemo, read.Value(1));
    SetFieldText(ATextCombo, read.Value(2));
    SetFieldText(ParentCombo, read.Value(3));
}

TMacroDictDlg::TMacroDictDlg(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("MacroDictDlg"));
    SetCaption(1786);
    SetHelp("open");
    AddTip(1787);
    AddLabel("PathLbl", 1241);
    PathEdit = EditField("PathEdit");
    BrowsePathBtn = AddBrowseButton(this, PathEdit, "BrowsePathBtn", 1242, QString(), &FileFilter);
    AddField(Row({PathEdit, BrowsePathBtn}, {1, 0}));
    ReadOnlyCheck = AddField(NewCheck("ReadOnlyCheck", 1788, "Read Only"));
}

QString TMacroDictDlg::GetParameters()
{
    QString text = EscapeMacroValue(FieldText(PathEdit));
    if (ReadOnlyCheck->isChecked())
        text += QStringLiteral(" -readonly");
    return text;
}

void TMacroDictDlg::SetParameters(const QString& value)
{
    if (value.isEmpty())
        return;
    QString text = value;
    // Exactly as written, lower case only, down to the fourth character.
    const qsizetype at = text.lastIndexOf(QStringLiteral("-readonly"));
    if (at >= 3) {
        ReadOnlyCheck->setChecked(true);
        // The space before the option goes too: in "a.dic -readonly" the option starts at 6, so
        // the first 5 characters, "a.dic", remain.
        text.truncate(at - 1);
    }
    SetFieldText(PathEdit, text.trimmed());
}

TLayoutForm::TLayoutForm(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("LayoutForm"));
    SetCaption(1360);
    SetHelp("setlayout");
    LayCombo = Labeled("LayLbl", 1361, ComboField("LayCombo", false));
    const QList<QPair<QString, QString>> layouts = MacroDialogHost().KeyboardLayouts();
    // The second string of a pair is shown and the first is kept as item data, which is what the
    // parameter text holds. At most 64 layouts are listed.
    for (qsizetype i = 0; i < layouts.size() && i < 64; ++i)
        LayCombo->addItem(layouts[i].second, layouts[i].first);
    LayCombo->setCurrentIndex(LayCombo->count() > 0 ? 0 : -1);
}

QString TLayoutForm::GetParameters()
{
    return LayCombo->currentIndex() < 0 ? QString() : LayCombo->currentData().toString();
}

// Compares with the item data, case-sensitively. A layout that is not in the list leaves the
// current choice as it is.
void TLayoutForm::SetParameters(const QString& value)
{
    for (int i = 0; i < LayCombo->count(); ++i) {
        if (LayCombo->itemData(i).toString() == value) {
            LayCombo->setCurrentIndex(i);
            return;
        }
    }
}

} // namespace vdkmacro
