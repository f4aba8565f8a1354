// The main window: a thin hub that owns the program's state for the whole run
// and drives start-up, the inter-process commands and the orderly shutdown.
// It lives hidden; the tray shows it when the user wants to edit phrases.
#pragma once

#include "shell/CommandLine.h"
#include "shell/ConfigFile.h"
#include "shell/DataPaths.h"
#include "shell/IpcChannel.h"
#include "shell/MainWindowHost.h"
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
namespace vdk {
class TLinkSchemes;
} // namespace vdk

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
    QString CommandSocket; // where later instances reach this one; empty: no command socket
    // The keyboard hook reports when it watches the keyboard, and what watching
    // it does not need waits for that report: FormCreate leaves a tray icon the
    // desktop can show to the caller (TrayAfterHookReady).
    bool WaitForHookReady = false;
    // Where the desktop learns that "vdk://" links open this program; null: it is not told.
    vdk::TLinkSchemes* LinkSchemes = nullptr;
};

class TvdkMWnd4 : public QMainWindow {
public:
    TvdkMWnd4(IShellHost& host, IMainWindowHost& windowHost, QWidget* parent = nullptr);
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
    // Closing asked for from outside (a signal): as at the session's end, nothing is asked on the way.
    void CloseFromOutside();
    // The close that comes is the system's (a signal, the session's end): it asks nothing.
    void MarkClosingFromOutside() { fOsShutDown = true; }
    bool ClosingFromOutside() const { return fOsShutDown; }
    // The debug log offered for mailing, in the desktop's mail composer.
    void SendBugReport();
    // The OK button: with Ctrl held saves phrase files and settings and stays
    // open, otherwise hides the main window to the tray.
    void OkBtnClick();
    void OkBtnAction(bool ctrlHeld);
    // activate: the window takes the focus; without, whatever the user types
    // into keeps it.
    void OpenMain(bool activate = true);
    // The options dialog with a help balloon and a page (-1: none).
    void OpenSettings(int bubbleHelp, int switchToTab);
    // Tells the user that a part of the program is not built yet.
    void NotAvailable(const QString& what);

    // The application's help: the user manual at the keyword's topic.
    void ShowHelp(const QString& keyword);
    // The manual's topic of what the window shows; unset: its index.
    std::function<QString()> HelpTopic;
    // The login session was locked or unlocked: while it is locked the
    // keyboard is not watched at all (the unlock password is typed then).
    void SessionChanged(bool locked);
    bool SessionLocked() const { return fSessionLocked; }
    // File systems went away. The program's own: nothing more is written and
    // the program ends.
    void DrivesRemoved(const QStringList& mountPoints);
    bool DriveRemoved() const { return fConfig->DriveRemoved; }
    // Ends the program and starts it again with the same arguments.
    void RestartProgram();
    bool RestartRequested() const { return fRestartRequested; }
    // The Tools and Help menus of the editor window.
    void ShowConfigItemClick();
    void LogItemClick();
    // A page of the configured support site, in the desktop's browser.
    void OpenWebPage(const QString& address);
    void Test1Click();
    class QMenu* ToolsMenu = nullptr;
    class QMenu* HelpMenu = nullptr;

    void HandleIpcMessage(const vdkipc::TIpcMessage& message);

    // The shell's one log call: writes only in debug mode; category 8 counts as an error.
    void DoLog(const QString& S, int MsgType, bool AddTimeStamp);
    QString GetProgramTitle() const;
    // The title and the program's state, for the tray hint and the status bar.
    QString GetStatusText() const;

    const TCommandLineOptions& Options() const { return fOptions; }
    const TDataPaths& Paths() const { return fPaths; }
    TVdkSettings& Settings() { return *fSettings; }
    TConfigFile& Config() { return *fConfig; }
    TShellCommands& Commands() { return fCommands; }
    IShellHost& Host() { return fHost; }
    int ExceptCount() const { return fExceptCount; }
    bool AppClosing() const { return fAppClosing; }
    QString LogFileName() const { return fLogFileName; }

    // The tray: attached before FormCreate, which shows it; without one the
    // program lives in its main window.
    void AttachTray(std::unique_ptr<TTrayBackend> backend, ITrayHost& host);
    TVdkTray* Tray() const { return fTray.get(); }
    // The window or its about box is on screen: a click on the tray icon only raises it.
    bool UiBusy() const;
    // Brings the open window to the front; a hidden one stays hidden.
    void RaiseActiveForm();
    // The tray balloon notice every part of the program uses; kind selects what a click opens.
    void ShowBalloon(const QString& Text, int Kind, int Timeout);
    // A balloon shown also without a tray icon (VdkTray's ShowNotice).
    void ShowNotice(const QString& text, int timeout);
    // ClickText goes to the click's action instead of Text (kind 21 shows it).
    void ShowBalloon(const QString& Text, int Kind, int Timeout, const QString& ClickText);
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
    void UpdateStatusBar();
    // Puts the tray icon up; without a tray on the desktop the main window opens instead.
    void ShowTray();
    // FormCreate left the tray icon and the status line to its caller (ShowTray,
    // UpdateStatusBar), for after the hook's ready report.
    bool TrayAfterHookReady() const { return fTrayAfterHookReady; }
    void Splitter1Moved();
    void OpenStats();
    // Opens the statistics window; unset: the window is not available.
    std::function<void()> StatsOpener;
    // The about box, made on first use and kept.
    void About1Click();
    class TAbout* AboutBox() const { return fAbout; }
    void TranslateUI(bool isDefLang);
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
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void setVisible(bool visible) override;
    void changeEvent(QEvent* event) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EnsureLayout();
    void BuildLayout();
    // The editor opens where the user left it, never smaller than its controls need.
    void PlaceWindow();
    void StoreWindowPlace();
    void ApplySplitter(int windowWidth);
    void BuildShellMenus();
    void ApplyCommandLine();
    void StartDebugLog();
    void LogDiagnostics();
    void DelayTimerTimer();
    void SaveConfiguration();
    void RemoveProgramTempFolder();

    class TCommandWindow;

    IShellHost& fHost;
    IMainWindowHost& fWindowHost;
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
    QString fExeMountPoint;
    QString fLogFileName;
    int fExceptCount = 0;
    bool fCreated = false;
    bool fAppClosing = false;
    bool fDestroyed = false;
    bool fOsShutDown = false;
    bool fWaitWindowStarted = false;
    bool fSessionLocked = false;
    bool fTrayAfterHookReady = false;
    bool fRestartRequested = false;
};
