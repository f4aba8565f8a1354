#include "storage/DropBox.h"
#include "storage/RemoteStores.h"

#include "core/Exception.h"
#include "data/DataTypes.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"

#include "../storage/FakeRoot.h"

#include "LoopbackServers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace vdktest;

namespace {

const QString kKey = QStringLiteral("testkey");
const QString kSecret = QStringLiteral("testsecret");

// The user's browser: opens the authorisation page, which grants access at
// once and sends the browser back to the program's listener.
struct TFakeBrowser {
    std::atomic<int> Opened{0};
    QThread* Thread = nullptr;
    std::atomic<bool> Refuse{false};
    bool Open(const QString& url)
    {
        ++Opened;
        if (Thread) {
            Thread->wait();
            delete Thread;
        }
        Thread = QThread::create([this, url] {
            vdkremote::THttpCall call;
            call.Url = Refuse ? url.left(url.indexOf(QLatin1String("/1/oauth"))) + QStringLiteral("/refused") : url;
            call.MaxRedirects = 1;
            vdkremote::HttpRequest(call);
        });
        Thread->start();
        return true;
    }
    ~TFakeBrowser()
    {
        if (Thread) {
            Thread->wait();
            delete Thread;
        }
    }
};

class CloudStore : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ca = new TestCA;
        folder = new TempDir;
        server = new LoopbackServer(QStringLiteral("cloud_standin.py"),
                                    {QStringLiteral("--root"), folder->path(), QStringLiteral("--cert"), ca->certFile(),
                                     QStringLiteral("--key"), ca->keyFile(), QStringLiteral("--app-key"), kKey,
                                     QStringLiteral("--app-secret"), kSecret});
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
        TCloudService service;
        service.ApiHost = service.ContentHost = service.WebHost = server->hostPort();
        service.Key = kKey;
        service.Secret = kSecret;
        SetCloudService(service);
        SetCloudBrowser([this](const QString& url) { return browser.Open(url); });
        TCloudTokens::SetStorage({}, [this](const QString& token, const QString& secret) {
            persisted << (token.isEmpty() && secret.isEmpty() ? QStringLiteral("(empty)") : QStringLiteral("pair"));
        });
        TCloudTokens::Restore({}, {});
    }
    void TearDown() override
    {
        SetCloudBrowser({});
        TCloudTokens::SetStorage({}, {});
        vdkremote::SetExtraCAFile({});
    }
    static QByteArray Control(const QByteArray& method, const QString& path)
    {
        vdkremote::THttpCall call;
        call.Url = QStringLiteral("https://") + server->hostPort() + path;
        call.Method = method;
        return vdkremote::HttpRequest(call).Body;
    }

    TFakeBrowser browser;
    QStringList persisted;
    static TestCA* ca;
    static TempDir* folder;
    static LoopbackServer* server;
};

TestCA* CloudStore::ca = nullptr;
TempDir* CloudStore::folder = nullptr;
LoopbackServer* CloudStore::server = nullptr;

TEST_F(CloudStore, AuthorisesOnceInTheBrowserThenLoadsAndSaves)
{
    TCloudPhraseStore store(QStringLiteral("team.vkp"));
    EXPECT_EQ(store.Load().State, TStoreContent::TState::Missing); // authorises first; nothing stored yet
    EXPECT_EQ(browser.Opened, 1);
    EXPECT_EQ(persisted, QStringList{QStringLiteral("pair")});
    EXPECT_FALSE(TCloudTokens::Get().first.isEmpty());

    const TDateTime saved = store.SaveBytes("PK-cloud");
    EXPECT_EQ(folder->read(QStringLiteral("team.vkp")), QByteArray("PK-cloud"));
    const TStoreContent content = store.Load();
    EXPECT_EQ(content.State, TStoreContent::TState::Loaded);
    EXPECT_EQ(content.Bytes, QByteArray("PK-cloud"));
    EXPECT_EQ(content.Stamp, saved);
    EXPECT_EQ(store.Check().Stamp, saved);
    EXPECT_FALSE(store.MergeSource(saved).has_value());

    // Another computer changes the file.
    folder->write(QStringLiteral("team.vkp"), "PK-theirs");
    QFile file(folder->file(QStringLiteral("team.vkp")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(120), QFileDevice::FileModificationTime));
    file.close();
    const std::optional<TStoreContent> theirs = store.MergeSource(saved);
    ASSERT_TRUE(theirs.has_value());
    EXPECT_EQ(theirs->Bytes, QByteArray("PK-theirs"));
    EXPECT_EQ(browser.Opened, 1); // the stored pair served every later call
}

// Two computers saving their own change to one file in the cloud store: the
// later save merges the earlier one's change instead of dropping it.
TEST_F(CloudStore, ChangesSavedOnBothSidesAreMergedNotDropped)
{
    vdkdata::RegisterPhraseClasses();
    RegisterRemoteStores();
    TFakeRoot libraryRoot;
    struct TFree {
        void operator()(TCustomVdkFile* f) const { TCustomVdkData::Free(f); }
    };
    using TFile = std::unique_ptr<TCustomVdkFile, TFree>;
    const auto open = [&] {
        TFile file(new TVdkFile(&libraryRoot, nullptr, &libraryRoot, QString(), QString()));
        file->SetLocation(QStringLiteral("both.vkp"), vdkft::Dropbox, true);
        return file;
    };
    const auto add = [](TCustomVdkFile& file, const QString& desc) {
        file.BeginChanges(false);
        file.InsertNew(file.LastChild(), vdkdt::Phrase, desc, QString(), false);
        const bool saved = file.AcceptChanges(false, true);
        file.EndChanges();
        return saved;
    };
    ASSERT_TRUE(add(*open(), QStringLiteral("first")));
    TFile ann = open();
    TFile bob = open();
    ASSERT_EQ(ann->Count(), 1);
    ASSERT_TRUE(add(*bob, QStringLiteral("bob's")));
    // The service dates whole seconds: Bob's save is dated later, as it would be.
    {
        QFile file(folder->file(QStringLiteral("both.vkp")));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(add(*ann, QStringLiteral("ann's"))) << ann->LastError().toStdString();

    QStringList names;
    TFile check = open();
    for (int i = 0; i < check->Count(); ++i)
        names << check->Child(i)->Description();
    EXPECT_EQ(names, (QStringList{QStringLiteral("first"), QStringLiteral("bob's"), QStringLiteral("ann's")}));
}

TEST_F(CloudStore, WithdrawnAccessForgetsThePairAndFails)
{
    TCloudPhraseStore store(QStringLiteral("team.vkp"));
    store.Check();
    ASSERT_EQ(persisted, QStringList{QStringLiteral("pair")});
    Control("POST", QStringLiteral("/_test/revoke"));
    EXPECT_THROW(store.Load(), EVdkHttpError);
    EXPECT_EQ(persisted.last(), QStringLiteral("(empty)"));
    EXPECT_TRUE(TCloudTokens::Get().first.isEmpty());
    // A refused authorisation fails the operation and keeps nothing.
    browser.Refuse = true;
    TDropBox client(kKey, kSecret, {}, {});
    client.AuthoriseTimeoutMs = 2000;
    EXPECT_THROW(client.FileExists(QStringLiteral("team.vkp"), QStringLiteral("sandbox")), EVdkError);
    EXPECT_FALSE(client.Authorised());
}

TEST_F(CloudStore, ClientListsCopiesAndRefusesForgedRequests)
{
    folder->write(QStringLiteral("a.vkp"), "A");
    QDir(folder->path()).mkpath(QStringLiteral("f"));
    folder->write(QStringLiteral("f/b.vkp"), "B");
    TDropBox client(kKey, kSecret, {}, {});
    QStringList found;
    client.ListFiles(QString(), found, QStringLiteral("sandbox"), true);
    EXPECT_TRUE(found.contains(QStringLiteral("a.vkp")));
    EXPECT_TRUE(found.contains(QStringLiteral("f/b.vkp")));
    client.CopyFile(QStringLiteral("f/b.vkp"), QStringLiteral("copy of b.vkp"), QStringLiteral("sandbox"));
    EXPECT_EQ(folder->read(QStringLiteral("copy of b.vkp")), QByteArray("B"));
    EXPECT_TRUE(client.FileExists(QStringLiteral("copy of b.vkp"), QStringLiteral("sandbox")));
    EXPECT_FALSE(client.FileExists(QStringLiteral("none.vkp"), QStringLiteral("sandbox")));

    // A client with the wrong application secret signs wrongly and is refused.
    TDropBox forged(kKey, QStringLiteral("guess"), client.Token(), client.TokenSecret());
    EXPECT_THROW(forged.FileDate(QStringLiteral("a.vkp"), QStringLiteral("sandbox")), EVdkHttpError);
}

TEST(CloudNames, ServiceDatesAndFileNames)
{
    EXPECT_EQ(vdk::TDateTimeToDateTime(ParseServiceDate(QStringLiteral("Sat, 21 Aug 2010 22:31:20 +0000")), Qt::UTC),
              QDateTime(QDate(2010, 8, 21), QTime(22, 31, 20), Qt::UTC));
    for (const char* bad : {"Sat, 21 aug 2010 22:31:20 +0000", "Sat, 21 Aug 2010 22:xx:20 +0000", ""})
        EXPECT_THROW(ParseServiceDate(QString::fromLatin1(bad)), EVdkError) << bad;
    EXPECT_EQ(SanitizeFileName(QStringLiteral("C:\\a|b?*\"c")), QStringLiteral("C-_a-bc"));
    EXPECT_EQ(EncodeServicePath(QStringLiteral("f/copy of b.vkp")), QStringLiteral("f/copy%20of%20b.vkp"));
    EXPECT_EQ(StripTrailingSlash(QStringLiteral("/1/metadata/sandbox/")), QStringLiteral("/1/metadata/sandbox"));
}

} // namespace
