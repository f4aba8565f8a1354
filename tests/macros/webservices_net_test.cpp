// The web-service macros against a loopback stand-in of each service (Bitly
// v4, the X status post, a LibreTranslate server, Google Cloud Translation
// v2) over verified HTTPS through libcurl; and every macro whose key is not
// set, which fails at once and names the setting.
#include "macros/CurlTransfer.h"
#include "macros/MacroEngine.h"
#include "macros/MacroFunctions.h"
#include "macros/WebServices.h"

#include "LoopbackServers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vdkmacro;
using namespace vdktest;

namespace {

// The two servers are started once and shared by all tests, while each test gets its own http,
// engine and settings. The servers' logs therefore carry over from one test to the next, and the
// tests look at the last entry or at the change in length.
class WebServices : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The CA comes first because the servers are started with its certificate and key files;
        // the teardown goes in reverse.
        ca = new TestCA;
        server = new LoopbackServer(QStringLiteral("webservices_standin.py"),
                                    {QStringLiteral("--cert"), ca->certFile(), QStringLiteral("--key"), ca->keyFile()});
        // A LibreTranslate server that only answers with a key.
        keyed = new LoopbackServer(QStringLiteral("webservices_standin.py"),
                                   {QStringLiteral("--cert"), ca->certFile(), QStringLiteral("--key"), ca->keyFile(),
                                    QStringLiteral("--libre-key"), QStringLiteral("lk")});
    }
    static void TearDownTestSuite()
    {
        delete keyed;
        delete server;
        delete ca;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its servers.
        ASSERT_TRUE(ca->ok() && server->ok() && keyed->ok());
        http.CAFile = ca->caFile();
        TMacroSystem system;
        system.Http = &http;
        TMacroSettings& s = system.Settings;
        const QString base = QStringLiteral("https://") + server->hostPort();
        s.ShortenerUrl = s.StatusUrl = s.TranslatorUrl = base;
        s.ShortenerToken = QStringLiteral("bitly-token");
        s.StatusConsumerKey = QStringLiteral("ck");
        s.StatusConsumerSecret = QStringLiteral("cs");
        s.StatusAccessToken = QStringLiteral("at");
        s.StatusAccessSecret = QStringLiteral("as");
        s.TranslatorKey = QStringLiteral("google-key");
        engine.SetSystem(system);
    }
    // A live reference: a change made here counts for the next macro, with no second SetSystem
    // call.
    TMacroSettings& Settings() { return engine.System().Settings; }
    bool Run(const QString& macro) { return engine.ExecuteMacroCommand(macro); }
    QString Result() const { return RestoreOutsideText(engine.GetLastMacroResult()); }
    static QStringList Log(LoopbackServer& on)
    {
        TCurlHttp plain;
        plain.CAFile = ca->caFile();
        THttpRequest request;
        request.Url = QStringLiteral("https://%1/_test/log").arg(on.hostPort());
        // Skipping empty parts drops the one after a closing line break, so last() is the newest
        // entry and the size is the number of entries.
        return QString::fromUtf8(plain.Send(request, [] { return false; }).Body).split(u'\n', Qt::SkipEmptyParts);
    }

    TCurlHttp http;
    TMacroEngine engine;
    static TestCA* ca;
    static LoopbackServer* server;
    static LoopbackServer* keyed;
};

TestCA* WebServices::ca = nullptr;
LoopbackServer* WebServices::server = nullptr;
LoopbackServer* WebServices::keyed = nullptr;

TEST_F(WebServices, ShortenerAndStatusPostAreAuthorisedByTheUsersKeys)
{
    ASSERT_TRUE(Run(QStringLiteral("bitly https://example.org/a?b=1")));
    EXPECT_TRUE(Result().startsWith(QStringLiteral("https://bit.ly/"))) << Result().toStdString();
    Settings().ShortenerToken = QStringLiteral("stale");
    EXPECT_FALSE(Run(QStringLiteral("bitly https://example.org/a")));
    EXPECT_TRUE(engine.GetLastMacroErrorDetail().contains(QStringLiteral("answered 403: Invalid access token")));
    // The setting still holds "stale" here, so this passes only because -apikey takes precedence
    // over it.
    EXPECT_TRUE(Run(QStringLiteral("bitly -url https://example.org/a -apikey bitly-token")));

    // The stand-in checks the OAuth 1.0a signature of every post.
    ASSERT_TRUE(Run(QStringLiteral("twitter -text Grüße & \"more\"")));
    // The body is JSON: the quotes are escaped with a backslash, and the umlauts go out as they
    // are.
    EXPECT_TRUE(Log(*server).last().startsWith(QStringLiteral("POST /2/tweets 201 {\"text\":\"Grüße & \\\"more\\\"\"}")))
        << Log(*server).last().toStdString();
    // The secret goes into the signature, so with a wrong one the signature no longer matches and
    // the post gets 401.
    Settings().StatusAccessSecret = QStringLiteral("wrong");
    EXPECT_TRUE(Run(QStringLiteral("twitter -text x"))); // the post's outcome is not the command's...
    EXPECT_TRUE(Log(*server).last().startsWith(QStringLiteral("POST /2/tweets 401"))); // ...but it was refused
}

TEST_F(WebServices, BothTranslationKindsTranslateAndDetect)
{
    struct TCase {
        int kind;
        const char* macro;
        const char* result;
    };
    const TCase cases[] = {
        {tkLibreTranslate, "translate -text Guten Tag -fromlang de -tolang en", "Good day"},
        {tkLibreTranslate, "translate -text Guten Tag -tolang en", "Good day"}, // the source detected
        {tkLibreTranslate, "langdetect -text bonjour -reliable", "fr"},
        {tkLibreTranslate, "langdetect -text bonjour -minconfidence 0.95", ""},
        {tkGoogle, "translate -text Guten Tag -fromlang de -tolang en", "Good day"},
        {tkGoogle, "translate -text Guten Tag -tolang en", "Good day"},
        {tkGoogle, "langdetect -text bonjour -minconfidence 0.95", "fr"},
        {tkGoogle, "langdetect -text unknown words -reliable", ""},
    };
    for (const TCase& c : cases) {
        Settings().TranslatorKind = c.kind;
        EXPECT_TRUE(Run(QString::fromUtf8(c.macro))) << c.macro << " " << engine.GetLastMacroErrorDetail().toStdString();
        EXPECT_EQ(Result(), QString::fromUtf8(c.result)) << c.kind << " " << c.macro;
    }
    // Google with a key it does not know: an empty result; the reason goes to the log.
    Settings().TranslatorKey = QStringLiteral("revoked");
    EXPECT_TRUE(Run(QStringLiteral("translate -text Guten Tag -tolang en")));
    EXPECT_EQ(Result(), QString());
    // Unlike translate, langdetect turns the same refusal into a failed command and passes on the
    // service's text.
    EXPECT_FALSE(Run(QStringLiteral("langdetect -text bonjour")));
    EXPECT_TRUE(engine.GetLastMacroErrorDetail().contains(QStringLiteral("API key not valid")));
}

TEST_F(WebServices, AMacroWithoutItsKeyFailsAtOnceAndNamesTheSetting)
{
    struct TCase {
        const char* macro;
        // Takes one needed value away from settings that SetUp has just filled, so that only the
        // named setting can be the cause.
        std::function<void(TMacroSettings&)> unset;
        const char* setting;
    };
    // The row with a single space shows that a blank value counts as unset, and that -usr and
    // -pass do not stand in for the keys.
    const TCase cases[] = {
        {"bitly https://example.org", [](TMacroSettings& s) { s.ShortenerToken.clear(); }, "Expert/ShortenerToken"},
        {"twitter -text hi", [](TMacroSettings& s) { s.StatusConsumerKey.clear(); }, "Expert/StatusConsumerKey"},
        {"twitter -usr me -pass pw -text hi", [](TMacroSettings& s) { s.StatusAccessSecret = QStringLiteral(" "); },
         "Expert/StatusAccessSecret"},
        {"translate -text Guten Tag -tolang en",
         [](TMacroSettings& s) { s.TranslatorKind = tkGoogle, s.TranslatorKey.clear(); }, "Expert/TranslatorKey"},
        {"langdetect -text bonjour", [](TMacroSettings& s) { s.TranslatorKind = tkGoogle, s.TranslatorKey.clear(); },
         "Expert/TranslatorKey"},
        // A LibreTranslate server that asks for a key the user has not set.
        {"langdetect -text bonjour",
         [](TMacroSettings& s) {
             s.TranslatorKind = tkLibreTranslate, s.TranslatorKey.clear();
             s.TranslatorUrl = QStringLiteral("https://") + keyed->hostPort();
         },
         "Expert/TranslatorKey"},
    };
    for (const TCase& c : cases) {
        // Fills the settings afresh, or a key taken away by one row would still be missing in the
        // next and could be named in place of the expected one.
        SetUp();
        c.unset(Settings());
        // The log still holds the requests of earlier tests, so only the change in length matters.
        // Both counts come from server; the last row's request goes to keyed.
        const int before = int(Log(*server).size());
        EXPECT_FALSE(Run(QString::fromUtf8(c.macro))) << c.macro;
        EXPECT_EQ(engine.GetLastMacroError(), meCommandFailed) << c.macro;
        EXPECT_TRUE(engine.GetLastMacroErrorDetail().contains(QLatin1String(c.setting)))
            << c.macro << ": " << engine.GetLastMacroErrorDetail().toStdString();
        EXPECT_EQ(Log(*server).size(), before) << c.macro << ": nothing is sent without the key";
    }
    // With its key the keyed server answers.
    Settings().TranslatorKey = QStringLiteral("lk");
    // Relies on the state the last row left behind, the LibreTranslate kind and the keyed server's
    // address, so that row has to stay last.
    EXPECT_TRUE(Run(QStringLiteral("langdetect -text bonjour")));
    EXPECT_EQ(Result(), QStringLiteral("fr"));
}

} // namespace
