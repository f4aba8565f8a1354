// The phrase files' backups, their cache folder and the hotkey of a special file
// created anew come from the settings as they are at the moment of use.
#pragma once

#include "storage/FileServices.h"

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

private:
    TvdkMWnd4& fWindow;
};
