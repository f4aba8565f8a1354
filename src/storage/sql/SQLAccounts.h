// The database accounts the user gave, one per server, kept between runs in a
// file of the user's data folder (0600). The password is scrambled with a key
// of this computer, which hides it from a casual look only; it never goes to
// the log.
#pragma once

#include "storage/sql/FbClient.h"

#include <functional>

class TSQLAccountStore {
public:
    // FileName: where the accounts are kept (asked at each use, since the
    // data folder is known only once the settings are read); Key: the
    // scrambler's key.
    TSQLAccountStore(std::function<QString()> fileName, QString key);

    // The account stored for the location's server.
    bool Find(const QString& location, TFbAccount& account) const;
    // Kept for the location's server; false when the file could not be written.
    bool Store(const QString& location, const TFbAccount& account);

private:
    static QString ServerOf(const QString& location);
    std::function<QString()> fFileName;
    QString fKey;
};
