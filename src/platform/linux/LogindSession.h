// Session lock and unlock as logind announces them: the Lock and Unlock
// signals of this process's session object and its LockedHint property
// (which screen lockers set), on the system bus or the bus a test hands in.
#pragma once

#include "platform/SessionEvents.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace vdk {

class TLogindSession : public QObject, public TSessionEvents {
    Q_OBJECT
public:
    // bus: where logind answers (the system bus for the program).
    explicit TLogindSession(const QDBusConnection& bus, QObject* parent = nullptr);
    ~TLogindSession() override;

    void Watch(std::function<void(TSessionChange change)> onChange) override;
    bool Locked() const override { return fLocked; }
    // The session object found; empty while logind could not be asked.
    QString SessionPath() const { return fPath; }

private Q_SLOTS:
    void LockSignal();
    void UnlockSignal();
    void PropertiesChanged(const QString& interfaceName, const QVariantMap& changed, const QStringList& invalidated);

private:
    bool Connect();
    void Disconnect();
    void Report(bool locked);

    QDBusConnection fBus;
    QString fPath;
    bool fConnected = false;
    bool fLocked = false;
    std::function<void(TSessionChange)> fOnChange;
};

} // namespace vdk
