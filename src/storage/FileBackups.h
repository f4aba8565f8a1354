// A phrase file's backups: made before a save writes over it, listed, and
// restored over the file (which is kept as one more backup first).
#pragma once

#include "storage/Backups.h"

#include <vector>

class TCustomVdkFile;

class TFileBackups {
public:
    explicit TFileBackups(TCustomVdkFile& file) : fFile(file) {}
    TFileBackups(const TFileBackups&) = delete;
    TFileBackups& operator=(const TFileBackups&) = delete;

    TBackupName Name(bool useOldLocation) const;
    QString Folder() const { return Name(false).Folder; }
    void Make();
    // Oldest first.
    std::vector<TBackupFile> List() const;
    // False when the backup could not be restored (the user was told).
    bool Restore(const QString& fileName);

private:
    // Keeps the file as it is now as one more backup; false when that failed
    // and the user gave up (nothing may then be restored over it).
    bool BackupBeforeRestore();
    TCustomVdkFile& fFile;
};
