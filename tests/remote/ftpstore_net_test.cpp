#include "storage/RemoteStores.h"

#include "core/Exception.h"
#include "data/DataTypes.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"

#include "../storage/FakeRoot.h"

#include "LoopbackServers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vdktest;

namespace {

// The user logs in to /home/<user>, not to "/", as ordinary accounts do.
const QString kUser = QStringLiteral("ann@example.org");
const QString kPassword = QStringLiteral("p@ss:w/rd");

class FtpStore : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ca = new TestCA;
        root = new TempDir;
        const QStringList login{QStringLiteral("--root"), root->path(), QStringLiteral("--user"), kUser,
                                QStringLiteral("--password"), kPassword};
        ftps = new LoopbackServer(QStringLiteral("ftp_standin.py"),
                                  login + QStringList{QStringLiteral("--cert"), ca->certFile(), QStringLiteral("--key"),
                                                      ca->keyFile()});
        plain = new LoopbackServer(QStringLiteral("ftp_standin.py"), login);
    }
    static void TearDownTestSuite()
    {
        delete plain;
        delete ftps;
        delete root;
        delete ca;
    }
    void SetUp() override
    {
        ASSERT_TRUE(ca->ok() && ftps->ok() && plain->ok());
        vdkremote::SetExtraCAFile(ca->caFile());
    }
    void TearDown() override { vdkremote::SetExtraCAFile({}); }

    static QString Location(const LoopbackServer* server, const QString& path, const QString& password = kPassword)
    {
        vdk::TFTPLocation loc;
        loc.Host = QStringLiteral("127.0.0.1");
        loc.Port = server->port();
        loc.User = kUser;
        loc.Password = password;
        loc.Path = path;
        loc.Passive = true;
        return ComposeFTPLocation(loc);
    }
    static QString Home(const QString& path) { return root->file(QStringLiteral("home/") + kUser + u'/' + path); }
    static void Touch(const QString& file, int secondsAgo)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
    }

    static TestCA* ca;
    static TempDir* root;
    static LoopbackServer* ftps;
    static LoopbackServer* plain;
};

TestCA* FtpStore::ca = nullptr;
TempDir* FtpStore::root = nullptr;
LoopbackServer* FtpStore::ftps = nullptr;
LoopbackServer* FtpStore::plain = nullptr;

TEST_F(FtpStore, SavesAndLoadsRelativeToTheLoginDirectory)
{
    for (const LoopbackServer* server : {ftps, plain}) {
        TFTPPhraseStore store(Location(server, QStringLiteral("shared/team.vkp")));
        EXPECT_EQ(store.Load().State, TStoreContent::TState::Missing); // nothing there yet: an empty phrase file
        const TDateTime saved = store.SaveBytes("PK-first");
        EXPECT_EQ(QFile(Home(QStringLiteral("shared/team.vkp"))).exists(), true);
        const TStoreContent content = store.Load();
        EXPECT_EQ(content.State, TStoreContent::TState::Loaded);
        EXPECT_EQ(content.Bytes, QByteArray("PK-first"));
        EXPECT_FALSE(content.ReadOnly);
        EXPECT_EQ(content.Stamp, saved);
        const TStoreCheck check = store.Check();
        EXPECT_TRUE(check.Exists);
        EXPECT_EQ(check.Stamp, saved);
        // Saving over it leaves no temporary copy behind.
        store.SaveBytes("PK-second");
        EXPECT_EQ(QDir(root->file(QStringLiteral("home/") + kUser + QStringLiteral("/shared"))).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("team.vkp")});
        EXPECT_EQ(store.Load().Bytes, QByteArray("PK-second"));
        QFile::remove(Home(QStringLiteral("shared/team.vkp")));
    }
    // The login directory is not the server's root.
    EXPECT_FALSE(QFile::exists(root->file(QStringLiteral("shared/team.vkp"))));
}

TEST_F(FtpStore, ChangeIsSeenByTheStampAndOnlyAChangedCopyIsMerged)
{
    TFTPPhraseStore store(Location(ftps, QStringLiteral("merge.vkp")));
    store.SaveBytes("PK-ours");
    const TDateTime known = store.Check().Stamp;
    EXPECT_FALSE(store.MergeSource(known).has_value());
    root->write(QStringLiteral("home/") + kUser + QStringLiteral("/merge.vkp"), "PK-theirs");
    Touch(Home(QStringLiteral("merge.vkp")), -120);
    const std::optional<TStoreContent> theirs = store.MergeSource(known);
    ASSERT_TRUE(theirs.has_value());
    EXPECT_EQ(theirs->Bytes, QByteArray("PK-theirs"));
    EXPECT_NE(theirs->Stamp, known);
}

// Another program stores a copy of the same size within the same second: the
// server's date and size stay as they were, the check still tells the copy
// apart by what it holds, also in a check made by another store of the file.
TEST_F(FtpStore, ACopyOfTheSameDateAndSizeIsToldApartByItsContent)
{
    const QString location = Location(plain, QStringLiteral("second/team.vkp"));
    TFTPPhraseStore ours(location);
    const TDateTime saved = ours.SaveBytes("PK-ann-1");
    const QString file = Home(QStringLiteral("second/team.vkp"));
    const QDateTime date = QFileInfo(file).lastModified();
    EXPECT_EQ(ours.Check().Stamp, saved);
    EXPECT_EQ(TFTPPhraseStore(location).Check().Stamp, saved);

    root->write(QStringLiteral("home/") + kUser + QStringLiteral("/second/team.vkp"), "PK-bob-1");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(date, QFileDevice::FileModificationTime));
    }
    const TDateTime theirs = TFTPPhraseStore(location).Check().Stamp;
    EXPECT_NE(theirs, saved);
    EXPECT_EQ(ours.Check().Stamp, theirs);
    EXPECT_EQ(ours.Load().Stamp, theirs);
}

// Two programs store the same file within one second, which the server's
// dates cannot tell apart: the second upload is refused until its program
// has read the first one's version, and nothing else is ever overwritten unseen.
TEST_F(FtpStore, AnUploadOverAVersionNotReadIsRefused)
{
    const QString location = Location(ftps, QStringLiteral("members/team.vkp"));
    TFTPPhraseStore a(location), b(location);
    ASSERT_EQ(a.Load().State, TStoreContent::TState::Missing);
    ASSERT_EQ(b.Load().State, TStoreContent::TState::Missing);
    a.SaveBytes("PK-a");
    EXPECT_THROW(b.SaveBytes("PK-b"), EVdkStoreConflict);
    EXPECT_EQ(root->read(QStringLiteral("home/") + kUser + QStringLiteral("/members/team.vkp")), QByteArray("PK-a"));
    // B reads A's version (to merge it) and may store then; A, which has not
    // read B's, may not.
    const std::optional<TStoreContent> seen = b.MergeSource(0);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->Bytes, QByteArray("PK-a"));
    b.SaveBytes("PK-ab");
    EXPECT_THROW(a.SaveBytes("PK-a2"), EVdkStoreConflict);
    EXPECT_FALSE(b.MergeSource(0).has_value()); // its own version: nothing to merge
    // A store that never read the file does not write over it either.
    EXPECT_THROW(TFTPPhraseStore(location).SaveBytes("PK-c"), EVdkStoreConflict);
    EXPECT_EQ(root->read(QStringLiteral("home/") + kUser + QStringLiteral("/members/team.vkp")), QByteArray("PK-ab"));
    // No lock or temporary copy is left beside the file.
    EXPECT_EQ(QDir(Home(QStringLiteral("members"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("team.vkp")});
}

// A refused download, a wrong login or a dead server never reads as "no file there".
TEST_F(FtpStore, FailuresAreNeverAnEmptyFile)
{
    // The server lets the user list the folder "locked" but not download from it.
    root->write(QStringLiteral("home/") + kUser + QStringLiteral("/locked/team.vkp"), "PK-locked");
    QDir().mkpath(Home(QStringLiteral("dir.vkp")));
    const struct {
        const char* Name;
        QString Location;
    } failures[] = {
        {"refused download", Location(ftps, QStringLiteral("locked/team.vkp"))},
        {"wrong password", Location(ftps, QStringLiteral("team.vkp"), QStringLiteral("wrong"))},
        {"nobody listening", QStringLiteral("PASV ftp://127.0.0.1/team.vkp:1")},
    };
    for (const auto& c : failures)
        EXPECT_THROW(TFTPPhraseStore(c.Location).Load(), EVdkFileError) << c.Name;
    // A folder of the file's name is not the file.
    TFTPPhraseStore folder(Location(ftps, QStringLiteral("dir.vkp")));
    EXPECT_FALSE(folder.Check().Exists);
}

TEST(FtpLocation, LoginIsPercentEncodedAndReadBack)
{
    const struct {
        const char* Text;
        const char* User;
        const char* Password;
        const char* Host;
        const char* Path;
        int Port;
        bool Passive;
    } cases[] = {
        {"PASV ftp://ann%40example.org:p%40ss%3Aw%2Frd@srv/dir/file.vkp:2121", "ann@example.org", "p@ss:w/rd", "srv",
         "dir/file.vkp", 2121, true},
        {"ftp://bob:secret@srv/file.vkp", "bob", "secret", "srv", "file.vkp", 21, false},
        {"srv/file.vkp", "anonymous", "", "srv", "file.vkp", 21, false},
    };
    for (const auto& c : cases) {
        const vdk::TFTPLocation loc = ParseFTPLocationText(QString::fromLatin1(c.Text));
        EXPECT_EQ(loc.User, QString::fromLatin1(c.User)) << c.Text;
        EXPECT_EQ(loc.Password, QString::fromLatin1(c.Password)) << c.Text;
        EXPECT_EQ(loc.Host, QString::fromLatin1(c.Host)) << c.Text;
        EXPECT_EQ(loc.Path, QString::fromLatin1(c.Path)) << c.Text;
        EXPECT_EQ(loc.Port, c.Port) << c.Text;
        EXPECT_EQ(loc.Passive, c.Passive) << c.Text;
        const vdk::TFTPLocation again = ParseFTPLocationText(ComposeFTPLocation(loc));
        EXPECT_EQ(again.User, loc.User);
        EXPECT_EQ(again.Password, loc.Password);
        EXPECT_EQ(again.Path, loc.Path);
    }
    EXPECT_TRUE(CheckFTPFileName(QStringLiteral("ftp://u:p@srv/dir/team.vkp")));
    EXPECT_FALSE(CheckFTPFileName(QStringLiteral("ftp://u:p.vkp@srv/dir/team.txt")));
}

TEST(FtpListing, ReadsFilesFoldersAndPermissions)
{
    const QList<vdkremote::TFtpEntry> entries = vdkremote::ParseFtpListing(
        "drwxr-xr-x   2 ann users  4096 Dec 15 02:00 dir.vkp\r\n"
        "-r--r--r--   1 ann users    12 Jan  3  2025 read only.vkp\r\n"
        "-rw-r--r--   1 ann users    12 Dec 15 02:00 team.vkp\r\n"
        "lrwxrwxrwx   1 ann users     8 Dec 15 02:00 link.vkp -> team.vkp\r\n");
    ASSERT_EQ(entries.size(), 4);
    EXPECT_TRUE(entries[0].IsDir);
    EXPECT_EQ(entries[1].Name, QStringLiteral("read only.vkp"));
    EXPECT_FALSE(entries[1].Permissions.contains(u'w'));
    EXPECT_EQ(entries[2].Name, QStringLiteral("team.vkp"));
    EXPECT_EQ(entries[3].Name, QStringLiteral("link.vkp"));
}

} // namespace

// Two users of one phrase file on the server, each saving a change of their
// own: the second save merges the first one's change instead of dropping it.
TEST_F(FtpStore, ChangesSavedOnBothSidesAreMergedNotDropped)
{
    vdkdata::RegisterPhraseClasses();
    RegisterRemoteStores();
    TFakeRoot libraryRoot;
    struct TFree {
        void operator()(TCustomVdkFile* f) const { TCustomVdkData::Free(f->RootFolder()); }
    };
    using TFile = std::unique_ptr<TCustomVdkFile, TFree>;
    const QString location = Location(plain, QStringLiteral("both/team.vkp"));
    const auto open = [&] {
        TFile file(new TVdkFile(&libraryRoot, nullptr, &libraryRoot, QString(), QString()));
        file->SetLocation(location, vdkft::FTP, true);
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
    // The server's stamps count whole seconds: Bob's save is dated later, as it would be.
    Touch(Home(QStringLiteral("both/team.vkp")), -60);
    ASSERT_TRUE(add(*ann, QStringLiteral("ann's"))) << ann->LastError().toStdString();

    QStringList names;
    TFile check = open();
    for (int i = 0; i < check->RootFolder()->Count(); ++i)
        names << check->RootFolder()->Child(i)->Description();
    EXPECT_EQ(names, (QStringList{QStringLiteral("first"), QStringLiteral("bob's"), QStringLiteral("ann's")}));
}
