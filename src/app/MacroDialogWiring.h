// The macro popup and the macro dialogs' view of the running program: the
// phrase library's autotexts, the main window to centre on, the "-hidden"
// switch and the mail mode. Made once where the program starts.
#pragma once

#include "macros/dialogs/MacroDialogHost.h"
#include "macros/dialogs/MacroPopup.h"

#include <memory>

class QMenu;
class TVdkMainFile;
class TvdkMWnd4;

namespace vdk {
class TExpansionEngine;
}

class TMacroDialogWiring : public vdkmacro::TMacroDialogHost {
public:
    TMacroDialogWiring(TvdkMWnd4& window, TVdkMainFile& library, vdk::TExpansionEngine& expansion);
    ~TMacroDialogWiring() override;
    TMacroDialogWiring(const TMacroDialogWiring&) = delete;
    TMacroDialogWiring& operator=(const TMacroDialogWiring&) = delete;

    vdkmacro::TMacroPopup& Popup() { return fPopup; }

    QWidget* MainWindow() override;
    bool ShowHidden() override;
    int MailMode() override;
    QStringList AutotextList() override;
    bool IsRandomInsertAutotext(const QString& autotext) override;

private:
    TvdkMWnd4& fWindow;
    TVdkMainFile& fLibrary;
    vdk::TExpansionEngine& fExpansion;
    vdkmacro::TMacroPopup fPopup;
    std::unique_ptr<QMenu> fMenu;
    vdkmacro::TMacroPopup* fPreviousPopup = nullptr;
    vdkmacro::TMacroDialogHost* fPreviousHost = nullptr;
};
