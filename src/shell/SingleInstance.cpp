/*
 * Settles by a non-blocking flock which process is the first on a data folder, and tells where
 * that process's command socket lies. TryLock has to run before SocketPath is asked, because it
 * fills fOtherSocket when another process holds the lock. The open descriptor in fFd carries the
 * lock, so it stays open for the object's life.
 */
#include "shell/SingleInstance.h"

#include "core/ProgramFolders.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString kSocketName = QStringLiteral("commands.sock");

} // namespace

TSingleInstance::TSingleInstance(const QString& LockFolder, const QString& SocketFolder)
    : fLockFolder(LockFolder), fSocketFolder(SocketFolder.isEmpty() ? LockFolder : SocketFolder)
{
}

TSingleInstance::~TSingleInstance()
{
    // Closing the descriptor gives up the lock; the file itself stays.
    if (fFd >= 0)
        ::close(fFd);
}

QString TSingleInstance::LockPath() const
{
    return fLockFolder + QStringLiteral("/instance.lock");
}

QString TSingleInstance::ownSocketPath() const
{
    return fSocketFolder + QLatin1Char('/') + kSocketName;
}

QString TSingleInstance::SocketPath() const
{
    return fOtherSocket.isEmpty() ? ownSocketPath() : fOtherSocket;
}

TSingleInstance::TResult TSingleInstance::TryLock()
{
    // A second open and flock would conflict with this object's own lock and report Running.
    if (fFd >= 0)
        return First;
    if (fLockFolder.isEmpty()) {
        fError = QStringLiteral("no private data folder");
        return Failed;
    }
    const QByteArray path = QFile::encodeName(LockPath());
    // O_CLOEXEC keeps started programs from inheriting the descriptor and the lock with it. There
    // is no O_TRUNC, because a later instance would wipe the path the first one wrote.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        fError = QString::fromLocal8Bit(std::strerror(errno));
        return Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, since close may change errno.
        const int err = errno;
        if (err != EWOULDBLOCK) {
            ::close(fd);
            fError = QString::fromLocal8Bit(std::strerror(err));
            return Failed;
        }
        // The first instance names its socket right after it takes the lock.
        char buf[4096];
        // Reads from offset 0 up to 40 times, 25 ms apart, so about one second. The test of both
        // ends turns down an empty or half-written path. If none turns up, the result is still
        // Running and SocketPath gives this process's own path.
        for (int tries = 0; tries < 40; ++tries) {
            const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
            const QString named = n > 0 ? QFile::decodeName(QByteArray(buf, int(n))) : QString();
            if (named.startsWith(QLatin1Char('/')) && named.endsWith(QLatin1Char('/') + kSocketName)) {
                fOtherSocket = named;
                break;
            }
            ::usleep(25000);
        }
        ::close(fd);
        return Running;
    }
    fOtherSocket.clear();
    // Should this fail, a later instance tries the socket of its own runtime folder.
    const QByteArray socket = QFile::encodeName(ownSocketPath());
    // Truncating first removes the path of an earlier run, which may be longer. A failed write
    // sets fError, yet the result stays First because the lock is held.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, socket.constData(), size_t(socket.size()), 0) != socket.size())
        fError = QString::fromLocal8Bit(std::strerror(errno));
    fFd = fd;
    return First;
}

QString TSingleInstance::RuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString folder = !runtime.isEmpty() && QDir(runtime).exists()
                         ? runtime + QStringLiteral("/vondraskellin-session")
                         : QDir::tempPath() + QStringLiteral("/vondraskellin-session-%1").arg(::getuid());
    // The fallback folder differs for each process, so a later instance can find its socket only
    // through the path in the lock file.
    if (vdk::EnsurePrivateFolder(folder))
        return folder;
    // Taken by another user: a folder of this process's own.
    return vdk::ProcessTempFolder(QDir::tempPath() + QStringLiteral("/vondraskellin-session-XXXXXX"));
}
