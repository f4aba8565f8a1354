// Loopback stand-ins the update tests talk to: an HTTPS server answering fixed
// paths, an HTTP proxy that tunnels CONNECT requests, and the key material
// (a server certificate and a signing key) made fresh for each run. Everything
// listens on 127.0.0.1 only.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <QTcpServer>

#include <memory>

namespace vdktools {

struct TLoopbackTls {
    QSslCertificate Certificate; // self-signed, for 127.0.0.1 and localhost
    QSslKey Key;
};
TLoopbackTls MakeLoopbackTls();

// An EC P-256 key pair; Sign gives the detached SHA-256 signature of data.
class TSigningKey {
public:
    TSigningKey();
    ~TSigningKey();
    TSigningKey(const TSigningKey&) = delete;
    TSigningKey& operator=(const TSigningKey&) = delete;
    QByteArray PublicKeyPem() const;
    QByteArray Sign(const QByteArray& data) const;

private:
    struct TKey;
    std::unique_ptr<TKey> fKey;
};

// Answers GET requests by path (query ignored) with fixed bodies; anything else 404.
class TLoopbackHttpsServer : public QTcpServer {
    Q_OBJECT
public:
    explicit TLoopbackHttpsServer(TLoopbackTls tls, QObject* parent = nullptr);
    bool Start();
    QString BaseUrl() const; // "https://127.0.0.1:port/"
    void Serve(const QString& path, const QByteArray& body, int status = 200);
    // Each request as "GET /path?query".
    QStringList Requests;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct TAnswer {
        QByteArray Body;
        int Status = 200;
    };
    TLoopbackTls fTls;
    QHash<QString, TAnswer> fAnswers;
};

// An HTTP proxy for CONNECT tunnels; with a login set it asks for basic authentication first.
class TLoopbackConnectProxy : public QTcpServer {
    Q_OBJECT
public:
    explicit TLoopbackConnectProxy(QObject* parent = nullptr);
    bool Start();
    QString User, Password;
    // Each accepted tunnel's "host:port".
    QStringList Tunnels;

protected:
    void incomingConnection(qintptr descriptor) override;
};

} // namespace vdktools
