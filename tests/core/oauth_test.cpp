/*
 * Checks OAuth 1.0 request signing against known results, from percent-encoding up to the finished
 * signature. A request is given its address, method, version and body parameters first;
 * FromConsumerAndToken then adds the credentials, nonce and timestamp, and Sign_Request adds the
 * signature computed over the base string. Fixed nonces and timestamps make the expected values
 * repeatable, while the last test passes an empty nonce to look at the generated ones.
 */
#include "core/OAuth.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// One worked signing example: the inputs that enter the signature and the Base64 HMAC-SHA1 value
// they must produce.
struct TSignCase {
    const char* Name;
    const char* Method;
    const char* Url;
    const char* ConsumerKey;
    const char* ConsumerSecret;
    const char* TokenKey; // empty: no token
    const char* TokenSecret;
    const char* Nonce;
    qint64 Timestamp;
    // Empty keeps oauth_version out of the signed parameters, which gives a different signature
    // than sending "1.0".
    const char* Version;
    const char* Signature;
};

// The published examples: RFC 5849 section 1.2 and the OAuth Core 1.0 appendix.
const TSignCase kSignCases[] = {
    {"rfc5849-photos", "GET", "http://photos.example.net/photos?file=vacation.jpg&size=original",
     "dpf43f3p2l4k3l03", "kd94hf93k423kf44", "nnch734d00sl2jdk", "pfkkdhi9sl3r4s00", "chapoH", 137131202, "",
     "MdpQcU8iPSUjWoN/UDMsK2sui9I="},
    {"core10-photos", "GET", "http://photos.example.net/photos?size=original&file=vacation.jpg",
     "dpf43f3p2l4k3l03", "kd94hf93k423kf44", "nnch734d00sl2jdk", "pfkkdhi9sl3r4s00", "kllo9940pd9333jh",
     1191242096, "1.0", "tR3+Ty81lMeYAr/Fid0kMTYa/WM="},
};

TEST(OAuth, SignsThePublishedExamples)
{
    for (const TSignCase& c : kSignCases) {
        SCOPED_TRACE(c.Name);
        TOAuthConsumer consumer(QString::fromLatin1(c.ConsumerKey), QString::fromLatin1(c.ConsumerSecret));
        TOAuthToken token(QString::fromLatin1(c.TokenKey), QString::fromLatin1(c.TokenSecret));
        TOAuthRequest request(QString::fromLatin1(c.Url));
        // Method and version have to be in place before signing, since both flow into the base
        // string.
        request.Method = QString::fromLatin1(c.Method);
        request.Version = QString::fromLatin1(c.Version);
        request.FromConsumerAndToken(consumer, &token, QString::fromLatin1(c.Nonce), c.Timestamp);
        request.Sign_Request(TOAuthSignatureMethod_HMAC_SHA1(), consumer, &token);
        EXPECT_EQ(request.Parameter(QStringLiteral("oauth_signature")), QString::fromLatin1(c.Signature));
        // Inside the query string the signature is itself percent-encoded: the first case's "/"
        // must appear as "%2F" and its closing "=" as "%3D".
        EXPECT_TRUE(request.GetString().contains(QStringLiteral("oauth_signature=")
                                                 + PercentEncode(QString::fromLatin1(c.Signature))));
        // The service checks the signature the same way.
        EXPECT_TRUE(TOAuthSignatureMethod_HMAC_SHA1().check_signature(request, consumer, &token,
                                                                      QString::fromLatin1(c.Signature)));
    }
}

// RFC 5849 3.4.1.1: query and form-body parameters are decoded, merged with the
// OAuth ones and sorted, duplicates and encoded names included.
TEST(OAuth, BaseStringMergesAndSortsEveryParameter)
{
    TOAuthConsumer consumer(QStringLiteral("9dagj38o78pch4q4"), QStringLiteral("secret"));
    TOAuthToken token(QStringLiteral("kkg2d1bg8f75shh5"), QStringLiteral("tsecret"));
    // The value of b5 decodes to "=%3D". The base string encodes it once as a value and once more
    // with the whole parameter list, which gives "%253D%25253D".
    TOAuthRequest request(QStringLiteral("http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b"));
    request.Method = QStringLiteral("POST");
    request.Version.clear();
    // A name without "=" counts as having an empty value, and "+" stands for a space. As a3 now
    // occurs twice, its values decide the order: "2 q" sorts before "a".
    request.BodyParameters = ParseOAuthQuery(QStringLiteral("c2&a3=2+q"));
    request.FromConsumerAndToken(consumer, &token, QStringLiteral("7d8f3e4a"), 137131201);
    request.Sign_Request(TOAuthSignatureMethod_HMAC_SHA1(), consumer, &token);
    // Signing has to come first because it adds oauth_signature_method, which belongs in the base
    // string; oauth_signature itself stays out of it.
    EXPECT_EQ(request.BaseString(),
              QStringLiteral("POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%"
                             "253D%25253D%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9dagj38o78pch4q4%26oauth_"
                             "nonce%3D7d8f3e4a%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%"
                             "26oauth_token%3Dkkg2d1bg8f75shh5"));
}

// Scheme and host become lower case, the default port 80 goes and the query is cut off, while
// other ports, the case of the path and its "%20" stay as given.
TEST(OAuth, BaseAddressIsNormalisedByTheUrlParser)
{
    const struct {
        const char* Url;
        const char* BaseURI;
    } cases[] = {
        {"HTTP://EXAMPLE.COM:80/r%20v/X?id=123", "http://example.com/r%20v/X"},
        {"https://www.example.net:8080/?q=1", "https://www.example.net:8080/"},
        {"https://127.0.0.1:4443/1/metadata/sandbox/a.vkp", "https://127.0.0.1:4443/1/metadata/sandbox/a.vkp"},
        {"https://api.example.community/1/oauth/request_token", "https://api.example.community/1/oauth/request_token"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TOAuthRequest(QString::fromLatin1(c.Url)).BaseURI(), QString::fromLatin1(c.BaseURI)) << c.Url;
}

TEST(OAuth, PercentEncodesUtf8BytesAsRfc3986Says)
{
    const struct {
        QString Text;
        const char* Encoded;
    } cases[] = {
        {QStringLiteral(" "), "%20"},
        {QStringLiteral("+"), "%2B"},
        {QStringLiteral("/"), "%2F"},
        {QStringLiteral("="), "%3D"},
        {QStringLiteral("-._~Az09"), "-._~Az09"},
        {QString(QChar(0xE4)), "%C3%A4"},
        {QString(QChar(0x20AC)), "%E2%82%AC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PercentEncode(c.Text), QString::fromLatin1(c.Encoded)) << c.Encoded;
        // Decoding must restore the original text, so characters of two and three UTF-8 bytes have
        // to be reassembled from their escapes.
        EXPECT_EQ(TOAuthUtil::urlDecodeRFC3986(PercentEncode(c.Text)), c.Text) << c.Encoded;
    }
}

TEST(OAuth, EveryRequestHasItsOwnNonceAndATokenlessKeyEndsWithAmpersand)
{
    TOAuthConsumer consumer(QStringLiteral("key"), QStringLiteral("sec ret"));
    TOAuthRequest first(QStringLiteral("https://api.example.org/1/oauth/request_token"));
    // Both requests share address, key and timestamp, so the nonce is what has to tell them apart.
    TOAuthRequest second(first.HTTPURL());
    // An empty nonce argument asks for a generated one, which is 32 characters long.
    first.FromConsumerAndToken(consumer, nullptr, {}, 1'700'000'000);
    second.FromConsumerAndToken(consumer, nullptr, {}, 1'700'000'000);
    EXPECT_NE(first.Parameter(QStringLiteral("oauth_nonce")), second.Parameter(QStringLiteral("oauth_nonce")));
    EXPECT_EQ(first.Parameter(QStringLiteral("oauth_nonce")).size(), 32);

    first.Sign_Request(TOAuthSignatureMethod_HMAC_SHA1(), consumer, nullptr);
    EXPECT_EQ(first.Parameters().size(), 6);
    EXPECT_EQ(first.Parameter(QStringLiteral("oauth_token")), QString());
    // By the OAuth rules the HMAC key joins the encoded consumer secret and token secret with "&",
    // so without a token it is "sec%20ret&".
    EXPECT_EQ(first.Parameter(QStringLiteral("oauth_signature")),
              OAuthHmacSha1(first.BaseString(), QStringLiteral("sec ret"), QString()));
    EXPECT_TRUE(first.BaseString().startsWith(
        QStringLiteral("GET&https%3A%2F%2Fapi.example.org%2F1%2Foauth%2Frequest_token&oauth_consumer_key%3D")));
    // Beyond 2038 the timestamp goes on counting.
    EXPECT_EQ(OAuthTimestamp(QDateTime(QDate(2040, 1, 1), QTime(0, 0), Qt::UTC)), Q_INT64_C(2208988800));
    // The offset is given in seconds: 7200 is UTC+2, so 12:00 there is the same instant as 10:00
    // UTC.
    EXPECT_EQ(OAuthTimestamp(QDateTime(QDate(2026, 6, 1), QTime(12, 0), QTimeZone(7200))),
              OAuthTimestamp(QDateTime(QDate(2026, 6, 1), QTime(10, 0), Qt::UTC)));
}

} // namespace
