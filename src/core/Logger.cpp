/*
 * Turns log calls from many threads into ordered writes to a file and into lines in a viewer. Add
 * builds the line under fLock, queues it with its file name and starts the writer thread on first
 * use. WriterLoop takes batches off the queue and writes them with the lock released, while
 * fQueued and fWritten let Flush tell when the file has caught up. The viewer is fed separately:
 * directly on the GUI thread, otherwise through the event queue of fViewerLink.
 */
#include "core/Logger.h"

#include "core/AtomicSave.h"
#include "core/ProgramFolders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QThread>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Null means that DebugLog uses its built-in logger; atomic because one thread may swap it while
// others log.
std::atomic<TLogger*> gInstalled{nullptr};

bool IsGuiThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

TLogger::TLogger() = default;

TLogger::~TLogger()
{
    {
        std::lock_guard<std::mutex> guard(fLock);
        // Set under the lock so that the writer cannot miss it between testing its wait condition
        // and going to sleep.
        fStopping = true;
    }
    fQueueChanged.notify_all();
    if (fWriter.joinable())
        fWriter.join(); // the writer empties the queue before it ends
    // Queued viewer calls hold a raw this; they are dropped with the link, before the members they
    // use go.
    fViewerLink.reset();
    // Without an application object left the widget cannot be destroyed safely;
    // that only happens at process end.
    if (fViewerObject && QCoreApplication::instance())
        delete fViewerObject.data();
}

QString TLogger::CategoryMark(int msgType)
{
    return msgType > 0 ? QStringLiteral("[%1] ").arg(msgType) : QString();
}

QString TLogger::TimeStampText()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(now.time(), QLocale::LongFormat);
}

void TLogger::Add(const QString& S, bool AddTimeStamp, int MsgType) noexcept
{
    try {
        QString line;
        {
            std::lock_guard<std::mutex> guard(fLock);
            // A line refused here is kept from the viewer too, as PassToViewer is not reached.
            if (!fActive || fFileName.isEmpty() || fStopping)
                return;
            line = CategoryMark(MsgType);
            if (AddTimeStamp)
                line += QLatin1Char('(') + TimeStampText() + QStringLiteral(") ");
            line += S;
            // The file name travels with the line, so a later SetFileName cannot redirect it.
            // Add("x", false, 3) queues "[3] x" and a line break.
            fQueue.push_back({fFileName, line.toUtf8() + "\r\n"});
            ++fQueued;
            if (!fWriter.joinable())
                fWriter = std::thread([this] { WriterLoop(); });
        }
        // Flush waits on the same condition variable, so waking a single thread might pick it and
        // leave the writer asleep.
        fQueueChanged.notify_all();
        PassToViewer(line, MsgType);
    } catch (...) {
        // Logging never makes the program fail.
    }
}

void TLogger::WriterLoop()
{
    std::unique_lock<std::mutex> lock(fLock);
    for (;;) {
        // A stop request alone does not end the loop: lines still queued are written first.
        fQueueChanged.wait(lock, [this] { return fStopping || !fQueue.empty(); });
        if (fQueue.empty())
            return; // stopping with nothing left
        // One open per file and batch: a burst of lines costs one write.
        const QString fileName = fQueue.front().FileName;
        QByteArray bytes;
        quint64 taken = 0;
        // Stops at the first line for another file, which keeps the order: lines for a, a, b make
        // two batches.
        while (!fQueue.empty() && fQueue.front().FileName == fileName) {
            bytes += fQueue.front().Bytes;
            fQueue.pop_front();
            ++taken;
        }
        lock.unlock();
        try {
            WriteLines(fileName, bytes);
        } catch (...) {
            // A line that cannot be written is lost, nothing more.
        }
        lock.lock();
        // Counted even after a failed write; otherwise Flush would wait forever for the lost
        // lines.
        fWritten += taken;
        fQueueChanged.notify_all();
    }
}

void TLogger::WriteLines(const QString& fileName, const QByteArray& bytes)
{
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    // An empty file, new or just truncated, gets the UTF-8 byte order mark before its first line.
    if (ok && st.st_size == 0)
        ok = vdk::WriteAll(fd, "\xEF\xBB\xBF", 3);
    if (ok)
        vdk::WriteAll(fd, bytes.constData(), bytes.size());
    ::close(fd);
}

void TLogger::Flush()
{
    std::unique_lock<std::mutex> lock(fLock);
    // The target is fixed on entry, so lines added by other threads meanwhile do not prolong the
    // wait. With 5 queued and 3 written it waits for two more.
    const quint64 target = fQueued;
    fQueueChanged.wait(lock, [this, target] { return fWritten >= target; });
}

void TLogger::PassToViewer(const QString& line, int msgType)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    {
        std::lock_guard<std::mutex> guard(fLock);
        if (!fViewFactory)
            return;
    }
    if (IsGuiThread()) {
        if (ILogView* viewer = EnsureViewer())
            viewer->AddMsg(line, msgType);
        return;
    }
    // The viewer is a window of the GUI thread: hand the line over, in order.
    QObject* link = nullptr;
    {
        std::lock_guard<std::mutex> guard(fLock);
        if (!fViewerLink) {
            fViewerLink = std::make_unique<QObject>();
            // The link is created on the calling thread, which may therefore move it; from then on
            // its queued calls run on the GUI thread.
            fViewerLink->moveToThread(app->thread());
        }
        link = fViewerLink.get();
    }
    QMetaObject::invokeMethod(link, [this, line, msgType] {
        if (ILogView* viewer = EnsureViewer())
            viewer->AddMsg(line, msgType);
    }, Qt::QueuedConnection);
}

void TLogger::SetViewFactory(TLogViewFactory factory)
{
    std::lock_guard<std::mutex> guard(fLock);
    fViewFactory = std::move(factory);
}

ILogView* TLogger::EnsureViewer()
{
    // Off the GUI thread nothing is created, and the caller gets the existing viewer or null. A
    // viewer destroyed earlier is made anew here.
    if (!fViewerObject && IsGuiThread()) {
        TLogViewFactory factory;
        {
            std::lock_guard<std::mutex> guard(fLock);
            // Copied out and called without the lock: a factory that logs would otherwise deadlock
            // on fLock, which is not recursive.
            factory = fViewFactory;
        }
        fViewer = factory ? factory() : nullptr;
        fViewerObject = fViewer ? fViewer->ViewObject() : nullptr;
    }
    return LogViewer();
}

QString TLogger::FileName() const
{
    std::lock_guard<std::mutex> guard(fLock);
    return fFileName;
}

void TLogger::SetFileName(const QString& fileName)
{
    // Must come before the lock below, because Flush takes fLock itself.
    Flush();
    std::lock_guard<std::mutex> guard(fLock);
    if (fileName.isEmpty()) {
        fFileName.clear();
        return;
    }
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir(folder).exists()) {
        // The log may sit on a shared desktop: the folder made for it is private.
        if (!vdk::MakeFolderPath(folder)) {
            // With an empty name Add drops its lines, so logging stays off until a usable name is
            // set.
            fFileName.clear();
            return;
        }
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    fFileName = fileName;
    const QByteArray path = QFile::encodeName(fileName);
    // Without O_CREAT a missing file is left for WriteLines to create. O_NONBLOCK keeps a named
    // pipe without a reader from blocking the call.
    const int fd = ::open(path.constData(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

bool TLogger::Active() const
{
    std::lock_guard<std::mutex> guard(fLock);
    return fActive;
}

void TLogger::SetActive(bool active)
{
    std::lock_guard<std::mutex> guard(fLock);
    fActive = active;
}

void TLogger::ShowViewer()
{
    if (ILogView* viewer = EnsureViewer())
        viewer->ShowView();
}

void TLogger::HideViewer()
{
    if (ILogView* viewer = LogViewer())
        viewer->HideView();
}

ILogView* TLogger::LogViewer() const
{
    // fViewer keeps its old address after the view is destroyed; fViewerObject, which turns null
    // by itself, tells whether it may be used.
    return fViewerObject ? fViewer : nullptr;
}

quintptr TLogger::ViewerHandle() const
{
    const ILogView* viewer = LogViewer();
    return viewer ? viewer->ViewHandle() : 0;
}

TLogger& DebugLog()
{
    if (TLogger* installed = gInstalled.load())
        return *installed;
    // Never destroyed: worker threads may still log while the program ends.
    static TLogger* builtIn = new TLogger();
    return *builtIn;
}

TLogger* SetDebugLog(TLogger* logger)
{
    // Returns null when the built-in logger was in use, so passing the result back restores the
    // earlier state.
    return gInstalled.exchange(logger);
}
