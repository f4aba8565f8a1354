/*
 * Translates the main window's state into the plain values that the storage code works with. Two
 * answers are filtered on the way: the merge choice is limited to the known actions, and a special
 * file's type decides which hotkey setting applies. The window is held by reference and has to
 * outlive this object.
 */
#include "app/ProgramFileServices.h"

#include "core/ProgramFolders.h"
#include "data/VdkLibrary.h"
#include "shell/VdkMWnd4.h"
#include "storage/PhraseMerge.h"

TBackupSettings TProgramFileServices::BackupSettings() const
{
    TBackupSettings b;
    b.BackupCount = fWindow.Settings().BackupCount();
    b.BackupPath = fWindow.Settings().BackupPath();
    // Unlike the count and the path, the documents folder is not taken from the window's settings
    // but from the program's folders.
    b.DocumentsFolder = vdk::ProgramFolders().DocumentsDataFolder;
    return b;
}

QString TProgramFileServices::UserDataFolder() const
{
    return fWindow.Settings().Environment().UserDataFolder;
}

bool TProgramFileServices::NoEdit() const
{
    return fWindow.Settings().doNoEdit();
}

bool TProgramFileServices::AppDriveRemoved() const
{
    return fWindow.DriveRemoved();
}

// Anything but a remembered action asks, as the merge prompt does.
int TProgramFileServices::MergeChoice() const
{
    const int choice = fWindow.Settings().DoSyncFiles();
    // Both ends of the range count. The test relies on the actions from mcMerge to mcTakeStored
    // being numbered without a gap; a value below or above them turns into mcAsk.
    return choice >= vdkmerge::mcMerge && choice <= vdkmerge::mcTakeStored ? choice : vdkmerge::mcAsk;
}

TExShortcut TProgramFileServices::SpecialFileHotkey(int exType) const
{
    const TVdkSettings& s = fWindow.Settings();
    switch (exType) {
    case vdkdata::ExClipboard:
        return TExShortcut(s.ClipCacheFolderHotkey());
    case vdkdata::ExLastUsed:
        return TExShortcut(s.LastUsedFolderHotkey());
    case vdkdata::ExAutoCorrect:
        return TExShortcut(s.AutoCorrectHK());
    case vdkdata::ExLastSentence:
        return TExShortcut(s.LastSentenceHK());
    default:
        // A type with no hotkey setting of its own gets code 0, no hotkey.
        return 0;
    }
}
