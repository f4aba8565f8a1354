// SQL phrase files against a real Firebird server. scripts/test starts one and
// exports VDK_FB_HOST, VDK_FB_USER, VDK_FB_PASSWORD and VDK_FB_DIR; without
// them every test here skips.
#include "controls/FakeDialogService.h"
#include "data/NodeSQLStore.h"
#include "data/VdkPhrase.h"
#include "storage/VdkFile.h"
#include "storage/sql/FbClient.h"
#include "storage/sql/SQLPhraseFile.h"
#include "storage/sql/SQLSchema.h"

#include "../storage/FakeRoot.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

struct TFileDeleter {
    void operator()(TCustomVdkFile* f) const { TCustomVdkData::Free(f); }
};
using TFilePtr = std::unique_ptr<TCustomVdkFile, TFileDeleter>;

// A root whose user name the test chooses.
class TUserRoot : public TFakeRoot {
public:
    explicit TUserRoot(QString user) : fUser(std::move(user)) {}
    QString UserName() const override { return fUser; }

private:
    QString fUser;
};

QString Env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

QString Dump(const TCustomVdkFolder* folder, int depth = 0)
{
    QString s;
    for (int i = 0; i < folder->Count(); ++i) {
        TCustomVdkData* child = folder->Child(i);
        s += QString(depth * 2, QLatin1Char(' ')) + child->Description();
        if (auto* p = dynamic_cast<TVdkPhrase*>(child))
            s += QStringLiteral(" = ") + p->PlainText();
        s += QLatin1Char('\n');
        if (TCustomVdkFolder* sub = child->AsFolder())
            s += Dump(sub, depth + 1);
    }
    return s;
}

class SQLPhraseFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Env("VDK_FB_HOST").isEmpty())
            GTEST_SKIP() << "no Firebird server: run through scripts/test, which starts one";
        vdkdata::RegisterPhraseClasses();
        fAccount = {Env("VDK_FB_USER"), Env("VDK_FB_PASSWORD")};
        TSQLFilePrompts prompts;
        prompts.Account = [this](const QString&, bool retry, TFbAccount& account) {
            ++AccountAsked;
            if (retry)
                return false;
            account = fAccount;
            return true;
        };
        prompts.ConfirmCreate = [this](const QString&) { return AllowCreate; };
        prompts.ConfirmUpgrade = [this](const QString&) {
            ++UpgradeAsked;
            return AllowUpgrade;
        };
        SetSQLFileBackendMaker(SQLPhraseFileMaker(prompts));
    }
    void TearDown() override { SetSQLFileBackendMaker(nullptr); }

    // A folder of its own for one database, writable by the server.
    QString NewLocation()
    {
        const QString dir = Env("VDK_FB_DIR") + QStringLiteral("/") + QUuid::createUuid().toString(QUuid::Id128);
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                       QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                       QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
        return Env("VDK_FB_HOST") + QStringLiteral(":") + dir + QStringLiteral("/phrases.vdksql");
    }

    TFilePtr Open(TFakeRoot& root, const QString& location)
    {
        TFilePtr file(new TVdkFile(&root, nullptr, &root, QString(), QString()));
        file->SetLocation(location, vdkft::SQL, true);
        return file;
    }

    // A statement straight on the database, as another client would send it.
    TFbRows Query(const QString& location, const QString& sql, const TFbValues& values = {})
    {
        TFbConnection db;
        db.Attach(location, fAccount);
        TFbTransaction tx(db);
        TFbRows rows = tx.Run(sql, values);
        tx.Commit();
        return rows;
    }

    // The database shut down and brought back, as the server going away and coming back.
    void Shutdown(const QString& location, bool down)
    {
        QProcess gfix;
        QStringList args = down ? QStringList{QStringLiteral("-shut"), QStringLiteral("full"), QStringLiteral("-force"), QStringLiteral("0")}
                                : QStringList{QStringLiteral("-online")};
        args << QStringLiteral("-user") << fAccount.User << QStringLiteral("-password") << fAccount.Password << location;
        gfix.start(QStringLiteral("gfix"), args);
        ASSERT_TRUE(gfix.waitForFinished(30000));
        ASSERT_EQ(gfix.exitCode(), 0) << gfix.readAllStandardError().toStdString();
    }

    TFbAccount fAccount;
    TFakeDialogService fDialogs;
    bool AllowCreate = true;
    bool AllowUpgrade = true;
    int AccountAsked = 0;
    int UpgradeAsked = 0;
    TUserRoot fAnn{QStringLiteral("ann")};
    TUserRoot fBob{QStringLiteral("o'brien")};
};

} // namespace

TEST_F(SQLPhraseFile, ANewDatabaseIsCreatedOnlyWhenTheUserAgrees)
{
    const QString location = NewLocation();
    AllowCreate = false;
    TFilePtr declined = Open(fAnn, location);
    EXPECT_EQ(declined->BlockReason(), vdkbr::SQLLockFailed);
    EXPECT_TRUE(declined->IsReadOnly());
    EXPECT_EQ(declined->SQLStore(), nullptr);

    AllowCreate = true;
    TFilePtr file = Open(fAnn, location);
    ASSERT_EQ(file->BlockReason(), vdkbr::NotBlocked) << file->LastError().toStdString();
    ASSERT_NE(file->SQLStore(), nullptr);
    EXPECT_EQ(Query(location, QStringLiteral("SELECT \"version\" FROM options")).Rows.value(0).value(0).toInt(), 9000121);
    const TFbRows own = Query(location, QStringLiteral("SELECT data.\"datatype\", users.\"value\", files.\"filetype\" FROM data "
                                                      "JOIN users ON users.\"uid\" = data.\"owner\" JOIN files ON files.\"id\" = data.\"id\" "
                                                      "WHERE data.\"id\" = 1"));
    ASSERT_EQ(own.Rows.size(), 1);
    EXPECT_EQ(own.Rows[0], (TFbValues{2, QStringLiteral("ann"), 4}));
    // The account is a setting asked for once per open, never built in.
    EXPECT_GE(AccountAsked, 1);
}

TEST_F(SQLPhraseFile, TwoUsersEditDifferentFoldersAndSeeEachOthersChangesByPolling)
{
    const QString location = NewLocation();
    TFilePtr ann = Open(fAnn, location);
    ASSERT_NE(ann->SQLStore(), nullptr) << ann->LastError().toStdString();
    ann->BeginChanges(true);
    auto* greetings = ann->Add(vdkdt::Folder, QStringLiteral("Greetings"), QString(), true)->AsFolder();
    auto* hello = static_cast<TVdkPhrase*>(greetings->Add(vdkdt::Phrase, QStringLiteral("Hello"), QString(), true));
    hello->SetDataStream(QStringLiteral("Hello, it's me \u263a"), QString(), QString(), nullptr, nullptr, QString(), QString());
    hello->SaveAllSQL();
    greetings->SaveAllSQL();
    ann->Add(vdkdt::Folder, QStringLiteral("Signatures"), QString(), true)->SaveAllSQL();
    EXPECT_TRUE(ann->AcceptChanges(false, true)) << ann->LastError().toStdString();
    ann->EndChanges();
    EXPECT_FALSE(hello->DataModified);

    // The second user, whose name needs quoting in any hand-made statement.
    TFilePtr bob = Open(fBob, location);
    ASSERT_NE(bob->SQLStore(), nullptr) << bob->LastError().toStdString();
    EXPECT_EQ(Dump(bob.get()).toStdString(), QStringLiteral("Greetings\n  Hello = Hello, it's me \u263a\nSignatures\n").toStdString());
    EXPECT_EQ(Query(location, QStringLiteral("SELECT \"value\" FROM users WHERE \"value\" = ?"), {QStringLiteral("o'brien")}).Rows.size(), 1);

    // Each edits a folder of their own; the other's next edit session sees it.
    bob->BeginChanges(true);
    auto* bobsSignatures = bob->Child(1)->AsFolder();
    bobsSignatures->Add(vdkdt::Phrase, QStringLiteral("Regards"), QString(), true)->SaveAllSQL();
    EXPECT_TRUE(bob->AcceptChanges(false, true));
    bob->EndChanges();
    ann->BeginChanges(true);
    ann->Child(0)->AsFolder()->Add(vdkdt::Phrase, QStringLiteral("Hi"), QString(), true)->SaveAllSQL();
    EXPECT_TRUE(ann->AcceptChanges(false, true));
    ann->EndChanges();

    ASSERT_TRUE(ann->BeginChanges(true));
    ann->EndChanges();
    EXPECT_EQ(Dump(ann.get()).toStdString(), QStringLiteral("Greetings\n  Hello = Hello, it's me \u263a\n  Hi = \nSignatures\n  Regards = \n").toStdString());
    ASSERT_TRUE(bob->BeginChanges(true));
    bob->EndChanges();
    EXPECT_EQ(Dump(bob.get()).toStdString(), Dump(ann.get()).toStdString());
}

TEST_F(SQLPhraseFile, ARowLockedByOneUserIsRefusedToTheOtherAtOnce)
{
    const QString location = NewLocation();
    TFilePtr ann = Open(fAnn, location);
    ASSERT_NE(ann->SQLStore(), nullptr) << ann->LastError().toStdString();
    TCustomVdkData* folder = ann->Add(vdkdt::Folder, QStringLiteral("Shared"), QString(), true);
    folder->SaveAllSQL();
    TFilePtr bob = Open(fBob, location);
    ASSERT_EQ(bob->Count(), 1);
    TCustomVdkData* same = bob->Child(0);

    ASSERT_TRUE(folder->SQLBlock());
    EXPECT_TRUE(folder->DataLocked());
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(same->SQLBlock());
    EXPECT_LT(clock.elapsed(), 2000) << "NO WAIT: the second editor must not wait for the first";
    EXPECT_TRUE(same->FailedToLock());
    EXPECT_FALSE(same->CheckCanChange(false, false));
    EXPECT_EQ(bob->BlockReason(), vdkbr::NotBlocked);

    // Once the first lets go, the retry takes the row.
    folder->SQLUnBlock();
    same->LockRetryTimerTick();
    EXPECT_TRUE(same->DataLocked());
    EXPECT_FALSE(same->FailedToLock());
    same->SQLUnBlock();
}

TEST_F(SQLPhraseFile, FailedSavesAreReportedAndKeepTheChange)
{
    const QString location = NewLocation();
    TFilePtr file = Open(fAnn, location);
    ASSERT_NE(file->SQLStore(), nullptr) << file->LastError().toStdString();
    TCustomVdkData* folder = file->Add(vdkdt::Folder, QStringLiteral("Short"), QString(), true);
    folder->SaveAllSQL();
    const int id = folder->ID();

    // Too long for its column: refused whole, never cut to fit.
    file->BeginChanges(false);
    folder->SetDescription(QString(200, QLatin1Char('x')));
    folder->SaveAllSQL();
    EXPECT_TRUE(folder->DataModified);
    EXPECT_FALSE(file->AcceptChanges(false, true));
    EXPECT_TRUE(file->Modified());
    EXPECT_TRUE(file->LastError().contains(QLatin1String("stay changed"))) << file->LastError().toStdString();
    EXPECT_EQ(Query(location, QStringLiteral("SELECT \"desc\" FROM data WHERE \"id\" = ?"), {id}).Rows.value(0).value(0).toString(),
              QStringLiteral("Short"));
    folder->SetDescription(QStringLiteral("Fits"));
    EXPECT_TRUE(file->AcceptChanges(false, true)) << file->LastError().toStdString();
    file->EndChanges();

    // The server goes away in the middle of editing: the file turns
    // read-only, keeps its tree and the unsaved change.
    file->BeginChanges(false);
    folder->SetDescription(QStringLiteral("Changed offline"));
    Shutdown(location, true);
    folder->SaveAllSQL();
    Shutdown(location, false);
    EXPECT_TRUE(folder->DataModified);
    EXPECT_EQ(file->BlockReason(), vdkbr::SQLLockFailed);
    EXPECT_TRUE(file->IsReadOnly());
    EXPECT_FALSE(file->AcceptChanges(false, true));
    EXPECT_TRUE(file->Modified());
    EXPECT_EQ(folder->Description(), QStringLiteral("Changed offline"));
    file->EndChanges();
    EXPECT_EQ(Query(location, QStringLiteral("SELECT \"desc\" FROM data WHERE \"id\" = ?"), {id}).Rows.value(0).value(0).toString(),
              QStringLiteral("Fits"));
}

TEST_F(SQLPhraseFile, BackupThenRestoreGivesTheSameTree)
{
    const QString location = NewLocation();
    TFilePtr file = Open(fAnn, location);
    ASSERT_NE(file->SQLStore(), nullptr) << file->LastError().toStdString();
    auto* a = file->Add(vdkdt::Folder, QStringLiteral("A"), QString(), true)->AsFolder();
    auto* p = static_cast<TVdkPhrase*>(a->Add(vdkdt::Phrase, QStringLiteral("p"), QString(), true));
    p->SetDataStream(QStringLiteral("text"), QString(), QString(), nullptr, nullptr, QString(), QString());
    p->SaveAllSQL();
    a->SaveAllSQL();
    const QString before = Dump(file.get());
    const QString backup = TFbLocation::Parse(location).Database + QStringLiteral(".fbk");
    ASSERT_TRUE(file->BackupSQL(backup)) << file->LastError().toStdString();

    a->Add(vdkdt::Folder, QStringLiteral("after the backup"), QString(), true)->SaveAllSQL();
    ASSERT_NE(Dump(file.get()), before);
    ASSERT_TRUE(file->RestoreSQL(backup)) << file->LastError().toStdString();
    EXPECT_EQ(Dump(file.get()).toStdString(), before.toStdString());
    EXPECT_FALSE(file->IsReadOnly());
    EXPECT_EQ(Query(location, QStringLiteral("SELECT \"version\" FROM options")).Rows.value(0).value(0).toInt(), 9000121);
    EXPECT_FALSE(file->RestoreSQL(backup + QStringLiteral(".missing")));
    EXPECT_FALSE(file->LastError().isEmpty());
}

TEST_F(SQLPhraseFile, OlderDatabasesAreUpgradedOnlyWhenAgreedAndNewerOnesAreNotOpened)
{
    const QString location = NewLocation();
    { TFilePtr made = Open(fAnn, location); ASSERT_NE(made->SQLStore(), nullptr); }
    Query(location, QStringLiteral("UPDATE options SET \"version\" = 9000084"));
    Query(location, QStringLiteral("ALTER TABLE data DROP \"lastmoduser\""));

    const struct {
        bool agree;
        TBlockReason reason;
        int version;
    } cases[] = {{false, vdkbr::SQLLockFailed, 9000084}, {true, vdkbr::NotBlocked, 9000121}};
    for (const auto& c : cases) {
        AllowUpgrade = c.agree;
        UpgradeAsked = 0;
        TFilePtr file = Open(fAnn, location);
        EXPECT_EQ(UpgradeAsked, 1);
        EXPECT_EQ(file->BlockReason(), c.reason);
        EXPECT_EQ(Query(location, QStringLiteral("SELECT \"version\" FROM options")).Rows.value(0).value(0).toInt(), c.version);
    }
    EXPECT_EQ(Query(location, QStringLiteral("SELECT COUNT(*) FROM rdb$relation_constraints WHERE rdb$constraint_name = 'FK_LASTMODREF'"))
                  .Rows.value(0).value(0).toInt(), 1);

    Query(location, QStringLiteral("UPDATE options SET \"version\" = 9999999"));
    TFilePtr newer = Open(fAnn, location);
    EXPECT_EQ(newer->BlockReason(), vdkbr::NewerVersion);
    EXPECT_TRUE(newer->IsReadOnly());
}

TEST_F(SQLPhraseFile, RightsRowsDecideWhatEachUserSees)
{
    const QString location = NewLocation();
    TFilePtr ann = Open(fAnn, location);
    ASSERT_NE(ann->SQLStore(), nullptr) << ann->LastError().toStdString();
    auto* privateFolder = ann->Add(vdkdt::Folder, QStringLiteral("Ann's"), QString(), true)->AsFolder();
    privateFolder->Add(vdkdt::Phrase, QStringLiteral("secret"), QString(), true)->SaveAllSQL();
    privateFolder->SaveAllSQL();
    // Only ann may see inside: the "*" row of the folder goes, one for ann comes.
    const int id = privateFolder->ID();
    Query(location, QStringLiteral("DELETE FROM datausers WHERE \"id\" = ?"), {id});
    Query(location, QStringLiteral("INSERT INTO datausers (\"id\", \"uid\", \"rights\") SELECT ?, \"uid\", 2 FROM users WHERE \"value\" = 'ann'"), {id});

    TFilePtr bob = Open(fBob, location);
    EXPECT_EQ(Dump(bob.get()).toStdString(), "Ann's\n");
    TFilePtr annAgain = Open(fAnn, location);
    EXPECT_EQ(Dump(annAgain.get()).toStdString(), "Ann's\n  secret = \n");
}
