#include "core/SystemHelpers.h"

#include <QFile>
#include <QList>

#include <grp.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace vdk {
namespace {

// Looks a user record up with the reentrant call, growing the buffer as asked.
bool LookUpUser(uid_t uid, passwd& record, std::vector<char>& buffer)
{
    buffer.resize(4096);
    for (;;) {
        passwd* result = nullptr;
        const int rc = ::getpwuid_r(uid, &record, buffer.data(), buffer.size(), &result);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        return rc == 0 && result != nullptr;
    }
}

QString GroupName(gid_t gid)
{
    std::vector<char> buffer(4096);
    for (;;) {
        group record {};
        group* result = nullptr;
        const int rc = ::getgrgid_r(gid, &record, buffer.data(), buffer.size(), &result);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc == 0 && result)
            return QString::fromLocal8Bit(record.gr_name);
        return QString::number(gid); // a group without a name in the group database
    }
}

QString HostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name);
}

QString Unquote(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
        && value.back() == value.front()) {
        value = value.mid(1, value.size() - 2);
        QString out;
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value.at(i) == QLatin1Char('\\') && i + 1 < value.size())
                ++i;
            out += value.at(i);
        }
        return out;
    }
    return value;
}

} // namespace

QString GetCurrentUserName()
{
    passwd record {};
    std::vector<char> buffer;
    QString name;
    if (LookUpUser(::geteuid(), record, buffer))
        name = QString::fromLocal8Bit(record.pw_name);
    if (name.isEmpty())
        name = qEnvironmentVariable("USER", qEnvironmentVariable("LOGNAME"));
    return name.left(256);
}

QString GetUserGroups()
{
    passwd record {};
    std::vector<char> buffer;
    if (!LookUpUser(::geteuid(), record, buffer))
        return GroupName(::getegid());
    int count = 64;
    std::vector<gid_t> groups(count);
    if (::getgrouplist(record.pw_name, record.pw_gid, groups.data(), &count) < 0) {
        groups.resize(count);
        if (::getgrouplist(record.pw_name, record.pw_gid, groups.data(), &count) < 0)
            count = 0;
    }
    groups.resize(count);
    QStringList names{GroupName(record.pw_gid)};
    for (gid_t gid : groups) {
        const QString name = GroupName(gid);
        if (!names.contains(name))
            names << name;
    }
    return names.join(QLatin1Char(','));
}

QString GetComputerNameStr()
{
    return HostName().section(QLatin1Char('.'), 0, 0);
}

QString GetSeatName()
{
    const QString client = GetTSClientName();
    return client.isEmpty() ? GetComputerNameStr() : client + QStringLiteral("_TS");
}

QString GetWorkgroupName()
{
    const QString host = HostName();
    const qsizetype dot = host.indexOf(QLatin1Char('.'));
    if (dot > 0 && dot + 1 < host.size())
        return host.mid(dot + 1);
    char domain[256] = {};
    if (::getdomainname(domain, sizeof domain - 1) == 0) {
        const QString nis = QString::fromLocal8Bit(domain);
        if (!nis.isEmpty() && nis != QLatin1String("(none)"))
            return nis;
    }
    return {};
}

QString GetTSClientName()
{
    return {};
}

bool RegisterSessionNotification(quintptr, int)
{
    return false;
}

bool UnregisterSessionNotification(quintptr)
{
    return false;
}

QString OsReleaseName(const QByteArray& osRelease)
{
    QString pretty, name, version;
    for (const QByteArray& raw : osRelease.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq);
        const QString value = Unquote(line.mid(eq + 1));
        if (key == QLatin1String("PRETTY_NAME"))
            pretty = value;
        else if (key == QLatin1String("NAME"))
            name = value;
        else if (key == QLatin1String("VERSION"))
            version = value;
    }
    if (!pretty.isEmpty())
        return pretty;
    return QStringList({name, version}).join(QLatin1Char(' ')).trimmed();
}

QString GetWindowsVersionText()
{
    QString system;
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            system = OsReleaseName(file.read(64 * 1024));
            if (!system.isEmpty())
                break;
        }
    }
    utsname uts {};
    const bool haveKernel = ::uname(&uts) == 0;
    const QString kernel = haveKernel
        ? QString::fromLocal8Bit(uts.sysname) + QLatin1Char(' ') + QString::fromLocal8Bit(uts.release)
        : QString();
    if (system.isEmpty() && kernel.isEmpty())
        return QStringLiteral("Error");
    if (system.isEmpty() || kernel.isEmpty())
        return system + kernel;
    return system + QStringLiteral(", ") + kernel;
}

bool IsServerEdition()
{
    return false;
}

} // namespace vdk
