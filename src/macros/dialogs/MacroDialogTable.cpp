// Which dialog edits which command, and the set-up a shared dialog gets per command.
#include "controls/ControlTexts.h"
#include "controls/FormTranslator.h"
#include "macros/MacroCommandTable.h"
#include "macros/dialogs/MacroDialogHost.h"
#include "macros/dialogs/MacroDlgCalc.h"
#include "macros/dialogs/MacroDlgForms.h"
#include "macros/dialogs/MacroDlgMail.h"
#include "macros/dialogs/MacroDlgPrograms.h"
#include "macros/dialogs/MacroDlgText.h"
#include "macros/dialogs/MacroDlgValues.h"
#include "macros/dialogs/MacroDlgVariables.h"
#include "macros/dialogs/MacroDlgWaits.h"
#include "macros/dialogs/MacroPopup.h"

namespace vdkmacro {

namespace {

// Has the shape of the callback that SetUp passes to GetMacroFileFilter.
QString TranslateNumber(int number)
{
    return vdkctl::TranslateStr(number);
}

// Builds the dialog class for a row of MacroCommandTable. The case numbers are row indexes, shared
// with SetUp, so moving a row means changing both switches. Several commands may share one class,
// which SetUp then tells apart. The caller owns the result, and nullptr means that the command has
// no dialog here.
TMacroInsertDialog* NewDialog(int index, QWidget* parent)
{
    switch (index) {
    case 9: case 25: case 29: case 31: case 32: case 33: case 36: case 37: case 38: case 39: case 71: case 85: case 86:
        return new TMacroDlgText(parent);
    case 30: return new TMacroDlgTextCopy(parent);
    case 34: return new TMacroDlgTextReplace(parent);
    case 35: return new TMacroDlgTextPos(parent);
    case 41: return new TMacroDlgForm(parent);
    case 42: return new TMacroDlgLabel(parent);
    case 44: return new TMacroDlgEdit(parent);
    case 45: return new TMacroDlgCheckbox(parent);
    case 46: return new TMacroDlgRadio(parent);
    case 47: return new TMacroDlgCombo(parent);
    case 52: return new TExplodeForm(parent);
    case 0: return new TInputMForm(parent);
    case 4: return new TCalcDlg(parent);
    case 10: return new TInsertForm(parent);
    case 14: return new TCalendarForm(parent);
    case 15: return new TMsgBoxDlg(parent);
    case 18: return new TRunForm(parent);
    case 19: case 27: case 28: case 73: case 74: case 75: case 76: return new TOpenForm(parent);
    case 20: return new TFolderDlg(parent);
    case 21: return new TUrlForm(parent);
    case 23: return new TFocusForm(parent);
    case 51: return new TCondDlg(parent);
    case 63: return new TMacroDlgBubble(parent);
    case 2: return new TAscForm(parent);
    case 3: return new TRndForm(parent);
    case 5: return new TLDAPForm(parent);
    case 7: return new TClipboardForm(parent);
    case 11: return new TDateTimeForm(parent);
    case 22: return new TEnvForm(parent);
    case 24: return new TSleepForm(parent);
    case 26: return new TPasteOptsForm(parent);
    case 40: return new TSimKeyForm(parent);
    case 16: return new TSetVarForm(parent);
    case 17: return new TSetPhForm(parent);
    case 48: return new TLayoutForm(parent);
    case 77: return new TMacroDictDlg(parent);
    case 56: return new TSimMouseForm(parent);
    case 57: return new TMousePosForm(parent);
    case 81: return new TMacroDlgWaitFor(parent);
    case 82: case 83: return new TDDEForm(parent);
    case 84: return new TDDESetForm(parent);
    case 70: return new TMacroDlgBitly(parent);
    case 72: return new TMacroDlgTwitter(parent);
    case 79: return new TMacroDlgTranslate(parent);
    case 6: {
        // The desktop mail program's own automation does not exist here, so mode 2 builds the
        // mail link, as it does on a system without that program.
        const int mode = MacroDialogHost().MailMode();
        // The mode is asked for at each creation, so a changed setting counts from the next dialog
        // on.
        if (mode == 1)
            return new TMailFormMAPI(parent);
        return new TMailForm(parent);
    }
    default: return nullptr;
    }
}

void SetCaptionText(QWidget* dialog, int number)
{
    dialog->setWindowTitle(vdkctl::GetCaption(number));
}

// Gives a freshly built dialog what depends on the command and not on its class: window title,
// file filter, help word and option keyword. The index must have passed the check in
// CreateMacroDialog, since the table is read without one. Commands without a case keep what their
// class and TranslateForm have set.
void SetUp(TMacroInsertDialog* dialog, int index)
{
    const TMacroCommand& row = MacroCommandTable[static_cast<size_t>(index)];
    switch (index) {
    case 9:
        SetCaptionText(dialog, 1144);
        dialog->HelpBtn->HelpKeyword = QStringLiteral("setcln");
        break;
    case 18: case 19: case 77:
        // The dialog's present filter goes in and the result takes its place.
        dialog->FileFilter = GetMacroFileFilter(index, dialog->FileFilter, &TranslateNumber);
        break;
    case 25: SetCaptionText(dialog, 1526); break;
    case 27: case 28: case 73: case 74: case 75: case 76:
        // These six commands share TOpenForm with command 19, so their title and tip come from the
        // table row.
        SetCaptionText(dialog, row.CaptionId);
        // A dialog without a tip line has no label to fill.
        if (dialog->TipLbl)
            dialog->TipLbl->setText(vdkctl::TranslateStr(row.HintId));
        dialog->FileFilter = GetMacroFileFilter(index, dialog->FileFilter, &TranslateNumber);
        dialog->HelpBtn->HelpKeyword = QStringLiteral("insertfile");
        break;
    case 29: SetCaptionText(dialog, 1450); break;
    case 31: SetCaptionText(dialog, 1455); break;
    case 32: SetCaptionText(dialog, 1460); break;
    case 33: SetCaptionText(dialog, 1465); break;
    case 36: SetCaptionText(dialog, 1470); break;
    case 37: SetCaptionText(dialog, 1475); break;
    case 38: SetCaptionText(dialog, 1480); break;
    case 39: SetCaptionText(dialog, 1485); break;
    case 71:
        SetCaptionText(dialog, 1527);
        dialog->HelpBtn->HelpKeyword = QStringLiteral("parse");
        break;
    case 82:
        // The cast holds only while NewDialog builds a TDDEForm for 82 and 83; the same form gets
        // "-item" for one and "-macro" for the other.
        static_cast<TDDEForm*>(dialog)->ItemKeyword = QStringLiteral("-item");
        break;
    case 83: {
        auto* dde = static_cast<TDDEForm*>(dialog);
        SetCaptionText(dialog, row.CaptionId);
        dde->ItemLbl->setText(vdkctl::GetCaption(1881));
        dde->ItemKeyword = QStringLiteral("-macro");
        dialog->HelpBtn->HelpKeyword = QStringLiteral("ddemacro");
        break;
    }
    case 85: SetCaptionText(dialog, 1886); break;
    case 86: SetCaptionText(dialog, 1887); break;
    default: break;
    }
}

} // namespace

// Takes a table index and gives back a dialog set up for its command, or nullptr. The main window
// is the Qt parent, while the unique_ptr owns the dialog; deleting the dialog takes it out of the
// parent's children.
std::unique_ptr<TMacroInsertDialog> CreateMacroDialog(int index)
{
    // Guards the unchecked table access in SetUp and leaves out the index set aside as unused.
    if (!MacroCommandAt(index) || index == kUnusedCommandIndex)
        return nullptr;
    std::unique_ptr<TMacroInsertDialog> dialog(NewDialog(index, MacroDialogHost().MainWindow()));
    if (!dialog)
        return nullptr;
    TranslateForm(dialog.get());
    // Comes after TranslateForm so that the texts for this command are the last ones set.
    SetUp(dialog.get(), index);
    return dialog;
}

} // namespace vdkmacro
