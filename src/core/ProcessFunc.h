// Running processes and the programs behind the desktop's windows. A program
// is known by its executable, read from /proc/<pid>/exe; windows come from the
// window system set in core/WindowSystem.h. The window lists run on the GUI
// thread only.
#pragma once

#include "core/WindowSystem.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace vdk {

struct TProcessEntry {
    QString ExeName; // the executable's file name
    qint64 ProcessId = 0;
};

// Executable path (lower case) and the title of its first window.
using TWindowAppList = QList<QPair<QString, QString>>;

// This program's executable name in lower case, e.g. "vondraskellin".
QString OwnExeName();

// The full path of the process's executable; empty when the process is gone
// or belongs to another user.
QString GetProcessExePath(qint64 ProcessId);
// The executable of the process that owns Wnd. With ModuleName, the path of
// that module instead: the executable when its name matches, else a library
// of that name mapped into the process; empty when it has none.
QString GetWindowExePath(WindowHandle Wnd, const QString& ModuleName = {});

// Clears List and adds every running process with its executable name.
void ListProcesses(QList<TProcessEntry>& List);
// For every visible top-level window not of this program: its executable path
// in lower case and its title (at most 256 characters), each program once with
// the title of its first window; windows without a known executable are skipped.
void ListWindowApps(TWindowAppList& List);
// Adds the trimmed titles of the visible top-level windows whose lower-case
// executable path contains ExeFilter (every window when it is empty; a trailing
// ".exe" is ignored), except this program's; empty titles and titles already in
// List (ignoring case) are left out.
void ListWindowTitles(QStringList& List, const QString& ExeFilter);

// The display names of the program files in List joined as "a, b" + AndText() + "c".
QString JoinWithAnd(const QStringList& List);

} // namespace vdk
