/*
 * Reads, writes and deletes named secrets by blocking D-Bus calls to the Secret Service. Read and
 * Write wrap their work in a session that OpenSession starts and CloseSession ends; Remove needs
 * none, since no secret value travels. Read and Remove get their items from FindUnlocked, and
 * whatever step the service wants confirmed goes through RunPrompt, which spins a nested event
 * loop until the user answers or time runs out. A failed call shows in the returned value, not as
 * an exception.
 */
#include "platform/linux/SecretServiceStore.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QEventLoop>
#include <QMap>
#include <QTimer>

namespace {

const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceIface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollectionIface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kItemIface = QStringLiteral("org.freedesktop.Secret.Item");
const QString kPromptIface = QStringLiteral("org.freedesktop.Secret.Prompt");
// An object path cannot be empty on the bus, so the service answers "/" where there is no item,
// collection or prompt to name.
const QString kNoObject = QStringLiteral("/");

using TAttributes = QMap<QString, QString>;

} // namespace

// The service's secret value, (oayays): session, parameters, value, content type.
struct TDBusSecret {
    QDBusObjectPath Session;
    QByteArray Parameters;
    QByteArray Value;
    QString ContentType;
};
Q_DECLARE_METATYPE(TDBusSecret)

QDBusArgument& operator<<(QDBusArgument& argument, const TDBusSecret& secret)
{
    // The order written here is the wire signature: o, ay, ay, s. The reading operator below must
    // keep the same order, or the service's structure is misread.
    argument.beginStructure();
    argument << secret.Session << secret.Parameters << secret.Value << secret.ContentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TDBusSecret& secret)
{
    argument.beginStructure();
    argument >> secret.Session >> secret.Parameters >> secret.Value >> secret.ContentType;
    argument.endStructure();
    return argument;
}

namespace {

// Searching and creating share this one map, so what Write stores is what Read and Remove find
// later. Changing a key or value here leaves items stored earlier unfound.
TAttributes Attributes(const QString& name)
{
    return {{QStringLiteral("application"), QStringLiteral("vondraskellin")}, {QStringLiteral("name"), name}};
}

// Receives a prompt's Completed signal for the loop that waits on it.
class TPromptWaiter : public QObject {
    Q_OBJECT
public:
    // Tells an answer from a timeout: it stays false when the loop ends by the timer.
    bool Done = false;
    bool Dismissed = true;
    QVariant Result;
    QEventLoop Loop;
public Q_SLOTS:
    void Completed(bool dismissed, const QDBusVariant& result)
    {
        Done = true;
        Dismissed = dismissed;
        Result = result.variant();
        Loop.quit();
    }
};

// A list inside a reply may arrive as a still packed QDBusArgument, which has to be unpacked by
// qdbus_cast; a list already unpacked is taken as it is.
QList<QDBusObjectPath> Paths(const QVariant& value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QList<QDBusObjectPath>>(value.value<QDBusArgument>());
    return value.value<QList<QDBusObjectPath>>();
}

} // namespace

namespace vdk {

TSecretServiceStore::TSecretServiceStore(const QDBusConnection& bus) : fBus(bus)
{
    // QtDBus can only marshal these types once they are registered, so this has to happen before
    // the first call that carries one.
    qDBusRegisterMetaType<TAttributes>();
    qDBusRegisterMetaType<TDBusSecret>();
    qDBusRegisterMetaType<QList<QDBusObjectPath>>();
}

// Returns an empty path on failure, which callers test for. The reply holds the negotiation output
// first and the session's path second.
QDBusObjectPath TSecretServiceStore::OpenSession()
{
    if (!fBus.isConnected())
        return {};
    // "plain": the session bus reaches only the user's own processes, and the
    // secret is as exposed there as in the program's memory.
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kServicePath, kServiceIface, QStringLiteral("OpenSession"));
    call << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
    const QDBusMessage reply = fBus.call(call, QDBus::Block, CallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return {};
    return reply.arguments().at(1).value<QDBusObjectPath>();
}

void TSecretServiceStore::CloseSession(const QDBusObjectPath& session)
{
    if (session.path().isEmpty() || session.path() == kNoObject)
        return;
    fBus.call(QDBusMessage::createMethodCall(kService, session.path(), QStringLiteral("org.freedesktop.Secret.Session"),
                                             QStringLiteral("Close")),
              QDBus::Block, CallTimeoutMs);
}

// Blocks the caller but not its thread's events: while the loop runs, timers, signals and user
// input are still handled, so the caller's own code may be entered again before this returns.
bool TSecretServiceStore::RunPrompt(const QDBusObjectPath& prompt, QVariant* result)
{
    TPromptWaiter waiter;
    // Connected before Prompt is called, since the answer may follow the call at once and would
    // otherwise be missed.
    if (!fBus.connect(kService, prompt.path(), kPromptIface, QStringLiteral("Completed"), &waiter,
                      SLOT(Completed(bool, QDBusVariant))))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, prompt.path(), kPromptIface, QStringLiteral("Prompt"));
    call << QString(); // no parent window id: the keyring places its own dialog
    const QDBusMessage reply = fBus.call(call, QDBus::Block, CallTimeoutMs);
    // If Completed has already run, its quit had no loop to end, and entering the loop now would
    // wait out the whole time limit.
    if (reply.type() == QDBusMessage::ReplyMessage && !waiter.Done) {
        // The loop is the timer's context object, so a timer still pending when this returns dies
        // with the loop.
        QTimer::singleShot(PromptTimeoutMs, &waiter.Loop, &QEventLoop::quit);
        waiter.Loop.exec();
    }
    fBus.disconnect(kService, prompt.path(), kPromptIface, QStringLiteral("Completed"), &waiter,
                    SLOT(Completed(bool, QDBusVariant)));
    // Set on a refusal or timeout too, so the value counts only when the return value is true.
    if (result)
        *result = waiter.Result;
    return waiter.Done && !waiter.Dismissed;
}

// No matching item is a success with an empty list. One refused prompt fails the whole search,
// even if other items were open already.
bool TSecretServiceStore::FindUnlocked(const QString& name, QList<QDBusObjectPath>& items)
{
    QDBusMessage search = QDBusMessage::createMethodCall(kService, kServicePath, kServiceIface, QStringLiteral("SearchItems"));
    search << QVariant::fromValue(Attributes(name));
    const QDBusMessage found = fBus.call(search, QDBus::Block, CallTimeoutMs);
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().size() < 2)
        return false;
    // SearchItems answers with two lists, first the unlocked items, then the locked ones.
    items = Paths(found.arguments().at(0));
    const QList<QDBusObjectPath> locked = Paths(found.arguments().at(1));
    if (locked.isEmpty())
        return true;
    QDBusMessage unlock = QDBusMessage::createMethodCall(kService, kServicePath, kServiceIface, QStringLiteral("Unlock"));
    unlock << QVariant::fromValue(locked);
    const QDBusMessage opened = fBus.call(unlock, QDBus::Block, CallTimeoutMs);
    if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() < 2)
        return false;
    // Unlock lists what it could open without asking; the rest comes as the prompt's result. With
    // one open and two locked items, the list may hold one here and three after the prompt.
    items += Paths(opened.arguments().at(0));
    const auto prompt = opened.arguments().at(1).value<QDBusObjectPath>();
    if (prompt.path() != kNoObject) {
        QVariant unlocked;
        if (!RunPrompt(prompt, &unlocked))
            return false;
        items += Paths(unlocked);
    }
    return true;
}

// Reached separates "the service has no such secret" from "the service could not be asked": an
// empty search leaves it true with no value, a failed one leaves it false.
TSecretRead TSecretServiceStore::Read(const QString& name)
{
    const QDBusObjectPath session = OpenSession();
    if (session.path().isEmpty())
        return {};
    TSecretRead read;
    QList<QDBusObjectPath> items;
    if (FindUnlocked(name, items)) {
        read.Reached = true;
        for (const QDBusObjectPath& item : std::as_const(items)) {
            QDBusMessage get = QDBusMessage::createMethodCall(kService, item.path(), kItemIface, QStringLiteral("GetSecret"));
            get << QVariant::fromValue(session);
            const QDBusMessage reply = fBus.call(get, QDBus::Block, CallTimeoutMs);
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                // Another item may still give the secret, and its success sets the flag again. If
                // none does, the failure is not mistaken for a missing secret.
                read.Reached = false;
                continue;
            }
            const TDBusSecret secret = qdbus_cast<TDBusSecret>(reply.arguments().at(0).value<QDBusArgument>());
            read = {true, true, secret.Value};
            break;
        }
    }
    CloseSession(session);
    return read;
}

bool TSecretServiceStore::Write(const QString& name, const QString& label, const QByteArray& secret)
{
    const QDBusObjectPath session = OpenSession();
    if (session.path().isEmpty())
        return false;
    // Each return after the session is open goes through this, so that the session is closed on
    // failure as well.
    const auto done = [&](bool ok) {
        CloseSession(session);
        return ok;
    };
    QDBusMessage alias = QDBusMessage::createMethodCall(kService, kServicePath, kServiceIface, QStringLiteral("ReadAlias"));
    alias << QStringLiteral("default");
    const QDBusMessage aliasReply = fBus.call(alias, QDBus::Block, CallTimeoutMs);
    if (aliasReply.type() != QDBusMessage::ReplyMessage || aliasReply.arguments().isEmpty())
        return done(false);
    const auto collection = aliasReply.arguments().at(0).value<QDBusObjectPath>();
    // Without a default collection the write fails; none is created here.
    if (collection.path().isEmpty() || collection.path() == kNoObject)
        return done(false);

    // Unlocking an open collection answers at once without a prompt.
    QDBusMessage unlock = QDBusMessage::createMethodCall(kService, kServicePath, kServiceIface, QStringLiteral("Unlock"));
    unlock << QVariant::fromValue(QList<QDBusObjectPath>{collection});
    const QDBusMessage opened = fBus.call(unlock, QDBus::Block, CallTimeoutMs);
    if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() < 2)
        return done(false);
    const auto unlockPrompt = opened.arguments().at(1).value<QDBusObjectPath>();
    if (unlockPrompt.path() != kNoObject && !RunPrompt(unlockPrompt))
        return done(false);

    QVariantMap properties;
    properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Label"), label);
    properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Attributes"), QVariant::fromValue(Attributes(name)));
    // The value names the session it is passed in, so that session must stay open until CreateItem
    // has answered.
    const TDBusSecret value{session, QByteArray(), secret, QStringLiteral("text/plain")};
    QDBusMessage create = QDBusMessage::createMethodCall(kService, collection.path(), kCollectionIface, QStringLiteral("CreateItem"));
    // The last argument asks to replace an item with the same attributes; with false, a second
    // write under one name would add a duplicate.
    create << properties << QVariant::fromValue(value) << true;
    const QDBusMessage created = fBus.call(create, QDBus::Block, CallTimeoutMs);
    if (created.type() != QDBusMessage::ReplyMessage || created.arguments().size() < 2)
        return done(false);
    const auto item = created.arguments().at(0).value<QDBusObjectPath>();
    const auto prompt = created.arguments().at(1).value<QDBusObjectPath>();
    // A real item path means it was stored at once. With "/" the item exists only after the prompt
    // is confirmed, and "/" for both counts as failure.
    if (item.path() != kNoObject)
        return done(true);
    return done(prompt.path() != kNoObject && RunPrompt(prompt));
}

bool TSecretServiceStore::Remove(const QString& name)
{
    // Read and Write get this check from OpenSession, which is not called here.
    if (!fBus.isConnected())
        return false;
    QList<QDBusObjectPath> items;
    if (!FindUnlocked(name, items))
        return false;
    bool ok = true;
    for (const QDBusObjectPath& item : std::as_const(items)) {
        const QDBusMessage reply = fBus.call(
            QDBusMessage::createMethodCall(kService, item.path(), kItemIface, QStringLiteral("Delete")), QDBus::Block,
            CallTimeoutMs);
        // A failed item does not end the loop: the others are still deleted, and the result tells
        // that not all went. Nothing to delete counts as success.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            ok = false;
            continue;
        }
        const auto prompt = reply.arguments().at(0).value<QDBusObjectPath>();
        if (prompt.path() != kNoObject && !RunPrompt(prompt))
            ok = false;
    }
    return ok;
}

} // namespace vdk

#include "SecretServiceStore.moc"
