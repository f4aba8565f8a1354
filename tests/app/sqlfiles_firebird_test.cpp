// A phrase file kept in a database, as the user reaches it in the program's own
// wiring over the fake desktop, with a second client on the same database.
// Needs the Firebird server scripts/test starts (VDK_FB_*); skips without it.
#include "app/ProgramWiring.h"
#include "controls/FakeDialogService.h"
#include "core/Translator.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkMainFile.h"
#include "storage/sql/FbClient.h"
#include "tree/PhraseEditor.h"

#include "ProgramFixture.h"
#include "TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QUuid>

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

QString NewLocation(const QString& name = QStringLiteral("phrases.vdksql"))
{
    const QString dir = Env("VDK_FB_DIR") + QStringLiteral("/") + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(dir);
    ::chmod(QFile::encodeName(dir).constData(), 0777);
    return Env("VDK_FB_HOST") + QStringLiteral(":") + dir + QLatin1Char('/') + name;
}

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
