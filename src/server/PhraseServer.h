// The phrase server: serves one phrase file to the program's clients on the
// team's network. It stores what a client uploads byte for byte, hands it to
// the others when they poll, keeps one edit lock, and answers the clients'
// discovery questions. Single-threaded: every connection is event driven.
// What a client can hold is bounded: connections per address and in all,
// the time to log in and between commands, the bytes buffered per
// connection; uploads are spooled to disk by threads of their own, so that
// the disk never holds up a login, and the file is served from it.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTimer;
class QUdpSocket;
class TServerConnection;
class TUploadSpool;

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
    int IdleTimeout = 60;        // seconds a logged-in connection that holds no lock may send no command
    int LockIdleTimeout = 600;   // the same for the edit lock's holder: a member gone while editing frees it
    int MaxConnections = 500;    // in all; lowered to what the open-file limit allows
    int MaxPerAddress = 128;     // from one peer address; never more than half of all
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
    // From one address at most: never so many that one address fills the server.
    int MaxPerAddress() const;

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
    // Room for one more connection from Peer: when a limit is reached, one
    // that has not logged in goes, else a logged-in one long silent that
    // holds no lock; false when none can go.
    bool MakeRoom(const QHostAddress& peer);
    // Who goes to make room, from From or from any address.
    TServerConnection* Yielding(const QHostAddress* from) const;
    // When nobody yields: one from the address holding the most
    // connections, if it holds more than the newcomer's address would with
    // the newcomer, so that a member from any address gets in however busily
    // the others poll or read.
    TServerConnection* Crowding(qsizetype newcomerHolds) const;
    // Milliseconds until Peer's next password check may run (its turn is
    // taken); wrong passwords from one address push its turns ever later.
    qint64 PasswordTurn(const QString& peer);
    void PasswordChecked(const QString& peer, bool passed);
    static qint64 PasswordStep(int failures);
    qint64 Now() const { return fClock.elapsed(); }
    // An upload became the served file.
    void Stored();
    // Takes a spool no connection needs: its thread ends on its own (removing
    // an unfinished temporary), and the sweep lets it go then.
    void Retire(std::unique_ptr<TUploadSpool> spool);
    // Connection's upload is synced no longer: the next one waiting goes on.
    void SyncEnded(TServerConnection* connection);

    TServerConfig fConfig;
    QTcpServer* fListener = nullptr;
    QUdpSocket* fDiscovery = nullptr;
    QList<TServerConnection*> fConnections;
    TServerConnection* fLockHolder = nullptr;
    QTimer* fSweep = nullptr;
    bool fAcceptScheduled = false;
    // Closed to make room since the last sweep: not logged in, logged in.
    int fMadeRoom = 0;
    int fMadeRoomIdle = 0;
    int fMadeRoomShare = 0;
    // Wrong passwords per peer address, until a quiet spell ends the burst.
    struct TGuessing {
        int Failures = 0;
        int Burst = 0;
        qint64 First = 0;
        qint64 Last = 0;
        qint64 NextCheck = 0;
    };
    QHash<QString, TGuessing> fGuessing;
    QElapsedTimer fClock;
    quint64 fGeneration = 1;
    std::vector<std::unique_ptr<TUploadSpool>> fRetired;
    TServerConnection* fSyncing = nullptr; // the upload being written through
};
