// The seam to the desktop's keyring: a few small secrets of the user, each
// found again by a name of the program's own. The Linux form talks to the
// freedesktop Secret Service over the session bus (SecretServiceStore); tests
// use FakeSecretStore. Callers serialise their calls; none may log a secret.
#pragma once

#include <QByteArray>
#include <QString>

namespace vdk {

// What a read found. Reached is false when no keyring answered (none runs,
// it is locked and the user refused to open it, or it failed); then Found and
// Secret mean nothing and the caller keeps the secret elsewhere.
struct TSecretRead {
    bool Reached = false;
    bool Found = false;
    QByteArray Secret;
};

class TSecretStore {
public:
    virtual ~TSecretStore() = default;
    virtual TSecretRead Read(const QString& name) = 0;
    // Stores the secret under name, replacing what was there; label is what a
    // keyring manager shows the user. False when the keyring did not take it.
    virtual bool Write(const QString& name, const QString& label, const QByteArray& secret) = 0;
    // Removes what is stored under name; true also when there was nothing.
    virtual bool Remove(const QString& name) = 0;
};

} // namespace vdk
