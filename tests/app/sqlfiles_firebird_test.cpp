// A phrase file kept in a database, as the user reaches it in the program's own
// wiring over the fake desktop, with a second client on the same database.
// Needs the Firebird server scripts/test starts (VDK_FB_*); skips without it.
#include "app/ProgramWiring.h"
#include "controls/FakeDialogService.h"
#include "controls/FakeTrayBackend.h"
#include "core/Translator.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkMainFile.h"
#include "storage/sql/FbClient.h"
#include "tree/PhraseEditor.h"

#include "ProgramFixture.h"
#include "ServerSwitch.h"
#include "TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QUuid>

#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <memory>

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
    void Click(const char* name)
    {
        QAction* action = FindAction(Editor->FileMenu, QLatin1String(name));
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
    }
    TCustomVdkFile* FileAt(const QString& location)
    {
        for (TCustomVdkData* d : Program.Library().FileList())
            if (auto* f = vdk::FileAt(d); f && f->VdkFileType() == vdkft::SQL && f->SQLLocation() == location)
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
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().OpenMain();
    f.Editor = f.Program.PhraseEditor();
    ASSERT_NE(f.Editor, nullptr);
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
    file->RootFolder()->Child(0)->SaveAllSQL();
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
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().OpenMain();
    f.Editor = f.Program.PhraseEditor();
    ASSERT_NE(f.Editor, nullptr);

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
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().OpenMain();
    f.Editor = f.Program.PhraseEditor();
    ASSERT_NE(f.Editor, nullptr);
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
    return file->SQLStore() ? file : nullptr;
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
    ASSERT_TRUE(vdktest::waitFor([&] { return file->SQLStore() != nullptr; }, std::chrono::seconds(10 * vdktest::kSlowdown)));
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
    EXPECT_TRUE(vdktest::waitFor([&] { return f.Balloon(lost) && file->SQLStore() == nullptr; }, within));
    server.Let();
    EXPECT_TRUE(vdktest::waitFor([&] { return file->SQLStore() != nullptr; }, within));
    f.Program.Stop();
}
