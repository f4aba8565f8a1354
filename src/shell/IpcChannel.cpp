/*
 * Carries commands between instances run by one user over a local socket, and ends a running
 * instance on request. A client writes one length-prefixed frame and, except for cdAlreadyRunning,
 * waits for a byte that the server sends once its handler has returned. On the server, Accept
 * admits connections of the same user, Read decodes whole frames and Drop ends connections. A
 * handler may run an event loop, so these methods can be entered again meanwhile; the busy mark on
 * a peer guards against that.
 */
#include "shell/IpcChannel.h"

#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>
#include <QVariant>
#include <QtEndian>

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <optional>
#include <utility>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int HeaderBytes = 4; // the length of what follows
constexpr int FixedBytes = 5;  // code and text flag
constexpr char AckByte = 0x06;

} // namespace

namespace vdkipc {

// The length leaves out its own four bytes: a code with the text "abc" gives a length of 8 and a
// frame of 12 bytes. The flag tells an empty text from none, since both frames are nine bytes
// long.
QByteArray EncodeMessage(const TIpcMessage& message)
{
    const QByteArray text = message.HasText ? message.Text.toUtf8() : QByteArray();
    QByteArray frame(HeaderBytes + FixedBytes, '\0');
    qToBigEndian<quint32>(quint32(FixedBytes + text.size()), frame.data());
    qToBigEndian<quint32>(message.Code, frame.data() + HeaderBytes);
    frame[HeaderBytes + 4] = message.HasText ? 1 : 0;
    return frame + text;
}

// Takes one frame off the front of Buffer. False without Broken means the frame is incomplete and
// Buffer is untouched, so the caller adds bytes and calls again; after Broken the stream cannot be
// followed any further.
bool DecodeMessage(QByteArray& Buffer, TIpcMessage& Message, bool& Broken)
{
    Broken = false;
    if (Buffer.size() < HeaderBytes)
        return false;
    const quint32 length = qFromBigEndian<quint32>(Buffer.constData());
    // Judged from the header alone, so an oversized frame is refused without waiting for its
    // bytes. The lower bound is tested first because 3 minus 5 would wrap round to a huge unsigned
    // number.
    if (length < quint32(FixedBytes) || length - FixedBytes > MaxTextBytes) {
        Broken = true;
        return false;
    }
    if (quint32(Buffer.size()) - HeaderBytes < length)
        return false;
    const char* p = Buffer.constData() + HeaderBytes;
    Message.Code = qFromBigEndian<quint32>(p);
    const char flag = p[4];
    if (flag != 0 && flag != 1) {
        Broken = true;
        return false;
    }
    Message.HasText = flag == 1;
    Message.Text = QString::fromUtf8(p + FixedBytes, qsizetype(length - FixedBytes));
    Buffer.remove(0, HeaderBytes + qsizetype(length));
    return true;
}

namespace {

std::optional<ucred> PeerCredentials(qintptr socketDescriptor)
{
    struct ucred cred = {};
    socklen_t size = sizeof(cred);
    if (socketDescriptor < 0
        || ::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0
        || size != sizeof(cred))
        return std::nullopt;
    return cred;
}

// Gone, or a zombie its parent has not collected yet.
bool ProcessEnded(pid_t pid)
{
    // Signal 0 sends nothing and only tests the process; an error other than ESRCH, such as EPERM,
    // means it still exists.
    if (::kill(pid, 0) != 0)
        return errno == ESRCH;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The line looks like "123 (name) S 1". The name may itself hold brackets and blanks, so the
    // state letter is counted from the last closing bracket.
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line.at(close + 2) == 'Z';
}

} // namespace

qint64 PeerUid(qintptr socketDescriptor)
{
    const std::optional<ucred> cred = PeerCredentials(socketDescriptor);
    return cred ? qint64(cred->uid) : -1;
}

qint64 PeerPid(qintptr socketDescriptor)
{
    const std::optional<ucred> cred = PeerCredentials(socketDescriptor);
    return cred && cred->pid > 0 ? qint64(cred->pid) : -1;
}

// Handled means the other side's handler has returned, so TimeoutMs has to cover the whole run of
// the command, including a dialog it may open.
TSendResult SendMessage(const QString& SocketPath, const TIpcMessage& Message, int TimeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(SocketPath);
    if (!socket.waitForConnected(3000))
        return TSendResult::NoInstance;
    socket.write(EncodeMessage(Message));
    if (!socket.waitForBytesWritten(5000))
        return TSendResult::Failed;
    // The server does not acknowledge this code; waiting would end in a timeout and a false
    // failure.
    if (Message.Code == cdAlreadyRunning)
        return TSendResult::Handled;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(TimeoutMs))
            return TSendResult::Failed;
    }
    char ack = 0;
    return socket.getChar(&ack) && ack == AckByte ? TSendResult::Handled : TSendResult::Failed;
}

// Asks first, then forces: without an acknowledgement within the time allowed, the process gets
// SIGTERM and is watched for up to EndMs. After an acknowledgement the process may still be
// running when this returns.
TSendResult StopInstance(const QString& SocketPath, int AnswerMs, int EndMs)
{
    QLocalSocket socket;
    socket.connectToServer(SocketPath);
    if (!socket.waitForConnected(3000))
        return TSendResult::NoInstance;
    // The kernel's word on who listens, taken before anything is sent.
    const qint64 pid = PeerUid(socket.socketDescriptor()) == qint64(::getuid()) ? PeerPid(socket.socketDescriptor()) : -1;
    TIpcMessage message;
    message.Code = cdShutdown;
    socket.write(EncodeMessage(message));
    if (socket.waitForBytesWritten(AnswerMs)) {
        QElapsedTimer answer;
        answer.start();
        // Waits only for what is left: with an AnswerMs of 2000 and 1500 gone, 500. The floor of 1
        // keeps the argument from reaching -1, which Qt takes as no time limit.
        while (socket.bytesAvailable() < 1 && socket.waitForReadyRead(int(std::max<qint64>(1, AnswerMs - answer.elapsed()))))
            ;
        char ack = 0;
        if (socket.bytesAvailable() > 0 && socket.getChar(&ack) && ack == AckByte)
            return TSendResult::Handled;
    }
    // The pid is -1 when the listener's user differs or is unknown, and kill with -1 would signal
    // every process this user may signal. The own pid is left out so the caller does not end
    // itself.
    if (pid <= 0 || pid == qint64(::getpid()))
        return TSendResult::Failed;
    ::kill(pid_t(pid), SIGTERM);
    QElapsedTimer ending;
    ending.start();
    while (!ProcessEnded(pid_t(pid))) {
        if (ending.elapsed() > EndMs)
            return TSendResult::Failed;
        QThread::msleep(50);
    }
    return TSendResult::Handled;
}

} // namespace vdkipc

TIpcServer::TIpcServer(QObject* parent)
    : QObject(parent)
    , OwnUid(qint64(::getuid()))
{
}

TIpcServer::~TIpcServer()
{
    Close();
}

bool TIpcServer::Listen(const QString& SocketPath)
{
    Close();
    const QByteArray path = QFile::encodeName(SocketPath);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // Counted in encoded bytes, with one left for the terminating zero: a sun_path of 108 bytes
    // takes a path of at most 107.
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path)) {
        fError = QStringLiteral("The socket path is empty or too long: %1").arg(SocketPath);
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        fError = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Only the instance holding the lock gets here, so a socket file left
    // behind is a crashed instance's. The socket is made private before it
    // listens, so no other user can connect in between.
    ::unlink(path.constData());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0
        || ::chmod(path.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        // Read before close and unlink, which may overwrite errno.
        fError = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        ::unlink(path.constData());
        return false;
    }
    fListener = fd;
    fPath = SocketPath;
    fNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(fNotifier, &QSocketNotifier::activated, this, &TIpcServer::Accept);
    fRetry = new QTimer(this);
    fRetry->setSingleShot(true);
    connect(fRetry, &QTimer::timeout, this, [this] {
        if (fNotifier)
            fNotifier->setEnabled(true);
        Accept();
    });
    return true;
}

void TIpcServer::Close()
{
    // A peer whose command is being handled is only let go here: Read finds
    // it gone when the handler returns.
    for (const TPeer& peer : std::exchange(fPeers, {})) {
        // Cut off first, because abort can emit disconnected and lead back into Drop. Deletion is
        // deferred since a handler called from Read may be what closes the server.
        peer.Socket->disconnect(this);
        peer.Socket->abort();
        peer.Socket->deleteLater();
    }
    if (fListener < 0)
        return;
    delete fNotifier;
    fNotifier = nullptr;
    delete fRetry;
    fRetry = nullptr;
    ::close(fListener);
    fListener = -1;
    QFile::remove(fPath);
    fPath.clear();
}

// Peers are appended as they arrive, so the longest connected one that is not busy goes. When all
// are busy none does, which is why Accept checks the count again.
void TIpcServer::MakeRoom()
{
    if (int(fPeers.size()) < MaxConnections)
        return;
    for (const TPeer& peer : fPeers)
        if (!peer.Busy) {
            Drop(peer.Socket);
            return;
        }
}

void TIpcServer::Accept()
{
    // Tested on each round because Read below can run a handler that closes the server.
    while (fListener >= 0) {
        MakeRoom();
        if (int(fPeers.size()) >= MaxConnections) {
            // Every connection has a command in hand: the rest wait in the backlog.
            fNotifier->setEnabled(false);
            fRetry->start(100);
            return;
        }
        const int fd = ::accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of open files or memory: the listener stays, and accepting
                // resumes once idle connections have been closed.
                fNotifier->setEnabled(false);
                fRetry->start(200);
            }
            return;
        }
        // With PeerUidOf unset or no credentials to be had, the uid is -1 and the connection is
        // refused before anything is read from it.
        const qint64 uid = PeerUidOf ? PeerUidOf(fd) : -1;
        if (uid < 0 || uid != OwnUid) {
            if (OnRefused)
                OnRefused(uid);
            ::close(fd);
            continue;
        }
        auto* socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
            ::close(fd);
            delete socket;
            continue;
        }
        // Deleted with its socket. Partial data does not restart it, so a frame has to be complete
        // within IdleTimeoutMs of the connection or of the last handled command.
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, this, [this, socket] { Drop(socket); });
        fPeers.push_back({socket, idle, false});
        idle->start(IdleTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { Drop(socket); });
        if (socket->bytesAvailable() > 0)
            Read(socket);
    }
}

void TIpcServer::Drop(QLocalSocket* socket)
{
    const auto it = std::find_if(fPeers.begin(), fPeers.end(), [socket](const TPeer& p) { return p.Socket == socket; });
    if (it == fPeers.end())
        return;
    if (it->Busy) {
        // A command of this peer is being handled further up the stack: only
        // the wait for it ends here; Read drops the socket afterwards.
        it->Idle->stop();
        socket->setProperty("vdkDrop", true);
        return;
    }
    fPeers.erase(it);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void TIpcServer::Read(QLocalSocket* socket)
{
    // Looked up anew each time: while a handler runs, peers may join or leave fPeers, and a kept
    // iterator would go stale.
    const auto find = [this, socket] {
        return std::find_if(fPeers.begin(), fPeers.end(), [socket](const TPeer& p) { return p.Socket == socket; });
    };
    // Data arriving for a busy peer stays in the socket until the outer call collects it after its
    // handler, so one peer's commands never overlap.
    if (find() == fPeers.end() || find()->Busy)
        return;
    QByteArray buffer = socket->property("vdkBuffer").toByteArray() + socket->readAll();
    vdkipc::TIpcMessage message;
    bool broken = false;
    while (vdkipc::DecodeMessage(buffer, message, broken)) {
        find()->Busy = true;
        find()->Idle->stop();
        if (OnMessage)
            OnMessage(message); // may run a dialog, during which the sender can go away
        const auto peer = find();
        if (peer == fPeers.end())
            return; // the server was closed meanwhile
        // Cleared before Drop, which would otherwise only mark the peer again and leave it in the
        // list.
        peer->Busy = false;
        if (socket->property("vdkDrop").toBool() || socket->state() != QLocalSocket::ConnectedState) {
            Drop(socket);
            return;
        }
        if (message.Code != vdkipc::cdAlreadyRunning) {
            socket->putChar(AckByte);
            socket->flush();
        }
        peer->Idle->start(IdleTimeoutMs);
        buffer += socket->readAll(); // what came while the handler ran
    }
    if (broken) {
        Drop(socket);
        return;
    }
    // Keeps the start of an unfinished frame for the next call, which puts the new bytes behind
    // it.
    socket->setProperty("vdkBuffer", buffer);
}
