/*
 * Finds phrase servers by a UDP question and probes them over TCP before they are reported. In
 * TServerDiscovery a single-shot timer drives Ask, which binds the socket when needed, sends the
 * question and arms the timer again, while Read hands each answer's text to OnFound.
 * ParseFoundServer turns such a text into the address list that TServerCheck::Start takes. The
 * check tries one address at a time: Next opens a socket, Failed moves on to the next address, and
 * Verified or the end of the list leads to Finish, which calls the caller back once.
 */
#include "server/ServerDiscovery.h"

#include "server/ServerWire.h"

#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QUdpSocket>

namespace vdknet {

namespace {
const QByteArray kQuestion = "where_are_you:";
const QByteArray kAnswer = "i_am_on:";
// Longer datagrams are no answer of a phrase server.
constexpr qint64 kMaxDatagram = 1024;
} // namespace

TFoundServer ParseFoundServer(const QString& text)
{
    TFoundServer found;
    QString addresses = text.trimmed();
    const qsizetype colon = addresses.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        bool ok = false;
        // "pc1, pc2:1030" gives two names and port 1030. The range test comes before the cast
        // because 70000 would wrap to 4464 in a quint16; such a port leaves the default 1026.
        const uint port = addresses.mid(colon + 1).trimmed().toUInt(&ok);
        if (ok && port > 0 && port <= 65535)
            found.Port = quint16(port);
        addresses = addresses.left(colon);
    }
    // SkipEmptyParts drops the gap in "pc1,,pc2" but not one holding only blanks, hence the second
    // test.
    for (const QString& a : addresses.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!a.trimmed().isEmpty())
            found.Addresses << a.trimmed();
    return found;
}

std::optional<QString> DiscoveryAnswerText(const QByteArray& datagram)
{
    if (!datagram.contains(kAnswer))
        return std::nullopt;
    // The servers write ASCII; anything else is kept out of names and logs.
    QString text = QString::fromLatin1(datagram.mid(datagram.indexOf(':') + 1)).trimmed();
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            c = QLatin1Char('?');
    return text;
}

QByteArray DiscoveryQuestion(quint16 listenPort)
{
    return kQuestion + QByteArray::number(listenPort);
}

TServerDiscovery::TServerDiscovery(TDiscoverySettings settings, QObject* parent)
    : QObject(parent), fSettings(std::move(settings)), fSocket(new QUdpSocket(this))
{
    // The question is broadcast on the local network, which no proxy reaches;
    // asking for the system's proxy would also start the proxy library's
    // thread and its desktop queries at every start.
    fSocket->setProxy(QNetworkProxy::NoProxy);
    // Single shot, so that each Ask sets the pause to the next one and a change of pace needs no
    // second timer.
    fTimer.setSingleShot(true);
    connect(&fTimer, &QTimer::timeout, this, [this] { Ask(); });
    connect(fSocket, &QUdpSocket::readyRead, this, [this] { Read(); });
}

TServerDiscovery::~TServerDiscovery()
{
    // OnLog is still called from here, so whatever it captures must outlive this object.
    if (OnLog && fSocket->state() == QAbstractSocket::BoundState)
        OnLog(QStringLiteral("UDPThread Stop"));
}

bool TServerDiscovery::Listening() const
{
    return fSocket->state() == QAbstractSocket::BoundState;
}

void TServerDiscovery::SetWanted(bool wanted)
{
    // A repeated call neither sends an extra question nor restarts the pause. Switching off stops
    // only the questions: the socket stays bound, and a late answer still reaches OnFound.
    if (wanted == fWanted)
        return;
    fWanted = wanted;
    if (wanted)
        Ask();
    else
        fTimer.stop();
}

void TServerDiscovery::Ask()
{
    if (!fWanted)
        return;
    if (!Listening()) {
        // Answers go to the port named in the question: it must be ours.
        const QHostAddress any = fSettings.Broadcast.isLoopback() ? QHostAddress(QHostAddress::LocalHost)
                                                                  : QHostAddress(QHostAddress::AnyIPv4);
        if (fSocket->bind(any, fSettings.ListenPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
            if (OnLog)
                OnLog(QStringLiteral("UDPThread Start"));
        }
    }
    // Errors are not fatal: the question is asked again after the pause.
    if (Listening())
        fSocket->writeDatagram(DiscoveryQuestion(fSettings.ListenPort), fSettings.Broadcast, fSettings.ServerPort);
    // Runs even when the bind or the send failed, otherwise the questions would end at the first
    // error.
    Schedule();
}

void TServerDiscovery::Schedule()
{
    if (fWanted)
        fTimer.start(fFound ? fSettings.FoundInterval : fSettings.SearchInterval);
}

void TServerDiscovery::Read()
{
    // Reads until nothing is pending, because readyRead is not emitted again for datagrams left
    // unread.
    while (fSocket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = fSocket->receiveDatagram(kMaxDatagram);
        const std::optional<QString> answer = DiscoveryAnswerText(datagram.data());
        if (!answer)
            continue;
        if (!fFound) {
            fFound = true;
            // From now on the slower pace.
            if (fTimer.isActive())
                Schedule();
        }
        // Called for every answer, repeats included; several servers may answer one question.
        // TServerCheck::Start turns down those that come while it is busy.
        if (OnFound)
            OnFound(*answer);
    }
}

TServerCheck::TServerCheck(int timeoutMs, QObject* parent) : QObject(parent), fTimeout(timeoutMs)
{
    fTimer.setSingleShot(true);
    connect(&fTimer, &QTimer::timeout, this, [this] { Failed(); });
}

TServerCheck::~TServerCheck()
{
    // The socket goes here and not with the other children in ~QObject, because by then the
    // members its handlers use are destroyed. With fDone cleared, nothing it still signals can
    // reach the caller.
    fDone = nullptr;
    delete fSocket;
}

bool TServerCheck::Start(const TFoundServer& server, std::function<void(const QString&)> done)
{
    if (fRunning)
        return false;
    fRunning = true;
    fServer = server;
    fDone = std::move(done);
    // Next increments before it reads, so -1 leads to address 0. With an empty list Next finishes
    // at once, and done runs before Start returns.
    fIndex = -1;
    Next();
    return true;
}

void TServerCheck::Next()
{
    if (fSocket) {
        fSocket->disconnect(this);
        fSocket->abort();
        fSocket->deleteLater();
        fSocket = nullptr;
    }
    if (++fIndex >= fServer.Addresses.size()) {
        Finish(QString());
        return;
    }
    const QString address = fServer.Addresses[fIndex];
    if (OnLog)
        OnLog(QStringLiteral("UDP: Checking found server %1:%2").arg(address).arg(fServer.Port));
    // What an earlier address sent must not be read as this one's greeting or identity.
    fBuffer.clear();
    fIdentityAnswered = false;
    fSocket = new QTcpSocket(this);
    fGreeted = false;
    fIdentity.clear();
    connect(fSocket, &QTcpSocket::readyRead, this, [this] {
        // Takes no more than one longest line with its CR LF into fBuffer, however much the peer
        // sends; the rest waits in the socket.
        fBuffer += fSocket->read(MaxLine + 2 - fBuffer.size());
        bool tooLong = false;
        std::optional<QByteArray> line = TakeLine(fBuffer, tooLong);
        if (tooLong) {
            if (fGreeted)
                Verified();
            else
                Failed();
            return;
        }
        if (!fGreeted) {
            if (!line)
                return;
            const std::optional<TReplyLine> reply = ParseReplyLine(*line);
            if (!reply || reply->Code != 204) {
                Failed();
                return;
            }
            fGreeted = true;
            fSocket->write(WireLine(QStringLiteral("HWID")));
            // Greeting and next line may have arrived together. Bytes already moved to fBuffer
            // cause no further readyRead, so they are looked at now.
            line = TakeLine(fBuffer, tooLong);
        }
        // The identity answer: "200" and then one line. Any other answer
        // still leaves a verified server, only one without a known identity.
        while (line) {
            if (!fIdentityAnswered) {
                const std::optional<TReplyLine> reply = ParseReplyLine(*line);
                if (!reply || reply->Code != 200) {
                    Verified();
                    return;
                }
                fIdentityAnswered = true;
            } else {
                fIdentity = QString::fromLatin1(*line).trimmed();
                Verified();
                return;
            }
            line = TakeLine(fBuffer, tooLong);
        }
    });
    connect(fSocket, &QTcpSocket::errorOccurred, this, [this] { Failed(); });
    // Started once per address and not extended by progress: it covers connecting, greeting and
    // identity together. Three silent addresses take about 4.5 seconds at the default 1500 ms.
    fTimer.start(fTimeout);
    fSocket->connectToHost(address, fServer.Port);
}

void TServerCheck::Verified()
{
    // Stopped first so that no time-out follows into Failed. The address is read before Finish,
    // which sets fIndex back to -1.
    fTimer.stop();
    const QString verified = fServer.Addresses[fIndex] + QLatin1Char(':') + QString::number(fServer.Port);
    if (OnLog)
        OnLog(QStringLiteral("UDP: New server location set %1").arg(verified));
    fSocket->disconnectFromHost();
    Finish(verified);
}

void TServerCheck::Failed()
{
    // Greeted as a phrase server: only the identity question went unanswered.
    if (fRunning && fSocket && fGreeted) {
        Verified();
        return;
    }
    // Once per address: the time-out and the socket's error may both come.
    if (!fRunning || !fSocket)
        return;
    fTimer.stop();
    // Disconnected before the abort, so that signals from closing do not come back into this
    // method.
    fSocket->disconnect(this);
    fSocket->abort();
    fSocket->deleteLater();
    fSocket = nullptr;
    if (OnLog)
        OnLog(QStringLiteral("UDP: Could not establish connection to server %1:%2").arg(fServer.Addresses[fIndex]).arg(fServer.Port));
    // Not from inside the socket's own signal.
    QMetaObject::invokeMethod(this, [this] { Next(); }, Qt::QueuedConnection);
}

void TServerCheck::Finish(const QString& verified)
{
    fRunning = false;
    if (fSocket) {
        fSocket->disconnect(this);
        fSocket->deleteLater();
        fSocket = nullptr;
    }
    fIndex = -1;
    std::function<void(const QString&)> done;
    // fRunning is already false and fDone empty when the callback runs, so it may call Start for
    // another check without its new callback being overwritten here.
    std::swap(done, fDone);
    if (done)
        done(verified);
}

} // namespace vdknet
