// The phrase-file password: its stored form, when a load must ask for it, and
// the part of a phrase file that holds, asks for and changes it. The stored
// form only hides the password from a casual look (the scrambler's key is the
// fixed phrase-file password); it is a prompt, not encryption.
#pragma once

#include "core/DateTime.h"

#include <QString>

class TCustomVdkFile;
struct TPasswordEntry;

namespace vdk {

// The stored form: the password scrambled with the phrase-file password, its
// one-byte characters in Base64 with CR LF after every 76 characters; empty for none.
QString EncryptFilePassword(const QString& password);
// The plain password of a stored form; empty for none or a form that cannot be read.
QString DecryptFilePassword(const QString& stored);
// The entered text equals the password of the stored form, case counting.
bool FilePasswordMatches(const QString& stored, const QString& entered);

} // namespace vdk

// When a load asks for the file password.
struct TPasswordAskModes {
    bool AskForPassword = false;    // ask during the next load
    bool AskIfOnStart = false;      // the next load is the program's start
    bool AskIfNotSame = false;      // ask when the password read differs from the one held
};

// Whether a load that read Stored (with its on-start flag) must ask, given the
// stored form the file held before the load.
bool MustAskFilePassword(const TPasswordAskModes& modes, const QString& oldStored, const QString& stored,
                         bool checkOnStart);

// One copy's password as a merge compares the two copies of a file.
struct TPasswordSettings {
    QString Stored; // the stored form; empty: no password
    bool OnStart = false;
    bool OnOpen = false;
    TDateTime Date = 0; // when it was last set or removed
};

// What a merge does about the stored copy's password.
enum class TPasswordMerge {
    Keep,          // nothing: the copies agree, or this copy changed its own since the load
    TakeSettings,  // the same password: its flags and date are taken without asking
    AskChange,     // the stored copy has another password: take it? (text 2984)
    AskRemoval,    // the stored copy has none while this one has: remove it here too? (text 2983)
};
// SyncedDate is the loaded copy's password date when it was last in step
// with the stored copy (loaded, saved or merged), below 0 when not known;
// then the loaded copy changed its own when its date is not before
// LoadedFileDate, the stored file's date as it was loaded.
TPasswordMerge DecidePasswordMerge(const TPasswordSettings& loaded, const TPasswordSettings& stored,
                                   TDateTime syncedDate, TDateTime loadedFileDate);

// A phrase file's password: the stored form with when a load asks for it;
// asking the user for it, and changing it (which saves the file).
class TFilePassword {
public:
    explicit TFilePassword(TCustomVdkFile& file) : fFile(file) {}
    TFilePassword(const TFilePassword&) = delete;
    TFilePassword& operator=(const TFilePassword&) = delete;

    QString Stored() const { return fHeld.Stored; }
    QString Plain() const;
    bool OnStart() const { return fHeld.OnStart; }
    bool OnOpen() const { return fHeld.OnOpen; }
    TDateTime Date() const { return fHeld.Date; }
    bool Enabled() const { return !fHeld.Stored.isEmpty() && (fHeld.OnStart || fHeld.OnOpen); }
    const TPasswordSettings& Settings() const { return fHeld; }
    // Taken as it is, without asking or saving: from the file's header, or by a merge.
    void Set(const TPasswordSettings& value) { fHeld = value; }
    void SetDate(TDateTime value) { fHeld.Date = value; }
    TPasswordAskModes AskModes;
    // True when the file has no password or the user gave it; CanReset lets
    // the user switch the check off with it.
    bool Ask(const QString& prompt, bool canReset);
    // Takes the password read with the content and asks for it when the load
    // must; raises EVdkPassError when the user does not give it. Also for the
    // database files, whose password comes from their row.
    void CheckLoad(const TPasswordEntry& entry);
    // Sets (or, empty, removes) the password and saves the file; false, with
    // the old password kept, when the file is read-only or the save failed.
    bool Change(const QString& password, bool onStart, bool onOpen);

private:
    bool DoCheckPassWord(const QString& stored, const QString& prompt, const QString& desc, bool canReset,
                         bool& doReset);
    TCustomVdkFile& fFile;
    TPasswordSettings fHeld;
};
