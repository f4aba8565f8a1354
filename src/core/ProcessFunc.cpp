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

bool IsOwnWindow(qint64 pid, const QString& lowerPath)
{
    return pid == qint64(::getpid()) || QFileInfo(lowerPath).fileName() == OwnExeName();
}

} // namespace

QString OwnExeName()
{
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

QString GetWindowExePath(WindowHandle Wnd, const QString& ModuleName)
{
    const qint64 pid = WindowSystem().WindowProcessId(Wnd);
    const QString exe = GetProcessExePath(pid);
    if (exe.isEmpty() || ModuleName.isEmpty())
        return exe;
    if (QFileInfo(exe).fileName().compare(ModuleName, Qt::CaseInsensitive) == 0)
        return exe;
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    // address perms offset dev inode path
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString path = QFile::decodeName(line.mid(slash));
        if (QFileInfo(path).fileName().compare(ModuleName, Qt::CaseInsensitive) == 0)
            return path;
    }
    return {};
}

void ListProcesses(QList<TProcessEntry>& List)
{
    List.clear();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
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

void ListWindowApps(TWindowAppList& List)
{
    IWindowSystem& ws = WindowSystem();
    const QList<WindowHandle> windows = ws.TopLevelWindows();
    for (WindowHandle wnd : windows) {
        const qint64 pid = ws.WindowProcessId(wnd);
        const QString path = GetProcessExePath(pid).toLower();
        if (path.isEmpty() || IsOwnWindow(pid, path))
            continue;
        const bool listed = std::any_of(List.cbegin(), List.cend(), [&](const auto& e) { return e.first == path; });
        if (!listed)
            List.append({path, ws.WindowTitle(wnd).left(256)});
    }
}

void ListWindowTitles(QStringList& List, const QString& ExeFilter)
{
    IWindowSystem& ws = WindowSystem();
    const QString filter = WithoutExe(ExeFilter.toLower());
    const QList<WindowHandle> windows = ws.TopLevelWindows();
    for (WindowHandle wnd : windows) {
        const qint64 pid = ws.WindowProcessId(wnd);
        const QString path = GetProcessExePath(pid).toLower();
        if (IsOwnWindow(pid, path) || (!filter.isEmpty() && !path.contains(filter)))
            continue;
        const QString title = ws.WindowTitle(wnd).trimmed();
        if (!title.isEmpty() && !List.contains(title, Qt::CaseInsensitive))
            List << title;
    }
}

QString JoinWithAnd(const QStringList& List)
{
    QString result;
    for (qsizetype i = 0; i < List.size(); ++i) {
        if (i > 0)
            result += (i == List.size() - 1) ? AndText() : QStringLiteral(", ");
        result += GetProgramDisplayName(List.at(i));
    }
    return result;
}

} // namespace vdk
