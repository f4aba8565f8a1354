/*
 * Converts documents by running soffice in a private temporary folder, and opens files with a
 * desktop program. Convert writes the input there, lets RunStopping run the converter under a time
 * limit, and reads back the file it wrote; for a page picture a second program turns the
 * intermediate PDF into a PNG. Conversions run one at a time because they share one office
 * profile. StopAll may be called meanwhile from another thread: it works through fStopped and
 * fRunning without taking the lock, which Convert holds for its whole run.
 */
#include "platform/linux/SofficeConverter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace vdk {

namespace {
QString findProgram(const QString& program)
{
    // A name with a slash is taken as a path and must be executable; a bare name is looked up in
    // PATH.
    if (program.contains(u'/'))
        return QFileInfo(program).isExecutable() ? program : QString();
    return QStandardPaths::findExecutable(program);
}

bool writePrivate(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Narrowed while the file is still empty, before the document's bytes go in.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.write(bytes) == bytes.size() && file.flush();
}

TConversion failed(int error, const QString& detail)
{
    TConversion result;
    result.Error = error;
    result.Detail = detail;
    return result;
}
} // namespace

TSofficeConverter::TSofficeConverter(QString program) : fProgram(std::move(program)) {}

TSofficeConverter::~TSofficeConverter() = default;

bool TSofficeConverter::Available()
{
    return !findProgram(fProgram).isEmpty();
}

void TSofficeConverter::StopAll()
{
    // Set before fRunning is read, while RunStopping sets fRunning before it reads fStopped.
    // Whichever comes first, one of the two sees the other and kills the converter; swapping
    // either pair would open a gap.
    fStopped = true;
    // A negative id signals the whole process group, which the converter leads after its setpgid.
    if (const qint64 pid = fRunning; pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
}

TConversion TSofficeConverter::Convert(const QByteArray& input, const QString& inputExt, const QString& target,
                                       int timeoutMs)
{
    if (fStopped)
        return failed(ceFailed, QStringLiteral("stopped as the program ends"));
    const QString program = findProgram(fProgram);
    if (program.isEmpty())
        return failed(ceNoConverter, QStringLiteral("soffice is not installed"));
    // A target may carry a filter name after a colon: "txt:Text" gives the extension "txt", while
    // soffice is handed the full target.
    const QString outExt = target.section(u':', 0, 0);
    // The extensions become part of file names below, so a slash would lead out of the private
    // folder.
    if (outExt.isEmpty() || inputExt.isEmpty() || inputExt.contains(u'/') || outExt.contains(u'/'))
        return failed(ceFailed, QStringLiteral("no target format"));
    // A call that waits here while StopAll runs still goes on, but RunStopping kills its program
    // right after the start.
    QMutexLocker lock(&fLock);
    // Made at the first conversion and kept for later ones, so soffice need not set up a new
    // profile each time. A failed attempt is dropped so that the next call tries again.
    if (!fProfile) {
        fProfile = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vdk-office-XXXXXX"));
        if (!fProfile->isValid()) {
            fProfile.reset();
            return failed(ceFailed, QStringLiteral("no private folder"));
        }
    }
    // QTemporaryDir makes its folder 0700; the files in it are made 0600.
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/vdk-doc-XXXXXX"));
    if (!work.isValid())
        return failed(ceFailed, QStringLiteral("no private folder"));
    const QString in = work.filePath(QStringLiteral("document.") + inputExt);
    const QString outDir = work.filePath(QStringLiteral("out"));
    if (!writePrivate(in, input) || !QDir().mkdir(outDir))
        return failed(ceFailed, QStringLiteral("the private copy could not be written"));
    QFile::setPermissions(outDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // soffice writes no page pictures without the drawing filters, which the
    // writer-only package lacks: the page picture comes from its PDF.
    const bool page = outExt == QLatin1String("png");
    QString pageRenderer;
    if (page) {
        // Looked up before soffice runs, so a missing renderer is reported without a wasted
        // conversion.
        pageRenderer = findProgram(QStringLiteral("pdftoppm"));
        if (pageRenderer.isEmpty())
            return failed(ceNoConverter, QStringLiteral("pdftoppm (poppler-utils) is not installed"));
    }
    QElapsedTimer clock;
    clock.start();
    const QStringList args = {QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nologo"),
                              QStringLiteral("--nodefault"), QStringLiteral("--nolockcheck"),
                              QStringLiteral("-env:UserInstallation=")
                                  + QUrl::fromLocalFile(fProfile->filePath(QStringLiteral("profile"))).toString(),
                              QStringLiteral("--convert-to"), page ? QStringLiteral("pdf") : target,
                              QStringLiteral("--outdir"), outDir, in};
    TConversion run = RunStopping(program, args, work.path(), timeoutMs);
    if (!run.Ok())
        return run;
    // soffice keeps the input's base name and changes the extension, hence "document." here as for
    // the input.
    const QString written = outDir + QStringLiteral("/document.") + (page ? QStringLiteral("pdf") : outExt);
    if (!QFile::exists(written))
        return failed(ceFailed, QStringLiteral("no %1 was written%2").arg(page ? QStringLiteral("pdf") : outExt, run.Detail));
    QString result = written;
    if (page) {
        // Both programs share one limit: with 60000 ms given and 45000 used, 15000 are left. Once
        // the time is used up it is 1, not 0, because RunStopping takes 0 as no limit.
        const int left = timeoutMs > 0 ? int(qMax<qint64>(1, timeoutMs - clock.elapsed())) : 0;
        const QString prefix = outDir + QStringLiteral("/page");
        // Renders only the first page, at 96 dpi; -singlefile keeps the page number out of the
        // name, so the result is exactly "page.png".
        run = RunStopping(pageRenderer,
                          {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-f"),
                           QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                           written, prefix},
                          work.path(), left);
        if (!run.Ok())
            return run;
        result = prefix + QStringLiteral(".png");
    }
    QFile out(result);
    if (!out.open(QIODevice::ReadOnly))
        return failed(ceFailed, QStringLiteral("no %1 was written%2").arg(outExt, run.Detail));
    TConversion converted;
    converted.Data = out.readAll();
    if (converted.Data.isEmpty())
        converted.Error = ceEmpty;
    return converted;
}

TConversion TSofficeConverter::RunStopping(const QString& program, const QStringList& args, const QString& workDir,
                                           int timeoutMs)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    process.setWorkingDirectory(workDir);
    process.setStandardInputFile(QProcess::nullDevice());
    // Its own process group, so that a converter that hangs is stopped with
    // every process it started.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    // The ten seconds for starting are apart from timeoutMs, which counts from the wait further
    // down.
    process.start();
    if (!process.waitForStarted(10000))
        return failed(ceNoConverter, process.errorString());
    const qint64 pid = process.processId();
    fRunning = pid;
    // StopAll may have looked before the process group was known.
    if (fStopped && pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    const bool finished = process.waitForFinished(timeoutMs > 0 ? timeoutMs : -1);
    fRunning = 0;
    // Tested before the other outcomes, since a converter killed by StopAll also counts as
    // finished and would be reported as a crash.
    if (fStopped) {
        if (pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        process.kill();
        process.waitForFinished(5000);
        return failed(ceFailed, QStringLiteral("stopped as the program ends"));
    }
    if (!finished) {
        if (pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        process.kill();
        // Lets QProcess collect the killed child before the object is destroyed.
        process.waitForFinished(5000);
        return failed(ceTimeout, QStringLiteral("stopped after %1 ms").arg(timeoutMs));
    }
    // Helpers the converter left behind go with it.
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    TConversion result;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return failed(ceFailed, QStringLiteral("%1 ended with code %2").arg(QFileInfo(program).fileName()).arg(process.exitCode()));
    const QByteArray errors = process.readAllStandardError().trimmed().left(300);
    // Complaints with exit code 0 are no failure. They are kept, with a leading blank, so that
    // Convert can append them if the output is missing: "no pdf was written (...)".
    if (!errors.isEmpty())
        result.Detail = QStringLiteral(" (") + QString::fromLocal8Bit(errors) + u')';
    return result;
}

TXdgDocumentOpener::TXdgDocumentOpener(QString program) : fProgram(std::move(program)) {}

// True means only that the program was started. It runs detached, in the document's folder, and
// whether it can show the file is not known here.
bool TXdgDocumentOpener::Open(const QString& path, QString& error)
{
    const QString program = findProgram(fProgram);
    if (program.isEmpty()) {
        error = QStringLiteral("%1 is not installed").arg(fProgram);
        return false;
    }
    qint64 pid = 0;
    if (!QProcess::startDetached(program, {path}, QFileInfo(path).absolutePath(), &pid)) {
        error = QStringLiteral("%1 could not be started").arg(fProgram);
        return false;
    }
    return true;
}

} // namespace vdk
