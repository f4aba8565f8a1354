/*
 * Finds the folders in which OneDrive, Google Drive and Dropbox clients keep their files, by
 * reading client settings, the mount table and the home folder. CurrentCloudPlaces collects the
 * paths and mount text; FindCloudFolder searches them together with the file system, from explicit
 * configuration through mounts to customary names. A source that cannot be opened counts as having
 * no entry, so the search moves on and may end in an empty string. Dropbox has a separate route
 * through its own settings files.
 */
#include "core/DesktopFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>

namespace vdk {

int GetOutlookVersion()
{
    return 0;
}

bool IsOutlookInstalled()
{
    return GetOutlookVersion() > 0;
}

namespace {

bool IsFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// "~" and "$HOME" at the start of a configured path stand for the home folder.
QString ExpandHome(QString path, const QString& home)
{
    path = path.trimmed();
    // One matching pair of quotes comes off before the home prefix is tested, so a quoted
    // "~/Cloud" expands as well. The size check keeps a lone quote from serving as both ends.
    if (path.size() >= 2 && (path.front() == u'"' || path.front() == u'\'') && path.back() == path.front())
        path = path.mid(1, path.size() - 2);
    // The slash stays in the remainder: with home /home/u, "~/Cloud" becomes /home/u/Cloud. A form
    // such as "~other/x" is left unchanged.
    if (path == u"~" || path.startsWith(QLatin1String("~/")))
        return home + path.mid(1);
    if (path.startsWith(QLatin1String("$HOME")))
        return home + path.mid(5);
    return path;
}

// The value of "key = value" in a configuration text of lines; "#" starts a comment.
QString ConfigValue(const QString& file, const QString& key)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine(1 << 16)).trimmed();
        if (line.startsWith(u'#'))
            continue;
        // Splitting at the first "=" lets the value contain further ones; eq > 0 drops lines
        // without a key. The first matching line wins.
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

// The names of the rclone remotes of a storage type ("onedrive", "drive").
QStringList RcloneRemotes(const QString& configHome, const QString& type)
{
    QFile f(configHome + QStringLiteral("/rclone/rclone.conf"));
    QStringList remotes;
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return remotes;
    // Holds the latest [name] header, to which a following type line belongs: "[work]" then "type
    // = drive" yields "work" for "drive". Entries ahead of the first header are ignored.
    QString section;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine(1 << 16)).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!section.isEmpty() && eq > 0 && line.left(eq).trimmed() == u"type" && line.mid(eq + 1).trimmed() == type)
            remotes << section;
    }
    return remotes;
}

QString UnescapeMountField(const QByteArray& field)
{
    // Collects raw bytes and decodes them once at the end, so a multi-byte UTF-8 character is not
    // split. "\040" is octal 40, byte 32, a blank.
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(code);
                i += 3;
                continue;
            }
        }
        out += field.at(i);
    }
    return QString::fromUtf8(out);
}

struct TMount {
    QString Point, Type, Source;
};

QList<TMount> Mounts(const QByteArray& mountInfo)
{
    QList<TMount> mounts;
    for (const QByteArray& line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The number of optional fields before the "-" varies, so type and source are located from
        // it: in "36 35 98:0 / /mnt rw - fuse.rclone work: rw" it is at 6, the type at 7 and the
        // source at 8. Blank lines fail the size test.
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 5 || dash + 2 >= fields.size())
            continue;
        mounts.append({UnescapeMountField(fields.at(4)), QString::fromUtf8(fields.at(dash + 1)),
                       UnescapeMountField(fields.at(dash + 2))});
    }
    return mounts;
}

} // namespace

TCloudPlaces CurrentCloudPlaces()
{
    TCloudPlaces places;
    places.Home = QDir::homePath();
    places.ConfigHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (places.ConfigHome.isEmpty())
        places.ConfigHome = places.Home + QStringLiteral("/.config");
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (mounts.open(QIODevice::ReadOnly))
        places.MountInfo = mounts.readAll();
    return places;
}

QString FindCloudFolder(TCloudKind kind, const TCloudPlaces& places)
{
    const bool oneDrive = kind == TCloudKind::OneDrive;
    // The OneDrive client's own folder.
    if (oneDrive) {
        // A missing file or key gives an empty string, which IsFolder rejects, so the search
        // continues with the mounts.
        const QString configured =
            ExpandHome(ConfigValue(places.ConfigHome + QStringLiteral("/onedrive/config"), QStringLiteral("sync_dir")),
                       places.Home);
        if (IsFolder(configured))
            return configured;
    }
    // A mounted remote of that cloud: rclone's named in its configuration, or a client of its own.
    const QStringList remotes = RcloneRemotes(places.ConfigHome, oneDrive ? QStringLiteral("onedrive")
                                                                           : QStringLiteral("drive"));
    const QString ownMountType = oneDrive ? QStringLiteral("fuse.onedriver") : QStringLiteral("fuse.google-drive-ocamlfuse");
    for (const TMount& m : Mounts(places.MountInfo)) {
        // An rclone source reads "remote:" or "remote:path". Comparing with the colon keeps remote
        // "work" from matching "workshop:".
        const bool rclone = m.Type == u"fuse.rclone"
                            && std::any_of(remotes.cbegin(), remotes.cend(), [&](const QString& remote) {
                                   return m.Source == remote + u':' || m.Source.startsWith(remote + u':');
                               });
        if ((rclone || m.Type == ownMountType) && IsFolder(m.Point))
            return m.Point;
    }
    // The folder names the common clients make in the home folder.
    const QStringList names = oneDrive ? QStringList{QStringLiteral("OneDrive"), QStringLiteral("onedrive")}
                                       : QStringList{QStringLiteral("Google Drive"), QStringLiteral("GoogleDrive"),
                                                     QStringLiteral("google-drive"), QStringLiteral("gdrive")};
    for (const QString& name : names)
        if (const QString path = places.Home + u'/' + name; IsFolder(path))
            return path;
    return {};
}

QString GetSkyDriveFolder()
{
    return FindCloudFolder(TCloudKind::OneDrive, CurrentCloudPlaces());
}

QString GetGoogleDriveFolder()
{
    return FindCloudFolder(TCloudKind::GoogleDrive, CurrentCloudPlaces());
}

// Unlike FindCloudFolder, this returns the recorded path without testing that the folder exists; a
// personal account is preferred over a business one.
QString GetDropboxFolder()
{
    const QString settings = QDir::homePath() + QStringLiteral("/.dropbox");
    QFile info(settings + QStringLiteral("/info.json"));
    if (info.open(QIODevice::ReadOnly)) {
        // Text that is not valid JSON gives an empty object, so both lookups yield empty paths and
        // host.db is tried next.
        const QJsonObject root = QJsonDocument::fromJson(info.read(1 << 20)).object();
        for (const char* kind : {"personal", "business"}) {
            const QString path = root.value(QLatin1String(kind)).toObject().value(QLatin1String("path")).toString();
            if (!path.isEmpty())
                return path;
        }
    }
    // Older clients: the second line of host.db is the folder in Base64.
    QFile host(settings + QStringLiteral("/host.db"));
    if (!host.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    host.readLine(1 << 16);
    const QByteArray second = host.readLine(1 << 16).trimmed();
    return second.isEmpty() ? QString() : QString::fromUtf8(QByteArray::fromBase64(second));
}

} // namespace vdk
