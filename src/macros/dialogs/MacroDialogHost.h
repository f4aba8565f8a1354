// What the macro dialogs need of the program around them: the main window to
// centre on, the phrase library's autotexts, the desktop's windows and layouts,
// the program's switches, and live previews through the macro engine. The
// program sets its own; the default has no library and previews through the
// macro engine in use.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QWidget;

namespace vdkmacro {

class TMacroDialogHost {
public:
    virtual ~TMacroDialogHost() = default;

    virtual QWidget* MainWindow() { return nullptr; }
    // The "-hidden" switch: every command in the menus, hidden options in the dialogs.
    virtual bool ShowHidden() { return false; }
    // 0 mail link, 1 the program's own mail sender, 2 the desktop mail program.
    virtual int MailMode() { return 0; }
    virtual QStringList AutotextList() { return {}; }
    virtual QStringList AutotextListFiltered() { return AutotextList(); }
    // Whether inserting the autotext chooses among several items.
    virtual bool IsRandomInsertAutotext(const QString& autotext)
    {
        Q_UNUSED(autotext);
        return false;
    }
    // Titles of the visible top-level windows, front to back, each once.
    virtual QStringList WindowTitles();
    // Installed keyboard layouts: layout id text ("00000407") and a name to show.
    virtual QList<QPair<QString, QString>> KeyboardLayouts();
    // The result of running the command on the parameters; empty when it fails.
    virtual QString Preview(const QString& command, const QString& params);
};

TMacroDialogHost& MacroDialogHost();
// nullptr goes back to the default host. Returns the host set before.
TMacroDialogHost* SetMacroDialogHost(TMacroDialogHost* host);

} // namespace vdkmacro
