#include "storage/RemoteStores.h"

#include "core/Exception.h"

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
    } cases[] = {
        {"html error page", At(https, QStringLiteral("/html/team.vkp")), true},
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
            EXPECT_FALSE(store.Check().Exists) << c.Name;
        } catch (const EVdkFileError&) {
        }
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
