#include "storage/RemoteStores.h"

#include "core/Exception.h"
#include "storage/LoginSecrets.h"
#include "storage/StorageKinds.h"

#include "LoopbackServers.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace vdktest;

namespace {

class UrlStore : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ca = new TestCA;
        files = new TempDir;
        files->write(QStringLiteral("team.vkp"), "PK-phrases");
        https = new LoopbackServer(QStringLiteral("web_standin.py"),
                                   {QStringLiteral("--root"), files->path(), QStringLiteral("--cert"), ca->certFile(),
                                    QStringLiteral("--key"), ca->keyFile()});
        wrongHost = new LoopbackServer(QStringLiteral("web_standin.py"),
                                       {QStringLiteral("--root"), files->path(), QStringLiteral("--cert"),
                                        ca->wrongHostCertFile(), QStringLiteral("--key"), ca->wrongHostKeyFile()});
        http = new LoopbackServer(QStringLiteral("web_standin.py"), {QStringLiteral("--root"), files->path()});
    }
    static void TearDownTestSuite()
    {
        delete http;
        delete wrongHost;
        delete https;
        delete files;
        delete ca;
    }
    void SetUp() override
    {
        ASSERT_TRUE(ca->ok() && https->ok() && wrongHost->ok() && http->ok());
        vdkremote::SetExtraCAFile(ca->caFile());
    }
    void TearDown() override { vdkremote::SetExtraCAFile({}); }
    static QString At(const LoopbackServer* server, const QString& path, const char* scheme = "https")
    {
        return QString::fromLatin1(scheme) + QStringLiteral("://") + server->hostPort() + path;
    }

    static TestCA* ca;
    static TempDir* files;
    static LoopbackServer* https;
    static LoopbackServer* wrongHost;
    static LoopbackServer* http;
};

TestCA* UrlStore::ca = nullptr;
TempDir* UrlStore::files = nullptr;
LoopbackServer* UrlStore::https = nullptr;
LoopbackServer* UrlStore::wrongHost = nullptr;
LoopbackServer* UrlStore::http = nullptr;

TEST_F(UrlStore, LoadsAVerifiedHttpsAddressReadOnly)
{
    for (const QString& path : {QStringLiteral("/team.vkp"), QStringLiteral("/redirect/2/team.vkp")}) {
        TURLPhraseStore store(At(https, path));
        const TStoreContent content = store.Load();
        EXPECT_EQ(content.State, TStoreContent::TState::Loaded) << path.toStdString();
        EXPECT_EQ(content.Bytes, QByteArray("PK-phrases"));
        EXPECT_TRUE(content.ReadOnly);
        EXPECT_NE(content.Stamp, 0);
        EXPECT_FALSE(store.IsPlainHttp());
        EXPECT_FALSE(store.CanSave());
    }
    TURLPhraseStore plain(At(http, QStringLiteral("/team.vkp"), "http"));
    EXPECT_TRUE(plain.IsPlainHttp());
    EXPECT_EQ(plain.Load().Bytes, QByteArray("PK-phrases"));
}

// None of these gives a phrase file, so none may replace the one loaded before.
TEST_F(UrlStore, EveryAnswerThatIsNoPhraseFileIsAFailure)
{
    const struct {
        const char* Name;
        QString Url;
        bool TrustTestCA;
        bool HeadTells = true; // a HEAD request's answer already shows it
    } cases[] = {
        {"html error page", At(https, QStringLiteral("/html/team.vkp")), true},
        {"html page sent as bytes", At(https, QStringLiteral("/bytes-html/team.vkp")), true, false},
        {"login refused", At(https, QStringLiteral("/login/team.vkp")), true},
        {"missing", At(https, QStringLiteral("/status/404/team.vkp")), true},
        {"server error", At(https, QStringLiteral("/status/503/team.vkp")), true},
        {"three redirects", At(https, QStringLiteral("/redirect/3/team.vkp")), true},
        {"unknown authority", At(https, QStringLiteral("/team.vkp")), false},
        {"wrong host name", At(wrongHost, QStringLiteral("/team.vkp")), true},
        {"nobody listening", QStringLiteral("https://127.0.0.1:1/team.vkp"), true},
    };
    for (const auto& c : cases) {
        vdkremote::SetExtraCAFile(c.TrustTestCA ? ca->caFile() : QString());
        TURLPhraseStore store(c.Url);
        EXPECT_THROW(store.Load(), EVdkFileError) << c.Name;
        // A check says it is not there, or why it could not look.
        try {
            if (c.HeadTells) {
                EXPECT_FALSE(store.Check().Exists) << c.Name;
            }
        } catch (const EVdkFileError&) {
        }
    }
}

// A server that does not answer is said in our words and the reason after
// them, never the transfer library's text nested in parentheses.
TEST_F(UrlStore, NoAnswerIsSaidInPlainSentences)
{
    TURLPhraseStore store(QStringLiteral("https://127.0.0.1:1/team.vkp"));
    try {
        store.Load();
        FAIL() << "loaded from nowhere";
    } catch (const EVdkFileError& e) {
        const QString said = e.Message();
        EXPECT_TRUE(said.startsWith(StoreFailureText(TStoreFailure::NoAnswer, store.Describe()))) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1Char('('))) << said.toStdString();
        EXPECT_TRUE(said.endsWith(QLatin1Char('.'))) << said.toStdString();
    }
}

TEST_F(UrlStore, CheckSeesTheFileChangeWithoutFetchingIt)
{
    TURLPhraseStore store(At(https, QStringLiteral("/team.vkp")));
    const TDateTime loaded = store.Load().Stamp;
    EXPECT_EQ(store.Check().Stamp, loaded);
    QFile file(files->file(QStringLiteral("team.vkp")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();
    const TStoreCheck check = store.Check();
    EXPECT_TRUE(check.Exists);
    EXPECT_NE(check.Stamp, loaded);
}

// A login written into the address goes to the keyring: the location the
// file keeps, shows and lists holds neither user nor password, and the file
// still logs in with them.
TEST_F(UrlStore, ALoginInTheAddressIsKeptApartAndStillUsed)
{
    RegisterRemoteStores();
    const TStorageKind* kind = FindStorageKind(vdkft::URL);
    ASSERT_TRUE(kind && kind->Kept && kind->FromList);
    const QString bare = At(https, QStringLiteral("/login/team.vkp"));
    const QString given = QString(bare).replace(QStringLiteral("://"), QStringLiteral("://ann:s3cret@"));
    {
        TURLPhraseStore unknown(bare);
        EXPECT_THROW(unknown.Load(), EVdkFileError) << "no login kept yet";
    }
    for (const auto& keep : {kind->Kept, kind->FromList}) {
        const QString kept = keep(given);
        EXPECT_EQ(kept, bare);
        TURLPhraseStore store(kept);
        EXPECT_EQ(store.Load().Bytes, QByteArray("PK-phrases"));
        EXPECT_FALSE(store.Describe().contains(QStringLiteral("s3cret")));
        EXPECT_FALSE(store.Describe().contains(QStringLiteral("ann")));
    }
    // An address without a login stays as it is.
    EXPECT_EQ(kind->Kept(At(https, QStringLiteral("/team.vkp"))), At(https, QStringLiteral("/team.vkp")));
}

TEST(UrlLocation, AcceptsWebAddressesOfPhraseFiles)
{
    const struct {
        const char* Text;
        bool Accepted;
    } cases[] = {
        {"https://phrases.example.org/team.vkp", true}, {"HTTP://EXAMPLE.ORG/A.VKP", true},
        {"  www.example.org/team.VKP ", true},         {"ftp://example.org/team.vkp", false},
        {"https://example.org/team.txt", false},       {"example.org/team.vkp", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckURLFileName(QString::fromLatin1(c.Text)), c.Accepted) << c.Text;
    EXPECT_EQ(URLOfLocation(QStringLiteral("www.example.org/a.vkp")), QStringLiteral("https://www.example.org/a.vkp"));
}

} // namespace
