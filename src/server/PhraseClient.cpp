/*
 * Keeps a connection to the phrase server alive on a thread of its own. The run loop connects,
 * logs in, then repeats poll cycles that ask for rights, content and file state and carry out
 * queued commands; when a cycle ends the connection, it pauses and starts again. The protocol is
 * strictly question and answer, so each reply, with any line or block behind it, must be read
 * before the next command is sent. Wire errors travel as TWireError up to run. The link is called
 * on the thread that created the client, through fMain.
 */
#include "server/PhraseClient.h"

#include "core/Environment.h"
#include "core/Versions.h"
#include "server/ServerWire.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTcpSocket>

#include <memory>

namespace vdknet {

// The event stays set until Reset, so a Set that comes before the Wait is not lost.
void TManualEvent::Set()
{
    QMutexLocker lock(&fMutex);
    fSet = true;
    fCondition.wakeAll();
}

void TManualEvent::Reset()
{
    QMutexLocker lock(&fMutex);
    fSet = false;
}

// Returns whether the event is set, at once if it already is, otherwise after at most ms
// milliseconds. It does not reset the event. The loop is needed because a condition can wake
// without a Set.
bool TManualEvent::Wait(int ms)
{
    QDeadlineTimer deadline(ms);
    QMutexLocker lock(&fMutex);
    while (!fSet && !deadline.hasExpired())
        fCondition.wait(&fMutex, deadline);
    return fSet;
}

// fMain belongs to the thread that runs this constructor, and calls posted to it run there. That
// thread needs a running event loop to answer the client. The thread is started last, when the
// members are in place.
TPhraseClient::TPhraseClient(TClientSettings settings, IClientLink& link, TManualEvent& commandEvent)
    : fSettings(std::move(settings)), fLink(link), fCommandEvent(commandEvent), fMain(new QObject)
{
    start();
}

// The thread must have ended before fMain goes, since it posts to it. Reports still queued for
// fMain are dropped with it.
TPhraseClient::~TPhraseClient()
{
    Stop();
    delete fMain;
}

// To be called on the thread fMain lives in, since posted calls are delivered from here. The flag
// is set first, so that calls delivered from then on skip the link. Setting the event ends the
// wait in PollCycle. A second call, as from the destructor after an explicit Stop, finds the
// thread ended.
void TPhraseClient::Stop()
{
    fStopping = true;
    Terminate();
    fCommandEvent.Set();
    // The thread may be waiting for a call on this thread: those are answered
    // (empty, since the client is stopping) while waiting for it to end.
    while (!wait(5))
        QCoreApplication::sendPostedEvents(fMain, QEvent::MetaCall);
}

// Runs call on fMain's thread and waits for its result; the fallback is returned when the client
// is stopping. Calling it from fMain's own thread would deadlock, because the call blocks until
// that thread has served it.
template <typename T>
T TPhraseClient::OnMain(std::function<T()> call, T fallback)
{
    if (fStopping)
        return fallback;
    T result = fallback;
    QMetaObject::invokeMethod(
        fMain,
        [&] {
            // Checked again, as a stop may have begun while the call was queued. Capturing by
            // reference works because the caller stays blocked until this has run.
            if (!fStopping)
                result = call();
        },
        Qt::BlockingQueuedConnection);
    return result;
}

// Wraps the call to return a dummy bool, since OnMain keeps its result in a variable and void has
// none. It waits just as OnMain does.
void TPhraseClient::OnMainVoid(std::function<void()> call)
{
    OnMain<bool>(
        [&] {
            call();
            return true;
        },
        false);
}

// Everything is captured by value, because the call runs after this method has returned. The
// location is taken now, so it is the one at the time of the report.
void TPhraseClient::Report(int code, qint64 w, qint64 l)
{
    if (fStopping)
        return;
    const QString location = Location();
    IClientLink* link = &fLink;
    // Queued, not waited for: the statuses of one client arrive in the order sent.
    QMetaObject::invokeMethod(
        fMain,
        [this, link, code, w, l, location] {
            if (!fStopping)
                link->Status(code, w, l, location);
        },
        Qt::QueuedConnection);
}

void TPhraseClient::Log(const QString& line)
{
    OnMainVoid([&] { fLink.Log(line); });
}

namespace {

// What a socket error before the greeting means for the user.
TConnectFailure FailureOf(const QAbstractSocket& socket, bool tls)
{
    switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError: return TConnectFailure::Refused;
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::SocketAccessError: return TConnectFailure::Unreachable;
    case QAbstractSocket::SocketTimeoutError:
        // Still connected means that the TCP connection stood and the handshake went unanswered.
        // Without a connection the host itself did not answer.
        return socket.state() == QAbstractSocket::ConnectedState ? (tls ? TConnectFailure::NoTLS : TConnectFailure::Other)
                                                                 : TConnectFailure::Unreachable;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
    case QAbstractSocket::RemoteHostClosedError:
        // The handshake met a server that greets in plain text, or that hung up on it.
        return tls ? TConnectFailure::NoTLS : TConnectFailure::Other;
    default: return TConnectFailure::Other;
    }
}

} // namespace

// Returns once the socket has bytes and throws otherwise. The deadline starts anew with each call,
// so ReadTimeout limits the silence between pieces of data, not the length of a whole transfer.
// Bytes that came in before the server hung up are still delivered, as they are checked for first.
void TPhraseClient::WaitReadable(QTcpSocket& socket)
{
    // Short slices, so that a stop is noticed within one of them.
    QDeadlineTimer deadline(fSettings.Timing.ReadTimeout);
    while (socket.bytesAvailable() == 0) {
        if (Terminated())
            throw TWireError{QStringLiteral("stopped")};
        if (socket.state() != QAbstractSocket::ConnectedState)
            throw TWireError{QStringLiteral("Connection closed gracefully.")};
        if (deadline.hasExpired())
            throw TWireError{QStringLiteral("Read timed out.")};
        socket.waitForReadyRead(int(std::min<qint64>(50, std::max<qint64>(1, deadline.remainingTime()))));
    }
}

// Bytes received beyond the line stay in fBuffer for the next read. ReadExactly draws on the same
// buffer, so lines and binary blocks can follow each other directly.
QByteArray TPhraseClient::ReadLine(QTcpSocket& socket)
{
    for (;;) {
        bool tooLong = false;
        if (std::optional<QByteArray> line = TakeLine(fBuffer, tooLong))
            return *line;
        if (tooLong)
            throw TWireError{QStringLiteral("A line from the server is too long.")};
        WaitReadable(socket);
        fBuffer += socket.readAll();
    }
}

// Skips continuation lines and returns the code of the final line. That line is also stored in
// last when the caller needs more than the code, such as the version number behind it.
int TPhraseClient::ReadReply(QTcpSocket& socket, QByteArray* last)
{
    for (;;) {
        const QByteArray line = ReadLine(socket);
        const std::optional<TReplyLine> reply = ParseReplyLine(line);
        if (!reply)
            throw TWireError{QStringLiteral("The server's answer is no reply.")};
        if (!reply->Continues) {
            if (last)
                *last = line;
            return reply->Code;
        }
    }
}

// Uses what fBuffer already holds and reads just the rest: with 10 bytes buffered and 100 wanted,
// it asks the socket for 90. Anything beyond count stays buffered, and a count of 0 returns at
// once.
QByteArray TPhraseClient::ReadExactly(QTcpSocket& socket, qint64 count)
{
    while (fBuffer.size() < count) {
        WaitReadable(socket);
        fBuffer += socket.read(count - fBuffer.size());
    }
    QByteArray bytes = fBuffer.left(count);
    fBuffer.remove(0, count);
    return bytes;
}

// A block is a four-byte length followed by that many bytes. The length is checked before any
// content is read.
QByteArray TPhraseClient::ReadBlock(QTcpSocket& socket)
{
    const std::optional<qint32> length = BlockLength(ReadExactly(socket, 4));
    if (!length)
        throw TWireError{QStringLiteral("The server announced content of an impossible length.")};
    return ReadExactly(socket, *length);
}

void TPhraseClient::SendLine(QTcpSocket& socket, const QString& line)
{
    socket.write(WireLine(line));
    // waitForBytesWritten also returns false when there was nothing left to write, so it is a
    // timeout only if bytes are still pending.
    if (!socket.waitForBytesWritten(fSettings.Timing.ReadTimeout) && socket.bytesToWrite() > 0)
        throw TWireError{QStringLiteral("Write timed out.")};
}

// The type of socket decides between TLS and plain. Failures are thrown with the reason that run
// reports and uses to choose its pause.
bool TPhraseClient::ConnectAndGreet(QTcpSocket& socket)
{
    auto* tls = dynamic_cast<QSslSocket*>(&socket);
    if (tls) {
        // QueryPeer asks for the certificate without failing the handshake over its validity, so a
        // self-signed one gets as far as the comparison below, which decides.
        tls->setPeerVerifyMode(QSslSocket::QueryPeer);
        tls->connectToHostEncrypted(fSettings.Host, fSettings.Port);
        if (!tls->waitForEncrypted(std::max(fSettings.Timing.ConnectTimeout, 5000)))
            throw TWireError{QStringLiteral("TLS: ") + tls->errorString(), FailureOf(*tls, true)};
        // The certificate the user trusts for this server, and no other.
        const QList<QSslCertificate> trusted = QSslCertificate::fromData(fSettings.TrustedCertificate);
        if (trusted.isEmpty() || tls->peerCertificate() != trusted.first())
            throw TWireError{QStringLiteral("The server's certificate is not the one trusted for it."),
                             TConnectFailure::Untrusted};
    } else {
        socket.connectToHost(fSettings.Host, fSettings.Port);
        if (!socket.waitForConnected(fSettings.Timing.ConnectTimeout))
            throw TWireError{socket.errorString(), FailureOf(socket, false)};
    }
    // Bytes left from an earlier connection would otherwise be read as this one's greeting.
    fBuffer.clear();
    int greeting = 0;
    try {
        greeting = ReadReply(socket);
    } catch (const TWireError& e) {
        // A TLS server waits for a handshake that a plain client never
        // starts, and hangs up on it: silence or an end before the greeting.
        throw TWireError{e.Message, tls ? TConnectFailure::Other : TConnectFailure::TLSExpected};
    }
    if (greeting != 204)
        throw TWireError{QStringLiteral("Unexpected greeting %1").arg(greeting)};
    return true;
}

// Goes through version, password and identity in that order. On false the reason has been reported
// and the refusal's own pause taken; run adds its retry pause after that.
bool TPhraseClient::Login(QTcpSocket& socket)
{
    const TClientTiming& t = fSettings.Timing;
    SendLine(socket, QStringLiteral("VERSION %1 %2").arg(fSettings.ClientVersion, fSettings.Seat));
    const int version = ReadReply(socket);
    if (version == 200 || version == 238) {
        // These two codes are followed by a line with the server's version. It has to be read
        // here, or it would be taken for the reply to the next command.
        const QString serverVersion = QString::fromLatin1(ReadLine(socket)).trimmed();
        fVersioned = vdk::StrToVersion(3, serverVersion) >= VersionedUploadsSince;
        if (vdk::StrToVersion(3, serverVersion) < OldestServerVersion) {
            Report(status::ServerTooOld);
            SleepTerminable(t.RefusalPause);
            return false;
        }
    } else if (version == 237 || version == 239) {
        Report(version == 237 ? status::VersionRefused : status::VersionRefusedOther);
        SleepTerminable(t.RefusalPause);
        return false;
    } else {
        Report(status::LoginFailed);
        SleepTerminable(t.RetryRegister);
        return false;
    }

    SendLine(socket, QStringLiteral("PASSMODE"));
    const int passMode = ReadReply(socket);
    // 242 skips the password step. 241 asks the link for a password with manual false, and other
    // codes ask with manual true.
    if (passMode != 242) {
        fManualPass = passMode != 241;
        const bool manual = fManualPass;
        const bool plain = dynamic_cast<QSslSocket*>(&socket) == nullptr;
        QString password = OnMain<QString>([&] { return fLink.Password(manual); }, QString());
        // On an unencrypted connection the password is sent only if the link agrees. A refusal
        // empties it and ends like a missing password.
        if (!password.isEmpty() && plain && !OnMain<bool>([&] { return fLink.AllowPlainPassword(); }, false))
            password.clear();
        if (password.isEmpty()) {
            Report(status::NoPassword);
            SleepTerminable(t.RetryPassCancel);
            return false;
        }
        SendLine(socket, QStringLiteral("PASS ") + EncodePassword(password, fSettings.PasswordKey));
        if (ReadReply(socket) != 200) {
            // Login returns just false, so run picks up the reason from this field.
            fLoginFailure = TConnectFailure::WrongPassword;
            Report(status::PasswordRejected);
            SleepTerminable(t.RetryPass);
            return false;
        }
        // Done after the server has accepted the password, so a rejected one is not passed on for
        // keeping.
        if (!manual)
            OnMainVoid([&] { fLink.KeepPassword(password); });
    }

    SendLine(socket, QStringLiteral("HWID"));
    // Another answer is no failure: the login goes on without an identity.
    if (ReadReply(socket) == 200) {
        const QString identity = QString::fromLatin1(ReadLine(socket)).trimmed();
        OnMainVoid([&] { fLink.SetIdentity(identity); });
    }
    return true;
}

// Mode 1 takes the path from the server, mode 2 from the link. Returns false with empty content
// when the path is refused or empty, or the file cannot be opened.
bool TPhraseClient::ReadPathContent(QTcpSocket& socket, int mode, QByteArray& content)
{
    if (mode == 1)
        fFileName = vdk::ExpandEnvVars(QString::fromLatin1(ReadLine(socket)).trimmed());
    else
        fFileName = OnMain<QString>([&] { return fLink.OwnPath(); }, QString());
    fMode = mode;
    content.clear();
    // The check sees the path after its environment variables were expanded, the same text that is
    // opened below. While the client is stopping the fallback refuses it.
    if (mode == 1 && !OnMain<bool>([&] { return fLink.PathAllowed(fFileName); }, false)) {
        Log(QStringLiteral("The server named a path this program does not use: ") + fFileName);
        // RunCommand saves to fFileName in this mode, so the refused path must not stay there.
        // With an empty name an UPDATEFILE is refused instead.
        fFileName.clear();
        return false;
    }
    QFile file(fFileName);
    if (fFileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    content = file.readAll();
    return true;
}

// Mode 0 reads the content from the connection, the others from a file. If the file cannot be
// read, loadAfterFailedRead decides whether the link is given empty content or is not called.
// TransferEnded is reported either way.
void TPhraseClient::ReceiveContent(QTcpSocket& socket, int mode, bool loadAfterFailedRead, qint64 version)
{
    QByteArray content;
    bool read = true;
    if (mode == 0) {
        Report(status::TransferBegins);
        fMode = 0;
        content = ReadBlock(socket);
        // A server that names its versions names the one just sent; without
        // it the next poll asks for the content again.
        if (fVersioned && version <= 0)
            fMustReload = true;
    } else {
        // The path is read before the transfer is reported, so that a refused
        // path ends here as a failed read.
        Report(status::TransferBegins);
        read = ReadPathContent(socket, mode, content);
    }
    if (read || loadAfterFailedRead) {
        const bool reload = OnMain<bool>([&] { return fLink.LoadContent(content, mode == 0 ? version : 0); }, false);
        // The place where a pending reload is cleared. It stays set if the link asks for another,
        // or if a versioned server sent content without a version: then the next poll sends
        // GETFILE RELOAD.
        fMustReload = reload || (fVersioned && mode == 0 && version <= 0);
    }
    Report(status::TransferEnded);
}

// One round of questions, then a wait for commands. Drop makes run close the connection.
// Unexpected answers end the round, except to GETDOSTATS, where they are ignored.
TPhraseClient::TEnd TPhraseClient::PollCycle(QTcpSocket& socket)
{
    SendLine(socket, QStringLiteral("CANWRITE"));
    switch (ReadReply(socket)) {
    case 220: Report(status::CanWrite, 1); break;
    case 221: Report(status::CanWrite, 0); break;
    default: return TEnd::Drop;
    }
    SendLine(socket, QStringLiteral("CANCONFIG"));
    switch (ReadReply(socket)) {
    case 230: Report(status::CanConfig, 1); break;
    case 231: Report(status::CanConfig, 0); break;
    default: return TEnd::Drop;
    }
    SendLine(socket, QStringLiteral("GETDOSTATS"));
    switch (ReadReply(socket)) {
    case 200: Report(status::DoStats, 1); break;
    case 234: Report(status::DoStats, 0); break;
    default: break;
    }
    SendLine(socket, fMustReload ? QStringLiteral("GETFILE RELOAD") : QStringLiteral("GETFILE"));
    QByteArray replyLine;
    switch (ReadReply(socket, &replyLine)) {
    case 200: ReceiveContent(socket, 0, true, ReplyNumber(replyLine)); break;
    case 260: ReceiveContent(socket, 1); break;
    case 261: ReceiveContent(socket, 2); break;
    // 234 means nothing new since the last transfer, so the content in hand stays.
    case 234: break;
    default: return TEnd::Drop;
    }
    // Lock and write state are asked of the server only when it sent the content itself. Otherwise
    // the local file decides, and a missing file does not count as read-only.
    if (fMode == 0) {
        SendLine(socket, QStringLiteral("FILESTAT"));
        switch (ReadReply(socket)) {
        case 210: Report(status::FileState, 0, 0); break;
        case 211: Report(status::FileStateError); break;
        case 212: Report(status::FileState, 1, 0); break;
        case 214: {
            const QString user = QString::fromLatin1(ReadLine(socket)).trimmed();
            OnMainVoid([&] { fLink.SetBusyUser(user); });
            Report(status::FileState, 0, 1);
            break;
        }
        default: return TEnd::Drop;
        }
    } else {
        const QFileInfo info(fFileName);
        Report(status::FileState, info.exists() && !info.isWritable() ? 1 : 0, 0);
    }

    QString commands;
    // This wait is also the pause between polls; setting the event cuts it short. Stop sets it
    // too, hence the check for termination right after.
    if (fCommandEvent.Wait(fSettings.Timing.WaitTimeout))
        commands = OnMain<QString>([&] { return fLink.TakeCommands(); }, QString());
    if (Terminated())
        return TEnd::Drop;
    for (const QString& command : commands.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Not sent to the server: the client hangs up and stays away for SuspendTimeout. Commands
        // behind it in the same list are dropped.
        if (command.compare(QLatin1String("SUSPEND"), Qt::CaseInsensitive) == 0) {
            socket.abort();
            SleepTerminable(fSettings.Timing.SuspendTimeout);
            return TEnd::Drop;
        }
        if (RunCommand(socket, command) == TEnd::Drop)
            return TEnd::Drop;
    }
    return TEnd::Continue;
}

// UPDATEFILE is turned into an upload or a local save; other commands go to the server as they
// stand, and their answer is turned into a status. Refusals are reported and the connection goes
// on.
TPhraseClient::TEnd TPhraseClient::RunCommand(QTcpSocket& socket, const QString& command)
{
    QByteArray stream;
    const bool update = command.compare(QLatin1String("UPDATEFILE"), Qt::CaseInsensitive) == 0;
    if (update) {
        qint64 base = 0;
        const bool ok = OnMain<bool>([&] { return fLink.BuildContent(stream, base); }, false);
        // The content came from a file, so it is saved back to that file and the server is not
        // asked.
        if (fMode != 0 && !fFileName.isEmpty()) {
            if (ok) {
                QFile file(fFileName);
                if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(stream) == stream.size())
                    Report(status::Uploaded);
                else
                    Log(QStringLiteral("Failed to save file locally: ") + file.errorString());
            }
            return TEnd::Continue;
        }
        if (!ok || fMode != 0) {
            Report(status::UploadRefused);
            return TEnd::Continue;
        }
        Upload(socket, stream, base);
        return TEnd::Continue;
    }
    SendLine(socket, command);
    QByteArray replyLine;
    const int answer = ReadReply(socket, &replyLine);
    const bool tryMod = command.compare(QLatin1String("TRYFILEMOD"), Qt::CaseInsensitive) == 0;
    // The lock counts as given up whatever the server answers, so a later upload to an older
    // server takes it afresh.
    if (command.compare(QLatin1String("ENDFILEMOD"), Qt::CaseInsensitive) == 0)
        fHoldsLock = false;
    if (answer == 200) {
        if (command.compare(QLatin1String("GETFILE RELOAD"), Qt::CaseInsensitive) == 0) {
            ReceiveContent(socket, 0, true, ReplyNumber(replyLine));
        } else if (tryMod) {
            fHoldsLock = true;
            Report(status::LockGranted);
        }
    } else if (answer == 256) {
        Report(status::CommandRefused);
    } else if (answer == 260) {
        ReceiveContent(socket, 1);
    } else if (answer == 261) {
        ReceiveContent(socket, 2, false);
    } else if (tryMod) {
        Report(status::LockRefused);
    } else {
        Log(QStringLiteral("TCP Server Answer to %1: %2").arg(command).arg(answer));
    }
    return TEnd::Continue;
}

// Sends content made from version base. A versioned server is given that number along with the
// command; for an older one the lock and a fresh GETFILE take its place. Each refusal is reported
// as UploadRefused with a code.
void TPhraseClient::Upload(QTcpSocket& socket, const QByteArray& stream, qint64 base)
{
    QString line = QStringLiteral("UPDATEFILE");
    bool tookLock = false;
    if (fVersioned) {
        // Nothing was taken from this connection yet: the upload waits for
        // the content, is merged with it and then sent.
        if (base <= 0) {
            Report(status::UploadRefused, reply::Stale);
            return;
        }
        line += QLatin1Char(' ') + QString::number(base);
    } else {
        // An older server checks no version: the upload goes under the edit
        // lock, so that no other member's upload comes between, and only when
        // nothing arrived since this connection last received the content.
        if (!fHoldsLock) {
            SendLine(socket, QStringLiteral("TRYFILEMOD"));
            const int answer = ReadReply(socket);
            if (answer != 200) {
                Report(status::UploadRefused, answer);
                return;
            }
            // Remembers that the lock was taken just for this upload. One that was already held
            // through TRYFILEMOD is left in place afterwards.
            tookLock = true;
        }
        const auto release = [&] {
            if (tookLock) {
                SendLine(socket, QStringLiteral("ENDFILEMOD"));
                ReadReply(socket);
            }
        };
        // Used as a question: 234 means nothing newer has arrived. On 200 the content is already
        // on its way, so it must be received before anything else is sent, and the upload is
        // refused as stale.
        SendLine(socket, QStringLiteral("GETFILE"));
        const int answer = ReadReply(socket);
        if (answer != 234) {
            if (answer == 200)
                ReceiveContent(socket, 0);
            Report(status::UploadRefused, answer == 200 ? reply::Stale : answer);
            release();
            return;
        }
    }
    SendLine(socket, line);
    QByteArray replyLine;
    const int answer = ReadReply(socket, &replyLine);
    // The content goes out only after this go-ahead: first its length, then the bytes.
    if (answer == 200) {
        socket.write(BlockHeader(qint32(stream.size())));
        socket.write(stream);
        // The timeout applies to each wait, so a large upload may take longer in total as long as
        // bytes keep leaving.
        while (socket.bytesToWrite() > 0)
            if (!socket.waitForBytesWritten(fSettings.Timing.ReadTimeout))
                throw TWireError{QStringLiteral("Write timed out.")};
        qint64 version = 0;
        // A versioned server answers a second time once the content is stored, naming the new
        // version. If the number is missing, the next poll fetches the content again.
        if (fVersioned) {
            const int stored = ReadReply(socket, &replyLine);
            if (stored != reply::Stored) {
                Report(status::UploadRefused, stored);
                return;
            }
            version = ReplyNumber(replyLine);
            if (version <= 0)
                fMustReload = true;
        }
        Report(status::Uploaded, version);
    } else {
        if (answer == 256)
            Report(status::CommandRefused);
        else
            Log(QStringLiteral("TCP Server Answer to %1: %2").arg(line).arg(answer));
        Report(status::UploadRefused, answer);
    }
    if (tookLock) {
        SendLine(socket, QStringLiteral("ENDFILEMOD"));
        ReadReply(socket);
    }
}

// One pass of the outer loop is one connection attempt, from a new socket to the pause after it.
// The socket is created here so that it belongs to this thread.
void TPhraseClient::run()
{
    int failures = 0;
    while (!Terminated()) {
        std::unique_ptr<QTcpSocket> socket;
        if (fSettings.TrustedCertificate.isEmpty())
            socket = std::make_unique<QTcpSocket>();
        else
            socket = std::make_unique<QSslSocket>();
        // Set after one complete poll cycle. It separates a working connection that was lost from
        // an attempt that failed, even when the login had succeeded.
        bool polled = false;
        TConnectFailure failure = TConnectFailure::Other;
        try {
            ConnectAndGreet(*socket);
            Report(status::Connected);
            // State of the previous connection must not carry over: the new server may be of
            // another age, and a lock held before is not assumed.
            fFileName.clear();
            fMode = 0;
            fVersioned = false;
            fHoldsLock = false;
            fLoginFailure = TConnectFailure::Other;
            const bool loggedIn = Login(*socket);
            failure = fLoginFailure;
            if (loggedIn) {
                // Makes the first poll after each login ask for the whole content, even if the
                // server sees nothing new.
                fMustReload = true;
                try {
                    while (!Terminated() && socket->state() == QAbstractSocket::ConnectedState
                           && PollCycle(*socket) == TEnd::Continue) {
                        // Reported once per connection, after its first full cycle, with None in
                        // place of a failure.
                        if (!polled)
                            Report(status::ConnectFailed, int(TConnectFailure::None));
                        polled = true;
                    }
                } catch (const TWireError& e) {
                    if (!Terminated()) {
                        Report(status::CommunicationError);
                        Log(QStringLiteral("TCP Client Communication Error (Communication Loop): ") + e.Message);
                    }
                }
            }
        } catch (const TWireError& e) {
            failure = e.Failure;
            if (!Terminated()) {
                Report(status::LoginFailed);
                Log(QStringLiteral("TCP Client Communication Error (Main Loop): ") + e.Message);
            }
        }
        socket->abort();
        Report(status::Disconnected);
        if (Terminated())
            break;
        // A connection that worked was lost: the next attempt comes soon.
        // Attempts that fail in a row wait longer each time.
        failures = polled ? 0 : failures + 1;
        const TClientTiming& t = fSettings.Timing;
        const int pause = polled ? t.RetryConnect : RetryPause(t.RetryConnect, failures, failure, t.RetryConnectMax);
        if (!polled)
            Report(status::ConnectFailed, int(failure), pause);
        SleepTerminable(pause);
    }
}

} // namespace vdknet
