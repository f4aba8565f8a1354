// The mounted file systems as the program's "drives": their kinds and sizes,
// and which drive a path lies on. On Linux a drive is a mount point read from
// /proc/self/mountinfo; a path belongs to the mount point that is its longest
// prefix.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace vdk {

// Drive kinds, numbered as the stored data and callers expect.
enum TDriveKind : int {
    dkUnknown = 0,   // the type cannot be determined
    dkNoRootDir = 1, // no such root folder
    dkRemovable = 2,
    dkFixed = 3,
    dkRemote = 4,
    dkCDRom = 5,
    dkRamDisk = 6,
};

class IDriveSize {
public:
    virtual ~IDriveSize() = default;
    virtual qint64 AvailableBytes() const = 0; // free to this user
    virtual qint64 FreeBytes() const = 0;
    virtual qint64 TotalBytes() const = 0;
};

class ILogicalDrive {
public:
    virtual ~ILogicalDrive() = default;
    virtual QString Name() const = 0; // the mount point, e.g. "/" or "/media/u/STICK"
    virtual TDriveKind Kind() const = 0;
    // Reads the sizes now; raises EVdkFileError when the file system cannot be queried.
    virtual std::shared_ptr<IDriveSize> Size() const = 0;
};

class ILogicalDrives {
public:
    virtual ~ILogicalDrives() = default;
    virtual int Count() const = 0;
    // Nullptr for an index out of range.
    virtual std::shared_ptr<ILogicalDrive> Drive(int Index) const = 0;
    // The drive whose mount point is the longest prefix of the absolute Path; nullptr when none.
    virtual std::shared_ptr<ILogicalDrive> DriveOfPath(const QString& Path) const = 0;
};

// The drives mounted now, read once.
std::shared_ptr<ILogicalDrives> CreateLogicalDrives();
// The drives of a mountinfo text; SysRoot stands for /sys when removable disks are told apart.
std::shared_ptr<ILogicalDrives> CreateLogicalDrivesFrom(const QByteArray& MountInfo,
                                                        const QString& SysRoot = QStringLiteral("/sys"));

// 3 for a network share written "\\server\share"; otherwise by the drive the
// path lies on: 2 removable or CD-ROM, 1 any other, 0 none (a relative path).
int GetPathDriveKind(const QString& Path);
int GetPathDriveKind(const QString& Path, const ILogicalDrives& Drives);
// The total size in MiB of the drive mounted at exactly Root; 0 when there is none.
qint64 GetDriveSizeMB(const QString& Root);
qint64 GetDriveSizeMB(const QString& Root, const ILogicalDrives& Drives);

} // namespace vdk
