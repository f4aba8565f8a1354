#include "core/AtomicSave.h"

#include "core/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vdk {

namespace {

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

bool WriteAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

void SaveFileAtomic(const QString& fileName, const QByteArray& bytes, mode_t mode)
{
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || info.isDir())
        throw EVdkFileError(QStringLiteral("Cannot write %1: not a file name").arg(fileName));
    const QString folder = info.absolutePath();
    QByteArray temp = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    const int fd = ::mkstemp(temp.data());  // created 0600
    if (fd < 0)
        throw EVdkFileError(QStringLiteral("Cannot write %1: %2").arg(fileName, ErrnoText(errno)));
    int error = 0;
    if (!WriteAll(fd, bytes.constData(), bytes.size()) || ::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.constData());
        throw EVdkFileError(QStringLiteral("Cannot write %1: %2").arg(fileName, ErrnoText(error)));
    }
    // The rename itself reaches the disk only with the folder.
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

} // namespace vdk
