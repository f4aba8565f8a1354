/*
 * Installs this program's macro popup and dialog host for the macro code and answers its questions
 * from the window, the library and the engines. The constructor keeps what was installed before
 * and the destructor puts it back, so nested instances must end in reverse order.
 */
#include "app/MacroDialogWiring.h"

#include "expansion/ExpansionEngine.h"
#include "macros/MacroEngine.h"
#include "shell/VdkMWnd4.h"
#include "storage/VdkMainFile.h"

#include <QMenu>

TMacroDialogWiring::TMacroDialogWiring(TvdkMWnd4& window, TVdkMainFile& library, vdk::TExpansionEngine& expansion)
    : fWindow(window)
    , fLibrary(library)
    , fExpansion(expansion)
{
    fMenu = std::make_unique<QMenu>();
    fMenu->setObjectName(QStringLiteral("MacroPopupMenu"));
    fPopup.SetPopup(fMenu.get());
    fPreviousPopup = vdkmacro::SetMacroPopup(&fPopup);
    fPreviousHost = vdkmacro::SetMacroDialogHost(this);
}

TMacroDialogWiring::~TMacroDialogWiring()
{
    vdkmacro::SetMacroDialogHost(fPreviousHost);
    vdkmacro::SetMacroPopup(fPreviousPopup);
    // fMenu is declared after fPopup and so is destroyed first; until then fPopup must let go of
    // it.
    fPopup.SetPopup(nullptr);
}

QWidget* TMacroDialogWiring::MainWindow()
{
    return &fWindow;
}

bool TMacroDialogWiring::ShowHidden()
{
    return fWindow.Settings().ShowHidden();
}

int TMacroDialogWiring::MailMode()
{
    return vdkmacro::MacroEngine().System().Settings.MailMode;
}

QStringList TMacroDialogWiring::AutotextList()
{
    QStringList list;
    fLibrary.AutoList().GetAutotextList(list);
    return list;
}

bool TMacroDialogWiring::IsRandomInsertAutotext(const QString& autotext)
{
    bool isFolder = false;
    return fExpansion.Matcher().IsRandomInsertAutotext(autotext, isFolder);
}
