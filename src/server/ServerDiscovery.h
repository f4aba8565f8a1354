// Finding phrase servers on the local network: a question sent by UDP to the
// broadcast address ("where_are_you:" and the port answers go to), the
// servers' answers ("i_am_on:" and their addresses), and a probe that checks
// a found server greets like a phrase server before anyone uses it. Event
// driven on the thread that owns the objects; nothing here adopts a server.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;
class QUdpSocket;

namespace vdknet {

// An answer's text after the first ":": addresses joined by "," and, after
// the next ":", the TCP port (DefaultPort when it is missing or no port).
struct TFoundServer {
    QStringList Addresses;
    quint16 Port = 1026;
};
TFoundServer ParseFoundServer(const QString& text);
// The text a discovery answer carries after its marker, trimmed; nullopt when
// the datagram is no answer.
std::optional<QString> DiscoveryAnswerText(const QByteArray& datagram);
QByteArray DiscoveryQuestion(quint16 listenPort);

struct TDiscoverySettings {
    quint16 ListenPort = 1036;                   // answers arrive here
    quint16 ServerPort = 1037;                   // the servers listen here
    QHostAddress Broadcast = QHostAddress::Broadcast;
    int SearchInterval = 1500;                   // ms between questions until a server answered
    int FoundInterval = 60000;                   // ms between questions afterwards
};

class TServerDiscovery : public QObject {
    Q_OBJECT
public:
    explicit TServerDiscovery(TDiscoverySettings settings, QObject* parent = nullptr);
    ~TServerDiscovery() override;

    // Asks while wanted; a server's answer text goes to OnFound.
    void SetWanted(bool wanted);
    bool Wanted() const { return fWanted; }
    bool Found() const { return fFound; }
    const TDiscoverySettings& Settings() const { return fSettings; }
    // False when the listening port could not be opened (asked again at the next question).
    bool Listening() const;
    std::function<void(const QString& answer)> OnFound;
    std::function<void(const QString& line)> OnLog;

private:
    void Ask();
    void Read();
    void Schedule();

    TDiscoverySettings fSettings;
    QUdpSocket* fSocket;
    QTimer fTimer;
    bool fWanted = false;
    bool fFound = false;
};

// Checks the addresses of one answer in order: the first that greets with 204
// within Timeout ms is the server, "address:port"; empty when none does. The
// server is also asked who it is (before any login, so nothing of the user's
// is sent): a file adopts a found server without asking only when that
// identity is the one it knows.
class TServerCheck : public QObject {
    Q_OBJECT
public:
    explicit TServerCheck(int timeoutMs = 1500, QObject* parent = nullptr);
    ~TServerCheck() override;
    // False while a check runs (the new answer is ignored).
    bool Start(const TFoundServer& server, std::function<void(const QString& verified)> done);
    bool Running() const { return fRunning; }
    // The identity the last verified server gave; empty when it gave none.
    QString Identity() const { return fIdentity; }
    std::function<void(const QString& line)> OnLog;

private:
    void Next();
    void Finish(const QString& verified);
    void Failed();
    void Verified();

    int fTimeout;
    TFoundServer fServer;
    int fIndex = -1;
    bool fRunning = false;
    QTcpSocket* fSocket = nullptr;
    QTimer fTimer;
    QByteArray fBuffer;
    bool fGreeted = false;
    bool fIdentityAnswered = false;
    QString fIdentity;
    std::function<void(const QString&)> fDone;
};

} // namespace vdknet
