// Program entry: the user's first instance becomes the tray program; a later
// one hands its argument to the first over the command socket and ends.
// SIGTERM and SIGINT close the program in order through the event loop.
#include "app/LibraryPreread.h"
#include "app/ProgramWiring.h"
#include "app/TestTrace.h"
#include "app/X11ProgramPlatform.h"
#include "core/DriveInfo.h"
#include "core/Logger.h"
#include "core/StartupHeap.h"
#include "core/Translator.h"
#include "platform/SyntheticInput.h"
#include "platform/linux/XdgLinkScheme.h"
#include "platform/x11/X11Display.h"
#include "shell/CommandLine.h"
#include "shell/DataPaths.h"
#include "shell/IpcChannel.h"
#include "shell/LogViewForm.h"
#include "shell/SingleInstance.h"
#include "shell/VdkTray.h"
#include "storage/PhraseFilePreread.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QProcess>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QStorageInfo>

#include <csignal>
#include <cstdio>
#include <exception>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Marks the start that a restarting instance made of itself.
constexpr char kRestartSwitch[] = "-restarted";
// Room for Qt's objects and a library of some ten thousand phrases; a larger
// one goes on in small pages.
constexpr std::size_t kStartupHeapBytes = std::size_t(30) << 20;

int gSignalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(gSignalPipe[1], &c, 1);
    // The event loop takes the request in order; when it does not get back to
    // its top within a while (a library still loading, a dialog of a macro) the
    // program ends anyway: nothing is written then.
    ::alarm(5);
}

void onUnansweredSignal(int)
{
    ::_exit(128 + SIGTERM);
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
        // The loop answered: the close now goes in order, and saving a large
        // library may take longer than the unanswered request's while.
        ::alarm(30);
        close();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    struct sigaction alarmAction = {};
    alarmAction.sa_handler = onUnansweredSignal;
    sigemptyset(&alarmAction.sa_mask);
    sigaction(SIGALRM, &alarmAction, nullptr);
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
        const auto send = [&] {
            return request.Action == TForwardRequest::Close ? vdkipc::StopInstance(socketPath)
                                                            : vdkipc::SendMessage(socketPath, message);
        };
        vdkipc::TSendResult result = send();
        for (int tries = 0; result == vdkipc::TSendResult::NoInstance && tries < 20; ++tries) {
            ::usleep(250000);
            result = send();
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

// Qt's own notes (a text cursor placed past the end of its text and the like)
// go to the log: the terminal the program was started from is no place for
// them, but for the tests, which read them there.
QtMessageHandler gQtOutput = nullptr;

void QtMessageToLog(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if ((type == QtFatalMsg || vdk::TestTraceOn()) && gQtOutput) {
        gQtOutput(type, context, message);
        return;
    }
    DebugLog().Add(QStringLiteral("Qt: ") + message, true, TLogger::General);
}

} // namespace

int main(int argc, char** argv)
{
    gQtOutput = qInstallMessageHandler(QtMessageToLog);
    // Before Qt and the phrase tree fill it.
    vdk::PrepareStartupHeap(kStartupHeapBytes);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QString folder = exeFolder();
    // Started by an instance that restarts itself: that one is still closing.
    const bool restarted = args.removeAll(QString::fromLatin1(kRestartSwitch)) > 0;

    const QString programName = ReadProgramName(folder);
    SetAppTitle(programName);
    if (AsksForHelp(args)) {
        std::fputs(qPrintable(CommandLineHelp(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName())), stdout);
        return 0;
    }

    TStartupInput input;
    input.Arguments = args;
    input.ExeFolder = folder;
    input.ExeMountPoint = QStorageInfo(folder).rootPath();
    input.ExeOnRemovableDrive = vdk::GetPathDriveKind(folder) == vdk::dkRemovable;
    TDataPathsInput folders;
    folders.Arguments = input.Arguments;
    folders.ExeFolder = input.ExeFolder;
    folders.ExeMountPoint = input.ExeMountPoint;
    folders.ExeOnRemovableDrive = input.ExeOnRemovableDrive;
    // One instance per data folder, whatever runtime folder each one is shown.
    const QString runtime = TSingleInstance::RuntimeFolder();
    const TDataPaths paths = SetupDataPaths(folders);
    const QString dataFolder = paths.UserDataFolder;
    TSingleInstance instance(dataFolder.isEmpty() ? runtime : dataFolder, runtime);
    TSingleInstance::TResult lock = instance.TryLock();
    for (int tries = 0; restarted && lock == TSingleInstance::Running && tries < 100; ++tries) {
        ::usleep(100000);
        lock = instance.TryLock();
    }
    if (lock == TSingleInstance::Running)
        return forwardToFirstInstance(argc, argv, instance.SocketPath(), args);
    if (lock == TSingleInstance::Failed)
        std::fprintf(stderr, "Vondraskellin: cannot tell whether another instance runs (%s); "
                             "starting without the command socket\n",
                     qPrintable(instance.ErrorString()));
    // The phrase files are read and opened on a worker while Qt and the
    // program's objects are built; the library takes them when it loads.
    StartLibraryPreread(folders);
    TX11ProgramPlatform::PrepareConnections();

    // Qt aborts when its X11 platform finds no display: say why and end as a
    // start without a keyboard hook ends.
    const QByteArray qpa = qgetenv("QT_QPA_PLATFORM");
    if ((qpa.isEmpty() || qpa == "xcb") && qgetenv("DISPLAY").isEmpty()) {
        std::fprintf(stderr, "Keyboard hook failed: %s\n", qPrintable(vdk::X11SessionProblem()));
        return 1;
    }
    TVdkApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vondraskellin"));
    QApplication::setApplicationDisplayName(programName);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(DrawTrayIcons().value(0));
    DebugLog().SetViewFactory(&TLogForm::Create);

    TX11ProgramPlatform platform;
    // The hook's thread makes its X connections, its recording context and the
    // compose table while the program's objects are built.
    if (const TCommandLineOptions options = ParseCommandLine(args, false, paths.PhraseDataFolder);
        options.doHook && !options.Shutdown)
        platform.Hook().Prepare();
    TProgramWiring program(platform);
    TvdkMWnd4& wnd = program.MainWindow();
    app.OnException = [&wnd](const QString& message) {
        if (!wnd.AppClosing() || wnd.Options().doAllErrors)
            wnd.DoLog(QStringLiteral("Unexpected Error: ") + message + QLatin1Char('\r'), 8, true);
    };
    // The request may arrive while a phrase is being typed (typing pumps the
    // queue): the rest of the phrase is not typed, so the loop is back at once.
    // A stop during the start (a question about a damaged file may be open)
    // closes the question and ends the start.
    installCloseOnSignals(&app, [&program] {
        vdk::SetKeyTypingEnded(true);
        program.RequestStop();
    });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [&wnd](QSessionManager&) { wnd.QueryEndSession(); });

    input.ShiftOnlyHeld = QGuiApplication::queryKeyboardModifiers() == Qt::ShiftModifier;
    if (lock == TSingleInstance::First)
        input.CommandSocket = instance.SocketPath();
    input.WaitForHookReady = true;
    vdk::TXdgLinkSchemes linkSchemes;
    input.LinkSchemes = &linkSchemes;
    const bool started = program.Start(input);
    vdkpf::DropPreread();
    vdk::EndStartupHeap();
    if (!started)
        return 1;
    app.HintsOff = !wnd.Options().doHints;

    std::fprintf(stderr, "Vondraskellin started\n");
    const int rc = program.StopRequested() ? 0 : app.exec();
    ::alarm(0); // back from the loop in time: close in order
    program.Stop();
    DebugLog().Flush(); // the built-in logger outlives main: its last lines go out now
    std::fprintf(stderr, "Vondraskellin closed\n");
    // A setting that needs a new start: the same program with the same
    // arguments, which waits until this process has let go of the instance lock.
    if (wnd.RestartRequested() && !QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                                           args + QStringList{QString::fromLatin1(kRestartSwitch)}))
        std::fprintf(stderr, "Vondraskellin: the restart could not be started\n");
    return rc;
}
