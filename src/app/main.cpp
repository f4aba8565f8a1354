// Program entry: the user's first instance becomes the tray program; a later
// one hands its argument to the first over the command socket and ends.
// SIGTERM and SIGINT close the program in order through the event loop.
#include "core/DriveInfo.h"
#include "core/Logger.h"
#include "core/Translator.h"
#include "expansion/ExpansionEngine.h"
#include "expansion/KeyboardHookLink.h"
#include "hook/X11KeyboardHook.h"
#include "platform/x11/X11Platform.h"
#include "shell/CommandLine.h"
#include "shell/DataPaths.h"
#include "shell/IpcChannel.h"
#include "shell/LibraryHost.h"
#include "shell/LogViewForm.h"
#include "shell/SingleInstance.h"
#include "shell/VdkMWnd4.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QStorageInfo>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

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
    if (request.Action != TForwardRequest::Nothing
        && vdkipc::SendMessage(socketPath, message) == vdkipc::TSendResult::NoInstance)
        return 0; // the first instance is still starting or already ending
    if (request.NotifyAlreadyRunning) {
        message = {};
        message.Code = vdkipc::cdAlreadyRunning;
        vdkipc::SendMessage(socketPath, message);
    }
    return 0;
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
    DebugLog().SetViewFactory(&TLogForm::Create);

    vdk::TX11KeyboardHook hook;
    vdk::TKeyboardHookLink hookLink(&hook);
    // The expansion pipeline over the phrase library: typing, matching, insertion, output.
    vdk::TX11Platform platform;
    vdkstorage::RegisterFileClasses();
    TVdkMainFile library(vdkdata::CurrentUserIdentity());
    vdk::TExpansionEngine expansion(hookLink, library, platform.IsOpen() ? &platform.Windows() : nullptr);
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
    // The library loads its list of open files from the configuration, and its
    // modified files are saved at the session end and at closing.
    TLibraryHost libraryHost(library);
    libraryHost.Install(services);

    TvdkMWnd4 wnd(services);
    libraryHost.Attach(wnd.Config());
    libraryHost.Log = [&wnd](const QString& text, int category, bool stamp) { wnd.DoLog(text, category, stamp); };
    libraryHost.ForceSave = [&wnd] { return wnd.forceSave; };
    app.OnException = [&wnd](const QString& message) {
        if (!wnd.AppClosing() || wnd.Options().doAllErrors)
            wnd.DoLog(QStringLiteral("Unexpected Error: ") + message + QLatin1Char('\r'), 8, true);
    };
    installCloseOnSignals(&app, [&wnd] { wnd.CloseProgram(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [&wnd](QSessionManager&) { wnd.QueryEndSession(); });

    TStartupInput input;
    input.Arguments = args;
    input.ExeFolder = folder;
    input.ExeMountPoint = QStorageInfo(folder).rootPath();
    input.ExeOnRemovableDrive = vdk::GetPathDriveKind(folder) == vdk::dkRemovable;
    input.ShiftOnlyHeld = QGuiApplication::queryKeyboardModifiers() == Qt::ShiftModifier;
    const bool started = wnd.FormCreate(input);
    const auto applyExpansionSettings = [&expansion, &wnd](const TVdkSettings& s, TCfgId) {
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
        expansion.ApplySettings(e);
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

    QMenu menu;
    QAction* exitAction = menu.addAction(QObject::tr("Exit"));
    QObject::connect(exitAction, &QAction::triggered, &wnd, [&wnd] { wnd.CloseProgram(); });

    QSystemTrayIcon tray(icon);
    QWidget fallback;
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray.setContextMenu(&menu);
        tray.setToolTip(wnd.GetStatusText());
        tray.show();
        wnd.OnAlreadyRunning = [&tray] {
            tray.showMessage(AppTitle(), Translator().TranslateStr(831), QSystemTrayIcon::Information, 2000);
        };
    } else {
        // Without a tray the user still needs a way to reach the program.
        fallback.setWindowTitle(wnd.GetProgramTitle());
        auto* layout = new QVBoxLayout(&fallback);
        layout->addWidget(new QLabel(AppTitle()));
        auto* exitButton = new QPushButton(QObject::tr("Exit"));
        QObject::connect(exitButton, &QPushButton::clicked, &wnd, [&wnd] { wnd.CloseProgram(); });
        layout->addWidget(exitButton);
        fallback.show();
        wnd.OnAlreadyRunning = [&fallback] {
            fallback.show();
            fallback.raise();
            fallback.activateWindow();
        };
    }

    std::fprintf(stderr, "Vondraskellin started\n");
    const int rc = app.exec();
    ipc.Close();
    tray.hide();
    wnd.FormDestroy();
    std::fprintf(stderr, "Vondraskellin closed\n");
    return rc;
}
