// Session lock and unlock as logind sends them, on a private bus: a bus daemon
// of the test's own and a fake logind that answers where the session is and
// sends Lock, Unlock and LockedHint changes as a screen locker makes it do.
#include "platform/linux/LogindSession.h"
#include "platform/linux/MountTable.h"

#include "TestSupport.h"

#include <QDBusConnection>
#include <QCoreApplication>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// The fake's answers, its exported session object and its signals all use this one path, so a
// listener that matches signals by path hears them.
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_32");

// QtDBus takes the interface name from the class info, and the exported slots become the methods a
// client calls.
class TFakeLogindManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // Counted on the fake's thread and read on the test's, hence atomic.
    std::atomic<int> Asked{0};
public Q_SLOTS:
    QDBusObjectPath GetSession(const QString&)
    {
        ++Asked;
        return QDBusObjectPath(kSessionPath);
    }
    // Gives the same path as GetSession, so the fake serves a client that looks up its session by
    // either call.
    QDBusObjectPath GetSessionByPID(uint)
    {
        ++Asked;
        return QDBusObjectPath(kSessionPath);
    }
};

class TFakeLogindSessionObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint READ LockedHint)
public:
    // The test's thread writes it while the fake's thread reads it to answer property queries.
    std::atomic<bool> Hint{false};
    bool LockedHint() const { return Hint; }
};

// logind on its own thread, so that it answers while the program's side waits.
class TFakeLogind : public QThread {
public:
    explicit TFakeLogind(QString address) : fAddress(std::move(address))
    {
        // QtDBus runs calls in the thread an object lives in. Left in the test's thread, these
        // objects could not answer while that thread waits for a reply.
        SessionObject.moveToThread(this);
        Manager.moveToThread(this);
    }
    ~TFakeLogind() override
    {
        // The thread must have ended before the members go, since its event loop still serves both
        // exported objects.
        quit();
        wait();
    }
    TFakeLogindSessionObject SessionObject;
    TFakeLogindManager Manager;
    std::atomic<bool> Ready{false};

    // Sends on the connection that run() opens, so it is of use only once Ready is set. Signals
    // and method replies thus leave through one connection, the order Sync() relies on.
    void Signal(const QString& interfaceName, const QString& name, const QVariantList& args = {})
    {
        QDBusMessage message = QDBusMessage::createSignal(kSessionPath, interfaceName, name);
        message.setArguments(args);
        QDBusConnection(QStringLiteral("fake-logind")).send(message);
    }
    void SetLockedHint(bool locked, const QString& interfaceName = QStringLiteral("org.freedesktop.login1.Session"))
    {
        // Stored before the signal goes out, so a client that asks for the property on hearing it
        // gets the new value.
        SessionObject.Hint = locked;
        // The arguments are the interface whose property changed, the new values, and the names of
        // properties changed without a value, here none.
        Signal(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
               {interfaceName, QVariantMap{{QStringLiteral("LockedHint"), locked}}, QStringList()});
    }

protected:
    void run() override
    {
        QDBusConnection bus = QDBusConnection::connectToBus(fAddress, QStringLiteral("fake-logind"));
        bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &Manager, QDBusConnection::ExportAllSlots);
        bus.registerObject(kSessionPath, &SessionObject, QDBusConnection::ExportAllProperties);
        // The name is claimed last, so whoever sees it on the bus finds both objects in place. If
        // the claim fails, Ready stays false and Start() gives up after its five seconds.
        Ready = bus.registerService(QStringLiteral("org.freedesktop.login1"));
        exec();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
    }

private:
    QString fAddress;
};

// A bus daemon of the test's own, ended with the test.
struct TPrivateBus {
    QProcess Daemon;
    QString Address;
    // An empty Address is the sign of failure: no daemon program, no start, or no address line in
    // time. The tests then skip.
    TPrivateBus()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty())
            return;
        // With --nofork the daemon remains our direct child, so terminate() reaches it; the
        // address comes on standard output, which QProcess reads.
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

// Members are destroyed in reverse order, so the fake logind leaves the bus before the daemon is
// ended.
struct TLogindFixture {
    TPrivateBus Bus;
    std::unique_ptr<TFakeLogind> Logind;
    std::unique_ptr<vdk::TLogindSession> Session;
    QList<vdk::TSessionChange> Heard;

    bool Start(bool lockedAtStart)
    {
        if (Bus.Address.isEmpty())
            return false;
        Logind = std::make_unique<TFakeLogind>(Bus.Address);
        // Set before the thread starts, so the first query already sees the wanted state.
        Logind->SessionObject.Hint = lockedAtStart;
        Logind->start();
        if (!vdktest::waitFor([this] { return Logind->Ready.load(); }, std::chrono::seconds(5)))
            return false;
        Session = std::make_unique<vdk::TLogindSession>(
            QDBusConnection::connectToBus(Bus.Address, QStringLiteral("program-side")));
        Session->Watch([this](vdk::TSessionChange change) { Heard << change; });
        return true;
    }
    // logind's signals and its answers reach us in the order it sent them:
    // once a question asked after a step is answered, the step has arrived.
    void Sync()
    {
        // Uses the same named connection as the session under test; on another one the order of
        // arrival would prove nothing.
        QDBusInterface properties(QStringLiteral("org.freedesktop.login1"), kSessionPath,
                                  QStringLiteral("org.freedesktop.DBus.Properties"),
                                  QDBusConnection(QStringLiteral("program-side")));
        properties.call(QStringLiteral("Get"), QStringLiteral("org.freedesktop.login1.Session"),
                        QStringLiteral("LockedHint"));
        // The blocking call does not run the event loop, so signals that came in meanwhile are
        // still queued and are delivered here.
        QCoreApplication::processEvents();
    }
    ~TLogindFixture()
    {
        // The session's callback writes to Heard, which is declared later and would otherwise be
        // destroyed first.
        Session.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("program-side"));
    }
};

using C = vdk::TSessionChange;

TEST(LogindSession, HearsLockAndUnlockOnceEach)
{
    TLogindFixture f;
    if (!f.Start(false))
        GTEST_SKIP() << "no dbus-daemon to run a private bus";
    EXPECT_EQ(f.Session->SessionPath(), kSessionPath);
    EXPECT_GE(f.Logind->Manager.Asked.load(), 1);
    EXPECT_TRUE(f.Heard.isEmpty()) << "an unlocked session reports nothing at the start";

    // The steps build on each other. SetLockedHint(true) adds nothing in the second, as the
    // session is already locked, but the same call adds Locked in the fifth, because an unlock
    // came between.
    struct Step {
        const char* what;
        std::function<void(TFakeLogind&)> act;
        QList<C> heard; // everything heard so far
    } steps[] = {
        {"lock signal", [](TFakeLogind& l) { l.Signal("org.freedesktop.login1.Session", "Lock"); }, {C::Locked}},
        {"the locker's hint for the same lock", [](TFakeLogind& l) { l.SetLockedHint(true); }, {C::Locked}},
        {"unlock signal", [](TFakeLogind& l) { l.Signal("org.freedesktop.login1.Session", "Unlock"); },
         {C::Locked, C::Unlocked}},
        {"hint of another interface", [](TFakeLogind& l) { l.SetLockedHint(true, "org.example.Other"); },
         {C::Locked, C::Unlocked}},
        {"a locker that only sets the hint", [](TFakeLogind& l) { l.SetLockedHint(true); },
         {C::Locked, C::Unlocked, C::Locked}},
        {"and clears it", [](TFakeLogind& l) { l.SetLockedHint(false); },
         {C::Locked, C::Unlocked, C::Locked, C::Unlocked}},
    };
    for (const Step& s : steps) {
        s.act(*f.Logind);
        f.Sync();
        EXPECT_EQ(f.Heard, s.heard) << s.what;
    }
    EXPECT_TRUE(f.Session->Locked() == false);
}

TEST(LogindSession, StartedWhileLockedReportsTheLock)
{
    TLogindFixture f;
    if (!f.Start(true))
        GTEST_SKIP() << "no dbus-daemon to run a private bus";
    // No Sync() comes first: Watch() itself must report a lock that is already there.
    EXPECT_EQ(f.Heard, QList<C>{C::Locked});
    EXPECT_TRUE(f.Session->Locked());
}

TEST(LogindSession, WithoutLogindNothingIsHeardAndNothingBlocks)
{
    TPrivateBus bus;
    if (bus.Address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon to run a private bus";
    QList<C> heard;
    {
        // The bus works but nobody owns logind's name on it. The inner block ends the session
        // before its connection is dropped.
        vdk::TLogindSession session(QDBusConnection::connectToBus(bus.Address, QStringLiteral("no-logind")));
        session.Watch([&](C change) { heard << change; });
        EXPECT_TRUE(session.SessionPath().isEmpty());
        EXPECT_FALSE(session.Locked());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("no-logind"));
    EXPECT_TRUE(heard.isEmpty());
}

TEST(MountTable, MountPointsOfAMountInfoText)
{
    // The fifth field is the mount point, with a space written as the octal escape \040. The
    // repeated /proc line must count once and the broken line must be passed over, so five lines
    // give three paths.
    const QByteArray text = "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
                            "40 22 8:17 / /media/user/USB\\040STICK rw - vfat /dev/sdb1 rw\n"
                            "41 22 0:5 / /proc rw - proc proc rw\n"
                            "41 22 0:5 / /proc rw - proc proc rw\n"
                            "broken line\n";
    EXPECT_EQ(vdk::ParseMountInfo(text),
              QStringList({QStringLiteral("/"), QStringLiteral("/media/user/USB STICK"), QStringLiteral("/proc")}));
}

} // namespace

#include "LogindSession_test.moc"
