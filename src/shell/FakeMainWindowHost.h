// An editor stage for main-window tests: writes what the window told it into
// Calls and answers from its fields.
#pragma once

#include "shell/MainWindowHost.h"
#include "shell/StatusBar.h"

#include <QStringList>

class TFakeMainWindowHost : public IMainWindowHost {
public:
    QStringList Calls;
    TStatusState State;
    bool Opens = true;   // the editor lets the window open
    bool Accepts = true; // OK saves what was changed
    bool TakesEscape = false; // the editor keeps Escape for itself
    bool UpdateCheck = false;

    TStatusState StatusState() override { return State; }
    void SelectionState(vdkstatus::TStatusBarInput&) override {}
    void DelayedStart() override { Calls << "delayed start"; }
    void EditorPanelBuilt(QWidget*) override { Calls << "editor panel"; }
    void TreePanelBuilt(QWidget*) override { Calls << "tree panel"; }
    bool EditorOpening() override { return Opens; }
    void EditorShown() override { Calls << "editor shown"; }
    void UserCameToWindow() override { Calls << "user came"; }
    bool AcceptEditorChanges() override
    {
        Calls << "accept";
        return Accepts;
    }
    void CancelEditor() override { Calls << "cancel"; }
    bool EditorTakesEscape() override
    {
        Calls << "escape";
        return TakesEscape;
    }
    bool HasUpdateCheck() override { return UpdateCheck; }
    void CheckForUpdates() override { Calls << "update check"; }
};
