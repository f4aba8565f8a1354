/*
 * Answers questions about the session and the system from environment variables, the os-release
 * files and uname. GetWindowsVersionText does the longest work: it hands a file's bytes to
 * OsReleaseName, which picks its fields with the help of Unquote, and then joins that name to the
 * kernel's. The notification calls and IsServerEdition give fixed answers. No result is cached, so
 * a later call reads its sources again.
 */
#include "core/SystemHelpers.h"

#include <QFile>
#include <QList>

#include <sys/utsname.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vdk {
namespace {

// Quotes go only as a matching pair, and backslashes are resolved only inside such a pair; an
// unquoted value keeps its backslashes.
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

QString GetTSClientName()
{
    // "client-address client-port server-address server-port"
    QString connection = qEnvironmentVariable("SSH_CONNECTION");
    if (connection.isEmpty())
        connection = qEnvironmentVariable("SSH_CLIENT");
    return connection.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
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
        // Skips lines without "=" and lines with nothing before it.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq);
        const QString value = Unquote(line.mid(eq + 1));
        // A key that occurs twice keeps its last value.
        if (key == QLatin1String("PRETTY_NAME"))
            pretty = value;
        else if (key == QLatin1String("NAME"))
            name = value;
        else if (key == QLatin1String("VERSION"))
            version = value;
    }
    if (!pretty.isEmpty())
        return pretty;
    // With only one of the two present the join leaves a blank at one end, which the trim removes.
    return QStringList({name, version}).join(QLatin1Char(' ')).trimmed();
}

QString GetWindowsVersionText()
{
    QString system;
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            system = OsReleaseName(file.read(64 * 1024));
            // The second path is tried only when the first cannot be opened or yields no name.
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
    // At least one side is empty here, so the sum is the other one without a comma.
    if (system.isEmpty() || kernel.isEmpty())
        return system + kernel;
    return system + QStringLiteral(", ") + kernel;
}

bool IsServerEdition()
{
    return false;
}

void ReleaseFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace vdk
