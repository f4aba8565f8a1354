// The phrase editor as the program wires it: the tree and its actions in the
// main window's left panel, the item frames on the right, the editing period
// on opening, OK and Cancel, and the frames' focus events passed to the tree.
#pragma once

#include "editors/DataFrames.h"

#include <memory>

class TEditorViewCommands;
class TMultipleSelection;
class TFileCommands;
class TPhraseEditor;
class TSettingsCommands;
class TvdkMWnd4;
class TVdkMainFile;
class TCustomVdkData;
class TVdkSearch;
class QWidget;

namespace vdkstatus {
struct TStatusBarInput;
}

namespace vdk {
class TClipboard;
}

class TEditorWiring {
public:
    TEditorWiring(TVdkMainFile& library, TvdkMWnd4& window, vdk::TClipboard& clipboard, TVdkSearch* search,
                  const TSettingsCommands& settingsCommands);
    ~TEditorWiring();
    TEditorWiring(const TEditorWiring&) = delete;
    TEditorWiring& operator=(const TEditorWiring&) = delete;

    // The frames' events: what the editor window answers for them.
    TSingleItemFrameEvents& FrameEvents();
    // The frames exist: the editor is made over them.
    void FramesBuilt(TDataFrames* frames);
    // nullptr until the window was first shown.
    TPhraseEditor* Editor() { return fEditor.get(); }
    TEditorViewCommands* ViewCommands() { return fViewCommands.get(); }
    TMultipleSelection* MultipleSelection() { return fMulti.get(); }
    // The phrase frame shows a page: the window's phrase menus follow it.
    void UpdatePhrasePopup(int mode, TCustomVdkData* data);
    // The password and properties commands of the editor's items.
    TFileCommands& FileCommands() { return *fFileCommands; }

    // The main window's editor side: the tree goes into its left panel when
    // the window first shows, and the editing period follows the window.
    void TreePanelBuilt(QWidget* panel1);
    void FillStatusBar(vdkstatus::TStatusBarInput& in);
    bool EditorOpening();
    void EditorShown();
    bool AcceptEditorChanges();
    // What the open editor holds goes into its item: the step every save takes first.
    void TakeEditorContent();
    void CancelEditor();
    bool EditorTakesEscape();

private:
    void AttachSearchSettings();
    class TFrames;
    class THost;
    class TEvents;
    class TViewHost;
    class TMultiHost;
    class TDropTarget;
    void AccessWrites(int command);
    void BuildMenus();
    void DeactivateSpecialFile(TPhraseEditor* editor);
    void AddHelpAndExpertButtons();
    void WireFileCommands();
    void AddFileCommands();

    TVdkMainFile& fLibrary;
    TvdkMWnd4& fWindow;
    vdk::TClipboard& fClipboard;
    TVdkSearch* fSearch;
    const TSettingsCommands& fSettingsCommands;
    std::unique_ptr<TEvents> fEvents;
    std::unique_ptr<TFrames> fFrames;
    std::unique_ptr<THost> fHost;
    std::unique_ptr<TPhraseEditor> fEditor;
    std::unique_ptr<TViewHost> fViewHost;
    std::unique_ptr<TEditorViewCommands> fViewCommands;
    std::unique_ptr<TMultiHost> fMultiHost;
    std::unique_ptr<TMultipleSelection> fMulti;
    std::unique_ptr<TDropTarget> fDropTarget;
    TDataFrames* fDataFrames = nullptr;
    std::unique_ptr<TFileCommands> fFileCommands;
};
