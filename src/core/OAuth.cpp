/*
 * Builds and signs OAuth 1.0 requests. SetHTTPURL splits the address, FromConsumerAndToken fills
 * the parameter list, and Sign_Request then adds the signature and the finished query text, so
 * they must run in that order. The signature covers the query, the body and the OAuth parameters,
 * which NormalizedParameters brings into one canonical text; OAuthBaseString joins that with the
 * method and address, and OAuthHmacSha1 signs the result. Method and BodyParameters must therefore
 * be set before signing.
 */
#include "core/OAuth.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>

QString TOAuthToken::AsString() const
{
    return QStringLiteral("oauth_token=") + Key + QStringLiteral("&oauth_token_secret=") + Secret;
}

bool TOAuthSignatureMethod::check_signature(TOAuthRequest& request, const TOAuthConsumer& consumer,
                                            const TOAuthToken* token, const QString& signature) const
{
    // Works on an already signed request, since NormalizedParameters leaves oauth_signature out.
    // The base string stored in the request is written again.
    return build_signature(request, consumer, token, request.Method) == signature;
}

QString TOAuthSignatureMethod_HMAC_SHA1::build_signature(TOAuthRequest& request, const TOAuthConsumer& consumer,
                                                         const TOAuthToken* token, const QString& method) const
{
    const QString base = OAuthBaseString(method, request.BaseURI(), request.NormalizedParameters());
    request.SetBaseString(base);
    // Without a token the secret is empty, and the signing key ends in the bare "&".
    return OAuthHmacSha1(base, consumer.Secret, token ? token->Secret : QString());
}

void TOAuthRequest::SetHTTPURL(const QString& url)
{
    fHTTPURL = url;
    const QUrl u(url, QUrl::StrictMode);
    fScheme = u.scheme().toLower();
    fHost = u.host(QUrl::FullyEncoded).toLower();
    const int port = u.port();
    const bool defaultPort = port < 0 || (fScheme == u"http" && port == 80) || (fScheme == u"https" && port == 443);
    if (!defaultPort)
        fHost += u':' + QString::number(port);
    fPath = u.path(QUrl::FullyEncoded);
    if (fPath.isEmpty())
        fPath = QStringLiteral("/");
    // Kept encoded; NormalizedParameters decodes it after splitting, so an encoded "&" inside a
    // value does not split it.
    fFields = u.hasQuery() ? u.query(QUrl::FullyEncoded) : QString();
}

TOAuthRequest& TOAuthRequest::FromConsumerAndToken(const TOAuthConsumer& consumer, const TOAuthToken* token,
                                                   std::optional<QString> nonce, std::optional<qint64> timestamp)
{
    // A nonce must never repeat: two requests in the same second would
    // otherwise be refused as replays, which costs the user the access token.
    if (!nonce) {
        quint32 words[4];
        QRandomGenerator::system()->fillRange(words);
        // Four 32-bit words, 16 bytes, give 32 hex digits.
        nonce = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
    }
    // Clearing lets one request object be filled again. Sign_Request inserts by position and
    // relies on key and nonce being the first two entries.
    fParameters.clear();
    fParameters << TOAuthParam(QStringLiteral("oauth_consumer_key"), consumer.Key)
                << TOAuthParam(QStringLiteral("oauth_nonce"), *nonce)
                << TOAuthParam(QStringLiteral("oauth_timestamp"),
                               QString::number(timestamp ? *timestamp
                                                         : OAuthTimestamp(QDateTime::currentDateTimeUtc())));
    if (token)
        fParameters << TOAuthParam(QStringLiteral("oauth_token"), token->Key);
    if (!Version.isEmpty()) // the version is optional; an empty one is left out
        fParameters << TOAuthParam(QStringLiteral("oauth_version"), Version);
    return *this;
}

void TOAuthRequest::Sign_Request(const TOAuthSignatureMethod& method, const TOAuthConsumer& consumer,
                                 const TOAuthToken* token)
{
    // Goes in between nonce and timestamp, and before the signature is built, because the
    // signature covers it. The list must already have been filled by FromConsumerAndToken.
    fParameters.insert(2, TOAuthParam(QStringLiteral("oauth_signature_method"), method.get_name()));
    const QString signature = Build_Signature(method, consumer, token);
    fParameters.insert(3, TOAuthParam(QStringLiteral("oauth_signature"), signature));
    QStringList parts;
    // Values need encoding here: the Base64 signature can contain "+", "/" and "=", which would
    // change meaning in a query.
    for (const TOAuthParam& p : std::as_const(fParameters))
        parts << p.first + u'=' + TOAuthUtil::urlEncodeRFC3986(p.second);
    fGetString = parts.join(u'&');
}

QString TOAuthRequest::Build_Signature(const TOAuthSignatureMethod& method, const TOAuthConsumer& consumer,
                                       const TOAuthToken* token)
{
    return method.build_signature(*this, consumer, token, Method);
}

QString TOAuthRequest::Parameter(const QString& name) const
{
    // The first match wins; a missing name and an empty value both give an empty string.
    for (const TOAuthParam& p : fParameters)
        if (p.first == name)
            return p.second;
    return {};
}

QString TOAuthRequest::NormalizedParameters() const
{
    // Decoding first and encoding again below makes different spellings equal: "a+b" and "a%20b"
    // both end as "a%20b".
    TOAuthParams all = ParseOAuthQuery(fFields);
    all += BodyParameters;
    for (const TOAuthParam& p : fParameters)
        if (p.first != u"oauth_signature")
            all << p;
    QList<QPair<QString, QString>> encoded;
    encoded.reserve(all.size());
    for (const TOAuthParam& p : std::as_const(all))
        encoded << qMakePair(TOAuthUtil::urlEncodeRFC3986(p.first), TOAuthUtil::urlEncodeRFC3986(p.second));
    // Sorted by encoded name, then value, by byte order (all ASCII by now).
    std::sort(encoded.begin(), encoded.end());
    // Repeated names are kept, and capitals sort before small letters: a=2, B=1, a=1 becomes
    // "B=1&a=1&a=2".
    QStringList parts;
    for (const auto& p : std::as_const(encoded))
        parts << p.first + u'=' + p.second;
    return parts.join(u'&');
}

QString TOAuthUtil::urlEncodeRFC3986(const QString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    const QByteArray bytes = text.toUtf8();
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        // Unsigned, so that bytes from 128 up give a valid index into hex: the byte C3 yields 12
        // and 3, thus "%C3".
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~') {
            out += QChar(c);
        } else {
            out += u'%';
            out += QChar(hex[c >> 4]);
            out += QChar(hex[c & 15]);
        }
    }
    return out;
}

QString TOAuthUtil::urlDecodeRFC3986(const QString& text)
{
    // A "+" stays a plus here, unlike in ParseOAuthQuery.
    return QUrl::fromPercentEncoding(text.toLatin1());
}

QString PercentEncode(const QString& text)
{
    return TOAuthUtil::urlEncodeRFC3986(text);
}

QString OAuthQueryString(const TOAuthRequest& request)
{
    return request.GetString();
}

QString OAuthHeader(const TOAuthRequest& request)
{
    QStringList parts;
    for (const TOAuthParam& p : request.Parameters())
        parts << TOAuthUtil::urlEncodeRFC3986(p.first) + QStringLiteral("=\"") + TOAuthUtil::urlEncodeRFC3986(p.second)
                + u'"';
    return QStringLiteral("OAuth ") + parts.join(QStringLiteral(", "));
}

qint64 OAuthTimestamp(const QDateTime& time)
{
    return time.toSecsSinceEpoch();
}

QString OAuthBaseString(const QString& method, const QString& baseURI, const QString& normalizedParameters)
{
    // The normalised text is encoded a second time, so "a=1&b=2" becomes "a%3D1%26b%3D2" and the
    // two plain "&" remain the separators. A blank in a value ends up as "%2520".
    return method.toUpper() + u'&' + TOAuthUtil::urlEncodeRFC3986(baseURI) + u'&'
        + TOAuthUtil::urlEncodeRFC3986(normalizedParameters);
}

QString OAuthHmacSha1(const QString& baseString, const QString& consumerSecret, const QString& tokenSecret)
{
    // Encoding both secrets keeps an "&" inside one of them from being taken for the separator.
    const QByteArray key =
        (TOAuthUtil::urlEncodeRFC3986(consumerSecret) + u'&' + TOAuthUtil::urlEncodeRFC3986(tokenSecret)).toUtf8();
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(baseString.toUtf8(), key, QCryptographicHash::Sha1).toBase64());
}

TOAuthParams ParseOAuthQuery(const QString& text)
{
    TOAuthParams out;
    if (text.isEmpty())
        return out;
    const auto decode = [](QString s) {
        // Must precede the percent-decoding; afterwards a real plus, sent as "%2B", would turn
        // into a blank too.
        s.replace(u'+', u' ');
        return QUrl::fromPercentEncoding(s.toUtf8());
    };
    for (const QString& part : text.split(u'&')) {
        if (part.isEmpty())
            continue;
        // Splits at the first "=": "a=b=c" gives a with "b=c", and "a" alone gives a with an empty
        // value.
        const qsizetype eq = part.indexOf(u'=');
        out << TOAuthParam(decode(eq < 0 ? part : part.left(eq)), eq < 0 ? QString() : decode(part.mid(eq + 1)));
    }
    return out;
}
