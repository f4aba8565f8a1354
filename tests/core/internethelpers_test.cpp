#include "core/InternetHelpers.h"

#include <QCryptographicHash>
#include <QList>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace vdk;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Sets proxy variables for one test and restores the previous environment.
class ProxyEnv {
public:
    ProxyEnv()
    {
        for (const char* n : kNames) {
            fSaved.append(qgetenv(n));
            fHad.append(qEnvironmentVariableIsSet(n));
            qunsetenv(n);
        }
    }
    ~ProxyEnv()
    {
        for (int i = 0; i < int(std::size(kNames)); ++i) {
            if (fHad[i])
                qputenv(kNames[i], fSaved[i]);
            else
                qunsetenv(kNames[i]);
        }
    }
    void set(const char* name, const char* value) { qputenv(name, value); }

private:
    static constexpr const char* kNames[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                             "no_proxy", "NO_PROXY"};
    QList<QByteArray> fSaved;
    QList<bool> fHad;
};

struct Proxy {
    QString host;
    int port = -1;
};

Proxy read(const QString& target = {})
{
    Proxy p;
    QString user = U("x"), password = U("y");
    ReadSystemProxy(p.host, p.port, user, password, target);
    EXPECT_TRUE(user.isEmpty());
    EXPECT_TRUE(password.isEmpty());
    return p;
}

} // namespace

TEST(InternetHelpers, URLEncodeIsPercentEncodedUtf8)
{
    struct Case { const char* text; bool plus; const char* expected; };
    const Case cases[] = {
        {"a b", false, "a%20b"},
        {"a b", true, "a+b"},
        {"salt & pepper?", false, "salt%20%26%20pepper%3F"},
        {"q=1&r=2", true, "q%3D1%26r%3D2"},
        {"ä", false, "%C3%A4"},
        {"€", false, "%E2%82%AC"},
        {"😀", false, "%F0%9F%98%80"},
        {"it's,-._~/", false, "it's,-._%7E%2F"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(URLEncode(U(c.text), c.plus), U(c.expected)) << c.text;
        EXPECT_EQ(URLDecode(URLEncode(U(c.text), false)), U(c.text)) << c.text;
    }
    EXPECT_EQ(URLEncodeAnsi(QByteArray("\xE4 &"), true), U("%E4+%26"));
}

TEST(InternetHelpers, URLDecodeDropsBadEscapes)
{
    struct Case { const char* text; const char* expected; };
    const Case cases[] = {
        {"%41%zz%00B", "AB"},
        {"a+b", "a+b"},
        {"%E4", "ä"},          // not UTF-8: one Latin-1 character per byte
        {"%C3%A4x", "äx"},
        {"50%", "50"},
        {"%4", ""},
        {"%+1x", "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(URLDecode(U(c.text)), U(c.expected)) << c.text;
}

TEST(InternetHelpers, SmallTextConversions)
{
    EXPECT_EQ(PlusEncode(U("a b\r\nc\nd\re&f")), U("a+b+c+d+e+f"));
    EXPECT_EQ(UnescapeTranslation(U("\\u0026quot;hi\\u0026quot; a\\\\b")), U("\"hi\" a\\b"));
    EXPECT_EQ(BrToCRLF(U("a<BR>b<br/>c")), U("a\r\nb\r\nc"));
    EXPECT_EQ(MD5Hex(U("")), U("D41D8CD98F00B204E9800998ECF8427E"));
    EXPECT_EQ(MD5Hex(U("abc")), U("900150983CD24FB0D6963F7D28E17F72"));
    // Latin text hashes its Windows-1252 bytes, as stored keys expect; other text its UTF-8.
    EXPECT_EQ(MD5Hex(U("ä")), QString::fromLatin1(QCryptographicHash::hash("\xE4", QCryptographicHash::Md5).toHex().toUpper()));
    EXPECT_NE(MD5Hex(U("Ж")), MD5Hex(U("Щ")));
}

TEST(InternetHelpers, SystemProxyFromTheEnvironment)
{
    ProxyEnv env;
    EXPECT_EQ(read().host, QString());
    EXPECT_EQ(read().port, 0);

    struct Case { const char* http; const char* host; int port; };
    const Case cases[] = {
        {"http://proxy.lan:8080/", "proxy.lan", 8080},
        {"proxy.lan:3128", "proxy.lan", 3128},
        {"proxy.lan", "proxy.lan", 0},
        {"http://user:secret@proxy.lan:8080", "proxy.lan", 8080},
        {"[::1]:3128", "::1", 3128},
        {"socks5://proxy.lan:1080", "", 0},
        {"http://", "", 0},
        {"::::", "", 0},
    };
    for (const Case& c : cases) {
        env.set("http_proxy", c.http);
        const Proxy p = read(U("http://example.org/x"));
        EXPECT_EQ(p.host, U(c.host)) << c.http;
        EXPECT_EQ(p.port, c.port) << c.http;
    }

    env.set("http_proxy", "plain:1");
    env.set("https_proxy", "secure:2");
    EXPECT_EQ(read(U("https://example.org")).host, U("secure"));
    EXPECT_EQ(read(U("http://example.org")).host, U("plain"));
    EXPECT_EQ(read().host, U("plain"));

    env.set("no_proxy", "localhost, .corp.example ,10.0.0.1:80");
    EXPECT_EQ(read(U("http://localhost:8000/")).host, QString());
    EXPECT_EQ(read(U("http://wiki.corp.example/")).host, QString());
    EXPECT_EQ(read(U("http://corp.example/")).host, QString());
    EXPECT_EQ(read(U("http://10.0.0.1/")).host, QString());
    EXPECT_EQ(read(U("http://notcorp.example/")).host, U("plain"));
    env.set("no_proxy", "*");
    EXPECT_EQ(read(U("http://anything/")).host, QString());
}

TEST(InternetHelpers, UpdateProxySettingsFollowsTheMode)
{
    ProxyEnv env;
    ProxyHost = U("h");
    ProxyUser = U("u");
    ProxyPassword = U("p");
    ProxyPort = 1;

    ProxyMode = ProxyModeManual;
    UpdateProxySettings();
    EXPECT_EQ(ProxyHost, U("h"));
    EXPECT_EQ(ProxyPassword, U("p"));

    env.set("http_proxy", "sys:8080");
    ProxyMode = ProxyModeSystem;
    UpdateProxySettings();
    EXPECT_EQ(ProxyHost, U("sys"));
    EXPECT_EQ(ProxyPort, 8080);
    EXPECT_TRUE(ProxyUser.isEmpty());
    EXPECT_TRUE(ProxyPassword.isEmpty());

    ProxyMode = ProxyModeNone;
    UpdateProxySettings();
    EXPECT_TRUE(ProxyHost.isEmpty());
    EXPECT_EQ(ProxyPort, 80);
}
