// A team of two sharing one phrase file on the vdkserver program: this program
// through its own wiring over the fake desktop, and the other member's
// program. No change of either is lost, whoever holds the edit lock and
// whether the server was there when the change was made.
#include "app/ProgramWiring.h"

#include "controls/FakeTrayBackend.h"
#include "core/Translator.h"
#include "data/VdkPhrase.h"
#include "data/VdkVariable.h"
#include "editors/DataFrames.h"
#include "editors/EditorFrame.h"
#include "server/PhraseClient.h"
#include "server/PhraseServer.h"
#include "shell/VdkMWnd4.h"
#include "storage/CustomVdkFile.h"
#include "storage/NetworkPhraseStore.h"
#include "storage/PhraseMerge.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"
#include "tree/PhraseEditor.h"

#include "../storage/FakeRoot.h"
#include "ProgramFixture.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

struct TFileDeleter {
    void operator()(TCustomVdkFile* f) const { TCustomVdkData::Free(f->RootFolder()); }
};
using TFilePtr = std::unique_ptr<TCustomVdkFile, TFileDeleter>;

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

QStringList Names(const TCustomVdkFolder* folder)
{
    QStringList names;
    for (int i = 0; i < folder->Count(); ++i)
        names << folder->Child(i)->Description();
    names.sort();
    return names;
}

// The vdkserver program serving Dir/team.vkp; started again on the same port.
class TServerProgram {
public:
    explicit TServerProgram(const vdktest::TempDir& dir, QString extra = {}) : fDir(dir), fExtra(std::move(extra)) {}
    ~TServerProgram() { Stop(); }
    QString File() const { return fDir.file(QStringLiteral("team.vkp")); }
    quint16 Port() const { return fPort; }

    bool Start()
    {
        const QString ini = fDir.file(QStringLiteral("vdkserver.ini"));
        QFile config(ini);
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(QStringLiteral("[server]\nlisten=127.0.0.1\nport=%1\nfile=team.vkp\nlog=server.log\n%2")
                         .arg(fPort)
                         .arg(fExtra)
                         .toLatin1());
        config.close();
        fProcess.start(QStringLiteral(VDK_SERVER_BINARY), {QStringLiteral("--config"), ini});
        if (!fProcess.waitForStarted())
            return false;
        QByteArray out;
        if (!vdktest::waitFor([&] {
                fProcess.waitForReadyRead(10);
                out += fProcess.readAllStandardOutput();
                return out.contains('\n') || fProcess.state() == QProcess::NotRunning;
            }))
            return false;
        fPort = quint16(out.mid(out.indexOf("on ") + 3).trimmed().toUInt());
        return fPort != 0;
    }
    void Stop()
    {
        if (fProcess.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(fProcess.processId()), SIGTERM);
        fProcess.waitForFinished(10000);
    }

private:
    const vdktest::TempDir& fDir;
    QString fExtra; // more lines of the configuration
    QProcess fProcess;
    quint16 fPort = 0;
};

// The served file as a program reading it now finds it.
struct TServedCopy {
    QStringList Names;
    int Ticket = -1; // the counter's value; -1 without it
};
TServedCopy ReadServed(const QString& served, const QString& scratch)
{
    TServedCopy copy;
    QFile::remove(scratch);
    if (!QFile::copy(served, scratch))
        return copy;
    TFilePtr file(new TVdkFile(nullptr, nullptr, nullptr, QString(), QString()));
    file->SetLocation(scratch, vdkft::Local, true);
    copy.Names = Names(file.get()->RootFolder());
    for (int i = 0; i < file->RootFolder()->Count(); ++i)
        if (auto* counter = dynamic_cast<TVdkVariable*>(file->RootFolder()->Child(i)))
            copy.Ticket = counter->Value();
    return copy;
}

// What Alice uploads: the served file with her change, by default her folder "From Alice".
QByteArray AlicesCopy(const QString& served, const QString& hers,
                      const std::function<void(TCustomVdkFolder*)>& change = [](TCustomVdkFolder* root) {
                          root->Add(vdkdt::Folder, QStringLiteral("From Alice"), QString(), true);
                      })
{
    QFile::remove(hers);
    if (!QFile::copy(served, hers))
        return {};
    TFilePtr own(new TVdkFile(nullptr, nullptr, nullptr, QString(), QString()));
    own->SetLocation(hers, vdkft::Local, true);
    own->BeginChanges(false);
    change(own->RootFolder());
    const bool saved = own->AcceptChanges(false, true);
    own->EndChanges();
    QFile file(hers);
    return saved && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The other member's program, reduced to its connection: it holds the edit
// lock when told to, and uploads what it is handed, based on the version it
// last received.
class TOtherMember : public vdknet::IClientLink {
public:
    QString Queue;
    QByteArray Upload;
    qint64 Version = 0;
    QList<int> Statuses;
    vdknet::TManualEvent Event;

    QString TakeCommands() override
    {
        QString taken;
        taken.swap(Queue);
        Event.Reset();
        return taken;
    }
    bool LoadContent(const QByteArray&, qint64 version) override
    {
        Version = version;
        return false;
    }
    bool BuildContent(QByteArray& content, qint64& base) override
    {
        content = Upload;
        base = Version;
        return !content.isEmpty();
    }
    QString Password(bool) override { return {}; }
    void KeepPassword(const QString&) override {}
    bool AllowPlainPassword() override { return false; }
    void SetIdentity(const QString&) override {}
    void SetBusyUser(const QString&) override {}
    QString OwnPath() override { return {}; }
    bool PathAllowed(const QString&) override { return false; }
    void Log(const QString&) override {}
    bool OtherEdits = false; // the server says another member holds the edit lock
    void Status(int code, qint64 w, qint64 l, const QString&) override
    {
        Statuses << code;
        if (code == vdknet::status::FileState)
            OtherEdits = w != 1 && l != 0;
    }
    void Send(const QString& commands)
    {
        Queue += commands;
        Event.Set();
    }
};

// The program with its editor open, polling its servers briskly and merging
// without asking.
struct TTeamProgram : TProgramOnTempFolders {
    TFakeTrayBackend* Tray;
    explicit TTeamProgram(TFakeTrayBackend* tray) : TProgramOnTempFolders(std::unique_ptr<TTrayBackend>(tray)), Tray(tray)
    {
        EXPECT_TRUE(Program.Start(Input));
        TVdkSettings& s = Program.MainWindow().Settings();
        s.SetDoSyncFiles(vdkmerge::mcMerge);
        s.SetWaitTimeout(100);
        s.SetRetryConnect(100);
        s.SetReadTimeout(5000);
        Program.MainWindow().OpenMain();
    }
    ~TTeamProgram()
    {
        Program.MainWindow().hide();
        Program.Stop();
    }
    // Then: the answers to what connecting asks.
    TCustomVdkFile* OpenServerFile(quint16 port, const QList<TFakeDialogAnswer>& then = {})
    {
        QAction* open = FindAction(Program.PhraseEditor()->FileMenu, QStringLiteral("NewNetworkFileAct"));
        if (!open)
            return nullptr;
        Dialogs.Script(TFakeDialogAnswer::Ok(QStringLiteral("127.0.0.1:%1").arg(port)));
        for (const TFakeDialogAnswer& answer : then)
            Dialogs.Script(answer);
        open->trigger();
        for (TCustomVdkData* d : Program.Library().FileList())
            if (auto* file = vdk::FileAt(d); file && file->VdkFileType() == vdkft::Network)
                return file;
        return nullptr;
    }
    QString StatusLine() { return Program.MainWindow().GetStatusText().section(QLatin1Char('\r'), 1); }
};

TNetworkPhraseStore& NetStore(TCustomVdkFile& file) { return dynamic_cast<TNetworkPhraseStore&>(file.Store()); }

// The other member's connection to the server on Port.
std::unique_ptr<vdknet::TPhraseClient> Join(TOtherMember& member, quint16 port, const QString& seat)
{
    vdknet::TClientSettings settings;
    settings.Host = QStringLiteral("127.0.0.1");
    settings.Port = port;
    settings.ClientVersion = QStringLiteral("9.1.0");
    settings.Seat = seat;
    settings.Timing.WaitTimeout = 30;
    return std::make_unique<vdknet::TPhraseClient>(settings, member, member.Event);
}

// Asks for the edit lock and waits for the answer: true when granted.
bool AskLock(TOtherMember& member)
{
    member.Statuses.clear();
    member.Send(QStringLiteral("TRYFILEMOD;"));
    vdktest::waitFor([&] {
        return member.Statuses.contains(vdknet::status::LockGranted) || member.Statuses.contains(vdknet::status::LockRefused);
    });
    return member.Statuses.contains(vdknet::status::LockGranted);
}

// What the program typed, one entry per expansion (each ends with the blank
// that completed the abbreviation).
QStringList HandedOut(TTeamProgram& f)
{
    QString typed;
    for (const QString& event : f.Platform.Sink().Events)
        if (event.startsWith(QLatin1String("char ")) && event.endsWith(QLatin1String(" own")))
            typed += event.mid(5, event.size() - 9);
    return typed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

// Alice has the editor open. Meanwhile this program's user adds a phrase and
// presses OK, and expands the team's counter 20 times: the program says who
// edits, keeps every change, and sends them, merged with Alice's, once she is
// done. Each counter value is handed out once.
TEST(TeamProgram, ChangesMadeWhileAnotherMemberEditsWaitAndNoneIsLost)
{
    TTeamProgram f(new TFakeTrayBackend);
    TServerProgram server(f.Dir);
    ASSERT_TRUE(server.Start());
    TCustomVdkFile* file = f.OpenServerFile(server.Port());
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(vdktest::waitFor([&] { return NetStore(*file).FullyConnected() && !file->IsReadOnly(); }));
    ASSERT_TRUE(file->BeginChanges(false));
    auto* counter = static_cast<TVdkVariable*>(
        file->RootFolder()->InsertNew(nullptr, vdkdt::Variable, QStringLiteral("Ticket"), QString(), true));
    counter->SetValue(1);
    counter->SetAutotext(QStringLiteral("tkt"));
    ASSERT_TRUE(file->AcceptChanges(false, true));
    file->EndChanges();
    // The editor closes: this program gives the edit lock back.
    f.Program.MainWindow().OkBtnAction(false);
    const QString scratch = f.Dir.file(QStringLiteral("scratch.vkp"));
    ASSERT_TRUE(vdktest::waitFor([&] { return ReadServed(server.File(), scratch).Ticket == 1 && !file->Merge().Unsynced(); }));

    TOtherMember alice;
    vdknet::TClientSettings settings;
    settings.Host = QStringLiteral("127.0.0.1");
    settings.Port = server.Port();
    settings.ClientVersion = QStringLiteral("9.1.0");
    settings.Seat = QStringLiteral("alice");
    settings.Timing.WaitTimeout = 30;
    vdknet::TPhraseClient alicesClient(settings, alice, alice.Event);
    ASSERT_TRUE(vdktest::waitFor([&] { return alice.Version > 0; }));
    alice.Send(QStringLiteral("TRYFILEMOD;"));
    ASSERT_TRUE(vdktest::waitFor([&] {
        if (alice.Statuses.removeAll(vdknet::status::LockRefused) > 0)
            alice.Send(QStringLiteral("TRYFILEMOD;"));
        return alice.Statuses.contains(vdknet::status::LockGranted);
    }));
    ASSERT_TRUE(vdktest::waitFor([&] { return NetStore(*file).Busy(); }));
    EXPECT_TRUE(f.StatusLine().contains(QLatin1String("alice"))) << f.StatusLine().toStdString();

    // The editor again, a new phrase, and OK: the save is queued, and the
    // user is told who edits.
    f.Program.MainWindow().OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    editor->SelectItem(file->RootFolder());
    TCustomVdkData* phrase = editor->NewItem(vdkdt::Phrase, 1001);
    ASSERT_NE(phrase, nullptr);
    const QString phraseName = phrase->Description();
    f.Program.MainWindow().OkBtnAction(false);
    const QString waiting = Translator().TranslateStr(5758).replace(QLatin1String("%s"), QLatin1String("alice"));
    ASSERT_TRUE(vdktest::waitFor([&] { return f.StatusLine() == waiting; })) << f.StatusLine().toStdString();
    ASSERT_FALSE(f.Tray->Balloons.isEmpty());
    EXPECT_EQ(f.Tray->Balloons.last().Text, waiting);

    // The counter, 20 times, while Alice still edits.
    for (int i = 1; i <= 20; ++i) {
        f.Platform.Type(QStringLiteral("tkt "));
        ASSERT_TRUE(vdktest::waitFor([&] { return HandedOut(f).size() == i; }))
            << qPrintable(f.Platform.Sink().Events.join(", "));
    }
    EXPECT_TRUE(file->Merge().Unsynced());
    EXPECT_EQ(ReadServed(server.File(), scratch).Ticket, 1) << "nothing passed Alice's lock";

    // Alice saves her own change and closes her editor.
    alice.Upload = AlicesCopy(server.File(), f.Dir.file(QStringLiteral("alices.vkp")));
    ASSERT_FALSE(alice.Upload.isEmpty());
    alice.Send(QStringLiteral("UPDATEFILE;ENDFILEMOD;"));
    ASSERT_TRUE(vdktest::waitFor([&] { return alice.Statuses.contains(vdknet::status::Uploaded); }));

    // Everything of both is on the server once this program's next poll merged and sent it.
    const QStringList all = QStringList{QStringLiteral("From Alice"), phraseName, QStringLiteral("Ticket")};
    TServedCopy served;
    EXPECT_TRUE(vdktest::waitFor([&] {
        served = ReadServed(server.File(), scratch);
        return served.Ticket == 21 && QStringList(all).size() == served.Names.size() && !file->Merge().Unsynced();
    })) << served.Names.join(',').toStdString() << " ticket " << served.Ticket;
    QStringList sortedAll = all;
    sortedAll.sort();
    EXPECT_EQ(served.Names, sortedAll);
    EXPECT_EQ(Names(file->RootFolder()), sortedAll);
    const int lost = (21 - served.Ticket) + int(sortedAll.size()) - int(served.Names.size());
    std::printf("team-counter-lost %d\n", lost);
    EXPECT_EQ(lost, 0);

    // Every number once, in order.
    QStringList expected;
    for (int i = 1; i <= 20; ++i)
        expected << QString::number(i);
    EXPECT_EQ(HandedOut(f), expected);
    EXPECT_FALSE(f.StatusLine().contains(QLatin1String("alice"))) << f.StatusLine().toStdString();
}

// Both members work while the server is down. When it is back, each one's
// changes are merged with the other's and on the server within a poll of
// their next attempt to connect.
TEST(TeamProgram, ChangesMadeWhileTheServerWasDownReachItSoonAfterItIsBack)
{
    TTeamProgram f(new TFakeTrayBackend);
    TServerProgram server(f.Dir);
    ASSERT_TRUE(server.Start());
    TCustomVdkFile* mine = f.OpenServerFile(server.Port());
    ASSERT_NE(mine, nullptr);
    ASSERT_TRUE(vdktest::waitFor([&] { return NetStore(*mine).FullyConnected() && !mine->IsReadOnly(); }));
    f.Program.MainWindow().OkBtnAction(false);
    ASSERT_TRUE(mine->BeginChanges(false));
    mine->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Start"), QString(), true);
    ASSERT_TRUE(mine->AcceptChanges(false, true));
    mine->EndChanges();
    ASSERT_TRUE(vdktest::waitFor([&] { return !mine->Merge().Unsynced(); }));

    // The other member's program names the server otherwise, and so keeps a cache copy of its own.
    TFakeRoot otherLibrary;
    TFilePtr theirs(new TVdkFile(&otherLibrary, nullptr, &otherLibrary, QString(), QString()));
    theirs->SetLocation(QStringLiteral("localhost:%1").arg(server.Port()), vdkft::Network, true);
    ASSERT_TRUE(vdktest::waitFor([&] {
        return NetStore(*theirs).FullyConnected() && Names(theirs.get()->RootFolder()) == QStringList{QStringLiteral("Start")};
    }));

    server.Stop();
    ASSERT_TRUE(vdktest::waitFor([&] { return !NetStore(*mine).Connected() && !NetStore(*theirs).Connected(); }));
    const auto edit = [](TCustomVdkFile& file, const QString& name) {
        EXPECT_TRUE(file.BeginChanges(false));
        file.RootFolder()->Add(vdkdt::Folder, name, QString(), true);
        file.AcceptChanges(false, true);
        file.EndChanges();
        EXPECT_TRUE(file.Merge().Unsynced());
    };
    edit(*mine, QStringLiteral("Mine"));
    edit(*theirs, QStringLiteral("Theirs"));
    // The status line and the file's information box say why the file is not connected.
    const QString refused = Translator().TranslateStr(5755);
    EXPECT_TRUE(vdktest::waitFor([&] { return f.StatusLine().contains(refused); })) << f.StatusLine().toStdString();
    f.Program.MainWindow().OpenMain();
    f.Program.PhraseEditor()->SelectItem(mine->RootFolder());
    EXPECT_TRUE(vdktest::waitFor([&] {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* label = qobject_cast<QLabel*>(widget);
                label && label->objectName() == QLatin1String("InfoText") && label->text().contains(refused))
                return true;
        return false;
    }));
    f.Program.MainWindow().OkBtnAction(false);

    ASSERT_TRUE(server.Start());
    QElapsedTimer sinceBack;
    sinceBack.start();
    // The longest either waits before its next attempt, and a few polls.
    const int bound = std::max(NetStore(*mine).RetryMs(), NetStore(*theirs).RetryMs()) + (4 * 100 + 1500) * vdktest::kSlowdown;
    const QStringList all{QStringLiteral("Mine"), QStringLiteral("Start"), QStringLiteral("Theirs")};
    const QString scratch = f.Dir.file(QStringLiteral("scratch.vkp"));
    ASSERT_TRUE(vdktest::waitFor([&] {
        return ReadServed(server.File(), scratch).Names == all && !mine->Merge().Unsynced() && !theirs->Merge().Unsynced();
    })) << ReadServed(server.File(), scratch).Names.join(',').toStdString();
    EXPECT_LE(sinceBack.elapsed(), bound);
    ASSERT_TRUE(vdktest::waitFor([&] { return Names(mine->RootFolder()) == all && Names(theirs.get()->RootFolder()) == all; }));
    EXPECT_FALSE(f.StatusLine().contains(Translator().TranslateStr(5755)));
    theirs.reset();
}

// Without a tray icon the member whose save waits for another member's edit
// still hears who edits: the status line says it, and a balloon shows in the
// screen's corner.
TEST(TeamProgram, WithoutATrayTheWaitingMemberIsToldWhoEdits)
{
    auto* tray = new TFakeTrayBackend;
    tray->Available = false;
    TTeamProgram f(tray);
    ASSERT_FALSE(tray->Shown);
    TServerProgram server(f.Dir);
    ASSERT_TRUE(server.Start());
    TCustomVdkFile* file = f.OpenServerFile(server.Port());
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(vdktest::waitFor([&] { return NetStore(*file).FullyConnected() && !file->IsReadOnly(); }));
    f.Program.MainWindow().OkBtnAction(false);

    TOtherMember alice;
    const auto client = Join(alice, server.Port(), QStringLiteral("alice"));
    ASSERT_TRUE(vdktest::waitFor([&] { return alice.Version > 0; }));
    ASSERT_TRUE(vdktest::waitFor([&] { return AskLock(alice); }));
    ASSERT_TRUE(vdktest::waitFor([&] { return NetStore(*file).Busy(); }));

    f.Program.MainWindow().OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    editor->SelectItem(file->RootFolder());
    ASSERT_NE(editor->NewItem(vdkdt::Phrase, 1001), nullptr);
    f.Program.MainWindow().OkBtnAction(false);
    const QString waiting = Translator().TranslateStr(5758).replace(QLatin1String("%s"), QLatin1String("alice"));
    ASSERT_TRUE(vdktest::waitFor([&] { return f.StatusLine() == waiting; })) << f.StatusLine().toStdString();
    ASSERT_FALSE(tray->Balloons.isEmpty());
    EXPECT_EQ(tray->Balloons.last().Text, waiting);

    alice.Send(QStringLiteral("ENDFILEMOD;"));
    EXPECT_TRUE(vdktest::waitFor([&] { return !file->Merge().Unsynced() && f.StatusLine() != waiting; }));
}

// The editor stays open while the server goes and comes back: showing the
// file takes no lock, so the other member edits and saves at once; the lock
// is taken when this member changes something and given back once it is sent.
TEST(TeamProgram, AnOpenEditorHoldsTheLockOnlyWhileTheMemberChangesSomething)
{
    TTeamProgram f(new TFakeTrayBackend);
    TServerProgram server(f.Dir);
    ASSERT_TRUE(server.Start());
    TCustomVdkFile* file = f.OpenServerFile(server.Port());
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(vdktest::waitFor([&] { return NetStore(*file).FullyConnected() && !file->IsReadOnly(); }));
    // The new file is saved with OK; the editor opens again and only shows it.
    f.Program.MainWindow().OkBtnAction(false);
    ASSERT_TRUE(vdktest::waitFor([&] { return !file->Merge().Unsynced(); }));
    f.Program.MainWindow().OpenMain();
    ASSERT_TRUE(file->Editing());
    ASSERT_FALSE(file->Modified());
    server.Stop();
    ASSERT_TRUE(vdktest::waitFor([&] { return !NetStore(*file).Connected(); }));
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(vdktest::waitFor([&] { return NetStore(*file).FullyConnected(); }));

    TOtherMember alice;
    const auto client = Join(alice, server.Port(), QStringLiteral("alice"));
    ASSERT_TRUE(vdktest::waitFor([&] { return alice.Version > 0; }));
    EXPECT_TRUE(AskLock(alice)) << "an editor that only shows the file holds no lock";
    ASSERT_TRUE(vdktest::waitFor([&] { return NetStore(*file).Busy(); }));
    alice.Send(QStringLiteral("ENDFILEMOD;"));
    ASSERT_TRUE(vdktest::waitFor([&] { return !NetStore(*file).Busy(); }));

    // A change in the open editor: the others see who edits until it is sent.
    TPhraseEditor* editor = f.Program.PhraseEditor();
    editor->SelectItem(file->RootFolder());
    ASSERT_NE(editor->NewItem(vdkdt::Phrase, 1001), nullptr);
    ASSERT_TRUE(file->Modified());
    ASSERT_TRUE(vdktest::waitFor([&] { return alice.OtherEdits; }));
    EXPECT_FALSE(AskLock(alice));
    f.Program.MainWindow().OkBtnAction(false);
    ASSERT_TRUE(vdktest::waitFor([&] { return !file->Merge().Unsynced() && !alice.OtherEdits; }));
    EXPECT_TRUE(AskLock(alice));
}

// A server with a password, without TLS: the warning that the connection is
// not encrypted comes before the password is typed, and after a wrong one the
// box says so.
TEST(TeamProgram, APasswordIsAskedAfterThePlainConnectionWarningAndAWrongOneIsSaid)
{
    TTeamProgram f(new TFakeTrayBackend);
    f.Program.MainWindow().Settings().SetRetryPass(50);
    TServerProgram server(f.Dir, QStringLiteral("password=%1\n").arg(HashServerPassword(QStringLiteral("team secret"))));
    ASSERT_TRUE(server.Start());
    const int before = int(f.Dialogs.Calls().size());
    TCustomVdkFile* file = f.OpenServerFile(server.Port(), {TFakeDialogAnswer::Button(vdkdlg::IDYES),
                                                            TFakeDialogAnswer::Ok(QStringLiteral("guess")),
                                                            TFakeDialogAnswer::Ok(QStringLiteral("team secret"))});
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(vdktest::waitFor([&] { return NetStore(*file).FullyConnected(); }));
    QStringList asked;
    for (const TFakeDialogCall& call : f.Dialogs.Calls().mid(before + 1))
        asked << call.Kind + QLatin1Char(':') + call.Text;
    const QString location = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    const auto with = [&](int n) { return Translator().TranslateStr(n).replace(QLatin1String("%s"), location); };
    EXPECT_EQ(asked, (QStringList{QStringLiteral("MessageBox:") + with(4601), QStringLiteral("Password:") + with(4600),
                                  QStringLiteral("Password:") + with(5761)}))
        << asked.join(QLatin1Char('\n')).toStdString();
}

// A new server file is empty: the Insert menu offers new phrases and folders
// once its (empty) content has arrived, as the tree's menu does.
TEST(TeamProgram, AFreshServerFileOffersNewPhrasesAndFolders)
{
    TTeamProgram f(new TFakeTrayBackend);
    TServerProgram server(f.Dir);
    ASSERT_TRUE(server.Start());
    TCustomVdkFile* file = f.OpenServerFile(server.Port());
    ASSERT_NE(file, nullptr);
    TPhraseEditor* editor = f.Program.PhraseEditor();
    editor->SelectItem(file->RootFolder());
    ASSERT_TRUE(vdktest::waitFor([&] { return NetStore(*file).FullyConnected() && !file->IsReadOnly(); }));
    for (const char* name : {"NewPhraseAct", "NewFolderAct"}) {
        SCOPED_TRACE(name);
        QAction* action = nullptr;
        for (QAction* a : editor->findChildren<QAction*>())
            if (a->objectName() == QLatin1String(name))
                action = a;
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(vdktest::waitFor([&] { return action->isEnabled(); }));
    }
}

// While this member types into the open editor, another member saves: what
// was typed and not applied stays in the editor, her change arrives too, and
// OK sends both. When both changed the same phrase, both versions stay.
TEST(TeamProgram, AnotherMembersSaveKeepsWhatThisMemberTypedInTheEditor)
{
    TTeamProgram f(new TFakeTrayBackend);
    TServerProgram server(f.Dir);
    ASSERT_TRUE(server.Start());
    TCustomVdkFile* file = f.OpenServerFile(server.Port());
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(vdktest::waitFor([&] { return NetStore(*file).FullyConnected() && !file->IsReadOnly(); }));
    TPhraseEditor* editor = f.Program.PhraseEditor();
    editor->SelectItem(file->RootFolder());
    TCustomVdkData* mine = editor->NewItem(vdkdt::Phrase, 1001);
    ASSERT_NE(mine, nullptr);
    editor->SelectItem(file->RootFolder());
    mine->SetDescription(QStringLiteral("mine"));
    f.Program.MainWindow().OkBtnAction(false);
    const QString scratch = f.Dir.file(QStringLiteral("scratch.vkp"));
    ASSERT_TRUE(vdktest::waitFor([&] { return ReadServed(server.File(), scratch).Names == QStringList{QStringLiteral("mine")}; }));

    // This member selects the phrase and types, without applying it.
    f.Program.MainWindow().OpenMain();
    editor = f.Program.PhraseEditor();
    file = nullptr;
    for (TCustomVdkData* d : f.Program.Library().FileList())
        if (auto* g = vdk::FileAt(d); g && g->VdkFileType() == vdkft::Network)
            file = g;
    ASSERT_NE(file, nullptr);
    editor->SelectItem(file->RootFolder()->Child(0));
    TEditorFrame* frame = f.Program.DataFrames()->Frame(vdkdt::Phrase);
    auto* memo = frame->findChild<QPlainTextEdit*>(QStringLiteral("Memo"));
    ASSERT_NE(memo, nullptr);
    QTest::keyClicks(memo, QStringLiteral("typed here"));

    // Alice adds a folder and saves.
    TOtherMember alice;
    const auto client = Join(alice, server.Port(), QStringLiteral("alice"));
    ASSERT_TRUE(vdktest::waitFor([&] { return alice.Version > 0; }));
    alice.Upload = AlicesCopy(server.File(), f.Dir.file(QStringLiteral("alices.vkp")));
    ASSERT_FALSE(alice.Upload.isEmpty());
    ASSERT_TRUE(AskLock(alice));
    alice.Send(QStringLiteral("UPDATEFILE;ENDFILEMOD;"));
    ASSERT_TRUE(vdktest::waitFor([&] { return alice.Statuses.contains(vdknet::status::Uploaded); }));
    const QStringList both{QStringLiteral("From Alice"), QStringLiteral("mine")};
    ASSERT_TRUE(vdktest::waitFor([&] { return Names(file->RootFolder()) == both; })) << Names(file->RootFolder()).join(',').toStdString();

    // What was typed is still there, and OK sends it with Alice's folder.
    EXPECT_TRUE(memo->toPlainText().contains(QStringLiteral("typed here"))) << memo->toPlainText().toStdString();
    f.Program.MainWindow().OkBtnAction(false);
    TServedCopy served;
    EXPECT_TRUE(vdktest::waitFor([&] {
        served = ReadServed(server.File(), scratch);
        return served.Names == both && !file->Merge().Unsynced();
    })) << served.Names.join(',').toStdString();
    TCustomVdkData* phrase = nullptr;
    for (int i = 0; i < file->RootFolder()->Count(); ++i)
        if (file->RootFolder()->Child(i)->Description() == QLatin1String("mine"))
            phrase = file->RootFolder()->Child(i);
    ASSERT_NE(phrase, nullptr);
    EXPECT_EQ(static_cast<TVdkPhrase*>(phrase)->PlainText(), QStringLiteral("typed here"));

    // Both change the same phrase: this member in the editor, Alice in her
    // copy. Both versions stay.
    f.Program.MainWindow().OpenMain();
    editor = f.Program.PhraseEditor();
    editor->SelectItem(phrase);
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, QStringLiteral(" again"));
    ASSERT_TRUE(vdktest::waitFor([&] { return alice.Version > 0 && !alice.OtherEdits; }));
    alice.Upload = AlicesCopy(server.File(), f.Dir.file(QStringLiteral("alices.vkp")), [](TCustomVdkFolder* root) {
        for (int i = 0; i < root->Count(); ++i)
            if (auto* p = dynamic_cast<TVdkPhrase*>(root->Child(i)))
                p->SetDataStream(QStringLiteral("from Alice"), QString(), QString(), nullptr, nullptr, QString(), QString());
    });
    alice.Statuses.clear();
    ASSERT_TRUE(AskLock(alice));
    alice.Send(QStringLiteral("UPDATEFILE;ENDFILEMOD;"));
    ASSERT_TRUE(vdktest::waitFor([&] { return alice.Statuses.contains(vdknet::status::Uploaded); }));
    const auto texts = [&] {
        QStringList all;
        for (int i = 0; i < file->RootFolder()->Count(); ++i)
            if (auto* p = dynamic_cast<TVdkPhrase*>(file->RootFolder()->Child(i)))
                all << p->PlainText();
        all.sort();
        return all;
    };
    ASSERT_TRUE(vdktest::waitFor([&] { return texts().contains(QStringLiteral("from Alice")); })) << texts().join(',').toStdString();
    f.Program.MainWindow().OkBtnAction(false);
    EXPECT_TRUE(vdktest::waitFor([&] {
        return texts() == QStringList{QStringLiteral("from Alice"), QStringLiteral("typed here again")} && !file->Merge().Unsynced()
               && ReadServed(server.File(), scratch).Names.size() == 3;
    })) << texts().join(',').toStdString() << " / " << ReadServed(server.File(), scratch).Names.join(',').toStdString();
}
