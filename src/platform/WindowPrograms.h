// The programs behind the desktop's windows: the windows come from the window
// seam (DesktopWindows()), the programs from /proc. GUI thread only; without
// a desktop set there are no windows.
#pragma once

#include "core/ProcessFunc.h"
#include "platform/DesktopWindows.h"

#include <QStringList>

namespace vdk {

// The executable of the process that owns Wnd. With ModuleName, the path of
// that module instead: the executable when its name matches, else a library
// of that name mapped into the process; empty when it has none.
QString GetWindowExePath(TWindowId Wnd, const QString& ModuleName = {});
// For every visible top-level window not of this program: its executable path
// in lower case and its title (at most 256 characters), each program once with
// the title of its first window; windows without a known executable are skipped.
void ListWindowApps(TWindowAppList& List);
// Adds the trimmed titles of the visible top-level windows whose lower-case
// executable path contains ExeFilter (every window when it is empty; a trailing
// ".exe" is ignored), except this program's; empty titles and titles already in
// List (ignoring case) are left out.
void ListWindowTitles(QStringList& List, const QString& ExeFilter);

} // namespace vdk
