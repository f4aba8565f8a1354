// What the main window drives: the pipeline, the phrase library, the options
// dialog and the macro library.
#pragma once

#include "shell/ShellHost.h"

class TEditorWiring;
class TImportWiring;
class TLibraryHost;
class TSettingsCommands;
class TVdkMainFile;
class TvdkMWnd4;

namespace vdk {
class TExpansionEngine;
class TPlatform;
} // namespace vdk

// What the shell host asks of the program: why the hook failed, and the parts
// made after the host (the main window that owns it among them).
class IShellHostLaterParts {
public:
    // Empty while the hook did not fail.
    virtual QString HookFailure() const = 0;
    virtual TvdkMWnd4& MainWindow() = 0;
    // Null until the editor's side is wired.
    virtual TEditorWiring* BuiltEditorWiring() = 0;
    virtual TImportWiring& ImportWiring() = 0;
    virtual TSettingsCommands& SettingsCommands() = 0;

protected:
    ~IShellHostLaterParts() = default;
};

class TProgramShellHost : public IShellHost {
public:
    TProgramShellHost(vdk::TPlatform& platform, vdk::TExpansionEngine& expansion, TVdkMainFile& library,
                      TLibraryHost& libraryHost, IShellHostLaterParts& later);
    bool InstallKeyboardHook(QString& reason) override;
    void PrepareKeyboardHook() override;
    void UninstallKeyboardHook() override;
    void SetExpansionEnabled(bool enabled) override;
    void SetIsDisabled(bool disabled) override;
    void OpenLibrary() override;
    void SaveModifiedFiles() override;
    void CloseLibrary(bool forceSave) override;
    void SetClipboardViewerConnected(bool connected) override;
    void ReconnectClipboardViewer() override;
    TShellAnswer ImportIntoRootFile(const QString& fileName) override;
    TShellAnswer OpenFileByName(const QString& fileName) override;
    TShellAnswer NewPhraseFromFile(const QString& path) override;
    TShellAnswer NewDocumentPhraseFromFile(const QString& path) override;
    TShellAnswer ExecuteText(const QString& text) override;
    TShellAnswer ExecuteAutotext(const QString& autotext) override;
    TShellAnswer OpenSettings(int bubbleHelp, int switchToTab) override;
    TShellAnswer SetSetting(const QString& section, const QString& key, int kind, const QString& value) override;
    void MailDataChanged(const QHash<QString, QString>& fields) override;
    void Quit() override;

private:
    vdk::TPlatform& fPlatform;
    vdk::TExpansionEngine& fExpansion;
    TVdkMainFile& fLibrary;
    TLibraryHost& fLibraryHost;
    IShellHostLaterParts& fLater;
};
