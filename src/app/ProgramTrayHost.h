// The tray reads the expansion's state and the phrase library's first level,
// and leads into the main window, the settings and the editor.
#pragma once

#include "shell/TrayHost.h"

class TAutoLearnWiring;
class TFileReports;
class TPhraseAppRules;
class TPhraseEditor;
class TSettingsCommands;
class TVdkData;
class TVdkMainFile;
class TvdkMWnd4;

namespace vdk {
class IHookLinkHost;
class TCaretLocator;
class TExpansionEngine;
} // namespace vdk

// What the tray asks of the program beyond its parts: the program's own
// commands it leads to, and the parts made after the tray.
class ITrayProgram {
public:
    // A phrase file is being loaded or saved.
    virtual bool IsLoadingOrSaving() const = 0;
    // The program-wide lists, or auto-learn's, with the program added to the declined ones.
    virtual void DisableAutotextsInApp(const QString& appExe) = 0;
    virtual void DisableAutoLearnInApp(const QString& appExe) = 0;
    // The phrase inserted last; null for none.
    virtual TVdkData* RememberedPhrase() = 0;
    virtual TPhraseAppRules& PhraseAppRules() = 0;
    virtual void NewPhraseFromClipboard() = 0;
    // Null until the start.
    virtual TAutoLearnWiring* AutoLearn() = 0;
    // Null until the window was first shown.
    virtual TPhraseEditor* PhraseEditor() = 0;
    // The user clicked the notice of a phrase not run for macros they had not
    // trusted: what the file would run, and whether to trust it.
    virtual void AskToTrustFile(const QString& fileKey) = 0;

protected:
    ~ITrayProgram() = default;
};

class TProgramTrayHost : public ITrayHost {
public:
    // PipelineHost: the pipeline's host, which knows whether the editor holds expansion back.
    TProgramTrayHost(TVdkMainFile& library, TvdkMWnd4& window, vdk::TExpansionEngine& expansion,
                     vdk::IHookLinkHost& pipelineHost, vdk::TCaretLocator& caret, TFileReports& reports,
                     TSettingsCommands& settingsCommands, ITrayProgram& later);
    vdktray::TTrayIconState IconState() override;
    QString StatusText() override;
    void Log(const QString& text, int category, bool stamp) override;

    bool IsDisabled() override;
    void SetIsDisabled(bool disabled) override;
    bool IsPasting() override;
    void CancelPaste() override;
    bool AllFilesReadOnly() override;
    bool UiBusy() override;
    void RaiseActiveForm() override;
    bool CaretNearTray() override;

    void OpenMain() override;
    void EditPhrases() override;
    void OpenSettings(int helpBalloon, int tab) override;
    void OpenStats() override;
    bool HasAbout() override;
    void About() override;
    void Close() override;

    QList<TCustomVdkData*> PopupFirstLevel() override;
    void FillFolderMenu(TCustomVdkData* folder, TExMenuItem* menu) override;
    bool ShowPhraseMenu(TExMenuItem*, const QPoint&) override;
    void ResetPopupState() override;
    void PhraseMenuHidden(int maxDescLength) override;

    void CurrentTarget(QString& app, QString& title, QString& name) override;
    bool AppGloballyAllowed(const QString& app, const QString& title) override;
    void SetAutotextsInApp(const QString& app, const QString&, bool) override;
    bool RememberedPhrase(QString& description, bool& canChange, bool& canPaste, const QString& app,
                          const QString& title) override;
    void SetPhraseInApp(const QString& app, const QString& title, bool allowed) override;

    bool CanAddPhrase() override;
    QString NewPhraseHotkeyText() override;
    void NewPhraseFromClipboard() override;

    bool HasAutoLearn() override;
    bool AutoLearnActive() override;
    bool AutoLearnActiveInApp(const QString& app, const QString& title) override;
    void SetAutoLearnInApp(const QString& app, const QString&, bool) override;
    void OpenALSettings() override;
    void OpenALDictSettings() override;
    QString LastSuggestion() override;
    void RemoveLastSuggestion() override;

    void BalloonAction(int kind, const QString& text) override;

private:
    TVdkMainFile& fLibrary;
    TvdkMWnd4& fWindow;
    vdk::TExpansionEngine& fExpansion;
    vdk::IHookLinkHost& fPipelineHost;
    vdk::TCaretLocator& fCaret;
    TFileReports& fReports;
    TSettingsCommands& fSettingsCommands;
    ITrayProgram& fLater;
};
