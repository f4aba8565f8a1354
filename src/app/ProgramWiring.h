// The program's object graph, built in one place for the running program and
// for program-level tests: the desktop (X11 or fake) feeds the keyboard-hook
// link, the typed-text mirror, the matcher, the insertion and the output, with
// the phrase library, its host and the main window around them. main() adds
// only what belongs to the process (single instance, signals, arguments).
#pragma once

#include "app/PopupWiring.h"
#include "app/ProgramSettingsHost.h"
#include "app/ProgramShellHost.h"
#include "app/ProgramTrayHost.h"
#include "app/RemoteFilesWiring.h"
#include "platform/DesktopWindows.h"
#include "platform/DocumentConverter.h"
#include "controls/TrayBackend.h"
#include "shell/IpcChannel.h"
#include "shell/VdkMWnd4.h"

#include <functional>
#include <memory>
#include <thread>
#include <vector>

class TAppGridDlg;
class TLoginSecrets;
class TDataFrames;
class TDataSettingsRegistration;
class TPasteGridDlg;
class TProgramAutoLearnHost;
class TProgramFrameServices;
class TProgramFileServices;
class TProgramHotkeyLink;
class TReadyLineHook;
class TPhraseAppRules;
class TVdkData;
class QTimer;
class TSingleItemFrameEvents;
class TSettingsCommands;
class TUpdateWiring;
class TSQLWiring;
class TSoundPlayer;
class TBrowseHistory;
class TMacroDialogWiring;
class TFileServices;
class TFileQuestionDialogs;
class TFileReports;
class TPhraseFileWatcher;
class TCloudFolderScan;
class TNetworkDiscovery;
class TMergePrompt;
class TMergeQuestion;
class TLibraryHost;
class TPhraseFrameWiring;
class TAutoLearnWiring;
class TEditorWiring;
class TCaptureWiring;
class TExportWiring;
class TImportWiring;
class TIpcServer;
class TPhraseEditor;
class TEditorViewCommands;
class TMultipleSelection;
class TVdkSearch;
class TVdkMainFile;

namespace vdkmacro {
class TCurlHttp;
class TLdapDirectory;
class TMacroRuntimeWindows;
} // namespace vdkmacro

namespace vdk {
class TLinkSchemes;
class TShellLauncher;
class TCaretLocator;
class TCaretMarker;
class TExpansionEngine;
class TKeyboardHookLink;
class TPlatform;
} // namespace vdk

class TMacroTrust;
class TMacroTrustGate;

class TProgramWiring : private IPopupLaterParts,
                       private IRemoteFilesLaterParts,
                       private IShellHostLaterParts,
                       private ISettingsHostLaterParts,
                       private ITrayProgram {
public:
    // The tray icon's side of the desktop is the desktop's own
    // (QSystemTrayIcon) unless one is handed in, as tests hand in a fake.
    explicit TProgramWiring(vdk::TPlatform& platform, std::unique_ptr<TTrayBackend> trayBackend = nullptr);
    ~TProgramWiring();
    TProgramWiring(const TProgramWiring&) = delete;
    TProgramWiring& operator=(const TProgramWiring&) = delete;

    // Brings the program up (configuration, phrase library, keyboard hook) and
    // lets the settings reach the pipeline. False: the user was told why the
    // program cannot run, and it has been taken down again.
    bool Start(const TStartupInput& input);
    // Takes the program down in order; later calls do nothing.
    void Stop();
    // A polite stop (SIGTERM, "-shutdown"), at any time: open questions close as
    // cancelled; during the start the start finishes without asking anything
    // more and main ends instead of running, afterwards the loop ends in order.
    // Asked for by the user, the close asks what a close from the menu asks.
    enum class TStopSource { System, User };
    void RequestStop(TStopSource source = TStopSource::System);
    bool StopRequested() const { return fStopRequested; }

    vdk::TPlatform& Platform() { return fPlatform; }
    vdk::TKeyboardHookLink& HookLink();
    vdk::TExpansionEngine& Expansion() { return *fExpansion; }
    // Which macros of phrase files from elsewhere may run, and the user's say over them.
    TMacroTrustGate& MacroTrustGate() { return *fTrustGate; }
    TVdkMainFile& Library() { return *fLibrary; }
    TLibraryHost& LibraryHost() { return *fLibraryHost; }
    TvdkMWnd4& MainWindow() override { return *fMainWindow; }
    vdk::TCaretLocator& Caret() { return *fCaret; }
    TPopupWiring& Popups() { return *fPopups; }
    // New phrases from the selection, made on first use.
    TCaptureWiring& CaptureWiring() override;
    TImportWiring& ImportWiring() override { return *fImportWiring; }
    // The auto-learn engine, its dictionary and the statistics; null until Start.
    TAutoLearnWiring* AutoLearn() override { return fAutoLearn.get(); }
    // The macro popup and what the macro dialogs see of the program.
    TMacroDialogWiring& MacroDialogs() { return *fMacroDialogs; }
    // The input, calendar and form windows a running macro asks with.
    vdkmacro::TMacroRuntimeWindows& MacroWindows() { return *fMacroWindows; }
    // The editor pane's frames by item kind, inside the main window's editor
    // panel; nullptr until the window was first shown.
    TDataFrames* DataFrames() { return fDataFrames.get(); }
    // The phrase editor (tree, node actions, editing period); nullptr until
    // the window was first shown.
    TPhraseEditor* PhraseEditor() override;
    void AskToTrustFile(const QString& fileKey) override;
    TCloudFolderScan* CloudScan() { return fRemoteFiles->CloudScan(); }
    TEditorViewCommands* EditorViewCommands();
    TMultipleSelection* EditorMultipleSelection();
    // The application list and paste-method dialogs, one each for the whole
    // run, made when first needed.
    TAppGridDlg& AppGridDlg() override;
    TPasteGridDlg& PasteGridDlg() override;
    // The settings commands and the options dialog behind them.
    TSettingsCommands& SettingsCommands() override { return *fSettingsCommands; }
    // The update check, its schedule and its notices.
    TUpdateWiring& Updates() override { return *fUpdates; }
    // The event sounds and the options' play buttons.
    TSoundPlayer& Sounds() { return *fSounds; }
    // The tray's "Disable autotexts in current application": the program-wide
    // lists with the program added to the declined ones, in the application list dialog.
    void DisableAutotextsInApp(const QString& appExe) override;
    // The program in front is put on auto-learn's declined list, in the list dialog.
    void DisableAutoLearnInApp(const QString& appExe) override;
    // A window of this process: the main window, the editor, a macro's form.
    bool IsOwnWindow(vdk::TWindowId window);
    // The phrase editor open in the main window holds typed abbreviations and
    // phrase hotkeys back.
    static bool MainWindowHoldsExpansion(bool shown, bool minimized, bool trayAvailable);
    // A phrase file is being loaded or saved: typing and phrase hotkeys wait.
    bool IsLoadingOrSaving() const override;
    // The phrase the tray's per-application item acts on: the one inserted last.
    TVdkData* RememberedPhrase() override;
    // Keeps a phrase out of a program through the application restriction
    // dialog (the tray's item; the popups' "do not execute here" items).
    TPhraseAppRules& PhraseAppRules() override;
    // The report of a failure, written to error.txt in the report folder.
    void WriteErrorReport(const QString& failure);
    // The mount table changed: drives that went away take the program (its
    // own) or the writes of the phrase files on them (any other) with them.
    void MountsChanged();
    // The tray menu's new-phrase entry.
    void NewPhraseFromClipboard() override;
    // The search for phrase servers; null while networking is off or before Start.
    TNetworkDiscovery* Discovery() override { return fDiscovery.get(); }
    // The phrase-server files and SQL files open in the library.
    int NetworkCount() const override;
    // The database phrase files' keep-alive interval in ms, as it runs now (0: off).
    int SQLKeepAliveInterval() const;
    bool HasSQL() const;
    // The question asked when another user changed a phrase file that is open here.
    TMergePrompt& MergePrompt() { return fRemoteFiles->MergePrompt(); }
    TPhraseFileWatcher& FileWatcher() { return fRemoteFiles->FileWatcher(); }

private:
    // A clipboard change: the clipboard history takes the new content.
    void DoAddClipboardItem();
    void WireBrowseHistory(QWidget* panel);
    void WirePlaceOnDesktop();
    class TProgramHookHost;
    class TProgramWindowHost;

    void ApplyExpansionSettings(const TVdkSettings& settings);
    void AttachTray(std::unique_ptr<TTrayBackend> backend);
    void WireAutoLearn();
    void WireFileReports();
    // Phrase files on a phrase server: the client's settings, errors and state.
    void WireNetworkFiles();
    TEditorWiring* BuiltEditorWiring() override { return fEditorWiring.get(); }
    TSettingsCommands* BuiltSettingsCommands() override { return fSettingsCommands.get(); }
    QString HookFailure() const override { return fHookFailure; }
    TFolderToolbars* FolderToolbars() override;
    void RestartServerDiscovery() override;
    // The search for phrase servers on the local network, and what a found one
    // is offered for, with the settings as they are now; a running one ends first.
    void StartDiscovery();
    void StopDiscovery();
    // The desktop is told that "vdk://" links open the program, unless a handler is set.
    void RegisterLinkScheme(vdk::TLinkSchemes* links);
    // The login session's lock and the mount table.
    void StartWatches();
    // Work runs once the keyboard hook has reported ready or failed (at once after that).
    void AfterHookReady(std::function<void()> work);
    void HookReported();
    void CreateEditorFrames();
    void EditorPanelBuilt(QWidget* editorPanel);
    void WireSettingsCommands();
    void ApplyFrameSettings(const TVdkSettings& settings, TCfgId changed);
    // The macro commands that reach outside: programs, clipboard, web, mail, directory.
    void WireMacros();
    void WireMacroTrust();
    void ApplyMacroSettings(const TVdkSettings& settings);

    vdk::TPlatform& fPlatform;
    // The phrase files' questions are answered until the library is gone.
    std::unique_ptr<TFileQuestionDialogs> fFileQuestions;
    std::unique_ptr<TVdkMainFile> fLibrary;
    std::unique_ptr<TProgramHookHost> fHookHost;
    std::unique_ptr<TReadyLineHook> fReadyLineHook;
    std::unique_ptr<vdk::TExpansionEngine> fExpansion;
    std::unique_ptr<TLibraryHost> fLibraryHost;
    std::unique_ptr<TProgramShellHost> fShellHost;
    std::unique_ptr<vdk::TCaretLocator> fCaret;
    std::unique_ptr<TVdkSearch> fPhraseSearch;
    std::unique_ptr<TBrowseHistory> fBrowseHistory;
    std::unique_ptr<TProgramHotkeyLink> fProgramHotkeys;
    // Before the window: it and its tray keep references to them to the end.
    std::unique_ptr<TProgramWindowHost> fWindowHost;
    std::unique_ptr<TProgramTrayHost> fTrayHost;
    std::unique_ptr<TvdkMWnd4> fMainWindow;
    // Which macros of phrase files from elsewhere the user trusted, and the
    // user's say over them.
    std::unique_ptr<TMacroTrust> fMacroTrust;
    std::unique_ptr<TMacroTrustGate> fTrustGate;
    std::thread fLinkThread;
    std::unique_ptr<TDataSettingsRegistration> fDataSettings;
    std::unique_ptr<TProgramFileServices> fFileServices;
    std::unique_ptr<TSQLWiring> fSQLWiring;
    std::unique_ptr<TFileReports> fFileReports;
    std::unique_ptr<TRemoteFilesWiring> fRemoteFiles;
    std::unique_ptr<TNetworkDiscovery> fDiscovery;
    const TFileServices* fPreviousFileServices = nullptr;
    std::unique_ptr<vdk::TCaretMarker> fCaretMarker;
    std::unique_ptr<TPopupWiring> fPopups;
    std::unique_ptr<TProgramAutoLearnHost> fAutoLearnHost;
    std::unique_ptr<TAutoLearnWiring> fAutoLearn;
    std::unique_ptr<TMacroDialogWiring> fMacroDialogs;
    std::unique_ptr<TImportWiring> fImportWiring;
    std::unique_ptr<TExportWiring> fExportWiring;
    std::unique_ptr<TCaptureWiring> fCaptureWiring;
    std::unique_ptr<TAppGridDlg> fAppGridDlg;
    std::unique_ptr<TPasteGridDlg> fPasteGridDlg;
    std::unique_ptr<TProgramSettingsHost> fSettingsHost;
    std::unique_ptr<TSettingsCommands> fSettingsCommands;
    std::unique_ptr<TUpdateWiring> fUpdates;
    std::unique_ptr<TSoundPlayer> fSounds;
    std::unique_ptr<TProgramFrameServices> fFrameServices;
    std::unique_ptr<TSingleItemFrameEvents> fFrameEvents;
    std::unique_ptr<TPhraseFrameWiring> fPhraseFrameHost;
    std::unique_ptr<TDataFrames> fDataFrames;
    std::unique_ptr<TEditorWiring> fEditorWiring;
    std::unique_ptr<vdk::TShellLauncher> fLauncher;
    vdk::TShellLauncher* fPreviousLauncher = nullptr;
    std::unique_ptr<vdk::TDocumentConverter> fConverter;
    vdk::TDocumentConverter* fPreviousConverter = nullptr;
    std::unique_ptr<vdk::TDocumentOpener> fOpener;
    vdk::TDocumentOpener* fPreviousOpener = nullptr;
    std::unique_ptr<vdk::TDocumentWork> fDocumentWork;
    vdk::TDocumentWork* fPreviousDocumentWork = nullptr;
    std::unique_ptr<vdkmacro::TCurlHttp> fHttp;
    std::unique_ptr<vdkmacro::TLdapDirectory> fDirectory;
    std::unique_ptr<vdkmacro::TMacroRuntimeWindows> fMacroWindows;
    // Where later instances, links and the mail add-in reach the running program.
    std::unique_ptr<TIpcServer> fCommandSocket;
    std::unique_ptr<TPhraseAppRules> fPhraseAppRules;
    // Typed-text records of windows that no longer exist are dropped while idle.
    QTimer* fIdleTimer = nullptr;
    QStringList fMountPoints;
    // Files blocked because their drive (mount point) went away, unblocked when it is back.
    QHash<class TCustomVdkFile*, QString> fFilesOnRemovedDrives;
    QString fHookFailure;
    // VDK_DISCOVERY_BROADCAST of the start: a test's program searches its own loopback network.
    QString fForcedBroadcast;
    bool fStarted = false;
    bool fStartDone = false;
    bool fStopRequested = false;
    bool fAskOnClose = false; // the stop is the user's: the close asks its question
    // Commands that came while the program was starting, handled once it runs.
    QList<vdkipc::TIpcMessage> fEarlyCommands;
    bool fHookReported = false;
    std::vector<std::function<void()>> fAfterHookReady;
    bool fWatching = false; // the session and the mount table are watched
};
