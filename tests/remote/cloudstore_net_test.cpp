#include "storage/DropBox.h"
#include "storage/RemoteStores.h"

#include "core/Exception.h"
#include "data/DataTypes.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/FileServices.h"
#include "storage/MergeQuestion.h"
#include "storage/PhraseMerge.h"
#include "storage/VdkFile.h"

#include "../storage/FakeRoot.h"

#include "LoopbackServers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QThread>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <atomic>

using namespace vdktest;

namespace {

const QString kKey = QStringLiteral("testkey");

class CloudStore : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ca = new TestCA;
        folder = new TempDir;
        // Two entries a page: a listing takes more than one call.
        server = new LoopbackServer(QStringLiteral("cloud_standin.py"),
                                    {QStringLiteral("--root"), folder->path(), QStringLiteral("--cert"), ca->certFile(),
                                     QStringLiteral("--key"), ca->keyFile(), QStringLiteral("--app-key"), kKey,
                                     QStringLiteral("--page-size"), QStringLiteral("2")});
    }
    static void TearDownTestSuite()
    {
        delete server;
        delete folder;
        delete ca;
    }
    void SetUp() override
    {
        ASSERT_TRUE(ca->ok() && server->ok());
        vdkremote::SetExtraCAFile(ca->caFile());
        UseCloudStandIn(*server, kKey, browser);
        TCloudTokens::SetStorage({}, [this](const QString& refresh) {
            persisted << (refresh.isEmpty() ? QStringLiteral("(empty)") : QStringLiteral("refresh"));
        });
        TCloudTokens::Restore({});
        Control("/_test/revoke");
        Log();
    }
    void TearDown() override
    {
        SetCloudBrowser({});
        TCloudTokens::SetStorage({}, {});
        vdkremote::SetExtraCAFile({});
    }
    static void Control(const QString& path)
    {
        vdkremote::THttpCall call;
        call.Url = QStringLiteral("https://") + server->hostPort() + path;
        call.Method = "POST";
        vdkremote::HttpRequest(call);
    }
    // The calls the stand-in answered since the last look.
    static QStringList Log()
    {
        vdkremote::THttpCall call;
        call.Url = QStringLiteral("https://") + server->hostPort() + QStringLiteral("/_test/log");
        const QStringList all = QString::fromUtf8(vdkremote::HttpRequest(call).Body).split(u'\n', Qt::SkipEmptyParts);
        const QStringList news = all.mid(seen);
        seen = int(all.size());
        return news;
    }
    // A client of the program's kind on this thread, authorised through the browser.
    TDropBox Client()
    {
        TDropBox client(kKey, TCloudTokens::Get());
        client.OnAccess = [](const TCloudGrant& grant) { TCloudTokens::Set(grant); };
        client.AuthoriseTimeoutMs = 5000;
        return client;
    }

    TFakeBrowser browser;
    QStringList persisted;
    static TestCA* ca;
    static TempDir* folder;
    static LoopbackServer* server;
    static int seen;
};

TestCA* CloudStore::ca = nullptr;
TempDir* CloudStore::folder = nullptr;
LoopbackServer* CloudStore::server = nullptr;
int CloudStore::seen = 0;

TEST_F(CloudStore, AuthorisesOnceInTheBrowserThenLoadsSavesAndSeesEveryChange)
{
    TCloudPhraseStore store(QStringLiteral("team.vkp"));
    EXPECT_EQ(store.Load().State, TStoreContent::TState::Missing); // authorises first; nothing stored yet
    ASSERT_EQ(browser.Opened, 1);
    // The page asks for a code bound to a S256 challenge, to come back to the loopback listener.
    const QUrlQuery page(QUrl(browser.Pages[0]));
    EXPECT_TRUE(browser.Pages[0].startsWith(QStringLiteral("https://%1/oauth2/authorize?").arg(server->hostPort())));
    EXPECT_EQ(page.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    EXPECT_EQ(page.queryItemValue(QStringLiteral("token_access_type")), QStringLiteral("offline"));
    EXPECT_TRUE(page.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded).startsWith(u"http://127.0.0.1:"));
    EXPECT_EQ(persisted, QStringList{QStringLiteral("refresh")});
    EXPECT_FALSE(TCloudTokens::Get().Access.isEmpty());

    const TDateTime saved = store.SaveBytes("PK-cloud");
    EXPECT_EQ(folder->read(QStringLiteral("team.vkp")), QByteArray("PK-cloud"));
    const TStoreContent content = store.Load();
    EXPECT_EQ(content.State, TStoreContent::TState::Loaded);
    EXPECT_EQ(content.Bytes, QByteArray("PK-cloud"));
    EXPECT_EQ(content.Stamp, saved);
    EXPECT_EQ(store.Check().Stamp, saved);
    EXPECT_EQ(TCloudPhraseStore(QStringLiteral("team.vkp")).Check().Stamp, saved); // as the periodic check sees it
    EXPECT_FALSE(store.MergeSource(saved).has_value());

    // Another computer changes the file within the same second: the service's
    // date is the same, its revision is not.
    const QDateTime second = QFileInfo(folder->file(QStringLiteral("team.vkp"))).lastModified().toUTC();
    folder->write(QStringLiteral("team.vkp"), "PK-theirs");
    QFile file(folder->file(QStringLiteral("team.vkp")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(second.addMSecs(1 + (second.time().msec() == 999 ? -2 : 0)),
                                 QFileDevice::FileModificationTime));
    file.close();
    EXPECT_NE(store.Check().Stamp, saved);
    const std::optional<TStoreContent> theirs = store.MergeSource(saved);
    ASSERT_TRUE(theirs.has_value());
    EXPECT_EQ(theirs->Bytes, QByteArray("PK-theirs"));
    EXPECT_EQ(browser.Opened, 1); // the grant served every later call
}

// Two computers saving their own change to one file in the cloud store: the
// later save merges the earlier one's change instead of dropping it.
TEST_F(CloudStore, ChangesSavedOnBothSidesAreMergedNotDropped)
{
    vdkdata::RegisterPhraseClasses();
    RegisterRemoteStores();
    TFakeRoot libraryRoot;
    struct TFree {
        void operator()(TCustomVdkFile* f) const { TCustomVdkData::Free(f->RootFolder()); }
    };
    using TFile = std::unique_ptr<TCustomVdkFile, TFree>;
    const auto open = [&] {
        TFile file(new TVdkFile(&libraryRoot, nullptr, &libraryRoot, QString(), QString()));
        file->SetLocation(QStringLiteral("both.vkp"), vdkft::Dropbox, true);
        return file;
    };
    const auto add = [](TCustomVdkFile& file, const QString& desc) {
        file.BeginChanges(false);
        file.RootFolder()->InsertNew(file.RootFolder()->LastChild(), vdkdt::Phrase, desc, QString(), false);
        const bool saved = file.AcceptChanges(false, true);
        file.EndChanges();
        return saved;
    };
    ASSERT_TRUE(add(*open(), QStringLiteral("first")));
    TFile ann = open();
    TFile bob = open();
    ASSERT_EQ(ann->RootFolder()->Count(), 1);
    ASSERT_TRUE(add(*bob, QStringLiteral("bob's")));
    ASSERT_TRUE(add(*ann, QStringLiteral("ann's"))) << ann->LastError().toStdString();

    QStringList names;
    TFile check = open();
    for (int i = 0; i < check->RootFolder()->Count(); ++i)
        names << check->RootFolder()->Child(i)->Description();
    EXPECT_EQ(names, (QStringList{QStringLiteral("first"), QStringLiteral("bob's"), QStringLiteral("ann's")}));
}

// Another computer stores a change while this one's user is still answering
// the question about the earlier one: the upload names the revision that was
// merged, is refused, and the newer change is merged too before it goes.
TEST_F(CloudStore, AChangeStoredWhileTheMergeQuestionIsOpenIsMergedToo)
{
    vdkdata::RegisterPhraseClasses();
    RegisterRemoteStores();
    TFakeRoot annLibrary, bobLibrary;
    struct TFree {
        void operator()(TCustomVdkFile* f) const { TCustomVdkData::Free(f->RootFolder()); }
    };
    using TFile = std::unique_ptr<TCustomVdkFile, TFree>;
    // Two computers: each names the file its own way, so each keeps a cache copy of its own.
    const auto open = [&](TFakeRoot& library, const QString& location) {
        TFile file(new TVdkFile(&library, nullptr, &library, QString(), QString()));
        file->SetLocation(location, vdkft::Dropbox, true);
        return file;
    };
    const auto add = [](TCustomVdkFile& file, const QString& desc) {
        file.BeginChanges(false);
        file.RootFolder()->InsertNew(file.RootFolder()->LastChild(), vdkdt::Phrase, desc, QString(), false);
        const bool saved = file.AcceptChanges(false, true);
        file.EndChanges();
        return saved;
    };
    TFile ann = open(annLibrary, QStringLiteral("asked.vkp"));
    ASSERT_TRUE(add(*ann, QStringLiteral("first")));
    TFile bob = open(bobLibrary, QStringLiteral("/asked.vkp"));
    ASSERT_EQ(bob->RootFolder()->Count(), 1);
    ASSERT_TRUE(add(*bob, QStringLiteral("bob's")));

    struct TAsk : TMergeQuestion {
        std::function<void()> WhileOpen;
        int Asked = 0;
        int AskMergeChoice(const QString&, const QString&) override
        {
            if (Asked++ == 0 && WhileOpen)
                WhileOpen();
            return vdkmerge::mcMerge;
        }
    } ask;
    struct TAsking : TFileServices {
        int MergeChoice() const override { return vdkmerge::mcAsk; }
    } asking;
    ask.WhileOpen = [&] { EXPECT_TRUE(add(*bob, QStringLiteral("bob's while asked"))); };
    TMergeQuestion* previous = vdkstorage::SetMergeQuestion(&ask);
    const TFileServices* previousServices = vdkstorage::SetFileServices(&asking);
    Log();
    ASSERT_TRUE(add(*ann, QStringLiteral("ann's"))) << ann->LastError().toStdString();
    vdkstorage::SetMergeQuestion(previous);
    vdkstorage::SetFileServices(previousServices);
    EXPECT_EQ(ask.Asked, 2);
    EXPECT_EQ(Log().filter(QStringLiteral("/2/files/upload")),
              (QStringList{QStringLiteral("POST /2/files/upload 200"), QStringLiteral("POST /2/files/upload 409"),
                           QStringLiteral("POST /2/files/upload 200")}));

    QStringList names;
    TFile check = open(annLibrary, QStringLiteral("asked.vkp"));
    for (int i = 0; i < check->RootFolder()->Count(); ++i)
        names << check->RootFolder()->Child(i)->Description();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("ann's"), QStringLiteral("bob's"), QStringLiteral("bob's while asked"),
                                  QStringLiteral("first")}));
}

// The access token is renewed with the refresh token before it runs out and
// once after the service refused it; the browser is not asked again.
TEST_F(CloudStore, AccessTokenIsRenewedBeforeItsEndAndAfterARefusal)
{
    folder->write(QStringLiteral("renew.vkp"), "R");
    TDropBox client = Client();
    client.CheckAuthorised();
    ASSERT_EQ(browser.Opened, 1);
    Log();
    const QString first = client.Grant().Access;

    struct TCase {
        const char* what;
        const char* control; // applied before the call
        int renewAhead;      // seconds before the end the client renews
        QStringList calls;   // the calls the stand-in sees
    };
    const TCase cases[] = {
        {"valid token", nullptr, 300, {"POST /2/files/get_metadata 200"}},
        {"near its end", nullptr, 20'000, {"POST /oauth2/token 200", "POST /2/files/get_metadata 200"}},
        {"refused early", "/_test/expire", 300,
         {"POST /2/files/get_metadata 401", "POST /oauth2/token 200", "POST /2/files/get_metadata 200"}},
    };
    for (const TCase& c : cases) {
        if (c.control)
            Control(QString::fromLatin1(c.control));
        client.RenewAheadSecs = c.renewAhead;
        EXPECT_EQ(client.Metadata(QStringLiteral("renew.vkp")).Size, 1) << c.what;
        EXPECT_EQ(Log(), c.calls) << c.what;
    }
    EXPECT_NE(client.Grant().Access, first);
    EXPECT_EQ(client.Grant().Refresh, TCloudTokens::Get().Refresh); // the refresh token stays
    EXPECT_EQ(browser.Opened, 1);
    EXPECT_EQ(persisted, QStringList{QStringLiteral("refresh")}); // nothing new to keep
}

// Without a grant a check or a save fails at once, without the browser; a
// load asks the user, until they refused once; their own command (the
// cloud file chooser) asks again.
TEST_F(CloudStore, OnlyLoadsAndTheUsersCommandsOpenTheSignInAndARefusalIsKept)
{
    TCloudPhraseStore store(QStringLiteral("team.vkp"));
    EXPECT_THROW(store.Check(), EVdkError);
    EXPECT_EQ(browser.Opened, 0);
    EXPECT_TRUE(Log().isEmpty());
    store.Load(); // the browser grants access
    ASSERT_EQ(browser.Opened, 1);

    // The grant is withdrawn: the background check and a save fail after
    // one refused renewal each, and the user is not asked.
    Control("/_test/revoke");
    Log();
    EXPECT_THROW(store.Check(), EVdkError);
    EXPECT_THROW(store.SaveBytes("PK-waits"), EVdkError);
    EXPECT_EQ(browser.Opened, 1);
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("POST /2/files/get_metadata 401"), QStringLiteral("POST /oauth2/token 400")}));
    EXPECT_EQ(persisted, (QStringList{QStringLiteral("refresh"), QStringLiteral("(empty)")}));
    EXPECT_TRUE(TCloudTokens::Get().IsEmpty());

    // The user refuses at the next load: later loads do not ask again.
    Control("/_test/refuse");
    EXPECT_THROW(store.Load(), EVdkError);
    EXPECT_EQ(browser.Opened, 2);
    EXPECT_TRUE(CloudSignInDeclined());
    EXPECT_THROW(store.Load(), EVdkError);
    EXPECT_EQ(browser.Opened, 2);
    EXPECT_EQ(Log(), QStringList{QStringLiteral("GET /oauth2/authorize 302")});

    QStringList files;
    QString error;
    EXPECT_TRUE(ListCloudFiles(files, error)) << error.toStdString();
    EXPECT_EQ(browser.Opened, 3);
    EXPECT_FALSE(CloudSignInDeclined());
    store.Check();
    EXPECT_EQ(browser.Opened, 3);
}

// A new account withdraws the old grant at the service, refresh token and all.
TEST_F(CloudStore, ChangingTheAccountRevokesTheOldGrant)
{
    TCloudPhraseStore store(QStringLiteral("team.vkp"));
    store.Load();
    ASSERT_EQ(browser.Opened, 1);
    const TCloudGrant old = TCloudTokens::Get();
    Log();
    EXPECT_TRUE(ChangeCloudAccount());
    EXPECT_EQ(browser.Opened, 2);
    EXPECT_EQ(Log().mid(0, 2), (QStringList{QStringLiteral("POST /2/auth/token/revoke 200"),
                                            QStringLiteral("GET /oauth2/authorize 302")}));
    EXPECT_NE(TCloudTokens::Get().Refresh, old.Refresh);
    // The old pair is worth nothing now.
    TDropBox withOld(kKey, old);
    withOld.SignIn = TCloudSignIn::Never;
    EXPECT_THROW(withOld.Metadata(QStringLiteral("team.vkp")), EVdkError);
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("POST /2/files/get_metadata 401"), QStringLiteral("POST /oauth2/token 400")}));
}

// An upload names the revision it replaces; the service refuses it when
// another one was stored meanwhile.
TEST_F(CloudStore, UploadsUpdateTheRevisionTheyKnowOrAddANewFile)
{
    TDropBox client = Client();
    const QString path = QStringLiteral("modes.vkp");
    const QString first = client.UploadFile("one", path, QString()).Rev;
    struct TCase {
        const char* what;
        QByteArray data;
        bool staleRev; // names the first revision instead of the stored one
        bool noRev;
        bool conflict;
    };
    const TCase cases[] = {
        {"a new file over an existing one", "two", false, true, true},
        {"the same content once more", "one", false, true, false},
        {"an update of the stored revision", "two", false, false, false},
        {"an update of an older revision", "three", true, false, true},
    };
    for (const TCase& c : cases) {
        const QString stored = client.Metadata(path).Rev;
        const QString rev = c.noRev ? QString() : c.staleRev ? first : stored;
        try {
            client.UploadFile(c.data, path, rev);
            EXPECT_FALSE(c.conflict) << c.what;
        } catch (const EVdkHttpError& e) {
            EXPECT_TRUE(c.conflict && e.Conflict()) << c.what << ": " << e.what();
        }
    }
    EXPECT_EQ(folder->read(path), QByteArray("two"));
}

// "Too many requests": a short wait is waited out and the call goes again;
// a longer one fails the call, and nothing is sent until it is over.
TEST_F(CloudStore, TooManyRequestsIsRetriedAfterTheWaitTheServiceNames)
{
    folder->write(QStringLiteral("paced.vkp"), "P");
    TDropBox client = Client();
    client.CheckAuthorised();
    Log();
    const auto throttle = [](int count, int seconds) {
        vdkremote::THttpCall call;
        call.Url = QStringLiteral("https://") + server->hostPort() + QStringLiteral("/_test/throttle");
        call.Method = "POST";
        call.ContentType = "application/json";
        call.Body = QStringLiteral(R"({"count": %1, "retry_after": %2})").arg(count).arg(seconds).toUtf8();
        vdkremote::HttpRequest(call);
    };
    throttle(1, 1);
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(client.Metadata(QStringLiteral("paced.vkp")).Size, 1);
    EXPECT_GE(waited.elapsed(), 1000);
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("POST /2/files/get_metadata 429"),
                                  QStringLiteral("POST /2/files/get_metadata 200")}));

    client.RetryAfterLimitSecs = 1;
    throttle(1, 2);
    waited.restart();
    for (int call = 0; call < 2; ++call) {
        try {
            client.Metadata(QStringLiteral("paced.vkp"));
            ADD_FAILURE() << "no wait for the service";
        } catch (const EVdkHttpError& e) {
            EXPECT_EQ(e.Status(), 429);
        }
    }
    EXPECT_EQ(Log(), QStringList{QStringLiteral("POST /2/files/get_metadata 429")});
    EXPECT_LT(waited.elapsed(), 1000);
    // Once the wait is over the service is asked again.
    QThread::msleep(2100);
    EXPECT_EQ(client.Metadata(QStringLiteral("paced.vkp")).Size, 1);
}

TEST_F(CloudStore, ClientListsCopiesAndKeepsNamesBeyondAscii)
{
    folder->write(QStringLiteral("a.vkp"), "A");
    QDir(folder->path()).mkpath(QStringLiteral("f"));
    folder->write(QStringLiteral("f/b.vkp"), "B");
    TDropBox client = Client();
    const QString umlauts = QStringLiteral("f/Grüße 日本.vkp");
    client.UploadFile("U", umlauts, QString());
    QByteArray data;
    EXPECT_EQ(client.DownloadFile(umlauts, data).Path, umlauts);
    EXPECT_EQ(data, QByteArray("U"));

    QStringList found;
    client.ListFiles(QString(), found, true);
    for (const QString& name : {QStringLiteral("a.vkp"), QStringLiteral("f/b.vkp"), umlauts})
        EXPECT_TRUE(found.contains(name)) << name.toStdString();
    EXPECT_FALSE(found.contains(QStringLiteral("f")));
    EXPECT_GE(Log().filter(QStringLiteral("list_folder/continue")).size(), 1);

    client.CopyFile(QStringLiteral("f/b.vkp"), QStringLiteral("copy of b.vkp"));
    EXPECT_EQ(folder->read(QStringLiteral("copy of b.vkp")), QByteArray("B"));
    EXPECT_TRUE(client.FileExists(QStringLiteral("copy of b.vkp")));
    EXPECT_FALSE(client.FileExists(QStringLiteral("none.vkp")));
    EXPECT_FALSE(client.FileExists(QStringLiteral("f")));
    try {
        client.Metadata(QStringLiteral("none.vkp"));
        ADD_FAILURE() << "no error for a missing file";
    } catch (const EVdkHttpError& e) {
        EXPECT_EQ(e.Status(), 404);
    }
}

TEST_F(CloudStore, WithoutAnApplicationKeyNothingIsAskedAndTheSettingIsNamed)
{
    TDropBox client(QString(), {});
    try {
        client.CheckAuthorised();
        ADD_FAILURE() << "authorised without a key";
    } catch (const EVdkError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(CloudKeySettingName())) << e.what();
    }
    EXPECT_EQ(browser.Opened, 0);
    EXPECT_TRUE(Log().isEmpty());
}

TEST(CloudNames, ServiceDatesHeaderArgumentsAndFileNames)
{
    EXPECT_EQ(vdk::TDateTimeToDateTime(ParseServiceDate(QStringLiteral("2010-08-21T22:31:20Z")), Qt::UTC),
              QDateTime(QDate(2010, 8, 21), QTime(22, 31, 20), Qt::UTC));
    for (const char* bad : {"Sat, 21 Aug 2010 22:31:20 +0000", "2010-08-21T22:31:20", "2010-13-21T22:31:20Z", ""})
        EXPECT_THROW(ParseServiceDate(QString::fromLatin1(bad)), EVdkError) << bad;
    EXPECT_EQ(HeaderSafeJson({{QStringLiteral("path"), QStringLiteral("/Grüße \"x\"")}}),
              QByteArray(R"({"path":"/Gr\u00fc\u00dfe \"x\""})"));
    EXPECT_EQ(SanitizeFileName(QStringLiteral("C:\\a|b?*\"c")), QStringLiteral("C-_a-bc"));
    const std::pair<const char*, const char*> paths[] = {{"", ""}, {"/", ""}, {"team.vkp", "/team.vkp"},
                                                         {"f/b.vkp", "/f/b.vkp"}, {"/f/", "/f"}};
    for (const auto& [location, path] : paths)
        EXPECT_EQ(ServicePath(QString::fromLatin1(location)), QString::fromLatin1(path)) << location;
    EXPECT_EQ(PkceChallenge(QStringLiteral("abc")).size(), 43);
}

} // namespace
