#include "server/PhraseServer.h"

#include "core/AtomicSave.h"
#include "core/BuiltInKeys.h"
#include "server/ServerWire.h"
#include "server/UploadSpool.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QSettings>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/ioctl.h>
#include <sys/resource.h>

namespace {

QStringList ListSetting(const QSettings& ini, const QString& key)
{
    QStringList list;
    const QVariant value = ini.value(key);
    const QStringList raw = value.typeId() == QMetaType::QStringList ? value.toStringList()
                                                                    : value.toString().split(QLatin1Char(','));
    for (const QString& item : raw)
        if (!item.trimmed().isEmpty())
            list << item.trimmed();
    return list;
}

QByteArray Digest(const QByteArray& salt, const QString& password)
{
    return QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256);
}

} // namespace

// Bounds on what one connection holds, so that the whole server's memory is
// bounded by the connection limit: bytes taken from the socket at a time,
// replies waiting to go out before further commands are read, and the piece
// of the served file read for a GETFILE at a time.
constexpr qint64 ReadChunk = 32 * 1024;
// An upload's block is taken in larger pieces: fewer turns of the event loop.
constexpr qint64 UploadChunk = 256 * 1024;
constexpr qint64 SendWindow = 64 * 1024;
// A person types the password while the connection waits for it.
constexpr qint64 PasswordWaitMs = 120 * 1000;
// An upload or a download may take its time, but moves: at least this many
// bytes a second after a start-up grace, and never a minute without progress.
constexpr qint64 MinTransferRate = 64 * 1024;
constexpr qint64 TransferGraceMs = 30 * 1000;
constexpr qint64 StallMs = 60 * 1000;
constexpr int AcceptBatch = 16;
// A logged-in connection gives way to a newcomer only after this much
// silence: the program polls every 1.5 s, so a member's connection is not
// silent this long.
constexpr qint64 GiveWaySilenceMs = 5 * 1000;
// Wrong passwords from one address are answered ever later: the first at
// once, then after 50 ms, doubling up to 2 s a try. A burst ends after this
// much quiet; it is logged then, in one line, and the address starts afresh.
constexpr qint64 PasswordStepMs = 50;
constexpr qint64 PasswordStepMaxMs = 2000;
constexpr qint64 GuessingQuietMs = 3000;

// One client's connection: reads its command lines (and the block after an
// accepted UPDATEFILE, spooled to disk) and answers them in order.
class TServerConnection : public QObject {
public:
    TServerConnection(TPhraseServer& server, QTcpSocket* socket)
        : QObject(&server), fServer(server), fSocket(socket)
    {
        fSocket->setParent(this);
        fSocket->setReadBufferSize(ReadChunk);
        // Replies are short and awaited one by one: none waits for the client's delayed ACK.
        fSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(fSocket, &QTcpSocket::readyRead, this, &TServerConnection::Read);
        connect(fSocket, &QTcpSocket::bytesWritten, this, &TServerConnection::Written);
        connect(fSocket, &QTcpSocket::disconnected, this, [this] {
            fGone = true;
            if (Transferring() && !fSending)
                Read();
            else
                fServer.Dropped(this);
        });
        fPeerAddress = fSocket->peerAddress();
        fPeer = fPeerAddress.toString();
        fAccepted = fLastCommand = fServer.Now();
        const int greeting = fServer.Faults.GreetingCode;
        Send(vdknet::Reply(greeting, QStringLiteral("Vondraskellin phrase server ready")));
    }

    QString User() const { return fUser.isEmpty() ? fPeer : fUser; }
    const QHostAddress& PeerAddress() const { return fPeerAddress; }
    qint64 Accepted() const { return fAccepted; }
    // Whether the client has said anything yet, read here or still in the kernel.
    bool Spoke() const { return fVersionDone || Unread(); }
    // An upload accepted, coming in or being stored: never cut to make room.
    bool Uploading() const { return fBlockLength >= 0 || fAwaitBlock || fStoring; }
    // Bytes the client sent that no command was taken from yet.
    bool Unread() const
    {
        int pending = 0;
        return !fBuffer.isEmpty() || fSocket->bytesAvailable() > 0
               || (::ioctl(int(fSocket->socketDescriptor()), FIONREAD, &pending) == 0 && pending > 0);
    }
    bool HoldsLock() const { return fServer.fLockHolder == this; }
    // An upload or a download under way, an accepted upload's block awaited, or one being stored.
    bool Transferring() const { return fBlockLength >= 0 || fAwaitBlock || fSending || fStoring; }
    // When the last command line came, on the server's clock.
    qint64 LastCommand() const { return fLastCommand; }
    // When the client last did anything: sent a command, or took a piece of its download.
    qint64 LastActivity() const { return fSending ? std::max(fLastCommand, fTransferProgress) : fLastCommand; }
    // A logged-in connection that may be closed to make room at Now: it
    // holds no lock, moves nothing and has said nothing for a while.
    bool MayGiveWay(qint64 now) const
    {
        return LoggedIn() && !HoldsLock() && !Transferring() && now - fLastCommand >= GiveWaySilenceMs && !Unread();
    }
    bool ReadOnly() const
    {
        const TServerConfig& c = fServer.fConfig;
        return c.AllReadOnly || c.ReadOnlyUsers.contains(fUser, Qt::CaseInsensitive);
    }
    bool LoggedIn() const { return fVersionDone && (fServer.fConfig.PassMode == 242 || fPassed); }

    // Why the connection has overstayed at Now; empty while it has not.
    QString Overstayed(qint64 now) const
    {
        const TServerConfig& c = fServer.fConfig;
        const qint64 slow = qint64(c.LoginTimeout) * 1000;
        if (!LoggedIn()) {
            if (now - fAccepted > (fAwaitingPassword ? PasswordWaitMs : slow))
                return QStringLiteral("not logged in in time");
        } else if (!Transferring()) {
            const bool holder = HoldsLock();
            if (now - fLastCommand > qint64(holder ? c.LockIdleTimeout : c.IdleTimeout) * 1000)
                return holder ? QStringLiteral("idle while holding the edit lock") : QStringLiteral("idle");
        }
        if (fPartialSince >= 0 && now - fPartialSince > slow)
            return QStringLiteral("a command line came too slowly");
        if (fTransferStart >= 0) {
            const qint64 allowed = TransferGraceMs + fTransferLength * 1000 / MinTransferRate;
            if (now - fTransferStart > allowed || now - fTransferProgress > StallMs)
                return fSending ? QStringLiteral("the download is too slow") : QStringLiteral("the upload is too slow");
        }
        return {};
    }

    // Why empty: not logged (the caller counts it).
    void Close(const QString& why)
    {
        if (fClosed)
            return;
        fClosed = true;
        if (!why.isEmpty())
            fServer.Log(QStringLiteral("%1 (%2): connection closed: %3").arg(User(), fPeer, why));
        EndUpload();
        fSocket->abort();
        fServer.Dropped(this);
    }

private:
    void Send(const QByteArray& bytes)
    {
        if (!fGone)
            fSocket->write(bytes);
    }
    void Answer(int code, const QString& text) { Send(vdknet::Reply(code, text)); }

    // Further commands wait while a download goes out or the client has not
    // taken its replies: what it sends meanwhile stays in the kernel.
    bool Busy() const { return fSending || fStoring || fCheckingPassword || fSocket->bytesToWrite() > SendWindow; }

    void Written()
    {
        fTransferProgress = fServer.Now();
        if (fSending)
            PumpContent();
        if (!Busy())
            Read();
    }

    void Read()
    {
        bool tookLine = false;
        while (!fClosed && !Busy()) {
            if (fBlockLength >= 0 || fAwaitBlock) {
                if (!ReadBlock())
                    break;
                continue;
            }
            bool tooLong = false;
            const std::optional<QByteArray> line = vdknet::TakeLine(fBuffer, tooLong);
            if (tooLong) {
                Close(QStringLiteral("line too long"));
                return;
            }
            if (!line) {
                const QByteArray more = fSocket->read(ReadChunk);
                if (more.isEmpty())
                    break;
                fBuffer += more;
                continue;
            }
            tookLine = true;
            fLastCommand = fServer.Now();
            Command(QString::fromLatin1(*line).trimmed());
            // An accepted upload's block is due now: it has the time of a transfer.
            if (fAwaitBlock && fTransferStart < 0) {
                fTransferStart = fTransferProgress = fServer.Now();
                fTransferLength = 0;
            }
        }
        if (fClosed)
            return;
        // A client that closed its end right after an upload still has it
        // stored: what it sent is taken in first, then the connection goes.
        // Anything else ends with the client's end.
        if (fGone && !fStoring && ((fBlockLength < 0 && !fAwaitBlock) || fSocket->bytesAvailable() == 0)) {
            fServer.Dropped(this);
            return;
        }
        // A line begun and not ended: it has its time from its first byte.
        if (fBuffer.isEmpty() || fBlockLength >= 0 || fAwaitBlock)
            fPartialSince = -1;
        else if (fPartialSince < 0 || tookLine)
            fPartialSince = fServer.Now();
    }

    // The block of an accepted upload, handed to the spool as it comes;
    // false while more is to come, and while it is stored.
    bool ReadBlock()
    {
        if (fBlockLength < 0) {
            if (fBuffer.size() < 4)
                fBuffer += fSocket->read(4 - fBuffer.size());
            if (fBuffer.size() < 4)
                return false;
            const std::optional<qint32> length = vdknet::BlockLength(fBuffer.left(4));
            fBuffer.remove(0, 4);
            if (!length || *length == 0) {
                Close(QStringLiteral("upload with a bad length"));
                return false;
            }
            try {
                fSpool = std::make_unique<TUploadSpool>(fServer.fConfig.FilePath, 0600, this, [this] { SpoolWoke(); });
            } catch (const std::exception& e) {
                fServer.Log(QStringLiteral("No room for an upload: ") + QString::fromUtf8(e.what()));
                Close(QStringLiteral("the upload could not be stored"));
                return false;
            }
            fBlockLength = *length;
            fReceived = 0;
            fTransferLength = fBlockLength;
            fTransferStart = fTransferProgress = fServer.Now();
            fSocket->setReadBufferSize(UploadChunk);
        }
        if (fReceived < fBlockLength && !fBuffer.isEmpty()) {
            const qint64 take = std::min<qint64>(fBuffer.size(), fBlockLength - fReceived);
            fSpool->Append(fBuffer.left(take));
            fBuffer.remove(0, take);
            fReceived += take;
        }
        // While the disk is behind, the rest waits in the kernel: the client
        // slows down instead of the server holding it.
        while (fReceived < fBlockLength) {
            if (!fSpool->Room())
                return false;
            QByteArray more = fSocket->read(std::min<qint64>(UploadChunk, fBlockLength - fReceived));
            if (more.isEmpty())
                return false;
            fTransferProgress = fServer.Now();
            fReceived += more.size();
            fSpool->Append(std::move(more));
        }
        fBlockLength = -1;
        fAwaitBlock = false;
        fTransferStart = -1;
        fSocket->setReadBufferSize(ReadChunk);
        fStoring = true;
        Store();
        return false;
    }

    // The spool's thread has news: room for more of the upload, or a step of storing it done.
    void SpoolWoke()
    {
        if (fClosed || !fSpool)
            return;
        if (fStoring) {
            Store();
        } else {
            // The disk moves the upload on as much as the client does.
            fTransferProgress = fServer.Now();
            Read();
        }
    }

    // Takes a received upload on as far as the disk allows: refused when it
    // became stale, published when synced and still current (the check and
    // the rename are one step on this thread, so two uploads never both
    // win), answered once the rename is durable.
    void Store()
    {
        if (fPublished) {
            if (!fSpool->Durable())
                return;
            fPublished = false;
            if (fVersionedUpload)
                Answer(vdknet::reply::Stored, QStringLiteral("stored %1").arg(fGeneration));
            StoringEnded();
            return;
        }
        QString error;
        if (UploadCurrent()) {
            // One upload is synced at a time: the one after it is mostly
            // stale by then, and is refused without writing it through.
            if (!fSyncStarted) {
                if (fServer.fSyncing && fServer.fSyncing != this)
                    return;
                fServer.fSyncing = this;
                fSyncStarted = true;
                fSpool->Finish();
            }
            if (!fSpool->Synced(error))
                return;
        }
        if (!UploadCurrent()) {
            fServer.Log(QStringLiteral("%1: upload refused, based on an older version").arg(User()));
            if (fVersionedUpload) {
                Answer(vdknet::reply::Stale, QStringLiteral("changed meanwhile, now %1").arg(fServer.fGeneration));
                StoringEnded();
                return;
            }
            // An older client reads no answer: the end of the connection tells it.
            Close(QStringLiteral("upload based on an older version"));
            return;
        }
        try {
            if (!error.isEmpty())
                throw std::runtime_error(error.toStdString());
            fSpool->Publish();
        } catch (const std::exception& e) {
            const QString why = QString::fromUtf8(e.what());
            fServer.Log(QStringLiteral("Saving %1 failed: %2").arg(fServer.fConfig.FilePath, why));
            // The protocol reads no answer after an upload: ending the
            // connection is how the client learns that it was not stored.
            Close(QStringLiteral("the upload could not be stored: ") + why);
            return;
        }
        fServer.Stored();
        fServer.Log(QStringLiteral("%1: stored %2 bytes").arg(User()).arg(fReceived));
        fGeneration = fServer.fGeneration;
        fPublished = true;
        fServer.SyncEnded(this);
        Store();
    }

    void StoringEnded()
    {
        fStoring = false;
        fSyncStarted = false;
        EndUpload();
        // Later, not from within the read that may have brought the upload's end.
        QMetaObject::invokeMethod(this, [this] { Read(); }, Qt::QueuedConnection);
    }

    void Command(const QString& line)
    {
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        const QString word = (blank < 0 ? line : line.left(blank)).toUpper();
        const QString rest = blank < 0 ? QString() : line.mid(blank + 1).trimmed();
        const TServerConfig& config = fServer.fConfig;
        const TServerFaults& faults = fServer.Faults;

        if (word == QLatin1String("VERSION")) {
            const QStringList parts = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            fUser = parts.size() > 1 ? parts.mid(1).join(QLatin1Char(' ')).left(256) : QString();
            fVersionDone = faults.VersionCode == 200 || faults.VersionCode == 238;
            Answer(faults.VersionCode, QStringLiteral("version"));
            if (fVersionDone)
                Send(vdknet::WireLine(faults.VersionText.isEmpty() ? QString::fromLatin1(vdknet::ServerVersion)
                                                                     : faults.VersionText));
            fServer.Log(QStringLiteral("%1 (%2) logs in with version %3").arg(User(), fPeer, parts.value(0).left(64)));
            return;
        }
        if (word == QLatin1String("HWID")) {
            Answer(200, QStringLiteral("identity"));
            Send(vdknet::WireLine(faults.IdentityOverride.isEmpty() ? config.Identity : faults.IdentityOverride));
            return;
        }
        if (word == QLatin1String("PASSMODE")) {
            fAwaitingPassword = fVersionDone && config.PassMode != 242;
            Answer(config.PassMode, QStringLiteral("password mode"));
            return;
        }
        if (word == QLatin1String("PASS")) {
            const QString password = vdknet::DecodePassword(rest, vdk::BuiltInKey(TBuiltInKey::PhraseFilePassword));
            // The check waits for its address's turn; meanwhile nothing more is read from this connection.
            const qint64 wait = fServer.PasswordTurn(fPeer);
            if (wait <= 0) {
                CheckPassword(password);
                return;
            }
            fCheckingPassword = true;
            QTimer::singleShot(wait, this, [this, password] {
                fCheckingPassword = false;
                CheckPassword(password);
                Read();
            });
            return;
        }
        if (!LoggedIn()) {
            Answer(530, QStringLiteral("log in first"));
            return;
        }
        const bool queued = word == QLatin1String("TRYFILEMOD") || word == QLatin1String("ENDFILEMOD")
                            || word == QLatin1String("UPDATEFILE") || word == QLatin1String("STATS");
        if (queued && faults.Answer256) {
            Answer(256, QStringLiteral("refused"));
            return;
        }
        if (word == QLatin1String("CANWRITE")) {
            Answer(ReadOnly() ? 221 : 220, QStringLiteral("write right"));
        } else if (word == QLatin1String("CANCONFIG")) {
            Answer(config.ConfigUsers.contains(fUser, Qt::CaseInsensitive) ? 230 : 231, QStringLiteral("config right"));
        } else if (word == QLatin1String("GETDOSTATS")) {
            Answer(config.CollectStats ? 200 : 234, QStringLiteral("statistics"));
        } else if (word == QLatin1String("GETFILE")) {
            const bool reload = rest.compare(QLatin1String("RELOAD"), Qt::CaseInsensitive) == 0;
            if (!reload && fGeneration == fServer.fGeneration) {
                Answer(234, QStringLiteral("unchanged"));
                return;
            }
            if (!faults.PathAnswer.isEmpty()) {
                Answer(260, QStringLiteral("path"));
                Send(vdknet::WireLine(faults.PathAnswer));
                fGeneration = fServer.fGeneration;
                return;
            }
            SendContent();
        } else if (word == QLatin1String("FILESTAT")) {
            TServerConnection* holder = fServer.fLockHolder;
            if (ReadOnly())
                Answer(212, QStringLiteral("read-only"));
            else if (holder && holder != this) {
                Answer(214, QStringLiteral("busy"));
                Send(vdknet::WireLine(holder->User()));
            } else {
                Answer(210, QStringLiteral("writable"));
            }
        } else if (word == QLatin1String("TRYFILEMOD")) {
            if (MayChange()) {
                if (!fServer.fLockHolder)
                    fServer.Log(QStringLiteral("%1 edits the file").arg(User()));
                fServer.fLockHolder = this;
                Answer(200, QStringLiteral("yours"));
            }
        } else if (word == QLatin1String("ENDFILEMOD")) {
            ReleaseLock();
            Answer(200, QStringLiteral("released"));
        } else if (word == QLatin1String("UPDATEFILE")) {
            // The version the upload was based on; an older client names
            // none, and its upload counts as based on what this connection
            // last received (or, under its own lock, as before).
            bool versioned = false;
            fUploadBase = rest.toULongLong(&versioned);
            fVersionedUpload = versioned;
            if (!MayChange())
                return;
            if (!UploadCurrent()) {
                fServer.Log(QStringLiteral("%1: upload refused, based on an older version").arg(User()));
                Answer(vdknet::reply::Stale, QStringLiteral("changed meanwhile, now %1").arg(fServer.fGeneration));
                return;
            }
            Answer(200, QStringLiteral("send"));
            fAwaitBlock = true;
        } else if (word == QLatin1String("STATS")) {
            const QStringList parts = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const qint64 seconds = parts.value(0).toLongLong();
            const double amount = QString(parts.value(1)).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
            emit fServer.StatsReceived(User(), seconds, amount);
            Answer(200, QStringLiteral("thanks"));
        } else {
            Answer(500, QStringLiteral("unknown command"));
        }
    }

    void CheckPassword(const QString& password)
    {
        const TServerConfig& config = fServer.fConfig;
        fPassed = config.PassMode == 242 || CheckServerPassword(config.PasswordHash, password);
        fServer.PasswordChecked(fPeer, fPassed);
        Answer(fPassed ? 200 : 530, fPassed ? QStringLiteral("welcome") : QStringLiteral("wrong password"));
    }

    bool UploadCurrent() const
    {
        return fVersionedUpload ? fUploadBase == fServer.fGeneration
                                : fServer.fLockHolder == this || fGeneration == fServer.fGeneration;
    }

    // This connection may take the lock or upload now; otherwise the refusal is answered.
    bool MayChange()
    {
        const TServerConnection* holder = fServer.fLockHolder;
        if (ReadOnly())
            Answer(451, QStringLiteral("read-only"));
        else if (holder && holder != this)
            Answer(vdknet::reply::Locked, QStringLiteral("edited by ") + holder->User());
        else
            return true;
        return false;
    }

    // The served file goes out from disk a window at a time, as the client takes it.
    void SendContent()
    {
        const TServerFaults& faults = fServer.Faults;
        auto file = std::make_unique<QFile>(fServer.fConfig.FilePath);
        // A file not yet written is served empty.
        const bool open = file->open(QIODevice::ReadOnly);
        const qint64 size = open ? std::min(file->size(), vdknet::MaxBlock) : 0;
        Answer(200, QStringLiteral("content %1").arg(fServer.fGeneration));
        const qint64 claimed = faults.ClaimedBlockLength >= 0 ? faults.ClaimedBlockLength : size;
        // A claimed length is sent as its low 32 bits: 0xFFFFFFF0 reads as negative.
        Send(vdknet::BlockHeader(qint32(quint32(claimed))));
        fGeneration = fServer.fGeneration;
        fDropAfterSend = faults.DropMidBlock;
        fSendLeft = fDropAfterSend ? size / 2 : size;
        fSendFile = std::move(file);
        fSending = true;
        fTransferLength = fSendLeft;
        fTransferStart = fTransferProgress = fServer.Now();
        PumpContent();
    }

    void PumpContent()
    {
        while (fSending && fSendLeft > 0 && fSocket->bytesToWrite() < SendWindow) {
            const QByteArray piece = fSendFile->read(std::min(fSendLeft, ReadChunk));
            if (piece.isEmpty()) {
                Close(QStringLiteral("the served file could not be read"));
                return;
            }
            fSendLeft -= piece.size();
            Send(piece);
        }
        if (!fSending || fSendLeft > 0)
            return;
        fSending = false;
        fSendFile.reset();
        fTransferStart = -1;
        if (fDropAfterSend) {
            fSocket->flush();
            fClosed = true;
            fSocket->disconnectFromHost();
        }
    }

public:
    // The spool goes to the server, which lets its thread end on its own.
    void EndUpload()
    {
        fServer.SyncEnded(this);
        if (fSpool)
            fServer.Retire(std::move(fSpool));
    }
    // A received upload waiting for another one's sync to end.
    bool AwaitsSync() const { return fStoring && !fSyncStarted && !fClosed; }
    void ContinueStore() { Store(); }
    void ReleaseLock()
    {
        if (fServer.fLockHolder == this) {
            fServer.fLockHolder = nullptr;
            fServer.Log(QStringLiteral("%1 ends editing").arg(User()));
        }
    }
    bool fClosed = false;

private:
    TPhraseServer& fServer;
    QTcpSocket* fSocket;
    QHostAddress fPeerAddress;
    QString fPeer;
    QString fUser;
    QByteArray fBuffer;
    bool fVersionDone = false;
    bool fPassed = false;
    bool fAwaitingPassword = false;
    bool fCheckingPassword = false;
    bool fAwaitBlock = false;
    bool fVersionedUpload = false;
    quint64 fUploadBase = 0;
    qint64 fBlockLength = -1;
    std::unique_ptr<TUploadSpool> fSpool;
    qint64 fReceived = 0;
    bool fStoring = false;
    bool fPublished = false;
    bool fSyncStarted = false;
    bool fGone = false; // the client closed its end
    std::unique_ptr<QFile> fSendFile;
    qint64 fSendLeft = 0;
    bool fSending = false;
    bool fDropAfterSend = false;
    quint64 fGeneration = 0;
    // Milliseconds of the server's clock; -1: none.
    qint64 fAccepted = 0;
    qint64 fLastCommand = 0;
    qint64 fPartialSince = -1;
    qint64 fTransferStart = -1;
    qint64 fTransferProgress = 0;
    qint64 fTransferLength = 0;
};

std::optional<TServerConfig> ReadServerConfig(const QString& path, QString& error)
{
    if (!QFileInfo(path).isFile()) {
        error = QStringLiteral("No config file %1").arg(path);
        return std::nullopt;
    }
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        error = QStringLiteral("The config file %1 cannot be read").arg(path);
        return std::nullopt;
    }
    ini.beginGroup(QStringLiteral("server"));
    TServerConfig config;
    const QString listen = ini.value(QStringLiteral("listen"), QStringLiteral("127.0.0.1")).toString();
    if (!config.ListenAddress.setAddress(listen)) {
        error = QStringLiteral("listen: not an address: %1").arg(listen);
        return std::nullopt;
    }
    bool ok = false;
    const int port = ini.value(QStringLiteral("port"), 1026).toInt(&ok);
    if (!ok || port < 0 || port > 65535) {
        error = QStringLiteral("port: not a port number");
        return std::nullopt;
    }
    config.Port = quint16(port);
    config.FilePath = ini.value(QStringLiteral("file")).toString();
    if (config.FilePath.isEmpty()) {
        error = QStringLiteral("file: the served phrase file is missing");
        return std::nullopt;
    }
    if (QFileInfo(config.FilePath).isRelative())
        config.FilePath = QFileInfo(QFileInfo(path).absolutePath() + QLatin1Char('/') + config.FilePath).absoluteFilePath();
    config.PasswordHash = ini.value(QStringLiteral("password")).toString();
    const QString mode = ini.value(QStringLiteral("password_mode"),
                                   config.PasswordHash.isEmpty() ? QStringLiteral("none") : QStringLiteral("remember"))
                             .toString();
    if (mode == QLatin1String("none"))
        config.PassMode = 242;
    else if (mode == QLatin1String("remember"))
        config.PassMode = 241;
    else if (mode == QLatin1String("every"))
        config.PassMode = 240;
    else {
        error = QStringLiteral("password_mode: none, remember or every");
        return std::nullopt;
    }
    if (config.PassMode != 242 && !config.PasswordHash.startsWith(QLatin1String("sha256:"))) {
        error = QStringLiteral("password: make it with vdkserver --hash-password");
        return std::nullopt;
    }
    config.ReadOnlyUsers = ListSetting(ini, QStringLiteral("read_only_users"));
    config.ConfigUsers = ListSetting(ini, QStringLiteral("config_users"));
    config.AllReadOnly = ini.value(QStringLiteral("read_only"), false).toBool();
    config.CollectStats = ini.value(QStringLiteral("statistics"), false).toBool();
    config.Identity = ini.value(QStringLiteral("identity")).toString();
    config.UDPPort = quint16(ini.value(QStringLiteral("discovery_port"), 0).toUInt());
    config.Announce = ini.value(QStringLiteral("announce")).toString();
    config.TLSCertificate = ini.value(QStringLiteral("tls_certificate")).toString();
    config.TLSKey = ini.value(QStringLiteral("tls_key")).toString();
    config.LogFile = ini.value(QStringLiteral("log")).toString();
    const struct {
        const char* key;
        int& value;
        int least;
    } limits[] = {{"login_timeout", config.LoginTimeout, 1},
                  {"idle_timeout", config.IdleTimeout, 1},
                  {"lock_idle_timeout", config.LockIdleTimeout, 1},
                  {"max_connections", config.MaxConnections, 1},
                  {"max_per_address", config.MaxPerAddress, 1}};
    for (const auto& limit : limits) {
        const int value = ini.value(QLatin1String(limit.key), limit.value).toInt(&ok);
        if (!ok || value < limit.least) {
            error = QStringLiteral("%1: a whole number of at least %2").arg(QLatin1String(limit.key)).arg(limit.least);
            return std::nullopt;
        }
        limit.value = value;
    }
    if (config.TLSCertificate.isEmpty() != config.TLSKey.isEmpty()) {
        error = QStringLiteral("tls_certificate and tls_key go together");
        return std::nullopt;
    }
    return config;
}

QString HashServerPassword(const QString& password)
{
    QByteArray salt(16, '\0');
    for (char& c : salt)
        c = char(QRandomGenerator::system()->bounded(256));
    return QStringLiteral("sha256:%1:%2").arg(QLatin1String(salt.toHex()), QLatin1String(Digest(salt, password).toHex()));
}

bool CheckServerPassword(const QString& hash, const QString& password)
{
    const QStringList parts = hash.split(QLatin1Char(':'));
    if (parts.size() != 3 || parts[0] != QLatin1String("sha256") || password.isEmpty())
        return false;
    const QByteArray expected = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray actual = Digest(QByteArray::fromHex(parts[1].toLatin1()), password);
    if (expected.size() != actual.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < actual.size(); ++i)
        diff |= static_cast<unsigned char>(expected[i] ^ actual[i]);
    return diff == 0;
}

TPhraseServer::TPhraseServer(TServerConfig config, QObject* parent) : QObject(parent), fConfig(std::move(config))
{
    if (fConfig.Identity.isEmpty())
        fConfig.Identity = QString::fromLatin1(
            QCryptographicHash::hash((QHostInfo::localHostName() + fConfig.FilePath).toUtf8(), QCryptographicHash::Sha1)
                .toHex()
                .left(16));
    fClock.start();
}

TPhraseServer::~TPhraseServer() = default;

bool TPhraseServer::Start(QString& error)
{
    // Uploads of a server killed on the way, never to be finished.
    vdk::RemoveSaveLeftovers(fConfig.FilePath);
    // Versions count on from the start time, so that a restarted server
    // never names an earlier content's version again.
    fGeneration = quint64(QDateTime::currentMSecsSinceEpoch());
    QFile file(fConfig.FilePath);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("%1: %2").arg(fConfig.FilePath, file.errorString());
            return false;
        }
    } else if (!QFileInfo(QFileInfo(fConfig.FilePath).absolutePath()).isDir()) {
        error = QStringLiteral("No folder for %1").arg(fConfig.FilePath);
        return false;
    }
    if (!fConfig.TLSCertificate.isEmpty()) {
        if (!QSslSocket::supportsSsl()) {
            error = QStringLiteral("TLS is not available on this computer");
            return false;
        }
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(fConfig.TLSCertificate);
        QFile keyFile(fConfig.TLSKey);
        if (certificates.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("The TLS certificate or key cannot be read");
            return false;
        }
        QSslKey key(&keyFile, QSsl::Rsa);
        if (key.isNull())
            key = QSslKey(keyFile.seek(0) ? keyFile.readAll() : QByteArray(), QSsl::Ec);
        if (key.isNull()) {
            error = QStringLiteral("The TLS key cannot be read");
            return false;
        }
        auto* listener = new QSslServer(this);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificates.first());
        tls.setPrivateKey(key);
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        listener->setSslConfiguration(tls);
        // A handshake not finished is a connection not logged in.
        listener->setHandshakeTimeout(fConfig.LoginTimeout * 1000);
        connect(listener, &QSslServer::errorOccurred, this,
                [this](QSslSocket*, QAbstractSocket::SocketError) { Log(QStringLiteral("A TLS handshake failed")); });
        fListener = listener;
    } else {
        fListener = new QTcpServer(this);
    }
    // A burst of connections waits in the kernel's queue instead of being
    // turned away there, and is taken a few at a time: in between, what the
    // clients already connected sent is read, so that a member's login is seen
    // before the burst could push it out.
    // Over TLS a connection is pending from its handshake on: the batch would
    // let a few silent peers hold up everyone for the handshake's timeout.
    fListener->setMaxPendingConnections(fConfig.TLSCertificate.isEmpty() ? AcceptBatch : 1000);
    fListener->setListenBacklogSize(4096);
    connect(fListener, &QTcpServer::pendingConnectionAvailable, this, [this] {
        if (!fAcceptScheduled) {
            fAcceptScheduled = true;
            QTimer::singleShot(0, this, &TPhraseServer::Accept);
        }
    });
    if (!fListener->listen(fConfig.ListenAddress, fConfig.Port)) {
        error = fListener->errorString();
        return false;
    }
    if (fConfig.UDPPort != 0) {
        fDiscovery = new QUdpSocket(this);
        if (!fDiscovery->bind(fConfig.ListenAddress, fConfig.UDPPort, QUdpSocket::ShareAddress)) {
            error = QStringLiteral("discovery port: ") + fDiscovery->errorString();
            return false;
        }
        connect(fDiscovery, &QUdpSocket::readyRead, this, &TPhraseServer::AnswerDiscovery);
    }
    fSweep = new QTimer(this);
    fSweep->setInterval(250);
    connect(fSweep, &QTimer::timeout, this, &TPhraseServer::Sweep);
    fSweep->start();
    Log(QStringLiteral("Serving %1 on %2:%3%4")
            .arg(fConfig.FilePath, fConfig.ListenAddress.toString())
            .arg(Port())
            .arg(fConfig.TLSCertificate.isEmpty() ? QString() : QStringLiteral(" (TLS)")));
    if (fConfig.PassMode == 242)
        Log(QStringLiteral("No password is set: anyone who reaches port %1 can change every member's phrases, "
                           "and with them what runs on the members' computers. Set one (vdkserver --hash-password).")
                .arg(Port()));
    return true;
}

quint16 TPhraseServer::Port() const { return fListener ? fListener->serverPort() : 0; }
quint16 TPhraseServer::UDPPort() const { return fDiscovery ? fDiscovery->localPort() : 0; }

QByteArray TPhraseServer::Content() const
{
    QFile file(fConfig.FilePath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TPhraseServer::SetContent(const QByteArray& content)
{
    vdk::SaveFileAtomic(fConfig.FilePath, content, 0600);
    ++fGeneration;
}

int TPhraseServer::MaxConnections() const
{
    // Room for the listener, the log, the discovery socket and the files
    // being sent or spooled, and then for each connection's socket.
    struct rlimit files {};
    const qint64 allowed = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                               ? (qint64(files.rlim_cur) - 32) / 2
                               : fConfig.MaxConnections;
    return int(std::max<qint64>(1, std::min<qint64>(fConfig.MaxConnections, allowed)));
}

QString TPhraseServer::LockHolder() const { return fLockHolder ? fLockHolder->User() : QString(); }

void TPhraseServer::Log(const QString& line) const
{
    QString escaped;
    escaped.reserve(line.size());
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        if (u == '\r')
            escaped += QLatin1String("\\r");
        else if (u == '\n')
            escaped += QLatin1String("\\n");
        else if (u == '\t')
            escaped += QLatin1String("\\t");
        else if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029)
            escaped += QStringLiteral("\\x%1").arg(unsigned(u), 2, 16, QLatin1Char('0'));
        else
            escaped += c;
    }
    const QByteArray text =
        (QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + QLatin1Char(' ') + escaped + QLatin1Char('\n')).toUtf8();
    if (fConfig.LogFile.isEmpty()) {
        std::fputs(text.constData(), stderr);
        return;
    }
    QFile log(fConfig.LogFile);
    if (log.open(QIODevice::Append))
        log.write(text);
}

void TPhraseServer::Accept()
{
    fAcceptScheduled = false;
    for (int taken = 0; taken < AcceptBatch; ++taken) {
        QTcpSocket* socket = fListener->nextPendingConnection();
        if (!socket)
            return;
        const QHostAddress peer = socket->peerAddress();
        if (!MakeRoom(peer)) {
            Log(QStringLiteral("%1: connection refused: too many connections").arg(peer.toString()));
            socket->write(vdknet::Reply(421, QStringLiteral("too many connections")));
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // A peer that never reads its refusal goes all the same.
            QTimer::singleShot(1000, socket, &QObject::deleteLater);
            continue;
        }
        fConnections << new TServerConnection(*this, socket);
    }
    if (fListener->hasPendingConnections()) {
        fAcceptScheduled = true;
        QTimer::singleShot(0, this, &TPhraseServer::Accept);
    }
}

int TPhraseServer::MaxPerAddress() const { return std::max(1, std::min(fConfig.MaxPerAddress, MaxConnections() / 2)); }

TServerConnection* TPhraseServer::Yielding(const QHostAddress* from) const
{
    // Those who have not logged in give way first, so that members still get
    // in while someone holds connections open: the ones that have said nothing
    // at all, the oldest of them first; a member's login already on its way is
    // the last of them. Then a logged-in connection that holds no lock and has
    // long been silent, the longest-silent first: a member's poll keeps coming,
    // so what stays silent is not a member at work.
    // The list is in the order of arrival: the first silent one found is the
    // oldest, and asking the kernel about each one stops there.
    const qint64 now = Now();
    TServerConnection* oldestSpoken = nullptr;
    TServerConnection* longestSilent = nullptr;
    for (TServerConnection* c : std::as_const(fConnections)) {
        if (from && !c->PeerAddress().isEqual(*from))
            continue;
        if (c->LoggedIn()) {
            if ((!longestSilent || c->LastCommand() < longestSilent->LastCommand()) && c->MayGiveWay(now))
                longestSilent = c;
            continue;
        }
        if (!c->Spoke())
            return c;
        if (!oldestSpoken)
            oldestSpoken = c;
    }
    return oldestSpoken ? oldestSpoken : longestSilent;
}

bool TPhraseServer::MakeRoom(const QHostAddress& peer)
{
    const auto giveWay = [this](const QHostAddress* from) {
        TServerConnection* going = Yielding(from);
        if (!going)
            return false;
        ++(going->LoggedIn() ? fMadeRoomIdle : fMadeRoom);
        going->Close({});
        return true;
    };
    const qsizetype fromPeer = std::count_if(fConnections.cbegin(), fConnections.cend(),
                                             [&peer](const TServerConnection* c) { return c->PeerAddress().isEqual(peer); });
    if (fromPeer >= MaxPerAddress() && !giveWay(&peer))
        return false;
    if (fConnections.size() < MaxConnections() || giveWay(nullptr))
        return true;
    TServerConnection* crowding = Crowding(fromPeer);
    if (!crowding)
        return false;
    ++fMadeRoomShare;
    crowding->Close({});
    return true;
}

TServerConnection* TPhraseServer::Crowding(qsizetype newcomerHolds) const
{
    QHash<QHostAddress, int> held;
    for (const TServerConnection* c : std::as_const(fConnections))
        ++held[c->PeerAddress()];
    QHostAddress busiest;
    int most = 0;
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            busiest = it.key();
        }
    // Only a share larger than the newcomer's would be afterwards: the one
    // closed, coming back, finds its address no longer the larger one.
    if (newcomerHolds + 1 >= most)
        return nullptr;
    // The edit lock's holder and an upload stay; of the others the one that
    // did anything longest ago goes: a download the client does not read
    // before a poll that keeps coming, a download that moves after both.
    TServerConnection* chosen = nullptr;
    for (TServerConnection* c : std::as_const(fConnections)) {
        if (!c->PeerAddress().isEqual(busiest) || c->HoldsLock() || c->Uploading())
            continue;
        if (!chosen || c->LastActivity() < chosen->LastActivity())
            chosen = c;
    }
    return chosen;
}

qint64 TPhraseServer::PasswordTurn(const QString& peer)
{
    const auto it = fGuessing.find(peer);
    if (it == fGuessing.end())
        return 0;
    const qint64 now = Now();
    const qint64 turn = std::max(now, it->NextCheck);
    it->NextCheck = turn + PasswordStep(it->Failures);
    return turn - now;
}

void TPhraseServer::PasswordChecked(const QString& peer, bool passed)
{
    if (passed) {
        const auto it = fGuessing.find(peer);
        if (it != fGuessing.end())
            it->Failures = 0;
        return;
    }
    TGuessing& guessing = fGuessing[peer];
    const qint64 now = Now();
    if (guessing.Burst++ == 0)
        guessing.First = now;
    guessing.Last = now;
    ++guessing.Failures;
    guessing.NextCheck = std::max(guessing.NextCheck, now + PasswordStep(guessing.Failures));
}

qint64 TPhraseServer::PasswordStep(int failures)
{
    return failures <= 0 ? 0 : std::min(PasswordStepMs << std::min(failures - 1, 16), PasswordStepMaxMs);
}

void TPhraseServer::Sweep()
{
    // Told once a sweep: a burst of thousands would otherwise fill the log.
    if (fMadeRoom > 0)
        Log(QStringLiteral("%1 connections that had not logged in were closed to make room for newer ones").arg(fMadeRoom));
    if (fMadeRoomIdle > 0)
        Log(QStringLiteral("%1 silent logged-in connections that held no lock were closed to make room for newer ones").arg(fMadeRoomIdle));
    if (fMadeRoomShare > 0)
        Log(QStringLiteral("%1 connections from the address holding the most were closed to let in one from an address holding fewer").arg(fMadeRoomShare));
    fMadeRoom = fMadeRoomIdle = fMadeRoomShare = 0;
    const qint64 now = Now();
    for (auto it = fGuessing.begin(); it != fGuessing.end();) {
        if (now - it->Last < GuessingQuietMs || now < it->NextCheck) {
            ++it;
            continue;
        }
        if (it->Burst > 0)
            Log(QStringLiteral("%1: %2 wrong passwords within %3 s; the answers to further tries from there were slowed")
                    .arg(it.key())
                    .arg(it->Burst)
                    .arg(double(it->Last - it->First) / 1000.0, 0, 'f', 1));
        it = fGuessing.erase(it);
    }
    std::erase_if(fRetired, [](const std::unique_ptr<TUploadSpool>& spool) { return spool->Ended(); });
    const QList<TServerConnection*> connections = fConnections;
    for (TServerConnection* c : connections) {
        const QString why = c->Overstayed(now);
        if (!why.isEmpty())
            c->Close(why);
    }
}

void TPhraseServer::Dropped(TServerConnection* connection)
{
    if (!fConnections.removeOne(connection))
        return;
    connection->ReleaseLock();
    connection->EndUpload();
    connection->fClosed = true;
    connection->deleteLater();
}

void TPhraseServer::Retire(std::unique_ptr<TUploadSpool> spool)
{
    spool->Cancel();
    fRetired.push_back(std::move(spool));
}

void TPhraseServer::SyncEnded(TServerConnection* connection)
{
    if (fSyncing != connection)
        return;
    fSyncing = nullptr;
    const QList<TServerConnection*> connections = fConnections;
    for (TServerConnection* c : connections)
        if (!fSyncing && c->AwaitsSync())
            c->ContinueStore();
}

void TPhraseServer::Stored()
{
    ++fGeneration;
    emit ContentChanged();
}

void TPhraseServer::AnswerDiscovery()
{
    while (fDiscovery->hasPendingDatagrams()) {
        const QNetworkDatagram question = fDiscovery->receiveDatagram(1024);
        const QByteArray data = question.data();
        const qsizetype at = data.indexOf("where_are_you:");
        if (at < 0)
            continue;
        bool ok = false;
        const int port = data.mid(at + 14).trimmed().toInt(&ok);
        if (!ok || port <= 0 || port > 65535)
            continue;
        const QString addresses = fConfig.Announce.isEmpty() ? fConfig.ListenAddress.toString() : fConfig.Announce;
        const QByteArray answer = "i_am_on:" + addresses.toLatin1() + ':' + QByteArray::number(Port());
        fDiscovery->writeDatagram(answer, question.senderAddress(), quint16(port));
    }
}
