// The desktop's keyring through the freedesktop Secret Service on the session
// bus (org.freedesktop.secrets, as GNOME Keyring and KWallet offer it). Items
// are found by the attributes application=vondraskellin and name=<name> and
// stored in the default collection. A locked keyring asks the user through the
// service's own prompt; the call waits for the answer (up to two minutes).
#pragma once

#include "platform/SecretStore.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>

namespace vdk {

class TSecretServiceStore : public TSecretStore {
public:
    // bus: where the service answers (the session bus for the program).
    explicit TSecretServiceStore(const QDBusConnection& bus);

    TSecretRead Read(const QString& name) override;
    bool Write(const QString& name, const QString& label, const QByteArray& secret) override;
    bool Remove(const QString& name) override;

    // How long a call or the user's answer to a prompt may take.
    int CallTimeoutMs = 10000;
    int PromptTimeoutMs = 120000;

private:
    QDBusObjectPath OpenSession();
    void CloseSession(const QDBusObjectPath& session);
    // The items under name, unlocked; false when the service failed or the
    // user would not unlock them.
    bool FindUnlocked(const QString& name, QList<QDBusObjectPath>& items);
    // Runs a prompt the service asked for; false when dismissed or unanswered.
    bool RunPrompt(const QDBusObjectPath& prompt, QVariant* result = nullptr);

    QDBusConnection fBus;
};

} // namespace vdk
