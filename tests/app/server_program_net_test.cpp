// A phrase file on a phrase server as the user meets it in the program's own
// wiring over the fake desktop: opened from File > New > Phrase server, edited
// and saved to the server, shown busy while another user edits, and following
// that user's upload.
#include "app/ProgramWiring.h"

#include "controls/StdSpinEdit.h"
#include "controls/VdkDialogs.h"
#include "core/Translator.h"
#include "data/VdkPhrase.h"
#include "server/PhraseClient.h"
#include "server/PhraseServer.h"
#include "shell/NetworkDiscovery.h"
#include "shell/Settings.h"
#include "shell/VdkMWnd4.h"
#include "storage/CustomVdkFile.h"
#include "storage/NetworkPhraseStore.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"
#include "tree/PhraseEditor.h"

#include "../storage/FakeRoot.h"
#include "ProgramFixture.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QFile>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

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
    return names;
}

// Another user's program, reduced to its connection: it edits when told to,
// and uploads what it is handed.
class TOtherUser : public vdknet::IClientLink {
public:
    QString Queue;
    QByteArray Upload;
    QString TakeCommands() override
    {
        QString taken;
        taken.swap(Queue);
        fEvent.Reset();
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
    qint64 Version = 0;
    QString Password(bool) override { return {}; }
    void KeepPassword(const QString&) override {}
    bool AllowPlainPassword() override { return false; }
    void SetIdentity(const QString&) override {}
    void SetBusyUser(const QString&) override {}
    QString OwnPath() override { return {}; }
    bool PathAllowed(const QString&) override { return false; }
    void Log(const QString&) override {}
    void Status(int code, qint64, qint64, const QString&) override { Statuses << code; }
    void Send(const QString& commands)
    {
        Queue += commands;
        fEvent.Set();
    }
    QList<int> Statuses;
    vdknet::TManualEvent fEvent;
};

struct TFileDeleter {
    void operator()(TCustomVdkFile* f) const { TCustomVdkData::Free(f->RootFolder()); }
};

} // namespace

TEST(ProgramServerFiles, ATeamSharesOneFileThroughThePhraseServer)
{
    TProgramOnTempFolders f;
    TServerConfig config;
    config.Port = 0;
    config.FilePath = f.Dir.file(QStringLiteral("team.vkp"));
    config.LogFile = f.Dir.file(QStringLiteral("server.log"));
    TPhraseServer server(config);
    QString error;
    ASSERT_TRUE(server.Start(error)) << error.toStdString();

    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    QAction* open = FindAction(editor->FileMenu, QStringLiteral("NewNetworkFileAct"));
    ASSERT_NE(open, nullptr);
    f.Dialogs.Script(TFakeDialogAnswer::Ok(QStringLiteral("127.0.0.1:%1").arg(server.Port())));
    open->trigger();

    TCustomVdkFile* file = nullptr;
    for (TCustomVdkData* d : f.Program.Library().FileList())
        if (auto* candidate = vdk::FileAt(d); candidate && candidate->VdkFileType() == vdkft::Network)
            file = candidate;
    ASSERT_NE(file, nullptr);
    auto& store = dynamic_cast<TNetworkPhraseStore&>(file->Store());
    ASSERT_TRUE(vdktest::waitFor([&] { return store.FullyConnected() && !file->IsReadOnly(); }));

    // The user adds a phrase and closes the editor with OK: the save took the
    // server's lock and gave it back, and the server holds the phrase.
    editor->SelectItem(file->RootFolder());
    TCustomVdkData* phrase = editor->NewItem(vdkdt::Phrase, 1001);
    ASSERT_NE(phrase, nullptr);
    const QStringList mine = Names(file->RootFolder());
    f.Program.MainWindow().OkBtnAction(false);
    ASSERT_TRUE(vdktest::waitFor([&] { return !server.Content().isEmpty() && server.LockHolder().isEmpty(); }));

    // Another user edits: the program says who.
    TOtherUser bob;
    vdknet::TClientSettings settings;
    settings.Host = QStringLiteral("127.0.0.1");
    settings.Port = server.Port();
    settings.ClientVersion = QStringLiteral("9.1.0");
    settings.Seat = QStringLiteral("bob");
    settings.Timing.WaitTimeout = 30;
    vdknet::TPhraseClient bobsClient(settings, bob, bob.fEvent);
    bob.Send(QStringLiteral("TRYFILEMOD;"));
    ASSERT_TRUE(vdktest::waitFor([&] { return server.LockHolder() == QLatin1String("bob"); }));
    ASSERT_TRUE(vdktest::waitFor([&] { return store.Busy(); }));
    EXPECT_TRUE(f.Program.MainWindow().GetStatusText().contains(QLatin1String("bob")))
        << f.Program.MainWindow().GetStatusText().toStdString();

    // Bob's upload reaches the program on its next poll, and his lock ends.
    {
        std::unique_ptr<TCustomVdkFile, TFileDeleter> own(new TVdkFile(nullptr, nullptr, nullptr, QString(), QString()));
        const QString path = f.Dir.file(QStringLiteral("bobs.vkp"));
        QFile::copy(config.FilePath, path);
        own->SetLocation(path, vdkft::Local, true);
        ASSERT_EQ(Names(own.get()->RootFolder()), mine);
        own->BeginChanges(false);
        own->RootFolder()->Add(vdkdt::Folder, QStringLiteral("From Bob"), QString(), true);
        ASSERT_TRUE(own->AcceptChanges(false, true));
        own->EndChanges();
        QFile saved(path);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        bob.Upload = saved.readAll();
    }
    bob.Send(QStringLiteral("UPDATEFILE;ENDFILEMOD;"));
    ASSERT_TRUE(vdktest::waitFor([&] { return Names(file->RootFolder()).contains(QStringLiteral("From Bob")); }));
    ASSERT_TRUE(vdktest::waitFor([&] { return !store.Busy(); }));
    EXPECT_EQ(Names(file->RootFolder()), mine + QStringList{QStringLiteral("From Bob")});
}

// A phrase added by another member of the team, in a program of their own,
// expands in this program after its next poll of the server.
TEST(ProgramServerFiles, APhraseAddedOnOneClientExpandsOnTheOther)
{
    TProgramOnTempFolders f;
    TServerConfig config;
    config.Port = 0;
    config.FilePath = f.Dir.file(QStringLiteral("team.vkp"));
    config.LogFile = f.Dir.file(QStringLiteral("server.log"));
    TPhraseServer server(config);
    QString error;
    ASSERT_TRUE(server.Start(error)) << error.toStdString();

    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    QAction* open = FindAction(editor->FileMenu, QStringLiteral("NewNetworkFileAct"));
    ASSERT_NE(open, nullptr);
    const QString location = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    f.Dialogs.Script(TFakeDialogAnswer::Ok(location));
    open->trigger();
    TCustomVdkFile* here = nullptr;
    for (TCustomVdkData* d : f.Program.Library().FileList())
        if (auto* candidate = vdk::FileAt(d); candidate && candidate->VdkFileType() == vdkft::Network)
            here = candidate;
    ASSERT_NE(here, nullptr);
    ASSERT_TRUE(vdktest::waitFor([&] {
        return dynamic_cast<TNetworkPhraseStore&>(here->Store()).FullyConnected() && !here->IsReadOnly();
    }));

    // The phrase editor closes: this program gives the edit lock back.
    f.Program.MainWindow().OkBtnAction(false);

    // The other member's program: its own library, its own connection.
    TFakeRoot otherLibrary;
    std::unique_ptr<TCustomVdkFile, TFileDeleter> there(
        new TVdkFile(&otherLibrary, nullptr, &otherLibrary, QString(), QString()));
    there->SetLocation(location, vdkft::Network, true);
    ASSERT_TRUE(vdktest::waitFor([&] {
        return dynamic_cast<TNetworkPhraseStore&>(there->Store()).FullyConnected() && !there->IsReadOnly();
    }));
    ASSERT_TRUE(vdktest::waitFor([&] { return server.LockHolder().isEmpty(); })) << server.LockHolder().toStdString();
    // The other member hears that the file is free at its next poll.
    ASSERT_TRUE(vdktest::waitFor([&] { return !dynamic_cast<TNetworkPhraseStore&>(there->Store()).Busy(); }))
        << dynamic_cast<TNetworkPhraseStore&>(there->Store()).BusyUser().toStdString();
    ASSERT_TRUE(there->BeginChanges(false)) << server.LockHolder().toStdString();
    auto* phrase = static_cast<TVdkPhrase*>(there->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("tgr"), QString(), true));
    ASSERT_NE(phrase, nullptr);
    phrase->SetDataStream(QStringLiteral("greetings from the team"), QString(), QString(), nullptr, nullptr, QString(),
                          QString());
    phrase->SetPasteType(1);
    phrase->SetAutotext(QStringLiteral("tgr"));
    ASSERT_TRUE(there->AcceptChanges(false, true)) << there->LastError().toStdString();
    there->EndChanges();

    ASSERT_TRUE(vdktest::waitFor([&] { return Names(here->RootFolder()).contains(QStringLiteral("tgr")); }));
    f.Platform.Type(QStringLiteral("tgr "));
    ASSERT_TRUE(vdktest::waitFor([&] { return f.Platform.Sink().TypedText().endsWith("greetings from the team "); }))
        << qPrintable(f.Platform.Sink().Events.join(", "));
    there.reset();
    f.Program.Stop();
}

namespace {

// A server the search found is offered; after the user's yes the library has
// a phrase file on it, connected, and the search stops.
TEST(ProgramServerFiles, AFoundServerBecomesAFileOnlyAfterTheUsersYes)
{
    TProgramOnTempFolders f;
    TServerConfig config;
    config.Port = 0;
    config.FilePath = f.Dir.file(QStringLiteral("team.vkp"));
    config.LogFile = f.Dir.file(QStringLiteral("server.log"));
    TPhraseServer server(config);
    QString error;
    ASSERT_TRUE(server.Start(error)) << error.toStdString();
    ASSERT_TRUE(f.Program.Start(f.Input));
    TNetworkDiscovery* discovery = f.Program.Discovery();
    ASSERT_NE(discovery, nullptr) << "networking is on by default";
    ASSERT_NE(discovery->Scanner(), nullptr);
    EXPECT_TRUE(discovery->Scanner()->Wanted());
    const auto networkFile = [&]() -> TCustomVdkFile* {
        for (TCustomVdkData* d : f.Program.Library().FileList())
            if (auto* file = vdk::FileAt(d); file && file->VdkFileType() == vdkft::Network)
                return file;
        return nullptr;
    };
    const QString where = QStringLiteral("127.0.0.1:%1").arg(server.Port());

    // No: nothing is added, and the server is not offered again.
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrNo));
    discovery->DoUDPServerFound(where);
    ASSERT_TRUE(vdktest::waitFor([&] { return !discovery->TestConnect(); }));
    ASSERT_EQ(f.Dialogs.Calls().size(), 1);
    EXPECT_EQ(f.Dialogs.Calls()[0].Text,
              Translator().TranslateStr(991).replace(QLatin1String("%s, port %s"),
                                                     QStringLiteral("127.0.0.1, port %1").arg(server.Port())));
    EXPECT_EQ(networkFile(), nullptr);
    discovery->DoUDPServerFound(where);
    ASSERT_TRUE(vdktest::waitFor([&] { return !discovery->TestConnect(); }));
    EXPECT_EQ(f.Dialogs.Calls().size(), 1);

    // Yes to another answer of the same server (under another address).
    DialogState().FoundServerList.clear();
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrYes));
    discovery->DoUDPServerFound(QStringLiteral("127.0.0.2,127.0.0.1:%1").arg(server.Port()));
    ASSERT_TRUE(vdktest::waitFor([&] { return !discovery->TestConnect(); }));
    TCustomVdkFile* file = networkFile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->KindLocation(vdkft::Network), where);
    auto& store = dynamic_cast<TNetworkPhraseStore&>(file->Store());
    ASSERT_TRUE(vdktest::waitFor([&] { return store.FullyConnected(); }));
    EXPECT_FALSE(discovery->Scanner()->Wanted()) << "the library has its server file";
    f.Program.Stop();
}

} // namespace

namespace {

// File > New > Phrase server with "auto" makes a file that waits for the
// search. A found server that does not name itself as the file's known server
// is the user's choice (No: the file stops waiting and nothing is sent to
// that server); the known server is taken without a question.
TEST(ProgramServerFiles, AWaitingFileTakesAFoundServerOnlyWhenItIsKnownOrTheUserAgrees)
{
    TProgramOnTempFolders f;
    TServerConfig config;
    config.Port = 0;
    config.FilePath = f.Dir.file(QStringLiteral("team.vkp"));
    config.LogFile = f.Dir.file(QStringLiteral("server.log"));
    config.Identity = QStringLiteral("team.server");
    TPhraseServer server(config);
    QString error;
    ASSERT_TRUE(server.Start(error)) << error.toStdString();
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    QAction* add = FindAction(editor->FileMenu, QStringLiteral("NewNetworkFileAct"));
    ASSERT_NE(add, nullptr);
    f.Dialogs.Script(TFakeDialogAnswer::Ok(QStringLiteral("auto")));
    add->trigger();

    TCustomVdkFile* file = nullptr;
    for (TCustomVdkData* d : f.Program.Library().FileList())
        if (auto* candidate = vdk::FileAt(d); candidate && candidate->VdkFileType() == vdkft::Network)
            file = candidate;
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->KindLocation(vdkft::Network).isEmpty());
    EXPECT_EQ(f.Program.Library().WaitList(), QList<TCustomVdkFile*>{file});
    TNetworkDiscovery* discovery = f.Program.Discovery();
    ASSERT_NE(discovery, nullptr);
    EXPECT_TRUE(discovery->Scanner()->Wanted()) << "a file waits";
    const QString where = QStringLiteral("127.0.0.1:%1").arg(server.Port());

    // Unknown to the file: asked; No leaves the server unused.
    const qsizetype before = f.Dialogs.Calls().size();
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDNO));
    discovery->DoUDPServerFound(where);
    ASSERT_TRUE(vdktest::waitFor([&] { return !discovery->TestConnect(); }));
    ASSERT_EQ(f.Dialogs.Calls().size(), before + 1);
    EXPECT_EQ(f.Dialogs.Calls().last().Caption, Translator().TranslateStr(5361));
    EXPECT_TRUE(f.Dialogs.Calls().last().Text.contains(file->RootFolder()->Description()));
    EXPECT_TRUE(file->KindLocation(vdkft::Network).isEmpty());
    EXPECT_FALSE(file->DoUDP());
    EXPECT_TRUE(f.Program.Library().WaitList().isEmpty());
    EXPECT_TRUE(vdktest::waitFor([&] { return server.ConnectionCount() == 0; })) << "only the probe came, and went";

    // The server the file knows: taken without a question, and connected.
    file->SetServerHWID(ServerIdentityName(QStringLiteral("team.server")));
    file->SetDoUDP(true);
    ASSERT_TRUE(vdktest::waitFor([&] { return discovery->Scanner()->Wanted(); }));
    discovery->DoUDPServerFound(where);
    ASSERT_TRUE(vdktest::waitFor([&] { return !discovery->TestConnect(); }));
    EXPECT_EQ(f.Dialogs.Calls().size(), before + 1);
    EXPECT_EQ(file->KindLocation(vdkft::Network), where);
    auto& store = dynamic_cast<TNetworkPhraseStore&>(file->Store());
    ASSERT_TRUE(vdktest::waitFor([&] { return store.FullyConnected(); }));
    EXPECT_TRUE(f.Program.Library().WaitList().isEmpty());
    EXPECT_FALSE(discovery->Scanner()->Wanted());
    f.Program.Stop();
}

} // namespace

namespace {

// The network settings take effect when the options close with OK: the search
// for servers asks on the new ports at once, the statistics and the update
// check are locked while a server file is open, and switching networking off
// ends the search without asking for a restart.
TEST(ProgramServerFiles, NetworkOptionsApplyOnOkWithoutARestart)
{
    TProgramOnTempFolders f;
    TServerConfig config;
    config.Port = 0;
    config.FilePath = f.Dir.file(QStringLiteral("team.vkp"));
    config.LogFile = f.Dir.file(QStringLiteral("server.log"));
    TPhraseServer server(config);
    QString error;
    ASSERT_TRUE(server.Start(error)) << error.toStdString();
    QUdpSocket serverPort;
    ASSERT_TRUE(serverPort.bind(QHostAddress::LocalHost, 0));
    quint16 listenPort = 0;
    {
        QUdpSocket free;
        ASSERT_TRUE(free.bind(QHostAddress::LocalHost, 0));
        listenPort = free.localPort();
    }
    ASSERT_TRUE(f.Program.Start(f.Input));
    ASSERT_NE(f.Program.Discovery(), nullptr);
    // An update service is named, so that only the server file decides whether its check is offered.
    f.Program.MainWindow().Settings().SetValue(TCfgId::UpdateServer, QStringLiteral("https://updates.example/"));

    const auto options = [&](const std::function<void(QDialog*)>& fill) {
        TFakeDialogAnswer ok = TFakeDialogAnswer::Button(vdkdlg::mrOk);
        ok.Fill = fill;
        f.Dialogs.Script(ok);
        f.Program.MainWindow().OpenSettings(-1, -1);
        EXPECT_EQ(f.Dialogs.UnansweredCount(), 0);
    };
    const auto enabled = [](QDialog* d, const char* name) {
        auto* w = d->findChild<QWidget*>(QLatin1String(name));
        return w && w->isEnabled();
    };
    bool statsEnabled = false, checkEnabled = false;
    options([&](QDialog* d) {
        d->findChild<TStdSpinEdit*>(QStringLiteral("UDPEdit"))->SetPosition(listenPort);
        d->findChild<TStdSpinEdit*>(QStringLiteral("sUDPEdit"))->SetPosition(serverPort.localPort());
        statsEnabled = enabled(d, "DoStatsCheck");
        checkEnabled = enabled(d, "CheckBtn");
    });
    EXPECT_TRUE(statsEnabled);
    EXPECT_TRUE(checkEnabled);
    ASSERT_TRUE(vdktest::waitFor([&] { return serverPort.hasPendingDatagrams(); })) << "no question on the new port";
    const QNetworkDatagram question = serverPort.receiveDatagram();
    EXPECT_EQ(question.data(), QByteArray("where_are_you:") + QByteArray::number(listenPort));
    EXPECT_EQ(question.senderPort(), listenPort);

    // A server file open: the statistics switch and the update check are locked.
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrYes));
    TNetworkDiscovery* discovery = f.Program.Discovery();
    ASSERT_NE(discovery, nullptr);
    discovery->DoUDPServerFound(QStringLiteral("127.0.0.1:%1").arg(server.Port()));
    ASSERT_TRUE(vdktest::waitFor([&] { return !discovery->TestConnect(); }));
    ASSERT_EQ(f.Program.NetworkCount(), 1);
    options([&](QDialog* d) {
        statsEnabled = enabled(d, "DoStatsCheck");
        checkEnabled = enabled(d, "CheckBtn");
        d->findChild<QAbstractButton*>(QStringLiteral("DoNetworkCheck"))->click();
    });
    EXPECT_FALSE(statsEnabled);
    EXPECT_FALSE(checkEnabled);
    EXPECT_FALSE(f.Program.MainWindow().Settings().doNetwork());
    EXPECT_EQ(f.Program.Discovery(), nullptr) << "the search ends with networking";
    for (const TFakeDialogCall& call : f.Dialogs.Calls())
        EXPECT_NE(call.Text, Translator().TranslateStr(826));
    f.Program.Stop();
}

} // namespace
