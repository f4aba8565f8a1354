// Running processes. A program is known by its executable, read from
// /proc/<pid>/exe; the programs behind the desktop's windows are in
// platform/WindowPrograms.h.
#pragma once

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

// Clears List and adds every running process with its executable name.
void ListProcesses(QList<TProcessEntry>& List);

// The display names of the program files in List joined as "a, b" + AndText() + "c".
QString JoinWithAnd(const QStringList& List);

} // namespace vdk
