// A phrase file kept in a database, as the user reaches it in the program's own
// wiring over the fake desktop, with a second client on the same database.
// Needs the Firebird server scripts/test starts (VDK_FB_*); skips without it.
#include "app/ProgramWiring.h"
#include "controls/FakeDialogService.h"
#include "controls/FakeTrayBackend.h"
#include "core/TextFormat.h"
#include "core/Translator.h"
#include "data/FolderWalk.h"
#include "data/VdkPermissions.h"
#include "data/VdkPhrase.h"
#include "data/VdkVariable.h"
#include "editors/PermissionRows.h"
#include "editors/SecurityDialog.h"
#include "storage/CustomVdkFile.h"
#include "storage/PhraseStore.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"
#include "storage/sql/FbClient.h"
#include "storage/sql/SQLPhraseStore.h"
#include "shell/VdkMWnd4.h"
#include "tree/PhraseEditor.h"

#include "../storage/FakeRoot.h"

#include "ProgramFixture.h"
#include "ServerSwitch.h"
#include "TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QFileInfo>
#include <QMenu>
#include <QScopeGuard>
#include <QUuid>

#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QString Text(int id) { return Translator().TranslateStr(id); }

QString Env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

QAction* FindAction(QMenu* menu, const QString& name)
{
    for (QAction* a : menu->actions()) {
        if (a->objectName() == name)
            return a;
        if (a->menu())
            if (QAction* inner = FindAction(a->menu(), name))
                return inner;
    }
    return nullptr;
}

QString Dump(const TCustomVdkFolder* folder)
{
    QString s;
    for (int i = 0; i < folder->Count(); ++i) {
        TCustomVdkData* child = folder->Child(i);
        s += child->Description();
        if (auto* p = dynamic_cast<TVdkPhrase*>(child))
            s += QStringLiteral("=") + p->PlainText();
        s += QLatin1Char(';');
    }
    return s;
}

struct TSQLProgram : TProgramOnTempFolders {
    explicit TSQLProgram(std::unique_ptr<TTrayBackend> tray = nullptr) : TProgramOnTempFolders(std::move(tray)) {}
    TPhraseEditor* Editor = nullptr;
    // The program started with its editor open, as a member at the main window.
    bool OpenEditor()
    {
        if (!Program.Start(Input))
            return false;
        Program.MainWindow().OpenMain();
        Editor = Program.PhraseEditor();
        return Editor != nullptr;
    }
    void Click(const char* name)
    {
        QAction* action = FindAction(Editor->FileMenu, QLatin1String(name));
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
    }
    TCustomVdkFile* FileAt(const QString& location)
    {
        for (TCustomVdkData* d : Program.Library().FileList())
            if (auto* f = vdk::FileAt(d); f && f->VdkFileType() == vdkft::SQL && f->KindLocation(vdkft::SQL) == location)
                return f;
        return nullptr;
    }
};

QString NewLocation(const QString& name = QStringLiteral("phrases.vdksql"), const QString& host = Env("VDK_FB_HOST"))
{
    const QString dir = Env("VDK_FB_DIR") + QStringLiteral("/") + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(dir);
    ::chmod(QFile::encodeName(dir).constData(), 0777);
    return host + QStringLiteral(":") + dir + QLatin1Char('/') + name;
}

// The program with a tray of the test's own, whose balloons it reads.
struct TSQLMember : TSQLProgram {
    TFakeTrayBackend* Tray;
    explicit TSQLMember(TFakeTrayBackend* tray) : TSQLProgram(std::unique_ptr<TTrayBackend>(tray)), Tray(tray) {}
    bool Balloon(const QString& text) const
    {
        for (const auto& b : Tray->Balloons)
            if (b.Text.contains(text))
                return true;
        return false;
    }
};

} // namespace

TEST(ProgramSQLFiles, ADatabaseFileIsMadeSharedWithAnotherClientBackedUpAndRestored)
{
    if (Env("VDK_FB_HOST").isEmpty())
        GTEST_SKIP() << "no Firebird server: run through scripts/test, which starts one";
    const QString user = Env("VDK_FB_USER"), password = Env("VDK_FB_PASSWORD");
    TSQLProgram f;
    ASSERT_TRUE(f.OpenEditor());
    const QString location = NewLocation();

    // File > New > SQL: the location, the account (asked once, then kept),
    // and a yes to creating the database that is not there yet.
    f.Dialogs.Script(TFakeDialogAnswer::Ok(location));
    f.Dialogs.Script(TFakeDialogAnswer::Ok(user));
    f.Dialogs.Script(TFakeDialogAnswer::Ok(password));
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
    f.Click("NewSQLFileAct");
    TCustomVdkFile* file = f.FileAt(location);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->BlockReason(), vdkbr::NotBlocked) << file->LastError().toStdString();
    ASSERT_FALSE(file->IsReadOnly());
    EXPECT_EQ(f.Dialogs.PendingAnswers(), 0);

    // The account is kept for the server, private, and without the password in the clear.
    const QString accounts = f.Dir.file(QStringLiteral("data/sqlaccounts.json"));
    QFile stored(accounts);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray bytes = stored.readAll();
    EXPECT_TRUE(bytes.contains(user.toUtf8()));
    EXPECT_FALSE(bytes.contains(password.toUtf8()));
    EXPECT_EQ(stored.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    // A phrase made in the editor and saved goes to the database.
    f.Editor->SelectItem(file->RootFolder());
    TCustomVdkData* phrase = f.Editor->NewItem(vdkdt::Phrase, 1001);
    ASSERT_NE(phrase, nullptr);
    static_cast<TVdkPhrase*>(phrase)->SetDataStream(QStringLiteral("Best, Ann"), QString(), QString(), nullptr, nullptr,
                                                    QString(), QString());
    f.Program.MainWindow().OkBtnAction(true);
    EXPECT_FALSE(file->Modified()) << file->LastError().toStdString();

    // Another client of the database reads it and renames the phrase, once
    // the program's user has left it (the row being edited is locked); the
    // editor, opened again, shows it.
    f.Editor->SelectItem(file->RootFolder());
    {
        TFbConnection probe;
        probe.Attach(location, {user, password});
        TFbTransaction tx(probe);
        const TFbRows rows = tx.Run(QStringLiteral("SELECT \"desc\" FROM data WHERE \"pid\" = 1"));
        ASSERT_EQ(rows.Rows.size(), 1);
        EXPECT_EQ(rows.Rows[0][0].toString().toStdString(), Text(1001).toStdString());
        // As another user would: renamed under that user's id, stamped by the server.
        tx.Run(QStringLiteral("UPDATE data SET \"desc\" = ?, \"lastmoduser\" = -5 WHERE \"pid\" = 1"), {QStringLiteral("signature")});
        tx.Commit();
    }
    f.Program.MainWindow().OkBtnAction(false);
    f.Program.MainWindow().OpenMain();
    file = f.FileAt(location);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Dump(file->RootFolder()).toStdString(), "signature=Best, Ann;");

    // Backup through the menu, a change, then restore: the tree of the backup.
    const QString backup = TFbLocation::Parse(location).Database + QStringLiteral(".fbk");
    f.Editor->SelectItem(file->RootFolder());
    // The File menu offers the Database commands for a database file.
    emit f.Editor->FileMenu->aboutToShow();
    EXPECT_TRUE(f.Editor->FileMenu->findChild<QMenu*>(QStringLiteral("DatabaseMenu"))->menuAction()->isVisible());
    f.Dialogs.Script(TFakeDialogAnswer::Ok(backup));
    f.Click("BackupAct");
    file->RootFolder()->Child(0)->SetDescription(QStringLiteral("changed"));
    file->RootFolder()->Child(0)->NoticeChanged();
    f.Dialogs.Script(TFakeDialogAnswer::Ok(backup));
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
    f.Click("RestoreAct");
    file = f.FileAt(location);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Dump(file->RootFolder()).toStdString(), "signature=Best, Ann;");
    EXPECT_FALSE(file->IsReadOnly());
    EXPECT_EQ(f.Dialogs.PendingAnswers(), 0);
}

namespace {

// File > Open > SQL: the location dialog shows where the file is now, and
// the database named in its answer is opened in place of it.
TEST(ProgramSQLFiles, OpenSQLPointsAFileAtAnotherDatabase)
{
    if (Env("VDK_FB_HOST").isEmpty())
        GTEST_SKIP() << "no Firebird server: run through scripts/test, which starts one";
    const QString user = Env("VDK_FB_USER"), password = Env("VDK_FB_PASSWORD");
    TSQLProgram f;
    ASSERT_TRUE(f.OpenEditor());

    // A database with one phrase.
    const QString first = NewLocation();
    f.Dialogs.Script(TFakeDialogAnswer::Ok(first));
    f.Dialogs.Script(TFakeDialogAnswer::Ok(user));
    f.Dialogs.Script(TFakeDialogAnswer::Ok(password));
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
    f.Click("NewSQLFileAct");
    TCustomVdkFile* file = f.FileAt(first);
    ASSERT_NE(file, nullptr);
    f.Editor->SelectItem(file->RootFolder());
    auto* phrase = static_cast<TVdkPhrase*>(f.Editor->NewItem(vdkdt::Phrase, 1001));
    ASSERT_NE(phrase, nullptr);
    phrase->SetDataStream(QStringLiteral("kept in the first"), QString(), QString(), nullptr, nullptr, QString(), QString());
    f.Program.MainWindow().OkBtnAction(true);
    ASSERT_FALSE(file->Modified()) << file->LastError().toStdString();

    // Pointed at a new database on the same server (the account is known),
    // under the name the user typed.
    const QString second = NewLocation(QStringLiteral("team.fdb"));
    f.Editor->SelectItem(file->RootFolder());
    f.Dialogs.Script(TFakeDialogAnswer::Ok(second));
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
    f.Click("OpenSQLFileAct");
    ASSERT_EQ(f.FileAt(first), nullptr);
    file = f.FileAt(second);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Dump(file->RootFolder()).toStdString(), "");

    // And back: the dialog starts from the present location; the first database's phrase is there.
    f.Editor->SelectItem(file->RootFolder());
    f.Dialogs.Script(TFakeDialogAnswer::Ok(first));
    const qsizetype asked = f.Dialogs.Calls().size();
    f.Click("OpenSQLFileAct");
    ASSERT_GT(f.Dialogs.Calls().size(), asked);
    EXPECT_EQ(f.Dialogs.Calls()[asked].Kind, "SQLPath");
    EXPECT_EQ(f.Dialogs.Calls()[asked].CheckCaption, second);
    file = f.FileAt(first);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(vdktest::waitFor([&] { return !file->Loading(); }));
    EXPECT_EQ(Dump(file->RootFolder()).toStdString(), Text(1001).toStdString() + "=kept in the first;");
    EXPECT_EQ(f.Dialogs.PendingAnswers(), 0);
    EXPECT_EQ(f.Dialogs.UnansweredCount(), 0);
}

// Another user of the database is working on a phrase of a folder (its row
// locked): this user's editor leaves the folder's children as they are,
// saying why, until the other user is done.
TEST(ProgramSQLFiles, TwoUsersCannotRestructureOneFolderAtOnce)
{
    if (Env("VDK_FB_HOST").isEmpty())
        GTEST_SKIP() << "no Firebird server: run through scripts/test, which starts one";
    const QString user = Env("VDK_FB_USER"), password = Env("VDK_FB_PASSWORD");
    TSQLProgram f;
    ASSERT_TRUE(f.OpenEditor());
    const QString location = NewLocation();
    f.Dialogs.Script(TFakeDialogAnswer::Ok(location));
    f.Dialogs.Script(TFakeDialogAnswer::Ok(user));
    f.Dialogs.Script(TFakeDialogAnswer::Ok(password));
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
    f.Click("NewSQLFileAct");
    TCustomVdkFile* file = f.FileAt(location);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->BlockReason(), vdkbr::NotBlocked) << file->LastError().toStdString();

    f.Editor->SelectItem(file->RootFolder());
    TCustomVdkFolder* folder = f.Editor->NewItem(vdkdt::Folder, 1005)->AsFolder();
    ASSERT_NE(folder, nullptr);
    for (int i = 0; i < 2; ++i) {
        f.Editor->SelectItem(folder);
        ASSERT_NE(f.Editor->NewItem(vdkdt::Phrase, 1001), nullptr);
    }
    // Named once the editor shows another item: its frame keeps what it shows.
    f.Editor->SelectItem(file->RootFolder());
    folder->SetDescription(QStringLiteral("Shared"));
    folder->Child(0)->SetDescription(QStringLiteral("first"));
    folder->Child(1)->SetDescription(QStringLiteral("second"));
    f.Program.MainWindow().OkBtnAction(true);
    ASSERT_FALSE(file->Modified()) << file->LastError().toStdString();
    f.Program.MainWindow().OpenMain();
    file = f.FileAt(location);
    ASSERT_NE(file, nullptr);
    folder = file->RootFolder()->Child(0)->AsFolder();
    ASSERT_NE(folder, nullptr);
    ASSERT_EQ(Dump(folder).toStdString(), "first=;second=;");

    TFbConnection other;
    other.Attach(location, {user, password});
    auto busy = std::make_unique<TFbTransaction>(other);
    busy->Run(QStringLiteral("SELECT 1 FROM data WHERE \"id\" = ? WITH LOCK"), {folder->Child(0)->ID()});

    const QString refusal = Text(5800).replace(QLatin1String("%s"), QStringLiteral("Shared"));
    const struct {
        const char* name;
        std::function<void()> act;
    } rows[] = {
        {"a new phrase in it", [&] { f.Editor->SelectItem(folder); f.Editor->NewItem(vdkdt::Phrase, 1001); }},
        {"a new folder in it", [&] { f.Editor->SelectItem(folder->Child(1)); f.Editor->NewItem(vdkdt::Folder, 1005); }},
        {"a child moved up", [&] { f.Editor->SelectItem(folder->Child(1)); f.Editor->UpActExecute(); }},
        {"a child duplicated", [&] { f.Editor->SelectItem(folder->Child(1)); f.Editor->DuplicateActExecute(); }},
        {"a child deleted", [&] { f.Editor->SelectItem(folder->Child(1)); f.Editor->DelActExecute(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const qsizetype before = f.Dialogs.Calls().size();
        f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDOK));
        row.act();
        ASSERT_GT(f.Dialogs.Calls().size(), before);
        EXPECT_EQ(f.Dialogs.Calls()[before].Kind, "MessageBox");
        EXPECT_EQ(f.Dialogs.Calls()[before].Text, refusal);
        EXPECT_EQ(Dump(folder).toStdString(), "first=;second=;");
        EXPECT_EQ(f.Dialogs.PendingAnswers(), 0);
    }

    // The other user is done: the same change goes through.
    busy->Commit();
    busy.reset();
    const qsizetype before = f.Dialogs.Calls().size();
    f.Editor->SelectItem(folder->Child(1));
    f.Editor->UpActExecute();
    EXPECT_EQ(Dump(folder).toStdString(), "second=;first=;");
    EXPECT_EQ(f.Dialogs.Calls().size(), before);
}

} // namespace

namespace {

// A database made through File > New > SQL at Location, with Phrases
// (abbreviation, text) saved in it and the editor closed; the file is read
// anew, so that no phrase's text is in memory, as after a start.
TCustomVdkFile* MakeDatabase(TSQLProgram& f, const QString& location, const QList<std::pair<QString, QString>>& phrases)
{
    f.Program.MainWindow().OpenMain();
    f.Editor = f.Program.PhraseEditor();
    f.Dialogs.Script(TFakeDialogAnswer::Ok(location));
    f.Dialogs.Script(TFakeDialogAnswer::Ok(Env("VDK_FB_USER")));
    f.Dialogs.Script(TFakeDialogAnswer::Ok(Env("VDK_FB_PASSWORD")));
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
    f.Click("NewSQLFileAct");
    TCustomVdkFile* file = f.FileAt(location);
    if (!file || file->BlockReason() != vdkbr::NotBlocked)
        return nullptr;
    QList<TVdkPhrase*> made;
    for (int i = 0; i < phrases.size(); ++i) {
        f.Editor->SelectItem(file->RootFolder());
        made << static_cast<TVdkPhrase*>(f.Editor->NewItem(vdkdt::Phrase, 1001));
    }
    f.Editor->SelectItem(file->RootFolder());
    for (int i = 0; i < phrases.size(); ++i) {
        made[i]->SetDescription(phrases[i].first);
        made[i]->SetAutotext(phrases[i].first);
        made[i]->SetDataStream(phrases[i].second, QString(), QString(), nullptr, nullptr, QString(), QString());
    }
    f.Program.MainWindow().OkBtnAction(true);
    if (file->Modified())
        return nullptr;
    file->Refresh();
    return file->RowListener() ? file : nullptr;
}

} // namespace

// The database server goes away while the member types: a phrase read before
// expands from memory, one never read leaves its abbreviation where it was
// typed, and the member hears why. When the server is back, the keep-alive
// finds it and the file is read anew, with what another member changed
// meanwhile, without a restart.
TEST(ProgramSQLFiles, AServerGoneEatsNoAbbreviationAndIsReadAnewWhenBack)
{
    if (Env("VDK_FB_HOST").isEmpty())
        GTEST_SKIP() << "no Firebird server: run through scripts/test, which starts one";
    vdktest::TServerSwitch server(3050);
    ASSERT_GT(server.Port(), 0);
    TSQLMember f(new TFakeTrayBackend);
    ASSERT_TRUE(f.Program.Start(f.Input));
    EXPECT_EQ(f.Program.SQLKeepAliveInterval(), 10000);
    const QString location = NewLocation(QStringLiteral("phrases.vdksql"), server.Host());
    TCustomVdkFile* file = MakeDatabase(f, location, {{"tgr", "Thanks, greetings"}, {"brb", "be right back"}});
    ASSERT_NE(file, nullptr);
    f.Program.MainWindow().OkBtnAction(false);

    // What the program sent to the target window: the user's own keys are not in it.
    const auto sent = [&] { return f.Platform.Sink().Events.size(); };
    f.Platform.Type(QStringLiteral("tgr "));
    ASSERT_TRUE(vdktest::waitFor([&] { return f.Platform.Sink().TypedText() == "Thanks, greetings "; }))
        << qPrintable(f.Platform.Sink().Events.join(", "));

    server.Cut();
    qsizetype before = sent();
    f.Platform.Type(QStringLiteral("tgr "));
    ASSERT_TRUE(vdktest::waitFor([&] { return sent() > before && f.Platform.Sink().TypedText().endsWith("Thanks, greetings "); }))
        << qPrintable(f.Platform.Sink().Events.join(", "));
    before = sent();
    f.Platform.Type(QStringLiteral("brb "));
    const QString unread = Text(6680).replace(QLatin1String("%s"), QStringLiteral("brb"));
    ASSERT_TRUE(vdktest::waitFor([&] { return f.Balloon(unread); }));
    // Not a Backspace: the abbreviation is where it was typed.
    EXPECT_EQ(sent(), before) << qPrintable(f.Platform.Sink().Events.join(", "));
    // The loss is said in a balloon and on the status line.
    const QString lost = Text(6681).left(Text(6681).indexOf(QLatin1String("%s")));
    EXPECT_TRUE(vdktest::waitFor([&] { return f.Balloon(lost); }));
    EXPECT_TRUE(f.Program.MainWindow().GetStatusText().contains(location)) << qPrintable(f.Program.MainWindow().GetStatusText());

    // Another member, on the server itself, gives the second phrase another abbreviation.
    {
        TFbConnection other;
        other.Attach(Env("VDK_FB_HOST") + QLatin1Char(':') + TFbLocation::Parse(location).Database,
                     {Env("VDK_FB_USER"), Env("VDK_FB_PASSWORD")});
        TFbTransaction tx(other);
        tx.Run(QStringLiteral("UPDATE data SET \"atext\" = 'bbr' WHERE \"atext\" = 'brb'"));
        tx.Commit();
    }

    QElapsedTimer back;
    server.Let();
    back.start();
    ASSERT_TRUE(vdktest::waitFor([&] { return file->RowListener() != nullptr; }, std::chrono::seconds(10 * vdktest::kSlowdown)));
    const qint64 backMs = back.elapsed();
    std::printf("reconnected %lld ms after the server came back\n", static_cast<long long>(backMs));
    EXPECT_LT(backMs, 10000 * vdktest::kSlowdown);
    EXPECT_FALSE(file->IsReadOnly());
    EXPECT_TRUE(f.Balloon(Text(6682).replace(QLatin1String("%s"), location)));
    EXPECT_FALSE(f.Program.MainWindow().GetStatusText().contains(location)) << qPrintable(f.Program.MainWindow().GetStatusText());
    before = sent();
    f.Platform.Type(QStringLiteral("bbr "));
    EXPECT_TRUE(vdktest::waitFor([&] { return sent() > before && f.Platform.Sink().TypedText().endsWith("be right back "); }))
        << qPrintable(f.Platform.Sink().Events.join(", "));
    f.Program.Stop();
}

// The first phrase of a database is read from its server when it is first
// used; an abbreviation typed on while that read holds the program up still
// expands after it.
TEST(ProgramSQLFiles, AnAbbreviationTypedWhileTheFirstPhraseIsReadExpandsToo)
{
    if (Env("VDK_FB_HOST").isEmpty())
        GTEST_SKIP() << "no Firebird server: run through scripts/test, which starts one";
    TSQLMember f(new TFakeTrayBackend);
    ASSERT_TRUE(f.Program.Start(f.Input));
    const QString location = NewLocation();
    TCustomVdkFile* file = MakeDatabase(f, location, {{"tgr", "Thanks, greetings"}, {"brb", "be right back"}});
    ASSERT_NE(file, nullptr);
    f.Program.MainWindow().OkBtnAction(false);
    // Read anew: neither phrase's text is in memory.
    for (int i = 0; i < file->RootFolder()->Count(); ++i)
        ASSERT_FALSE(file->RootFolder()->Child(i)->ExtraDataLoaded);

    // One burst: the second abbreviation's keys wait behind the first one's
    // match while its phrase is read, as a typist's do.
    f.Platform.Type(QStringLiteral("tgr brb "));
    EXPECT_TRUE(vdktest::waitFor([&] { return f.Platform.Sink().TypedText() == "Thanks, greetings be right back "; }))
        << qPrintable(f.Platform.Sink().TypedText()) << "\n" << qPrintable(f.Platform.Sink().Events.join(", "));
    f.Program.Stop();
}

// A wrong password: the user-name box comes back saying that the server
// refused the login and why; given up, the library entry says the same.
TEST(ProgramSQLFiles, ARefusedLoginIsReportedWithItsReason)
{
    if (Env("VDK_FB_HOST").isEmpty())
        GTEST_SKIP() << "no Firebird server: run through scripts/test, which starts one";
    const QString user = Env("VDK_FB_USER");
    TSQLProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().OpenMain();
    f.Editor = f.Program.PhraseEditor();
    const QString location = NewLocation();
    f.Dialogs.Script(TFakeDialogAnswer::Ok(location));
    f.Dialogs.Script(TFakeDialogAnswer::Ok(user));
    f.Dialogs.Script(TFakeDialogAnswer::Ok(Env("VDK_FB_PASSWORD") + QStringLiteral("-wrong")));
    f.Dialogs.Script(TFakeDialogAnswer::Cancel());
    const qsizetype before = f.Dialogs.Calls().size();
    f.Click("NewSQLFileAct");
    EXPECT_EQ(f.Dialogs.PendingAnswers(), 0);
    const QString refused = Text(6683).replace(Text(6683).indexOf(QLatin1String("%s")), 2, Env("VDK_FB_HOST")).replace(QLatin1String("%s"), user);
    QStringList asked;
    for (qsizetype i = before; i < f.Dialogs.Calls().size(); ++i)
        if (f.Dialogs.Calls()[i].Kind == QLatin1String("InputText"))
            asked << f.Dialogs.Calls()[i].Text;
    ASSERT_EQ(asked.size(), 2) << qPrintable(asked.join(QLatin1Char('\n')));
    EXPECT_FALSE(asked[0].contains(refused));
    EXPECT_TRUE(asked[1].startsWith(refused)) << qPrintable(asked[1]);
    if (TCustomVdkFile* file = f.FileAt(location)) {
        EXPECT_TRUE(file->StateNote().contains(refused)) << qPrintable(file->StateNote());
    }
    f.Program.Stop();
}

// The server answers but may not create the database where it was asked to:
// the entry says so (not that the server cannot be reached), and it can be
// removed from the library like any other.
TEST(ProgramSQLFiles, ADatabaseThatCouldNotBeMadeSaysWhyAndCanBeRemoved)
{
    if (Env("VDK_FB_HOST").isEmpty())
        GTEST_SKIP() << "no Firebird server: run through scripts/test, which starts one";
    TSQLProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().OpenMain();
    f.Editor = f.Program.PhraseEditor();
    const QString location = Env("VDK_FB_HOST") + QStringLiteral(":/no-such-folder-") + QUuid::createUuid().toString(QUuid::Id128)
                             + QStringLiteral("/phrases.vdksql");
    f.Dialogs.Script(TFakeDialogAnswer::Ok(location));
    f.Dialogs.Script(TFakeDialogAnswer::Ok(Env("VDK_FB_USER")));
    f.Dialogs.Script(TFakeDialogAnswer::Ok(Env("VDK_FB_PASSWORD")));
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
    f.Click("NewSQLFileAct");
    TCustomVdkFile* file = f.FileAt(location);
    ASSERT_NE(file, nullptr);
    EXPECT_NE(file->BlockReason(), vdkbr::NotBlocked);
    const QString note = file->StateNote();
    EXPECT_TRUE(note.contains(QLatin1String("could not be created"))) << qPrintable(note);
    EXPECT_FALSE(note.contains(Text(2962).left(Text(2962).indexOf(QLatin1String("%s"))))) << qPrintable(note);

    f.Editor->SelectItem(file->RootFolder());
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
    f.Editor->DelActExecute();
    EXPECT_EQ(f.FileAt(location), nullptr);
    EXPECT_EQ(f.Dialogs.PendingAnswers(), 0);
    f.Program.Stop();
}

// A database gone while the program was not running: the start tells so in
// words and asks nothing (a question there would take the keys the user
// types elsewhere); the question comes when the user opens the window, and a
// yes makes the database anew and reads it.
TEST(ProgramSQLFiles, AVanishedDatabaseIsToldAtStartAndAskedForOnlyAtTheWindow)
{
    if (Env("VDK_FB_HOST").isEmpty())
        GTEST_SKIP() << "no Firebird server: run through scripts/test, which starts one";
    TSQLProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    const QString location = NewLocation();
    ASSERT_NE(MakeDatabase(f, location, {{"tgr", "Thanks, greetings"}}), nullptr);
    f.Program.Stop();
    // The server may hold a file it had open for a while: the list names a database that is gone.
    const QString gone = NewLocation();
    QByteArray config = f.Dir.read(QStringLiteral("data/config.xml"));
    ASSERT_TRUE(config.contains(location.toUtf8()));
    f.Dir.write(QStringLiteral("data/config.xml"), config.replace(location.toUtf8(), gone.toUtf8()));

    TProgramWiring again{f.Platform};
    const qsizetype asked = f.Dialogs.Calls().size();
    ASSERT_TRUE(again.Start(f.Input));
    TCustomVdkFile* file = nullptr;
    ASSERT_TRUE(vdktest::waitFor([&] {
        for (TCustomVdkData* d : again.Library().FileList())
            if (auto* g = vdk::FileAt(d); g && g->VdkFileType() == vdkft::SQL && !g->Loading())
                file = g;
        return file != nullptr;
    }));
    EXPECT_NE(file->BlockReason(), vdkbr::NotBlocked);
    EXPECT_EQ(f.Dialogs.Calls().size(), asked) << f.Dialogs.Calls().last().Text.toStdString();
    EXPECT_TRUE(file->StateNote().contains(gone)) << file->StateNote().toStdString();

    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
    again.MainWindow().OpenMain();
    ASSERT_EQ(f.Dialogs.Calls().size(), asked + 1);
    EXPECT_EQ(f.Dialogs.Calls().last().Text, Text(4703).replace(QLatin1String("%s"), gone));
    EXPECT_TRUE(vdktest::waitFor([&] { return file->BlockReason() == vdkbr::NotBlocked; })) << file->StateNote().toStdString();
    EXPECT_TRUE(QFile::exists(TFbLocation::Parse(gone).Database));
    EXPECT_EQ(f.Dialogs.PendingAnswers(), 0);
    again.Stop();
}

// The keep-alive beats at the configured interval ("SQLPingInterval"): a
// server that goes away while nobody types is noticed and said, and one that
// comes back is reconnected, within it.
TEST(ProgramSQLFiles, TheKeepAliveNoticesAServerGoneAndBackAtItsInterval)
{
    if (Env("VDK_FB_HOST").isEmpty())
        GTEST_SKIP() << "no Firebird server: run through scripts/test, which starts one";
    vdktest::TServerSwitch server(3050);
    ASSERT_GT(server.Port(), 0);
    TSQLMember f(new TFakeTrayBackend);
    f.Dir.write(QStringLiteral("data/config.xml"),
                "<xml><vdkconfig><Network><SQLPingInterval>400</SQLPingInterval></Network></vdkconfig></xml>");
    ASSERT_TRUE(f.Program.Start(f.Input));
    ASSERT_EQ(f.Program.SQLKeepAliveInterval(), 400);
    const QString location = NewLocation(QStringLiteral("phrases.vdksql"), server.Host());
    TCustomVdkFile* file = MakeDatabase(f, location, {{"tgr", "Thanks, greetings"}});
    ASSERT_NE(file, nullptr);
    f.Program.MainWindow().OkBtnAction(false);

    server.Cut();
    const QString lost = Text(6681).left(Text(6681).indexOf(QLatin1String("%s")));
    const auto within = std::chrono::seconds(3 * vdktest::kSlowdown);
    EXPECT_TRUE(vdktest::waitFor([&] { return f.Balloon(lost) && file->RowListener() == nullptr; }, within));
    server.Let();
    EXPECT_TRUE(vdktest::waitFor([&] { return file->RowListener() != nullptr; }, within));
    f.Program.Stop();
}

namespace {

struct TFileDeleter {
    void operator()(TCustomVdkFile* f) const { TCustomVdkData::Free(f->RootFolder()); }
};
using TFilePtr = std::unique_ptr<TCustomVdkFile, TFileDeleter>;

// The other member ("ann" of the fake root): the same database through the
// SQL kind the program registered, with the account the program keeps.
struct TOtherMember {
    struct TNamedRoot : TFakeRoot {
        QString Name;
        QString UserName() const override { return Name.isEmpty() ? TFakeRoot::UserName() : Name; }
    } Root;
    TFilePtr File;
    explicit TOtherMember(const QString& location, const QString& user = {})
        : File((Root.Name = user, new TVdkFile(&Root, nullptr, &Root, QString(), QString())))
    {
        File->SetLocation(location, vdkft::SQL, true);
    }
    TCustomVdkFolder* Folder(const QString& name) const
    {
        for (int i = 0; i < File->RootFolder()->Count(); ++i)
            if (File->RootFolder()->Child(i)->Description() == name)
                return File->RootFolder()->Child(i)->AsFolder();
        return nullptr;
    }
};

// A new database made through File > New with one folder "Shared" holding one phrase.
TCustomVdkFolder* MakeSharedFolder(TSQLProgram& f, const QString& location, TCustomVdkFile*& file)
{
    f.Dialogs.Script(TFakeDialogAnswer::Ok(location));
    f.Dialogs.Script(TFakeDialogAnswer::Ok(Env("VDK_FB_USER")));
    f.Dialogs.Script(TFakeDialogAnswer::Ok(Env("VDK_FB_PASSWORD")));
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
    f.Click("NewSQLFileAct");
    file = f.FileAt(location);
    if (!file || file->BlockReason() != vdkbr::NotBlocked)
        return nullptr;
    f.Editor->SelectItem(file->RootFolder());
    TCustomVdkFolder* folder = f.Editor->NewItem(vdkdt::Folder, 1005)->AsFolder();
    f.Editor->SelectItem(folder);
    f.Editor->NewItem(vdkdt::Phrase, 1001);
    f.Editor->SelectItem(file->RootFolder());
    folder->SetDescription(QStringLiteral("Shared"));
    folder->Child(0)->SetDescription(QStringLiteral("first"));
    f.Program.MainWindow().OkBtnAction(true);
    if (file->Modified())
        return nullptr;
    f.Program.MainWindow().OpenMain();
    file = f.FileAt(location);
    return file && file->RootFolder()->Count() == 1 ? file->RootFolder()->Child(0)->AsFolder() : nullptr;
}

// A folder the other member has selected (its row held) still takes this
// member's new phrase: the save reports nothing because nothing failed, the
// status line names who has the folder open, a real failure is told in the
// database's words with a database's choices, and each open editor shows
// what the other wrote.
TEST(ProgramSQLFiles, AFolderAnotherMemberHasSelectedStillTakesNewPhrasesAndBothSeeThem)
{
    if (Env("VDK_FB_HOST").isEmpty())
        GTEST_SKIP() << "no Firebird server: run through scripts/test, which starts one";
    TSQLProgram f;
    ASSERT_TRUE(f.OpenEditor());
    const QString location = NewLocation(QStringLiteral("team.fdb"));
    TCustomVdkFile* file = nullptr;
    TCustomVdkFolder* shared = MakeSharedFolder(f, location, file);
    ASSERT_NE(shared, nullptr);
    // A new database is named after itself.
    EXPECT_EQ(file->RootFolder()->Description().toStdString(), "team");

    TOtherMember ann(location);
    ASSERT_EQ(ann.File->BlockReason(), vdkbr::NotBlocked) << ann.File->LastError().toStdString();
    TCustomVdkFolder* annShared = ann.Folder(QStringLiteral("Shared"));
    ASSERT_NE(annShared, nullptr);
    // Made open to everyone, it reads back so, as "Everyone may change".
    ASSERT_NE(annShared->Permissions(), nullptr);
    EXPECT_TRUE(annShared->Permissions()->Empty()) << annShared->Permissions()->WriteUsers().toStdString();
    ann.File->BeginChanges(false);

    // This member selects a phrase she has open, then the folder she moved
    // on to: read-only here, and the status line says who has it.
    const QString heldBy = Text(6720).replace(QLatin1String("%s"), QStringLiteral("ann"));
    TCustomVdkData* herPhrase = annShared->Child(0);
    ASSERT_TRUE(herPhrase->NoticeEditBegins());
    f.Editor->SelectItem(shared->Child(0));
    EXPECT_TRUE(shared->Child(0)->FailedToLock());
    EXPECT_TRUE(f.Program.MainWindow().StatusLbl->text().contains(heldBy)) << f.Program.MainWindow().StatusLbl->text().toStdString();
    herPhrase->NoticeEditEnds();
    ASSERT_TRUE(annShared->NoticeEditBegins());
    ASSERT_TRUE(annShared->DataLocked());
    f.Editor->SelectItem(shared);
    EXPECT_TRUE(shared->FailedToLock());
    EXPECT_TRUE(f.Program.MainWindow().StatusLbl->text().contains(heldBy)) << f.Program.MainWindow().StatusLbl->text().toStdString();

    // A new phrase in it, and OK: saved, no question, the row in the database.
    const qsizetype asked = f.Dialogs.Calls().size();
    auto* phrase = static_cast<TVdkPhrase*>(f.Editor->NewItem(vdkdt::Phrase, 1001));
    ASSERT_NE(phrase, nullptr);
    phrase->SetDataStream(QStringLiteral("from the program"), QString(), QString(), nullptr, nullptr, QString(), QString());
    f.Editor->SelectItem(file->RootFolder());
    phrase->SetDescription(QStringLiteral("second"));
    f.Program.MainWindow().OkBtnAction(false);
    EXPECT_FALSE(file->Modified()) << file->LastError().toStdString();
    EXPECT_EQ(f.Dialogs.Calls().size(), asked);
    {
        TFbConnection probe;
        probe.Attach(location, {Env("VDK_FB_USER"), Env("VDK_FB_PASSWORD")});
        TFbTransaction tx(probe);
        EXPECT_EQ(tx.Scalar(QStringLiteral("SELECT COUNT(*) FROM data WHERE \"pid\" = ?"), {shared->ID()}).toInt(), 2);
    }

    // The other member, with the folder still selected, takes the new phrase in.
    EXPECT_GE(ann.File->OpenRowStore()->TakeOthersChanges(), 1);
    EXPECT_EQ(Dump(annShared).toStdString(), "first=;second=from the program;");

    // She adds one; this member's open editor shows it without being reopened.
    f.Program.MainWindow().OpenMain();
    file = f.FileAt(location);
    ASSERT_NE(file, nullptr);
    shared = file->RootFolder()->Child(0)->AsFolder();
    ASSERT_NE(shared, nullptr);
    TCustomVdkData* hers = annShared->Add(vdkdt::Phrase, QStringLiteral("third"), QString(), true);
    ASSERT_NE(hers, nullptr);
    hers->NoticeChanged();
    annShared->NoticeEditEnds();
    ann.File->EndChanges();
    EXPECT_TRUE(vdktest::waitFor([&] { return Dump(shared).contains(QStringLiteral("third")); }))
        << Dump(shared).toStdString();

    // A write the database refuses (she holds the folder's row, this member renames
    // it): the database's reason, Yes to try again, No keeps the change.
    ann.File->BeginChanges(false);
    ASSERT_TRUE(annShared->NoticeEditBegins());
    f.Editor->SelectItem(file->RootFolder());
    shared->SetDescription(QStringLiteral("Renamed"));
    const qsizetype before = f.Dialogs.Calls().size();
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDNO));
    f.Program.MainWindow().OkBtnAction(false);
    ASSERT_GT(f.Dialogs.Calls().size(), before);
    EXPECT_EQ(f.Dialogs.Calls()[before].Kind, "MessageBox");
    EXPECT_TRUE(f.Dialogs.Calls()[before].Text.contains(QStringLiteral("deadlock"), Qt::CaseInsensitive))
        << f.Dialogs.Calls()[before].Text.toStdString();
    EXPECT_TRUE(file->Modified());
    annShared->NoticeEditEnds();
    ann.File->EndChanges();
    f.Program.MainWindow().OkBtnAction(false);
    EXPECT_FALSE(file->Modified()) << file->LastError().toStdString();

    // A phrase removed here (the folder's last, so no other row moves) tells
    // the other member that the folder changed.
    ann.File->RowStore()->MarkSeen();
    ASSERT_FALSE(ann.File->RowStore()->ChangedByOthers());
    ASSERT_TRUE(shared->Child(shared->Count() - 1)->Delete(false));
    EXPECT_TRUE(ann.File->RowStore()->ChangedByOthers());
    EXPECT_EQ(f.Dialogs.PendingAnswers(), 0);
    EXPECT_EQ(f.Dialogs.UnansweredCount(), 0);
}

// Backup, Restore and Optimize say what they did or why not, name the
// members who keep a restore from running, and overwrite no backup unasked.
TEST(ProgramSQLFiles, DatabaseCommandsSayWhatTheyDidAndWhoKeepsThemFromRunning)
{
    if (Env("VDK_FB_HOST").isEmpty())
        GTEST_SKIP() << "no Firebird server: run through scripts/test, which starts one";
    TSQLProgram f;
    ASSERT_TRUE(f.OpenEditor());
    const QString location = NewLocation();
    TCustomVdkFile* file = nullptr;
    ASSERT_NE(MakeSharedFolder(f, location, file), nullptr);
    const QString backup = TFbLocation::Parse(location).Database + QStringLiteral(".fbk");
    const auto lastText = [&] { return f.Dialogs.Calls().isEmpty() ? QString() : f.Dialogs.Calls().last().Text; };
    const auto run = [&](const char* command, std::initializer_list<TFakeDialogAnswer> answers) {
        f.Editor->SelectItem(file->RootFolder());
        for (const TFakeDialogAnswer& a : answers)
            f.Dialogs.Script(a);
        f.Click(command);
        file = f.FileAt(location);
    };
    const auto fill = [](int text, const QStringList& values) { return FormatS(Text(text), values); };

    run("BackupAct", {TFakeDialogAnswer::Ok(backup), TFakeDialogAnswer::Button(vdkdlg::IDOK)});
    EXPECT_EQ(lastText(), fill(6721, {backup}));
    ASSERT_TRUE(QFileInfo::exists(backup));
    const QDateTime written = QFileInfo(backup).lastModified();

    // The same name again: asked first; No leaves the backup as it was.
    run("BackupAct", {TFakeDialogAnswer::Ok(backup), TFakeDialogAnswer::Button(vdkdlg::IDNO)});
    EXPECT_EQ(lastText(), fill(6728, {backup}));

    {
        TOtherMember ann(location);
        ASSERT_EQ(ann.File->BlockReason(), vdkbr::NotBlocked) << ann.File->LastError().toStdString();
        // While she is connected: the restore asks, then says who keeps it from running.
        run("RestoreAct", {TFakeDialogAnswer::Ok(backup), TFakeDialogAnswer::Button(vdkdlg::IDYES), TFakeDialogAnswer::Button(vdkdlg::IDOK)});
        ASSERT_GE(f.Dialogs.Calls().size(), 2);
        EXPECT_EQ(f.Dialogs.Calls()[f.Dialogs.Calls().size() - 2].Text, fill(6723, {backup}));
        EXPECT_TRUE(lastText().startsWith(fill(6725, {backup, QString()}).trimmed())) << lastText().toStdString();
        EXPECT_TRUE(lastText().contains(QStringLiteral("ann"))) << lastText().toStdString();
        // Optimize neither backs up over the file nor restores.
        run("OptimizeAct", {TFakeDialogAnswer::Ok(backup), TFakeDialogAnswer::Button(vdkdlg::IDOK)});
        EXPECT_TRUE(lastText().contains(QStringLiteral("ann"))) << lastText().toStdString();
        EXPECT_EQ(QFileInfo(backup).lastModified(), written);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->BlockReason(), vdkbr::NotBlocked);
    }

    run("RestoreAct", {TFakeDialogAnswer::Ok(backup), TFakeDialogAnswer::Button(vdkdlg::IDYES), TFakeDialogAnswer::Button(vdkdlg::IDOK)});
    EXPECT_EQ(lastText(), fill(6724, {backup}));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Dump(file->RootFolder()->Child(0)->AsFolder()).toStdString(), "first=;");
    const QString rebuilt = backup + QStringLiteral(".2");
    run("OptimizeAct", {TFakeDialogAnswer::Ok(rebuilt), TFakeDialogAnswer::Button(vdkdlg::IDOK)});
    EXPECT_EQ(lastText(), fill(6727, {rebuilt}));
    EXPECT_FALSE(file->IsReadOnly());
    EXPECT_EQ(f.Dialogs.PendingAnswers(), 0);
    EXPECT_EQ(f.Dialogs.UnansweredCount(), 0);
}

// A database file takes an import as rows the other members read, exports
// what it holds, and the Open hint sends its users to File > New.
TEST(ProgramSQLFiles, ADatabaseFileTakesImportsAndExportsWhatItHolds)
{
    if (Env("VDK_FB_HOST").isEmpty())
        GTEST_SKIP() << "no Firebird server: run through scripts/test, which starts one";
    TSQLProgram f;
    ASSERT_TRUE(f.OpenEditor());
    const QString location = NewLocation();
    TCustomVdkFile* file = nullptr;
    ASSERT_NE(MakeSharedFolder(f, location, file), nullptr);

    f.Dir.write(QStringLiteral("words.ahk"), "::btw::by the way\n:*:brb::be right back\n");
    f.Editor->SelectItem(file->RootFolder());
    auto* menu = f.Editor->FileMenu->findChild<QMenu*>(QStringLiteral("ImportMenu"));
    ASSERT_NE(menu, nullptr);
    f.Dialogs.Script(TFakeDialogAnswer::Ok(f.Dir.file(QStringLiteral("words.ahk"))));
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDNO)); // no duplicate removal, if asked
    menu->findChild<QAction*>(QStringLiteral("ImportAHKAct"))->trigger();
    f.Program.MainWindow().OkBtnAction(false);
    EXPECT_FALSE(file->Modified()) << file->LastError().toStdString();

    // The script's folder is the importer's alone: another member sees the
    // folder it came in, the importer's own program, read afresh, all of it.
    TOtherMember ann(location);
    ASSERT_EQ(ann.File->BlockReason(), vdkbr::NotBlocked) << ann.File->LastError().toStdString();
    ASSERT_NE(ann.Folder(QStringLiteral("words")), nullptr);
    EXPECT_EQ(ann.Folder(QStringLiteral("words"))->Count(), 0);
    TOtherMember again(location, file->RootFolder()->Root()->UserName());
    TCustomVdkFolder* words = again.Folder(QStringLiteral("words"));
    ASSERT_NE(words, nullptr);
    QStringList texts;
    vdkdata::FirstBelow(words, [&](TCustomVdkData* node) {
        if (auto* p = dynamic_cast<TVdkPhrase*>(node))
            texts << p->PlainText();
        return false;
    });
    texts.sort();
    EXPECT_EQ(texts.join(QLatin1Char('|')).toStdString(), "be right back|by the way");

    // Exported as a table: the texts as the database holds them.
    f.Program.MainWindow().OpenMain();
    file = f.FileAt(location);
    ASSERT_NE(file, nullptr);
    TCustomVdkFolder* imported = nullptr;
    for (int i = 0; i < file->RootFolder()->Count(); ++i)
        if (file->RootFolder()->Child(i)->Description() == QStringLiteral("words"))
            imported = file->RootFolder()->Child(i)->AsFolder();
    ASSERT_NE(imported, nullptr);
    ASSERT_GT(imported->Count(), 0);
    ASSERT_NE(imported->Child(0)->AsFolder(), nullptr);
    f.Editor->SelectItem(imported->Child(0));
    const QString table = f.Dir.file(QStringLiteral("words.csv"));
    f.Dialogs.Script(TFakeDialogAnswer::Ok(table));
    f.Click("CSVAct");
    QFile csv(table);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray written = csv.readAll();
    EXPECT_TRUE(written.contains("by the way")) << written.toStdString();

    // A special file selected: there is no file to open a database over, so
    // Open is not offered.
    for (TCustomVdkData* d : f.Program.Library().FileList())
        if (auto* special = vdk::FileAt(d); special && special->IsSpecialFile()) {
            f.Editor->SelectItem(special->RootFolder());
            break;
        }
    emit f.Editor->FileMenu->aboutToShow();
    EXPECT_FALSE(FindAction(f.Editor->FileMenu, QStringLiteral("OpenSQLFileAct"))->isEnabled());
    EXPECT_EQ(f.Dialogs.PendingAnswers(), 0);
}

} // namespace

// The owner of a database keeps one folder for herself and leaves another open
// to everyone; a member who logs in with an account of his own reads both, is
// shown who alone may change the first and can neither add to nor rename
// anything in it, and adds to the second, which the owner then reads.
TEST(ProgramSQLFiles, AMemberOnAnotherAccountMayChangeOnlyWhatTheRightsAllow)
{
    if (Env("VDK_FB_HOST").isEmpty() || Env("VDK_FB_USER2").isEmpty())
        GTEST_SKIP() << "no second Firebird account: run through scripts/test, which makes one";
    const QString location = NewLocation(QStringLiteral("team.fdb"));
    const TFbAccount owner{Env("VDK_FB_USER"), Env("VDK_FB_PASSWORD")};

    // The owner, "ann" on the first account, before this member's program
    // starts (which registers its own database kind): "Ann's" as the rights
    // dialog leaves it with "Everyone may write" off, "Team" as new folders are.
    {
        vdkdata::RegisterPhraseClasses();
        TSQLFilePrompts prompts;
        prompts.Account = [owner](const QString&, bool retry, TFbAccount& account) {
            account = owner;
            return !retry;
        };
        prompts.ConfirmCreate = [](const QString&) { return true; };
        RegisterPhraseStore(vdkft::SQL, SQLPhraseStoreMaker(prompts));
        const auto unregister = qScopeGuard([] { RegisterPhraseStore(vdkft::SQL, nullptr); });
        TOtherMember ann(location, QStringLiteral("ann"));
        ASSERT_EQ(ann.File->BlockReason(), vdkbr::NotBlocked) << ann.File->LastError().toStdString();
        for (const char* name : {"Ann's", "Team"}) {
            TCustomVdkFolder* folder =
                ann.File->RootFolder()->Add(vdkdt::Folder, QString::fromUtf8(name), QString(), true)->AsFolder();
            folder->NoticeChanged();
            folder->Add(vdkdt::Phrase, QStringLiteral("greeting"), QString(), true)->NoticeChanged();
        }
        TCustomVdkFolder* hers = ann.Folder(QStringLiteral("Ann's"));
        ASSERT_NE(hers, nullptr);
        TSecurityDialog dialog;
        dialog.UserName = QStringLiteral("ann");
        dialog.SetData(hers);
        ASSERT_EQ(dialog.Sections().size(), 1);
        dialog.Sections().first()->RWCombo->setCurrentIndex(vdkperm::rwRead);
        const vdkperm::TPermLists l = dialog.Lists();
        ASSERT_EQ(hers->SetPermissions(QStringLiteral("ann"), ann.Root.WorkDomain(), ann.Root.UserGroups(), l.RG, l.WG,
                                       l.RD, l.WD, l.RU, l.WU),
                  ruOK);
        hers->NoticeChanged();
        ASSERT_FALSE(hers->DataModified) << ann.File->LastError().toStdString();
    }

    // This member: File > New > SQL on the database that is there asks for
    // his own account, and for nothing else.
    TSQLProgram f;
    ASSERT_TRUE(f.OpenEditor());
    ASSERT_NE(f.Program.Library().UserName().toStdString(), "ann");
    f.Dialogs.Script(TFakeDialogAnswer::Ok(location));
    f.Dialogs.Script(TFakeDialogAnswer::Ok(Env("VDK_FB_USER2")));
    f.Dialogs.Script(TFakeDialogAnswer::Ok(Env("VDK_FB_PASSWORD2")));
    f.Click("NewSQLFileAct");
    TCustomVdkFile* file = f.FileAt(location);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->BlockReason(), vdkbr::NotBlocked) << file->LastError().toStdString();
    EXPECT_EQ(f.Dialogs.PendingAnswers(), 0);
    EXPECT_EQ(f.Dialogs.UnansweredCount(), 0);
    const auto folder = [&](const QString& name) -> TCustomVdkFolder* {
        for (int i = 0; i < file->RootFolder()->Count(); ++i)
            if (file->RootFolder()->Child(i)->Description() == name)
                return file->RootFolder()->Child(i)->AsFolder();
        return nullptr;
    };
    TCustomVdkFolder* hers = folder(QStringLiteral("Ann's"));
    TCustomVdkFolder* team = folder(QStringLiteral("Team"));
    ASSERT_NE(hers, nullptr);
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(Dump(hers).toStdString(), "greeting=;");
    EXPECT_EQ(Dump(team).toStdString(), "greeting=;");

    const auto accessText = [&] {
        QWidget* frame = f.Editor->Frames().ShownFrameWidget();
        auto* label = frame ? frame->findChild<QLabel*>(QStringLiteral("AccessLbl")) : nullptr;
        return label ? label->text() : QStringLiteral("(no access label)");
    };
    const auto mayCreate = [&] { return f.Editor->Action(TEditorAction::NewPhrase)->isEnabled(); };

    // Her folder: the frame says whose it is, nothing new goes in, its phrase keeps its name.
    f.Editor->SelectItem(hers);
    EXPECT_EQ(accessText().toStdString(), Text(726).replace(QLatin1String("%s"), QStringLiteral("ann")).toStdString());
    EXPECT_FALSE(mayCreate());
    EXPECT_EQ(f.Editor->NewItem(vdkdt::Phrase, 1001), nullptr);
    hers->Child(0)->SetDescription(QStringLiteral("mine now"));

    // The open one takes a new phrase and a new name.
    f.Editor->SelectItem(team);
    EXPECT_EQ(accessText().toStdString(), Text(724).toStdString());
    EXPECT_TRUE(mayCreate());
    auto* added = static_cast<TVdkPhrase*>(f.Editor->NewItem(vdkdt::Phrase, 1001));
    ASSERT_NE(added, nullptr);
    added->SetDataStream(QStringLiteral("from bob"), QString(), QString(), nullptr, nullptr, QString(), QString());
    f.Editor->SelectItem(file->RootFolder());
    added->SetDescription(QStringLiteral("reply"));
    team->Child(0)->SetDescription(QStringLiteral("hello"));
    f.Program.MainWindow().OkBtnAction(false);
    EXPECT_FALSE(file->Modified()) << file->LastError().toStdString();
    EXPECT_EQ(f.Dialogs.UnansweredCount(), 0);

    // What the owner's account reads: her folder as she left it, the open one with his changes.
    TFbConnection probe;
    probe.Attach(location, owner);
    TFbTransaction tx(probe);
    const auto names = [&](TCustomVdkFolder* parent) {
        QStringList out;
        for (const TFbValues& row :
             tx.Run(QStringLiteral("SELECT \"desc\" FROM data WHERE \"pid\" = ? ORDER BY \"pos\""), {parent->ID()}).Rows)
            out << row.value(0).toString();
        return out.join(QLatin1Char(';')).toStdString();
    };
    EXPECT_EQ(names(hers), "greeting");
    EXPECT_EQ(names(team), "hello;reply");
    tx.Commit();
}

// Another program of the same user name on the same database adds a phrase,
// changes a text and removes a phrase: this program's expansion knows each
// within seconds with the editor closed, its open editor shows them, and a
// folder whose rows changed elsewhere takes a new phrase again once the
// change is read.
TEST(ProgramSQLFiles, AnotherProgramOfTheSameUserReachesExpansionAndEditorWithinSeconds)
{
    if (Env("VDK_FB_HOST").isEmpty())
        GTEST_SKIP() << "no Firebird server: run through scripts/test, which starts one";
    TSQLMember f(new TFakeTrayBackend);
    ASSERT_TRUE(f.Program.Start(f.Input));
    const QString location = NewLocation();
    TCustomVdkFile* file = MakeDatabase(f, location, {{"tgr", "Thanks, greetings"}, {"brb", "be right back"}});
    ASSERT_NE(file, nullptr);
    f.Program.MainWindow().OkBtnAction(false);
    ASSERT_FALSE(f.Program.MainWindow().isVisible());

    TOtherMember other(location, file->RootFolder()->Root()->UserName());
    ASSERT_EQ(other.File->BlockReason(), vdkbr::NotBlocked) << other.File->LastError().toStdString();
    TCustomVdkFolder* root = other.File->RootFolder();
    const auto change = [&](const std::function<void()>& act) {
        other.File->BeginChanges(false);
        ASSERT_TRUE(root->NoticeEditBegins());
        act();
        root->NoticeEditEnds();
        other.File->EndChanges();
    };
    const auto child = [&](const QString& name) -> TCustomVdkData* {
        for (int i = 0; i < root->Count(); ++i)
            if (root->Child(i)->Description() == name)
                return root->Child(i);
        return nullptr;
    };
    const auto expands = [&](const char* typed, const QString& text) {
        const qsizetype before = f.Platform.Sink().Events.size();
        f.Platform.Type(QLatin1String(typed));
        return vdktest::waitFor([&] { return f.Platform.Sink().Events.size() > before && f.Platform.Sink().TypedText().endsWith(text); },
                                std::chrono::seconds(2 * vdktest::kSlowdown));
    };

    const struct {
        const char* name;
        std::function<void()> act;
        const char* typed;
        QString text;
    } rounds[] = {
        {"a new phrase",
         [&] {
             auto* phrase = static_cast<TVdkPhrase*>(root->Add(vdkdt::Phrase, QStringLiteral("nph"), QString(), true));
             phrase->SetAutotext(QStringLiteral("nph"));
             phrase->SetDataStream(QStringLiteral("new phrase here"), QString(), QString(), nullptr, nullptr, QString(), QString());
             phrase->NoticeChanged();
         },
         "nph ", QStringLiteral("new phrase here ")},
        {"a text changed",
         [&] {
             auto* phrase = static_cast<TVdkPhrase*>(child(QStringLiteral("tgr")));
             ASSERT_TRUE(phrase->NoticeEditBegins());
             phrase->SetDataStream(QStringLiteral("Thanks again"), QString(), QString(), nullptr, nullptr, QString(), QString());
             phrase->NoticeChanged();
             phrase->NoticeEditEnds();
         },
         "tgr ", QStringLiteral("Thanks again ")},
    };
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.name);
        change(round.act);
        QElapsedTimer arrival;
        arrival.start();
        EXPECT_TRUE(vdktest::waitFor([&] { return expands(round.typed, round.text); }, std::chrono::seconds(5 * vdktest::kSlowdown)))
            << qPrintable(f.Platform.Sink().Events.join(", "));
        std::printf("%s expands %lld ms after the other program's save\n", round.name, static_cast<long long>(arrival.elapsed()));
    }

    // The open editor: a phrase removed there goes here too, and the file's
    // top folder, changed elsewhere, takes this program's new phrase.
    f.Program.MainWindow().OpenMain();
    f.Editor = f.Program.PhraseEditor();
    file = f.FileAt(location);
    ASSERT_NE(file, nullptr);
    change([&] { ASSERT_TRUE(child(QStringLiteral("brb"))->Delete(false)); });
    EXPECT_TRUE(vdktest::waitFor([&] { return !Dump(file->RootFolder()).contains(QStringLiteral("brb")); }))
        << Dump(file->RootFolder()).toStdString();
    EXPECT_EQ(Dump(file->RootFolder()).toStdString(), "tgr=Thanks again;nph=new phrase here;");
    const qsizetype asked = f.Dialogs.Calls().size();
    f.Editor->SelectItem(file->RootFolder());
    EXPECT_NE(f.Editor->NewItem(vdkdt::Phrase, 1001), nullptr);
    EXPECT_EQ(f.Dialogs.Calls().size(), asked);
    f.Program.MainWindow().OkBtnAction(false);
    EXPECT_FALSE(file->Modified()) << file->LastError().toStdString();
    f.Program.Stop();
}

// Another member steps the team's counter in a tight loop while this
// program's user expands it: every step counts on the server and no number
// is handed out twice, also when both step at the same moment.
TEST(ProgramSQLFiles, ACounterSteppedByTwoMembersAtOnceLosesNoStepAndGivesNoNumberTwice)
{
    if (Env("VDK_FB_HOST").isEmpty())
        GTEST_SKIP() << "no Firebird server: run through scripts/test, which starts one";
    TSQLMember f(new TFakeTrayBackend);
    ASSERT_TRUE(f.Program.Start(f.Input));
    const QString location = NewLocation();
    TCustomVdkFile* file = MakeDatabase(f, location, {{"kw", "keyword"}});
    ASSERT_NE(file, nullptr);
    f.Program.MainWindow().OkBtnAction(false);
    TOtherMember other(location);
    ASSERT_EQ(other.File->BlockReason(), vdkbr::NotBlocked) << other.File->LastError().toStdString();
    other.File->BeginChanges(false);
    ASSERT_TRUE(other.File->RootFolder()->NoticeEditBegins());
    auto* counter = static_cast<TVdkVariable*>(other.File->RootFolder()->Add(vdkdt::Variable, QStringLiteral("Ticket"), QString(), true));
    ASSERT_NE(counter, nullptr);
    counter->SetValue(1);
    counter->SetAutotext(QStringLiteral("tkt"));
    counter->NoticeChanged();
    other.File->RootFolder()->NoticeEditEnds();
    other.File->EndChanges();
    const int counterId = counter->ID();
    // What the program typed, one entry per expansion (the user's own keys and
    // the program's Backspaces left out).
    const auto typed = [&] {
        QString text;
        for (const QString& event : f.Platform.Sink().Events)
            if (event.startsWith(QLatin1String("char ")) && event.endsWith(QLatin1String(" own")))
                text += event.mid(5, event.size() - 9);
        return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    };
    ASSERT_TRUE(vdktest::waitFor([&] {
        f.Platform.Type(QStringLiteral("tkt "));
        return vdktest::waitFor([&] { return !typed().isEmpty(); }, std::chrono::milliseconds(500));
    })) << "the program never learnt the other member's counter";

    // The other member's program, stepping as fast as its database lets it.
    constexpr int kTheirs = 200, kOurs = 20;
    QStringList theirs;
    std::thread stepper([&] {
        TFbConnection db;
        db.Attach(location, {Env("VDK_FB_USER"), Env("VDK_FB_PASSWORD")});
        while (theirs.size() < kTheirs) {
            TFbTransaction tx(db);
            try {
                const QVariant v = tx.Scalar(QStringLiteral("UPDATE vars SET \"value\" = \"value\" + 1 WHERE \"id\" = ? RETURNING \"value\""),
                                             {counterId});
                tx.Commit();
                theirs << QString::number(v.toInt() - 1);
            } catch (const EVdkSQLError& e) {
                if (!e.LockConflict())
                    break;
            }
        }
    });
    const auto joined = qScopeGuard([&] {
        if (stepper.joinable())
            stepper.join();
    });
    for (int i = 1; i < kOurs; ++i) {
        const qsizetype before = typed().size();
        f.Platform.Type(QStringLiteral("tkt "));
        ASSERT_TRUE(vdktest::waitFor([&] { return typed().size() > before; })) << qPrintable(f.Platform.Sink().Events.join(", "));
    }
    stepper.join();
    ASSERT_EQ(theirs.size(), kTheirs);

    const QStringList ours = typed();
    ASSERT_EQ(ours.size(), kOurs);
    QStringList all = ours + theirs;
    const qsizetype handedOut = all.size();
    all.removeDuplicates();
    EXPECT_EQ(all.size(), handedOut) << "a number was handed out twice: " << ours.join(',').toStdString() << " / "
                                     << theirs.join(',').toStdString();
    TFbConnection probe;
    probe.Attach(location, {Env("VDK_FB_USER"), Env("VDK_FB_PASSWORD")});
    TFbTransaction tx(probe);
    EXPECT_EQ(tx.Scalar(QStringLiteral("SELECT \"value\" FROM vars WHERE \"id\" = ?"), {counterId}).toInt(), 1 + kTheirs + kOurs);
    f.Program.Stop();
}
