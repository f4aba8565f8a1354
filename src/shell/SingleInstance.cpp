#include "shell/SingleInstance.h"

#include "core/ProgramFolders.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TSingleInstance::TSingleInstance(const QString& Folder)
    : fFolder(Folder)
{
}

TSingleInstance::~TSingleInstance()
{
    if (fFd >= 0)
        ::close(fFd);
}

QString TSingleInstance::LockPath() const
{
    return fFolder + QStringLiteral("/instance.lock");
}

QString TSingleInstance::SocketPath() const
{
    return fFolder + QStringLiteral("/commands.sock");
}

TSingleInstance::TResult TSingleInstance::TryLock()
{
    if (fFd >= 0)
        return First;
    if (fFolder.isEmpty()) {
        fError = QStringLiteral("no private runtime folder");
        return Failed;
    }
    const QByteArray path = QFile::encodeName(LockPath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        fError = QString::fromLocal8Bit(std::strerror(errno));
        return Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return Running;
        fError = QString::fromLocal8Bit(std::strerror(err));
        return Failed;
    }
    fFd = fd;
    return First;
}

QString TSingleInstance::RuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString folder = !runtime.isEmpty() && QDir(runtime).exists()
                         ? runtime + QStringLiteral("/vondraskellin-session")
                         : QDir::tempPath() + QStringLiteral("/vondraskellin-session-%1").arg(::getuid());
    return vdk::EnsurePrivateFolder(folder) ? folder : QString();
}
