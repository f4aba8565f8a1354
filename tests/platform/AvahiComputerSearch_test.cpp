// The computers of the network as the Avahi daemon announces them, on a
// private bus: a bus daemon of the test's own and a fake daemon that lists two
// workstations, one of them on two interfaces, and cannot resolve a third.
#include "platform/linux/AvahiComputerSearch.h"

#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// ServiceBrowserNew returns this path and the signals are sent from it, so a client can match
// ItemNew and AllForNow to the browser it asked for.
const QString kBrowserPath = QStringLiteral("/Client1/ServiceBrowser1");

// Q_CLASSINFO exports the slots under the interface name a client of the real daemon calls. The
// slots send through the connection named "fake-avahi", which TFakeAvahi::run opens, so they work
// only while that thread is running.
class TFakeAvahiServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Avahi.Server")
public:
    // Counted in the fake's thread and read in the test's, hence atomic.
    std::atomic<int> Browsers{0};
public Q_SLOTS:
    // The parameter types make up the D-Bus signature, so the unused ones must stay for a call to
    // find the slot.
    QDBusObjectPath ServiceBrowserNew(int, int protocol, const QString& type, const QString&, uint)
    {
        // Counted before the arguments are checked, so a request for the wrong type counts too.
        // Such a request gets the path "/wrong" and no signals.
        ++Browsers;
        if (protocol != 0 || type != QLatin1String("_workstation._tcp"))
            return QDBusObjectPath(QStringLiteral("/wrong"));
        // Announced after the answer, as the daemon does.
        QTimer::singleShot(0, this, [] {
            const auto item = [](int interfaceIndex, const char* name) {
                QDBusMessage m = QDBusMessage::createSignal(kBrowserPath, QStringLiteral("org.freedesktop.Avahi.ServiceBrowser"),
                                                            QStringLiteral("ItemNew"));
                m.setArguments({interfaceIndex, 0, QString::fromLatin1(name), QStringLiteral("_workstation._tcp"),
                                QStringLiteral("local"), 0u});
                QDBusConnection(QStringLiteral("fake-avahi")).send(m);
            };
            item(2, "nas [00:11:22:33:44:55]");
            item(3, "nas [00:11:22:33:44:55]");
            item(2, "ghost [00:11:22:33:44:66]");
            item(2, "db [00:11:22:33:44:77]");
            // Sent last on the same connection, so it arrives after the four items. The answers to
            // ResolveService may still be outstanding then.
            QDBusConnection(QStringLiteral("fake-avahi"))
                .send(QDBusMessage::createSignal(kBrowserPath, QStringLiteral("org.freedesktop.Avahi.ServiceBrowser"),
                                                 QStringLiteral("AllForNow")));
        });
        return QDBusObjectPath(kBrowserPath);
    }
    void ResolveService(int interfaceIndex, int protocol, const QString& name, const QString& type,
                        const QString& domain, int, uint, const QDBusMessage& message)
    {
        // Without this Qt would send an empty reply of its own when the slot returns. Both paths
        // below therefore have to send exactly one reply themselves.
        message.setDelayedReply(true);
        QDBusConnection bus(QStringLiteral("fake-avahi"));
        if (name.startsWith(QLatin1String("ghost"))) {
            bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.Avahi.TimeoutError"), QStringLiteral("Timeout reached")));
            return;
        }
        // The part before the first space becomes the host: "nas [00:11:22:33:44:55]" gives
        // "nas.local".
        const QString host = name.section(QLatin1Char(' '), 0, 0) + QStringLiteral(".local");
        const QString address = name.startsWith(QLatin1String("nas")) ? QStringLiteral("192.168.7.5") : QStringLiteral("192.168.7.9");
        // The reply carries eleven values in the order of the D-Bus signature. The port and the
        // TXT records are wrapped by type so that they travel as a 16-bit number and an array of
        // byte arrays.
        bus.send(message.createReply({interfaceIndex, protocol, name, type, domain, host, 0, address,
                                      QVariant::fromValue(ushort(9)), QVariant::fromValue(QList<QByteArray>()), 0u}));
    }
};

// Runs the fake daemon in a thread with its own event loop, so that it can answer while the test's
// thread is waiting.
class TFakeAvahi : public QThread {
public:
    explicit TFakeAvahi(QString address) : fAddress(std::move(address))
    {
        // The TXT records of a resolved service ("aay").
        qDBusRegisterMetaType<QList<QByteArray>>();
        // The slots run in the thread the object belongs to. The member has no parent, which
        // moveToThread requires.
        Server.moveToThread(this);
    }
    // Waits for run to return before the members go, so no slot can still be using Server.
    ~TFakeAvahi() override
    {
        quit();
        wait();
    }
    TFakeAvahiServer Server;
    // Set once the object is registered and the service name has been requested; it stays false if
    // the name was not obtained.
    std::atomic<bool> Ready{false};

protected:
    void run() override
    {
        QDBusConnection bus = QDBusConnection::connectToBus(fAddress, QStringLiteral("fake-avahi"));
        // The object is registered before the name is claimed, so whoever sees the name on the bus
        // finds the object behind it.
        bus.registerObject(QStringLiteral("/"), &Server, QDBusConnection::ExportAllSlots);
        Ready = bus.registerService(QStringLiteral("org.freedesktop.Avahi"));
        exec();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-avahi"));
    }

private:
    QString fAddress;
};

// A bus daemon for one test. Address stays empty if the program is missing, does not start or
// prints nothing in time, and the tests skip on that.
struct TPrivateBus {
    QProcess Daemon;
    QString Address;
    TPrivateBus()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty())
            return;
        // With --nofork the daemon stays the child of this QProcess, so terminate() reaches it.
        // The address is printed on standard output, where readLine picks it up.
        Daemon.start(program, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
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

TEST(AvahiComputerSearch, ListsEachResolvedWorkstationOnceThenEnds)
{
    TPrivateBus bus;
    if (bus.Address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    TFakeAvahi avahi(bus.Address);
    avahi.start();
    ASSERT_TRUE(vdktest::waitFor([&] { return avahi.Ready.load(); }));
    {
        // The inner scope ends the search and the connection object before the named connection is
        // closed below.
        QDBusConnection client = QDBusConnection::connectToBus(bus.Address, QStringLiteral("avahi-client"));
        vdk::TAvahiComputerSearch search(client);
        QStringList found;
        bool finished = false;
        search.Start([&](const QString& name, const QString& ip) { found << name + QLatin1Char('=') + ip; },
                     [&] { finished = true; });
        ASSERT_TRUE(vdktest::waitFor([&] { return finished; }));
        // The answers may come in any order, so they are sorted before the comparison. The failed
        // "ghost" must be absent and must not keep the search from finishing.
        found.sort();
        EXPECT_EQ(found, (QStringList{QStringLiteral("db.local=192.168.7.9"), QStringLiteral("nas.local=192.168.7.5")}));
        EXPECT_EQ(avahi.Server.Browsers.load(), 1);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("avahi-client"));
}

// Nothing on this bus owns the Avahi name, so no AllForNow can arrive: the search has to call its
// end handler because the daemon is missing.
TEST(AvahiComputerSearch, WithoutTheDaemonTheSearchEndsAtOnce)
{
    TPrivateBus bus;
    if (bus.Address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    {
        QDBusConnection client = QDBusConnection::connectToBus(bus.Address, QStringLiteral("avahi-none"));
        vdk::TAvahiComputerSearch search(client, 60000);
        bool finished = false;
        QStringList found;
        search.Start([&](const QString& name, const QString&) { found << name; }, [&] { finished = true; });
        ASSERT_TRUE(vdktest::waitFor([&] { return finished; }, std::chrono::seconds(20)));
        EXPECT_TRUE(found.isEmpty());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("avahi-none"));
}

} // namespace

#include "AvahiComputerSearch_test.moc"
