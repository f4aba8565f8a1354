// What the main window needs of the editor stage and the parts around it:
// the program's state for the status line, the editor's widgets when the
// window first shows, and the editing period from opening to OK or Cancel.
#pragma once

#include "shell/StatusText.h"

class QWidget;

namespace vdkstatus {
struct TStatusBarInput;
}

class IMainWindowHost {
public:
    virtual ~IMainWindowHost() = default;

    // The state of the parts that have one (files loading, expansion off, ...).
    virtual TStatusState StatusState() = 0;
    // What the phrase tree knows of its selection.
    virtual void SelectionState(vdkstatus::TStatusBarInput& in) = 0;
    // The deferred start-up tasks have run.
    virtual void DelayedStart() = 0;
    // The window's widgets are made when it first shows (start-up needs none
    // of them): the item editors move into the editor panel, then the phrase
    // tree into the left panel.
    virtual void EditorPanelBuilt(QWidget* editorPanel) = 0;
    virtual void TreePanelBuilt(QWidget* panel1) = 0;
    // The editing period. Opening: false keeps the window closed. OK: false
    // when a file was not saved, and the window stays. Cancel: the editor
    // undoes the changes and closes the window.
    virtual bool EditorOpening() = 0;
    virtual void EditorShown() = 0;
    // The user brought the window up (it takes the focus): questions that
    // waited for the user may open now.
    virtual void UserCameToWindow() = 0;
    virtual bool AcceptEditorChanges() = 0;
    virtual void CancelEditor() = 0;
    // Escape pressed in the window: true when the editor used it (the list
    // view's search cleared) or a caption being edited owns it.
    virtual bool EditorTakesEscape() = 0;
    // The update check behind the about box's button; false: the button is hidden.
    virtual bool HasUpdateCheck() = 0;
    virtual void CheckForUpdates() = 0;
};
