// The cloud store's token pair in the desktop's keyring, against a small
// Secret Service of the test's own on a private session bus: stored and read
// back, moved out of the private file, and kept in that file (0600) wherever
// the keyring is missing or refuses, with one line in the log and no token.
#include "app/CloudTokenKeeper.h"
#include "platform/linux/SecretServiceStore.h"
#include "storage/CloudTokenFile.h"

#include "TestSupport.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// The service's (oayays) secret as the test reads it off the bus.
struct TFakeSecretValue {
    // The member order fixes the wire signature: object path, two byte arrays, string. Both stream
    // operators below have to walk the members in this order.
    QDBusObjectPath Session;
    QByteArray Parameters;
    QByteArray Value;
    QString ContentType;
};

} // namespace

// Stands outside the anonymous namespace because the macro specialises a Qt template, which has to
// happen at global scope.
Q_DECLARE_METATYPE(TFakeSecretValue)

QDBusArgument& operator<<(QDBusArgument& argument, const TFakeSecretValue& secret)
{
    // The begin and end calls wrap the four values into one D-Bus structure; without them they
    // would be marshalled as four separate values and the signature would not match.
    argument.beginStructure();
    argument << secret.Session << secret.Parameters << secret.Value << secret.ContentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TFakeSecretValue& secret)
{
    argument.beginStructure();
    argument >> secret.Session >> secret.Parameters >> secret.Value >> secret.ContentType;
    argument.endStructure();
    return argument;
}

namespace {

using TAttributes = QMap<QString, QString>;
// A name in Qt's own table of connections in this process, not a name on the bus. It differs from
// the names the tests give their clients, so both sides have separate connections and calls really
// cross the daemon.
const QString kBusName = QStringLiteral("fake-secrets");
const QString kCollection = QStringLiteral("/org/freedesktop/secrets/collection/login");
const QString kPrompt = QStringLiteral("/org/freedesktop/secrets/prompt/p1");

// What the keyring holds; read by the test while the service thread runs.
struct TKeyringState {
    // Guards the other members once the service thread runs. It is not recursive, so Count() and
    // First() must not be called with it held.
    QMutex Mutex;
    struct TItem {
        TAttributes Attributes;
        QString Label;
        QByteArray Secret;
    };
    QMap<QString, TItem> Items; // by object path
    // Counts up and is not reset by a deletion, so the path of a deleted item is not given to a
    // later one.
    int NextItem = 1;
    bool Locked = false;
    bool DismissPrompt = false;

    int Count()
    {
        QMutexLocker lock(&Mutex);
        return int(Items.size());
    }
    // Returns a copy, which the test can inspect after the lock is released. An empty keyring
    // gives a default item; with several items it is the one with the lowest path.
    TItem First()
    {
        QMutexLocker lock(&Mutex);
        return Items.isEmpty() ? TItem() : Items.first();
    }
};

// Looks up the connection that TFakeSecretService::run() opened under this name, so it is of use
// only between that connect and the disconnect at the end of run().
QDBusConnection FakeBus()
{
    return QDBusConnection(kBusName);
}

// The Secret Service protocol uses the path "/" for "no object", for instance when no prompt is
// needed.
QDBusObjectPath NoObject()
{
    return QDBusObjectPath(QStringLiteral("/"));
}

class TFakeItem : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Secret.Item")
public:
    // Owned by the collection: the bus does not own what it exports.
    TFakeItem(TKeyringState& state, QString path, QObject* collection)
        : QObject(collection), fState(state), fPath(std::move(path)) {}
public Q_SLOTS:
    // Taking the QDBusMessage lets the slot answer by hand. Once setDelayedReply(true) is set, Qt
    // sends no reply of its own, so each path through such a slot has to send exactly one, or the
    // caller waits until its timeout.
    void GetSecret(const QDBusObjectPath& session, const QDBusMessage& message)
    {
        QMutexLocker lock(&fState.Mutex);
        message.setDelayedReply(true);
        if (fState.Locked || !fState.Items.contains(fPath)) {
            FakeBus().send(message.createErrorReply(QStringLiteral("org.freedesktop.Secret.Error.IsLocked"), QString()));
            return;
        }
        // The parameters stay empty because the plain session has no cipher that would need them;
        // the secret's bytes are passed as stored.
        const TFakeSecretValue value{session, QByteArray(), fState.Items.value(fPath).Secret, QStringLiteral("text/plain")};
        FakeBus().send(message.createReply(QVariant::fromValue(value)));
    }
    // Here Qt sends the returned path as the reply. The object is taken off the bus first and
    // destroyed through deleteLater(), because its own slot is still running.
    QDBusObjectPath Delete()
    {
        QMutexLocker lock(&fState.Mutex);
        fState.Items.remove(fPath);
        FakeBus().unregisterObject(fPath);
        deleteLater();
        return NoObject();
    }

private:
    TKeyringState& fState;
    QString fPath;
};

class TFakeCollection : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Secret.Collection")
public:
    explicit TFakeCollection(TKeyringState& state) : fState(state) {}
public Q_SLOTS:
    // With replace set, an item with equal attributes is overwritten under its old path. Two such
    // calls give ".../login/1" once and then rewrite it, so Count() stays 1; without replace the
    // second call would add ".../login/2".
    void CreateItem(const QVariantMap& properties, const TFakeSecretValue& secret, bool replace, const QDBusMessage& message)
    {
        QMutexLocker lock(&fState.Mutex);
        message.setDelayedReply(true);
        if (fState.Locked) {
            FakeBus().send(message.createErrorReply(QStringLiteral("org.freedesktop.Secret.Error.IsLocked"), QString()));
            return;
        }
        // The attributes are a string map nested in a variant, which QtDBus hands over still
        // marshalled; qdbus_cast unpacks it. A missing property gives an empty map.
        const TAttributes attributes =
            qdbus_cast<TAttributes>(properties.value(QStringLiteral("org.freedesktop.Secret.Item.Attributes")));
        QString path;
        for (auto it = fState.Items.cbegin(); it != fState.Items.cend(); ++it)
            if (replace && it->Attributes == attributes)
                path = it.key();
        if (path.isEmpty()) {
            path = kCollection + QStringLiteral("/%1").arg(fState.NextItem++);
            // The new item is a child of the collection, which frees it at the end of run() unless
            // Delete() came first. An overwritten item keeps the object it already has, since that
            // reads its secret from the state by path.
            FakeBus().registerObject(path, new TFakeItem(fState, path, this), QDBusConnection::ExportAllSlots);
        }
        fState.Items[path] = {attributes, properties.value(QStringLiteral("org.freedesktop.Secret.Item.Label")).toString(),
                              secret.Value};
        // Two return values: the item's path, and "/" to say that no prompt has to be completed
        // first.
        FakeBus().send(message.createReply({QVariant::fromValue(QDBusObjectPath(path)), QVariant::fromValue(NoObject())}));
    }

private:
    TKeyringState& fState;
};

// The one prompt: the user opens the keyring, or dismisses the dialog.
class TFakePrompt : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Secret.Prompt")
public:
    explicit TFakePrompt(TKeyringState& state) : fState(state) {}
    // Set by TFakeService::Unlock() and read when the prompt completes. Both happen on the service
    // thread, so it is not part of the state the mutex guards.
    QList<QDBusObjectPath> Unlocking;
public Q_SLOTS:
    // The slot itself returns nothing, so the caller first gets an empty reply and learns the
    // outcome from the Completed signal. A dismissed prompt leaves the keyring locked and reports
    // an empty list.
    void Prompt(const QString&)
    {
        // Answered after the call returns, as a real dialog would.
        QTimer::singleShot(0, this, [this] {
            bool dismissed = false;
            {
                QMutexLocker lock(&fState.Mutex);
                dismissed = fState.DismissPrompt;
                if (!dismissed)
                    fState.Locked = false;
            }
            QDBusMessage done = QDBusMessage::createSignal(kPrompt, QStringLiteral("org.freedesktop.Secret.Prompt"),
                                                           QStringLiteral("Completed"));
            const QList<QDBusObjectPath> result = dismissed ? QList<QDBusObjectPath>() : Unlocking;
            // The signal carries a boolean and a variant. QDBusVariant is what makes the path list
            // travel as a variant; without it the bare array would be sent and the signature would
            // differ.
            done << dismissed << QVariant::fromValue(QDBusVariant(QVariant::fromValue(result)));
            FakeBus().send(done);
        });
    }

private:
    TKeyringState& fState;
};

class TFakeService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Secret.Service")
public:
    TFakeService(TKeyringState& state, TFakePrompt& prompt) : fState(state), fPrompt(prompt) {}
public Q_SLOTS:
    // Accepts just the unencrypted "plain" algorithm and refuses others with NotSupported, so a
    // client has to be able to work with a plain session.
    void OpenSession(const QString& algorithm, const QDBusVariant&, const QDBusMessage& message)
    {
        message.setDelayedReply(true);
        if (algorithm != QLatin1String("plain")) {
            FakeBus().send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"), QString()));
            return;
        }
        FakeBus().send(message.createReply({QVariant::fromValue(QDBusVariant(QString())),
                                            QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/session/s1")))}));
    }
    // Spelt out: the bus finds the slot by the type names moc records.
    void SearchItems(const QMap<QString, QString>& attributes, const QDBusMessage& message)
    {
        QMutexLocker lock(&fState.Mutex);
        message.setDelayedReply(true);
        // An item matches when it has all the attributes asked for; extra ones on the item do not
        // matter. A query for a=1 finds an item with a=1 and b=2, and an empty query finds every
        // item.
        QList<QDBusObjectPath> found;
        for (auto it = fState.Items.cbegin(); it != fState.Items.cend(); ++it) {
            bool match = true;
            for (auto a = attributes.cbegin(); a != attributes.cend(); ++a)
                match = match && it->Attributes.value(a.key()) == a.value();
            if (match)
                found << QDBusObjectPath(it.key());
        }
        const QList<QDBusObjectPath> none;
        // The reply has two lists, unlocked items first and locked ones second. The keyring locks
        // as a whole, so all matches land in one of them.
        FakeBus().send(message.createReply({QVariant::fromValue(fState.Locked ? none : found),
                                            QVariant::fromValue(fState.Locked ? found : none)}));
    }
    // An open keyring returns the objects at once with no prompt. A locked one returns an empty
    // list and the prompt's path, and stays locked until the client calls Prompt() there and it is
    // not dismissed.
    void Unlock(const QList<QDBusObjectPath>& objects, const QDBusMessage& message)
    {
        QMutexLocker lock(&fState.Mutex);
        message.setDelayedReply(true);
        if (!fState.Locked) {
            FakeBus().send(message.createReply({QVariant::fromValue(objects), QVariant::fromValue(NoObject())}));
            return;
        }
        fPrompt.Unlocking = objects;
        FakeBus().send(message.createReply(
            {QVariant::fromValue(QList<QDBusObjectPath>()), QVariant::fromValue(QDBusObjectPath(kPrompt))}));
    }
    QDBusObjectPath ReadAlias(const QString& name)
    {
        return name == QLatin1String("default") ? QDBusObjectPath(kCollection) : NoObject();
    }

private:
    TKeyringState& fState;
    TFakePrompt& fPrompt;
};

// Runs the fake on its own thread with its own event loop, so it can answer while the test's
// thread is inside a call to the keeper.
class TFakeSecretService : public QThread {
public:
    explicit TFakeSecretService(QString address) : fAddress(std::move(address)) {}
    // The thread has to be finished before State goes away, because the objects on the stack of
    // run() hold references to it. This also covers a test that leaves early through a failed
    // ASSERT.
    ~TFakeSecretService() override
    {
        quit();
        wait();
    }
    TKeyringState State;
    // Written by the service thread and polled by the test. It stays false when the name could not
    // be registered, so the test's wait then fails.
    std::atomic<bool> Ready{false};

protected:
    void run() override
    {
        // Created inside run() so that they belong to this thread and their slots are executed by
        // its event loop.
        TFakePrompt prompt(State);
        TFakeService service(State, prompt);
        TFakeCollection collection(State);
        QDBusConnection bus = QDBusConnection::connectToBus(fAddress, kBusName);
        bus.registerObject(QStringLiteral("/org/freedesktop/secrets"), &service, QDBusConnection::ExportAllSlots);
        bus.registerObject(kCollection, &collection, QDBusConnection::ExportAllSlots);
        bus.registerObject(kPrompt, &prompt, QDBusConnection::ExportAllSlots);
        // The name is claimed last, when all objects are exported, so a client that sees the
        // service can already reach them.
        Ready = bus.registerService(QStringLiteral("org.freedesktop.secrets"));
        exec();
        // Done while the exported objects still exist. It also frees the connection name: a later
        // connectToBus() with the same name would otherwise return this old connection instead of
        // joining the new bus.
        QDBusConnection::disconnectFromBus(kBusName);
    }

private:
    QString fAddress;
};

// A bus of the test's own that starts no service on demand, so a keyring
// installed on the machine cannot answer in place of the fake.
struct TPrivateBus {
    // Declared before Daemon, so the folder with the configuration outlives the process that was
    // started from it.
    vdktest::TempDir Dir;
    QProcess Daemon;
    // Stays empty when the daemon is not installed, does not start or prints no address; the tests
    // take that as the sign to skip.
    QString Address;
    TPrivateBus()
    {
        Dir.write(QStringLiteral("bus.conf"),
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        // QtDBus can marshal these types only after registration, so it is done here, before a
        // test opens a connection.
        qDBusRegisterMetaType<TAttributes>();
        qDBusRegisterMetaType<TFakeSecretValue>();
        qDBusRegisterMetaType<QList<QDBusObjectPath>>();
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty())
            return;
        // Without forking, the daemon remains the process QProcess started, so the destructor can
        // end it. It prints its address to standard output, where it is read below.
        Daemon.start(program, {QStringLiteral("--config-file=") + Dir.file(QStringLiteral("bus.conf")), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!Daemon.waitForStarted(5000))
            return;
        vdktest::waitFor([this] { return Daemon.canReadLine(); }, std::chrono::seconds(5));
        Address = QString::fromUtf8(Daemon.readLine()).trimmed();
    }
    ~TPrivateBus()
    {
        Daemon.terminate();
        Daemon.waitForFinished(3000);
    }
};

// A keeper as the program makes one, on the test's bus, with its log lines collected.
struct TKeeper {
    // Declared before Keeper because the keeper's log callback writes into it: it has to be built
    // first and destroyed last. The callback holds this object's address, so a TKeeper must stay
    // where it was made.
    QStringList Log;
    TCloudTokenKeeper Keeper;
    TKeeper(const QDBusConnection& client, const QString& file)
        : Keeper(std::make_shared<vdk::TSecretServiceStore>(client), [file] { return file; },
                 [this](const QString& line) { Log << line; })
    {
    }
};

using TPair = QPair<QString, QString>;

// Each temporary TKeeper stands for a new run of the program: it has nothing in memory from the
// first keeper, so what it loads must come from storage.
TEST(CloudTokenKeyring, StoredPairIsReadBackReplacedAndForgotten)
{
    TPrivateBus bus;
    if (bus.Address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    TFakeSecretService keyring(bus.Address);
    keyring.start();
    ASSERT_TRUE(vdktest::waitFor([&] { return keyring.Ready.load(); }));
    vdktest::TempDir dir;
    const QString file = dir.file(QStringLiteral("cloud-token"));
    {
        // The inner scope ends the keepers and this handle before the connection is dropped by
        // name below.
        QDBusConnection client = QDBusConnection::connectToBus(bus.Address, QStringLiteral("keyring-store"));
        TKeeper first(client, file);
        // The accented letter checks that text outside ASCII survives the way to bytes and back.
        first.Keeper.Persist(QStringLiteral("tok\u00e9n-1"), QStringLiteral("s3cret-1"));
        EXPECT_FALSE(QFile::exists(file));
        ASSERT_EQ(keyring.State.Count(), 1);
        const auto item = keyring.State.First();
        EXPECT_EQ(item.Attributes.value(QStringLiteral("application")), QStringLiteral("vondraskellin"));
        EXPECT_FALSE(item.Label.isEmpty());

        EXPECT_EQ(TKeeper(client, file).Keeper.Load(), TPair(QStringLiteral("tok\u00e9n-1"), QStringLiteral("s3cret-1")));

        first.Keeper.Persist(QStringLiteral("token-2"), QStringLiteral("secret-2"));
        EXPECT_EQ(keyring.State.Count(), 1) << "a new pair replaces the old item";
        EXPECT_EQ(TKeeper(client, file).Keeper.Load(), TPair(QStringLiteral("token-2"), QStringLiteral("secret-2")));

        // An empty pair is the sign-out: the item has to disappear, not be stored empty.
        first.Keeper.Persist(QString(), QString());
        EXPECT_EQ(keyring.State.Count(), 0);
        EXPECT_EQ(TKeeper(client, file).Keeper.Load(), TPair());
        EXPECT_TRUE(first.Log.isEmpty()) << first.Log.join(QLatin1Char('\n')).toStdString();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("keyring-store"));
}

// The pair a user authorised before the keyring was used, or while it was
// not there, starts in the file; the keyring takes it when it can, and the
// file keeps it (and each newer pair) when it cannot.
TEST(CloudTokenKeyring, FilePairMovesIntoAWorkingKeyringAndStaysWhereTheKeyringFails)
{
    enum class TKeyring { Open, LockedThenOpened, LockedAndRefused, NotRunning };
    const struct {
        const char* Name;
        TKeyring Keyring;
        // Whether the pair is expected to end up in the keyring; if not, it is expected in the
        // private file.
        bool Used;
    } cases[] = {
        {"open keyring", TKeyring::Open, true},
        {"locked keyring the user opens", TKeyring::LockedThenOpened, true},
        {"locked keyring, prompt dismissed", TKeyring::LockedAndRefused, false},
        {"no secret service on the bus", TKeyring::NotRunning, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPrivateBus bus;
        if (bus.Address.isEmpty())
            GTEST_SKIP() << "no dbus-daemon";
        // Declared after the bus, so the service thread is stopped before its daemon is
        // terminated.
        std::unique_ptr<TFakeSecretService> keyring;
        if (c.Keyring != TKeyring::NotRunning) {
            keyring = std::make_unique<TFakeSecretService>(bus.Address);
            // Set without the mutex, which is fine only because the thread has not been started
            // yet. Both locked cases start alike and differ in how the prompt ends.
            keyring->State.Locked = c.Keyring != TKeyring::Open;
            keyring->State.DismissPrompt = c.Keyring == TKeyring::LockedAndRefused;
            keyring->start();
            ASSERT_TRUE(vdktest::waitFor([&] { return keyring->Ready.load(); }));
        }
        vdktest::TempDir dir;
        const QString file = dir.file(QStringLiteral("cloud-token"));
        ASSERT_TRUE(WriteCloudTokenFile(file, QStringLiteral("old-token"), QStringLiteral("old-secret")));
        {
            QDBusConnection client = QDBusConnection::connectToBus(bus.Address, QStringLiteral("keyring-move"));
            TKeeper keeper(client, file);
            // The caller gets the pair in all four cases; only the place where it is kept
            // afterwards differs.
            EXPECT_EQ(keeper.Keeper.Load(), TPair(QStringLiteral("old-token"), QStringLiteral("old-secret")));
            EXPECT_EQ(QFile::exists(file), !c.Used);
            if (keyring) {
                EXPECT_EQ(keyring->State.Count(), c.Used ? 1 : 0);
            }

            // Where the user opened the keyring during Load(), it is still open now. In the two
            // failing cases this second attempt has to fall back to the file again.
            keeper.Keeper.Persist(QStringLiteral("new-token"), QStringLiteral("new-secret"));
            EXPECT_EQ(QFile::exists(file), !c.Used);
            if (!c.Used) {
                EXPECT_FALSE(QFile::permissions(file)
                             & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
                EXPECT_EQ(ReadCloudTokenFile(file), TPair(QStringLiteral("new-token"), QStringLiteral("new-secret")));
            }
            // The next run finds the newest pair wherever it went.
            EXPECT_EQ(TKeeper(client, file).Keeper.Load(), TPair(QStringLiteral("new-token"), QStringLiteral("new-secret")));

            // Load() and Persist() both fall back in the failing cases, yet one line is expected.
            // The temporary keeper above has a log of its own and does not count here.
            EXPECT_EQ(keeper.Log.filter(QStringLiteral("private file (0600)")).size(), c.Used ? 0 : 1)
                << keeper.Log.join(QLatin1Char('\n')).toStdString();
            for (const QString& line : std::as_const(keeper.Log))
                for (const char* word : {"old-token", "old-secret", "new-token", "new-secret"})
                    EXPECT_FALSE(line.contains(QLatin1String(word))) << line.toStdString();
        }
        // The next case uses the same connection name on a new bus, so the old connection has to
        // be removed first.
        QDBusConnection::disconnectFromBus(QStringLiteral("keyring-move"));
    }
}

} // namespace

#include "CloudTokenKeyring_test.moc"
