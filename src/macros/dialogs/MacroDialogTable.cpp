// Which dialog edits which command, and the set-up a shared dialog gets per command.
#include "controls/ControlTexts.h"
#include "controls/FormTranslator.h"
#include "macros/MacroCommandTable.h"
#include "macros/dialogs/MacroDialogHost.h"
#include "macros/dialogs/MacroDlgForms.h"
#include "macros/dialogs/MacroDlgText.h"
#include "macros/dialogs/MacroPopup.h"

namespace vdkmacro {

namespace {

QString TranslateNumber(int number)
{
    return vdkctl::TranslateStr(number);
}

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
    case 47: return new TMacroDlgCombo(parent);
    case 52: return new TExplodeForm(parent);
    default: return nullptr;
    }
}

void SetCaptionText(QWidget* dialog, int number)
{
    dialog->setWindowTitle(vdkctl::GetCaption(number));
}

void SetUp(TMacroInsertDialog* dialog, int index)
{
    const TMacroCommand& row = MacroCommandTable[static_cast<size_t>(index)];
    switch (index) {
    case 9:
        SetCaptionText(dialog, 1144);
        dialog->HelpBtn->HelpKeyword = QStringLiteral("setcln");
        break;
    case 18: case 19: case 77:
        dialog->FileFilter = GetMacroFileFilter(index, dialog->FileFilter, &TranslateNumber);
        break;
    case 25: SetCaptionText(dialog, 1526); break;
    case 27: case 28: case 73: case 74: case 75: case 76:
        SetCaptionText(dialog, row.CaptionId);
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
    case 85: SetCaptionText(dialog, 1886); break;
    case 86: SetCaptionText(dialog, 1887); break;
    default: break;
    }
}

} // namespace

std::unique_ptr<TMacroInsertDialog> CreateMacroDialog(int index)
{
    if (!MacroCommandAt(index) || index == kUnusedCommandIndex)
        return nullptr;
    std::unique_ptr<TMacroInsertDialog> dialog(NewDialog(index, MacroDialogHost().MainWindow()));
    if (!dialog)
        return nullptr;
    TranslateForm(dialog.get());
    SetUp(dialog.get(), index);
    return dialog;
}

} // namespace vdkmacro
