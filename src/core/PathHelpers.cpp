/*
 * Answers questions about path strings, partly from the text alone and partly by asking the file
 * system. The file system checks first climb to the nearest existing parent, so a file still to be
 * created is judged by the folder it would land in. Windows drive paths are sorted out before
 * that, because Linux would take them for relative names and resolve them against the working
 * directory. Failed lookups end in false or an empty string, and no state is kept between calls.
 */
#include "core/PathHelpers.h"

#include "core/TextHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/statfs.h>

namespace vdk {

QString ProgramFile()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString HelperFile(const QString& programFolder, const QString& name)
{
    // QDir takes an empty path for the working directory, which would make the result depend on
    // where the program was started.
    if (programFolder.isEmpty())
        return {};
    const QDir folder(programFolder);
    for (const QString& relative : {name, QStringLiteral("../lib/vondraskellin/") + name}) {
        const QString path = QDir::cleanPath(folder.filePath(relative));
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

QString ExistingPathOf(const QString& path)
{
    QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!p.isEmpty() && !QFileInfo::exists(p)) {
        const QString parent = QFileInfo(p).path();
        // The root is its own parent, so without this test the climb would never end.
        if (parent == p)
            return QString();
        p = parent;
    }
    return p;
}

bool IsDrivePath(const QString& text)
{
    // The size test comes first because it guards the three index reads; "C:/" does not match.
    return text.size() >= 3 && text[0].isLetter() && text[1] == QLatin1Char(':') && text[2] == QLatin1Char('\\');
}

bool IsPathSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

QString LongPathName(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return QString();
    // Symbolic links stay in the result, as absoluteFilePath does not resolve them.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString StripTwoPathLevels(const QString& path)
{
    const qsizetype first = IsDrivePath(path) ? 2 : 0;
    qsizetype end = path.size() - 1;
    if (end >= 0 && IsPathSeparator(path[end]))
        --end;
    int found = 0;
    for (qsizetype i = end; i >= first; --i) {
        // "/home/x/y" meets separators at 7 and 5 and gives "/home". For "/a/b" the second one is
        // at 0, where left(0) would be empty and read as too few levels, so the root "/" is
        // returned.
        if (IsPathSeparator(path[i]) && ++found == 2)
            return i == 0 ? path.left(1) : path.left(i);
    }
    return QString();
}

bool IsOnExeDrive(const QString& path)
{
    if (path.isEmpty() || IsDrivePath(path))
        return false;
    const QString existing = ExistingPathOf(path);
    struct stat own, other;
    // Equal device numbers mean the same file system; they are compared only after both stat calls
    // have filled their structures.
    return !existing.isEmpty() && ::stat(QFile::encodeName(ProgramFile()).constData(), &own) == 0
           && ::stat(QFile::encodeName(existing).constData(), &other) == 0 && own.st_dev == other.st_dev;
}

bool IsNetworkPath(const QString& path)
{
    if (path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//"))
        || path.contains(QLatin1String("://")))
        return true;
    if (path.isEmpty() || IsDrivePath(path))
        return false;  // Linux has no drive letters: a drive that is not found
    const QString existing = ExistingPathOf(path);
    struct statfs fs;
    if (existing.isEmpty() || ::statfs(QFile::encodeName(existing).constData(), &fs) != 0)
        return false;
    // Where f_type is a signed 32-bit type, values such as 0xFF534D42 arrive negative; the cast
    // lets them match.
    switch (quint32(fs.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x5346414F:  // AFS
    case 0x73757245:  // Coda
    case 0x01021997:  // 9P
    case 0x00C36400:  // Ceph
    case 0x65735546:  // FUSE (sshfs and the cloud mounts among others)
    case 0x01021994:  // tmpfs: a RAM disk
    case 0x858458F6:  // ramfs
        return true;
    default:
        return false;
    }
}

bool HasThreeCharExt(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Five characters at least leave one before the dot: "a.txt" passes, ".txt" does not.
    return fileName.size() >= 5 && dot >= 0 && fileName.size() - dot - 1 == 3;
}

bool LooksLikePath(const QString& text)
{
    return text.contains(QLatin1Char('/')) || IsDrivePath(text);
}

bool IsIPAddress(const QString& text)
{
    if (text.size() < 7)
        return false;
    int dots = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('.')) {
            // The last position is ruled out before text[i + 1] is read.
            if (i == 0 || i == text.size() - 1 || !text[i + 1].isDigit())
                return false;
            ++dots;
        } else if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return dots == 3;
}

QString MakeValidFileName(const QString& text)
{
    // "a:b/c?" becomes "a-b_c".
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char(':') || c == QLatin1Char('|'))
            result += QLatin1Char('-');
        else if (c == QLatin1Char('\\') || c == QLatin1Char('/'))
            result += QLatin1Char('_');
        else if (c != QLatin1Char('?') && c != QLatin1Char('*') && c != QLatin1Char('"'))
            result += c;
    }
    return result;
}

QString ShortFileName(const QString& fileName, int maxLen)
{
    if (fileName.length() <= maxLen)
        return fileName;
    return ShortenText(fileName, maxLen, 8, 6, QStringLiteral("/\\"));
}

} // namespace vdk
