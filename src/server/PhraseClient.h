// The client of a phrase server, one per phrase file of the server kind: a
// worker thread that connects, logs in, polls the server for rights, content
// and lock state, and sends what the phrase file queued. Everything it asks of
// the file runs on the main thread (the worker waits for the answer); every
// event goes to the main thread as a numbered status, in the order sent.
#pragma once

#include "core/ThreadEx.h"
#include "server/ServerWire.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <functional>

class QTcpSocket;

namespace vdknet {

// The statuses the client reports, with the values the file's handlers use.
namespace status {
constexpr int Connected = 1224, Disconnected = 1225, CommunicationError = 1226, FileState = 1227,
              FileStateError = 1228, CanWrite = 1229, CanConfig = 1230, TransferBegins = 1231,
              TransferEnded = 1232, LoginFailed = 1236, ServerTooOld = 1237, CommandWaitFailed = 1238,
              VersionRefused = 1239, VersionRefusedOther = 1240, Uploaded = 1242, LockGranted = 1243,
              LockRefused = 1244, PasswordRejected = 1246, NoPassword = 1247, DoStats = 1249,
              CommandRefused = 1251,
              // An upload the server did not store (w: its answer, 0 when it was not sent):
              // the change stays not yet sent.
              UploadRefused = 1252,
              // An attempt failed (w: the TConnectFailure, l: ms until the next one).
              ConnectFailed = 1253;
}

// Milliseconds; config.xml section "Network" sets them.
struct TClientTiming {
    int ConnectTimeout = 1000;
    int ReadTimeout = 30000;
    int WaitTimeout = 1500;
    int RetryRegister = 5000;
    int RetryConnect = 2000;    // doubled after each failed attempt in a row (see RetryPause)
    int RetryConnectMax = 300000;
    int RetryPass = 500;
    int RetryPassCancel = 5000;
    int SuspendTimeout = 1500;
    int RefusalPause = 20000; // after the server refused this client's version
    bool WaitThreadsTerminate = true;
};

// What the client asks of its phrase file; called on the main thread.
class IClientLink {
public:
    virtual ~IClientLink() = default;
    // The queued commands, each ended by ";"; taking them empties the queue.
    virtual QString TakeCommands() = 0;
    // The content received and its version on the server (0 from a server
    // that names none); true asks for a full reload on the next poll.
    virtual bool LoadContent(const QByteArray& content, qint64 version) = 0;
    // The container of the current tree for an upload, and the server's
    // version it is based on (0 when no content was taken on this
    // connection); false when it could not be built.
    virtual bool BuildContent(QByteArray& content, qint64& base) = 0;
    // The password for this server (Manual: asked again for every connection);
    // empty when the user gave none.
    virtual QString Password(bool manual) = 0;
    virtual void KeepPassword(const QString& password) = 0;
    // The user agrees that the password goes over a connection without TLS.
    virtual bool AllowPlainPassword() = 0;
    virtual void SetIdentity(const QString& identity) = 0;
    virtual void SetBusyUser(const QString& user) = 0;
    // Path modes: the file's own local path (261); whether a path the server
    // named may be read and written (260).
    virtual QString OwnPath() = 0;
    virtual bool PathAllowed(const QString& path) = 0;
    virtual void Log(const QString& line) = 0;
    // A status of the connection to Location.
    virtual void Status(int code, qint64 wParam, qint64 lParam, const QString& location) = 0;
};

// A manual-reset event: Set wakes every waiter until Reset.
class TManualEvent {
public:
    void Set();
    void Reset();
    // True when set within Ms (at once when it already is).
    bool Wait(int ms);

private:
    QMutex fMutex;
    QWaitCondition fCondition;
    bool fSet = false;
};

struct TClientSettings {
    QString Host;
    quint16 Port = 1026;
    QString ClientVersion;      // "a.b.c"
    QString Seat;               // the user's name as the server shows it to others
    QString PasswordKey;        // the phrase files' password key, for the scrambled form
    QByteArray TrustedCertificate; // PEM: with it the connection is TLS and the server must show this certificate
    TClientTiming Timing;
};

class TPhraseClient : public TThreadEx {
public:
    // Link lives on the main thread and must outlive the client; the thread starts at once.
    TPhraseClient(TClientSettings settings, IClientLink& link, TManualEvent& commandEvent);
    ~TPhraseClient() override;

    QString Location() const { return fSettings.Host + QLatin1Char(':') + QString::number(fSettings.Port); }
    // Ends the thread; while waiting, the thread's calls into the link are answered empty.
    void Stop();

protected:
    void run() override;

private:
    struct TWireError {
        QString Message;
        TConnectFailure Failure = TConnectFailure::Other;
    };
    enum class TEnd { Continue, Drop };

    // Runs Call on the main thread and waits for it; the default once stopping.
    template <typename T>
    T OnMain(std::function<T()> call, T fallback);
    void OnMainVoid(std::function<void()> call);
    void Report(int code, qint64 w = 0, qint64 l = 0);
    void Log(const QString& line);

    bool ConnectAndGreet(QTcpSocket& socket);
    bool Login(QTcpSocket& socket);
    TEnd PollCycle(QTcpSocket& socket);
    TEnd RunCommand(QTcpSocket& socket, const QString& command);
    void Upload(QTcpSocket& socket, const QByteArray& stream, qint64 base);
    void ReceiveContent(QTcpSocket& socket, int mode, bool loadAfterFailedRead = true, qint64 version = 0);
    bool ReadPathContent(QTcpSocket& socket, int mode, QByteArray& content);

    void SendLine(QTcpSocket& socket, const QString& line);
    QByteArray ReadLine(QTcpSocket& socket);
    // The code of the next reply; Last gets its last line.
    int ReadReply(QTcpSocket& socket, QByteArray* last = nullptr);
    QByteArray ReadExactly(QTcpSocket& socket, qint64 count);
    QByteArray ReadBlock(QTcpSocket& socket);
    void WaitReadable(QTcpSocket& socket);

    TClientSettings fSettings;
    IClientLink& fLink;
    TManualEvent& fCommandEvent;
    QObject* fMain; // lives on the link's thread; the target of every call
    std::atomic<bool> fStopping{false};
    bool fMustReload = true;
    bool fManualPass = false;
    bool fVersioned = false; // the server checks each upload's base version
    bool fHoldsLock = false;
    TConnectFailure fLoginFailure = TConnectFailure::None;
    int fMode = 0; // 0 content on the wire, 1 a path the server named, 2 the file's own path
    QString fFileName;
    QByteArray fBuffer;
};

} // namespace vdknet
