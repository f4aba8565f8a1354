// Where the program keeps the passwords of FTP phrase files: each in the
// desktop's keyring under its location, or, where no keyring answers, in a
// private file (0600) of the user's data folder, the way the cloud store's
// token is kept. A password kept anew (typed in the FTP dialog or found in
// an older config.xml) asks for the configuration to be written again, so
// that no copy of it stays in the file.
#pragma once

#include "storage/LoginSecrets.h"

#include <functional>
#include <memory>

namespace vdk {
class TSecretStore;
}

class TFtpLoginKeeper final : public TLoginSecrets {
public:
    // Folder: the user's data folder, asked at each use.
    TFtpLoginKeeper(std::shared_ptr<vdk::TSecretStore> keyring, std::function<QString()> folder);
    QString Read(const QString& key) override;
    void Keep(const QString& key, const QString& secret) override;
    // Called on the main thread after a password was kept anew.
    std::function<void()> OnKept;

private:
    std::shared_ptr<vdk::TSecretStore> fKeyring;
    std::function<QString()> fFolder;
};
