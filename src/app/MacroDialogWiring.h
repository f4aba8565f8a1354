// The macro popup and the macro dialogs' view of the running program: the
// phrase library's autotexts, the main window to centre on, the "-hidden"
// switch and the mail mode. Made once where the program starts.
#pragma once

#include "macros/dialogs/MacroDialogHost.h"
#include "macros/dialogs/MacroPopup.h"

#include <functional>
#include <memory>

class QMenu;

class TMacroDialogWiring : public vdkmacro::TMacroDialogHost {
public:
    struct TSources {
        std::function<QWidget*()> MainWindow;
        std::function<bool()> ShowHidden;
        std::function<int()> MailMode;
        std::function<QStringList()> Autotexts;
        std::function<bool(const QString&)> IsRandomInsert;
    };
    explicit TMacroDialogWiring(TSources sources);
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
    TSources fSources;
    vdkmacro::TMacroPopup fPopup;
    std::unique_ptr<QMenu> fMenu;
    vdkmacro::TMacroPopup* fPreviousPopup = nullptr;
    vdkmacro::TMacroDialogHost* fPreviousHost = nullptr;
};
