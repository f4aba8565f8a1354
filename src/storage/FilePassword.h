// The phrase-file password: its stored form and when a load must ask for it.
// The stored form only hides the password from a casual look (the scrambler's
// key is the fixed phrase-file password); it is a prompt, not encryption.
#pragma once

#include "core/DateTime.h"

#include <QString>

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
