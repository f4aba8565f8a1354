/*
 * Lets the user pick a macro from a menu and returns the finished macro text. GetMacroString
 * builds and shows the menu, notes the pick through handlers, and only then runs CommandClick or
 * LdapClick, which leave their result in InsertString. Most picks go on to ShowMacroDialog, which
 * fills a command's dialog, runs it and wraps the answer in "{#name ...}". An empty string means
 * that nothing is to be inserted.
 */
#include "macros/dialogs/MacroPopup.h"

#include "controls/DialogService.h"
#include "macros/MacroCommandTable.h"
#include "macros/dialogs/MacroDialogHost.h"
#include "macros/dialogs/MacroInsertDialog.h"
#include "macros/dialogs/MacroMenu.h"

#include <QAction>
#include <QMenu>

namespace vdkmacro {

namespace {
constexpr int kConditionCommandIndex = 51;
}

TMacroPopup::TMacroPopup()
{
    ExecMenu = [](QMenu* menu, const QPoint& pos) { return menu->exec(pos); };
}

// Defined here, where QMenu is a complete type, because fOwnPopup has to delete one. The menu
// given to SetPopup is not owned and is left alone.
TMacroPopup::~TMacroPopup()
{
    fPopup = nullptr;
}

void TMacroPopup::SetPopup(QMenu* popup)
{
    fPopup = popup;
}

QMenu* TMacroPopup::Popup()
{
    if (fPopup)
        return fPopup;
    if (!fOwnPopup) {
        fOwnPopup = std::make_unique<QMenu>();
        fOwnPopup->setObjectName(QStringLiteral("MacroPopup"));
    }
    return fOwnPopup.get();
}

void TMacroPopup::CommandClick(int commandIndex)
{
    InsertString = ShowMacroDialog(commandIndex);
}

void TMacroPopup::LdapClick(int position)
{
    const QString attribute = GetLdapAttribute(position);
    if (attribute.isEmpty()) {
        InsertString = ShowMacroDialog(kLdapCommandIndex);
        return;
    }
    InsertString = QStringLiteral("{#") + QString::fromUtf16(MacroCommandTable[kLdapCommandIndex].Name)
        + QLatin1Char(' ') + attribute + QLatin1Char('}');
}

QString TMacroPopup::GetMacroString(const QPoint& popupPos, unsigned allowedKinds)
{
    InsertString.clear();
    QMenu* menu = Popup();
    TMacroMenuHandlers handlers;
    // The pick is carried out after the menu closed, so a dialog never opens under an open menu.
    handlers.OnCommandClick = [this](int index) { fPendingCommand = index; };
    handlers.OnLdapClick = [this](int position) { fPendingLdap = position; };
    // Clears the pick of an earlier call, which would otherwise be carried out again when this
    // menu is dismissed.
    fPendingCommand = -1;
    fPendingLdap = -1;
    BuildMacroMenu(menu, allowedKinds, handlers, MacroDialogHost().ShowHidden());
    QAction* picked = ExecMenu ? ExecMenu(menu, popupPos) : nullptr;
    // A real menu has already triggered the action by now, so a handler has set one of the
    // numbers. A replaced ExecMenu may merely return the action, which is then triggered here.
    // Picking an action without a handler leaves both at -1 and the result empty.
    if (picked && fPendingCommand < 0 && fPendingLdap < 0)
        picked->trigger();
    if (fPendingCommand >= 0)
        CommandClick(fPendingCommand);
    else if (fPendingLdap >= 0)
        LdapClick(fPendingLdap);
    return InsertString;
}

namespace {
// Returns the pointer by reference so that SetMacroPopup can assign to it. Null stands for the
// built-in popup, so the value SetMacroPopup returns can be null and can be passed back to restore
// the earlier state.
TMacroPopup*& CurrentPopup()
{
    static TMacroPopup* popup = nullptr;
    return popup;
}
} // namespace

TMacroPopup& MacroPopup()
{
    static TMacroPopup builtIn;
    return CurrentPopup() ? *CurrentPopup() : builtIn;
}

TMacroPopup* SetMacroPopup(TMacroPopup* popup)
{
    TMacroPopup* before = CurrentPopup();
    CurrentPopup() = popup;
    return before;
}

std::optional<QSize>& RememberedConditionSize()
{
    static std::optional<QSize> size;
    return size;
}

QString ShowMacroDialog(int index, const QString& params)
{
    const TMacroCommand* row = MacroCommandAt(index);
    if (!row || index == kUnusedCommandIndex)
        return {};
    const QString name = QString::fromUtf16(row->Name);
    QString macroText = QStringLiteral("{#") + name;
    // Owned here until the function returns, which is why the parameters and the size can still be
    // read after the dialog has closed.
    std::unique_ptr<TMacroInsertDialog> dialog = CreateMacroDialog(index);
    // Without a dialog an existing macro comes back as it was: nothing it holds is lost.
    if (!dialog)
        return macroText + (params.isEmpty() ? QString() : QLatin1Char(' ') + params) + QLatin1Char('}');
    if (index == kConditionCommandIndex && RememberedConditionSize())
        dialog->resize(*RememberedConditionSize());
    dialog->SetFormat(QString::fromUtf16(row->Usage));
    dialog->SetParameters(params);
    if (DialogService().ExecDialog(dialog.get()) != vdkdlg::mrOk)
        return {};
    // A command with an empty name gets no blank, so its text is "{#" followed directly by the
    // parameters.
    if (!name.isEmpty())
        macroText += QLatin1Char(' ');
    macroText += dialog->GetParameters() + QLatin1Char('}');
    // Reached only after OK, so a size changed in a cancelled dialog is forgotten.
    if (index == kConditionCommandIndex)
        RememberedConditionSize() = dialog->size();
    return macroText;
}

} // namespace vdkmacro
