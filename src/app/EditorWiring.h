// The phrase editor as the program wires it: the tree and its actions in the
// main window's left panel, the item frames on the right, the editing period
// on opening, OK and Cancel, and the frames' focus events passed to the tree.
#pragma once

#include "editors/DataFrames.h"

#include <memory>

class TFileCommands;
class TPhraseEditor;
class TvdkMWnd4;
class TVdkMainFile;
class TVdkSearch;

namespace vdk {
class TClipboard;
}

class TEditorWiring {
public:
    TEditorWiring(TVdkMainFile& library, TvdkMWnd4& window, vdk::TClipboard& clipboard, TVdkSearch* search);
    ~TEditorWiring();
    TEditorWiring(const TEditorWiring&) = delete;
    TEditorWiring& operator=(const TEditorWiring&) = delete;

    // The frames' events: what the editor window answers for them.
    TSingleItemFrameEvents& FrameEvents();
    // The frames exist: the editor is made over them.
    void FramesBuilt(TDataFrames* frames);
    // nullptr until the window was first shown.
    TPhraseEditor* Editor() { return fEditor.get(); }
    // The password and properties commands of the editor's items.
    TFileCommands& FileCommands() { return *fFileCommands; }

private:
    void AttachSearchSettings();
    class TFrames;
    class THost;
    class TEvents;

    TVdkMainFile& fLibrary;
    TvdkMWnd4& fWindow;
    vdk::TClipboard& fClipboard;
    TVdkSearch* fSearch;
    std::unique_ptr<TEvents> fEvents;
    std::unique_ptr<TFrames> fFrames;
    std::unique_ptr<THost> fHost;
    std::unique_ptr<TPhraseEditor> fEditor;
    std::unique_ptr<TFileCommands> fFileCommands;
};
