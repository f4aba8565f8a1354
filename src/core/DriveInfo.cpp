/*
 * Turns the kernel's mount table into drive objects and answers which drive a path lies on, of
 * what kind and how large. CreateLogicalDrivesFrom parses the text, drops pseudo file systems,
 * classifies the rest and fills a TLogicalDrives list, which is a snapshot. The query functions
 * work on such a list; their overloads without one read the mount table again, so a caller with
 * many paths does better to keep a list.
 */
#include "core/DriveInfo.h"

#include "core/Exception.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <sys/statvfs.h>

namespace vdk {
namespace {

// Kernel and service file systems that hold no user files.
const QSet<QString>& PseudoFileSystems()
{
    // Matched by exact name. A mount of these types never becomes a drive, so paths under it fall
    // to the nearest enclosing mount that is listed.
    static const QSet<QString> names = {
        "proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs", "debugfs",
        "tracefs", "pstore", "bpf", "mqueue", "hugetlbfs", "configfs", "fusectl", "binfmt_misc",
        "autofs", "efivarfs", "rpc_pipefs", "nsfs", "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal",
        "nfsd", "rootfs"};
    return names;
}

const QSet<QString>& NetworkFileSystems()
{
    static const QSet<QString> names = {
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "9p", "afs", "ceph", "glusterfs",
        "fuse.sshfs", "fuse.glusterfs", "fuse.s3fs", "fuse.rclone", "davfs", "fuse.davfs"};
    return names;
}

// Mount points escape blank, tab, newline and backslash as octal "\040" etc.
QString Unescape(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int code = digits.toInt(&ok, 8);
            // Limits an escape to one byte: "\040" gives 32, while "\777" would be 511 and stays
            // as written.
            if (ok && digits.size() == 3 && code < 256) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

bool ReadsOne(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.read(1) == "1";
}

// A disk the kernel calls removable; a partition asks its parent disk.
bool IsRemovableDevice(const QString& sysRoot, const QByteArray& majorMinor)
{
    // The entry under /sys/dev/block is a link into the device tree, and the kernel follows it
    // before "..", so for a partition "/../removable" reaches the parent disk. Cleaning the path
    // first would break this.
    const QString dev = sysRoot + QStringLiteral("/dev/block/") + QString::fromLatin1(majorMinor);
    return ReadsOne(dev + QStringLiteral("/removable")) || ReadsOne(dev + QStringLiteral("/../removable"));
}

class TDriveSize final : public IDriveSize {
public:
    explicit TDriveSize(const QString& root)
    {
        struct statvfs st {};
        if (::statvfs(QFile::encodeName(root).constData(), &st) != 0)
            throw EVdkFileError(QStringLiteral("%1: %2").arg(root, QString::fromLocal8Bit(std::strerror(errno))));
        // The block counts are in units of f_frsize. f_bavail leaves out blocks reserved for
        // privileged users, which f_bfree includes.
        FAvailableBytes = qint64(st.f_bavail) * qint64(st.f_frsize);
        FFreeBytes = qint64(st.f_bfree) * qint64(st.f_frsize);
        FTotalBytes = qint64(st.f_blocks) * qint64(st.f_frsize);
    }
    qint64 AvailableBytes() const override { return FAvailableBytes; }
    qint64 FreeBytes() const override { return FFreeBytes; }
    qint64 TotalBytes() const override { return FTotalBytes; }

private:
    qint64 FAvailableBytes = 0;
    qint64 FFreeBytes = 0;
    qint64 FTotalBytes = 0;
};

class TLogicalDrive final : public ILogicalDrive {
public:
    TLogicalDrive(QString name, TDriveKind kind) : FName(std::move(name)), FKind(kind) {}
    QString Name() const override { return FName; }
    TDriveKind Kind() const override { return FKind; }
    // Queries the file system anew at each call, so a drive object held for long still gives
    // current sizes.
    std::shared_ptr<IDriveSize> Size() const override { return std::make_shared<TDriveSize>(FName); }

private:
    QString FName;
    TDriveKind FKind;
};

bool IsBelow(const QString& path, const QString& mountPoint)
{
    // The root needs its own case, as appending a slash would give "//". For other mount points
    // the slash keeps /media/usb2 from counting as below /media/usb.
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == mountPoint || path.startsWith(mountPoint + QLatin1Char('/'));
}

class TLogicalDrives final : public ILogicalDrives {
public:
    void Add(const QString& name, TDriveKind kind)
    {
        // A later mount over the same point hides the earlier one.
        for (auto& d : FDrives) {
            if (d->Name() == name) {
                // Replacing in place keeps names unique, so DriveOfPath never meets two equally
                // long matches.
                d = std::make_shared<TLogicalDrive>(name, kind);
                return;
            }
        }
        FDrives.append(std::make_shared<TLogicalDrive>(name, kind));
    }
    int Count() const override { return int(FDrives.size()); }
    std::shared_ptr<ILogicalDrive> Drive(int Index) const override
    {
        return Index >= 0 && Index < FDrives.size() ? FDrives.at(Index) : nullptr;
    }
    std::shared_ptr<ILogicalDrive> DriveOfPath(const QString& Path) const override
    {
        if (!Path.startsWith(QLatin1Char('/')))
            return nullptr;
        // Removes "..", doubled and trailing slashes by text alone; symbolic links are not
        // resolved. CreateLogicalDrivesFrom cleans drive names the same way.
        const QString path = QDir::cleanPath(Path);
        std::shared_ptr<ILogicalDrive> best;
        for (const auto& d : FDrives) {
            // With / and /home mounted, /home/u/x matches both, and the longer name, /home, wins.
            if (IsBelow(path, d->Name()) && (!best || d->Name().size() > best->Name().size()))
                best = d;
        }
        return best;
    }

private:
    QList<std::shared_ptr<ILogicalDrive>> FDrives;
};

} // namespace

std::shared_ptr<ILogicalDrives> CreateLogicalDrivesFrom(const QByteArray& MountInfo, const QString& SysRoot)
{
    auto drives = std::make_shared<TLogicalDrives>();
    for (const QByteArray& line : MountInfo.split('\n')) {
        // id parent major:minor root mount-point options [optional fields...] - type source super-options
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        // The separator must come after the mount point at field 4 and be followed by type and
        // source; the -1 for a missing one fails too.
        if (fields.size() < 5 || dash < 5 || dash + 2 >= fields.size())
            continue;
        const QString type = QString::fromUtf8(fields.at(dash + 1));
        const QByteArray source = fields.at(dash + 2);
        if (PseudoFileSystems().contains(type))
            continue;
        const QString mountPoint = Unescape(fields.at(4));
        if (!mountPoint.startsWith(QLatin1Char('/')))
            continue;

        // The first matching test decides, so an iso9660 disc under /media/ is dkCDRom, not
        // dkRemovable.
        TDriveKind kind = dkFixed;
        if (type == QLatin1String("iso9660") || type == QLatin1String("udf"))
            kind = dkCDRom;
        else if (NetworkFileSystems().contains(type) || source.startsWith("//"))
            kind = dkRemote;
        else if (type == QLatin1String("tmpfs") || type == QLatin1String("ramfs"))
            kind = dkRamDisk;
        else if (IsRemovableDevice(SysRoot, fields.at(2)) || mountPoint.startsWith(QLatin1String("/media/"))
                 || mountPoint.startsWith(QLatin1String("/run/media/")))
            kind = dkRemovable;
        drives->Add(QDir::cleanPath(mountPoint), kind);
    }
    return drives;
}

std::shared_ptr<ILogicalDrives> CreateLogicalDrives()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    QByteArray text;
    if (file.open(QIODevice::ReadOnly))
        text = file.readAll();
    return CreateLogicalDrivesFrom(text);
}

int GetPathDriveKind(const QString& Path, const ILogicalDrives& Drives)
{
    // Must precede DriveOfPath, which answers nullptr for text not starting with "/" and would
    // turn a share into 0. A mounted network drive gives 1, not 3.
    if (Path.startsWith(QLatin1String("\\\\")))
        return 3;
    const auto drive = Drives.DriveOfPath(Path);
    if (!drive)
        return 0;
    return (drive->Kind() == dkRemovable || drive->Kind() == dkCDRom) ? 2 : 1;
}

int GetPathDriveKind(const QString& Path)
{
    // Tested here as well so that a share needs no read of the mount table.
    if (Path.startsWith(QLatin1String("\\\\")))
        return 3;
    return GetPathDriveKind(Path, *CreateLogicalDrives());
}

qint64 GetDriveSizeMB(const QString& Root, const ILogicalDrives& Drives)
{
    const QString root = QDir::cleanPath(Root);
    for (int i = 0; i < Drives.Count(); ++i) {
        const auto drive = Drives.Drive(i);
        if (drive->Name() != root)
            continue;
        try {
            // Integer division drops the remainder: 1,500,000 bytes gives 1464, then 1.
            return drive->Size()->TotalBytes() / 1024 / 1024;
        } catch (const EVdkFileError&) {
            // A drive whose size cannot be read gives the same 0 as an unknown root.
            return 0;
        }
    }
    return 0;
}

qint64 GetDriveSizeMB(const QString& Root)
{
    return GetDriveSizeMB(Root, *CreateLogicalDrives());
}

} // namespace vdk
