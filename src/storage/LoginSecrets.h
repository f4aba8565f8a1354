// Where the passwords of the FTP logins of phrase files are kept: never in
// config.xml, never in a text shown or logged. A location keeps its user and
// an empty password; the password is found again by the location without it.
// The program keeps them in the desktop's keyring (a private file where no
// keyring answers); while nobody keeps them, they live only as long as the run.
#pragma once

#include "core/TextHelpers.h"

#include <QString>

class TLoginSecrets {
public:
    virtual ~TLoginSecrets() = default;
    // Empty when nothing is kept under Key. Any thread.
    virtual QString Read(const QString& key) = 0;
    // Keeps Secret under Key (an empty one forgets it). Any thread.
    virtual void Keep(const QString& key, const QString& secret) = 0;
};

namespace vdkstorage {

// Nullptr: the passwords stay in this run's memory. Returns the previous one.
TLoginSecrets* SetLoginSecrets(TLoginSecrets* secrets);

// Takes the password out of an FTP location text and keeps it; returns the
// text without it (the same text when it holds none).
QString KeepFTPPassword(const QString& location);
// An FTP location text with its kept password back in, for the login itself
// and the properties dialog.
vdk::TFTPLocation FTPLocationWithPassword(const QString& location);
// The same for a web address: its user and password ("https://user:pass@...")
// are kept together and the address keeps neither.
QString KeepURLLogin(const QString& location);
QString URLWithLogin(const QString& location);
// A location as it may be shown or logged: never with login data.
QString LoggableLocation(const QString& location, int kind);

} // namespace vdkstorage
