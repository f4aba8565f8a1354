// The phrase popups of the running program: the popup at the text cursor, the
// commands of popup rows and the folders floating as toolbars, with what each
// needs of the pipeline, the library and the main window.
#pragma once

#include "controls/PopupAppearance.h"

#include <QList>
#include <QObject>
#include <Qt>
#include <memory>

class TAppGridDlg;
class TCaptureWiring;
class TPhraseEditor;
class TVdkMainFile;
class TvdkMWnd4;
class TFolderToolbars;
class TExPopupMenu;
class TCustomVdkData;
class TCustomVdkFolder;
class TVdkData;

namespace vdk {
class TCaretLocator;
class TCursorPopup;
class TExpansionEngine;
class TKeyboardHookLink;
class TPhraseChooser;
class TPlatform;
class TPopupCommands;
} // namespace vdk

// The parts of the program the popups are made after: the editor, the
// application list dialog and the new-phrase capture come into being on
// first use, so the popups ask for them each time.
class IPopupLaterParts {
public:
    virtual TPhraseEditor* PhraseEditor() = 0;
    virtual TAppGridDlg& AppGridDlg() = 0;
    virtual TCaptureWiring& CaptureWiring() = 0;

protected:
    ~IPopupLaterParts() = default;
};

// What the popups work with: the desktop, the pipeline, the caret, the
// library and the main window, and the parts made after them.
class TPopupParts {
public:
    TPopupParts(vdk::TPlatform& platform, vdk::TExpansionEngine& expansion, vdk::TCaretLocator& caret,
                TVdkMainFile& library, TvdkMWnd4& window, IPopupLaterParts& later);
    vdk::TPlatform& Platform() const { return fPlatform; }
    vdk::TExpansionEngine& Expansion() const { return fExpansion; }
    vdk::TKeyboardHookLink& HookLink() const;
    vdk::TCaretLocator& Caret() const { return fCaret; }
    TVdkMainFile& Library() const { return fLibrary; }
    TvdkMWnd4& MainWindow() const { return fWindow; }
    // nullptr until the window was first shown.
    TPhraseEditor* PhraseEditor() const { return fLater.PhraseEditor(); }
    TAppGridDlg& AppGridDlg() const { return fLater.AppGridDlg(); }
    TCaptureWiring& CaptureWiring() const { return fLater.CaptureWiring(); }

private:
    vdk::TPlatform& fPlatform;
    vdk::TExpansionEngine& fExpansion;
    vdk::TCaretLocator& fCaret;
    TVdkMainFile& fLibrary;
    TvdkMWnd4& fWindow;
    IPopupLaterParts& fLater;
};

class TPopupWiring : public QObject {
public:
    explicit TPopupWiring(const TPopupParts& parts);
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
    // The look and the item hints of a menu the cursor popup does not own (tray, toolbars).
    void PaintMenu(TExPopupMenu& menu) const;

    class TCursorHost;
    class TCommandsHost;
    class TChooserHost;

    // What the popups are wired to.
    const TPopupParts fWiring;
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
