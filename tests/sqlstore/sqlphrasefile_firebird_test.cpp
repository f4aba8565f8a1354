// SQL phrase files against a real Firebird server. scripts/test starts one and
// exports VDK_FB_HOST, VDK_FB_USER, VDK_FB_PASSWORD and VDK_FB_DIR; without
// them every test here skips.
#include "controls/FakeDialogService.h"
#include "shell/FileQuestionDialogs.h"
#include "core/Archive.h"
#include "core/ProgramFolders.h"
#include "data/DataSettings.h"
#include "data/NodeRowListener.h"
#include "data/VdkPermissions.h"
#include "data/VdkPhrase.h"
#include "storage/VdkFile.h"
#include "storage/sql/FbClient.h"
#include "storage/sql/SQLPhraseStore.h"
#include "storage/sql/SQLSchema.h"

#include "../storage/FakeRoot.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>

#include <functional>

#include <gtest/gtest.h>

namespace {

// A file is released through its root folder: the deleter gives RootFolder() to
// TCustomVdkData::Free and leaves the file pointer itself alone. A TFilePtr should therefore hold
// only files whose root folder is still there; a default unique_ptr deleter would take another
// path.
struct TFileDeleter {
    void operator()(TCustomVdkFile* f) const { TCustomVdkData::Free(f->RootFolder()); }
};
using TFilePtr = std::unique_ptr<TCustomVdkFile, TFileDeleter>;

// A root whose user name the test chooses.
class TUserRoot : public TFakeRoot {
public:
    // Only the user name differs from TFakeRoot. The tests find this name again in the "value"
    // column of the users table, which is how two roots in one process act as two people.
    explicit TUserRoot(QString user) : fUser(std::move(user)) {}
    QString UserName() const override { return fUser; }

private:
    QString fUser;
};

// An unset variable comes back as an empty string, the same as one set to nothing, so callers test
// isEmpty() to learn whether the server was set up.
QString Env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

// Depth-first, in child order, one line per node and two spaces for each level: a folder Greetings
// with the phrase Hello gives "Greetings", then "  Hello = its text". An empty folder gives an
// empty string, which the rights tests use to show that a user sees nothing. PlainText() makes
// this more than a look at the tree, because it may read a phrase's content from the database.
QString Dump(const TCustomVdkFolder* folder, int depth = 0)
{
    QString s;
    for (int i = 0; i < folder->Count(); ++i) {
        TCustomVdkData* child = folder->Child(i);
        s += QString(depth * 2, QLatin1Char(' ')) + child->Description();
        // The equals sign is written even when the text is empty, so a phrase without text ends in
        // " = " and cannot be taken for a folder in the expected strings.
        if (auto* p = dynamic_cast<TVdkPhrase*>(child))
            s += QStringLiteral(" = ") + p->PlainText();
        s += QLatin1Char('\n');
        if (TCustomVdkFolder* sub = child->AsFolder())
            s += Dump(sub, depth + 1);
    }
    return s;
}

// The fixture registers the SQL store for the whole process in SetUp and takes it away in
// TearDown. Its prompts answer from the members below at the moment they are asked, so a test
// steers the next Open by changing AllowCreate, AllowUpgrade or fAccount first.
class SQLPhraseFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping leaves SetUp before anything is registered. The test body is then not run,
        // while TearDown still is; clearing a kind that was not registered must stay allowed.
        if (Env("VDK_FB_HOST").isEmpty())
            GTEST_SKIP() << "no Firebird server: run through scripts/test, which starts one";
        vdkdata::RegisterPhraseClasses();
        fAccount = {Env("VDK_FB_USER"), Env("VDK_FB_PASSWORD")};
        TSQLFilePrompts prompts;
        // The first question gets the fixture's account. A retry means that account was turned
        // down, and answering false ends the asking; giving the same account again could go round
        // without end.
        prompts.Account = [this](const QString&, bool retry, TFbAccount& account) {
            ++AccountAsked;
            if (retry)
                return false;
            account = fAccount;
            return true;
        };
        // The flag is read when the question comes, not when the prompts are made, so one
        // registration serves both a refusal and a later consent within one test.
        prompts.ConfirmCreate = [this](const QString&) { return AllowCreate; };
        prompts.ConfirmUpgrade = [this](const QString&) {
            ++UpgradeAsked;
            return AllowUpgrade;
        };
        // The prompts capture this, so the registration must not outlive the fixture. TearDown
        // replaces it with nullptr for that reason.
        RegisterPhraseStore(vdkft::SQL, SQLPhraseStoreMaker(prompts));
    }
    void TearDown() override { RegisterPhraseStore(vdkft::SQL, nullptr); }

    // A folder of its own for one database, writable by the server.
    QString NewLocation()
    {
        // A random name of 32 hex digits gives every call its own folder, so no test meets a
        // database left by another one or by an earlier run.
        const QString dir = Env("VDK_FB_DIR") + QStringLiteral("/") + QUuid::createUuid().toString(QUuid::Id128);
        QDir().mkpath(dir);
        // The permissions mkpath leaves depend on the process's umask, and the server may run
        // under another account. Setting them explicitly lets it create the database here, and
        // later the backup file beside it.
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                       QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                       QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
        // Only the folder exists at this point. The first Open of the returned location therefore
        // finds no database and comes to the ConfirmCreate question.
        return Env("VDK_FB_HOST") + QStringLiteral(":") + dir + QStringLiteral("/phrases.vdksql");
    }

    // Loading happens inside SetLocation, and a failure is not thrown to the caller: the file
    // comes back all the same. Tests have to look at RowListener(), BlockReason() or LastError()
    // before they use the tree.
    TFilePtr Open(TFakeRoot& root, const QString& location)
    {
        TFilePtr file(new TVdkFile(&root, nullptr, &root, QString(), QString()));
        file->SetLocation(location, vdkft::SQL, true);
        return file;
    }

    // A statement straight on the database, as another client would send it.
    TFbRows Query(const QString& location, const QString& sql, const TFbValues& values = {})
    {
        // Each call has its own connection and transaction, so it sees what the files under test
        // have committed and nothing they still hold back. The commit matters for the UPDATE,
        // INSERT and ALTER statements sent through here, which later opens must see. The
        // connection uses fAccount as it stands at the time of the call.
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
        // The gfix tool must be on the path of the machine running the tests. The assertions below
        // leave only this helper when they fail, so the calling test goes on after a failed
        // shutdown.
        QProcess gfix;
        // Full shutdown lets no connection in, and a force time of 0 cuts the present ones off at
        // once instead of waiting for them to finish. That is what breaks the connection of a file
        // that is still open.
        QStringList args = down ? QStringList{QStringLiteral("-shut"), QStringLiteral("full"), QStringLiteral("-force"), QStringLiteral("0")}
                                : QStringList{QStringLiteral("-online")};
        args << location;
        // The account reaches gfix through its environment: a command line is visible to every user.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ISC_USER"), fAccount.User);
        environment.insert(QStringLiteral("ISC_PASSWORD"), fAccount.Password);
        gfix.setProcessEnvironment(environment);
        gfix.start(QStringLiteral("gfix"), args);
        // This is false also when gfix could not be started, so the exit code is read only from a
        // process that really ran.
        ASSERT_TRUE(gfix.waitForFinished(30000));
        ASSERT_EQ(gfix.exitCode(), 0) << gfix.readAllStandardError().toStdString();
    }

    // The account prompt, Query and Shutdown all sign in with this one value. A test that switches
    // it to act as another database account must switch it back before it needs the owner's rights
    // again.
    TFbAccount fAccount;
    TFakeDialogService fDialogs;
    TFileQuestionDialogs fQuestions;
    // Both answers are yes by default, so that only the tests about refusing have to set them.
    bool AllowCreate = true;
    bool AllowUpgrade = true;
    // The counters go up at each question and are not reset by an Open; a test that wants the
    // number for one open sets its counter to zero first.
    int AccountAsked = 0;
    int UpgradeAsked = 0;
    // The files receive the address of these roots. As members of the fixture they live longer
    // than the files in a test body, which are freed when the body ends.
    TUserRoot fAnn{QStringLiteral("ann")};
    TUserRoot fBob{QStringLiteral("o'brien")};
};

} // namespace

// The same location is opened twice, first with creation refused and then with it allowed. The
// second open would have no question to answer if the refusal had left a database behind.
TEST_F(SQLPhraseFile, ANewDatabaseIsCreatedOnlyWhenTheUserAgrees)
{
    const QString location = NewLocation();
    AllowCreate = false;
    TFilePtr declined = Open(fAnn, location);
    // Not read: no database there to lock.
    EXPECT_EQ(declined->BlockReason(), vdkbr::NotLoaded);
    EXPECT_TRUE(declined->IsReadOnly());
    // No row listener is the sign of a file without an open database. The other tests check it
    // right after Open for the same reason.
    EXPECT_EQ(declined->RowListener(), nullptr);

    AllowCreate = true;
    TFilePtr file = Open(fAnn, location);
    ASSERT_EQ(file->BlockReason(), vdkbr::NotBlocked) << file->LastError().toStdString();
    ASSERT_NE(file->RowListener(), nullptr);
    // value(0) gives a default value where a row or column does not exist, so an empty result
    // becomes 0 and fails the comparison instead of reading past the end.
    EXPECT_EQ(Query(location, QStringLiteral("SELECT \"version\" FROM options")).Rows.value(0).value(0).toInt(), 9000121);
    // Inner joins tie three facts together: the row with id 1 is in data, its owner is a key found
    // in users, and the same id is in files. If one link were absent there would be no row at all,
    // which the size check catches.
    const TFbRows own = Query(location, QStringLiteral("SELECT data.\"datatype\", users.\"value\", files.\"filetype\" FROM data "
                                                      "JOIN users ON users.\"uid\" = data.\"owner\" JOIN files ON files.\"id\" = data.\"id\" "
                                                      "WHERE data.\"id\" = 1"));
    ASSERT_EQ(own.Rows.size(), 1);
    EXPECT_EQ(own.Rows[0], (TFbValues{2, QStringLiteral("ann"), 4}));
    // The account is a setting asked for once per open, never built in.
    EXPECT_GE(AccountAsked, 1);
}

// Each user has a file object and a connection of their own, and changes pass between them only
// through the database. The steps are a first save by ann, one edit by each user, and then an
// empty edit session each, which brings in what the other wrote.
TEST_F(SQLPhraseFile, TwoUsersEditDifferentFoldersAndSeeEachOthersChangesByPolling)
{
    const QString location = NewLocation();
    TFilePtr ann = Open(fAnn, location);
    ASSERT_NE(ann->RowListener(), nullptr) << ann->LastError().toStdString();
    // Edits are bracketed: BeginChanges, the changes with NoticeChanged on each node touched,
    // AcceptChanges to have them written, then EndChanges. A cleared DataModified afterwards is
    // the node's own sign that its row was stored.
    ann->BeginChanges(true);
    auto* greetings = ann->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Greetings"), QString(), true)->AsFolder();
    auto* hello = static_cast<TVdkPhrase*>(greetings->Add(vdkdt::Phrase, QStringLiteral("Hello"), QString(), true));
    hello->SetDataStream(QStringLiteral("Hello, it's me \u263a"), QString(), QString(), nullptr, nullptr, QString(), QString());
    hello->NoticeChanged();
    greetings->NoticeChanged();
    ann->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Signatures"), QString(), true)->NoticeChanged();
    EXPECT_TRUE(ann->AcceptChanges(false, true)) << ann->LastError().toStdString();
    ann->EndChanges();
    EXPECT_FALSE(hello->DataModified);

    // The second user, whose name needs quoting in any hand-made statement.
    TFilePtr bob = Open(fBob, location);
    ASSERT_NE(bob->RowListener(), nullptr) << bob->LastError().toStdString();
    EXPECT_EQ(Dump(bob.get()->RootFolder()).toStdString(), QStringLiteral("Greetings\n  Hello = Hello, it's me \u263a\nSignatures\n").toStdString());
    EXPECT_EQ(Query(location, QStringLiteral("SELECT \"value\" FROM users WHERE \"value\" = ?"), {QStringLiteral("o'brien")}).Rows.size(), 1);

    // Each edits a folder of their own; the other's next edit session sees it.
    bob->BeginChanges(true);
    // Child 1 is Signatures, since the tree keeps the order in which ann added the folders, as the
    // dump just compared shows.
    auto* bobsSignatures = bob->RootFolder()->Child(1)->AsFolder();
    bobsSignatures->Add(vdkdt::Phrase, QStringLiteral("Regards"), QString(), true)->NoticeChanged();
    EXPECT_TRUE(bob->AcceptChanges(false, true));
    bob->EndChanges();
    ann->BeginChanges(true);
    ann->RootFolder()->Child(0)->AsFolder()->Add(vdkdt::Phrase, QStringLiteral("Hi"), QString(), true)->NoticeChanged();
    EXPECT_TRUE(ann->AcceptChanges(false, true));
    ann->EndChanges();

    // Nothing is edited between these two calls. Beginning a session is enough to bring in the
    // rows the other user has written since, so ann's tree gains whatever it lacked of bob's work
    // without a reload.
    ASSERT_TRUE(ann->BeginChanges(true));
    ann->EndChanges();
    EXPECT_EQ(Dump(ann.get()->RootFolder()).toStdString(), QStringLiteral("Greetings\n  Hello = Hello, it's me \u263a\n  Hi = \nSignatures\n  Regards = \n").toStdString());
    ASSERT_TRUE(bob->BeginChanges(true));
    bob->EndChanges();
    EXPECT_EQ(Dump(bob.get()->RootFolder()).toStdString(), Dump(ann.get()->RootFolder()).toStdString());
}

// Two open files stand for two editors of one row. The test follows the lock from ann, who holds
// it, through bob's refusal, to bob's retry after she has let go.
TEST_F(SQLPhraseFile, ARowLockedByOneUserIsRefusedToTheOtherAtOnce)
{
    const QString location = NewLocation();
    TFilePtr ann = Open(fAnn, location);
    ASSERT_NE(ann->RowListener(), nullptr) << ann->LastError().toStdString();
    TCustomVdkData* folder = ann->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Shared"), QString(), true);
    folder->NoticeChanged();
    TFilePtr bob = Open(fBob, location);
    ASSERT_EQ(bob->RootFolder()->Count(), 1);
    TCustomVdkData* same = bob->RootFolder()->Child(0);

    ASSERT_TRUE(folder->NoticeEditBegins());
    EXPECT_TRUE(folder->DataLocked());
    QElapsedTimer clock;
    clock.start();
    // A true result does not mean that the row is locked: it is true here although ann holds the
    // row. The outcome is read from FailedToLock() and DataLocked(), and CheckCanChange() follows
    // it.
    EXPECT_TRUE(same->NoticeEditBegins());
    EXPECT_LT(clock.elapsed(), 2000) << "NO WAIT: the second editor must not wait for the first";
    EXPECT_TRUE(same->FailedToLock());
    EXPECT_FALSE(same->CheckCanChange(false, false));
    // The refusal belongs to the one node. The rest of bob's file stays open for editing.
    EXPECT_EQ(bob->BlockReason(), vdkbr::NotBlocked);

    // Once the first lets go, the retry takes the row.
    folder->NoticeEditEnds();
    // The tick is called by hand, so the test does not have to wait for a timer to fire.
    same->LockRetryTimerTick();
    EXPECT_TRUE(same->DataLocked());
    EXPECT_FALSE(same->FailedToLock());
    same->NoticeEditEnds();
}

// Two failures are played through on one folder, a value the column cannot hold and a server that
// goes away. After each one the edit must still be in memory and the database must still have the
// last good value.
TEST_F(SQLPhraseFile, FailedSavesAreReportedAndKeepTheChange)
{
    const QString location = NewLocation();
    TFilePtr file = Open(fAnn, location);
    ASSERT_NE(file->RowListener(), nullptr) << file->LastError().toStdString();
    TCustomVdkData* folder = file->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Short"), QString(), true);
    folder->NoticeChanged();
    // The id is kept because the queries further down look the row up by it, independently of what
    // the file object believes.
    const int id = folder->ID();

    // Too long for its column: refused whole, never cut to fit.
    file->BeginChanges(false);
    // 200 characters are more than the column takes. Another test stores a description of 127
    // characters whole.
    folder->SetDescription(QString(200, QLatin1Char('x')));
    folder->NoticeChanged();
    EXPECT_TRUE(folder->DataModified);
    EXPECT_FALSE(file->AcceptChanges(false, true));
    EXPECT_TRUE(file->Modified());
    // In the database layer's own words.
    EXPECT_TRUE(file->LastError().contains(QLatin1String("too long for its column"))) << file->LastError().toStdString();
    // Read over a separate connection, so this is the committed row and not the file's copy, which
    // already has the long text.
    EXPECT_EQ(Query(location, QStringLiteral("SELECT \"desc\" FROM data WHERE \"id\" = ?"), {id}).Rows.value(0).value(0).toString(),
              QStringLiteral("Short"));
    // There is no NoticeChanged this time. The folder was left marked as modified by the failed
    // save, and AcceptChanges alone has to find it and write it.
    folder->SetDescription(QStringLiteral("Fits"));
    EXPECT_TRUE(file->AcceptChanges(false, true)) << file->LastError().toStdString();
    file->EndChanges();

    // The server goes away in the middle of editing: the file turns
    // read-only, keeps its tree and the unsaved change.
    file->BeginChanges(false);
    folder->SetDescription(QStringLiteral("Changed offline"));
    // The order counts. The description is changed while the server is there, the connection is
    // cut, and NoticeChanged then tries to write over the dead connection. The database is brought
    // back before the checks because Query at the end needs to attach.
    Shutdown(location, true);
    folder->NoticeChanged();
    Shutdown(location, false);
    EXPECT_TRUE(folder->DataModified);
    EXPECT_EQ(file->BlockReason(), vdkbr::SQLLockFailed);
    EXPECT_TRUE(file->IsReadOnly());
    // The database is online again by now, yet the save still fails: a file that lost its
    // connection stays read-only and does not resume by itself.
    EXPECT_FALSE(file->AcceptChanges(false, true));
    EXPECT_TRUE(file->Modified());
    EXPECT_EQ(folder->Description(), QStringLiteral("Changed offline"));
    file->EndChanges();
    EXPECT_EQ(Query(location, QStringLiteral("SELECT \"desc\" FROM data WHERE \"id\" = ?"), {id}).Rows.value(0).value(0).toString(),
              QStringLiteral("Fits"));
}

// The tree is dumped, backed up, changed and restored; the dump after the restore must equal the
// first one. The same file object is used throughout, so Restore also has to leave it open and
// writable.
TEST_F(SQLPhraseFile, BackupThenRestoreGivesTheSameTree)
{
    const QString location = NewLocation();
    TFilePtr file = Open(fAnn, location);
    ASSERT_NE(file->RowListener(), nullptr) << file->LastError().toStdString();
    auto* a = file->RootFolder()->Add(vdkdt::Folder, QStringLiteral("A"), QString(), true)->AsFolder();
    auto* p = static_cast<TVdkPhrase*>(a->Add(vdkdt::Phrase, QStringLiteral("p"), QString(), true));
    p->SetDataStream(QStringLiteral("text"), QString(), QString(), nullptr, nullptr, QString(), QString());
    p->NoticeChanged();
    a->NoticeChanged();
    const QString before = Dump(file.get()->RootFolder());
    // The server writes the backup, so the path is the database part of the location without the
    // host. It lies in the folder NewLocation opened to everyone.
    const QString backup = TFbLocation::Parse(location).Database + QStringLiteral(".fbk");
    QString message;
    ASSERT_TRUE(file->RowStore()->Backup(backup, message)) << message.toStdString();

    a->Add(vdkdt::Folder, QStringLiteral("after the backup"), QString(), true)->NoticeChanged();
    // This guards the comparison below: if the added folder did not show in the dump, a restore
    // that did nothing would pass as well.
    ASSERT_NE(Dump(file.get()->RootFolder()), before);
    ASSERT_TRUE(file->RowStore()->Restore(backup, message)) << message.toStdString();
    EXPECT_EQ(Dump(file.get()->RootFolder()).toStdString(), before.toStdString());
    EXPECT_FALSE(file->IsReadOnly());
    // Query attaches anew, which shows that the restored database is at its old location and not
    // only in the file's memory.
    EXPECT_EQ(Query(location, QStringLiteral("SELECT \"version\" FROM options")).Rows.value(0).value(0).toInt(), 9000121);
    EXPECT_FALSE(file->RowStore()->Restore(backup + QStringLiteral(".missing"), message));
    EXPECT_FALSE(message.isEmpty());
}

// A current database is made to look old, by its version number and by a dropped column, and is
// then opened with consent refused and with consent given. Last, its version is raised above the
// known one, and the file must refuse to open it.
TEST_F(SQLPhraseFile, OlderDatabasesAreUpgradedOnlyWhenAgreedAndNewerOnesAreNotOpened)
{
    const QString location = NewLocation();
    { TFilePtr made = Open(fAnn, location); ASSERT_NE(made->RowListener(), nullptr); }
    // The file that created the database is closed at the end of the block above, so it holds
    // nothing when the table is altered here. Query does not look at the version, and so it can
    // also read a database that the file refuses.
    Query(location, QStringLiteral("UPDATE options SET \"version\" = 9000084"));
    Query(location, QStringLiteral("ALTER TABLE data DROP \"lastmoduser\""));

    const struct {
        bool agree;
        TBlockReason reason;
        int version;
    } cases[] = {{false, vdkbr::SQLLockFailed, 9000084}, {true, vdkbr::NotBlocked, 9000121}};
    // The refusal has to come first, because the upgrade changes the database for good. Round one
    // asks once and leaves 9000084 in place with SQLLockFailed; round two asks once more and finds
    // 9000121 with no block.
    for (const auto& c : cases) {
        AllowUpgrade = c.agree;
        UpgradeAsked = 0;
        TFilePtr file = Open(fAnn, location);
        EXPECT_EQ(UpgradeAsked, 1);
        EXPECT_EQ(file->BlockReason(), c.reason);
        EXPECT_EQ(Query(location, QStringLiteral("SELECT \"version\" FROM options")).Rows.value(0).value(0).toInt(), c.version);
    }
    // The upgrade must leave this constraint in place exactly once: 0 would mean it was not made
    // with the column.
    EXPECT_EQ(Query(location, QStringLiteral("SELECT COUNT(*) FROM rdb$relation_constraints WHERE rdb$constraint_name = 'FK_LASTMODREF'"))
                  .Rows.value(0).value(0).toInt(), 1);

    Query(location, QStringLiteral("UPDATE options SET \"version\" = 9999999"));
    TFilePtr newer = Open(fAnn, location);
    EXPECT_EQ(newer->BlockReason(), vdkbr::NewerVersion);
    EXPECT_TRUE(newer->IsReadOnly());
}

// Rights are changed directly in the datausers table, behind the back of ann's open file. Their
// effect is checked through files opened afterwards, which read the rows fresh.
TEST_F(SQLPhraseFile, RightsRowsDecideWhatEachUserSees)
{
    const QString location = NewLocation();
    TFilePtr ann = Open(fAnn, location);
    ASSERT_NE(ann->RowListener(), nullptr) << ann->LastError().toStdString();
    auto* privateFolder = ann->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Ann's"), QString(), true)->AsFolder();
    privateFolder->Add(vdkdt::Phrase, QStringLiteral("secret"), QString(), true)->NoticeChanged();
    privateFolder->NoticeChanged();
    // Only ann may see inside: the "*" row of the folder goes, one for ann comes.
    const int id = privateFolder->ID();
    Query(location, QStringLiteral("DELETE FROM datausers WHERE \"id\" = ?"), {id});
    // The user's key is looked up by name within the statement. Ann's row is in users because her
    // open put it there; without it the SELECT would insert nothing.
    Query(location, QStringLiteral("INSERT INTO datausers (\"id\", \"uid\", \"rights\") SELECT ?, \"uid\", 2 FROM users WHERE \"value\" = 'ann'"), {id});

    // The folder's own rights, read as its permissions, hide it from bob altogether.
    TFilePtr bob = Open(fBob, location);
    EXPECT_EQ(Dump(bob.get()->RootFolder()).toStdString(), "");
    TFilePtr annAgain = Open(fAnn, location);
    EXPECT_EQ(Dump(annAgain.get()->RootFolder()).toStdString(), "Ann's\n  secret = \n");
}

// Permissions go the whole way here: set on ann's folder, written as rows, read back as bob's view
// of the same folder, then narrowed, and at last handed over by a change of owner.
TEST_F(SQLPhraseFile, RightsAndOwnerAreWrittenAsRowsAndReadBackAsTheFoldersPermissions)
{
    const QString location = NewLocation();
    TFilePtr ann = Open(fAnn, location);
    ASSERT_NE(ann->RowListener(), nullptr) << ann->LastError().toStdString();
    auto* team = ann->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Team"), QString(), true)->AsFolder();
    team->NoticeChanged();
    const QString annDomain = fAnn.WorkDomain(), annGroups = fAnn.UserGroups();
    // The first three arguments are ann's own name, domain and groups. Of the others, "staff"
    // becomes a reading group, "o'brien" a reader and "ann" a writer, as the rows and lists
    // checked below show. SetPermissions changes the folder in memory; the NoticeChanged after it
    // writes the rows.
    ASSERT_EQ(team->SetPermissions(QStringLiteral("ann"), annDomain, annGroups, QStringLiteral("staff"), QString(),
                                   QString(), QString(), QStringLiteral("o'brien"), QStringLiteral("ann")),
              ruOK);
    team->NoticeChanged();
    EXPECT_FALSE(team->DataModified);
    // Gives the rights of the folder as one line, such as "ann=2 o'brien=1". The key column has
    // the same name in the rights table and in the names table, so one argument fills both sides
    // of the join. Sorting by name keeps the line the same from run to run.
    const auto rows = [&](const char* table, const char* column, const char* names) {
        QStringList out;
        const TFbRows r = Query(location,
                                QStringLiteral("SELECT n.\"value\", r.\"rights\" FROM %1 r INNER JOIN %3 n ON r.\"%2\" = n.\"%2\" "
                                               "WHERE r.\"id\" = ? ORDER BY n.\"value\"")
                                    .arg(QLatin1String(table), QLatin1String(column), QLatin1String(names)),
                                {team->ID()});
        for (const TFbValues& row : r.Rows)
            out << row.value(0).toString() + QLatin1Char('=') + row.value(1).toString();
        return out.join(QLatin1Char(' ')).toStdString();
    };
    // The "*" writer the new folder had is gone; each name has one row, a writer's saying 2.
    EXPECT_EQ(rows("datausers", "uid", "users"), "ann=2 o'brien=1");
    EXPECT_EQ(rows("dataworkgroups", "wid", "workgroups"), "staff=1");

    {
        TFilePtr bob = Open(fBob, location);
        ASSERT_EQ(bob->RootFolder()->Count(), 1);
        TCustomVdkFolder* seen = bob->RootFolder()->Child(0)->AsFolder();
        const TVdkPermissions* p = seen->Permissions();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Owner().toStdString(), "ann");
        // A writer is stored as one row with the right 2, yet reads back in both lists: ann=2 puts
        // her among the readers and the writers, while o'brien=1 makes him a reader only.
        EXPECT_EQ(p->ReadUsers().toStdString(), "ann,o'brien");
        EXPECT_EQ(p->WriteUsers().toStdString(), "ann");
        EXPECT_EQ(p->ReadGroups().toStdString(), "staff");
        EXPECT_TRUE(p->ReadDomains().isEmpty() && p->WriteDomains().isEmpty() && p->WriteGroups().isEmpty());
        // Bob reads but may not change it: the client keeps to the rows.
        EXPECT_TRUE(seen->CheckCanRead());
        EXPECT_FALSE(seen->CheckCanChange(false, false));
    }

    // Bob taken off the readers, the folder handed to him: only what changed is written.
    ASSERT_EQ(team->SetPermissions(QStringLiteral("ann"), annDomain, annGroups, QStringLiteral("staff"), QString(),
                                   QString(), QString(), QString(), QStringLiteral("ann")),
              ruOK);
    team->NoticeChanged();
    EXPECT_EQ(rows("datausers", "uid", "users"), "ann=2");
    EXPECT_EQ(rows("dataworkgroups", "wid", "workgroups"), "staff=1");
    // The temporary file lives until the end of the whole statement, so the root folder taken from
    // it is valid while Dump walks it.
    EXPECT_EQ(Dump(Open(fBob, location).get()->RootFolder()).toStdString(), "");

    team->Permissions()->SetOwner(QStringLiteral("o'brien"));
    // The owner was set on the permissions object, not through the folder. DoModified marks the
    // folder as changed, so that the NoticeChanged that follows has something to write.
    team->DoModified();
    team->NoticeChanged();
    EXPECT_FALSE(team->DataModified);
    EXPECT_EQ(Query(location, QStringLiteral("SELECT users.\"value\" FROM data INNER JOIN users ON users.\"uid\" = data.\"owner\" "
                                             "WHERE data.\"id\" = ?"),
                    {team->ID()})
                  .Rows.value(0)
                  .value(0)
                  .toString()
                  .toStdString(),
              "o'brien");
    TFilePtr bob = Open(fBob, location);
    // Bob sees the folder again although datausers has only a row for ann. Being the owner is
    // enough, both to see it and, as the last check shows, to change it.
    ASSERT_EQ(bob->RootFolder()->Count(), 1);
    EXPECT_EQ(bob->RootFolder()->Child(0)->AsFolder()->Permissions()->Owner().toStdString(), "o'brien");
    EXPECT_TRUE(bob->RootFolder()->Child(0)->CheckCanChange(false, false));
}

// CanChangeStructure is asked in each situation that matters: nobody editing, ann herself editing
// a child, bob editing one, bob finished, and bob having added a child. Only her own lock and no
// lock at all leave it true.
TEST_F(SQLPhraseFile, AFoldersStructureMayChangeOnlyWhileNobodyElseHoldsOrChangesItsChildren)
{
    const QString location = NewLocation();
    TFilePtr ann = Open(fAnn, location);
    ASSERT_NE(ann->RowListener(), nullptr) << ann->LastError().toStdString();
    auto* folder = ann->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Shared"), QString(), true)->AsFolder();
    folder->NoticeChanged();
    TCustomVdkData* mine = folder->Add(vdkdt::Phrase, QStringLiteral("one"), QString(), true);
    mine->NoticeChanged();
    folder->Add(vdkdt::Phrase, QStringLiteral("two"), QString(), true)->NoticeChanged();
    EXPECT_TRUE(folder->CanChangeStructure());

    // Ann's own row lock on a child does not stand in her way.
    ASSERT_TRUE(mine->NoticeEditBegins());
    // The folder remembers which child its own side has locked. With that id it can tell ann's
    // lock from another user's when it checks the children.
    EXPECT_EQ(folder->LockedChildID, mine->ID());
    EXPECT_TRUE(folder->CanChangeStructure());
    mine->NoticeEditEnds();

    // Bob editing a child, then bob adding one ann has not read yet.
    TFilePtr bob = Open(fBob, location);
    TCustomVdkFolder* bobs = bob->RootFolder()->Child(0)->AsFolder();
    ASSERT_EQ(bobs->Count(), 2);
    // Bob takes "two", a row ann has read but does not hold, so the refusal can come only from his
    // lock.
    ASSERT_TRUE(bobs->Child(1)->NoticeEditBegins());
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(folder->CanChangeStructure());
    EXPECT_LT(clock.elapsed(), 2000) << "the check must not wait for the other user";
    bobs->Child(1)->NoticeEditEnds();
    EXPECT_TRUE(folder->CanChangeStructure());
    bobs->Add(vdkdt::Phrase, QStringLiteral("three"), QString(), true)->NoticeChanged();
    // No lock is left at this point. The folder is refused because the database has three children
    // where ann's tree has two, and changing the structure from an outdated list could lose bob's
    // phrase.
    EXPECT_FALSE(folder->CanChangeStructure());
}

// Ann sets the password and closes her file. Bob then opens the database twice, once cancelling
// the question and once giving the right password.
TEST_F(SQLPhraseFile, APasswordProtectedDatabaseOpensOnlyWithItsPassword)
{
    const QString location = NewLocation();
    {
        TFilePtr ann = Open(fAnn, location);
        ASSERT_NE(ann->RowListener(), nullptr) << ann->LastError().toStdString();
        ann->RootFolder()->Add(vdkdt::Phrase, QStringLiteral("private"), QString(), true)->NoticeChanged();
        ASSERT_TRUE(ann->Password().Change(QStringLiteral("s3cret"), true, false)) << ann->LastError().toStdString();
    }
    // This differs from Open by one step: asking is turned on before SetLocation, because the load
    // happens in there and needs to know whether it may put the question.
    const auto openAsking = [&](TFakeRoot& root) {
        TFilePtr file(new TVdkFile(&root, nullptr, &root, QString(), QString()));
        file->Password().AskModes.AskForPassword = true;
        file->SetLocation(location, vdkft::SQL, true);
        return file;
    };

    // Answers are queued before the open that uses them, since the dialog comes up in the middle
    // of SetLocation and must find one waiting.
    fDialogs.Script(TFakeDialogAnswer::Cancel());
    TFilePtr refused = openAsking(fBob);
    EXPECT_EQ(refused->BlockReason(), vdkbr::NoPassword);
    EXPECT_EQ(refused->RootFolder()->Count(), 0) << "nothing below a file whose password was not given is read";
    EXPECT_EQ(refused->RowListener(), nullptr);
    EXPECT_TRUE(refused->IsReadOnly());

    fDialogs.Script(TFakeDialogAnswer::Ok(QStringLiteral("s3cret")));
    TFilePtr opened = openAsking(fBob);
    EXPECT_EQ(opened->BlockReason(), vdkbr::NotBlocked);
    EXPECT_EQ(Dump(opened.get()->RootFolder()).toStdString(), "private = \n");
    // None left over means that both scripted answers were used, so bob was really asked for the
    // password in each of the two opens.
    EXPECT_EQ(fDialogs.PendingAnswers(), 0);
}

// A database made before its generators were shared takes no row from
// another account until its owner opens it once more.
TEST_F(SQLPhraseFile, TheOwnersOpenSharesAnOlderDatabaseWithTheOtherAccounts)
{
    // This second condition comes on top of the one in SetUp: a server may be there with only one
    // account, and then the rights between accounts cannot be tried.
    if (Env("VDK_FB_USER2").isEmpty())
        GTEST_SKIP() << "no second Firebird account: run through scripts/test, which makes one";
    // The owner's account is copied because fAccount is switched back and forth below, and the
    // catalog checks and the repairing open both need the owner.
    const TFbAccount owner = fAccount, member{Env("VDK_FB_USER2"), Env("VDK_FB_PASSWORD2")};
    const QString location = NewLocation();
    {
        TFilePtr ann = Open(fAnn, location);
        ASSERT_NE(ann->RowListener(), nullptr) << ann->LastError().toStdString();
    }
    // Counts the usage rights given to PUBLIC, as the server's own catalog records them. A new
    // database has 5, one for each generator named below; after the REVOKE statements 0 are left,
    // which imitates the older database.
    const auto shared = [&] {
        return Query(location, QStringLiteral("SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE TRIM(RDB$USER) = 'PUBLIC' "
                                              "AND RDB$PRIVILEGE = 'G'"))
            .Rows.value(0)
            .value(0)
            .toInt();
    };
    ASSERT_EQ(shared(), 5);
    for (const char* g : {"gen_iid", "gen_fid", "gen_uid", "gen_wid", "gen_did"})
        Query(location, QStringLiteral("REVOKE USAGE ON GENERATOR %1 FROM PUBLIC").arg(QLatin1String(g)));
    ASSERT_EQ(shared(), 0);

    // The member's open adds his name, which takes a generator.
    fAccount = member;
    // The open fails as a whole and not halfway: without the right to draw a key bob gets no row
    // in users, and so the file has no row listener.
    EXPECT_EQ(Open(fBob, location)->RowListener(), nullptr);
    fAccount = owner;
    // An ordinary open by the owner is all the repair needs. The count goes from 0 back to 5
    // without a separate upgrade question being part of the test.
    ASSERT_NE(Open(fAnn, location)->RowListener(), nullptr);
    EXPECT_EQ(shared(), 5);
    fAccount = member;
    TFilePtr bob = Open(fBob, location);
    ASSERT_NE(bob->RowListener(), nullptr) << bob->LastError().toStdString();
    // Adding a phrase needs a key of its own, so this shows that the member can write rows and not
    // merely open the file.
    TCustomVdkData* phrase = bob->RootFolder()->Add(vdkdt::Phrase, QStringLiteral("from bob"), QString(), true);
    ASSERT_NE(phrase, nullptr);
    phrase->NoticeChanged();
    EXPECT_FALSE(phrase->DataModified) << bob->LastError().toStdString();
    fAccount = owner;
    EXPECT_EQ(Query(location, QStringLiteral("SELECT COUNT(*) FROM data WHERE \"desc\" = 'from bob'")).Rows.value(0).value(0).toInt(), 1);
}

// A place is stored, replaced, read through a second file of the same user, looked for as another
// user and deleted twice. It belongs to the pair of folder and user, not to the file object that
// stored it.
TEST_F(SQLPhraseFile, ToolbarPlacesAreKeptPerUserInTheDatabase)
{
    const QString location = NewLocation();
    TFilePtr ann = Open(fAnn, location);
    ASSERT_NE(ann->RowListener(), nullptr) << ann->LastError().toStdString();
    TCustomVdkData* folder = ann->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Bar"), QString(), true);
    folder->NoticeChanged();
    INodeRowListener* store = ann->RowListener();
    QString message;
    // It starts as true so that the false expected after the first load can only come from
    // LoadFloat itself.
    bool found = true;
    TFloatPlace place;
    ASSERT_TRUE(store->LoadFloat(*folder, found, place, message)) << message.toStdString();
    EXPECT_FALSE(found);

    // Stored twice: the second place replaces the first, there is one row.
    ASSERT_TRUE(store->StoreFloat(*folder, {10, 20, 96, 20}, message)) << message.toStdString();
    // A negative coordinate is included because a toolbar may stand left of or above the first
    // screen; the sign has to survive the database.
    const TFloatPlace moved{-300, 40, 120, 8};
    ASSERT_TRUE(store->StoreFloat(*folder, moved, message)) << message.toStdString();
    EXPECT_EQ(Query(location, QStringLiteral("SELECT COUNT(*) FROM floats")).Rows.value(0).value(0).toInt(), 1);

    TFilePtr annAgain = Open(fAnn, location);
    ASSERT_TRUE(annAgain->RowListener()->LoadFloat(*annAgain->RootFolder()->Child(0), found, place, message)) << message.toStdString();
    EXPECT_TRUE(found);
    EXPECT_EQ(place, moved);
    TFilePtr bob = Open(fBob, location);
    ASSERT_TRUE(bob->RowListener()->LoadFloat(*bob->RootFolder()->Child(0), found, place, message)) << message.toStdString();
    EXPECT_FALSE(found) << "another user's toolbar is not this user's";

    ASSERT_TRUE(store->DeleteFloat(*folder, message)) << message.toStdString();
    ASSERT_TRUE(store->DeleteFloat(*folder, message)) << "no row is no error";
    // The row was deleted through ann's other file, and this one notices at once. LoadFloat
    // therefore asks the database and does not answer from the place it loaded before.
    ASSERT_TRUE(annAgain->RowListener()->LoadFloat(*annAgain->RootFolder()->Child(0), found, place, message));
    EXPECT_FALSE(found);
}

// Two temporary folders stand for two computers. Content saved while the first is set has to reach
// the second through the database alone, and names found in the database must not let a file be
// written outside that folder.
TEST_F(SQLPhraseFile, PicturesAndDocumentsOfPhrasesLiveInTheDatabaseUnderTheirNames)
{
    QTemporaryDir tempA, tempB;
    const TProgramFolders before = vdk::ProgramFolders();
    TProgramFolders folders = before;
    folders.TempDataFolder = tempA.path() + QLatin1Char('/');
    vdk::SetProgramFolders(folders);
    // The guard is made after the two directories and before the files. On leaving, the files are
    // freed first, then the old folders come back, and only then are the directories deleted.
    const auto restore = qScopeGuard([&] { vdk::SetProgramFolders(before); });

    const QString location = NewLocation();
    TFilePtr ann = Open(fAnn, location);
    ASSERT_NE(ann->RowListener(), nullptr) << ann->LastError().toStdString();
    // A phrase shows one kind of content: a picture phrase and a document phrase.
    auto* logo = static_cast<TVdkPhrase*>(ann->RootFolder()->Add(vdkdt::Phrase, QStringLiteral("logo"), QString(), true));
    // The bytes include line ends and values that are not valid UTF-8, so any passage through text
    // would change them. The document's 5000 bytes must come back in full length.
    const QByteArray picture("\x89PNG\r\n\x1a\n not really a picture"), document(5000, '\x07');
    logo->SetDataStream(QString(), QString(), QString(), &picture, nullptr, QStringLiteral(".png"), QString());
    logo->NoticeChanged();
    auto* letter = static_cast<TVdkPhrase*>(ann->RootFolder()->Add(vdkdt::Phrase, QStringLiteral("letter"), QString(), true));
    letter->SetDataStream(QString(), QString(), QString(), nullptr, &document, QString(), QString());
    letter->NoticeChanged();
    ASSERT_FALSE(logo->DataModified || letter->DataModified);
    const QString pictureName = logo->GraphicFile(), documentName = letter->OLEFile();
    ASSERT_FALSE(pictureName.isEmpty() || documentName.isEmpty());
    // Pictures of an HTML text, one with a name that would leave the temporary folder.
    const QString addPicture = QStringLiteral("INSERT INTO embfiles (\"fid\", \"id\", \"type\", \"filename\", \"data\") "
                                              "VALUES (GEN_ID(gen_fid, 1), ?, 2, ?, ?)");
    // The row is inserted directly, as no phrase would produce such a name itself. GEN_ID draws
    // the next key from the same generator the program uses, so the two rows do not clash with
    // each other or with the saved picture.
    Query(location, addPicture, {logo->ID(), QStringLiteral("../escaped.png"), QByteArray("x")});
    Query(location, addPicture, {logo->ID(), QStringLiteral("0A1B2C3D.png"), QByteArray("html picture")});

    // The folder lies one level down on purpose: "../escaped.png" would then land in tempB itself,
    // where the check below can look for it and where it is still deleted with the test.
    folders.TempDataFolder = tempB.path() + QStringLiteral("/inner/");
    vdk::SetProgramFolders(folders);
    TFilePtr bob = Open(fBob, location);
    ASSERT_EQ(bob->RootFolder()->Count(), 2);
    auto* sameLogo = static_cast<TVdkPhrase*>(bob->RootFolder()->Child(0));
    auto* sameLetter = static_cast<TVdkPhrase*>(bob->RootFolder()->Child(1));
    // The content rows are read when first asked for.
    sameLogo->PlainText();
    sameLetter->PlainText();
    EXPECT_EQ(sameLogo->GraphicStream(), picture);
    EXPECT_EQ(sameLogo->GraphicFile(), pictureName);
    EXPECT_EQ(sameLogo->GraphicExt().toStdString(), ".png");
    EXPECT_EQ(sameLetter->OLEStream(), document);
    EXPECT_EQ(sameLetter->OLEFile(), documentName);
    // The name that leads upwards is not listed either. The phrase does not take that row in at
    // all, which matters when the phrase is saved again below.
    EXPECT_EQ(sameLogo->HTMLFiles(), QStringList{QStringLiteral("0A1B2C3D.png")});
    EXPECT_FALSE(QFile::exists(tempB.path() + QStringLiteral("/escaped.png")));
    QFile html(tempB.path() + QStringLiteral("/inner/0A1B2C3D.png"));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    EXPECT_EQ(html.readAll(), QByteArray("html picture"));

    // The picture replaced by a plain text: its row goes, and so does the HTML
    // picture the phrase held; the row it never took in is left alone.
    sameLogo->SetDataStream(QStringLiteral("no logo"), QString(), QString(), nullptr, nullptr, QString(), QString());
    sameLogo->NoticeChanged();
    ASSERT_FALSE(sameLogo->DataModified);
    QStringList rows;
    for (const TFbValues& row : Query(location, QStringLiteral("SELECT \"type\", \"filename\" FROM embfiles WHERE \"id\" = ? "
                                                              "ORDER BY \"filename\""),
                                      {sameLogo->ID()})
                                    .Rows)
        rows << row.value(0).toString() + QLatin1Char(':') + row.value(1).toString();
    // Three rows belonged to the logo: its picture, the HTML picture and the rejected name. Saving
    // the plain text removes the two the phrase knew of and leaves the third.
    EXPECT_EQ(rows.join(QLatin1Char(' ')).toStdString(), "2:../escaped.png");
    TFilePtr annAgain = Open(fAnn, location);
    auto* letterAgain = static_cast<TVdkPhrase*>(annAgain->RootFolder()->Child(1));
    letterAgain->PlainText();
    EXPECT_EQ(letterAgain->OLEStream(), document);
}

namespace {

// Data settings whose keeping of read contents a test chooses.
class TCachingSettings : public TDefaultDataSettings {
public:
    explicit TCachingSettings(bool cache) : fCache(cache) {}
    bool KeepReadContent() const override { return fCache; }

private:
    bool fCache;
};

} // namespace

// The store is looked at from outside, first on its own without a file, then as part of an open
// file, and last with its kind taken out of the registry.
TEST_F(SQLPhraseFile, TheDatabaseKindIsAPhraseStoreLikeTheOtherKinds)
{
    const QString location = NewLocation();
    // Making the store does not touch the server: the location has no database yet, and no
    // question about creating one is needed.
    const std::unique_ptr<IPhraseStore> store = MakePhraseStore({vdkft::SQL, location});
    EXPECT_EQ(store->Kind(), vdkft::SQL);
    ASSERT_NE(store->Rows(), nullptr);
    EXPECT_EQ(store->Describe(), location);
    // Nothing is open until a file loads through it.
    EXPECT_EQ(store->Rows()->NodeStore(), nullptr);
    EXPECT_FALSE(store->CanSave());

    TFilePtr ann = Open(fAnn, location);
    ASSERT_NE(ann->OpenRowStore(), nullptr) << ann->LastError().toStdString();
    EXPECT_EQ(ann->OpenRowStore(), ann->Store().Rows());
    EXPECT_TRUE(ann->Store().CanSave());
    TArchive none;
    // CanSave() being true does not mean that Save takes an archive. This kind writes its rows one
    // at a time, and saving a whole archive through it is answered with an exception.
    EXPECT_THROW(ann->Store().Save(none), EVdkFileError);

    // Without the database kind registered, the file says it cannot be loaded
    // instead of showing an empty library.
    RegisterPhraseStore(vdkft::SQL, nullptr);
    TFilePtr bob = Open(fBob, location);
    EXPECT_EQ(bob->OpenRowStore(), nullptr);
    EXPECT_EQ(bob->BlockReason(), vdkbr::NotLoaded);
    EXPECT_FALSE(bob->LastError().isEmpty());
}

// Every text is written in three forms by one file and read by another, once with read contents
// kept and once without, because the two settings fetch the contents in different ways.
TEST_F(SQLPhraseFile, PhraseTextsOfEveryLengthReadBackWholeOneByOneAndByFolder)
{
    // Lengths on both sides of the point where a text stops coming inline with
    // its row and comes as a blob, and non-ASCII ones.
    QStringList texts{QString(), QStringLiteral("a"), QString(70000, QLatin1Char('z')),
                      QString(700, QChar(0x20AC)), QStringLiteral("\U0001F600 emoji and tab\t and line\r\n")};
    // 21 lengths from 1440 to 1520 characters. The digit follows the length, 1440 giving '0' and
    // 1444 giving '4', so a text mixed up with its neighbour differs in its characters too. The
    // 700 euro signs above take 2100 bytes in UTF-8, which tells a limit counted in characters
    // from one in bytes.
    for (int n = 1440; n <= 1520; n += 4)
        texts << QString(n, QLatin1Char('0' + n % 10));
    const QString location = NewLocation();
    {
        TFilePtr ann = Open(fAnn, location);
        ASSERT_NE(ann->RowListener(), nullptr) << ann->LastError().toStdString();
        auto* folder = ann->RootFolder()->Add(vdkdt::Folder, QStringLiteral("texts"), QString(), true)->AsFolder();
        folder->NoticeChanged();
        for (qsizetype i = 0; i < texts.size(); ++i) {
            // The description is the index in the list, and the children come back in that order,
            // so child i can be compared with text i.
            auto* phrase = static_cast<TVdkPhrase*>(folder->Add(vdkdt::Phrase, QString::number(i), QString(), true));
            // The same text as plain, rich and HTML text, so that each column crosses the point.
            phrase->SetDataStream(texts[i], texts[i], texts[i], nullptr, nullptr, QString(), QString());
            phrase->NoticeChanged();
            ASSERT_FALSE(phrase->DataModified) << i;
        }
    }
    for (const bool cache : {false, true}) {
        TCachingSettings settings(cache);
        const TDataSettings* previous = vdkdata::SetDataSettings(&settings);
        // Declared before the file is opened, so the file is freed first and the test's settings
        // remain in force, and valid, for as long as it exists.
        const auto restore = qScopeGuard([&] { vdkdata::SetDataSettings(previous); });
        TFilePtr bob = Open(fBob, location);
        ASSERT_EQ(bob->RootFolder()->Count(), 1);
        TCustomVdkFolder* folder = bob->RootFolder()->Child(0)->AsFolder();
        ASSERT_EQ(folder->Count(), texts.size());
        for (qsizetype i = 0; i < texts.size(); ++i) {
            auto* phrase = static_cast<TVdkPhrase*>(folder->Child(static_cast<int>(i)));
            EXPECT_EQ(phrase->PlainText(), texts[i]) << "cache " << cache << ", text " << i;
            EXPECT_EQ(phrase->StoredHTMLText(), texts[i]) << "cache " << cache << ", text " << i;
        }
    }
}

// Ann changes a phrase while bob has the folder open. With kept contents bob goes on seeing what
// came with his first read; without them he gets ann's new text. His own unsaved edit must survive
// in both rounds.
TEST_F(SQLPhraseFile, KeptContentsComeByFolderAndNeverOverwriteAChangedPhrase)
{
    const QString location = NewLocation();
    TFilePtr ann = Open(fAnn, location);
    ASSERT_NE(ann->RowListener(), nullptr) << ann->LastError().toStdString();
    auto* folder = ann->RootFolder()->Add(vdkdt::Folder, QStringLiteral("letters"), QString(), true)->AsFolder();
    folder->NoticeChanged();
    QList<TVdkPhrase*> phrases;
    for (const char* text : {"first", "second", "third"}) {
        auto* phrase = static_cast<TVdkPhrase*>(folder->Add(vdkdt::Phrase, QLatin1String(text), QString(), true));
        phrase->SetDataStream(QLatin1String(text), QString(), QString(), nullptr, nullptr, QString(), QString());
        phrase->NoticeChanged();
        phrases << phrase;
    }

    struct TCase {
        bool Cache;
        const char* SecondAfterOthersChange; // what the second phrase reads after the other user changed it
    };
    for (const TCase& c : {TCase{false, "second, changed"}, TCase{true, "second"}}) {
        TCachingSettings settings(c.Cache);
        const TDataSettings* previous = vdkdata::SetDataSettings(&settings);
        const auto restore = qScopeGuard([&] { vdkdata::SetDataSettings(previous); });
        // The first round leaves this phrase as "second, changed". Writing "second" again gives
        // both rounds the same start.
        phrases[1]->SetDataStream(QStringLiteral("second"), QString(), QString(), nullptr, nullptr, QString(), QString());
        phrases[1]->NoticeChanged();
        TFilePtr bob = Open(fBob, location);
        TCustomVdkFolder* same = bob->RootFolder()->Child(0)->AsFolder();
        auto* third = static_cast<TVdkPhrase*>(same->Child(2));
        // A change of this user's own, not yet written: no read may replace it.
        const QString mine = QStringLiteral("third, mine %1").arg(c.Cache);
        // Deliberately without NoticeChanged, so that the edit stays in memory and the phrase
        // counts as modified when the folder's contents are read.
        third->SetDataStream(mine, QString(), QString(), nullptr, nullptr, QString(), QString());
        ASSERT_TRUE(third->DataModified) << c.Cache;
        // Reading the first phrase is what sets off the fetch for the whole folder when contents
        // are kept. It has to come before ann's change, or bob would pick up the new text in
        // either case.
        EXPECT_EQ(static_cast<TVdkPhrase*>(same->Child(0))->PlainText().toStdString(), "first");
        EXPECT_EQ(same->Child(1)->ExtraDataLoaded, c.Cache) << "kept contents come with the folder's first read";
        phrases[1]->SetDataStream(QStringLiteral("second, changed"), QString(), QString(), nullptr, nullptr, QString(), QString());
        phrases[1]->NoticeChanged();
        // Not kept: the second phrase is read only now and gives "second, changed". Kept: it came
        // along with the first phrase and still says "second".
        EXPECT_EQ(static_cast<TVdkPhrase*>(same->Child(1))->PlainText().toStdString(), c.SecondAfterOthersChange) << c.Cache;
        EXPECT_EQ(third->PlainText(), mine) << c.Cache;
    }
}

TEST_F(SQLPhraseFile, DescriptionsOfEveryLengthLoadWhole)
{
    // On both sides of the width the tree's statement carries inline, in
    // bytes: one more byte, or a character of three bytes, sends the row's
    // texts again whole.
    const QString euro(QChar(0x20AC));
    // The lengths in UTF-8 bytes are 64 and 65 for the plain letters, 63 and 66 for 21 and 22 euro
    // signs, and 254 for the 127 letters of two bytes each. The short and the empty one make sure
    // that ordinary rows next to long ones keep their own text.
    const QStringList descriptions{QString(64, QLatin1Char('d')), QString(65, QLatin1Char('d')), euro.repeated(21),
                                   euro.repeated(22), QString(127, QChar(0xE4)), QStringLiteral("short"), QString()};
    const QString location = NewLocation();
    {
        TFilePtr ann = Open(fAnn, location);
        ASSERT_NE(ann->RowListener(), nullptr) << ann->LastError().toStdString();
        auto* folder = ann->RootFolder()->Add(vdkdt::Folder, QStringLiteral("lengths"), QString(), true)->AsFolder();
        folder->NoticeChanged();
        for (const QString& description : descriptions) {
            TCustomVdkData* phrase = folder->Add(vdkdt::Phrase, description, QString(), true);
            phrase->NoticeChanged();
            ASSERT_FALSE(phrase->DataModified) << description.toStdString();
        }
    }
    TFilePtr bob = Open(fBob, location);
    ASSERT_EQ(bob->RootFolder()->Count(), 1);
    TCustomVdkFolder* folder = bob->RootFolder()->Child(0)->AsFolder();
    ASSERT_EQ(folder->Count(), descriptions.size());
    for (qsizetype i = 0; i < descriptions.size(); ++i)
        EXPECT_EQ(folder->Child(static_cast<int>(i))->Description(), descriptions[i]) << i;
}

// Ann writes five phrases with different triggers and closes her file. Bob's file then has only
// the database to read from, so a value that lived on in ann's objects cannot hide a column that
// was not written.
TEST_F(SQLPhraseFile, TriggersWrittenThroughOneFileReadBackThroughAnotherAfterTheWriterCloses)
{
    // Short and long values on both sides of the width the tree's statement
    // carries inline, options left as a new node has them and options
    // changed, so that both ways of reading a row are taken.
    struct TCase {
        const char* Abbreviation;
        // The test uses 10 for the phrases whose own characters are stored and compared, and 2 for
        // those that leave the character lists empty.
        int Mode; // of both sides; 10: the characters below
        QString Left, Right, Allowed, Declined;
        bool CaseSensitive = false, AutoPaste = true;
        TExShortcut Hotkey = 0;
    };
    // The third row goes past the inline width with an abbreviation of 35 bytes and 40 characters
    // on the left, while its right side is one tab. "plain" changes no option, and "opts" turns
    // both switches round and sets a hotkey.
    const TCase cases[] = {
        {"bsa", 10, QStringLiteral(" ."), QStringLiteral(",;"), QString(), QString()},
        {"br", 10, QStringLiteral("("), QStringLiteral(")"), QStringLiteral("kate"), QStringLiteral("xterm")},
        {"longabbreviationpastthirtytwobytes!", 10, QString(40, QLatin1Char('-')), QStringLiteral("\t"), QString(), QString()},
        {"plain", 2, QString(), QString(), QString(), QString()},
        {"opts", 2, QString(), QString(), QString(), QString(), true, false, 0x4041},
    };
    const QString location = NewLocation();
    {
        TFilePtr ann = Open(fAnn, location);
        ASSERT_NE(ann->RowListener(), nullptr) << ann->LastError().toStdString();
        auto* folder = ann->RootFolder()->Add(vdkdt::Folder, QStringLiteral("triggers"), QString(), true)->AsFolder();
        folder->NoticeChanged();
        for (const TCase& c : cases) {
            auto* phrase = static_cast<TVdkPhrase*>(folder->Add(vdkdt::Phrase, QLatin1String(c.Abbreviation), QString(), true));
            phrase->SetAutotext(QLatin1String(c.Abbreviation));
            phrase->SetLeftAutoCharsMode(c.Mode);
            phrase->SetRightAutoCharsMode(c.Mode);
            phrase->SetLeftChars(c.Left);
            phrase->SetRightChars(c.Right);
            phrase->SetAllowedApps(c.Allowed);
            phrase->SetDeclinedApps(c.Declined);
            phrase->SetCaseSensitive(c.CaseSensitive);
            phrase->SetAutoPaste(c.AutoPaste);
            phrase->SetHotkey(c.Hotkey);
            // The first save of a new node: it has no row yet.
            phrase->NoticeChanged();
            ASSERT_FALSE(phrase->DataModified) << c.Abbreviation;
        }
    }
    TFilePtr bob = Open(fBob, location);
    ASSERT_EQ(bob->RootFolder()->Count(), 1);
    TCustomVdkFolder* folder = bob->RootFolder()->Child(0)->AsFolder();
    // The cases are matched with the children by index, so the count is settled before the loop
    // reads cases[i].
    ASSERT_EQ(folder->Count(), std::size(cases));
    for (int i = 0; i < folder->Count(); ++i) {
        const TCase& c = cases[i];
        auto* phrase = static_cast<TVdkPhrase*>(folder->Child(i));
        EXPECT_EQ(phrase->Autotext(), QLatin1String(c.Abbreviation)) << i;
        EXPECT_EQ(phrase->LeftAutoCharsMode(), c.Mode) << i;
        EXPECT_EQ(phrase->RightAutoCharsMode(), c.Mode) << i;
        // In the other mode the character lists play no part, and what they read back as is left
        // open.
        if (c.Mode == 10) {
            EXPECT_EQ(phrase->LeftChars(), c.Left) << i;
            EXPECT_EQ(phrase->RightChars(), c.Right) << i;
        }
        EXPECT_EQ(phrase->AllowedApps(), c.Allowed) << i;
        EXPECT_EQ(phrase->DeclinedApps(), c.Declined) << i;
        EXPECT_EQ(phrase->CaseSensitive(), c.CaseSensitive) << i;
        EXPECT_EQ(phrase->AutoPaste(), c.AutoPaste) << i;
        EXPECT_EQ(phrase->Hotkey(), c.Hotkey) << i;
    }
}

// A database file loaded and written whole again leaves every row as it was:
// the same columns, texts and embedded files (only the server's change dates
// and the embedded files' own keys are the database's to set).
TEST_F(SQLPhraseFile, ADatabaseFileWrittenAgainKeepsEveryRow)
{
    // The database gets a folder holding a text phrase, and a picture phrase at the top level. The
    // names and texts include markup characters, a line break and letters beyond ASCII, which a
    // careless rewrite would alter.
    const QString location = NewLocation();
    {
        TFilePtr made = Open(fAnn, location);
        ASSERT_NE(made->RowListener(), nullptr) << made->LastError().toStdString();
        TCustomVdkFolder* mail = made->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Mail <&> \u00e9"), QString(), true)->AsFolder();
        const QByteArray picture = QByteArrayLiteral("\x89PNG\r\n\x1a\n a picture");
        const struct {
            TCustomVdkFolder* Parent;
            QString Name, Text, Abbreviation;
            const QByteArray* Picture;
        } phrases[] = {
            {mail, QStringLiteral("Regards"), QStringLiteral("Kind regards,\r\nAnn \u263a"), QStringLiteral("kr;"), nullptr},
            {made->RootFolder(), QStringLiteral("Logo"), QString(), QString(), &picture},
        };
        for (const auto& p : phrases) {
            auto* phrase = static_cast<TVdkPhrase*>(p.Parent->Add(vdkdt::Phrase, p.Name, QString(), true));
            phrase->SetDataStream(p.Text, QString(), QString(), p.Picture, nullptr,
                                  p.Picture ? QStringLiteral(".png") : QString(), QString());
            phrase->SetAutotext(p.Abbreviation);
            phrase->NoticeChanged();
        }
        mail->NoticeChanged();
        ASSERT_TRUE(made->AcceptChanges(false, true)) << made->LastError().toStdString();
    }
    // A picture of ten tables as sorted lines of the form "table:column=value,...". Sorting is
    // needed because a SELECT without an order may return the rows differently after a rewrite. A
    // column added to one of these tables later is compared without any change here.
    const auto rows = [&] {
        QStringList all;
        for (const char* table : {"data", "folders", "files", "phrases", "vars", "embfiles", "users", "datausers",
                                  "dataworkgroups", "datadomains"}) {
            const TFbRows got = Query(location, QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)));
            for (const TFbValues& row : got.Rows) {
                QStringList cells;
                for (int c = 0; c < got.Columns.size(); ++c)
                    if (got.Columns[c] != u"moddate" && got.Columns[c] != u"fid")
                        cells << got.Columns[c] + u'=' + row[c].toString();
                all << QLatin1String(table) + u':' + cells.join(u',');
            }
        }
        all.sort();
        return all;
    };
    // Taken before the second open, so that anything the open itself changed would show up in the
    // comparison as well.
    const QStringList before = rows();
    // Two empty lists would also be equal; this makes sure that there is something to compare.
    ASSERT_GE(before.size(), 8);

    TFilePtr again = Open(fAnn, location);
    ASSERT_NE(again->RowListener(), nullptr) << again->LastError().toStdString();
    const QString tree = Dump(again.get()->RootFolder());
    ASSERT_TRUE(again->BeginChanges(false));
    // A std::function and not auto, because the lambda calls itself by name to go down into
    // subfolders.
    const std::function<void(TCustomVdkFolder*)> touch = [&](TCustomVdkFolder* folder) {
        for (int i = 0; i < folder->Count(); ++i) {
            TCustomVdkData* node = folder->Child(i);
            // Content is read before the node is marked. Once a phrase counts as modified a read
            // no longer replaces what it holds, so marking it first could let the save write a
            // phrase whose content had not arrived.
            node->ReadContent();
            node->DataModified = true;
            if (TCustomVdkFolder* sub = node->AsFolder())
                touch(sub);
        }
    };
    touch(again.get()->RootFolder());
    // The node flags were set directly, past the usual notices, so the file is told separately
    // that it has something to save.
    again->SetModified(true);
    ASSERT_TRUE(again->AcceptChanges(false, true)) << again->LastError().toStdString();
    again->EndChanges();
    EXPECT_EQ(rows(), before);
    // The rows may be equal while a file still reads them differently, so the tree is compared
    // too, through a file opened after the rewrite.
    EXPECT_EQ(Dump(Open(fAnn, location).get()->RootFolder()), tree);
}
