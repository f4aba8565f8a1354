// The vdkserver program under load and bad input, spoken to over plain
// sockets the way a careless or hostile peer would: thousands of idle
// connections, clients that send a byte a second, large uploads at once,
// control characters in what gets logged, a server killed mid-upload,
// connections that poll or read slowly filling it, password guessing.
#include "TestSupport.h"
#include "server/PhraseServer.h"

#include "core/BuiltInKeys.h"
#include "server/PhraseServer.h"
#include "server/ServerWire.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr qint64 MiB = 1024 * 1024;

// One client connection as bytes on a socket, from a chosen loopback address.
class TRawClient {
public:
    TRawClient() = default;
    TRawClient(const TRawClient&) = delete;
    TRawClient& operator=(const TRawClient&) = delete;
    ~TRawClient() { Close(); }

    // Connects without waiting for the server to accept.
    bool Start(quint16 port, const char* from = "127.0.0.1")
    {
        fFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fFd < 0)
            return false;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        if (::bind(fFd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            return false;
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        return ::connect(fFd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0 || errno == EINPROGRESS;
    }
    void Close()
    {
        if (fFd >= 0)
            ::close(fFd);
        fFd = -1;
    }

    // Sends all of Bytes within the deadline.
    bool Send(const QByteArray& bytes, int ms = 5000) { return SendRaw(bytes.constData(), bytes.size(), ms); }
    bool SendRaw(const char* data, qint64 size, int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (size > 0) {
            const ssize_t n = ::send(fFd, data, size_t(size), MSG_NOSIGNAL);
            if (n > 0) {
                data += n;
                size -= n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return false;
            if (!Wait(POLLOUT, ms - int(clock.elapsed())))
                return false;
        }
        return true;
    }

    // Reads until Buffer holds Want bytes; false when the server closed or the deadline passed.
    bool ReadBytes(qint64 want, int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (Buffer.size() < want) {
            char chunk[65536];
            const ssize_t n = ::recv(fFd, chunk, sizeof chunk, 0);
            if (n > 0) {
                Buffer.append(chunk, n);
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return false;
            if (!Wait(POLLIN, ms - int(clock.elapsed())))
                return false;
        }
        return true;
    }
    // One line ended by LF, taken off the buffer.
    std::optional<QByteArray> Line(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (!Buffer.contains('\n'))
            if (!ReadBytes(Buffer.size() + 1, ms - int(clock.elapsed())))
                return std::nullopt;
        const qsizetype end = Buffer.indexOf('\n');
        QByteArray line = Buffer.left(end).trimmed();
        Buffer.remove(0, end + 1);
        return line;
    }
    // Whether the server has closed the connection (read anything it sent first).
    bool ClosedByServer()
    {
        for (;;) {
            char chunk[4096];
            const ssize_t n = ::recv(fFd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0)
                continue;
            return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        }
    }

    QByteArray Buffer;

private:
    bool Wait(short events, int ms)
    {
        if (ms <= 0)
            return false;
        pollfd p{fFd, events, 0};
        return ::poll(&p, 1, ms) > 0;
    }
    int fFd = -1;
};

// Greeting, VERSION: logged in on a server without password.
bool LogIn(TRawClient& client, const QByteArray& seat, int ms = 5000 * vdktest::kSlowdown)
{
    const std::optional<QByteArray> greeting = client.Line(ms);
    if (!greeting || !greeting->startsWith("204") || !client.Send("VERSION 9.1.0 " + seat + "\r\n"))
        return false;
    const std::optional<QByteArray> answer = client.Line(ms);
    return answer && answer->startsWith("200") && client.Line(ms);
}

// GETFILE RELOAD: the served file's bytes.
std::optional<QByteArray> Load(TRawClient& client, int ms = 5000)
{
    if (!client.Send("GETFILE RELOAD\r\n"))
        return std::nullopt;
    const std::optional<QByteArray> answer = client.Line(ms);
    if (!answer || !answer->startsWith("200") || !client.ReadBytes(4, ms))
        return std::nullopt;
    const qint32 length = qFromBigEndian<qint32>(client.Buffer.constData());
    if (!client.ReadBytes(4 + qint64(length), ms))
        return std::nullopt;
    QByteArray content = client.Buffer.mid(4, length);
    client.Buffer.remove(0, 4 + length);
    return content;
}

// The soft open-file limit raised to the hard one, for thousands of sockets.
int RaiseFileLimit()
{
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    return int(std::min<rlim_t>(files.rlim_cur, 1 << 20));
}

// vdkserver serving team.vkp in Folder with the given extra config lines.
class TServerProgram {
public:
    TServerProgram(const vdktest::TempDir& folder, const QByteArray& extra) : fFolder(folder)
    {
        folder.write(QStringLiteral("server.ini"), "[server]\nport=0\nfile=team.vkp\nlog="
                                                       + QFile::encodeName(folder.file(QStringLiteral("server.log")))
                                                       + "\n" + extra);
        fProcess.start(QStringLiteral(VDK_SERVER_BINARY), {QStringLiteral("--config"), folder.file(QStringLiteral("server.ini"))});
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        while (!out.contains('\n') && clock.elapsed() < 10000 && fProcess.state() != QProcess::NotRunning) {
            fProcess.waitForReadyRead(100);
            out += fProcess.readAllStandardOutput();
        }
        Port = quint16(out.mid(out.indexOf("on ") + 3).trimmed().toUInt());
    }
    ~TServerProgram() { Stop(SIGTERM); }
    void Stop(int signal)
    {
        if (fProcess.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(fProcess.processId()), signal);
        fProcess.waitForFinished(10000);
    }
    // A line of /proc/PID/status in MiB ("VmRSS", "VmHWM").
    double StatusMiB(const char* key) const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(fProcess.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(QByteArray(key) + ':'))
                return line.mid(qstrlen(key) + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
        return -1;
    }
    int OpenFiles() const
    {
        return int(QDir(QStringLiteral("/proc/%1/fd").arg(fProcess.processId())).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
    }
    QByteArray LogText() const { return fFolder.read(QStringLiteral("server.log")); }

    quint16 Port = 0;

private:
    const vdktest::TempDir& fFolder;
    QProcess fProcess;
};

TEST(ServerLoad, IdleAndSlowConnectionsNeverLockAMemberOut)
{
    ASSERT_GE(RaiseFileLimit(), 2200) << "the open-file limit is too low for 2,000 connections";
    vdktest::TempDir dir;
    const QByteArray served(20000, 'p');
    dir.write(QStringLiteral("team.vkp"), served);
    TServerProgram server(dir, "login_timeout=2\nidle_timeout=4\nmax_per_address=64\n");
    ASSERT_NE(server.Port, 0);

    // From an address of their own, so that only their own timeouts end them.
    struct TSlowRow {
        const char* what;
        bool logIn;
        bool lock;       // takes the edit lock after logging in
        QByteArray drip; // sent a byte a second
        int closedAfterMs; // -1: stays open
    };
    const TSlowRow slowRows[] = {
        {"connects and says nothing", false, false, {}, 2000},
        {"drips its login a byte a second", false, false, "VERSION 9.1.0 slow-login\r\n", 2000},
        {"logs in and says nothing", true, false, {}, 4000},
        // Its first byte comes after a second; the line then has two.
        {"logs in and drips a command a byte a second", true, false, "GETFILE RELOAD\r\n", 3000},
        {"holds the edit lock and says nothing", true, true, {}, -1},
        // A member's poll, a command a second.
        {"polls", true, false, "\n\n\n\n\n\n\n\n", -1},
    };
    std::vector<std::unique_ptr<TRawClient>> slow;
    std::vector<qint64> closedAt(std::size(slowRows), -1);
    QElapsedTimer clock;
    clock.start();
    for (const TSlowRow& row : slowRows) {
        slow.push_back(std::make_unique<TRawClient>());
        ASSERT_TRUE(slow.back()->Start(server.Port, "127.0.0.2")) << row.what;
        if (row.logIn) {
            ASSERT_TRUE(LogIn(*slow.back(), "slow")) << row.what;
        }
        if (row.lock) {
            ASSERT_TRUE(slow.back()->Send("TRYFILEMOD\r\n"));
            const std::optional<QByteArray> answer = slow.back()->Line(5000);
            ASSERT_TRUE(answer && answer->startsWith("200")) << row.what;
        }
    }
    const qint64 slowStart = clock.elapsed();

    // Two thousand connections that never log in, all at once, from the members' address.
    std::vector<std::unique_ptr<TRawClient>> idle;
    for (int i = 0; i < 2000; ++i) {
        idle.push_back(std::make_unique<TRawClient>());
        ASSERT_TRUE(idle.back()->Start(server.Port)) << "connection " << i << ": " << std::strerror(errno);
    }

    // A member logs in and loads again and again while they are held.
    int rounds = 0;
    int mostFiles = 0;
    qint64 slowest = 0;
    std::string times;
    qint64 nextDrip = slowStart + 1000;
    size_t dripped = 0;
    while (clock.elapsed() < slowStart + 6000) {
        QElapsedTimer member;
        member.start();
        TRawClient client;
        ASSERT_TRUE(client.Start(server.Port));
        ASSERT_TRUE(LogIn(client, "member")) << "round " << rounds;
        const std::optional<QByteArray> content = Load(client);
        ASSERT_TRUE(content) << "round " << rounds;
        EXPECT_EQ(*content, served);
        slowest = std::max(slowest, member.elapsed());
        times += std::to_string(member.elapsed()) + " ";
        ++rounds;
        mostFiles = std::max(mostFiles, server.OpenFiles());
        if (clock.elapsed() >= nextDrip) {
            for (size_t r = 0; r < std::size(slowRows); ++r)
                if (dripped < size_t(slowRows[r].drip.size()) && closedAt[r] < 0)
                    slow[r]->Send(slowRows[r].drip.mid(qsizetype(dripped), 1));
            ++dripped;
            nextDrip += 1000;
        }
        for (size_t r = 0; r < std::size(slowRows); ++r)
            if (closedAt[r] < 0 && slow[r]->ClosedByServer())
                closedAt[r] = clock.elapsed() - slowStart;
        QThread::msleep(100); // a pace between members' logins, not a wait for anything
    }
    EXPECT_LE(slowest, 1000 * vdktest::kSlowdown) << "the slowest of " << rounds << " logins and loads, in ms: " << times;
    // Its own files and the few connections just accepted come on top.
    EXPECT_LE(mostFiles, 64 + 4 + 16 + 16) << "the server held more connections from one address than allowed";
    for (size_t r = 0; r < std::size(slowRows); ++r) {
        SCOPED_TRACE(slowRows[r].what);
        if (slowRows[r].closedAfterMs < 0) {
            EXPECT_LT(closedAt[r], 0) << "closed after " << closedAt[r] << " ms";
            continue;
        }
        ASSERT_GE(closedAt[r], 0) << "still open";
        EXPECT_GE(closedAt[r], slowRows[r].closedAfterMs - 300) << "closed too early";
        EXPECT_LE(closedAt[r], slowRows[r].closedAfterMs + 1500) << "kept too long";
    }
}

// A full server makes room for a member from any address: silent logged-in
// connections give way, the longest-silent first, and one address holds at
// most half of the server; the edit lock's holder and a member whose poll
// keeps coming stay.
TEST(ServerLoad, SilentLoggedInConnectionsGiveWayToAMember)
{
    vdktest::TempDir dir;
    dir.write(QStringLiteral("team.vkp"), "the team's phrases");
    TServerProgram server(dir, "max_connections=8\nmax_per_address=8\nidle_timeout=60\n");
    ASSERT_NE(server.Port, 0);
    const auto logIn = [&](TRawClient& client, const char* from, const QByteArray& seat) {
        return client.Start(server.Port, from) && LogIn(client, seat);
    };
    TRawClient holder, poller;
    ASSERT_TRUE(logIn(holder, "127.0.0.2", "holder"));
    ASSERT_TRUE(holder.Send("TRYFILEMOD\r\n"));
    ASSERT_TRUE(holder.Line(5000).value_or("").startsWith("200"));
    ASSERT_TRUE(logIn(poller, "127.0.0.3", "poller"));
    QByteArray lastPoll;
    const auto poll = [&] {
        ASSERT_TRUE(poller.Send("FILESTAT\r\n"));
        const std::optional<QByteArray> answer = poller.Line(5000);
        ASSERT_TRUE(answer);
        lastPoll = *answer;
        if (answer->startsWith("214")) {
            ASSERT_TRUE(poller.Line(5000));
        }
    };
    // Six more fill the server, three from each address; logged in in this order.
    struct TIdle {
        const char* from;
        TRawClient client;
    };
    TIdle idle[] = {{"127.0.0.2", {}}, {"127.0.0.4", {}}, {"127.0.0.2", {}},
                    {"127.0.0.4", {}}, {"127.0.0.2", {}}, {"127.0.0.4", {}}};
    for (TIdle& i : idle)
        ASSERT_TRUE(logIn(i.client, i.from, "idle")) << i.from;

    // 127.0.0.2 holds four, half the server: a fifth from there waits; what
    // it holds is too fresh to give way.
    TRawClient fifth;
    ASSERT_TRUE(fifth.Start(server.Port, "127.0.0.2"));
    EXPECT_TRUE(fifth.Line(5000).value_or("").startsWith("421"));

    // Once silent a while, they give way to members from elsewhere while the
    // poll keeps coming.
    QElapsedTimer silent;
    silent.start();
    while (silent.elapsed() < 6000) {
        poll();
        QThread::msleep(500); // the poll's pace
    }
    const char* members[] = {"127.0.0.1", "127.0.0.5"};
    std::vector<std::unique_ptr<TRawClient>> in;
    for (size_t m = 0; m < std::size(members); ++m) {
        SCOPED_TRACE(members[m]);
        QElapsedTimer member;
        member.start();
        in.push_back(std::make_unique<TRawClient>());
        ASSERT_TRUE(logIn(*in.back(), members[m], "member"));
        EXPECT_EQ(Load(*in.back()).value_or(QByteArray()), "the team's phrases");
        EXPECT_LE(member.elapsed(), 1000);
        // The longest-silent went, and no other.
        ASSERT_TRUE(vdktest::waitFor([&] { return idle[m].client.ClosedByServer(); })) << "idle " << m << " still open";
        for (size_t i = m + 1; i < std::size(idle); ++i)
            EXPECT_FALSE(idle[i].client.ClosedByServer()) << "idle " << i;
        poll();
    }
    EXPECT_FALSE(holder.ClosedByServer());
    EXPECT_TRUE(lastPoll.startsWith("214")) << "the lock is still held: " << lastPoll.toStdString();
    EXPECT_TRUE(vdktest::waitFor([&] { return server.LogText().contains("silent logged-in connections that held no lock were closed"); }));
}

// A full server whose connections all poll or read slowly still lets a
// member from any address in: the address holding the most gives one up, a
// slow download before a poll, never the edit lock's holder; and that address
// cannot take the place back from the others.
TEST(ServerLoad, BusyPollersAndSlowReadersMakeRoomForAMemberFromAnyAddress)
{
    vdktest::TempDir dir;
    // Larger than what loopback buffers hold: a reader that never reads stays in its download.
    const QByteArray served(24 * MiB, 'p');
    dir.write(QStringLiteral("team.vkp"), served);
    TServerProgram server(dir, "max_connections=10\nmax_per_address=10\nidle_timeout=60\n");
    ASSERT_NE(server.Port, 0);
    const auto logIn = [&](TRawClient& client, const char* from, const QByteArray& seat) {
        return client.Start(server.Port, from) && LogIn(client, seat);
    };
    TRawClient holder;
    ASSERT_TRUE(logIn(holder, "127.0.0.2", "holder"));
    ASSERT_TRUE(holder.Send("TRYFILEMOD\r\n"));
    ASSERT_TRUE(holder.Line(5000).value_or("").startsWith("200"));
    // Pollers from three addresses and a wave of slow readers from one of them fill the server.
    struct TSquatter {
        const char* from;
        bool reads; // asks for the file and never takes it
        TRawClient client;
    };
    TSquatter squatters[] = {{"127.0.0.2", false, {}}, {"127.0.0.2", false, {}}, {"127.0.0.4", false, {}},
                             {"127.0.0.4", false, {}}, {"127.0.0.3", true, {}},  {"127.0.0.3", true, {}},
                             {"127.0.0.3", false, {}}, {"127.0.0.3", false, {}}, {"127.0.0.3", false, {}}};
    for (TSquatter& s : squatters) {
        ASSERT_TRUE(logIn(s.client, s.from, "squatter")) << s.from;
        if (s.reads) {
            ASSERT_TRUE(s.client.Send("GETFILE RELOAD\r\n"));
        }
    }
    const auto pollAll = [&] {
        for (TSquatter& s : squatters)
            if (!s.reads)
                s.client.Send("FILESTAT\r\n");
    };
    pollAll();
    const auto closed = [&](bool reads) {
        int n = 0;
        for (TSquatter& s : squatters)
            n += s.reads == reads && s.client.ClosedByServer();
        return n;
    };

    const char* members[] = {"127.0.0.5", "127.0.0.6"};
    std::vector<std::unique_ptr<TRawClient>> in;
    for (const char* from : members) {
        SCOPED_TRACE(from);
        pollAll();
        QElapsedTimer member;
        member.start();
        in.push_back(std::make_unique<TRawClient>());
        ASSERT_TRUE(logIn(*in.back(), from, "member"));
        ASSERT_EQ(Load(*in.back()).value_or(QByteArray()).size(), served.size());
        EXPECT_LE(member.elapsed(), 1000 * vdktest::kSlowdown);
    }
    // 127.0.0.3 held the most each time: its slow readers went, its pollers stayed.
    EXPECT_TRUE(vdktest::waitFor([&] { return closed(true) == 2; }));
    EXPECT_EQ(closed(false), 0);
    EXPECT_FALSE(holder.ClosedByServer());

    // Shares are even now: a squatter coming back is turned away and nobody else goes.
    TRawClient back;
    ASSERT_TRUE(back.Start(server.Port, "127.0.0.3"));
    EXPECT_TRUE(back.Line(5000).value_or("").startsWith("421"));
    EXPECT_EQ(closed(false), 0);
    for (auto& member : in)
        EXPECT_FALSE(member->ClosedByServer());
    EXPECT_TRUE(vdktest::waitFor([&] { return server.LogText().contains("closed to let in one from an address holding fewer"); }));
}

// Password guessing: one address's wrong passwords are answered ever later
// and logged in one line when the burst ends, while a member from another
// address logs in at once.
TEST(ServerLoad, PasswordGuessingIsSlowedAndLoggedOncePerBurst)
{
    vdktest::TempDir dir;
    dir.write(QStringLiteral("team.vkp"), "the team's phrases");
    TServerProgram server(dir, "password_mode=every\npassword=" + HashServerPassword(QStringLiteral("right")).toLatin1() + "\n");
    ASSERT_NE(server.Port, 0);
    const QString key = vdk::BuiltInKey(TBuiltInKey::PhraseFilePassword);
    const auto tryPassword = [&](TRawClient& client, const QString& password) {
        EXPECT_TRUE(client.Send("PASS " + vdknet::EncodePassword(password, key).toLatin1() + "\r\n"));
        return client.Line(10000).value_or("");
    };
    const auto logIn = [&](TRawClient& client, const char* from) {
        return client.Start(server.Port, from) && LogIn(client, "seat") && client.Send("PASSMODE\r\n")
               && client.Line(5000).value_or("").startsWith("240");
    };
    TRawClient guesser;
    ASSERT_TRUE(logIn(guesser, "127.0.0.2"));
    // Unslowed, thousands of answers a second; slowed, 0 + 50 + 100 + 200 + 400 ms.
    QElapsedTimer clock;
    clock.start();
    const int guesses = 5;
    for (int i = 0; i < guesses; ++i)
        ASSERT_TRUE(tryPassword(guesser, QStringLiteral("guess%1").arg(i)).startsWith("530")) << i;
    EXPECT_GE(clock.elapsed(), 700);

    // The guesser's next try waits 0.8 s; a member from elsewhere is not held up by it.
    guesser.Send("PASS " + vdknet::EncodePassword(QStringLiteral("guess"), key).toLatin1() + "\r\n");
    QElapsedTimer member;
    member.start();
    TRawClient client;
    ASSERT_TRUE(logIn(client, "127.0.0.3"));
    EXPECT_TRUE(tryPassword(client, QStringLiteral("right")).startsWith("200"));
    EXPECT_LE(member.elapsed(), 1000 * vdktest::kSlowdown);
    EXPECT_TRUE(Load(client));
    EXPECT_TRUE(guesser.Line(5000).value_or("").startsWith("530"));

    // One line for the burst of six, once it is over.
    ASSERT_TRUE(vdktest::waitFor([&] { return server.LogText().contains("wrong passwords"); }));
    const QByteArray log = server.LogText();
    EXPECT_EQ(log.count("wrong password"), 1) << log.toStdString();
    EXPECT_TRUE(log.contains("127.0.0.2: 6 wrong passwords")) << log.toStdString();
}

TEST(ServerLoad, ThreeLargeUploadsAtOnceGoToDiskAndTheServerStaysSmall)
{
    vdktest::TempDir dir;
    dir.write(QStringLiteral("team.vkp"), "old");
    TServerProgram server(dir, {});
    ASSERT_NE(server.Port, 0);
    const qint64 size = 256 * MiB;
    const char fill[] = {'A', 'B', 'C'};
    TRawClient clients[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(clients[i].Start(server.Port));
        ASSERT_TRUE(LogIn(clients[i], QByteArray("uploader-") + fill[i]));
        // Each upload is based on the version served: the first one stored
        // makes the other two stale, so they are refused once they are in.
        ASSERT_TRUE(Load(clients[i]));
        ASSERT_TRUE(clients[i].Send("UPDATEFILE\r\n"));
        const std::optional<QByteArray> answer = clients[i].Line(5000);
        ASSERT_TRUE(answer && answer->startsWith("200")) << i;
        QByteArray header(4, '\0');
        qToBigEndian<qint32>(qint32(size), header.data());
        ASSERT_TRUE(clients[i].Send(header));
    }
    // Members log in while the uploads come in and while they are stored:
    // the disk holds up none of them. Until the first upload is stored the
    // served file is small, and they load it too.
    qint64 slowest = 0;
    std::string times;
    const auto memberLogsIn = [&](bool load) {
        QElapsedTimer member;
        member.start();
        TRawClient client;
        ASSERT_TRUE(client.Start(server.Port, "127.0.0.2"));
        ASSERT_TRUE(LogIn(client, "member"));
        if (load) {
            ASSERT_EQ(Load(client).value_or(QByteArray()), "old");
        }
        slowest = std::max(slowest, member.elapsed());
        times += std::to_string(member.elapsed()) + " ";
    };
    const auto allStored = [&] {
        const QByteArray log = server.LogText();
        return log.count("stored 268435456 bytes") == 1 && log.count("upload refused") == 2;
    };
    // All three in turn, a MiB each, so that all are under way at once.
    QByteArray pieces[3];
    for (int i = 0; i < 3; ++i)
        pieces[i] = QByteArray(MiB, fill[i]);
    for (qint64 sent = 0; sent < size; sent += MiB) {
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(clients[i].SendRaw(pieces[i].constData(), MiB, 60000)) << "upload " << i << " at " << sent;
        if (sent % (32 * MiB) == 0)
            memberLogsIn(true);
    }
    QElapsedTimer storing;
    storing.start();
    while (!allStored() && storing.elapsed() < 120000) {
        memberLogsIn(false);
        QThread::msleep(50); // a pace between members' logins, not a wait for anything
    }
    ASSERT_TRUE(allStored());
    EXPECT_LE(slowest, 1000 * vdktest::kSlowdown) << "the slowest of the members' logins, in ms: " << times;
    // The served file is one whole upload, and no temporary is left beside it.
    QFile stored(dir.file(QStringLiteral("team.vkp")));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    ASSERT_EQ(stored.size(), size);
    const QByteArray head = stored.read(MiB);
    stored.seek(size - MiB);
    const QByteArray tail = stored.read(MiB);
    EXPECT_TRUE(head == tail && head.count(head.at(0)) == MiB);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral(".team.vkp.*")}, QDir::Files | QDir::Hidden).size(), 0);

    // A member loads the whole of it.
    TRawClient member;
    ASSERT_TRUE(member.Start(server.Port));
    ASSERT_TRUE(LogIn(member, "member"));
    const std::optional<QByteArray> content = Load(member, 60000);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->size(), size);
    EXPECT_EQ(content->left(MiB), head);

    // The limit: what the server itself needs plus bounded buffers per connection.
    const double peak = server.StatusMiB("VmHWM");
    EXPECT_GT(peak, 0);
    if (vdktest::kMemoryFiguresHold) {
        EXPECT_LT(peak, 128.0) << "peak resident MiB";
    }
}

// A client that closes its end right after the last byte of an upload (an
// older one reads no answer) still has it stored: the connection ends once
// the upload is on the disk.
TEST(ServerLoad, AnUploadSentWholeIsStoredWhenItsClientClosesAtOnce)
{
    vdktest::TempDir dir;
    dir.write(QStringLiteral("team.vkp"), "old");
    TServerProgram server(dir, {});
    ASSERT_NE(server.Port, 0);
    const QByteArray upload(16 * MiB, 'n');
    {
        TRawClient client;
        ASSERT_TRUE(client.Start(server.Port));
        ASSERT_TRUE(LogIn(client, "leaving"));
        ASSERT_TRUE(Load(client));
        ASSERT_TRUE(client.Send("UPDATEFILE\r\n"));
        ASSERT_TRUE(client.Line(5000).value_or("").startsWith("200"));
        QByteArray header(4, '\0');
        qToBigEndian<qint32>(qint32(upload.size()), header.data());
        ASSERT_TRUE(client.Send(header + upload, 30000));
    }
    ASSERT_TRUE(vdktest::waitFor([&] { return server.LogText().contains("stored 16777216 bytes"); })) << server.LogText().constData();
    EXPECT_EQ(dir.read(QStringLiteral("team.vkp")), upload);
    TRawClient member;
    ASSERT_TRUE(member.Start(server.Port));
    ASSERT_TRUE(LogIn(member, "member"));
    EXPECT_EQ(Load(member, 30000).value_or(QByteArray()), upload);
}

TEST(ServerLoad, ControlCharactersAClientSendsStayOnTheirLogLine)
{
    vdktest::TempDir dir;
    TServerProgram server(dir, {});
    ASSERT_NE(server.Port, 0);
    const struct {
        QByteArray command;
        const char* escaped;
    } rows[] = {
        {"VERSION 9.1.0 ann\r2026-01-01T00:00:00Z FORGED admin logs in", "ann\\r2026"},
        {"VERSION 9.1.0\rFORGED bob", "9.1.0\\rFORGED"},
        {"VERSION 9.1.0 carl\x1b[2J\x07", "carl\\x1b[2J\\x07"},
        {"VERSION 9.1.0 dora\x85" "FORGED", "dora\\x85FORGED"},
    };
    for (const auto& row : rows) {
        TRawClient client;
        ASSERT_TRUE(client.Start(server.Port));
        ASSERT_TRUE(client.Line(5000));
        ASSERT_TRUE(client.Send(row.command + "\r\n"));
        ASSERT_TRUE(client.Line(5000)) << row.escaped;
    }
    ASSERT_TRUE(vdktest::waitFor([&] { return server.LogText().count("logs in with version") == int(std::size(rows)); }));
    const QByteArray log = server.LogText();
    const QRegularExpression stamped(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ "));
    for (const QByteArray& line : log.split('\n')) {
        if (line.isEmpty())
            continue;
        EXPECT_TRUE(stamped.match(QString::fromUtf8(line)).hasMatch()) << line.toStdString();
        for (const char c : line)
            EXPECT_FALSE(uchar(c) < 0x20) << "a raw control character in: " << line.toStdString();
    }
    for (const auto& row : rows)
        EXPECT_TRUE(log.contains(row.escaped)) << row.escaped;
}

// A server anyone on the network can write to reaches every member's
// computer: without a password it says so in its log at start. The sample
// configuration names no password of its own and the server refuses it until
// one is made.
TEST(ServerLoad, AServerWithoutAPasswordSaysSoInItsLog)
{
    for (const bool password : {false, true}) {
        vdktest::TempDir dir;
        const QByteArray extra =
            password ? "password_mode=remember\npassword=" + HashServerPassword(QStringLiteral("s3cret")).toUtf8() + "\n"
                     : QByteArray();
        TServerProgram server(dir, extra);
        ASSERT_NE(server.Port, 0) << password;
        ASSERT_TRUE(vdktest::waitFor([&] { return server.LogText().contains("Serving"); })) << password;
        EXPECT_EQ(server.LogText().contains("No password is set: anyone who reaches port"), !password)
            << server.LogText().constData();
    }
    QString error;
    EXPECT_FALSE(ReadServerConfig(QStringLiteral(VDK_SERVER_SAMPLE), error).has_value());
    EXPECT_TRUE(error.contains(QLatin1String("--hash-password"))) << error.toStdString();
}

TEST(ServerLoad, AnUploadCutOffByAKilledServerLeavesNothingAfterTheNextStart)
{
    vdktest::TempDir dir;
    dir.write(QStringLiteral("team.vkp"), "the team's phrases");
    dir.write(QStringLiteral(".team.vkp.keep"), "not one of the server's");
    const auto temporaries = [&] {
        return QDir(dir.path()).entryList({QStringLiteral(".team.vkp.??????")}, QDir::Files | QDir::Hidden);
    };
    {
        TServerProgram server(dir, {});
        ASSERT_NE(server.Port, 0);
        TRawClient client;
        ASSERT_TRUE(client.Start(server.Port));
        ASSERT_TRUE(LogIn(client, "uploader"));
        ASSERT_TRUE(Load(client));
        ASSERT_TRUE(client.Send("UPDATEFILE\r\n"));
        ASSERT_TRUE(client.Line(5000));
        QByteArray header(4, '\0');
        qToBigEndian<qint32>(qint32(32 * MiB), header.data());
        ASSERT_TRUE(client.Send(header + QByteArray(8 * MiB, 'x'), 30000));
        ASSERT_TRUE(vdktest::waitFor([&] { return temporaries().size() == 1; })) << "the upload is spooled beside the file";
        server.Stop(SIGKILL);
        EXPECT_EQ(temporaries().size(), 1);
    }
    TServerProgram again(dir, {});
    ASSERT_NE(again.Port, 0);
    EXPECT_TRUE(temporaries().isEmpty());
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral(".team.vkp.keep"))));
    EXPECT_EQ(dir.read(QStringLiteral("team.vkp")), "the team's phrases");
    TRawClient member;
    ASSERT_TRUE(member.Start(again.Port));
    ASSERT_TRUE(LogIn(member, "member"));
    EXPECT_EQ(Load(member).value_or(QByteArray()), "the team's phrases");
}

} // namespace
