/*
 * Finds the program behind a window by going from the window to its process id and from there to
 * the executable path. The two listing functions walk the top-level windows in the order the
 * desktop gives them and drop this program's own. They append to the caller's list without
 * clearing it, so entries already there count as duplicates too.
 */
#include "platform/WindowPrograms.h"

#include "core/TextHelpers.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <unistd.h>

namespace vdk {
namespace {

// Matching the file name as well as the process id also leaves out other running instances of this
// program. The comparison is case-sensitive, and both callers pass a lower-cased path.
bool IsOwnWindow(qint64 pid, const QString& lowerPath)
{
    return pid == qint64(::getpid()) || QFileInfo(lowerPath).fileName() == OwnExeName();
}

} // namespace

QString GetWindowExePath(TWindowId Wnd, const QString& ModuleName)
{
    TDesktopWindows* ws = DesktopWindows();
    const qint64 pid = ws && Wnd ? ws->WindowPid(Wnd) : 0;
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
        // The fields before the path hold no slash, so the first one starts it: "7f10-7f20 r-xp 0
        // 08:01 42 /usr/lib/libm.so" gives "/usr/lib/libm.so". Taking the rest of the line keeps
        // spaces in the path; anonymous mappings have no slash and are skipped.
        const qsizetype slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString path = QFile::decodeName(line.mid(slash));
        if (QFileInfo(path).fileName().compare(ModuleName, Qt::CaseInsensitive) == 0)
            return path;
    }
    return {};
}

void ListWindowApps(TWindowAppList& List)
{
    TDesktopWindows* ws = DesktopWindows();
    if (!ws)
        return;
    const QList<TWindowId> windows = ws->TopLevelWindows();
    for (TWindowId wnd : windows) {
        const qint64 pid = ws->WindowPid(wnd);
        const QString path = GetProcessExePath(pid).toLower();
        if (path.isEmpty() || IsOwnWindow(pid, path))
            continue;
        const bool listed = std::any_of(List.cbegin(), List.cend(), [&](const auto& e) { return e.first == path; });
        if (!listed)
            List.append({path, ws->WindowTitle(wnd).left(256)});
    }
}

void ListWindowTitles(QStringList& List, const QString& ExeFilter)
{
    TDesktopWindows* ws = DesktopWindows();
    if (!ws)
        return;
    const QString filter = AppNameKey(ExeFilter);
    const QList<TWindowId> windows = ws->TopLevelWindows();
    for (TWindowId wnd : windows) {
        const qint64 pid = ws->WindowPid(wnd);
        const QString path = GetProcessExePath(pid).toLower();
        // A window whose executable is unknown has an empty path: it is listed when there is no
        // filter, but can't contain a non-empty one.
        if (IsOwnWindow(pid, path) || (!filter.isEmpty() && !path.contains(filter)))
            continue;
        const QString title = ws->WindowTitle(wnd).trimmed();
        if (!title.isEmpty() && !List.contains(title, Qt::CaseInsensitive))
            List << title;
    }
}

} // namespace vdk
