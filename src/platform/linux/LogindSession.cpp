#include "platform/linux/LogindSession.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <unistd.h>

namespace vdk {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// logind answers at once; a bus without it must not hold the start-up.
constexpr int kCallTimeoutMs = 2000;

} // namespace

TLogindSession::TLogindSession(const QDBusConnection& bus, QObject* parent) : QObject(parent), fBus(bus) {}

TLogindSession::~TLogindSession()
{
    Disconnect();
}

void TLogindSession::Watch(std::function<void(TSessionChange change)> onChange)
{
    fOnChange = std::move(onChange);
    if (!fOnChange) {
        Disconnect();
        return;
    }
    if (!fConnected)
        fConnected = Connect();
}

bool TLogindSession::Connect()
{
    if (!fBus.isConnected())
        return false;
    // Plain calls: an interface object would ask the remote side to describe itself first.
    const auto call = [this](const QString& path, const QString& interfaceName, const QString& method,
                             const QVariantList& args) {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interfaceName, method);
        message.setArguments(args);
        return fBus.call(message, QDBus::Block, kCallTimeoutMs);
    };
    // The session the desktop started us in; a program started outside one
    // (a terminal of another login) finds it by its process.
    const QString id = qEnvironmentVariable("XDG_SESSION_ID", QStringLiteral("auto"));
    QDBusMessage reply = call(kManagerPath, kManager, QStringLiteral("GetSession"), {id});
    if (reply.type() == QDBusMessage::ErrorMessage
        && reply.errorName() == QLatin1String("org.freedesktop.login1.NoSuchSession"))
        reply = call(kManagerPath, kManager, QStringLiteral("GetSessionByPID"), {quint32(::getpid())});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    fPath = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
    if (fPath.isEmpty())
        return false;
    const bool lock = fBus.connect(kService, fPath, kSession, QStringLiteral("Lock"), this, SLOT(LockSignal()));
    const bool unlock = fBus.connect(kService, fPath, kSession, QStringLiteral("Unlock"), this, SLOT(UnlockSignal()));
    const bool props = fBus.connect(kService, fPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                                    SLOT(PropertiesChanged(QString,QVariantMap,QStringList)));
    // Started while the screen is locked: nothing is watched until it is unlocked.
    const QDBusMessage hint = call(fPath, kProperties, QStringLiteral("Get"), {kSession, QStringLiteral("LockedHint")});
    if (hint.type() == QDBusMessage::ReplyMessage && !hint.arguments().isEmpty()
        && qvariant_cast<QDBusVariant>(hint.arguments().constFirst()).variant().toBool())
        Report(true);
    return lock || unlock || props;
}

void TLogindSession::Disconnect()
{
    if (!fConnected)
        return;
    fConnected = false;
    fBus.disconnect(kService, fPath, kSession, QStringLiteral("Lock"), this, SLOT(LockSignal()));
    fBus.disconnect(kService, fPath, kSession, QStringLiteral("Unlock"), this, SLOT(UnlockSignal()));
    fBus.disconnect(kService, fPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                    SLOT(PropertiesChanged(QString,QVariantMap,QStringList)));
}

void TLogindSession::LockSignal()
{
    Report(true);
}

void TLogindSession::UnlockSignal()
{
    Report(false);
}

void TLogindSession::PropertiesChanged(const QString& interfaceName, const QVariantMap& changed, const QStringList&)
{
    if (interfaceName != kSession)
        return;
    const auto hint = changed.constFind(QStringLiteral("LockedHint"));
    if (hint != changed.constEnd())
        Report(hint->toBool());
}

// Lock requests and the locker's hint both arrive for one lock: each state is reported once.
void TLogindSession::Report(bool locked)
{
    if (locked == fLocked)
        return;
    fLocked = locked;
    if (fOnChange)
        fOnChange(locked ? TSessionChange::Locked : TSessionChange::Unlocked);
}

} // namespace vdk
