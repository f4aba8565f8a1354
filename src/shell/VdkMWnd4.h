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
#include "shell/ShellServices.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>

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
    explicit TvdkMWnd4(TShellServices services, QWidget* parent = nullptr);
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
    TShellServices& Services() { return fServices; }
    int ExceptCount() const { return fExceptCount; }
    bool AppClosing() const { return fAppClosing; }
    QString LogFileName() const { return fLogFileName; }

    // A later instance was started with nothing to forward (the tray says so).
    std::function<void()> OnAlreadyRunning;
    // The deferred start-up tasks have run.
    std::function<void()> OnDelayedStart;

    // Keeps the program's temporary folder at closing (a downloaded setup waits there).
    bool needInstallUpdate = false;
    bool forceSave = false;
    int updateOldVer = 0;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ApplyCommandLine();
    void StartDebugLog();
    void LogDiagnostics();
    void DelayTimerTimer();
    void SaveConfiguration();
    void RemoveProgramTempFolder();
    void NotAvailable(const QString& what);

    TShellServices fServices;
    TCommandLineOptions fOptions;
    TDataPaths fPaths;
    std::unique_ptr<TVdkSettings> fSettings;
    std::unique_ptr<TConfigFile> fConfig;
    TShellCommands fCommands;
    QTimer* fDelayTimer = nullptr;
    QString fExeFolder;
    QString fLogFileName;
    int fExceptCount = 0;
    bool fCreated = false;
    bool fAppClosing = false;
    bool fDestroyed = false;
    bool fOsShutDown = false;
};
