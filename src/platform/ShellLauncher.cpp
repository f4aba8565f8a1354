/*
 * Starts programs detached or runs them to their end, and keeps the program-wide pointer to the
 * launcher in use. StartProgram checks program and folder first, so that each kind of failure gets
 * its own code, and leaves the rest to QProcess. ShowInFolder falls back to OpenDocument, which
 * hands the target to xdg-open. Run and RunPrivate share RunToEnd, which waits in short slices so
 * that cancelling, the time limit and, on the main thread, the event queue get their turn.
 */
#include "platform/ShellLauncher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <sys/stat.h>

namespace vdk {

namespace {
TShellLauncher* gLauncher = nullptr;

bool OnMainThread()
{
    // Without an application object there is no event queue to serve, so the answer is false.
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}
} // namespace

TShellLauncher* ShellLauncher()
{
    return gLauncher;
}

TShellLauncher* SetShellLauncher(TShellLauncher* launcher)
{
    TShellLauncher* previous = gLauncher;
    gLauncher = launcher;
    return previous;
}

int CheckProgramPath(const QString& path)
{
    const QFileInfo info(path);
    // The parent folder decides: a missing file in an existing folder gives 2, a missing folder
    // gives 3.
    if (!info.exists())
        return QFileInfo(info.absolutePath()).isDir() ? scFileNotFound : scPathNotFound;
    // Folders usually carry the execute bit too, so isExecutable alone would let them pass.
    if (info.isDir() || !info.isExecutable())
        return scAccessDenied;
    return scOk;
}

QString TProcessLauncher::FindProgram(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

TLaunchResult TProcessLauncher::StartProgram(const QString& program, const QStringList& args, const QString& workDir)
{
    TLaunchResult result;
    QString path = program;
    // Only a bare name is searched for; "./tool" is taken as the path it is.
    if (!program.contains(QLatin1Char('/'))) {
        path = FindProgram(program);
        if (path.isEmpty()) {
            result.Code = scFileNotFound;
            result.Detail = QStringLiteral("No program \"%1\" on the search path.").arg(program);
            return result;
        }
    }
    if (const int code = CheckProgramPath(path); code != scOk) {
        result.Code = code;
        result.Detail = QStringLiteral("\"%1\" cannot be started.").arg(program);
        return result;
    }
    if (!workDir.isEmpty() && !QFileInfo(workDir).isDir()) {
        result.Code = scPathNotFound;
        result.Detail = QStringLiteral("The working folder \"%1\" does not exist.").arg(workDir);
        return result;
    }
    QProcess process;
    process.setProgram(path);
    process.setArguments(args);
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    qint64 pid = 0;
    // Detached, the program outlives the local QProcess, whose destructor would kill an ordinary
    // child.
    if (!process.startDetached(&pid)) {
        result.Code = scBadFormat;
        result.Detail = QStringLiteral("\"%1\" could not be started.").arg(program);
        return result;
    }
    result.Pid = pid;
    return result;
}

TLaunchResult TProcessLauncher::OpenDocument(const QString& target)
{
    TLaunchResult result;
    const QString opener = FindProgram(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        result.Code = scNoAssociation;
        result.Detail = QStringLiteral("xdg-open is not installed; nothing can open \"%1\".").arg(target);
        return result;
    }
    qint64 pid = 0;
    if (!QProcess::startDetached(opener, {target}, QString(), &pid)) {
        result.Code = scFailed;
        result.Detail = QStringLiteral("xdg-open could not be started.");
        return result;
    }
    // This is the process of xdg-open, not of the program that ends up showing the document.
    result.Pid = pid;
    return result;
}

TLaunchResult TProcessLauncher::ShowInFolder(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isDir()) {
        // The desktop's file manager shows the item selected; without one the folder opens.
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // ShowItems takes a list of URIs and a startup ID, which stays empty here.
        call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return {};
        // An error reply or two seconds without an answer ends here: the containing folder opens.
        return OpenDocument(info.absolutePath());
    }
    return OpenDocument(path);
}

TRunResult TProcessLauncher::Run(const QString& program, const QStringList& args, const QByteArray& input,
                                 int timeoutMs, const std::function<bool()>& canceled)
{
    return RunToEnd(program, args, input, timeoutMs, canceled, false);
}

TRunResult TProcessLauncher::RunPrivate(const QString& program, const QStringList& args, int timeoutMs)
{
    return RunToEnd(program, args, {}, timeoutMs, {}, true);
}

// With privateFiles the child's umask gains 077, so 022 becomes 077; umask can only be read by
// setting it, hence the inner call with 0.
TRunResult TProcessLauncher::RunToEnd(const QString& program, const QStringList& args, const QByteArray& input,
                                      int timeoutMs, const std::function<bool()>& canceled, bool privateFiles)
{
    TRunResult result;
    QProcess process;
    // Set in the child only: the program's own umask, and that of what else
    // it starts meanwhile, stay as they are.
    if (privateFiles)
        process.setChildProcessModifier([] { ::umask(::umask(0) | 077); });
    process.start(program, args);
    if (!process.waitForStarted(5000))
        return result;
    result.Started = true;
    process.write(input);
    // Takes effect once the queued input is written; a helper that reads to end of file would
    // otherwise wait on.
    process.closeWriteChannel();
    QElapsedTimer timer;
    timer.start();
    const bool pump = OnMainThread();
    while (!process.waitForFinished(pump ? 20 : 100)) {
        // waitForFinished is also false for a process that has already ended, as processEvents may
        // have noticed; without this check the loop would go on.
        if (process.state() == QProcess::NotRunning)
            break;
        if (canceled && canceled()) {
            result.Canceled = true;
            break;
        }
        // Zero or less means no limit; the clock runs from after the start and is read between
        // slices, so a run can last slightly longer.
        if (timeoutMs > 0 && timer.elapsed() >= timeoutMs) {
            result.TimedOut = true;
            break;
        }
        // Event handlers run here before the call has returned, so they may start another run
        // meanwhile.
        if (pump)
            QCoreApplication::processEvents();
    }
    // A stopped run returns no output and keeps ExitCode at -1.
    if (result.Canceled || result.TimedOut) {
        process.kill();
        process.waitForFinished(2000);
        return result;
    }
    result.Output = process.readAllStandardOutput();
    result.Errors = process.readAllStandardError();
    // After a crash exitCode() means nothing, so -1 stands in for it.
    result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

} // namespace vdk
