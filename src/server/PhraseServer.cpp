#include "server/PhraseServer.h"

#include "core/AtomicSave.h"
#include "core/BuiltInKeys.h"
#include "server/ServerWire.h"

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
#include <QUdpSocket>

#include <cstdio>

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

// One client's connection: reads its command lines (and the block after an
// accepted UPDATEFILE) and answers them in order.
class TServerConnection : public QObject {
public:
    TServerConnection(TPhraseServer& server, QTcpSocket* socket)
        : QObject(&server), fServer(server), fSocket(socket)
    {
        fSocket->setParent(this);
        connect(fSocket, &QTcpSocket::readyRead, this, &TServerConnection::Read);
        connect(fSocket, &QTcpSocket::disconnected, this, [this] { fServer.Dropped(this); });
        fPeer = fSocket->peerAddress().toString();
        const int greeting = fServer.Faults.GreetingCode;
        Send(vdknet::Reply(greeting, QStringLiteral("Vondraskellin phrase server ready")));
    }

    QString User() const { return fUser.isEmpty() ? fPeer : fUser; }
    bool ReadOnly() const
    {
        const TServerConfig& c = fServer.fConfig;
        return c.AllReadOnly || c.ReadOnlyUsers.contains(fUser, Qt::CaseInsensitive);
    }

private:
    void Send(const QByteArray& bytes) { fSocket->write(bytes); }
    void Answer(int code, const QString& text) { Send(vdknet::Reply(code, text)); }

    void Close(const QString& why)
    {
        fServer.Log(QStringLiteral("%1: connection closed: %2").arg(User(), why));
        fSocket->abort();
        fServer.Dropped(this);
    }

    void Read()
    {
        fBuffer += fSocket->readAll();
        while (!fClosed) {
            if (fBlockLength >= 0 || fAwaitBlock) {
                if (!ReadBlock())
                    return;
                continue;
            }
            bool tooLong = false;
            const std::optional<QByteArray> line = vdknet::TakeLine(fBuffer, tooLong);
            if (tooLong) {
                fClosed = true;
                Close(QStringLiteral("line too long"));
                return;
            }
            if (!line)
                return;
            Command(QString::fromLatin1(*line).trimmed());
        }
    }

    // The block of an accepted upload; false while it is incomplete.
    bool ReadBlock()
    {
        if (fBlockLength < 0) {
            if (fBuffer.size() < 4)
                return false;
            const std::optional<qint32> length = vdknet::BlockLength(fBuffer.left(4));
            fBuffer.remove(0, 4);
            if (!length || *length == 0) {
                fClosed = true;
                Close(QStringLiteral("upload with a bad length"));
                return false;
            }
            fBlockLength = *length;
        }
        if (fBuffer.size() < fBlockLength)
            return false;
        const QByteArray content = fBuffer.left(fBlockLength);
        fBuffer.remove(0, fBlockLength);
        fBlockLength = -1;
        fAwaitBlock = false;
        // Another member's upload may have been stored while this one came in.
        if (!UploadCurrent()) {
            fServer.Log(QStringLiteral("%1: upload refused, based on an older version").arg(User()));
            if (fVersionedUpload) {
                Answer(vdknet::reply::Stale, QStringLiteral("changed meanwhile, now %1").arg(fServer.fGeneration));
                return true;
            }
            // An older client reads no answer: the end of the connection tells it.
            fClosed = true;
            Close(QStringLiteral("upload based on an older version"));
            return false;
        }
        QString error;
        if (!fServer.Store(content, error)) {
            // The protocol reads no answer after an upload: ending the
            // connection is how the client learns that it was not stored.
            fClosed = true;
            Close(QStringLiteral("the upload could not be stored: ") + error);
            return false;
        }
        fServer.Log(QStringLiteral("%1: stored %2 bytes").arg(User()).arg(content.size()));
        fGeneration = fServer.fGeneration;
        if (fVersionedUpload)
            Answer(vdknet::reply::Stored, QStringLiteral("stored %1").arg(fGeneration));
        return true;
    }

    bool LoggedIn() const { return fVersionDone && (fServer.fConfig.PassMode == 242 || fPassed); }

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
            fServer.Log(QStringLiteral("%1 (%2) logs in with version %3").arg(User(), fPeer, parts.value(0)));
            return;
        }
        if (word == QLatin1String("HWID")) {
            Answer(200, QStringLiteral("identity"));
            Send(vdknet::WireLine(faults.IdentityOverride.isEmpty() ? config.Identity : faults.IdentityOverride));
            return;
        }
        if (word == QLatin1String("PASSMODE")) {
            Answer(config.PassMode, QStringLiteral("password mode"));
            return;
        }
        if (word == QLatin1String("PASS")) {
            const QString password = vdknet::DecodePassword(rest, vdk::BuiltInKey(TBuiltInKey::PhraseFilePassword));
            fPassed = config.PassMode == 242 || CheckServerPassword(config.PasswordHash, password);
            Answer(fPassed ? 200 : 530, fPassed ? QStringLiteral("welcome") : QStringLiteral("wrong password"));
            if (!fPassed)
                fServer.Log(QStringLiteral("%1 (%2): wrong password").arg(User(), fPeer));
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

    void SendContent()
    {
        const QByteArray& content = fServer.fContent;
        const TServerFaults& faults = fServer.Faults;
        Answer(200, QStringLiteral("content %1").arg(fServer.fGeneration));
        const qint64 claimed = faults.ClaimedBlockLength >= 0 ? faults.ClaimedBlockLength : content.size();
        // A claimed length is sent as its low 32 bits: 0xFFFFFFF0 reads as negative.
        Send(vdknet::BlockHeader(qint32(quint32(claimed))));
        if (faults.DropMidBlock) {
            Send(content.left(content.size() / 2));
            fSocket->flush();
            fClosed = true;
            fSocket->disconnectFromHost();
            return;
        }
        Send(content);
        fGeneration = fServer.fGeneration;
    }

public:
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
    QString fPeer;
    QString fUser;
    QByteArray fBuffer;
    bool fVersionDone = false;
    bool fPassed = false;
    bool fAwaitBlock = false;
    bool fVersionedUpload = false;
    quint64 fUploadBase = 0;
    qint64 fBlockLength = -1;
    quint64 fGeneration = 0;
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
}

TPhraseServer::~TPhraseServer() = default;

bool TPhraseServer::Start(QString& error)
{
    // Versions count on from the start time, so that a restarted server
    // never names an earlier content's version again.
    fGeneration = quint64(QDateTime::currentMSecsSinceEpoch());
    QFile file(fConfig.FilePath);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("%1: %2").arg(fConfig.FilePath, file.errorString());
            return false;
        }
        fContent = file.readAll();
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
        connect(listener, &QSslServer::errorOccurred, this,
                [this](QSslSocket*, QAbstractSocket::SocketError) { Log(QStringLiteral("A TLS handshake failed")); });
        fListener = listener;
    } else {
        fListener = new QTcpServer(this);
    }
    fListener->setMaxPendingConnections(1000);
    connect(fListener, &QTcpServer::pendingConnectionAvailable, this, &TPhraseServer::Accept);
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
    Log(QStringLiteral("Serving %1 on %2:%3%4")
            .arg(fConfig.FilePath, fConfig.ListenAddress.toString())
            .arg(Port())
            .arg(fConfig.TLSCertificate.isEmpty() ? QString() : QStringLiteral(" (TLS)")));
    return true;
}

quint16 TPhraseServer::Port() const { return fListener ? fListener->serverPort() : 0; }
quint16 TPhraseServer::UDPPort() const { return fDiscovery ? fDiscovery->localPort() : 0; }

void TPhraseServer::SetContent(const QByteArray& content)
{
    fContent = content;
    ++fGeneration;
}

QString TPhraseServer::LockHolder() const { return fLockHolder ? fLockHolder->User() : QString(); }

void TPhraseServer::Log(const QString& line) const
{
    const QByteArray text =
        (QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + QLatin1Char(' ') + line + QLatin1Char('\n')).toUtf8();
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
    while (QTcpSocket* socket = fListener->nextPendingConnection())
        fConnections << new TServerConnection(*this, socket);
}

void TPhraseServer::Dropped(TServerConnection* connection)
{
    if (!fConnections.removeOne(connection))
        return;
    connection->ReleaseLock();
    connection->fClosed = true;
    connection->deleteLater();
}

bool TPhraseServer::Store(const QByteArray& content, QString& error)
{
    try {
        vdk::SaveFileAtomic(fConfig.FilePath, content, 0600);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        Log(QStringLiteral("Saving %1 failed: %2").arg(fConfig.FilePath, error));
        return false;
    }
    fContent = content;
    ++fGeneration;
    emit ContentChanged();
    return true;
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
