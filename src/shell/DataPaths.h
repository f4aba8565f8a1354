// Where the program keeps its configuration, phrase files, reports and
// temporary files, decided once at start-up for one of four layouts: installed
// (the XDG folders), portable (beside the program), PortableApps (a "Data"
// folder two levels above the program) and U3 (folders named by the launcher's
// environment). Folder paths use "/" and end with it; empty: the layout has none.
#pragma once

#include "core/ProgramFolders.h"

#include <QString>
#include <QStringList>
#include <functional>

struct TDataPathsInput {
    QStringList Arguments;           // the command line without the program
    QString ExeFolder;               // the program's folder, ending in "/"
    QString ExeMountPoint;           // the mount point of the program's file system
    bool ExeOnRemovableDrive = false;
    std::function<QString(const char* name)> Environment;  // unset: the process environment
    std::function<TProgramFolders()> InstalledFolders;     // unset: TProgramFolders::Installed
};

struct TDataPaths {
    bool doU3 = false;
    bool doPortableApps = false;
    bool fDoPortable = false;

    QString CommonAppDataPath;
    QString UserAppDataPath;
    QString CommonDataFolder;
    QString UserDataFolder;
    QString CommonStartupFolder;
    QString UserStartupFolder;
    QString ReportFolder;
    QString PhraseDataFolder;
    QString TempPath;
    QString ProgramTempFolder;

    // The same folders as the rest of the program reads them.
    TProgramFolders ToProgramFolders() const;
};

TDataPaths SetupDataPaths(const TDataPathsInput& input);

// The program's name: the first line of "prglabel.txt" in ExeFolder (UTF-8)
// when that file can be read, else "Vondraskellin".
QString ReadProgramName(const QString& exeFolder);
