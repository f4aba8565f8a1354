/*
 * Generates throwaway EC keys and certificates with OpenSSL, passing them to Qt as PEM text, and
 * runs two small servers on Qt's event loop. Both servers take over the raw descriptor of a new
 * connection and gather bytes in a buffer shared with that connection's handlers until a whole
 * HTTP head is there. The HTTPS server then looks up a prepared answer and closes; the proxy turns
 * into a plain byte relay. What was asked of them collects in public lists, and ports are known
 * once listening has begun.
 */
#include "LoopbackServers.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace vdktools {

namespace {

// Copies the bytes out, since the pointer belongs to the BIO and dies with it; callers may free
// the BIO right after.
QByteArray bioText(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

// The caller owns the returned key and releases it with EVP_PKEY_free.
EVP_PKEY* newEcKey()
{
    return EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
}

// Reads an HTTP head (up to the blank line); false while it is incomplete.
bool takeHead(QByteArray& buffer, QByteArray& head)
{
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    head = buffer.left(end);
    // Bytes behind the blank line stay for the caller: "GET / HTTP/1.1\r\n\r\nabc" has end = 14,
    // so 18 bytes go and "abc" remains.
    buffer.remove(0, end + 4);
    return true;
}

} // namespace

TLoopbackTls MakeLoopbackTls()
{
    EVP_PKEY* key = newEcKey();
    X509* cert = X509_new();
    // The version field counts from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from an hour ago until a day ahead, so a slightly slow clock still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is both issuer and subject here, matching the issuer name set above.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(cert, ext, -1);
        // X509_add_ext stores its own copy, so the extension is still ours to free.
        X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers the fields and extensions set above; a later
    // change would invalidate it.
    X509_sign(cert, key, EVP_sha256());

    BIO* certBio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(certBio, cert);
    BIO* keyBio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr);
    TLoopbackTls tls{QSslCertificate(bioText(certBio), QSsl::Pem), QSslKey(bioText(keyBio), QSsl::Ec, QSsl::Pem)};
    BIO_free(certBio);
    BIO_free(keyBio);
    X509_free(cert);
    EVP_PKEY_free(key);
    return tls;
}

struct TSigningKey::TKey {
    EVP_PKEY* Key = nullptr;
};

TSigningKey::TSigningKey() : fKey(std::make_unique<TKey>())
{
    fKey->Key = newEcKey();
}

// Defined here, where TKey is complete, as the unique_ptr needs for deleting it; the raw key
// inside has to be freed by hand.
TSigningKey::~TSigningKey()
{
    EVP_PKEY_free(fKey->Key);
}

QByteArray TSigningKey::PublicKeyPem() const
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, fKey->Key);
    const QByteArray pem = bioText(bio);
    BIO_free(bio);
    return pem;
}

// Asks OpenSSL twice: with no output buffer it reports the largest possible size, then it signs
// and reports the real one. A DER-encoded P-256 signature varies in length, say 71 bytes of a
// possible 72, hence the second resize. The result is empty if the setup or the size query fails.
QByteArray TSigningKey::Sign(const QByteArray& data) const
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t size = 0;
    QByteArray signature;
    if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, fKey->Key) == 1
        && EVP_DigestSign(ctx, nullptr, &size, reinterpret_cast<const unsigned char*>(data.constData()),
                          size_t(data.size()))
            == 1) {
        signature.resize(qsizetype(size));
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
        signature.resize(qsizetype(size));
    }
    EVP_MD_CTX_free(ctx);
    return signature;
}

TLoopbackHttpsServer::TLoopbackHttpsServer(TLoopbackTls tls, QObject* parent)
    : QTcpServer(parent), fTls(std::move(tls))
{
}

bool TLoopbackHttpsServer::Start()
{
    // Port 0 lets the system pick a free one, so BaseUrl is meaningful only after this succeeds.
    return listen(QHostAddress::LocalHost, 0);
}

QString TLoopbackHttpsServer::BaseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1/").arg(serverPort());
}

void TLoopbackHttpsServer::Serve(const QString& path, const QByteArray& body, int status)
{
    // The path is compared with the request target, so it needs its leading slash; serving the
    // same path again replaces the answer.
    fAnswers.insert(path, {body, status});
}

void TLoopbackHttpsServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(fTls.Certificate);
    socket->setPrivateKey(fTls.Key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    // Lives as long as the handler that captures it, carrying an incomplete head from one read to
    // the next.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->readAll();
        QByteArray head;
        if (!takeHead(*buffer, head))
            return;
        const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
        const QString target = line.size() > 1 ? QString::fromLatin1(line[1]) : QString();
        // Logged before the lookup, so requests answered with 404 are listed too. "GET /a?b=1
        // HTTP/1.1" is logged as "GET /a?b=1" and looked up as "/a".
        Requests << QString::fromLatin1(line.value(0)) + QLatin1Char(' ') + target;
        const QString path = target.section(QLatin1Char('?'), 0, 0);
        const auto it = fAnswers.constFind(path);
        const TAnswer answer = it == fAnswers.constEnd() ? TAnswer{"not here", 404} : *it;
        socket->write("HTTP/1.1 " + QByteArray::number(answer.Status) + " X\r\nContent-Length: "
                      + QByteArray::number(answer.Body.size()) + "\r\nConnection: close\r\n\r\n" + answer.Body);
        // Closes after the pending answer has been written out, so one connection carries one
        // answer.
        socket->disconnectFromHost();
    });
    socket->startServerEncryption();
}

TLoopbackConnectProxy::TLoopbackConnectProxy(QObject* parent) : QTcpServer(parent) {}

bool TLoopbackConnectProxy::Start()
{
    return listen(QHostAddress::LocalHost, 0);
}

void TLoopbackConnectProxy::incomingConnection(qintptr descriptor)
{
    auto* client = new QTcpSocket(this);
    if (!client->setSocketDescriptor(descriptor)) {
        delete client;
        return;
    }
    auto buffer = std::make_shared<QByteArray>();
    // A child of the client, so deleting the client also ends its upstream connection.
    auto* upstream = new QTcpSocket(client);
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
    connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
    connect(upstream, &QTcpSocket::connected, client, [client, upstream, buffer] {
        client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        // Whatever the client sent right behind its CONNECT head was left in the buffer and
        // belongs to the tunnel, so it goes upstream first.
        if (!buffer->isEmpty())
            upstream->write(std::exchange(*buffer, QByteArray()));
    });
    connect(client, &QTcpSocket::readyRead, this, [this, client, upstream, buffer] {
        // The upstream state tells the phases apart: unconnected means a head is still expected,
        // connected means bytes pass through unread.
        if (upstream->state() == QAbstractSocket::ConnectedState) {
            upstream->write(client->readAll());
            return;
        }
        if (upstream->state() != QAbstractSocket::UnconnectedState)
            return;
        *buffer += client->readAll();
        QByteArray head;
        if (!takeHead(*buffer, head))
            return;
        const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
        if (line.value(0) != "CONNECT") {
            client->write("HTTP/1.1 405 Only tunnels\r\nContent-Length: 0\r\n\r\n");
            client->disconnectFromHost();
            return;
        }
        if (!User.isEmpty()) {
            const QByteArray expected = "Proxy-Authorization: Basic " + (User + QLatin1Char(':') + Password).toUtf8().toBase64();
            if (!head.contains(expected)) {
                client->write("HTTP/1.1 407 Login\r\nProxy-Authenticate: Basic realm=\"proxy\"\r\n"
                              "Content-Length: 0\r\n\r\n");
                // The connection stays open and the refused head is already out of the buffer, so
                // the client can repeat CONNECT with its login here. For user "u" and password "p"
                // the expected value ends in "dTpw".
                return;
            }
        }
        const QString hostPort = QString::fromLatin1(line.value(1));
        Tunnels << hostPort;
        // Splits at the last colon, so colons within the host survive: "localhost:8443" gives
        // "localhost" and 8443.
        upstream->connectToHost(hostPort.section(QLatin1Char(':'), 0, -2),
                                quint16(hostPort.section(QLatin1Char(':'), -1).toUInt()));
    });
}

} // namespace vdktools
