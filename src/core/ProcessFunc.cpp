/*
 * Finds out which programs run by reading the links and names under /proc, and formats program
 * names for display. Path lookups go through ReadLink, whose empty result means that the program
 * cannot be told.
 */
#include "core/ProcessFunc.h"

#include "core/ProgramFolders.h"
#include "core/Versions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <unistd.h>

namespace vdk {
namespace {

QString ReadLink(const QString& link)
{
    const QByteArray path = QFile::encodeName(link);
    QByteArray buffer(4096, '\0');
    const ssize_t n = ::readlink(path.constData(), buffer.data(), size_t(buffer.size()));
    // readlink cuts a long target without an error and adds no terminator, so a full buffer counts
    // as a failure and only the first n bytes are used.
    if (n <= 0 || n >= buffer.size())
        return {};
    QString target = QFile::decodeName(buffer.left(n));
    // An executable replaced while running (an upgrade) still names the program.
    if (target.endsWith(QLatin1String(" (deleted)")))
        target.chop(10);
    return target;
}

QString WithoutExe(QString name)
{
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

} // namespace

QString OwnExeName()
{
    // Qt knows the application's path only once the application object exists; before that the
    // kernel's link answers.
    QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                : ReadLink(QStringLiteral("/proc/self/exe"));
    return WithoutExe(QFileInfo(path).fileName().toLower());
}

QString GetProcessExePath(qint64 ProcessId)
{
    if (ProcessId <= 0)
        return {};
    return ReadLink(QStringLiteral("/proc/%1/exe").arg(ProcessId));
}

void ListProcesses(QList<TProcessEntry>& List)
{
    List.clear();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        // /proc also holds folders such as "sys"; only names that are positive numbers are
        // processes.
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || pid <= 0)
            continue;
        QString name = QFileInfo(GetProcessExePath(pid)).fileName();
        if (name.isEmpty()) {
            // Another user's process or a kernel thread: the kernel's short name.
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            if (!comm.open(QIODevice::ReadOnly))
                continue; // gone meanwhile
            name = QString::fromLocal8Bit(comm.readAll()).trimmed();
        }
        List.append(TProcessEntry{name, pid});
    }
}

QString JoinWithAnd(const QStringList& List)
{
    QString result;
    // With the default joining text, three names give "a, b and c" and two give "a and b"; a
    // single name gets no separator.
    for (qsizetype i = 0; i < List.size(); ++i) {
        if (i > 0)
            result += (i == List.size() - 1) ? AndText() : QStringLiteral(", ");
        result += GetProgramDisplayName(List.at(i));
    }
    return result;
}

} // namespace vdk
