// OAuth 1.0 request signing (RFC 5849, HMAC-SHA1) for the web services: the
// consumer, the token, the request with its parameter list, and the
// signature. The OAuth parameters travel in the query string, a form body or
// the Authorization header.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

using TOAuthParam = QPair<QString, QString>;
using TOAuthParams = QList<TOAuthParam>;

class TOAuthConsumer {
public:
    TOAuthConsumer(QString key, QString secret, QString callbackURL = {})
        : Key(std::move(key)), Secret(std::move(secret)), Callback_URL(std::move(callbackURL))
    {
    }
    QString Key, Secret, Callback_URL;
};

class TOAuthToken {
public:
    TOAuthToken(QString key, QString secret) : Key(std::move(key)), Secret(std::move(secret)) {}
    QString AsString() const;
    QString Key, Secret;
};

class TOAuthRequest;

class TOAuthSignatureMethod {
public:
    virtual ~TOAuthSignatureMethod() = default;
    virtual QString get_name() const = 0;
    virtual QString build_signature(TOAuthRequest& request, const TOAuthConsumer& consumer, const TOAuthToken* token,
                                    const QString& method) const = 0;
    // True when the request's signature, built again, is exactly `signature`.
    bool check_signature(TOAuthRequest& request, const TOAuthConsumer& consumer, const TOAuthToken* token,
                         const QString& signature) const;
};

class TOAuthSignatureMethod_HMAC_SHA1 : public TOAuthSignatureMethod {
public:
    QString get_name() const override { return QStringLiteral("HMAC-SHA1"); }
    QString build_signature(TOAuthRequest& request, const TOAuthConsumer& consumer, const TOAuthToken* token,
                            const QString& method) const override;
};

class TOAuthRequest {
public:
    explicit TOAuthRequest(const QString& httpURL = {}) { SetHTTPURL(httpURL); }

    // Splits the address with a URL parser: the base address (scheme and host
    // lower-cased, a default port left out, the path) and the query text.
    void SetHTTPURL(const QString& url);
    QString HTTPURL() const { return fHTTPURL; }
    QString Scheme() const { return fScheme; }
    QString Host() const { return fHost; }
    QString Path() const { return fPath; }
    QString Fields() const { return fFields; }
    // The base string URI of RFC 5849 3.4.1.2.
    QString BaseURI() const { return fScheme + QStringLiteral("://") + fHost + fPath; }

    QString Version = QStringLiteral("1.0");
    QString Method = QStringLiteral("GET");
    // Parameters of a form body (application/x-www-form-urlencoded), which the signature covers.
    TOAuthParams BodyParameters;

    // Fills the OAuth parameters: consumer key, a fresh random nonce, the
    // timestamp, the token (when given) and the version. Tests pass a fixed
    // nonce and timestamp.
    TOAuthRequest& FromConsumerAndToken(const TOAuthConsumer& consumer, const TOAuthToken* token,
                                        std::optional<QString> nonce = {}, std::optional<qint64> timestamp = {});
    // Adds the signature method and the signature; a request is signed once.
    void Sign_Request(const TOAuthSignatureMethod& method, const TOAuthConsumer& consumer, const TOAuthToken* token);
    QString Build_Signature(const TOAuthSignatureMethod& method, const TOAuthConsumer& consumer,
                            const TOAuthToken* token);

    const TOAuthParams& Parameters() const { return fParameters; }
    QString Parameter(const QString& name) const;
    // Every parameter the signature covers (query, body, OAuth without the
    // signature), encoded, sorted and joined (RFC 5849 3.4.1.3.2).
    QString NormalizedParameters() const;
    QString BaseString() const { return fBaseString; }
    void SetBaseString(const QString& value) { fBaseString = value; }
    // The signed OAuth parameters as a query text, each value encoded.
    QString GetString() const { return fGetString; }

private:
    TOAuthParams fParameters;
    QString fHTTPURL, fScheme, fHost, fPath, fFields, fBaseString, fGetString;
};

struct TOAuthUtil {
    // RFC 3986 percent-encoding of the text's UTF-8 bytes: letters, digits and
    // "-._~" stay, every other byte becomes "%XX" (upper-case).
    static QString urlEncodeRFC3986(const QString& text);
    static QString urlDecodeRFC3986(const QString& text);
};

QString PercentEncode(const QString& text);
// The OAuth parameters of a signed request as the query text of an API call.
QString OAuthQueryString(const TOAuthRequest& request);
// The signed OAuth parameters as the value of an Authorization header
// (RFC 5849 3.5.1): "OAuth name="value", ..." with each value encoded.
QString OAuthHeader(const TOAuthRequest& request);
// Whole seconds since 1970-01-01 00:00:00 UTC (64 bits: no end in 2038).
qint64 OAuthTimestamp(const QDateTime& time);
// The signature base string of RFC 5849 3.4.1 for a method, base URI and normalised parameters.
QString OAuthBaseString(const QString& method, const QString& baseURI, const QString& normalizedParameters);
// HMAC-SHA1 of the base string with the key "consumer secret & token secret", in Base64.
QString OAuthHmacSha1(const QString& baseString, const QString& consumerSecret, const QString& tokenSecret);
// Splits a query or form text into decoded name/value pairs ("+" is a blank).
TOAuthParams ParseOAuthQuery(const QString& text);
