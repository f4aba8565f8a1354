// A stored phrase file is read and written back by every storage kind without
// a change: what the kind stores after the load and a save holds the same
// comment, password entry, phrase entries and document (but for the time the
// edit session began) as the copy it was loaded from.
#include "controls/FakeDialogService.h"
#include "core/Archive.h"
#include "data/DataTypes.h"
#include "data/TEData.h"
#include "data/VdkPhrase.h"
#include "server/PhraseServer.h"
#include "storage/CustomVdkFile.h"
#include "storage/DropBox.h"
#include "storage/ExtendedFile.h"
#include "storage/FileServices.h"
#include "storage/NetworkPhraseStore.h"
#include "storage/PhraseFileFormat.h"
#include "storage/RemoteStores.h"
#include "storage/VdkFile.h"

#include "../storage/FakeRoot.h"
#include "../storage/FileTestSupport.h"

#include "LoopbackServers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vdktest;

namespace {

// A stored container as a reader sees it: every entry decrypted, the document
// as text without the start of the last edit session, which each save sets.
struct TStored {
    QStringList Comment;
    QList<QByteArray> Names;
    QList<QByteArray> Entries;
    QString Document;
    bool operator==(const TStored&) const = default;
};

void PrintTo(const TStored& s, std::ostream* os)
{
    *os << s.Comment.join(u'|').toStdString() << "\n" << s.Document.toStdString();
}

TStored Read(const QByteArray& bytes)
{
    TStored stored;
    TOpenedPhraseArchive opened = OpenPhraseArchive(bytes);
    stored.Comment = opened.Comment;
    stored.Names = opened.Archive.EntryNames();
    for (const QByteArray& name : stored.Names) {
        const QByteArray entry = opened.Archive.Read(name);
        if (name != vdkpf::MainEntryName) {
            stored.Entries << entry;
            continue;
        }
        if (!entry.startsWith("\xFF\xFE"))
            ADD_FAILURE() << "the document has no byte-order mark";
        stored.Document = QString::fromUtf16(reinterpret_cast<const char16_t*>(entry.constData() + 2),
                                             (entry.size() - 2) / 2);
        stored.Document.remove(QRegularExpression(QStringLiteral("<lastedit>[^<]*</lastedit>")));
    }
    return stored;
}

const QString kFtpUser = QStringLiteral("ann@example.org");
const QString kFtpPassword = QStringLiteral("p@ss:w/rd");
const QString kCloudKey = QStringLiteral("testkey");

class RoundTrip : public ::testing::Test {
protected:
    // The servers the remote kinds talk to, started once for the suite.
    struct TStandIns {
        TestCA Ca;
        TempDir Served;
        LoopbackServer Web{QStringLiteral("web_standin.py"), {QStringLiteral("--root"), Served.path()}};
        LoopbackServer Ftp{QStringLiteral("ftp_standin.py"),
                           {QStringLiteral("--root"), Served.path(), QStringLiteral("--user"), kFtpUser,
                            QStringLiteral("--password"), kFtpPassword}};
        // The stand-in serves a folder that is there when it starts.
        bool CloudFolder = QDir().mkpath(Served.file(QStringLiteral("cloud")));
        LoopbackServer Cloud{QStringLiteral("cloud_standin.py"),
                             {QStringLiteral("--root"), Served.file(QStringLiteral("cloud")), QStringLiteral("--cert"),
                              Ca.certFile(), QStringLiteral("--key"), Ca.keyFile(), QStringLiteral("--app-key"),
                              kCloudKey}};
    };
    static void SetUpTestSuite() { standIns = std::make_unique<TStandIns>(); }
    static void TearDownTestSuite() { standIns.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(standIns->Ca.ok() && standIns->Web.ok() && standIns->Ftp.ok() && standIns->Cloud.ok());
        vdkdata::RegisterPhraseClasses();
        vdkdata::RegisterTextExpanderClasses();
        vdkstorage::RegisterFileClasses();
        RegisterRemoteStores();
        RegisterNetworkStore();
        fServices.DataFolder = fDir.file(QStringLiteral("data"));
        QDir().mkpath(fServices.DataFolder);
        fPrevious = vdkstorage::SetFileServices(&fServices);
        vdkremote::SetExtraCAFile(standIns->Ca.caFile());
        UseCloudStandIn(standIns->Cloud, kCloudKey, fBrowser);
        TCloudTokens::SetStorage({}, [](const QString&) {});
        TCloudTokens::Restore({});
        TNetworkEnvironment env;
        env.Seat = [] { return QStringLiteral("ann"); };
        SetNetworkEnvironment(env);
        TNetworkPhraseStore::ForgetPasswords();
    }
    void TearDown() override
    {
        SetNetworkEnvironment({});
        SetCloudBrowser({});
        TCloudTokens::SetStorage({}, {});
        vdkremote::SetExtraCAFile({});
        vdkstorage::SetFileServices(fPrevious);
    }

    TFilePtr Open(int kind, const QString& location, TCustomVdkFile* file = nullptr)
    {
        TFilePtr made(file ? file : new TVdkFile(&fRoot, nullptr, &fRoot, QString(), QString()));
        made->SetLocation(location, kind, true);
        return made;
    }

    // A stored phrase file with folders, phrases of every content kind, an
    // abbreviation, text beyond ASCII and a file password; its tree as text.
    QByteArray MakeSample(TCustomVdkFile* file, QString& dump, bool withPassword = true)
    {
        const QString path = fDir.file(QStringLiteral("sample%1.vkp").arg(++fMade));
        TFilePtr sample = Open(vdkft::Local, path, file);
        EXPECT_TRUE(sample->BeginChanges(false));
        // Kept by the file's own header: a file placed at its location does
        // not wait for a search to find its server.
        sample->SetDoUDP(false);
        sample->RootFolder()->SetDescription(QStringLiteral("Team phrases \u00e9\u263a"));
        TCustomVdkFolder* mail = sample->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Mail <&>"), QString(), true)->AsFolder();
        mail->Add(vdkdt::Folder, QStringLiteral("Formal"), QString(), true);
        auto* regards = static_cast<TVdkPhrase*>(mail->Add(vdkdt::Phrase, QStringLiteral("Regards"), QString(), true));
        regards->SetDataStream(QStringLiteral("Kind regards,\r\nAnn \u00e9"), QString(), QString(), nullptr, nullptr,
                               QString(), QString());
        regards->SetAutotext(QStringLiteral("kr;"));
        const QByteArray picture = QByteArrayLiteral("\x89PNG\r\n\x1a\n a picture");
        static_cast<TVdkPhrase*>(sample->RootFolder()->Add(vdkdt::Phrase, QStringLiteral("Logo"), QString(), true))
            ->SetDataStream(QString(), QString(), QString(), &picture, nullptr, QStringLiteral(".png"), QString());
        const QByteArray document(2000, 'd');
        static_cast<TVdkPhrase*>(sample->RootFolder()->Add(vdkdt::Phrase, QStringLiteral("Contract"), QString(), true))
            ->SetDataStream(QString(), QString(), QString(), nullptr, &document, QString(), QString());
        if (withPassword) {
            EXPECT_TRUE(sample->Password().Change(QStringLiteral("team secret"), true, false));
        }
        EXPECT_TRUE(sample->AcceptChanges(false, true)) << sample->LastError().toStdString();
        sample->EndChanges();
        dump = DumpTree(sample.get()->RootFolder());
        // Ids are handed out while the first save writes the nodes, after the
        // header that counts them: the stored file is the one a later save
        // wrote, as every file in use is.
        const auto* special = dynamic_cast<const TExtendedFile*>(sample.get());
        const TExtendedType exType = special ? special->ExType() : vdkext::None;
        sample.reset();
        auto* again = special ? new TExtendedFile(&fRoot, nullptr, &fRoot, QString(), QString()) : nullptr;
        if (again)
            again->SetExType(exType);
        SaveAgain(*Open(vdkft::Local, path, again));
        return fDir.read(QFileInfo(path).fileName());
    }

    // The loaded file is saved as a user's edit session saves it.
    static void SaveAgain(TCustomVdkFile& file)
    {
        ASSERT_TRUE(file.BeginChanges(false));
        file.SetModified(true);
        EXPECT_TRUE(file.AcceptChanges(false, true)) << file.LastError().toStdString();
        file.EndChanges();
    }

    static QString FtpLocation(const QString& path)
    {
        vdk::TFTPLocation loc;
        loc.Host = QStringLiteral("127.0.0.1");
        loc.Port = standIns->Ftp.port();
        loc.User = kFtpUser;
        loc.Password = kFtpPassword;
        loc.Path = path;
        loc.Passive = true;
        return ComposeFTPLocation(loc);
    }
    static QString FtpHome(const QString& path) { return QStringLiteral("home/") + kFtpUser + u'/' + path; }

    TempDir fDir;
    TDataFolderServices fServices;
    const TFileServices* fPrevious = nullptr;
    TFakeRoot fRoot{QStringLiteral("WG")};
    TFakeDialogService fDialogs;
    TFakeBrowser fBrowser;
    int fMade = 0;

    static std::unique_ptr<TStandIns> standIns;
};

std::unique_ptr<RoundTrip::TStandIns> RoundTrip::standIns;

// The kinds that keep a whole container: each places the stored copy where
// it reads it, loads it into a file, saves the file and gives what it then stores.
struct TContainerKind {
    const char* Name;
    int Kind;
    std::function<QString(const QByteArray&)> Place;       // the location
    std::function<QByteArray(TCustomVdkFile&)> StoredNow;  // after the save
};

} // namespace

TEST_F(RoundTrip, EveryContainerKindStoresWhatItLoadedUnchanged)
{
    std::unique_ptr<TPhraseServer> server;
    const TContainerKind kinds[] = {
        {"local", vdkft::Local,
         [&](const QByteArray& bytes) {
             fDir.write(QStringLiteral("local.vkp"), bytes);
             return fDir.file(QStringLiteral("local.vkp"));
         },
         [&](TCustomVdkFile&) { return fDir.read(QStringLiteral("local.vkp")); }},
        {"phrase server", vdkft::Network,
         [&](const QByteArray& bytes) {
             TServerConfig config;
             config.Port = 0;
             config.FilePath = fDir.file(QStringLiteral("served.vkp"));
             config.LogFile = fDir.file(QStringLiteral("server.log"));
             fDir.write(QStringLiteral("served.vkp"), bytes);
             server = std::make_unique<TPhraseServer>(config);
             QString error;
             EXPECT_TRUE(server->Start(error)) << error.toStdString();
             return QStringLiteral("127.0.0.1:%1").arg(server->Port());
         },
         [&](TCustomVdkFile& file) {
             // The upload is confirmed by the server later.
             EXPECT_TRUE(waitFor([&] { return !file.Merge().Unsynced(); }));
             return server->Content();
         }},
        // A web address is only read: what it keeps is its cache copy.
        {"web address", vdkft::URL,
         [&](const QByteArray& bytes) {
             standIns->Served.write(QStringLiteral("web.vkp"), bytes);
             return QStringLiteral("http://") + standIns->Web.hostPort() + QStringLiteral("/web.vkp");
         },
         [&](TCustomVdkFile& file) {
             QFile cache(file.GetCacheFileName());
             EXPECT_TRUE(cache.open(QIODevice::ReadOnly)) << cache.fileName().toStdString();
             return cache.readAll();
         }},
        {"FTP", vdkft::FTP,
         [&](const QByteArray& bytes) {
             QDir().mkpath(standIns->Served.file(FtpHome(QStringLiteral("team"))));
             standIns->Served.write(FtpHome(QStringLiteral("team/ftp.vkp")), bytes);
             return FtpLocation(QStringLiteral("team/ftp.vkp"));
         },
         [&](TCustomVdkFile&) { return standIns->Served.read(FtpHome(QStringLiteral("team/ftp.vkp"))); }},
        {"cloud", vdkft::Dropbox,
         [&](const QByteArray& bytes) {
             QDir().mkpath(standIns->Served.file(QStringLiteral("cloud")));
             standIns->Served.write(QStringLiteral("cloud/cloud.vkp"), bytes);
             return QStringLiteral("cloud.vkp");
         },
         [&](TCustomVdkFile&) { return standIns->Served.read(QStringLiteral("cloud/cloud.vkp")); }},
    };

    QString dump;
    const QByteArray stored = MakeSample(nullptr, dump);
    const TStored original = Read(stored);
    ASSERT_EQ(original.Names.size(), 4) << "password entry, picture, document and the document";

    for (const TContainerKind& kind : kinds) {
        SCOPED_TRACE(kind.Name);
        TFilePtr file = Open(kind.Kind, kind.Place(stored));
        // A web address is always read-only; every other kind is loaded for editing.
        ASSERT_TRUE(waitFor([&] { return DumpTree(file.get()->RootFolder()) == dump && (kind.Kind == vdkft::URL || !file->IsReadOnly()); }))
            << DumpTree(file.get()->RootFolder()).toStdString();
        EXPECT_EQ(file->BlockReason(), vdkbr::NotBlocked) << file->LastError().toStdString();
        EXPECT_FALSE(file->LoadedWithErrors());
        if (kind.Kind != vdkft::URL)
            SaveAgain(*file);
        EXPECT_EQ(Read(kind.StoredNow(*file)), original);
    }
}

// The special files are local containers of their own kind; a TextExpander
// snippet file keeps its own layout. Once written by this program, a load and
// a save give the very same bytes.
TEST_F(RoundTrip, SpecialAndSnippetFilesStoreWhatTheyLoadedUnchanged)
{
    QString dump;
    auto* special = new TExtendedFile(&fRoot, nullptr, &fRoot, QString(), QString());
    special->SetExType(vdkext::AutoCorrect);
    const QByteArray stored = MakeSample(special, dump, false);
    fDir.write(QStringLiteral("autocorrect.vkp"), stored);
    {
        auto* again = new TExtendedFile(&fRoot, nullptr, &fRoot, QString(), QString());
        again->SetExType(vdkext::AutoCorrect);
        TFilePtr file = Open(vdkft::Local, fDir.file(QStringLiteral("autocorrect.vkp")), again);
        EXPECT_EQ(DumpTree(file.get()->RootFolder()), dump);
        SaveAgain(*file);
    }
    EXPECT_EQ(Read(fDir.read(QStringLiteral("autocorrect.vkp"))), Read(stored));

    const QByteArray snippets =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "<key>appVersion</key><string>4.3</string>\n"
        "<key>groupsTE2</key><array><dict><key>name</key><string>Mail</string><key>uuidString</key>"
        "<string>G1</string><key>snippetUUIDs</key><array><string>S-1</string></array></dict></array>\n"
        "<key>snippetsTE2</key><array><dict><key>uuidString</key><string>S-1</string><key>label</key>"
        "<string>Regards</string><key>plainText</key><string>Kind regards \xC3\xA9</string>"
        "<key>abbreviation</key><string>;kr</string><key>abbreviationMode</key><integer>2</integer>"
        "<key>creationDate</key><date>2013-01-16T15:05:09Z</date><key>useCount</key><integer>12</integer>"
        "</dict></array>\n</dict>\n</plist>\n";
    const QString path = fDir.file(QStringLiteral("team.textexpander"));
    fDir.write(QStringLiteral("team.textexpander"), snippets);
    QByteArray written;
    for (int round = 0; round < 2; ++round) {
        TFilePtr file = Open(vdkft::Local, path);
        ASSERT_TRUE(file->IsTE());
        ASSERT_EQ(file->RootFolder()->Count(), 1);
        SaveAgain(*file);
        const QByteArray now = fDir.read(QStringLiteral("team.textexpander"));
        EXPECT_TRUE(now.contains("<key>useCount</key>")) << "what it does not know stays";
        if (round == 1) {
            EXPECT_EQ(now, written);
        }
        written = now;
    }
}
