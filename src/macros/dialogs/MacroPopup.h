// The macro popup that parameter fields and editors open to pick a macro
// command, and the launcher that opens a command's parameter dialog and wraps
// its answer into a complete macro text.
#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;

namespace vdkmacro {

class TMacroInsertDialog;

class TMacroPopup {
public:
    TMacroPopup();
    ~TMacroPopup();

    // Shows the macro menu for the kinds in `allowedKinds` at `popupPos` (screen)
    // and returns the macro text the user built, empty when nothing was chosen or
    // the dialog was cancelled.
    QString GetMacroString(const QPoint& popupPos, unsigned allowedKinds);

    // The menu the popup shows; without one it uses a menu of its own.
    void SetPopup(QMenu* popup);
    QMenu* Popup();

    // Shows the menu and answers the action picked (nullptr for none). Tests set
    // their own, to pick an entry without a modal menu.
    std::function<QAction*(QMenu* menu, const QPoint& pos)> ExecMenu;

    // The macro text built by the last pick.
    QString InsertString;

    void CommandClick(int commandIndex);
    void LdapClick(int position);

private:
    QMenu* fPopup = nullptr;
    int fPendingCommand = -1;
    int fPendingLdap = -1;
    std::unique_ptr<QMenu> fOwnPopup;
};

// The one macro popup of the program; SetMacroPopup points it at another
// instance (nullptr: the built-in one) and returns the one set before.
TMacroPopup& MacroPopup();
TMacroPopup* SetMacroPopup(TMacroPopup* popup);

// Opens the dialog of command `index` filled from `params` and returns the whole
// macro text ("{#" name " " parameters "}"), or empty when cancelled or when the
// index holds no command. Commands without a dialog give "{#name}" at once.
QString ShowMacroDialog(int index, const QString& params = {});

// The parameter dialog of a command, translated and set up for it; nullptr
// for commands without one.
std::unique_ptr<TMacroInsertDialog> CreateMacroDialog(int index);

// The condition dialog's size, kept for the run once it was closed with OK.
std::optional<QSize>& RememberedConditionSize();

} // namespace vdkmacro
