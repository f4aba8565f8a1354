/*
 * Answers questions about users, groups, the machine and its file systems from the C library, the
 * environment and the Samba configuration. The functions are independent of each other except that
 * GetSeatName falls back to GetComputerNameStr, and the two that walk the system's account lists
 * share gAccountsLock.
 */
#include "core/Accounts.h"

#include "core/Exception.h"
#include "core/PathHelpers.h"

#include <QFile>
#include <QHostInfo>
#include <QMutex>
#include <QStringList>

#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

namespace vdk {

namespace {

// Returns the first match in the whole file, whatever section it is in, and ignores the case of
// the key. "Workgroup = HOME" gives "HOME"; a missing file, a missing key and an empty value all
// give an empty text.
QString ReadFirstSettingOf(const QString& file, const QString& key)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return QString();
}

// getgrent and getpwent walk one process-wide list.
QMutex gAccountsLock;

} // namespace

QString GetWorkgroupName()
{
    const QString workgroup = ReadFirstSettingOf(QStringLiteral("/etc/samba/smb.conf"), QStringLiteral("workgroup"));
    return !workgroup.isEmpty() ? workgroup : QHostInfo::localDomainName();
}

QString GetGroupNames()
{
    // Held from setgrent to endgrent, because another thread walking the list would move the
    // shared position and names would be skipped.
    QMutexLocker lock(&gAccountsLock);
    QStringList names;
    ::setgrent();
    while (const struct group* g = ::getgrent())
        names.append(QString::fromLocal8Bit(g->gr_name));
    ::endgrent();
    return names.join(QLatin1Char(','));
}

QString GetUserNames()
{
    QMutexLocker lock(&gAccountsLock);
    QStringList names;
    ::setpwent();
    while (const struct passwd* p = ::getpwent())
        if (p->pw_uid >= 1000 && p->pw_uid < 65534)
            names.append(QString::fromLocal8Bit(p->pw_name));
    ::endpwent();
    return names.join(QLatin1Char(','));
}

QString GetServerNames()
{
    return QString();
}

QString GetUserGroups()
{
    struct passwd pw;
    struct passwd* found = nullptr;
    // The strings in pw point into this buffer, so it must outlive the getgrouplist calls below.
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) != 0 || !found)
        return QString();
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count), gid_t(0));
    // When 64 entries are too few, getgrouplist returns -1 and puts the number needed into count,
    // which sizes the second try. On success count is the number found, so the loop below runs to
    // count and not to groups.size().
    if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) {
        groups.resize(size_t(count));
        if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0)
            return QString();
    }
    QStringList names;
    std::vector<char> groupBuffer(65536);
    for (int i = 0; i < count; ++i) {
        struct group gr;
        struct group* g = nullptr;
        // A group id that has no name is skipped.
        if (::getgrgid_r(groups[size_t(i)], &gr, groupBuffer.data(), groupBuffer.size(), &g) == 0 && g)
            names.append(QString::fromLocal8Bit(g->gr_name));
    }
    if (names == QStringList{QStringLiteral("None")})
        names.clear();
    return names.join(QLatin1Char(','));
}

QString GetCurrentUserName()
{
    struct passwd pw;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    QString name;
    // The effective user id decides; USER from the environment is used only if that account cannot
    // be looked up.
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found)
        name = QString::fromLocal8Bit(pw.pw_name);
    else
        name = qEnvironmentVariable("USER");
    return name.left(256);
}

QString GetComputerNameStr()
{
    char host[256] = {};
    // The last byte is kept out of the call and stays zero, so a host name that is cut off is
    // still terminated.
    if (::gethostname(host, sizeof host - 1) != 0)
        return QString();
    QString name = QString::fromLocal8Bit(host);
    name = name.left(name.indexOf(QLatin1Char('.')) >= 0 ? name.indexOf(QLatin1Char('.')) : name.size());
    return name.left(15);
}

QString GetSeatName()
{
    // SSH_CONNECTION is "client-address client-port server-address server-port".
    const QString ssh = qEnvironmentVariable("SSH_CONNECTION").trimmed();
    // Only the first field, the client's address, goes into the name.
    if (!ssh.isEmpty())
        return ssh.section(QLatin1Char(' '), 0, 0) + QStringLiteral("_TS");
    return GetComputerNameStr();
}

QString GetVolumeSerialStr(const QString& path)
{
    const QString where = path.size() <= 2 ? ProgramFile() : ExistingPathOf(path);
    struct statfs fs;
    if (where.isEmpty() || ::statfs(QFile::encodeName(where).constData(), &fs) != 0)
        return QString();
    int halves[2];
    static_assert(sizeof halves == sizeof fs.f_fsid);
    // The parts of f_fsid have no portable member names, so its bytes are copied; the assertion
    // above keeps the sizes equal.
    std::memcpy(halves, &fs.f_fsid, sizeof halves);
    quint32 id = quint32(halves[0]) ^ quint32(halves[1]);
    // Some file systems report no id. 262144 blocks of 4096 bytes are 1024 MiB, which gives
    // "00000400".
    if (id == 0)
        id = quint32(quint64(fs.f_blocks) * quint64(fs.f_frsize) / (1024 * 1024));
    return QStringLiteral("%1").arg(id, 8, 16, QLatin1Char('0')).toUpper();
}

QString GetUserDN()
{
    // Callers have to catch this, as no empty text is returned here.
    throw EVdkError(QStringLiteral("No directory service is available on this computer"));
}

} // namespace vdk
