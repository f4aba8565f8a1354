// The phrase-file password: its stored form and when a load must ask for it.
// The stored form only hides the password from a casual look (the scrambler's
// key is the fixed phrase-file password); it is a prompt, not encryption.
#pragma once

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
