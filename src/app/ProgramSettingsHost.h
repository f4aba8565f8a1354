// What the options dialog's commands need: the application-list and
// paste-method dialogs, the floating toolbars, the phrase clean-up, Num Lock
// through the program's own input and the sounds.
#pragma once

#include "shell/SettingsCommands.h"

class TAppGridDlg;
class TFolderToolbars;
class TPasteGridDlg;
class TPhraseEditor;
class TSoundPlayer;
class TUpdateWiring;
class TVdkMainFile;
class TvdkMWnd4;

// What the options dialog's commands ask of the program: the dialogs made on
// first use, the parts made after the commands, and the search for servers.
class ISettingsHostLaterParts {
public:
    virtual TAppGridDlg& AppGridDlg() = 0;
    virtual TPasteGridDlg& PasteGridDlg() = 0;
    // Null until the window was first shown.
    virtual TPhraseEditor* PhraseEditor() = 0;
    // Null before the popups are made.
    virtual TFolderToolbars* FolderToolbars() = 0;
    virtual TUpdateWiring& Updates() = 0;
    // The phrase-server files open in the library.
    virtual int NetworkCount() const = 0;
    // Once the program runs, the search for phrase servers starts again with the settings as they are now.
    virtual void RestartServerDiscovery() = 0;

protected:
    ~ISettingsHostLaterParts() = default;
};

class TProgramSettingsHost : public ISettingsCommandsHost {
public:
    TProgramSettingsHost(TVdkMainFile& library, TvdkMWnd4& window, TSoundPlayer& sounds, ISettingsHostLaterParts& later);
    bool EditAppLists(QString& allowed, QString& declined) override;
    bool EditAppMethods(QString& methods) override;
    void HideFloatingPopups() override;
    void ShowFloatingPopups() override;
    void RebuildPopups() override;
    void RestartServerDiscovery() override;
    int NetworkCount() override;
    bool HasSQL() override;
    void RemoveMetadata() override;
    TShellAnswer CheckForUpdates() override;
    int NumLockState() override;
    void PressNumLock() override;
    bool PlaySound(const QString& fileName) override;

private:
    TVdkMainFile& fLibrary;
    TvdkMWnd4& fWindow;
    TSoundPlayer& fSounds;
    ISettingsHostLaterParts& fLater;
};
