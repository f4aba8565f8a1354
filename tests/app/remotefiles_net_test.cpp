// Phrase files at a web address and on an FTP server as the user reaches them:
// File > New of those kinds in the program's own wiring over the fake
// desktop, against loopback servers started by the test.
#include "app/PopupWiring.h"
#include "app/ProgramWiring.h"

#include "controls/DialogRules.h"
#include "controls/FakeTrayBackend.h"
#include "controls/StdSpinEdit.h"
#include "controls/VdkDialogs.h"
#include "core/VirtualKeys.h"
#include "expansion/CursorPopup.h"
#include "core/Translator.h"
#include "data/VdkPhrase.h"
#include "platform/fake/FakeShellLauncher.h"
#include "storage/CustomVdkFile.h"
#include "storage/DropBox.h"
#include "storage/PhraseFileWatcher.h"
#include "shell/DropBoxFileDlg.h"
#include "shell/FTPFileDlg.h"
#include "shell/Settings.h"
#include "shell/VdkMWnd4.h"
#include "storage/RemoteTransfer.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"
#include "tree/PhraseEditor.h"

#include "../storage/FakeRoot.h"
#include "LoopbackServers.h"
#include "ProgramFixture.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <iostream>

namespace {

// No desktop keyring may answer here: the program then keeps the cloud token
// in its private file, which the cloud test checks, and a developer's own
// keyring never receives a test's token. Set before the program first asks
// for the session bus.
const bool kNoKeyring = [] {
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vdk-test-no-bus");
    return true;
}();

struct TRemoteProgram : TProgramOnTempFolders {
    TFakeTrayBackend* Tray;
    TPhraseEditor* Editor = nullptr;
    vdktest::TestCA CA;

    explicit TRemoteProgram(TFakeTrayBackend* tray = new TFakeTrayBackend)
        : TProgramOnTempFolders(std::unique_ptr<TTrayBackend>(tray)), Tray(tray)
    {
    }

    void Open()
    {
        ASSERT_TRUE(CA.ok());
        vdkremote::SetExtraCAFile(CA.caFile());
        ASSERT_TRUE(Program.Start(Input));
        Program.MainWindow().OpenMain();
        Editor = Program.PhraseEditor();
        ASSERT_NE(Editor, nullptr);
    }
    ~TRemoteProgram() { vdkremote::SetExtraCAFile({}); }
    void Click(const char* name)
    {
        QAction* action = nullptr;
        for (QAction* a : Editor->FileMenu->findChildren<QAction*>() + Editor->findChildren<QAction*>())
            if (a->objectName() == QLatin1String(name))
                action = a;
        ASSERT_NE(action, nullptr) << name;
        // A row the menu does not offer cannot be clicked.
        ASSERT_TRUE(action->isEnabled()) << name;
        action->trigger();
    }
    TCustomVdkFile* FileOfKind(int kind)
    {
        for (TCustomVdkData* d : Program.Library().FileList())
            if (auto* f = vdk::FileAt(d); f && f->VdkFileType() == kind)
                return f;
        return nullptr;
    }
    // A phrase file of one phrase, as this program saves it.
    QByteArray PhraseFileWith(const QString& text) { return PhraseFileWith(QStringList{text}); }
    // A phrase file of these phrases in this order, as this program saves it.
    QByteArray PhraseFileWith(const QStringList& texts)
    {
        const QString path = Dir.file(QStringLiteral("made-%1.vkp").arg(++fMade));
        Dialogs.Script(TFakeDialogAnswer::Ok(path));
        Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
        Click("NewLocalFileAct");
        TCustomVdkFile* file = nullptr;
        for (TCustomVdkData* d : Program.Library().FileList())
            if (auto* f = vdk::FileAt(d); f && f->LocalLocation() == path)
                file = f;
        if (!file)
            return {};
        for (const QString& text : texts) {
            Editor->SelectItem(file->RootFolder());
            auto* phrase = static_cast<TVdkPhrase*>(Editor->NewItem(vdkdt::Phrase, 1001));
            phrase->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
            Program.MainWindow().OkBtnAction(true);
        }
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Adds a phrase to the file through the editor, as the user does.
    void AddPhrase(TCustomVdkFile* file, const QString& text)
    {
        Editor->SelectItem(file->RootFolder());
        auto* phrase = static_cast<TVdkPhrase*>(Editor->NewItem(vdkdt::Phrase, 1001));
        ASSERT_NE(phrase, nullptr);
        phrase->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
    }
    static QStringList Texts(TCustomVdkFile* file)
    {
        QStringList texts;
        for (int i = 0; file && i < file->RootFolder()->Count(); ++i)
            texts << static_cast<TVdkPhrase*>(file->RootFolder()->Child(i))->PlainText();
        texts.sort();
        return texts;
    }
    static QString FirstText(TCustomVdkFile* file)
    {
        return file && file->RootFolder()->Count() > 0 ? static_cast<TVdkPhrase*>(file->RootFolder()->Child(0))->PlainText() : QString();
    }

private:
    int fMade = 0;
};

bool CheckNow(TCustomVdkFile* file);

void Publish(const vdktest::TempDir& dir, const QString& name, const QByteArray& bytes, int secondsAhead)
{
    dir.write(name, bytes);
    QFile file(dir.file(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(secondsAhead), QFileDevice::FileModificationTime));
}

// The web server of the tests: serves Site over verified https.
struct TWebStandIn {
    vdktest::TempDir Site;
    vdktest::LoopbackServer Server;
    explicit TWebStandIn(const vdktest::TestCA& ca)
        : Server(QStringLiteral("web_standin.py"), {QStringLiteral("--root"), Site.path(), QStringLiteral("--cert"),
                                                    ca.certFile(), QStringLiteral("--key"), ca.keyFile()})
    {
    }
};

// The file of that kind in the program's library once it is loaded (and Ready
// holds for it); null when none comes.
TCustomVdkFile* LoadedFile(TProgramWiring& program, int kind, const std::function<bool(TCustomVdkFile*)>& ready = {})
{
    TCustomVdkFile* found = nullptr;
    const bool loaded = vdktest::waitFor([&] {
        found = nullptr;
        for (TCustomVdkData* d : program.Library().FileList())
            if (auto* g = vdk::FileAt(d); g && g->VdkFileType() == kind)
                found = g;
        return found && !found->Loading() && (!ready || ready(found));
    });
    return loaded ? found : nullptr;
}

TEST(RemoteFiles, WebAddressIsReadReadOnlyAndRefreshedWhenItChanges)
{
    TRemoteProgram f;
    ASSERT_NO_FATAL_FAILURE(f.Open());
    TWebStandIn web(f.CA);
    vdktest::TempDir& site = web.Site;
    vdktest::LoopbackServer& https = web.Server;
    ASSERT_TRUE(https.ok());
    ASSERT_NO_FATAL_FAILURE(Publish(site, QStringLiteral("team.vkp"), f.PhraseFileWith(QStringLiteral("published")), -60));
    const QByteArray republished = f.PhraseFileWith(QStringLiteral("republished"));
    const QByteArray third = f.PhraseFileWith(QStringLiteral("after the restart"));

    // A plain http address is not taken without the user's yes.
    const QString plain = QStringLiteral("http://%1/team.vkp").arg(https.hostPort());
    f.Dialogs.Script(TFakeDialogAnswer::Ok(plain));
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDNO));
    f.Click("NewURLFileAct");
    EXPECT_EQ(f.FileOfKind(vdkft::URL), nullptr);
    EXPECT_EQ(f.Dialogs.Calls().last().Text, vdkctl::FormatText(Translator().TranslateStr(4800), {plain}));

    f.Dialogs.Script(TFakeDialogAnswer::Ok(QStringLiteral("https://%1/team.vkp").arg(https.hostPort())));
    f.Click("NewURLFileAct");
    TCustomVdkFile* file = f.FileOfKind(vdkft::URL);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(vdktest::waitFor([&] { return !file->Loading() && f.FirstText(file) == QLatin1String("published"); }));
    EXPECT_TRUE(file->IsReadOnly());
    const qsizetype asked = f.Dialogs.Calls().size();

    // The site publishes a new version: the next check (the watcher's timer) loads it.
    ASSERT_NO_FATAL_FAILURE(Publish(site, QStringLiteral("team.vkp"), republished, 0));
    file->StartFileCheck();
    EXPECT_TRUE(vdktest::waitFor([&] {
        TCustomVdkFile* now = f.FileOfKind(vdkft::URL);
        return now && f.FirstText(now) == QLatin1String("republished");
    }));
    // The site answers with an error page: the file keeps what it has.
    QFile::remove(site.file(QStringLiteral("team.vkp")));
    file = f.FileOfKind(vdkft::URL);
    file->Load();
    EXPECT_EQ(f.FirstText(f.FileOfKind(vdkft::URL)), QStringLiteral("republished"));
    // Nothing of this asked the user anything.
    EXPECT_EQ(f.Dialogs.Calls().size(), asked);
    ASSERT_NO_FATAL_FAILURE(Publish(site, QStringLiteral("team.vkp"), republished, -30));
    f.Program.Stop();

    // After a restart a check that finds a newer version loads it.
    TProgramWiring again{f.Platform};
    ASSERT_TRUE(again.Start(f.Input));
    TCustomVdkFile* back = LoadedFile(again, vdkft::URL, [&](TCustomVdkFile* g) {
        return f.FirstText(g) == QLatin1String("republished");
    });
    ASSERT_NE(back, nullptr);
    ASSERT_NO_FATAL_FAILURE(Publish(site, QStringLiteral("team.vkp"), third, 30));
    ASSERT_TRUE(CheckNow(back));
    EXPECT_EQ(f.FirstText(back), QStringLiteral("after the restart"));
    again.Stop();
}

TEST(RemoteFiles, FtpFileIsMadeFilledAndSavedOnTheServer)
{
    TRemoteProgram f;
    ASSERT_NO_FATAL_FAILURE(f.Open());
    vdktest::TempDir root;
    vdktest::LoopbackServer ftp(QStringLiteral("ftp_standin.py"),
                                {QStringLiteral("--root"), root.path(), QStringLiteral("--user"), QStringLiteral("ann"),
                                 QStringLiteral("--password"), QStringLiteral("p@ss"), QStringLiteral("--cert"),
                                 f.CA.certFile(), QStringLiteral("--key"), f.CA.keyFile()});
    ASSERT_TRUE(ftp.ok());
    TFakeDialogAnswer answer = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    answer.Fill = [&](QDialog* dialog) {
        auto* dlg = qobject_cast<TFTPFileDlg*>(dialog);
        ASSERT_NE(dlg, nullptr);
        dlg->PathEdit->setText(QStringLiteral("ftp://127.0.0.1/team/"));
        dlg->PortEdit->SetPosition(ftp.port());
        dlg->UserEdit->setText(QStringLiteral("ann"));
        dlg->PassEdit->setText(QStringLiteral("p@ss"));
        dlg->PassiveCheck->setChecked(true);
    };
    f.Dialogs.Script(answer);
    f.Click("NewFTPFileAct");
    TCustomVdkFile* file = f.FileOfKind(vdkft::FTP);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(vdktest::waitFor([&] { return !file->Loading(); }));
    EXPECT_FALSE(file->IsReadOnly());
    // The location keeps the user; the password (with its "@") is kept apart.
    EXPECT_TRUE(file->KindLocation(vdkft::FTP).contains(QLatin1String("ann:@127.0.0.1/team/phrases.vkp"))) << file->KindLocation(vdkft::FTP).toStdString();

    f.Editor->SelectItem(file->RootFolder());
    auto* phrase = static_cast<TVdkPhrase*>(f.Editor->NewItem(vdkdt::Phrase, 1001));
    ASSERT_NE(phrase, nullptr);
    phrase->SetDataStream(QStringLiteral("on the server"), QString(), QString(), nullptr, nullptr, QString(), QString());
    f.Program.MainWindow().OkBtnAction(true);
    EXPECT_FALSE(file->Modified());
    const QString stored = root.file(QStringLiteral("home/ann/team/phrases.vkp"));
    EXPECT_TRUE(QFile::exists(stored));

    // Loaded again from the server, the phrase is there.
    file->Load();
    EXPECT_TRUE(vdktest::waitFor([&] {
        TCustomVdkFile* now = f.FileOfKind(vdkft::FTP);
        return now && !now->Loading() && f.FirstText(now) == QLatin1String("on the server");
    }));
    f.Program.Stop();
}

// The cloud store's page opens once in the user's browser, which grants access
// and comes back to the program's loopback listener; the refresh token is kept
// privately, and the file loads and saves without asking again.
TEST(RemoteFiles, CloudFileIsAuthorisedOnceInTheBrowserThenSaved)
{
    vdk::TFakeShellLauncher browser;
    TRemoteProgram f;
    ASSERT_NO_FATAL_FAILURE(f.Open());
    vdktest::TempDir folder;
    vdktest::LoopbackServer cloud(QStringLiteral("cloud_standin.py"),
                                  {QStringLiteral("--root"), folder.path(), QStringLiteral("--cert"), f.CA.certFile(),
                                   QStringLiteral("--key"), f.CA.keyFile(), QStringLiteral("--app-key"),
                                   QStringLiteral("k")});
    ASSERT_TRUE(cloud.ok());
    const TCloudService previous = CloudService();
    TCloudService service;
    service.ApiHost = service.ContentHost = service.WebHost = cloud.hostPort();
    service.CallbackPort = 0;
    // No application key set: the page says which setting is missing and asks nothing more.
    SetCloudService(service);
    f.Click("NewDropBoxFileAct");
    ASSERT_FALSE(f.Dialogs.Calls().isEmpty());
    EXPECT_EQ(f.Dialogs.Calls().last().Kind, QStringLiteral("MessageBox"));
    EXPECT_TRUE(f.Dialogs.Calls().last().Text.contains(QStringLiteral("Cloud/Key")));
    EXPECT_EQ(f.FileOfKind(vdkft::Dropbox), nullptr);
    EXPECT_TRUE(browser.Calls.isEmpty());
    service.Key = QStringLiteral("k");
    SetCloudService(service);
    // The browser follows the page it is given, the way a user granting access does.
    QThread* visit = nullptr;
    QTimer follow;
    QObject::connect(&follow, &QTimer::timeout, [&] {
        if (visit || browser.Calls.isEmpty())
            return;
        visit = vdktest::VisitPage(browser.Calls.last().Program);
    });
    follow.start(10);

    // The chooser lists what the application folder holds; the user types a new name.
    QDir(folder.path()).mkpath(QStringLiteral("old"));
    folder.write(QStringLiteral("old/shared.vkp"), "x");
    QStringList listed;
    TFakeDialogAnswer choose = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    choose.Fill = [&listed](QDialog* dialog) {
        auto* dlg = static_cast<TDropBoxFileDlg*>(dialog);
        for (int i = 0; i < dlg->FileCombo->count(); ++i)
            listed << dlg->FileCombo->itemText(i);
        dlg->FileCombo->setEditText(QStringLiteral("team.vkp"));
    };
    f.Dialogs.Script(choose);
    f.Click("NewDropBoxFileAct");
    EXPECT_EQ(listed, QStringList{QStringLiteral("old/shared.vkp")});
    TCustomVdkFile* file = f.FileOfKind(vdkft::Dropbox);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(vdktest::waitFor([&] { return !file->Loading(); }));
    ASSERT_EQ(browser.Calls.size(), 1);
    EXPECT_TRUE(browser.Calls[0].Program.startsWith(QStringLiteral("https://%1/oauth2/authorize?").arg(cloud.hostPort())));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(f.Dir.file(QStringLiteral("data/cloud-token"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Only the refresh token is kept: the short-lived access token never reaches the disk.
    const QByteArray kept = f.Dir.read(QStringLiteral("data/cloud-token"));
    EXPECT_TRUE(kept.contains(TCloudTokens::Get().Refresh.toUtf8()));
    EXPECT_FALSE(kept.contains(TCloudTokens::Get().Access.toUtf8()));

    f.Editor->SelectItem(file->RootFolder());
    auto* phrase = static_cast<TVdkPhrase*>(f.Editor->NewItem(vdkdt::Phrase, 1001));
    ASSERT_NE(phrase, nullptr);
    phrase->SetDataStream(QStringLiteral("in the cloud"), QString(), QString(), nullptr, nullptr, QString(), QString());
    f.Program.MainWindow().OkBtnAction(true);
    EXPECT_FALSE(file->Modified());
    EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("team.vkp"))));
    file->Load();
    EXPECT_TRUE(vdktest::waitFor([&] {
        TCustomVdkFile* now = f.FileOfKind(vdkft::Dropbox);
        return now && !now->Loading() && f.FirstText(now) == QLatin1String("in the cloud");
    }));
    EXPECT_EQ(browser.Calls.size(), 1);
    follow.stop();
    if (visit) {
        visit->wait();
        delete visit;
    }
    f.Program.Stop();
    SetCloudService(previous);
}

// The user's browser: follows every page the program opens in it, as a user
// granting access does, unless it cannot be started.
struct TFollowingBrowser {
    vdk::TFakeShellLauncher Launcher;
    QList<QThread*> Visits;
    QTimer Follow;
    qsizetype Followed = 0;
    TFollowingBrowser()
    {
        QObject::connect(&Follow, &QTimer::timeout, [this] {
            for (; Followed < Launcher.Calls.size(); ++Followed)
                if (Launcher.StartCode == vdk::scOk)
                    Visits << vdktest::VisitPage(Launcher.Calls[Followed].Program);
        });
        Follow.start(10);
    }
    ~TFollowingBrowser()
    {
        Follow.stop();
        for (QThread* visit : std::as_const(Visits)) {
            visit->wait();
            delete visit;
        }
    }
};

// The cloud stand-in on a port that stays the same when it starts again,
// keeping its grants across the restart.
struct TCloudStandIn {
    vdktest::TempDir Folder;
    vdktest::TempDir State;
    std::unique_ptr<vdktest::LoopbackServer> Server;
    int Port = 0;
    TCloudService Previous = CloudService();

    bool Start(const vdktest::TestCA& ca)
    {
        QStringList args{QStringLiteral("--root"), Folder.path(), QStringLiteral("--cert"), ca.certFile(),
                         QStringLiteral("--key"), ca.keyFile(), QStringLiteral("--app-key"), QStringLiteral("k"),
                         QStringLiteral("--tokens"), State.file(QStringLiteral("tokens.json")),
                         QStringLiteral("--port"), QString::number(Port)};
        Server = std::make_unique<vdktest::LoopbackServer>(QStringLiteral("cloud_standin.py"), args);
        if (!Server->ok())
            return false;
        Port = Server->port();
        TCloudService service;
        service.ApiHost = service.ContentHost = service.WebHost = Server->hostPort();
        service.CallbackPort = 0;
        service.Key = QStringLiteral("k");
        SetCloudService(service);
        return true;
    }
    void Control(const char* path)
    {
        vdkremote::THttpCall call;
        call.Url = QStringLiteral("https://127.0.0.1:%1").arg(Port) + QLatin1String(path);
        call.Method = "POST";
        vdkremote::HttpRequest(call);
    }
    ~TCloudStandIn() { SetCloudService(Previous); }
};

TCustomVdkFile* NewCloudFile(TRemoteProgram& f, const QString& name)
{
    TFakeDialogAnswer choose = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    choose.Fill = [name](QDialog* dialog) { static_cast<TDropBoxFileDlg*>(dialog)->FileCombo->setEditText(name); };
    f.Dialogs.Script(choose);
    f.Click("NewDropBoxFileAct");
    TCustomVdkFile* file = f.FileOfKind(vdkft::Dropbox);
    if (file && !vdktest::waitFor([&] { return !file->Loading(); }))
        return nullptr;
    return file;
}

// The cloud store goes away while the user works: File > Save keeps the
// change on this computer and says so, quitting with a further unsaved
// change neither crashes nor loses it, and after both are back every change
// arrives in the cloud store without a new sign-in.
TEST(RemoteFiles, CloudChangesMadeWhileTheStoreIsDownArriveAfterARestart)
{
    TFollowingBrowser browser;
    TRemoteProgram f;
    ASSERT_NO_FATAL_FAILURE(f.Open());
    TCloudStandIn cloud;
    ASSERT_TRUE(cloud.Start(f.CA));
    TCustomVdkFile* file = NewCloudFile(f, QStringLiteral("team.vkp"));
    ASSERT_NE(file, nullptr);
    ASSERT_NO_FATAL_FAILURE(f.AddPhrase(file, QStringLiteral("first")));
    f.Click("SaveAct");
    ASSERT_FALSE(file->Modified());
    ASSERT_FALSE(file->Merge().Unsynced());
    ASSERT_EQ(browser.Launcher.Calls.size(), 1);

    cloud.Server->Stop();
    ASSERT_NO_FATAL_FAILURE(f.AddPhrase(file, QStringLiteral("saved offline")));
    f.Tray->Balloons.clear();
    f.Click("SaveAct");
    EXPECT_FALSE(file->Modified());
    EXPECT_FALSE(f.Program.MainWindow().windowTitle().endsWith(QLatin1String(" *")));
    EXPECT_TRUE(file->Merge().Unsynced());
    EXPECT_TRUE(file->CacheLoaded());
    ASSERT_EQ(f.Tray->Balloons.size(), 1);
    const QString kept = Translator().TranslateStr(5880);
    EXPECT_TRUE(f.Tray->Balloons[0].Text.startsWith(kept.left(kept.indexOf(QLatin1String("%s")))));
    EXPECT_TRUE(file->StateNote().startsWith(Translator().TranslateStr(5881).section(QLatin1String("%s"), 0, 0)));
    // A change still unsaved when the program closes goes the same way.
    ASSERT_NO_FATAL_FAILURE(f.AddPhrase(file, QStringLiteral("unsaved at quit")));
    ASSERT_TRUE(file->Modified());
    f.Program.Stop();

    ASSERT_TRUE(cloud.Start(f.CA));
    TProgramWiring again{f.Platform};
    ASSERT_TRUE(again.Start(f.Input));
    // Its configuration names the stand-in as the user's config.xml would;
    // the next check of the watcher finds the store back.
    TVdkSettings& settings = again.MainWindow().Settings();
    for (TCfgId host : {TCfgId::CloudApiHost, TCfgId::CloudContentHost, TCfgId::CloudWebHost})
        settings.SetValue(host, cloud.Server->hostPort());
    settings.SetValue(TCfgId::CloudKey, QStringLiteral("k"));
    settings.SetValue(TCfgId::CloudCallbackPort, 0);
    TCustomVdkFile* back = nullptr;
    const QStringList all{QStringLiteral("first"), QStringLiteral("saved offline"), QStringLiteral("unsaved at quit")};
    ASSERT_TRUE(vdktest::waitFor([&] {
        back = nullptr;
        for (TCustomVdkData* d : again.Library().FileList())
            if (auto* g = vdk::FileAt(d); g && g->VdkFileType() == vdkft::Dropbox)
                back = g;
        if (back && !back->Loading() && back->FileCheckCompleted() && back->Merge().Unsynced())
            back->StartFileCheck();
        return back && !back->Loading() && !back->Merge().Unsynced() && !back->Modified();
    })) << (back ? QStringLiteral("%1 %2 %3 %4 %5 [%6] %7").arg(back->Loading()).arg(back->Merge().Unsynced()).arg(back->Modified()).arg(back->CacheLoaded()).arg(back->BlockReason()).arg(back->LastError(), TRemoteProgram::Texts(back).join(',')).toStdString() : std::string("none"));
    // What the cloud store holds now, read again from it.
    back->Load();
    ASSERT_TRUE(vdktest::waitFor([&] { return !back->Loading(); }));
    EXPECT_EQ(TRemoteProgram::Texts(back), all);
    EXPECT_EQ(browser.Launcher.Calls.size(), 1);
    again.Stop();
}

// A change kept on this computer while the cloud store was down goes out as
// soon as the user's File > Open > Dropbox reaches the store again, without
// waiting for the next check of the files.
TEST(RemoteFiles, CloudChangesKeptHereGoOutWhenTheUserReachesTheStore)
{
    TFollowingBrowser browser;
    TRemoteProgram f;
    ASSERT_NO_FATAL_FAILURE(f.Open());
    TCloudStandIn cloud;
    ASSERT_TRUE(cloud.Start(f.CA));
    TCustomVdkFile* file = NewCloudFile(f, QStringLiteral("kept.vkp"));
    ASSERT_NE(file, nullptr);
    ASSERT_NO_FATAL_FAILURE(f.AddPhrase(file, QStringLiteral("first")));
    f.Click("SaveAct");
    ASSERT_FALSE(file->Merge().Unsynced());

    cloud.Server->Stop();
    ASSERT_NO_FATAL_FAILURE(f.AddPhrase(file, QStringLiteral("saved offline")));
    f.Click("SaveAct");
    ASSERT_TRUE(file->Merge().Unsynced());

    ASSERT_TRUE(cloud.Start(f.CA));
    // The user opens the Dropbox page and leaves it: the store was reached.
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrCancel));
    f.Click("OpenDropBoxFileAct");
    EXPECT_TRUE(vdktest::waitFor([&] { return !file->Merge().Unsynced() && !file->Modified(); }, std::chrono::seconds(5)))
        << file->LastError().toStdString();
    // What the cloud store holds now, read again from it.
    file->Load();
    ASSERT_TRUE(vdktest::waitFor([&] { return !file->Loading(); }));
    EXPECT_EQ(TRemoteProgram::Texts(file), (QStringList{QStringLiteral("first"), QStringLiteral("saved offline")}));
    EXPECT_EQ(browser.Launcher.Calls.size(), 1);
    f.Program.Stop();
}

// Without a grant the background checks never open the browser, and a save
// waits on this computer; the user's next load asks once, and where no
// browser can be started the program shows the address instead.
TEST(RemoteFiles, CloudChecksNeverOpenTheBrowserAndTheAddressIsShownWithoutOne)
{
    TFollowingBrowser browser;
    TRemoteProgram f;
    ASSERT_NO_FATAL_FAILURE(f.Open());
    TCloudStandIn cloud;
    ASSERT_TRUE(cloud.Start(f.CA));
    TCustomVdkFile* file = NewCloudFile(f, QStringLiteral("checked.vkp"));
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(browser.Launcher.Calls.size(), 1);

    cloud.Control("/_test/revoke");
    for (int check = 0; check < 3; ++check) {
        file->StartFileCheck();
        ASSERT_TRUE(vdktest::waitFor([&] { return file->FileCheckCompleted(); }));
    }
    ASSERT_NO_FATAL_FAILURE(f.AddPhrase(file, QStringLiteral("kept")));
    f.Click("SaveAct");
    EXPECT_TRUE(file->Merge().Unsynced());
    EXPECT_EQ(browser.Launcher.Calls.size(), 1);

    // The user opens the file again; no browser can be started.
    browser.Launcher.StartCode = vdk::scFileNotFound;
    f.Tray->Balloons.clear();
    QString shown;
    QTimer visitShown;
    QThread* visit = nullptr;
    // The user clicks the balloon that says so, reads the address and opens it by hand.
    QObject::connect(&visitShown, &QTimer::timeout, [&] {
        if (visit || f.Tray->Balloons.isEmpty() || !f.Tray->BalloonOpen)
            return;
        f.Tray->ClickBalloon();
        if (f.Dialogs.Calls().isEmpty())
            return;
        const QString text = f.Dialogs.Calls().last().Text;
        const qsizetype at = text.indexOf(QLatin1String("https://"));
        if (at < 0)
            return;
        shown = text.mid(at);
        visit = vdktest::VisitPage(shown);
    });
    visitShown.start(10);
    file->Load();
    ASSERT_TRUE(vdktest::waitFor([&] { return !file->Loading() && !file->Merge().Unsynced(); }));
    visitShown.stop();
    if (visit) {
        visit->wait();
        delete visit;
    }
    EXPECT_EQ(browser.Launcher.Calls.size(), 2);
    EXPECT_EQ(f.Tray->Balloons.last().Text, Translator().TranslateStr(5883));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("https://127.0.0.1:%1/oauth2/authorize?").arg(cloud.Port)));
    file->Load();
    ASSERT_TRUE(vdktest::waitFor([&] { return !file->Loading(); }));
    EXPECT_EQ(TRemoteProgram::Texts(file), QStringList{QStringLiteral("kept")});
    f.Program.Stop();
}

// The FTP server of the tests below: ann logs in to home/ann.
struct TFtpStandIn {
    vdktest::TempDir Root;
    std::unique_ptr<vdktest::LoopbackServer> Server;
    QString Password;
    TFtpStandIn(const vdktest::TestCA& ca, const QString& password) : Password(password)
    {
        Server = std::make_unique<vdktest::LoopbackServer>(
            QStringLiteral("ftp_standin.py"),
            QStringList{QStringLiteral("--root"), Root.path(), QStringLiteral("--user"), QStringLiteral("ann"),
                        QStringLiteral("--password"), password, QStringLiteral("--cert"), ca.certFile(),
                        QStringLiteral("--key"), ca.keyFile()});
    }
    QString File(const QString& path) const { return Root.file(QStringLiteral("home/ann/") + path); }
    QByteArray Read(const QString& path) const { return Root.read(QStringLiteral("home/ann/") + path); }
    void Write(const QString& path, const QByteArray& bytes, int secondsAhead)
    {
        QDir().mkpath(QFileInfo(File(path)).absolutePath());
        Root.write(QStringLiteral("home/ann/") + path, bytes);
        QFile file(File(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(secondsAhead), QFileDevice::FileModificationTime));
    }
};

// The FTP dialog of File > New, filled as the user does.
TFakeDialogAnswer FtpDialogAnswer(int port, const QString& folder, const QString& password)
{
    TFakeDialogAnswer answer = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    answer.Fill = [=](QDialog* dialog) {
        auto* dlg = qobject_cast<TFTPFileDlg*>(dialog);
        ASSERT_NE(dlg, nullptr);
        dlg->PathEdit->setText(QStringLiteral("ftp://127.0.0.1/%1/").arg(folder));
        dlg->PortEdit->SetPosition(port);
        dlg->UserEdit->setText(QStringLiteral("ann"));
        dlg->PassEdit->setText(password);
        dlg->PassiveCheck->setChecked(true);
    };
    return answer;
}

// Every text the status line showed while it runs.
struct TStatusWatch {
    QStringList Seen;
    QTimer Poll;
    explicit TStatusWatch(TvdkMWnd4& window)
    {
        QObject::connect(&Poll, &QTimer::timeout, [this, &window] {
            QStringList texts{window.GetStatusText()};
            // The wait window's text too.
            for (QWidget* widget : QApplication::allWidgets())
                if (auto* label = qobject_cast<QLabel*>(widget); label && label->isVisible())
                    texts << label->text();
            for (const QString& text : std::as_const(texts))
                if (!text.isEmpty() && !Seen.contains(text))
                    Seen << text;
        });
        Poll.start(2);
    }
};

// The files under Folder whose bytes hold Text.
QStringList FilesHolding(const QString& folder, const QByteArray& text)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            found << path;
    }
    return found;
}

// The FTP password is kept in the private login store (no keyring answers
// here): never shown in the status line, never logged, never in config.xml;
// an older config.xml that holds it is read, and rewritten without it.
TEST(RemoteFiles, FtpPasswordIsNeverShownLoggedOrWrittenToTheConfiguration)
{
    const QString password = QStringLiteral("Sec-ret9");
    TRemoteProgram f;
    // With its log file written, which is searched too.
    f.Input.Arguments << QStringLiteral("-debug");
    ASSERT_NO_FATAL_FAILURE(f.Open());
    TFtpStandIn ftp(f.CA, password);
    ASSERT_TRUE(ftp.Server->ok());
    TStatusWatch status(f.Program.MainWindow());
    f.Dialogs.Script(FtpDialogAnswer(ftp.Server->port(), QStringLiteral("team"), password));
    f.Click("NewFTPFileAct");
    TCustomVdkFile* file = f.FileOfKind(vdkft::FTP);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(vdktest::waitFor([&] { return !file->Loading(); }));
    ASSERT_NO_FATAL_FAILURE(f.AddPhrase(file, QStringLiteral("kept on the server")));
    f.Program.MainWindow().OkBtnAction(true);
    ASSERT_TRUE(QFile::exists(ftp.File(QStringLiteral("team/phrases.vkp"))));
    f.Program.Stop();
    status.Poll.stop();
    EXPECT_TRUE(status.Seen.filter(QStringLiteral("127.0.0.1")).size() > 0) << status.Seen.join(u'|').toStdString();
    EXPECT_TRUE(status.Seen.filter(password).isEmpty()) << status.Seen.join(u'|').toStdString();
    const QString config = f.Dir.file(QStringLiteral("data/config.xml"));
    ASSERT_TRUE(QFile::exists(config));
    EXPECT_TRUE(f.Dir.read(QStringLiteral("data/config.xml")).contains("ann:@127.0.0.1/team/phrases.vkp"));
    // The log names the file (so it was searched) but not the password.
    EXPECT_FALSE(FilesHolding(f.Dir.file(QStringLiteral("data/Debug_Vondraskellin")), "127.0.0.1/team/phrases.vkp").isEmpty());
    // Only the private login file holds it, readable by the user alone.
    const QStringList holding = FilesHolding(f.Dir.path(), password.toUtf8());
    ASSERT_EQ(holding.size(), 1) << holding.join(u' ').toStdString();
    EXPECT_TRUE(QFileInfo(holding[0]).fileName().startsWith(QLatin1String("ftp-login-")));
    EXPECT_EQ(QFile::permissions(holding[0]) & 0x0077, 0);

    // An older version wrote the password into config.xml.
    QByteArray older = f.Dir.read(QStringLiteral("data/config.xml"));
    older.replace("ann:@127.0.0.1", "ann:" + password.toUtf8() + "@127.0.0.1");
    f.Dir.write(QStringLiteral("data/config.xml"), older);
    QFile::remove(holding[0]);
    TProgramWiring again{f.Platform};
    ASSERT_TRUE(again.Start(f.Input));
    TCustomVdkFile* back = LoadedFile(again, vdkft::FTP);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->CacheLoaded()) << back->LastError().toStdString();
    EXPECT_EQ(TRemoteProgram::Texts(back), QStringList{QStringLiteral("kept on the server")});
    EXPECT_TRUE(vdktest::waitFor([&] { return !f.Dir.read(QStringLiteral("data/config.xml")).contains(password.toUtf8()); }));
    EXPECT_EQ(FilesHolding(f.Dir.path(), password.toUtf8()).size(), 1);
    again.Stop();
    EXPECT_EQ(FilesHolding(f.Dir.path(), password.toUtf8()).size(), 1);
}

struct TFileFree {
    void operator()(TCustomVdkFile* f) const { TCustomVdkData::Free(f->RootFolder()); }
};

// Another program with the same FTP file open: it loads it, changes one
// phrase and saves at once.
struct TOtherMember {
    TFakeRoot Root;
    std::unique_ptr<TCustomVdkFile, TFileFree> File;
    explicit TOtherMember(const QString& location)
        : File(new TVdkFile(&Root, nullptr, &Root, QString(), QString()))
    {
        File->SetCanCache(false);
        File->SetLocation(location, vdkft::FTP, true);
    }
    bool Change(const QString& from, const QString& to)
    {
        File->Load();
        for (int i = 0; i < File->RootFolder()->Count(); ++i)
            if (auto* p = static_cast<TVdkPhrase*>(File->RootFolder()->Child(i)); p->PlainText() == from) {
                File->BeginChanges(false);
                p->SetDataStream(to, QString(), QString(), nullptr, nullptr, QString(), QString());
                File->SetModified(true);
                const bool saved = File->AcceptChanges(false, true);
                File->EndChanges();
                return saved;
            }
        return false;
    }
};

// The watcher's check of the file, and whatever it starts, run to their end.
bool CheckNow(TCustomVdkFile* file)
{
    file->StartFileCheck();
    return vdktest::waitFor([&] { return file->FileCheckCompleted() && !file->Loading(); })
        && vdktest::waitFor([&] { return !file->Modified() || file->Merge().Unsynced(); });
}

TVdkPhrase* PhraseWithText(TCustomVdkFile* file, const QString& text)
{
    for (int i = 0; i < file->RootFolder()->Count(); ++i)
        if (auto* p = static_cast<TVdkPhrase*>(file->RootFolder()->Child(i)); p->PlainText() == text)
            return p;
    return nullptr;
}

// A shared FTP file opened here and changed by another program: opening
// and checking ask nothing and write nothing; the other's change arrives
// unasked; a change made here meanwhile merges with it unasked.
TEST(RemoteFiles, SharedFtpFileFollowsTheServerWithoutQuestionsOrWrites)
{
    TRemoteProgram f;
    f.Input.Arguments << QStringLiteral("-debug");
    ASSERT_NO_FATAL_FAILURE(f.Open());
    TFtpStandIn ftp(f.CA, QStringLiteral("pw"));
    ASSERT_TRUE(ftp.Server->ok());
    const QString location = QStringLiteral("PASV ftp://ann:pw@127.0.0.1/team/phrases.vkp:%1").arg(ftp.Server->port());
    ASSERT_NO_FATAL_FAILURE(ftp.Write(QStringLiteral("team/phrases.vkp"),
                                      f.PhraseFileWith(QStringList{QStringLiteral("alpha 1"), QStringLiteral("beta 1")}), -60));
    TOtherMember other(location);
    ASSERT_EQ(other.File->RootFolder()->Count(), 2);
    const QByteArray published = ftp.Read(QStringLiteral("team/phrases.vkp"));
    const QDateTime publishedAt = QFileInfo(ftp.File(QStringLiteral("team/phrases.vkp"))).lastModified();

    f.Dialogs.Script(FtpDialogAnswer(ftp.Server->port(), QStringLiteral("team"), QStringLiteral("pw")));
    f.Click("NewFTPFileAct");
    const qsizetype asked = f.Dialogs.Calls().size();
    TCustomVdkFile* file = f.FileOfKind(vdkft::FTP);
    ASSERT_NE(file, nullptr);
    const QString name = file->RootFolder()->Description();
    ASSERT_TRUE(vdktest::waitFor([&] { return !file->Loading(); }));
    EXPECT_EQ(TRemoteProgram::Texts(file), (QStringList{QStringLiteral("alpha 1"), QStringLiteral("beta 1")}));
    ASSERT_TRUE(CheckNow(file));
    EXPECT_EQ(ftp.Read(QStringLiteral("team/phrases.vkp")), published);
    EXPECT_EQ(QFileInfo(ftp.File(QStringLiteral("team/phrases.vkp"))).lastModified(), publishedAt);

    // The other program changes a phrase; the next check takes it unasked.
    ASSERT_TRUE(other.Change(QStringLiteral("alpha 1"), QStringLiteral("alpha 2")));
    const QByteArray theirs = ftp.Read(QStringLiteral("team/phrases.vkp"));
    ASSERT_TRUE(CheckNow(file));
    EXPECT_EQ(TRemoteProgram::Texts(file), (QStringList{QStringLiteral("alpha 2"), QStringLiteral("beta 1")}));
    EXPECT_EQ(ftp.Read(QStringLiteral("team/phrases.vkp")), theirs);
    EXPECT_FALSE(file->Modified());

    // Both change a different phrase: both changes end up on the server, unasked.
    ASSERT_TRUE(other.Change(QStringLiteral("alpha 2"), QStringLiteral("alpha 3")));
    TVdkPhrase* beta = PhraseWithText(file, QStringLiteral("beta 1"));
    ASSERT_NE(beta, nullptr);
    f.Editor->SelectItem(beta);
    beta->SetDataStream(QStringLiteral("beta here"), QString(), QString(), nullptr, nullptr, QString(), QString());
    f.Program.MainWindow().OkBtnAction(true);
    ASSERT_TRUE(CheckNow(file));
    EXPECT_EQ(TRemoteProgram::Texts(file), (QStringList{QStringLiteral("alpha 3"), QStringLiteral("beta here")}));
    other.File->Load();
    EXPECT_EQ(TRemoteProgram::Texts(other.File.get()), (QStringList{QStringLiteral("alpha 3"), QStringLiteral("beta here")}));
    EXPECT_EQ(f.Dialogs.Calls().size(), asked) << f.Dialogs.Calls().last().Text.toStdString();
    EXPECT_EQ(file->RootFolder()->Description(), name);
    f.Program.Stop();
    if (::testing::Test::HasFailure())
        for (const QString& log : FilesHolding(f.Dir.file(QStringLiteral("data/Debug_Vondraskellin")), "phrases.vkp"))
            std::cerr << QFile(log).open(QIODevice::ReadOnly) << '\n' << f.Dir.read(log.mid(f.Dir.path().size() + 1)).right(6000).toStdString();
}

// What cannot be read says why (in the user's words) and is not added as an
// empty phrase file; a file whose server stops answering says so, and what
// waits here for it, without a window; the check interval is a setting.
TEST(RemoteFiles, FailuresSayWhyAndAddNothing)
{
    TRemoteProgram f;
    ASSERT_NO_FATAL_FAILURE(f.Open());
    TFtpStandIn ftp(f.CA, QStringLiteral("pw"));
    TWebStandIn web(f.CA);
    vdktest::LoopbackServer& https = web.Server;
    ASSERT_TRUE(ftp.Server->ok() && https.ok());
    int silent = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        silent = probe.serverPort();
    }
    const auto opening = [](int text) {
        const QString t = Translator().TranslateStr(text);
        return t.left(t.indexOf(QLatin1String("%s")));
    };
    const struct {
        const char* Name;
        int Kind;
        QString Location;
        QString Password;
        int Reason;
    } cases[] = {
        {"wrong password", vdkft::FTP, {}, QStringLiteral("wrong"), 6760},
        {"not found", vdkft::URL, QStringLiteral("https://%1/missing.vkp").arg(https.hostPort()), {}, 6761},
        {"login page", vdkft::URL, QStringLiteral("https://%1/html/team.vkp").arg(https.hostPort()), {}, 6762},
        {"no answer", vdkft::URL, QStringLiteral("https://127.0.0.1:%1/team.vkp").arg(silent), {}, 6763},
    };
    for (const auto& c : cases) {
        if (c.Kind == vdkft::FTP) {
            f.Dialogs.Script(FtpDialogAnswer(ftp.Server->port(), QStringLiteral("team"), c.Password));
            f.Click("NewFTPFileAct");
        } else {
            f.Dialogs.Script(TFakeDialogAnswer::Ok(c.Location));
            f.Click("NewURLFileAct");
        }
        EXPECT_EQ(f.FileOfKind(c.Kind), nullptr) << c.Name;
        ASSERT_FALSE(f.Dialogs.Calls().isEmpty());
        const QString told = f.Dialogs.Calls().last().Text;
        EXPECT_TRUE(told.startsWith(opening(6764))) << c.Name << ": " << told.toStdString();
        EXPECT_TRUE(told.contains(opening(c.Reason))) << c.Name << ": " << told.toStdString();
        EXPECT_FALSE(told.contains(QLatin1String("wrong"))) << c.Name;
    }

    // A file in use whose server stops: the check says so in a balloon and
    // the status line, and an edit saved meanwhile is said to wait here.
    f.Dialogs.Script(FtpDialogAnswer(ftp.Server->port(), QStringLiteral("team"), QStringLiteral("pw")));
    f.Click("NewFTPFileAct");
    TCustomVdkFile* file = f.FileOfKind(vdkft::FTP);
    ASSERT_NE(file, nullptr);
    ASSERT_NO_FATAL_FAILURE(f.AddPhrase(file, QStringLiteral("first")));
    f.Program.MainWindow().OkBtnAction(true);
    ASSERT_TRUE(file->ReadProblem().isEmpty());
    ftp.Server->Stop();
    f.Tray->Balloons.clear();
    ASSERT_TRUE(CheckNow(file));
    const QString noAnswer = opening(6763);
    EXPECT_TRUE(file->ReadProblem().startsWith(noAnswer)) << file->ReadProblem().toStdString();
    ASSERT_FALSE(f.Tray->Balloons.isEmpty());
    EXPECT_TRUE(f.Tray->Balloons.last().Text.startsWith(noAnswer));
    f.Editor->SelectItem(file->RootFolder());
    f.Program.MainWindow().UpdateStatusBar();
    auto* statusLine = f.Program.MainWindow().findChild<QLabel*>(QStringLiteral("StatusLbl"));
    ASSERT_NE(statusLine, nullptr);
    EXPECT_TRUE(statusLine->text().contains(noAnswer)) << statusLine->text().toStdString();
    ASSERT_NO_FATAL_FAILURE(f.AddPhrase(file, QStringLiteral("offline")));
    f.Program.MainWindow().OkBtnAction(true);
    EXPECT_TRUE(file->Merge().Unsynced());
    const QString waiting = Translator().TranslateStr(5881).section(QLatin1String("%s"), 0, 0);
    EXPECT_TRUE(file->StateNote().contains(waiting)) << file->StateNote().toStdString();
    // Read again without a copy on this computer, it keeps its name: the
    // state is no name of the file, which a later save would store.
    const QString name = file->RootFolder()->Description();
    file->SetCanCache(false);
    file->Load();
    EXPECT_EQ(file->BlockReason(), vdkbr::NotLoaded);
    EXPECT_EQ(file->RootFolder()->Description(), name);
    EXPECT_TRUE(file->StateNote().startsWith(noAnswer));

    // The minutes between the checks come from the settings.
    EXPECT_EQ(f.Program.FileWatcher().RemoteInterval(), 5 * 60'000);
    f.Program.MainWindow().Settings().SetValue(TCfgId::RemoteCheckMinutes, 2);
    EXPECT_EQ(f.Program.FileWatcher().RemoteInterval(), 2 * 60'000);
    f.Program.Stop();
}

// A web file behind a login written into its address: the login is never
// shown or written out, a page served
// as bytes in the file's place is refused in words in the status line and
// the tray's tooltip, and the phrases read before stay in use and on disk.
TEST(RemoteFiles, AWebFileKeepsItsLoginApartAndNeverTakesAPageForItsPhrases)
{
    TRemoteProgram f;
    ASSERT_NO_FATAL_FAILURE(f.Open());
    TWebStandIn web(f.CA);
    ASSERT_TRUE(web.Server.ok());
    const QByteArray published = f.PhraseFileWith(QStringLiteral("published"));
    ASSERT_NO_FATAL_FAILURE(Publish(web.Site, QStringLiteral("team.vkp"), published, -60));
    // A new file is named after its location, not "My phrases" like the others.
    const TCustomVdkFile* made = f.FileOfKind(vdkft::Local);
    for (TCustomVdkData* d : f.Program.Library().FileList())
        if (auto* g = vdk::FileAt(d); g && g->LocalLocation().endsWith(QLatin1String("made-1.vkp")))
            made = g;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->RootFolder()->Description(), QStringLiteral("made-1"));
    const QString secret = QStringLiteral("s3cret");
    TStatusWatch status(f.Program.MainWindow());
    f.Dialogs.Script(TFakeDialogAnswer::Ok(QStringLiteral("https://ann:%1@%2/login/team.vkp").arg(secret, web.Server.hostPort())));
    f.Click("NewURLFileAct");
    TCustomVdkFile* file = f.FileOfKind(vdkft::URL);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(vdktest::waitFor([&] { return !file->Loading() && f.FirstText(file) == QLatin1String("published"); }))
        << file->ReadProblem().toStdString();
    EXPECT_FALSE(file->GetLocation().contains(secret));
    const qsizetype asked = f.Dialogs.Calls().size();
    const auto bytesOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QString cache = file->GetCacheFileName();
    const QByteArray cached = bytesOf(cache);
    ASSERT_FALSE(cached.isEmpty()) << cache.toStdString();

    web.Site.write(QStringLiteral("team.vkp"), "<!DOCTYPE html>\n<html><body>Please sign in</body></html>");
    file->Load();
    const QString refused = Translator().TranslateStr(6762).section(QLatin1String("%s"), 1);
    EXPECT_TRUE(file->ReadProblem().contains(refused)) << file->ReadProblem().toStdString();
    EXPECT_EQ(f.FirstText(file), QStringLiteral("published"));
    EXPECT_EQ(bytesOf(cache), cached);
    f.Editor->SelectItem(file->RootFolder());
    f.Program.MainWindow().UpdateStatusBar();
    f.Program.MainWindow().UpdateTrayIcon();
    auto* statusLine = f.Program.MainWindow().findChild<QLabel*>(QStringLiteral("StatusLbl"));
    ASSERT_NE(statusLine, nullptr);
    EXPECT_TRUE(statusLine->text().contains(refused)) << statusLine->text().toStdString();
    EXPECT_TRUE(QString(f.Tray->ToolTip).replace(QLatin1Char('\n'), QLatin1Char(' ')).contains(file->ReadProblem()))
        << f.Tray->ToolTip.toStdString();
    EXPECT_EQ(f.Dialogs.Calls().size(), asked) << "nothing asked or told in a window";

    // The login is kept apart and still used after a restart.
    ASSERT_NO_FATAL_FAILURE(Publish(web.Site, QStringLiteral("team.vkp"), published, -30));
    f.Program.Stop();
    status.Poll.stop();
    EXPECT_TRUE(status.Seen.filter(secret).isEmpty()) << status.Seen.join(u'|').toStdString();
    EXPECT_FALSE(f.Dir.read(QStringLiteral("data/config.xml")).contains(secret.toUtf8()));
    TProgramWiring again{f.Platform};
    ASSERT_TRUE(again.Start(f.Input));
    TCustomVdkFile* back = LoadedFile(again, vdkft::URL, [](TCustomVdkFile* g) { return !g->CacheLoaded(); });
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(f.FirstText(back), QStringLiteral("published")) << back->ReadProblem().toStdString();
    again.Stop();
}

// One abbreviation in a web file and in a local copy of it: typing it offers
// both in the choice popup, as for two phrases of one file, and the chosen
// one is written.
TEST(RemoteFiles, OneAbbreviationInAWebFileAndItsLocalCopyOffersAChoice)
{
    TRemoteProgram f;
    ASSERT_NO_FATAL_FAILURE(f.Open());
    TWebStandIn site(f.CA);
    ASSERT_TRUE(site.Server.ok());
    const QString path = f.Dir.file(QStringLiteral("copy.vkp"));
    f.Dialogs.Script(TFakeDialogAnswer::Ok(path));
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
    f.Click("NewLocalFileAct");
    TCustomVdkFile* copy = f.FileOfKind(vdkft::Local);
    for (TCustomVdkData* d : f.Program.Library().FileList())
        if (auto* g = vdk::FileAt(d); g && g->LocalLocation() == path)
            copy = g;
    ASSERT_NE(copy, nullptr);
    auto* phrase = static_cast<TVdkPhrase*>(
        copy->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("zq"), QString(), true));
    ASSERT_NE(phrase, nullptr);
    phrase->SetDataStream(QStringLiteral("from the list"), QString(), QString(), nullptr, nullptr, QString(), QString());
    phrase->SetPasteType(1);
    phrase->SetAutotext(QStringLiteral("zq"));
    copy->SetModified(true);
    ASSERT_TRUE(copy->Save());
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    ASSERT_NO_FATAL_FAILURE(Publish(site.Site, QStringLiteral("team.vkp"), saved.readAll(), -60));
    f.Dialogs.Script(TFakeDialogAnswer::Ok(QStringLiteral("https://%1/team.vkp").arg(site.Server.hostPort())));
    f.Click("NewURLFileAct");
    TCustomVdkFile* web = f.FileOfKind(vdkft::URL);
    ASSERT_NE(web, nullptr);
    ASSERT_TRUE(vdktest::waitFor([&] { return !web->Loading() && f.FirstText(web) == QLatin1String("from the list"); }));

    // The same file on an FTP server too.
    TFtpStandIn ftp(f.CA, QStringLiteral("pw"));
    ASSERT_TRUE(ftp.Server->ok());
    ASSERT_NO_FATAL_FAILURE(ftp.Write(QStringLiteral("team/phrases.vkp"), site.Site.read(QStringLiteral("team.vkp")), -60));
    f.Dialogs.Script(FtpDialogAnswer(ftp.Server->port(), QStringLiteral("team"), QStringLiteral("pw")));
    f.Click("NewFTPFileAct");
    TCustomVdkFile* onFtp = f.FileOfKind(vdkft::FTP);
    ASSERT_NE(onFtp, nullptr);
    ASSERT_TRUE(vdktest::waitFor([&] { return !onFtp->Loading() && f.FirstText(onFtp) == QLatin1String("from the list"); }));

    // The user goes back to the program they type in.
    f.Program.MainWindow().hide();
    vdk::TCursorPopup& popup = f.Program.Popups().CursorPopup();
    f.Platform.Sink().Events.clear();
    f.Platform.Type(QStringLiteral("zq "));
    ASSERT_TRUE(vdktest::waitFor([&] { return popup.Visible(); })) << qPrintable(f.Platform.Sink().Events.join(u','));
    EXPECT_EQ(f.Program.Popups().CursorPopup().Candidates().size(), 3);
    f.Platform.Hook().Post(vdk::THookEvent::KeyEvent(true, vdk::VK_TAB));
    f.Platform.Hook().Post(vdk::THookEvent::KeyEvent(false, vdk::VK_TAB));
    EXPECT_TRUE(vdktest::waitFor([&] { return f.Platform.Sink().TypedText().contains(QLatin1String("from the list")); }))
        << qPrintable(f.Platform.Sink().Events.join(u','));
    f.Program.Stop();
}

} // namespace
