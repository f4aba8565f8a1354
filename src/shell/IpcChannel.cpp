#include "shell/IpcChannel.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QVariant>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int HeaderBytes = 4; // the length of what follows
constexpr int FixedBytes = 5;  // code and text flag
constexpr char AckByte = 0x06;

} // namespace

namespace vdkipc {

QByteArray EncodeMessage(const TIpcMessage& message)
{
    const QByteArray text = message.HasText ? message.Text.toUtf8() : QByteArray();
    QByteArray frame(HeaderBytes + FixedBytes, '\0');
    qToBigEndian<quint32>(quint32(FixedBytes + text.size()), frame.data());
    qToBigEndian<quint32>(message.Code, frame.data() + HeaderBytes);
    frame[HeaderBytes + 4] = message.HasText ? 1 : 0;
    return frame + text;
}

bool DecodeMessage(QByteArray& Buffer, TIpcMessage& Message, bool& Broken)
{
    Broken = false;
    if (Buffer.size() < HeaderBytes)
        return false;
    const quint32 length = qFromBigEndian<quint32>(Buffer.constData());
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

qint64 PeerUid(qintptr socketDescriptor)
{
    struct ucred cred = {};
    socklen_t size = sizeof(cred);
    if (socketDescriptor < 0
        || ::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0
        || size != sizeof(cred))
        return -1;
    return qint64(cred.uid);
}

TSendResult SendMessage(const QString& SocketPath, const TIpcMessage& Message, int TimeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(SocketPath);
    if (!socket.waitForConnected(3000))
        return TSendResult::NoInstance;
    socket.write(EncodeMessage(Message));
    if (!socket.waitForBytesWritten(5000))
        return TSendResult::Failed;
    if (Message.Code == cdAlreadyRunning)
        return TSendResult::Handled;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(TimeoutMs))
            return TSendResult::Failed;
    }
    char ack = 0;
    return socket.getChar(&ack) && ack == AckByte ? TSendResult::Handled : TSendResult::Failed;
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
    // Only the instance holding the lock gets here, so a socket file left
    // behind is a crashed instance's.
    QLocalServer::removeServer(SocketPath);
    fServer = new QLocalServer(this);
    fServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!fServer->listen(SocketPath)) {
        fError = fServer->errorString();
        delete fServer;
        fServer = nullptr;
        return false;
    }
    fPath = SocketPath;
    connect(fServer, &QLocalServer::newConnection, this, &TIpcServer::Accept);
    return true;
}

void TIpcServer::Close()
{
    if (!fServer)
        return;
    fServer->close();
    delete fServer;
    fServer = nullptr;
    QFile::remove(fPath);
    fPath.clear();
}

void TIpcServer::Accept()
{
    while (fServer && fServer->hasPendingConnections()) {
        QLocalSocket* socket = fServer->nextPendingConnection();
        const qint64 uid = PeerUidOf ? PeerUidOf(socket->socketDescriptor()) : -1;
        if (uid < 0 || uid != OwnUid) {
            if (OnRefused)
                OnRefused(uid);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0)
            Read(socket);
    }
}

void TIpcServer::Read(QLocalSocket* socket)
{
    QByteArray buffer = socket->property("vdkBuffer").toByteArray() + socket->readAll();
    vdkipc::TIpcMessage message;
    bool broken = false;
    QPointer<QLocalSocket> alive(socket);
    while (vdkipc::DecodeMessage(buffer, message, broken)) {
        if (OnMessage)
            OnMessage(message); // may run a dialog, during which the sender can go away
        if (!alive)
            return;
        if (message.Code != vdkipc::cdAlreadyRunning && socket->state() == QLocalSocket::ConnectedState) {
            socket->putChar(AckByte);
            socket->flush();
        }
    }
    if (broken) {
        socket->abort();
        return;
    }
    socket->setProperty("vdkBuffer", buffer);
}
