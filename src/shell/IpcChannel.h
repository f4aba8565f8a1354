// The channel through which a later instance, a link or a mail add-in drives
// the running program: a local socket in the user's private runtime folder that
// serves only processes of the same user. One framed message per command; the
// sender waits for the acknowledgement, which comes once the command was handled.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <vector>
#include <sys/types.h>

class QLocalSocket;
class QSocketNotifier;
class QTimer;

namespace vdkipc {

// Command codes of a message.
enum : quint32 {
    cdImport = 1,
    cdOpen = 2,
    cdAddRun = 3,
    cdAddFolder = 4,
    cdEmbFile = 5,
    cdExecText = 6,
    cdClean = 7,
    cdClose = 8,
    cdCommandString = 9,
    cdMailData = 10,
    cdMailLog = 11,
    // A later instance's "-shutdown" (the window-close message).
    cdShutdown = 0x0010,
    // A later instance started without anything to forward; not acknowledged.
    cdAlreadyRunning = 1058,
};

// Longest text accepted in one message; longer frames end the connection.
constexpr quint32 MaxTextBytes = 4u * 1024u * 1024u;

struct TIpcMessage {
    quint32 Code = 0;
    bool HasText = false; // false: the sender gave no text at all
    QString Text;
};

QByteArray EncodeMessage(const TIpcMessage& message);
// Takes one whole frame off the front of Buffer; false while it is incomplete.
// Sets Broken (and returns false) for a frame that cannot be valid.
bool DecodeMessage(QByteArray& Buffer, TIpcMessage& Message, bool& Broken);

// The user id of the process at the other end of a connected local socket; -1 when unknown.
qint64 PeerUid(qintptr socketDescriptor);
// Its process id; -1 when unknown.
qint64 PeerPid(qintptr socketDescriptor);

enum class TSendResult { Handled, NoInstance, Failed };

// Sends one message to the instance listening on SocketPath and, unless it is
// the already-running notice, waits up to TimeoutMs for it to be handled.
TSendResult SendMessage(const QString& SocketPath, const TIpcMessage& Message, int TimeoutMs = 120000);

// Asks the instance listening on SocketPath to close. One that does not
// confirm within AnswerMs (its event loop held up) is sent SIGTERM, which it
// obeys even then; Handled once it confirmed, or ended within EndMs after the
// signal. Only a process of this user, as the kernel names the socket's peer,
// is signalled.
TSendResult StopInstance(const QString& SocketPath, int AnswerMs = 3000, int EndMs = 10000);

} // namespace vdkipc

class TIpcServer : public QObject {
public:
    explicit TIpcServer(QObject* parent = nullptr);
    ~TIpcServer() override;

    // Listens on SocketPath (a stale socket file there is replaced); false with ErrorString on failure.
    bool Listen(const QString& SocketPath);
    void Close();
    QString ErrorString() const { return fError; }

    // Called for each message of a peer of this user, on the server's thread.
    std::function<void(const vdkipc::TIpcMessage&)> OnMessage;
    // A connection was refused: the peer's uid (-1 unknown).
    std::function<void(qint64 uid)> OnRefused;
    // Where the peer's user id comes from; tests put a fake here.
    std::function<qint64(qintptr socketDescriptor)> PeerUidOf = vdkipc::PeerUid;
    qint64 OwnUid;

    // A connection that sends no whole message for this long is closed, so that
    // idle peers cannot use up the process's open files.
    int IdleTimeoutMs = 10000;
    // Connections served at once; a newer one pushes out the oldest that is
    // waiting for input (one whose command is being handled stays).
    int MaxConnections = 32;
    int ConnectionCount() const { return int(fPeers.size()); }
    bool IsListening() const { return fListener >= 0; }

private:
    struct TPeer {
        QLocalSocket* Socket;
        QTimer* Idle;
        bool Busy = false;
    };

    void Accept();
    void Read(QLocalSocket* socket);
    void Drop(QLocalSocket* socket);
    void MakeRoom();

    int fListener = -1;
    QSocketNotifier* fNotifier = nullptr;
    QTimer* fRetry = nullptr;
    std::vector<TPeer> fPeers; // oldest first
    QString fPath;
    QString fError;
};
