/*
 * Derives the folder and file name for a phrase file's backups, and lists, prunes, moves, writes
 * and restores them. The folder depends on the base path, location and kind, so it stays the same
 * from one backup to the next, while the file name carries the time. Pruning and moving first test
 * their folders with IsBackupFolder and take the files from ListBackups, whose oldest-first order
 * pruning relies on. Restoring goes through ResolveBackupFile before it reads anything.
 */
#include "storage/Backups.h"

#include "core/Accounts.h"
#include "core/AtomicSave.h"
#include "core/Exception.h"
#include "core/ProgramFolders.h"
#include "core/FileHelpers.h"
#include "core/InternetHelpers.h"
#include "core/Logger.h"
#include "core/PathHelpers.h"
#include "core/Translator.h"
#include "storage/PhraseFileFormat.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace {

// Storage kinds that keep their backups here.
constexpr int KindLocal = 0, KindFTP = 3, KindCloud = 5;

const char* KindSuffix(int kind)
{
    static const char* const suffixes[] = {"_Local", "_Network", "_HTTP", "_FTP", "_SQL", "_DropBox"};
    return kind >= 0 && kind < 6 ? suffixes[kind] : "";
}

// The location's file name without its extension.
QString BaseNameOf(const TBackupSource& source)
{
    QString name = source.Location;
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    name = name.mid(cut + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts no extension: "my.list.vkp" becomes "my.list", while ".vkp" stays
    // whole.
    if (dot > 0)
        name.truncate(dot);
    return vdk::MakeValidFileName(name);
}

// An empty path stays empty, since a lone slash would pass GetBackupName's empty check and put the
// backups at the file system root.
QString WithSlash(const QString& path)
{
    return path.isEmpty() || path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

TDateTime CreationTime(const QFileInfo& info)
{
    const QDateTime born = info.birthTime();
    return vdk::DateTimeToTDateTime(born.isValid() ? born : info.lastModified());
}

} // namespace

TBackupName GetBackupName(const TBackupSource& source, const TBackupSettings& settings, bool useOldLocation,
                          const QDateTime& now)
{
    TBackupName name;
    if (source.Kind != KindLocal && source.Kind != KindFTP && source.Kind != KindCloud)
        return name;
    const QString base = WithSlash(useOldLocation ? settings.DocumentsFolder : settings.BackupPath);
    const QString n = BaseNameOf(source);
    if (base.isEmpty() || source.Location.isEmpty())
        return name;
    const QLocale locale = QLocale::system();
    // The stamp follows the system locale, so names need not sort by time; ListBackups goes by
    // file times instead.
    const QString stamp = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                        + locale.toString(now.time(), QLocale::LongFormat);
    const QString suffix = vdk::MakeValidFileName(QStringLiteral("_%1_%2_%3_%4").arg(
        source.WorkDomain, vdk::GetSeatName(), source.UserName, stamp));
    // Files of the same name in different folders get different hashes and so, as a rule, separate
    // backup folders.
    const QString m = vdk::MD5Hex(source.Location).left(6);
    name.Folder = base + QLatin1String(vdkbak::BackupFolderName) + QLatin1Char('/') + n + QLatin1Char('_') + m
                + QLatin1String(KindSuffix(source.Kind));
    name.FileName = n + suffix + QStringLiteral(".vkp");
    name.FullPath = name.Folder + QLatin1Char('/') + name.FileName;
    return name;
}

bool IsBackupFolder(const QString& folder)
{
    // Cleaning removes ".." before the parent is tested: "/b/VondraskellinBackup/x/.." becomes the
    // backup folder itself and fails.
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The backup folder itself is never the one meant: only a file's folder below it.
    return parts.size() >= 2 && parts.at(parts.size() - 2) == QLatin1String(vdkbak::BackupFolderName);
}

std::vector<TBackupFile> ListBackups(const QString& folder)
{
    std::vector<TBackupFile> files;
    if (folder.isEmpty())
        return files;
    const QDir dir(folder);
    const QFileInfoList infos = dir.entryInfoList({QStringLiteral("*.vkp")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& info : infos)
        if (!info.fileName().startsWith(QLatin1Char('.')))  // temporaries of an atomic write
            files.push_back({info.fileName(), CreationTime(info)});
    // Files with equal times keep the name order in which QDir lists them.
    std::stable_sort(files.begin(), files.end(),
                     [](const TBackupFile& a, const TBackupFile& b) { return a.Created < b.Created; });
    return files;
}

int RemoveOldBackups(const QString& folder, int backupCount)
{
    if (backupCount <= 0 || !IsBackupFolder(folder))
        return 0;
    const std::vector<TBackupFile> files = ListBackups(folder);
    const int count = int(files.size());
    int removed = 0;
    // Makes room for the next backup: with 5 files and a count of 3 it deletes at i = 0, 1 and 2,
    // then stops because 5 - 3 is below 3. A file that cannot be deleted is passed over, so more
    // may remain.
    for (int i = 0; i < count && count - i >= backupCount; ++i) {
        const QString path = QDir(folder).filePath(files[size_t(i)].FileName);
        if (QFile::remove(path))
            ++removed;
        else
            DebugLog().Add(QStringLiteral("Failed to remove backup file: %1").arg(path), true, TLogger::Exceptions);
    }
    return removed;
}

bool MoveOldBackups(const QString& folder, const QString& oldFolder, QString* error)
{
    // Were both the same folder, the loop would delete each file just before moving it. Having no
    // old folder counts as success.
    if (folder.compare(oldFolder, Qt::CaseInsensitive) == 0 || !IsBackupFolder(folder) || !IsBackupFolder(oldFolder)
        || !QFileInfo(oldFolder).isDir())
        return true;
    vdk::MakeFolderPath(folder);
    for (const TBackupFile& file : ListBackups(oldFolder)) {
        const QString from = QDir(oldFolder).filePath(file.FileName);
        const QString to = QDir(folder).filePath(file.FileName);
        // QFile::rename does not overwrite, so a file of the same name has to go first.
        QFile::remove(to);
        if (!QFile::rename(from, to)) {
            if (error)
                *error = to;
            return false;
        }
    }
    vdk::DeleteFolderTree(oldFolder);
    return true;
}

bool CopyToBackup(const QString& source, const QString& fullPath, QString* error)
{
    if (!QFileInfo::exists(source))
        return true;
    try {
        vdk::SaveFileAtomic(fullPath, ReadFileShared(source), 0600);
        return true;
    } catch (const EVdkException& e) {
        if (error)
            *error = e.Message();
        return false;
    }
}

QString ResolveBackupFile(const QString& folder, const QString& fileName)
{
    const bool plain = !fileName.isEmpty() && fileName != QLatin1String(".") && fileName != QLatin1String("..")
                    && !fileName.contains(QLatin1Char('/')) && !fileName.contains(QLatin1Char('\\'))
                    && !fileName.contains(QChar(0));
    if (!plain || folder.isEmpty())
        throw EVdkFileError(QStringLiteral("Not a backup of this file: %1").arg(fileName));
    const QString path = QDir(folder).filePath(fileName);
    const QFileInfo info(path);
    // Both paths are resolved through links before they are compared, so a linked folder still
    // matches, while a link inside it that points elsewhere does not. A missing file gives an
    // empty canonical path and is refused too.
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    const QString realFile = info.canonicalFilePath();
    if (realFolder.isEmpty() || realFile.isEmpty() || QFileInfo(realFile).absolutePath() != realFolder
        || !QFileInfo(realFile).isFile())
        throw EVdkFileError(QStringLiteral("Not a backup of this file: %1").arg(fileName));
    return realFile;
}

void RestoreLocalBackup(const QString& folder, const QString& fileName, const QString& target)
{
    const QString source = ResolveBackupFile(folder, fileName);
    const QByteArray bytes = ReadFileShared(source);
    // A backup that does not open would replace a good file by a broken one;
    // a bare XML phrase file is backed up as it stands.
    if (bytes.isEmpty())
        throw EVdkFileError(Translator().TranslateStr(vdkpf::DamagedFileText));
    if (bytes.startsWith("PK"))
        OpenPhraseArchive(bytes);
    // Reached only after the checks, so a refused backup leaves the target untouched; the bytes
    // written are the very ones checked.
    vdk::SaveFileAtomic(target, bytes, 0600);
}
