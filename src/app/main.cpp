// Program entry: the user's first instance becomes the tray program; a later
// one hands its argument to the first over the command socket and ends.
// SIGTERM and SIGINT close the program in order through the event loop.
#include "core/DriveInfo.h"
#include "core/Translator.h"
#include "core/Logger.h"
#include "expansion/CaretMarker.h"
#include "expansion/ExpansionEngine.h"
#include "expansion/KeyboardHookLink.h"
#include "hook/X11KeyboardHook.h"
#include "platform/CaretLocation.h"
#include "platform/x11/AtspiCaret.h"
#include "platform/x11/X11Platform.h"
#include "platform/x11/X11SystemHotkeys.h"
#include "platform/x11/X11WindowWatcher.h"
#include "shell/CommandLine.h"
#include "shell/DataPaths.h"
#include "shell/IpcChannel.h"
#include "shell/LibraryHost.h"
#include "shell/ShellDataSettings.h"
#include "shell/SingleInstance.h"
#include "shell/VdkMWnd4.h"
#include "controls/ExMenuItem.h"
#include "controls/QtTrayBackend.h"
#include "data/CustomVdkFolder.h"
#include "storage/CustomVdkFile.h"
#include "storage/PhraseFileFormat.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"
#include "tree/BrowseHistory.h"
#include "tree/VdkSearch.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QStorageInfo>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <exception>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int gSignalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(gSignalPipe[1], &c, 1);
}

// Hands a signal to the event loop; the handler itself does no work.
void installCloseOnSignals(QObject* context, const std::function<void()>& close)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [close] {
        char c;
        [[maybe_unused]] auto n = ::read(gSignalPipe[0], &c, 1);
        close();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

// No exception crosses the event loop: it is logged and the program goes on.
class TVdkApplication : public QApplication {
public:
    using QApplication::QApplication;
    std::function<void(const QString&)> OnException;

    bool HintsOff = false; // "-nohints"

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (HintsOff && event->type() == QEvent::ToolTip)
            return true;
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            report(QString::fromUtf8(e.what()));
        } catch (...) {
            report(QStringLiteral("unknown exception"));
        }
        return false;
    }

private:
    void report(const QString& message)
    {
        if (OnException)
            OnException(message);
    }
};

QIcon appIcon()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2e, 0x6d, 0xb4));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(1, 1, 30, 30, 6, 6);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(20);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("V"));
    return QIcon(pm);
}

QString exeFolder()
{
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return exe.isEmpty() ? QString() : QFileInfo(exe).absolutePath() + QLatin1Char('/');
}

// A later instance: at most one command to the first, then the end.
int forwardToFirstInstance(int argc, char** argv, const QString& socketPath, const QStringList& args)
{
    QCoreApplication app(argc, argv);
    const TForwardRequest request = FindForwardRequest(args);
    vdkipc::TIpcMessage message;
    if (request.Action == TForwardRequest::Close) {
        message.Code = vdkipc::cdShutdown;
    } else if (request.Action == TForwardRequest::Command) {
        message.Code = request.Code;
        message.HasText = !request.NullData;
        message.Text = request.Value;
    }
    if (request.Action != TForwardRequest::Nothing) {
        // The first instance opens its socket once its library is loaded: give it a while.
        vdkipc::TSendResult result = vdkipc::SendMessage(socketPath, message);
        for (int tries = 0; result == vdkipc::TSendResult::NoInstance && tries < 20; ++tries) {
            ::usleep(250000);
            result = vdkipc::SendMessage(socketPath, message);
        }
        if (result != vdkipc::TSendResult::Handled) {
            std::fprintf(stderr, "Vondraskellin: the running instance %s; the command was not delivered\n",
                         result == vdkipc::TSendResult::NoInstance ? "does not answer on its command socket"
                                                                   : "did not confirm the command");
            return 1;
        }
    }
    if (request.NotifyAlreadyRunning) {
        message = {};
        message.Code = vdkipc::cdAlreadyRunning;
        vdkipc::SendMessage(socketPath, message);
    }
    return 0;
}

// The settings' program hotkeys go to the hotkey handler, which grabs them on the desktop.
class TProgramHotkeyLink : public IProgramHotkeys {
public:
    explicit TProgramHotkeyLink(vdk::THotkeyHandler& handler) : fHandler(handler) {}
    bool SetProgramHotkey(TWhich which, int code) override
    {
        return fHandler.SetProgramHotkey(vdk::THotkeyHandler::TProgramHotkey(which), TExShortcut(code));
    }

private:
    vdk::THotkeyHandler& fHandler;
};

// What the tray needs of the expansion pipeline and the phrase library.
TTrayServices TrayServices(vdk::TKeyboardHookLink& hookLink, TVdkMainFile& library, vdk::TExpansionEngine& expansion)
{
    TTrayServices s;
    s.IconState = [&hookLink, &library] {
        vdktray::TTrayIconState state;
        state.IsDisabled = hookLink.IsDisabled();
        state.IsTmpDisabled = hookLink.isTmpDisabled;
        state.LibraryExists = true;
        state.AllFilesBlocked = library.FilesCount() > 0 && library.AllFilesBlocked();
        state.FilesCount = library.FilesCount();
        return state;
    };
    s.IsDisabled = [&hookLink] { return hookLink.IsDisabled(); };
    s.SetIsDisabled = [&hookLink](bool disabled) { hookLink.SetIsDisabled(disabled); };
    s.IsPasting = [&hookLink] { return hookLink.fisPasting; };
    s.CancelPaste = [&hookLink] { hookLink.SetPasteCanceled(true); };
    s.AllFilesReadOnly = [&library] { return library.AllFilesReadOnly(); };
    s.PopupFirstLevel = [&library] {
        QList<TCustomVdkData*> list;
        library.GetPopupFirstLevel(list);
        return list;
    };
    s.FillFolderMenu = [](TCustomVdkData* folder, TExMenuItem* menu) {
        if (TCustomVdkFolder* f = folder->AsFolder())
            f->NewFolderMenu(menu, QString(), QString(), false);
    };
    s.ResetPopupState = [&expansion] { expansion.Insertion().lastPopup = 2; };
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QString folder = exeFolder();

    TSingleInstance instance(TSingleInstance::RuntimeFolder());
    const TSingleInstance::TResult lock = instance.TryLock();
    if (lock == TSingleInstance::Running)
        return forwardToFirstInstance(argc, argv, instance.SocketPath(), args);
    if (lock == TSingleInstance::Failed)
        std::fprintf(stderr, "Vondraskellin: cannot tell whether another instance runs (%s); "
                             "starting without the command socket\n",
                     qPrintable(instance.ErrorString()));

    const QString programName = ReadProgramName(folder);
    SetAppTitle(programName);

    TVdkApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vondraskellin"));
    QApplication::setApplicationDisplayName(programName);
    QApplication::setQuitOnLastWindowClosed(false);
    const QIcon icon = appIcon();
    QApplication::setWindowIcon(icon);

    vdk::TX11KeyboardHook hook;
    vdk::TKeyboardHookLink hookLink(&hook);
    // The expansion pipeline over the phrase library: typing, matching, insertion, output.
    vdk::TX11Platform platform;
    vdkstorage::RegisterFileClasses();
    TVdkMainFile library(vdkdata::CurrentUserIdentity());
    // Made first, so that it outlives the pipeline that holds it.
    vdk::TX11SystemHotkeys systemHotkeys;
    vdk::TExpansionEngine expansion(hookLink, library, platform.IsOpen() ? &platform.Windows() : nullptr);
    if (systemHotkeys.IsOpen())
        expansion.HotkeyHandler().SetSystemHotkeys(&systemHotkeys);
    TProgramHotkeyLink programHotkeys(expansion.HotkeyHandler());
    // Foreground changes move the mirror's target window.
    std::unique_ptr<vdk::TX11WindowWatcher> windowWatcher;
    if (platform.IsOpen())
        windowWatcher = std::make_unique<vdk::TX11WindowWatcher>([&app, &expansion](vdk::TWindowId wnd, int) {
            QMetaObject::invokeMethod(&app, [&expansion, wnd] { expansion.Mirror().OnWindowActivated(wnd); },
                                      Qt::QueuedConnection);
        });
    // The caret of the target: accessibility when switched on, else the configured fallback.
    vdk::TCaretLocator caret;
    std::unique_ptr<vdk::TAtspiCaret> accessibleCaret;
    expansion.Mirror().ClearRememberedCaret = [&caret] { caret.ClearAccessibleCaret(); };
    QString hookFailure;
    hookLink.OnHookFailed = [&hookFailure](const QString& reason) { hookFailure = reason; };
    // Tests and the start-up benchmark wait for this line.
    hookLink.OnHookReady = [] { std::fprintf(stderr, "Vondraskellin hook ready\n"); };
    TShellServices services;
    services.InstallKeyboardHook = [&](QString& reason) {
        hookLink.InstallKeyboardHook();
        reason = hookFailure;
        return hookLink.HookThreadId != 0;
    };
    services.UninstallKeyboardHook = [&] {
        if (hookLink.HookThreadId == 0)
            return;
        hookLink.UninstallKeyboardHook();
        hook.WaitFinished(2000);
    };
    services.SetExpansionEnabled = [&](bool enabled) { hookLink.SetExpansionEnabled(enabled); };
    services.SetIsDisabled = [&](bool disabled) { hookLink.SetIsDisabled(disabled); };
    services.ExecuteText = [&](const QString& text) { expansion.Insertion().ExecuteText(text); };
    services.ExecuteAutotext = [&](const QString& autotext) { expansion.Matcher().ExecuteAutotext(autotext); };
    services.SetClipboardViewerConnected = [&](bool connected) { expansion.ClipboardViewer().SetConnected(connected); };
    // The library loads its list of open files from the configuration, and its
    // modified files are saved at the session end and at closing.
    TLibraryHost libraryHost(library);
    libraryHost.Install(services);
    // The one phrase search of the editor and its trail of followed references;
    // phrases freed while they are listed leave both.
    TVdkSearch phraseSearch(&library);
    TBrowseHistory browseHistory(&library);
    browseHistory.SetMaxItems(20);

    TvdkMWnd4 wnd(services);
    // The phrase nodes read config.xml's values (abbreviation boundaries, the
    // clipboard length) from the phrase files' first load on.
    TDataSettingsRegistration dataSettings(wnd.Settings());
    libraryHost.Attach(wnd.Config());
    // Phrase files load once the configuration's keys are read: the hidden
    // limit on a document's size applies to them all.
    wnd.Config().DataLoaded = [&wnd, readList = wnd.Config().DataLoaded](const QString& xml) {
        vdkpf::SetMaxDocumentBytes(qint64(wnd.Settings().MaxPhraseDocumentMB()) << 20);
        readList(xml);
    };
    wnd.Settings().SetSpecialFiles(&libraryHost);
    wnd.Settings().AttachHotkeys(&programHotkeys);
    // Until the clipboard cache exists a change is only noted in the log.
    expansion.ClipboardViewer().OnClipboardChanged = [&wnd](vdk::TClipboardViewer*) {
        wnd.DoLog(QStringLiteral("Clipboard changed"), TLogger::Clipboard, true);
    };
    libraryHost.Log = [&wnd](const QString& text, int category, bool stamp) { wnd.DoLog(text, category, stamp); };
    libraryHost.ForceSave = [&wnd] { return wnd.forceSave; };
    app.OnException = [&wnd](const QString& message) {
        if (!wnd.AppClosing() || wnd.Options().doAllErrors)
            wnd.DoLog(QStringLiteral("Unexpected Error: ") + message + QLatin1Char('\r'), 8, true);
    };
    installCloseOnSignals(&app, [&wnd] { wnd.CloseProgram(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [&wnd](QSessionManager&) { wnd.QueryEndSession(); });

    wnd.AttachTray(std::make_unique<TQtTrayBackend>(), TrayServices(hookLink, library, expansion));
    wnd.Tray()->Services().CaretNearTray = [&caret, &expansion] {
        return caret.IsCaretNearTray(expansion.Mirror().GetWndBeforePopup());
    };
    // Notices of the expansion pipeline and the hook go to the tray's balloon.
    expansion.Insertion().OnBalloon = [&wnd](const QString& text, int kind, int ms) { wnd.ShowBalloon(text, kind, ms); };
    hookLink.ShowBalloon = [&wnd](const QString& text, int kind, int ms) { wnd.ShowBalloon(text, kind, ms); };
    // A phrase chosen in the tray's phrase menu goes into the window that was in front.
    library.DataEvents().OnPopupItemClick = [&expansion](TExMenuItem*, TCustomVdkData* data) {
        expansion.Insertion().ExecPhraseInsert(data, false);
    };

    TStartupInput input;
    input.Arguments = args;
    input.ExeFolder = folder;
    input.ExeMountPoint = QStorageInfo(folder).rootPath();
    input.ExeOnRemovableDrive = vdk::GetPathDriveKind(folder) == vdk::dkRemovable;
    input.ShiftOnlyHeld = QGuiApplication::queryKeyboardModifiers() == Qt::ShiftModifier;
    const bool started = wnd.FormCreate(input);
    const auto applyExpansionSettings = [&](const TVdkSettings& s, TCfgId) {
        vdk::TExpansionSettings e;
        e.KeyExtraInfo = wnd.Options().doKeyExtraInfo;
        e.BlockEnter = s.BlockEnter();
        e.ForceFocus = s.ForceFocus();
        e.GlobalPrefix = s.glbAutotextPrefix();
        e.MinRefineLength = s.MinRefineLength();
        e.AutoCapsCount = s.autoCapsCount();
        e.MaxAutotextLength = s.MaxAutotextLength();
        e.PopupPasteDelay = s.PopupPasteDelay();
        e.RichClbDelay = s.RichClbDelay();
        e.KeyDelay = s.KeyDelay();
        e.RndDelay = s.doRndDelay();
        e.KeyByKeyPasteMethod = s.KeyOutputMode();
        e.TakeClbFrom = s.TakeClbFrom();
        e.ClipboardBackup = s.ClipboardBackup();
        e.AppMethods = s.AppMethodList();
        e.AllowedApps = s.AllowedGlobalApps();
        e.DeclinedApps = s.DeclinedGlobalApps();
        e.AutoSkip = s.doAutoSkip();
        e.IgnoreCaps = s.doIgnoreCaps();
        e.MaxCharsAfterPopup = s.maxCharsAfterPopup();
        e.MaxUnwantedChars = s.maxUnwantedChars();
        e.SaveMeta = s.SaveMeta();
        expansion.ApplySettings(e);
        expansion.Mirror().fWatchClipboard = s.WatchClipboard();
        caret.DoACC = s.DoACC();
        caret.CaretPositionMode = s.CaretPositionMode();
        caret.SavedCaretPosition = vdk::TRect::Point(s.CaretPositionX(), s.CaretPositionY());
        if (caret.DoACC && !accessibleCaret) {
            accessibleCaret = std::make_unique<vdk::TAtspiCaret>();
            accessibleCaret->SetOnCaret([&app, &caret](const vdk::TRect& rect) {
                QMetaObject::invokeMethod(&app, [&caret, rect] { caret.AccessibleCaret = rect; }, Qt::QueuedConnection);
            });
        }
        caret.Source = caret.DoACC && accessibleCaret && accessibleCaret->Available() ? accessibleCaret.get() : nullptr;
    };
    expansion.Insertion().LastUsedFolder = [&]() -> TCustomVdkFolder* {
        TCustomVdkData* file = wnd.Settings().DoLastUsed() ? library.SpecialFile(vdkdata::ExLastUsed) : nullptr;
        return file ? file->AsFolder() : nullptr;
    };
    expansion.Insertion().UserName = [&] { return library.UserName(); };
    expansion.Insertion().Closing = [&] { return wnd.AppClosing(); };
    if (started) {
        wnd.Settings().Attach(TSettingsTarget::Expansion, applyExpansionSettings);
        wnd.Settings().Attach(TSettingsTarget::Hook, applyExpansionSettings);
    }
    app.HintsOff = !wnd.Options().doHints;
    if (!started) {
        wnd.FormDestroy();
        return 1;
    }

    TIpcServer ipc;
    ipc.OnMessage = [&wnd](const vdkipc::TIpcMessage& message) { wnd.HandleIpcMessage(message); };
    ipc.OnRefused = [&wnd](qint64 uid) {
        wnd.DoLog(QStringLiteral("Command socket: refused a process of user %1").arg(uid), 0, true);
    };
    if (lock == TSingleInstance::First && !ipc.Listen(instance.SocketPath()))
        std::fprintf(stderr, "Vondraskellin: the command socket failed: %s\n", qPrintable(ipc.ErrorString()));

    caret.TrayGeometry = [&wnd] {
        TVdkTray* tray = wnd.Tray();
        return tray && tray->TrayIcon().Visible() ? tray->TrayIcon().Backend().Geometry() : QRect();
    };
    // "-drawcaret": a marker follows the located caret of the target.
    std::unique_ptr<vdk::TCaretMarker> caretMarker;
    int caretStyle = 2;
    if (vdk::TCaretMarker::ParseDrawCaretOption(args, caretStyle)) {
        caretMarker = std::make_unique<vdk::TCaretMarker>(&caret);
        caretMarker->WndBeforePopup = [&expansion] { return expansion.Mirror().GetWndBeforePopup(); };
        caretMarker->Start(caretStyle);
    }
    services.SetClipboardViewerConnected(true);
    // "-execphrase=" of the first instance: its text runs once the phrase files are open.
    if (const QString text = wnd.Options().ExecPhraseOnStart; !text.isEmpty())
        QTimer::singleShot(0, &app, [&services, text] { services.ExecuteText(text); });

    std::fprintf(stderr, "Vondraskellin started\n");
    const int rc = app.exec();
    caretMarker.reset();
    expansion.HotkeyHandler().SetSystemHotkeys(nullptr);
    ipc.Close();
    wnd.FormDestroy();
    wnd.Settings().AttachHotkeys(nullptr);
    wnd.Settings().SetSpecialFiles(nullptr);
    std::fprintf(stderr, "Vondraskellin closed\n");
    return rc;
}
