/*
 * Answers questions about files, writes text files and desktop entries, and removes folder trees,
 * mostly through Qt's file classes. The size and time queries answer a missing file with a
 * fallback value, while IsZipFile raises an error when it cannot open one. Both writers build
 * their whole content first and hand it to SaveFileAtomic. Folder removal resolves the real path
 * and compares it with the guarded folders before it deletes anything.
 */
#include "core/FileHelpers.h"

#include "core/AtomicSave.h"
#include "core/Exception.h"
#include "core/PathHelpers.h"
#include "core/ProgramFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vdk {

namespace {

TDateTime FileTime(const QString& fileName, int which, bool utc)
{
    const QFileInfo info(fileName);
    // Stays invalid unless the file exists and one of the two branches finds a time, so one test
    // below covers every fallback.
    QDateTime time;
    if (info.exists() && which == 0)
        time = info.birthTime();
    else if (info.exists() && which == 1)
        time = info.lastModified();
    if (!time.isValid())
        return utc ? NowUTC() : NowLocal();
    return DateTimeToTDateTime(utc ? time.toUTC() : time.toLocalTime());
}

// Characters of a desktop entry's Exec key that must be quoted inside a quoted argument.
QString QuoteExecArgument(const QString& text)
{
    // Two layers of escaping, in this order: first the quoting, then the entry's own. "a$b"
    // becomes "a\$b" and then "a\\$b"; a single backslash ends up as four.
    QString quoted = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // Desktop entry values escape backslashes once more.
    return quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('%'), QStringLiteral("%%"));
}

} // namespace

qint64 FileSizeByName(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.exists() ? info.size() : 0;
}

TDateTime GetFileTimeLocal(const QString& fileName, int which)
{
    return FileTime(fileName, which, false);
}

TDateTime GetFileTimeUTC(const QString& fileName, int which)
{
    return FileTime(fileName, which, true);
}

bool IsZipFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EVdkFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    // A file with fewer than two bytes compares unequal and gives false.
    return file.read(2) == "PK";
}

void SaveTextFile(const QString& text, const QString& fileName)
{
    SaveFileAtomic(fileName, (text + QStringLiteral("\r\n")).toUtf8());
}

bool IsFolderFreeOfExt(const QString& folder, const QString& ext)
{
    QDir dir(folder);
    // An empty name has its own test because QDir would take it for the current folder.
    if (folder.isEmpty() || !dir.exists())
        return true;
    const QDir::Filters filters = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    // On Windows "*.*" also matches names without a dot; "*" asks for any entry.
    const QStringList patterns = ext == QLatin1String("*") ? QStringList() : QStringList{QStringLiteral("*.") + ext};
    // The pattern applies to subfolders as well as files, so a folder named "old.txt" also counts
    // for "txt".
    dir.setNameFilters(patterns);
    dir.setFilter(filters);
    return dir.entryList().isEmpty();
}

bool DeleteFolderTree(const QString& folder)
{
    QString path = folder;
    // With a trailing separator the path would name what a link leads to, and the link test below
    // would miss the link itself. The size test leaves a lone "/" standing.
    while (path.size() > 1 && IsPathSeparator(path.back()))
        path.chop(1);
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QFileInfo info(path);
    if (info.isSymLink())
        return QFile::remove(path);
    if (!info.isDir())
        return false;
    // Links in the parent folders are resolved here, so the checks below compare real locations.
    // Counting slashes then refuses "/" and "/srv" but lets "/srv/data" go on.
    const QString target = info.canonicalFilePath();
    // Computed paths reach this function: a missing or wrong part must not turn
    // it onto the home folder, the root or the program's system folders.
    if (target.count(QLatin1Char('/')) < 2)
        return false;
    const TProgramFolders& f = ProgramFolders();
    QStringList guarded = {QDir::homePath(), f.CommonAppDataFolder, f.UserAppDataFolder, f.CommonDataFolder,
                           f.UserDataFolder, f.CommonStartupFolder, f.UserStartupFolder, f.DesktopFolder,
                           f.DocumentsDataFolder, f.TempFolder, QFileInfo(ProgramFile()).absolutePath()};
    for (const QString& g : guarded) {
        if (g.isEmpty())
            continue;
        QString guard = QFileInfo(g).canonicalFilePath();
        // A guarded folder that does not exist has no canonical path, so its cleaned text is
        // compared instead.
        if (guard.isEmpty())
            guard = QDir::cleanPath(g);
        // Refuses the guarded folder and its parents, but not folders inside it. The added "/"
        // makes "/srv/app" a parent of "/srv/app/data" but not of "/srv/app2".
        if (guard == target || guard.startsWith(target + QLatin1Char('/')))
            return false;
    }
    return QDir(path).removeRecursively();
}

bool CreateShellLink(const QString& target, const QString& arguments, const QString& linkFile)
{
    if (target.isEmpty() || linkFile.isEmpty())
        return false;
    QString exec = QuoteExecArgument(target);
    if (!arguments.isEmpty()) {
        QString args = arguments;
        // Arguments are not quoted as one piece, so they can still be several. Line breaks become
        // blanks, as one would end the Exec line.
        exec += QLatin1Char(' ') + args.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                                       .replace(QLatin1Char('%'), QStringLiteral("%%"))
                                       .replace(QLatin1Char('\n'), QLatin1Char(' '))
                                       .replace(QLatin1Char('\r'), QLatin1Char(' '));
    }
    // Both values go in with one arg call, so a "%2" within the file name is not taken for a
    // placeholder.
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n")
                              .arg(QFileInfo(target).completeBaseName().remove(QLatin1Char('\n')), exec);
    try {
        SaveFileAtomic(linkFile, entry.toUtf8(), 0644);
        return true;
    } catch (const EVdkFileError&) {
        return false;
    }
}

} // namespace vdk
