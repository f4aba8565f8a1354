// The phrase popups of the running program: the popup at the text cursor, the
// commands of popup rows and the folders floating as toolbars, with what each
// needs of the pipeline, the library and the main window.
#pragma once

#include "controls/PopupAppearance.h"

#include <QList>
#include <QObject>
#include <Qt>
#include <memory>

class TProgramWiring;
class TFolderToolbars;
class TExPopupMenu;
class TCustomVdkData;
class TCustomVdkFolder;
class TVdkData;

namespace vdk {
class TCursorPopup;
class TPhraseChooser;
class TPopupCommands;
} // namespace vdk

class TPopupWiring : public QObject {
public:
    explicit TPopupWiring(TProgramWiring& wiring);
    ~TPopupWiring() override;

    // Once the configuration and the phrase files are read: the desktop layout
    // opens and the stored toolbars come back.
    void Start();
    void Stop();

    vdk::TCursorPopup& CursorPopup() { return *fCursorPopup; }
    TFolderToolbars* Toolbars() { return fToolbars.get(); }
    vdk::TPopupCommands& Commands() { return *fCommands; }
    // The application in front changed: toolbars follow their folders' rules.
    void UpdateFloatsAppVisibility();
    // Opens a folder as a toolbar at a screen point, shown as the rules of the
    // application in front allow; the user hears when they do not.
    // The look every popup takes from the settings: column colours, font, information panel.
    const TPopupAppearance& Look() const { return fLook; }
    // A click on the cursor popup's information panel: the right button offers to switch it off.
    void InfoMouseUp(Qt::MouseButton button);
    // A folder's rules for the program in front: its list dialog when it has
    // rules, else it is hidden there (the answer to closing its toolbar).
    void EditAppRules(TCustomVdkFolder* folder);
    void ShowFolderToolbar(TCustomVdkFolder* folder, int x, int y);
    // The folder's toolbar closes when it is open, else opens at the next free place.
    void ToggleFolderToolbar(TCustomVdkFolder* folder);
    // Folder rows dragged out of the menu open as toolbars; phrase and counter
    // rows carry their content out to another program.
    void WireFolderDragOut(TExPopupMenu& menu);
    // Starts the outgoing drag of a phrase's or counter's content, once the
    // popup's mouse handling has returned; false for any other item.
    bool StartItemDrag(TCustomVdkData* item);
    // A folder chosen by abbreviation or hotkey, or several phrases of one hotkey, at the caret.
    void ShowFolderPopup(TVdkData* folder, bool atMousePos);
    void ShowHotkeyPopup(const QList<TVdkData*>& phrases, bool atMousePos);
    // The insert command and the parse directive: entry item (from 1), -2 at
    // random, -1 the user's pick at the target's text cursor; nullptr for none.
    TVdkData* ChoosePhrase(const QList<TVdkData*>& candidates, int item);
    vdk::TPhraseChooser& Chooser() { return *fChooser; }

private:
    // The cursor popup takes the configuration's popup settings.
    void ApplySettings();

    class TCursorHost;
    class TCommandsHost;
    class TChooserHost;

    TProgramWiring& fWiring;
    std::unique_ptr<TCursorHost> fCursorHost;
    std::unique_ptr<vdk::TCursorPopup> fCursorPopup;
    std::unique_ptr<TCommandsHost> fCommandsHost;
    std::unique_ptr<vdk::TPopupCommands> fCommands;
    std::unique_ptr<TChooserHost> fChooserHost;
    std::unique_ptr<vdk::TPhraseChooser> fChooser;
    std::unique_ptr<TFolderToolbars> fToolbars;
    TPopupAppearance fLook;
    int fSettingsSubscription = 0;
};
