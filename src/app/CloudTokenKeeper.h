// Where the user's cloud-store token pair is kept across runs: in the
// desktop's keyring, or, where no keyring answers or it refuses the pair, in
// the private file (CloudTokenFile). The file is written only while the
// keyring fails, so a pair found in it is the newest one: it moves into the
// keyring as soon as the keyring takes it, and the file is removed then.
// Nothing is logged but the fact of the fallback, and that once per run.
#pragma once

#include <QMutex>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

namespace vdk {
class TSecretStore;
}

class TCloudTokenKeeper {
public:
    using TLog = std::function<void(const QString& line)>;
    // keyring: may be null (no keyring at all). fileName: the private file's
    // name, asked at each use (empty while the data folder is unknown).
    // log: the debug log unless a test hands its own.
    // name, label: the keyring entry's name and what a keyring manager shows
    // (the cloud token's unless given; FTP logins are kept the same way).
    TCloudTokenKeeper(std::shared_ptr<vdk::TSecretStore> keyring, std::function<QString()> fileName, TLog log = {},
                      QString name = {}, QString label = {});

    // The stored pair; empty when there is none. Any thread.
    QPair<QString, QString> Load();
    // Keeps a new pair (an empty one forgets it). Any thread; calls are serialised.
    void Persist(const QString& token, const QString& secret);

private:
    void NoteFallback();
    bool RemoveFile(const QString& file);

    QMutex fMutex;
    std::shared_ptr<vdk::TSecretStore> fKeyring;
    std::function<QString()> fFileName;
    TLog fLog;
    QString fName, fLabel;
    bool fFallbackNoted = false;
};
