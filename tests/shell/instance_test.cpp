/*
 * Exercises the lock that lets one instance run per data folder and the local socket through which
 * later starts send it commands. The guard tests take and drop locks in one process; the frame
 * test feeds bytes straight to the decoder. The server tests run TIpcServer on the test's own
 * event loop, so a blocking sender has to run on another thread, which SendAndServe arranges. Two
 * tests lower the process's open-file limit and restore it at the end, since that limit is shared
 * by everything in the process.
 */
#include "shell/IpcChannel.h"
#include "shell/SingleInstance.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

TEST(SingleInstance, SecondGuardSeesTheFirstUntilItEnds)
{
    vdktest::TempDir dir;
    // Held by pointer so that the first guard can be ended in the middle of the test while the
    // second lives on.
    auto first = std::make_unique<TSingleInstance>(dir.path());
    TSingleInstance second(dir.path());
    // TryLock decides who is first, not construction: both guards already exist here, and neither
    // holds the lock yet.
    EXPECT_EQ(first->TryLock(), TSingleInstance::First);
    EXPECT_EQ(second.TryLock(), TSingleInstance::Running);
    first.reset(); // the process ending drops the lock the same way
    // A guard that was told Running may try again, and gets the lock once the holder is gone.
    EXPECT_EQ(second.TryLock(), TSingleInstance::First);
}

// The data folder decides, not the runtime folder each start is shown: a later
// start finds the first instance's socket wherever that one is.
TEST(SingleInstance, StartsOnOneDataFolderMeetWhateverTheirRuntimeFolders)
{
    vdktest::TempDir data, runFirst, runSecond;
    auto first = std::make_unique<TSingleInstance>(data.path(), runFirst.path());
    TSingleInstance second(data.path(), runSecond.path());
    ASSERT_EQ(first->TryLock(), TSingleInstance::First);
    EXPECT_EQ(first->SocketPath(), runFirst.file("commands.sock"));
    ASSERT_EQ(second.TryLock(), TSingleInstance::Running);
    // The second guard was given runSecond but reports the path in runFirst, so its commands reach
    // the instance that holds the lock.
    EXPECT_EQ(second.SocketPath(), runFirst.file("commands.sock"));
    // In Qt's permission bits the two low hex digits are group and other, so masking with 0x0077
    // leaves zero only when neither has any access.
    EXPECT_EQ(QFileInfo(first->LockPath()).permissions() & 0x0077, 0) << "only the owner may read the lock";
    first.reset();
    ASSERT_EQ(second.TryLock(), TSingleInstance::First);
    // Having become the first instance, the same guard now names its own runtime folder.
    // SocketPath therefore depends on the last TryLock result.
    EXPECT_EQ(second.SocketPath(), runSecond.file("commands.sock"));
}

// Failed has to stay apart from Running: with no lock taken, there is no other instance to hand a
// command to. A folder that doesn't exist and an empty path both count as failures.
TEST(SingleInstance, MissingFolderIsAFailureNotARunningInstance)
{
    TSingleInstance guard(QStringLiteral("/nonexistent/vdk-test"));
    EXPECT_EQ(guard.TryLock(), TSingleInstance::Failed);
    EXPECT_FALSE(guard.ErrorString().isEmpty());
    EXPECT_EQ(TSingleInstance(QString()).TryLock(), TSingleInstance::Failed);
}

TEST(IpcFrames, RoundTripAndDamagedFrames)
{
    const vdkipc::TIpcMessage sent{vdkipc::cdCommandString, true, QString::fromUtf8("exectext:Grüße")};
    // Two frames back to back, as a stream may deliver them; the decoder has to find the border
    // between them.
    QByteArray buffer = vdkipc::EncodeMessage(sent) + vdkipc::EncodeMessage({vdkipc::cdClean, false, {}});
    vdkipc::TIpcMessage got;
    bool broken = false;
    // Seven bytes hold the four-byte length and only part of the four-byte code, so the frame
    // can't be decoded yet, but nothing in it is wrong.
    QByteArray partial = buffer.left(7);
    EXPECT_FALSE(vdkipc::DecodeMessage(partial, got, broken));
    EXPECT_FALSE(broken) << "an incomplete frame waits for more";
    // A successful decode takes its frame off the front of the buffer, so the same call repeated
    // reads the next one and the buffer ends up empty.
    ASSERT_TRUE(vdkipc::DecodeMessage(buffer, got, broken));
    EXPECT_EQ(got.Code, sent.Code);
    EXPECT_TRUE(got.HasText);
    EXPECT_EQ(got.Text, sent.Text);
    ASSERT_TRUE(vdkipc::DecodeMessage(buffer, got, broken));
    EXPECT_EQ(got.Code, quint32(vdkipc::cdClean));
    // The message object is reused, so the flag left over from the first frame must be
    // overwritten.
    EXPECT_FALSE(got.HasText);
    EXPECT_TRUE(buffer.isEmpty());

    // The size is passed explicitly because the bytes contain zeros, at which a plain C string
    // would end. The length 0x7fffffff must be rejected at once instead of waiting for data that
    // may never come.
    QByteArray huge("\x7f\xff\xff\xff\0\0\0\x01\x01", 9); // claims 2 GB
    EXPECT_FALSE(vdkipc::DecodeMessage(huge, got, broken));
    EXPECT_TRUE(broken);
    // The frame is complete, with length 2 and two bytes following, yet code and flag need five.
    // More input couldn't mend it, so it is broken and not merely partial.
    QByteArray shortFrame("\0\0\0\x02\0\0", 6); // shorter than code and flag
    EXPECT_FALSE(vdkipc::DecodeMessage(shortFrame, got, broken));
    EXPECT_TRUE(broken);
}

// Sends from a thread of its own: the sender blocks until the server, on this
// thread's event loop, has handled the message.
vdkipc::TSendResult SendAndServe(const QString& path, const vdkipc::TIpcMessage& message)
{
    // Atomic because the sender thread sets it while this thread polls it. The plain result is
    // read only after join, which makes the sender's write visible here.
    std::atomic<bool> done{false};
    vdkipc::TSendResult result = vdkipc::TSendResult::Failed;
    std::thread sender([&] {
        result = vdkipc::SendMessage(path, message, 5000);
        done = true;
    });
    vdktest::waitFor([&] { return done.load(); });
    sender.join();
    return result;
}

TEST(IpcServer, SameUserCommandsAreHandledBeforeTheAcknowledgement)
{
    vdktest::TempDir dir;
    const QString path = dir.file("commands.sock");
    TIpcServer server;
    QList<vdkipc::TIpcMessage> received;
    server.OnMessage = [&](const vdkipc::TIpcMessage& m) { received.append(m); };
    ASSERT_TRUE(server.Listen(path)) << qPrintable(server.ErrorString());

    const vdkipc::TIpcMessage messages[] = {
        {vdkipc::cdOpen, true, "/home/u/Phrases.vkp"},
        {vdkipc::cdCommandString, false, {}},
        {vdkipc::cdShutdown, false, {}},
    };
    // The list covers a message with text and two without, so the text flag is checked in both
    // states.
    for (const auto& m : messages) {
        EXPECT_EQ(SendAndServe(path, m), vdkipc::TSendResult::Handled) << m.Code;
        // No event loop runs between the sender's return and this check, so a server that
        // acknowledged before calling OnMessage could be caught here.
        ASSERT_FALSE(received.isEmpty()) << "handled before the sender returned: " << m.Code;
        EXPECT_EQ(received.last().Code, m.Code);
        EXPECT_EQ(received.last().HasText, m.HasText);
        EXPECT_EQ(received.last().Text, m.Text);
    }
    // The already-running notice is not waited for.
    EXPECT_EQ(SendAndServe(path, {vdkipc::cdAlreadyRunning, false, {}}), vdkipc::TSendResult::Handled);
    EXPECT_TRUE(vdktest::waitFor([&] { return received.last().Code == vdkipc::cdAlreadyRunning; }));
}

TEST(IpcServer, PeersOfAnotherUserAreRefused)
{
    vdktest::TempDir dir;
    const QString path = dir.file("commands.sock");
    TIpcServer server;
    int handled = 0;
    QList<qint64> refused;
    server.OnMessage = [&](const vdkipc::TIpcMessage&) { ++handled; };
    server.OnRefused = [&](qint64 uid) { refused.append(uid); };
    ASSERT_TRUE(server.Listen(path));

    // Starts at a value that is neither a user id nor the -1 used below, so a hook that is never
    // called can't pass for a real answer.
    qint64 realPeer = -2;
    // This first hook only listens in: it passes on what vdkipc::PeerUid reports, so the normal
    // check still decides.
    server.PeerUidOf = [&](qintptr fd) {
        realPeer = vdkipc::PeerUid(fd);
        return realPeer;
    };
    EXPECT_EQ(SendAndServe(path, {vdkipc::cdExecText, true, "{#run rm}"}), vdkipc::TSendResult::Handled);
    EXPECT_EQ(realPeer, qint64(::getuid())) << "the kernel's credentials of the connecting process";

    // Tries a neighbouring user id and -1, which matches no user. Each must be refused, reported
    // through OnRefused with that same id, and seen by the sender as Failed.
    for (qint64 stranger : {qint64(::getuid()) + 1, qint64(-1)}) {
        server.PeerUidOf = [stranger](qintptr) { return stranger; };
        EXPECT_EQ(SendAndServe(path, {vdkipc::cdExecText, true, "{#run rm}"}), vdkipc::TSendResult::Failed);
        ASSERT_FALSE(refused.isEmpty());
        EXPECT_EQ(refused.last(), stranger);
    }
    // Three messages were sent, but only the one from the test's own user may reach OnMessage.
    EXPECT_EQ(handled, 1);
}

// Opens an idle connection the way a stray process would; -1 when refused.
int IdleConnection(const QString& path)
{
    // Non-blocking, because the listener is served by this same thread: a connect that waited on a
    // full backlog would stop the loop that has to empty it. It fails at once instead, and the
    // caller gets -1.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Idle connections by the hundred, in a process short of open files, neither
// take the listener down nor keep a real command out; idle ones are closed.
TEST(IpcServer, IdleConnectionFloodLeavesTheSocketServing)
{
    vdktest::TempDir dir;
    const QString path = dir.file("commands.sock");
    rlimit old = {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    // Finds one more than the highest descriptor in use. RLIMIT_NOFILE bounds descriptor numbers,
    // not their count, so gaps lower down don't matter: with 11 as the highest, open is 12 and the
    // limit becomes 262.
    int open = 0;
    for (int fd = 0; fd < 4096; ++fd)
        if (::fcntl(fd, F_GETFD) != -1)
            open = fd + 1;
    rlimit low = old;
    // Both ends of each connection live in this process, so 200 accepted connections would need
    // 400 descriptors; 250 spare ones can't cover that.
    low.rlim_cur = rlim_t(open + 250);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);

    std::vector<int> idle;
    {
        TIpcServer server;
        server.IdleTimeoutMs = 500;
        QList<quint32> received;
        server.OnMessage = [&](const vdkipc::TIpcMessage& m) { received.append(m.Code); };
        ASSERT_TRUE(server.Listen(path));
        for (int i = 0; i < 200; ++i) {
            const int fd = IdleConnection(path);
            if (fd >= 0)
                idle.push_back(fd);
            // Lets the server accept in between, on every tenth round; otherwise the attempts
            // would only fill the backlog.
            if (i % 10 == 0)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        // Some attempts may be turned away, but enough must succeed for the flood to be a real
        // one.
        EXPECT_GT(idle.size(), size_t(100));
        EXPECT_LE(server.ConnectionCount(), server.MaxConnections);
        EXPECT_TRUE(server.IsListening());
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_EQ(SendAndServe(path, {vdkipc::cdShutdown, false, {}}), vdkipc::TSendResult::Handled);
        EXPECT_EQ(received, QList<quint32>{vdkipc::cdShutdown});
        // Connections that never send anything are closed after the time-out.
        EXPECT_TRUE(vdktest::waitFor([&] { return server.ConnectionCount() == 0; }, std::chrono::seconds(10)));
    }
    // The client ends stay open until the server is gone, so the count falling to zero above was
    // the server's doing and not a hang-up by the clients.
    for (int fd : idle)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &old);
}

// A failed accept (no open files left) keeps the listener: it serves again
// once files are free.
TEST(IpcServer, AcceptFailureKeepsListening)
{
    vdktest::TempDir dir;
    const QString path = dir.file("commands.sock");
    TIpcServer server;
    int handled = 0;
    server.OnMessage = [&](const vdkipc::TIpcMessage&) { ++handled; };
    ASSERT_TRUE(server.Listen(path));
    // The kernel completes this connect from the backlog, and no event loop has run since Listen,
    // so the connection is still waiting to be accepted.
    const int pending = IdleConnection(path);
    ASSERT_GE(pending, 0);
    rlimit old = {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    // Fill the table up to a limit just above what is open now.
    std::vector<int> filler;
    rlimit low = old;
    low.rlim_cur = 64;
    // dup returns the lowest free number, so going on until 63 comes back leaves 0 to 63 all
    // taken. With the limit then set to 64, the next descriptor would be number 64 and is refused.
    while (true) {
        const int fd = ::dup(0);
        if (fd < 0)
            break;
        filler.push_back(fd);
        if (fd >= 63)
            break;
    }
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(); // accept fails with EMFILE here
    // Descriptors and limit are given back before sending, since the sender's socket and the
    // accepted connection each need one.
    for (int fd : filler)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_TRUE(server.IsListening());
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(SendAndServe(path, {vdkipc::cdClean, false, {}}), vdkipc::TSendResult::Handled);
    // The pending connection never sends a frame, so only the cdClean message counts.
    EXPECT_EQ(handled, 1);
    ::close(pending);
}

TEST(IpcServer, NoServerMeansNoInstance)
{
    vdktest::TempDir dir;
    // With no socket at the path the result is NoInstance, distinct from Failed, which a refused
    // sender gets.
    EXPECT_EQ(vdkipc::SendMessage(dir.file("none.sock"), {vdkipc::cdOpen, true, "x"}),
              vdkipc::TSendResult::NoInstance);
}

} // namespace

// "-shutdown" ends the running instance: one that answers closes itself in
// order; one whose event loop never gets to the socket (a modal window the
// window manager keeps busy) is signalled, and gone within the deadline. The
// stand-in listens as the instance does, and never reads.
TEST(IpcServer, StopEndsAnInstanceWhoseLoopNeverAnswers)
{
    vdktest::TempDir dir;
    const QString answering = dir.file("answering.sock");
    TIpcServer server;
    int stops = 0;
    server.OnMessage = [&](const vdkipc::TIpcMessage& m) { stops += m.Code == vdkipc::cdShutdown; };
    ASSERT_TRUE(server.Listen(answering)) << qPrintable(server.ErrorString());
    std::atomic<bool> done{false};
    vdkipc::TSendResult result = vdkipc::TSendResult::Failed;
    // StopInstance blocks until it has its answer, so it runs on its own thread while this one
    // serves the socket.
    std::thread stopper([&] {
        result = vdkipc::StopInstance(answering, 5000, 5000);
        done = true;
    });
    vdktest::waitFor([&] { return done.load(); });
    stopper.join();
    EXPECT_EQ(result, vdkipc::TSendResult::Handled);
    EXPECT_EQ(stops, 1) << "the instance closes itself";

    const QString stuck = dir.file("stuck.sock");
    QProcess instance;
    // A separate process, because StopInstance ends it with a signal, which would otherwise hit
    // the test itself. Listening is enough for a connect to succeed; nothing is ever accepted or
    // read.
    instance.start(QStringLiteral("python3"),
                   {QStringLiteral("-c"),
                    QStringLiteral("import socket, sys, time\n"
                                   "s = socket.socket(socket.AF_UNIX)\n"
                                   "s.bind(sys.argv[1])\n"
                                   "s.listen()\n"
                                   "print('listening', flush=True)\n"
                                   "time.sleep(60)\n"),
                    stuck});
    // The line is printed only after listen(), and flushed because output to a pipe is buffered;
    // waiting for it keeps StopInstance from coming before the socket exists.
    ASSERT_TRUE(instance.waitForReadyRead(10000)) << "the stand-in listens";
    EXPECT_EQ(vdkipc::StopInstance(stuck, 300, 5000), vdkipc::TSendResult::Handled);
    EXPECT_TRUE(instance.waitForFinished(1000)) << "ended by the signal";
    // On Unix, QProcess reports death by a signal as CrashExit. The script's sleep of 60 seconds
    // outlasts the waits here, so it can't have ended by itself.
    EXPECT_EQ(instance.exitStatus(), QProcess::CrashExit);
}
