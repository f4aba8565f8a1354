// The program's ten folder paths, set once at start-up for the installation
// layout and read everywhere. Paths use "/"; the program's own folders
// (CommonDataFolder, UserDataFolder, DocumentsDataFolder, TempDataFolder) end
// with "/", the system folders do not. An empty path: the layout has none.
#pragma once

#include <QString>

struct TProgramFolders {
    QString CommonAppDataFolder;
    QString UserAppDataFolder;
    QString CommonDataFolder;
    QString UserDataFolder;
    QString CommonStartupFolder;
    QString UserStartupFolder;
    QString DesktopFolder;
    QString DocumentsDataFolder;
    QString TempDataFolder;
    QString TempFolder;

    // The installed layout from the XDG base and user directories. Creates the
    // user's data folders and the private temporary folder (0700) when missing.
    static TProgramFolders Installed();
};

namespace vdk {

// The folders in force; all empty until SetProgramFolders. Set them before
// any thread starts: they are read without a lock.
const TProgramFolders& ProgramFolders();
void SetProgramFolders(const TProgramFolders& folders);

// Makes Folder (and missing parents) exist as a folder of this user that nobody
// else may enter (0700); false when it cannot, or when an existing one is a
// link or belongs to someone else.
bool EnsurePrivateFolder(const QString& folder);
// A new private folder made from Pattern (ending in "XXXXXX", see mkdtemp),
// once per process and pattern, and removed with its contents when the
// process exits. Empty when it cannot be made.
QString ProcessTempFolder(const QString& Pattern);
// Makes Folder exist; the folders it has to create on the way are 0700 whatever
// the umask (existing ones stay as they are). False when it cannot.
bool MakeFolderPath(const QString& folder);

// The translated " and " that joins the last two names of a list; " and " until set.
QString AndText();
void SetAndText(const QString& text);

} // namespace vdk
