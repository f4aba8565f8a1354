// Backups of phrase files: where each file's copies go, how many are kept, and
// restoring one. Everything here works only inside a file's own folder below
// "VondraskellinBackup"; a name that comes from outside never leaves it.
#pragma once

#include "core/DateTime.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace vdkbak {
inline constexpr char BackupFolderName[] = "VondraskellinBackup";
} // namespace vdkbak

struct TBackupSettings {
    int BackupCount = 99;      // backups kept per file; 0 = none
    QString BackupPath;        // base folder of the backups
    QString DocumentsFolder;   // the older base, used while moving old backups
};

struct TBackupName {
    QString Folder;
    QString FileName;
    QString FullPath;
    bool IsEmpty() const { return Folder.isEmpty(); }
};

// What names a backup: the file's kind and location, and who writes it.
struct TBackupSource {
    int Kind = 0;             // storage kind (vdkft)
    QString Location;         // local path, FTP or cloud location
    QString WorkDomain;
    QString UserName;
};

// The backup folder and name for a file. Empty for the kinds that keep no
// copies here (network, URL, SQL: they have their own) and for an empty location.
TBackupName GetBackupName(const TBackupSource& source, const TBackupSettings& settings, bool useOldLocation,
                          const QDateTime& now = QDateTime::currentDateTime());

struct TBackupFile {
    QString FileName;      // the name inside the backup folder
    TDateTime Created = 0; // local time; the last write time where the file system records no birth
};

// The backups of a folder, oldest first.
std::vector<TBackupFile> ListBackups(const QString& folder);

// Deletes the oldest backups so that BackupCount - 1 remain and the next one
// makes BackupCount. Only in a folder below "VondraskellinBackup"; returns how
// many were deleted; nothing for a count of 0 (no backups kept). Failed
// deletions are logged.
int RemoveOldBackups(const QString& folder, int backupCount);

// Moves the backups of OldFolder into Folder and removes OldFolder; both must be
// backup folders. False with Error set when a move failed (OldFolder then stays).
bool MoveOldBackups(const QString& folder, const QString& oldFolder, QString* error = nullptr);

// Copies Source into the backup at FullPath (a private file, written atomically).
// False with Error set when it fails; a missing source is no failure (true).
bool CopyToBackup(const QString& source, const QString& fullPath, QString* error = nullptr);

// The backup named FileName inside Folder, as a full path. Raises EVdkFileError
// when the name is not a plain file name of that folder (no separators, no "..",
// nothing absolute) or leads outside it through a link.
QString ResolveBackupFile(const QString& folder, const QString& fileName);

// Replaces Target by the backup named FileName of Folder, atomically and
// private; the backup must open as a phrase file. Raises EVdkFileError.
void RestoreLocalBackup(const QString& folder, const QString& fileName, const QString& target);

// True when Folder lies below a folder named "VondraskellinBackup".
bool IsBackupFolder(const QString& folder);
