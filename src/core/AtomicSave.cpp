/*
 * Replaces a file by filling a temporary in the same folder and renaming it over the target, so
 * that other programs see the old content or the new one whole. A writer makes its temporary on
 * construction, takes pieces through Write, and then needs Sync, Publish and SyncFolder in that
 * order, which Commit runs. Its state is in two members: an open fFd means pieces can still come,
 * a non-empty fTemp means there is a temporary for Drop to remove.
 */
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
        // After a short write, the rest goes out in the next round: with 4 of 10 bytes taken, it
        // starts at byte 4 with 6 left.
        data += n;
        size -= n;
    }
    return true;
}

QString FinalLinkTarget(const QString& fileName)
{
    QString at = QFileInfo(fileName).absoluteFilePath();
    // A link to a link is followed to its end; a loop ends with the link itself.
    for (int hops = 0; hops < 40 && QFileInfo(at).isSymLink(); ++hops) {
        const QString target = QFileInfo(at).symLinkTarget();
        if (target.isEmpty())
            break;
        at = QDir::cleanPath(target);
    }
    return at;
}

void RemoveSaveLeftovers(const QString& fileName)
{
    const QFileInfo info(FinalLinkTarget(fileName));
    // For "notes.txt" the prefix is ".notes.txt." (11 characters), so only names of 17 characters
    // match. The temporary of a save still under way matches too: call this only while none is
    // running for the file.
    const QString prefix = QStringLiteral(".%1.").arg(info.fileName());
    QDir dir(info.absolutePath());
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : dir.entryList()) {
        if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat st;
        // Only a plain file of ours: what mkstemp made for a save that never ended.
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlink(path.constData());
    }
}

TAtomicFileWriter::TAtomicFileWriter(const QString& fileName, mode_t mode) : fFileName(fileName), fMode(mode)
{
    // Through a symbolic link the link stays: the file it points to is replaced.
    const QFileInfo info(FinalLinkTarget(fileName));
    if (fileName.isEmpty() || info.isDir())
        throw EVdkFileError(QStringLiteral("Cannot write %1: not a file name").arg(fileName));
    fFolder = info.absolutePath();
    fTarget = QFile::encodeName(info.absoluteFilePath());
    // The name RemoveSaveLeftovers knows.
    fTemp = QFile::encodeName(QDir(fFolder).filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    // mkstemp puts the chosen name into fTemp in place of the six X's.
    fFd = ::mkstemp(fTemp.data()); // created 0600
    if (fFd < 0)
        throw EVdkFileError(QStringLiteral("Cannot write %1: %2").arg(fileName, ErrnoText(errno)));
}

TAtomicFileWriter::~TAtomicFileWriter() { Drop(); }

void TAtomicFileWriter::Drop()
{
    if (fFd >= 0)
        ::close(fFd);
    if (!fTemp.isEmpty())
        ::unlink(fTemp.constData());
    fFd = -1;
    fTemp.clear();
}

bool TAtomicFileWriter::Write(const char* data, qsizetype size)
{
    if (fFd < 0 || fError != 0)
        return false;
    if (!WriteAll(fFd, data, size)) {
        // The first error stays: later calls return before writing, and Sync raises it.
        fError = errno;
        return false;
    }
    fWritten += size;
    return true;
}

void TAtomicFileWriter::Commit()
{
    Sync();
    Publish();
    SyncFolder();
}

void TAtomicFileWriter::Sync()
{
    if (fFd < 0)
        throw EVdkFileError(QStringLiteral("Cannot write %1: already written").arg(fFileName));
    int error = fError;
    // The mode is set before fsync, so that it is synced along with the content.
    if (error == 0 && (::fchmod(fFd, fMode) != 0 || ::fsync(fFd) != 0))
        error = errno;
    if (::close(fFd) != 0 && error == 0)
        error = errno;
    // The descriptor is gone even if close failed; Drop must not close it again.
    fFd = -1;
    if (error != 0) {
        Drop();
        throw EVdkFileError(QStringLiteral("Cannot write %1: %2").arg(fFileName, ErrnoText(error)));
    }
    fSynced = true;
}

void TAtomicFileWriter::Publish()
{
    if (!fSynced || fTemp.isEmpty())
        throw EVdkFileError(QStringLiteral("Cannot write %1: not synced").arg(fFileName));
    if (::rename(fTemp.constData(), fTarget.constData()) != 0) {
        // Kept before Drop, whose unlink may change errno.
        const int error = errno;
        Drop();
        throw EVdkFileError(QStringLiteral("Cannot write %1: %2").arg(fFileName, ErrnoText(error)));
    }
    // The temporary's name no longer exists; with fTemp empty, the destructor unlinks nothing and
    // a second Publish raises.
    fTemp.clear();
}

void TAtomicFileWriter::SyncFolder() const
{
    // The rename itself reaches the disk only with the folder.
    const int dirFd = ::open(QFile::encodeName(fFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

void SaveFileAtomic(const QString& fileName, const QByteArray& bytes, mode_t mode)
{
    TAtomicFileWriter writer(fileName, mode);
    // The result can be ignored, because Commit raises a failed write.
    writer.Write(bytes.constData(), bytes.size());
    writer.Commit();
}

} // namespace vdk
