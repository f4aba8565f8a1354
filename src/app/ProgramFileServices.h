// The phrase files' backups, their cache folder and the hotkey of a special file
// created anew come from the settings as they are at the moment of use.
#pragma once

#include "storage/FileServices.h"

#include <functional>

class TvdkMWnd4;

class TProgramFileServices : public TFileServices {
public:
    explicit TProgramFileServices(TvdkMWnd4& window) : fWindow(window) {}
    TBackupSettings BackupSettings() const override;
    QString UserDataFolder() const override;
    bool NoEdit() const override;
    bool AppDriveRemoved() const override;
    int MergeChoice() const override;
    TExShortcut SpecialFileHotkey(int exType) const override;
    void TakeEditorContent() const override
    {
        if (OnTakeEditorContent)
            OnTakeEditorContent();
    }
    // The editor's step, once the editor is made.
    std::function<void()> OnTakeEditorContent;

private:
    TvdkMWnd4& fWindow;
};
