// What a phrase file reads from the program around it: backup settings, the
// folder of cache copies, the program-wide switches. The shell implements it;
// tests point the accessor at their own instance.
#pragma once

#include "core/HotkeyCode.h"
#include "storage/Backups.h"

#include <QString>

class TFileServices {
public:
    virtual ~TFileServices() = default;
    virtual TBackupSettings BackupSettings() const { return {}; }
    // The user's data folder, where cache copies of remote files live; empty: none.
    virtual QString UserDataFolder() const { return {}; }
    // The program-wide no-edit setting.
    virtual bool NoEdit() const { return false; }
    // The program's drive went away (portable use): nothing is written.
    virtual bool AppDriveRemoved() const { return false; }
    // The configured hotkey of a new special file of that kind.
    virtual TExShortcut SpecialFileHotkey(int exType) const { (void)exType; return 0; }
    // This program's version for the format checks; 0: the built one.
    virtual int ProgramVersion() const { return 0; }
    // The pause after a wrong file password, in milliseconds.
    virtual int WrongPasswordDelay() const { return 2000; }
    // What happens when the stored copy of a shared file changed on both
    // sides: 0 merge, 1 keep the loaded copy, 2 take the stored copy, -1 ask
    // the user (through the merge question, see MergeQuestion.h).
    virtual int MergeChoice() const { return 0; }
    // What the open editor shows and the user has not applied yet goes into
    // its item, before a file takes in another copy of itself: it is then
    // merged with that copy instead of lost under it.
    virtual void TakeEditorContent() const {}
};

namespace vdkstorage {

const TFileServices& FileServices();
// Nullptr restores the defaults; returns the previous one.
const TFileServices* SetFileServices(const TFileServices* services);

} // namespace vdkstorage
