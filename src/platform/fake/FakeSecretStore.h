// A keyring in memory that a test can switch off or make refuse writes.
#pragma once

#include "platform/SecretStore.h"

#include <QMap>

namespace vdk {

class TFakeSecretStore : public TSecretStore {
public:
    // Off: no keyring answers at all. RefuseWrites: it answers reads but
    // takes nothing new (a locked keyring whose prompt was dismissed).
    bool Off = false;
    bool RefuseWrites = false;
    QMap<QString, QByteArray> Secrets;
    int Writes = 0;

    TSecretRead Read(const QString& name) override
    {
        if (Off)
            return {};
        const auto it = Secrets.constFind(name);
        return {true, it != Secrets.constEnd(), it != Secrets.constEnd() ? *it : QByteArray()};
    }
    bool Write(const QString& name, const QString&, const QByteArray& secret) override
    {
        if (Off || RefuseWrites)
            return false;
        ++Writes;
        Secrets[name] = secret;
        return true;
    }
    bool Remove(const QString& name) override
    {
        if (Off)
            return false;
        Secrets.remove(name);
        return true;
    }
};

} // namespace vdk
