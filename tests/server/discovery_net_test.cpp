// The search for phrase servers against stand-ins on the loopback network only.
#include "server/PhraseServer.h"
#include "server/ServerDiscovery.h"

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <gtest/gtest.h>

using namespace vdknet;

namespace {

// Binding to port 0 makes the system choose a free port. The probe closes on return, so the number
// is not reserved and should be used soon.
quint16 FreeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

TEST(ServerDiscovery, AnswersAndQuestionsOnTheWire)
{
    // The question carries the port on which the asker listens for answers.
    EXPECT_EQ(DiscoveryQuestion(1036), "where_are_you:1036");
    struct Row {
        const char* datagram;
        bool answer;
        const char* text;
    };
    // The marker i_am_on need not come first in the datagram. Surrounding white space and line
    // ends are cut off, and the bytes 0x01 and 0xFF each turn into "?".
    const Row rows[] = {
        {"i_am_on:10.0.0.5,nas:1030", true, "10.0.0.5,nas:1030"},
        {"i_am_on: 10.0.0.5 \r\n", true, "10.0.0.5"},
        {"hello i_am_on:a", true, "a"},
        {"x:y i_am_on:a", true, "y i_am_on:a"}, // the text after the datagram's first ":"
        {"where_are_you:1036", false, ""},
        {"", false, ""},
        {"i_am_on:a\x01\xff", true, "a??"},
    };
    for (const Row& r : rows) {
        const std::optional<QString> text = DiscoveryAnswerText(QByteArray(r.datagram));
        EXPECT_EQ(text.has_value(), r.answer) << r.datagram;
        // A failed EXPECT lets the test go on, so the optional is tested again before it is read.
        if (text) {
            EXPECT_EQ(*text, QString::fromLatin1(r.text)) << r.datagram;
        }
    }
}

TEST(ServerDiscovery, FoundServerTextSplitsIntoAddressesAndPort)
{
    struct Row {
        const char* text;
        QStringList addresses;
        quint16 port;
    };
    // A missing, zero, too large or non-numeric port falls back to 1026. The number must be
    // checked before it is narrowed: 70000 forced into 16 bits would become 4464. Blank entries
    // between commas are dropped and the others trimmed.
    const Row rows[] = {
        {"10.0.0.5,10.0.0.6:1030", {"10.0.0.5", "10.0.0.6"}, 1030},
        {"nas", {"nas"}, 1026},
        {"nas:", {"nas"}, 1026},
        {"nas:0", {"nas"}, 1026},
        {"nas:70000", {"nas"}, 1026},
        {"nas:12ab", {"nas"}, 1026},
        {" a , ,b :2000", {"a", "b"}, 2000},
        {"", {}, 1026},
    };
    for (const Row& r : rows) {
        const TFoundServer found = ParseFoundServer(QString::fromLatin1(r.text));
        EXPECT_EQ(found.Addresses, r.addresses) << r.text;
        EXPECT_EQ(found.Port, r.port) << r.text;
    }
}

// The question is repeated quickly until a server answers, slowly afterwards,
// and only while the search is wanted.
TEST(ServerDiscovery, AsksUntilAServerAnswersThenSlowsDown)
{
    QUdpSocket server;
    ASSERT_TRUE(server.bind(QHostAddress::LocalHost, 0));
    TDiscoverySettings settings;
    settings.ListenPort = FreeUdpPort();
    settings.ServerPort = server.localPort();
    settings.Broadcast = QHostAddress::LocalHost;
    // Milliseconds. The two paces lie twelve times apart, so a timing check can tell them from
    // each other on a slow machine too.
    settings.SearchInterval = 50;
    settings.FoundInterval = 600;
    TServerDiscovery discovery(settings);
    QStringList found;
    discovery.OnFound = [&](const QString& text) { found << text; };

    QList<QByteArray> questions;
    QList<qint64> times;
    QElapsedTimer clock;
    clock.start();
    QHostAddress asker;
    QObject::connect(&server, &QUdpSocket::readyRead, [&] {
        // Empties the queue on each signal, since one readyRead may stand for several datagrams.
        while (server.hasPendingDatagrams()) {
            const QNetworkDatagram d = server.receiveDatagram();
            questions << d.data();
            // Kept in step with questions, so the last time belongs to the last question.
            times << clock.elapsed();
            asker = d.senderAddress();
        }
    });
    discovery.SetWanted(true);
    // Three questions without any answer prove the repetition, not just the first send.
    ASSERT_TRUE(vdktest::waitFor([&] { return questions.size() >= 3; }));
    EXPECT_EQ(questions[0], "where_are_you:" + QByteArray::number(settings.ListenPort));
    EXPECT_TRUE(asker.isLoopback());

    // Not an answer: nothing found.
    server.writeDatagram("hello", QHostAddress::LocalHost, settings.ListenPort);
    // Sent after the datagram that is no answer. The exact comparison of the list below shows that
    // the first one added nothing.
    server.writeDatagram("i_am_on:127.0.0.1:1099", QHostAddress::LocalHost, settings.ListenPort);
    ASSERT_TRUE(vdktest::waitFor([&] { return !found.isEmpty(); }));
    EXPECT_EQ(found, QStringList{"127.0.0.1:1099"});
    EXPECT_TRUE(discovery.Found());
    // Taken once the wait has noticed the answer, which may be a little after it arrived. The
    // allowance of 100 ms below covers that, and the 500 ms still required are ten times the
    // search pace.
    const qint64 answeredAt = clock.elapsed();
    const qsizetype asked = questions.size();
    ASSERT_TRUE(vdktest::waitFor([&] { return questions.size() > asked; }));
    EXPECT_GE(times.last() - answeredAt, settings.FoundInterval - 100) << "the slow pace after an answer";

    // Not wanted: no more questions.
    discovery.SetWanted(false);
    const qsizetype before = questions.size();
    // A condition that never holds makes this a plain pause of 200 ms in which a late question
    // could still arrive.
    vdktest::waitFor([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(questions.size(), before);
}

// A proxy set for the program (here one that does not answer) is not asked:
// the question goes out on the local network itself.
TEST(ServerDiscovery, AsksOnTheLocalNetworkPastAProxy)
{
    QUdpSocket server;
    ASSERT_TRUE(server.bind(QHostAddress::LocalHost, 0));
    QTcpServer closed; // a port nobody listens on once closed
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // Read before close(), after which the server no longer reports a port.
    const quint16 deadPort = closed.serverPort();
    closed.close();
    // The application proxy is shared by the whole process, so it is saved here and put back
    // before the test ends.
    const QNetworkProxy before = QNetworkProxy::applicationProxy();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), deadPort));
    TDiscoverySettings settings;
    settings.ListenPort = FreeUdpPort();
    settings.ServerPort = server.localPort();
    settings.Broadcast = QHostAddress::LocalHost;
    settings.SearchInterval = 50;
    // Created after the proxy is set, so its sockets would pick the proxy up unless told
    // otherwise.
    TServerDiscovery discovery(settings);
    QList<QByteArray> questions;
    QObject::connect(&server, &QUdpSocket::readyRead, [&] {
        while (server.hasPendingDatagrams())
            questions << server.receiveDatagram().data();
    });
    discovery.SetWanted(true);
    // The outcomes are kept in variables and checked after the proxy is restored. An ASSERT here
    // could leave the test early and pass the dead proxy on to later tests.
    const bool asked = vdktest::waitFor([&] { return !questions.isEmpty(); });
    const bool listening = discovery.Listening();
    discovery.SetWanted(false);
    QNetworkProxy::setApplicationProxy(before);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(listening);
}

// A real phrase server on a port chosen by the system. Dir is declared before Server, so the
// server is destroyed first, while its folder still exists.
struct ServerOnLoopback {
    vdktest::TempDir Dir;
    std::unique_ptr<TPhraseServer> Server;
    // 204 is the greeting the check accepts; another code makes the server look foreign.
    explicit ServerOnLoopback(int greeting = 204)
    {
        TServerConfig config;
        config.Port = 0;
        config.FilePath = Dir.file("team.vkp");
        Dir.write("team.vkp", "");
        Server = std::make_unique<TPhraseServer>(config);
        // Set before Start(), so that even the first connection gets this greeting.
        Server->Faults.GreetingCode = greeting;
        QString error;
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(Server->Start(error)) << error.toStdString();
    }
};

// Each address in turn: one that never greets times out, one that refuses is
// passed over, the first that greets like a phrase server is the one.
TEST(ServerCheck, TakesTheFirstAddressThatGreetsLikeAPhraseServer)
{
    ServerOnLoopback phrases;
    // Takes connections and never says a word.
    QTcpServer silent;
    // The system completes connections to a listening socket by itself, so connecting succeeds and
    // the check has to time out waiting for the greeting.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QStringList log;
    // The limit is in milliseconds. One object serves all rows, which also shows that it can be
    // started again after it has finished.
    TServerCheck check(300);
    check.OnLog = [&](const QString& line) { log << line; };

    struct Row {
        QStringList addresses;
        quint16 port;
        QString verified;
    };
    const QString server = QStringLiteral("127.0.0.1:%1").arg(phrases.Server->Port());
    const Row rows[] = {
        // 127.0.0.2 is this machine too, but the server listens on 127.0.0.1 only.
        {{"127.0.0.2", "127.0.0.1"}, phrases.Server->Port(), server},
        {{"127.0.0.1"}, silent.serverPort(), QString()},
        {{}, phrases.Server->Port(), QString()},
    };
    for (const Row& r : rows) {
        // A marker that no result can equal, since an empty string already means that no server
        // was found.
        QString verified = QStringLiteral("(none)");
        bool done = false;
        ASSERT_TRUE(check.Start({r.addresses, r.port}, [&](const QString& v) {
            verified = v;
            done = true;
        }));
        // The rule of one check at a time is tried just for rows that have an address to connect
        // to.
        if (!r.addresses.isEmpty()) {
            EXPECT_FALSE(check.Start({r.addresses, r.port}, [](const QString&) {})) << "one check at a time";
        }
        ASSERT_TRUE(vdktest::waitFor([&] { return done; }));
        EXPECT_EQ(verified, r.verified) << r.addresses.join(',').toStdString();
        EXPECT_FALSE(check.Running());
    }
    EXPECT_TRUE(log.contains(QStringLiteral("UDP: Could not establish connection to server 127.0.0.2:%1").arg(phrases.Server->Port())));
    EXPECT_TRUE(log.contains(QStringLiteral("UDP: New server location set %1").arg(server)));
}

TEST(ServerCheck, AServerThatGreetsOtherwiseIsNoPhraseServer)
{
    ServerOnLoopback wrong(220);
    TServerCheck check(1000);
    QString verified = QStringLiteral("(none)");
    // The result starts as "(none)", so the wait below ends when the callback runs, even though
    // the expected result is an empty string.
    ASSERT_TRUE(check.Start({{"127.0.0.1"}, wrong.Server->Port()}, [&](const QString& v) { verified = v; }));
    ASSERT_TRUE(vdktest::waitFor([&] { return verified != QLatin1String("(none)"); }));
    EXPECT_EQ(verified, QString());
}

// A greeting server is asked who it is, and nothing else: a file decides on
// that identity before it sends a password. A server that greets but gives no
// identity is still a phrase server, one the user is asked about.
TEST(ServerCheck, AskedWhoItIsBeforeAnythingIsSent)
{
    ServerOnLoopback phrases;
    // Fixes the identity, so the answer can be compared with a known text.
    phrases.Server->Faults.IdentityOverride = QStringLiteral("team-server-7");

    // Greets like a phrase server, then answers the identity question as scripted.
    struct Scripted {
        QTcpServer Listener;
        QByteArray Reply;
        // Collects everything the client sends over the life of the connection, which lets the
        // test prove that nothing follows the question.
        QByteArray Heard;
        explicit Scripted(QByteArray reply) : Reply(std::move(reply))
        {
            EXPECT_TRUE(Listener.listen(QHostAddress::LocalHost, 0));
            QObject::connect(&Listener, &QTcpServer::newConnection, &Listener, [this] {
                // The socket is a child of Listener and is destroyed with it.
                QTcpSocket* peer = Listener.nextPendingConnection();
                peer->write("204 ready\r\n");
                QObject::connect(peer, &QTcpSocket::readyRead, peer, [this, peer] {
                    Heard += peer->readAll();
                    if (!Reply.isEmpty())
                        peer->write(Reply);
                });
            });
        }
    };
    Scripted refuses("500 unknown command\r\n");
    // Braces are needed: with parentheses this line would declare a function instead of an object.
    Scripted silent{QByteArray()};

    struct Row {
        const char* what;
        quint16 port;
        QString identity;
        // Null for the real server, whose received bytes are not recorded.
        Scripted* script;
    };
    const Row rows[] = {
        {"our server", phrases.Server->Port(), QStringLiteral("team-server-7"), nullptr},
        {"refuses the question", refuses.Listener.serverPort(), QString(), &refuses},
        {"never answers it", silent.Listener.serverPort(), QString(), &silent},
    };
    // For the server that never answers, this limit is what ends the wait for an identity.
    TServerCheck check(400);
    for (const Row& r : rows) {
        QString verified;
        bool done = false;
        ASSERT_TRUE(check.Start({{"127.0.0.1"}, r.port}, [&](const QString& v) {
            verified = v;
            done = true;
        }));
        ASSERT_TRUE(vdktest::waitFor([&] { return done; })) << r.what;
        // The address counts as verified in all three rows; a missing identity shows in Identity()
        // alone.
        EXPECT_EQ(verified, QStringLiteral("127.0.0.1:%1").arg(r.port)) << r.what;
        EXPECT_EQ(check.Identity(), r.identity) << r.what;
        if (r.script) {
            // An exact match: one question and not a byte more, even after a refusal or silence.
            EXPECT_EQ(r.script->Heard, QByteArray("HWID\r\n")) << r.what;
        }
    }
}

// The program's search meets our own server's answer.
TEST(ServerDiscovery, FindsOurPhraseServerOnLoopback)
{
    vdktest::TempDir dir;
    dir.write("team.vkp", "");
    TServerConfig config;
    config.Port = 0;
    config.FilePath = dir.file("team.vkp");
    // Chosen beforehand, because the search below must know where to send its question. The TCP
    // port can be left to the system, since the answer announces it.
    config.UDPPort = FreeUdpPort();
    config.Announce = QStringLiteral("127.0.0.2,127.0.0.1");
    TPhraseServer server(config);
    QString error;
    ASSERT_TRUE(server.Start(error)) << error.toStdString();

    TDiscoverySettings settings;
    // A second UDP port: question and answer travel between two sockets on the same address, which
    // need different ports.
    settings.ListenPort = FreeUdpPort();
    settings.ServerPort = config.UDPPort;
    settings.Broadcast = QHostAddress::LocalHost;
    settings.SearchInterval = 100;
    TServerDiscovery discovery(settings);
    QString answer;
    discovery.OnFound = [&](const QString& text) { answer = text; };
    discovery.SetWanted(true);
    ASSERT_TRUE(vdktest::waitFor([&] { return !answer.isEmpty(); }));
    // The announced addresses come back unchanged and in order, with the server's actual TCP port
    // added.
    EXPECT_EQ(answer, QStringLiteral("127.0.0.2,127.0.0.1:%1").arg(server.Port()));

    TServerCheck check(500);
    QString verified;
    ASSERT_TRUE(check.Start(ParseFoundServer(answer), [&](const QString& v) { verified = v; }));
    ASSERT_TRUE(vdktest::waitFor([&] { return !verified.isEmpty(); }));
    EXPECT_EQ(verified, QStringLiteral("127.0.0.1:%1").arg(server.Port()));
}

} // namespace
