// The phrase server: serves one phrase file to the program's clients on the
// team's network. It stores what a client uploads byte for byte, hands it to
// the others when they poll, keeps one edit lock, and answers the clients'
// discovery questions. Single-threaded: every connection is event driven.
// What a client can hold is bounded: connections per address and in all,
// the time to log in and between commands, the bytes buffered per
// connection; uploads are spooled to disk and the file is served from it.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QTcpServer;
class QTimer;
class QUdpSocket;
class TServerConnection;

struct TServerConfig {
    QHostAddress ListenAddress = QHostAddress::LocalHost;
    quint16 Port = 1026;         // 0: any free port (see TPhraseServer::Port)
    QString FilePath;            // the served phrase file
    int PassMode = 242;          // 240 password every connection, 241 may be remembered, 242 none
    QString PasswordHash;        // "sha256:<salt hex>:<digest hex>" of salt + password
    QStringList ReadOnlyUsers;   // seat names that may read only
    QStringList ConfigUsers;     // seat names that may change the file's settings
    bool AllReadOnly = false;    // nobody writes
    bool CollectStats = false;   // clients send their saved-time statistics
    QString Identity;            // the HWID answer; made from the file's path when empty
    quint16 UDPPort = 0;         // discovery answers on this port; 0 answers none
    QString Announce;            // the addresses discovery names, joined by ","; else the listen address
    QString TLSCertificate;      // PEM files: with both set every connection is TLS
    QString TLSKey;
    QString LogFile;             // empty: standard error
    int LoginTimeout = 5;        // seconds to log in, and for any command line to arrive whole
    int IdleTimeout = 600;       // seconds a logged-in connection may send no command
    int MaxConnections = 500;    // in all; lowered to what the open-file limit allows
    int MaxPerAddress = 128;     // from one peer address
};

// Reads the config file; nullopt with Error saying what is wrong.
std::optional<TServerConfig> ReadServerConfig(const QString& path, QString& error);
// The stored form of a password for the config file (a fresh salt each time).
QString HashServerPassword(const QString& password);
bool CheckServerPassword(const QString& hash, const QString& password);

// Deliberate misbehaviour for the client's tests.
struct TServerFaults {
    int GreetingCode = 204;
    int VersionCode = 200;       // 200, 237, 239, or anything else
    QString VersionText;         // the version line; the server's own when empty
    QString IdentityOverride;    // sent as the HWID line when set
    bool Answer256 = false;      // every queued command (TRYFILEMOD, UPDATEFILE, STATS...) gets 256
    qint64 ClaimedBlockLength = -1; // GETFILE announces this length instead of the real one
    bool DropMidBlock = false;   // GETFILE sends half the block and closes the connection
    QString PathAnswer;          // GETFILE answers 260 with this path instead of the content
};

class TPhraseServer : public QObject {
    Q_OBJECT
public:
    explicit TPhraseServer(TServerConfig config, QObject* parent = nullptr);
    ~TPhraseServer() override;

    // Loads the served file and starts listening; false with Error on failure.
    bool Start(QString& error);
    quint16 Port() const;
    quint16 UDPPort() const;
    TServerFaults Faults;

    // What the server holds (read from the served file) and who edits it, for tests and the log.
    QByteArray Content() const;
    void SetContent(const QByteArray& content);
    QString LockHolder() const;
    int ConnectionCount() const { return int(fConnections.size()); }
    const TServerConfig& Config() const { return fConfig; }

    // One line of the log; control characters in it are written escaped, so
    // that nothing a client sends can start a line of its own.
    void Log(const QString& line) const;
    // The connections the server holds at most, after the open-file limit.
    int MaxConnections() const;

signals:
    void ContentChanged();
    void StatsReceived(const QString& user, qint64 seconds, double amount);

private:
    friend class TServerConnection;
    void Accept();
    void AnswerDiscovery();
    void Dropped(TServerConnection* connection);
    // Closes what overstays its time.
    void Sweep();
    // Room for one more connection from Peer: the oldest connection that has
    // not logged in goes when a limit is reached; false when none can go.
    bool MakeRoom(const QHostAddress& peer);
    qint64 Now() const { return fClock.elapsed(); }
    // An upload became the served file.
    void Stored();

    TServerConfig fConfig;
    QTcpServer* fListener = nullptr;
    QUdpSocket* fDiscovery = nullptr;
    QList<TServerConnection*> fConnections;
    TServerConnection* fLockHolder = nullptr;
    QTimer* fSweep = nullptr;
    bool fAcceptScheduled = false;
    int fMadeRoom = 0; // closed to make room since the last sweep
    QElapsedTimer fClock;
    quint64 fGeneration = 1;
};
