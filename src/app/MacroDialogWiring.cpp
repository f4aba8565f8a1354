#include "app/MacroDialogWiring.h"

#include <QMenu>

TMacroDialogWiring::TMacroDialogWiring(TSources sources) : fSources(std::move(sources))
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
    fPopup.SetPopup(nullptr);
}

QWidget* TMacroDialogWiring::MainWindow()
{
    return fSources.MainWindow ? fSources.MainWindow() : nullptr;
}

bool TMacroDialogWiring::ShowHidden()
{
    return fSources.ShowHidden && fSources.ShowHidden();
}

int TMacroDialogWiring::MailMode()
{
    return fSources.MailMode ? fSources.MailMode() : 0;
}

QStringList TMacroDialogWiring::AutotextList()
{
    return fSources.Autotexts ? fSources.Autotexts() : QStringList();
}

bool TMacroDialogWiring::IsRandomInsertAutotext(const QString& autotext)
{
    return fSources.IsRandomInsert && fSources.IsRandomInsert(autotext);
}
