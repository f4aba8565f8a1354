// Where the application dialogs learn which programs have windows open: the
// desktop by default, a fixed list in tests.
#pragma once

#include "core/ProcessFunc.h"

#include <QStringList>
#include <functional>

class QComboBox;

struct TAppListSource {
    // Executable path (lower case) and first window title per program, this program left out.
    std::function<void(vdk::TWindowAppList& list)> ListApps;
    // Adds the titles of the visible windows whose executable path contains the filter (all when empty).
    std::function<void(QStringList& list, const QString& exeFilter)> ListTitles;

    // The desktop's windows through the platform layer.
    static TAppListSource Desktop();
};

namespace vdkapps {

// Numbers of the program items of a row's program chooser.
constexpr int apNone = 0, apEvery = 1, apTyped = 2, apRunning = 100;

// Refills a row's program chooser: "no program", "every program" (withEvery),
// the running programs, "a program by name" (withTyped). The chosen program
// stays chosen, listed even when it no longer runs, and a typed name stays.
void FillAppList(QComboBox* combo, vdk::TWindowAppList& apps, const TAppListSource& source, bool withEvery,
                 bool withTyped);

// The characters a typed program name loses: \ / : * ? " < > |
QString StripProgramName(const QString& typed);
// A typed program name the lists can hold: Linux names have no extension
// ("gedit"), Windows-style names ("winword.exe") stay valid.
bool IsValidProgramName(const QString& typed);
// The base name of an executable path: the program's name in the lists.
QString ProgramOfPath(const QString& path);
// The index in list of the running program a stored name stands for (same
// program name, ".exe" ignored); -1 when it is not running.
int FindRunningProgram(const vdk::TWindowAppList& list, const QString& name);

} // namespace vdkapps
