// The main window: a thin hub that owns the program's state for the whole run
// and drives start-up, the inter-process commands and the orderly shutdown.
// It lives hidden; the tray shows it when the user wants to edit phrases.
#pragma once

#include "shell/CommandLine.h"
#include "shell/ConfigFile.h"
#include "shell/DataPaths.h"
#include "shell/IpcChannel.h"
#include "shell/Settings.h"
#include "shell/StatusText.h"
#include "shell/ShellCommands.h"
#include "shell/ShellHost.h"
#include "shell/StatusBar.h"
#include "shell/VdkTray.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>

class QLabel;
class QSplitter;
class QTimer;

// What start-up is told about the process it runs in.
struct TStartupInput {
    QStringList Arguments; // without the program
    QString ExeFolder;     // ends in "/"
    QString ExeMountPoint;
    bool ExeOnRemovableDrive = false;
    bool ShiftOnlyHeld = false; // exactly Shift held at start
    std::function<QString(const char*)> Environment; // unset: the process environment
    std::function<TProgramFolders()> InstalledFolders; // unset: the XDG folders
    int DelayMs = 2000; // until the deferred start-up tasks run
};

class TvdkMWnd4 : public QMainWindow {
public:
    explicit TvdkMWnd4(IShellHost& host, QWidget* parent = nullptr);
    ~TvdkMWnd4() override;

    // Brings the program from nothing to a running tray program. False: a
    // failure that makes it useless was shown to the user and the program must end.
    bool FormCreate(const TStartupInput& input);
    // Takes the program down in order; runs once, later calls do nothing.
    void FormDestroy();
    // The desktop session ends: phrase files and configuration are saved now.
    void QueryEndSession();
    // Closes the program: the event loop ends, then FormDestroy.
    void CloseProgram();
    // The OK button: with Ctrl held saves phrase files and settings and stays
    // open, otherwise hides the main window to the tray.
    void OkBtnClick();
    void OkBtnAction(bool ctrlHeld);
    void OpenMain();
    // The options dialog with a help balloon and a page (-1: none).
    void OpenSettings(int bubbleHelp, int switchToTab);
    // Tells the user that a part of the program is not built yet.
    void NotAvailable(const QString& what);

    void HandleIpcMessage(const vdkipc::TIpcMessage& message);

    // The shell's one log call: writes only in debug mode; category 8 counts as an error.
    void DoLog(const QString& S, int MsgType, bool AddTimeStamp);
    QString GetProgramTitle() const;
    // The title and the program's state, for the tray hint and the status bar.
    QString GetStatusText() const;
    // The state of the parts that have one; unset: nothing is going on.
    std::function<TStatusState()> StatusState;

    const TCommandLineOptions& Options() const { return fOptions; }
    const TDataPaths& Paths() const { return fPaths; }
    TVdkSettings& Settings() { return *fSettings; }
    TConfigFile& Config() { return *fConfig; }
    TShellCommands& Commands() { return fCommands; }
    IShellHost& Host() { return fHost; }
    int ExceptCount() const { return fExceptCount; }
    bool AppClosing() const { return fAppClosing; }
    QString LogFileName() const { return fLogFileName; }

    // A later instance was started with nothing to forward (the tray says so).
    std::function<void()> OnAlreadyRunning;

    // The tray: attached before FormCreate, which shows it; without one the
    // program lives in its main window.
    void AttachTray(std::unique_ptr<TTrayBackend> backend, TTrayServices services);
    TVdkTray* Tray() const { return fTray.get(); }
    // The tray balloon notice every part of the program uses; kind selects what a click opens.
    void ShowBalloon(const QString& Text, int Kind, int Timeout);
    void UpdateTrayIcon();

    // The editor side: left pane, splitter, editor area and status line; built
    // when the window first shows (a tray start never needs them, nor their fonts).
    QSplitter* Splitter1 = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* EditorPanel = nullptr;
    QLabel* StatusLbl = nullptr;
    // A wait or progress text for the status line (StartWaitWindow); empty: none.
    QString fStatusString;
    bool StatusClear = true;
    // The status line shows text instead of its own; empty gives it back.
    void SetStatusString(const QString& text);
    // A command that works for a while puts its text into the status line;
    // while it runs, the phrase files' load and save reports replace that text.
    void StartWaitWindow(const QString& text);
    void StopWaitWindow();
    void UpdateWaitWindowText(const QString& text);
    bool WaitWindowStarted() const { return fWaitWindowStarted; }
    // What the phrase tree knows of its selection; unset: nothing selected.
    std::function<void(vdkstatus::TStatusBarInput&)> SelectionState;
    void UpdateStatusBar();
    void Splitter1Moved();
    void OpenStats();
    // The about box, made on first use and kept.
    void About1Click();
    class TAbout* AboutBox() const { return fAbout; }
    // The update check behind the about box's button; unset: the button is hidden.
    std::function<void()> CheckForUpdates;
    void TranslateUI(bool isDefLang);
    // The deferred start-up tasks have run.
    std::function<void()> OnDelayedStart;
    // The window's widgets are made when it first shows (start-up needs none of
    // them); the item editors move into the editor panel when it is built.
    std::function<void(QWidget* editorPanel)> OnEditorPanelBuilt;
    // The phrase tree moves into the left panel right after.
    std::function<void(QWidget* panel1)> OnTreePanelBuilt;
    // The phrase editor's editing period: opening (false keeps the window
    // closed), the window on screen, OK (false: a file was not saved, the
    // window stays) and Cancel.
    std::function<bool()> OnEditorOpening;
    std::function<void()> OnEditorShown;
    std::function<bool()> OnAcceptEditorChanges;
    std::function<void()> OnCancelEditor;
    QWidget* Panel2 = nullptr;
    QWidget* OldFilePanel = nullptr;
    class QPushButton* OkBtn = nullptr;
    class QPushButton* CancelBtn = nullptr;

    // Keeps the program's temporary folder at closing (a downloaded setup waits there).
    bool needInstallUpdate = false;
    bool forceSave = false;
    int updateOldVer = 0;

protected:
    void closeEvent(QCloseEvent* event) override;
    void setVisible(bool visible) override;
    void changeEvent(QEvent* event) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EnsureLayout();
    void BuildLayout();
    void ShowTray();
    void ApplyCommandLine();
    void StartDebugLog();
    void LogDiagnostics();
    void DelayTimerTimer();
    void SaveConfiguration();
    void RemoveProgramTempFolder();

    class TCommandWindow;

    IShellHost& fHost;
    TCommandLineOptions fOptions;
    TDataPaths fPaths;
    std::unique_ptr<TVdkSettings> fSettings;
    std::unique_ptr<TConfigFile> fConfig;
    std::unique_ptr<TCommandWindow> fCommandWindow;
    TShellCommands fCommands;
    std::unique_ptr<TVdkTray> fTray;
    class TAbout* fAbout = nullptr;
    bool fStatsClickable = false;
    QTimer* fDelayTimer = nullptr;
    QString fExeFolder;
    QString fLogFileName;
    int fExceptCount = 0;
    bool fCreated = false;
    bool fAppClosing = false;
    bool fDestroyed = false;
    bool fOsShutDown = false;
    bool fWaitWindowStarted = false;
};
