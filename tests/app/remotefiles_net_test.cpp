// Phrase files at a web address and on an FTP server as the user reaches them:
// File > New of those kinds in the program's own wiring over the fake
// desktop, against loopback servers started by the test.
#include "app/ProgramWiring.h"

#include "controls/DialogRules.h"
#include "controls/FakeTrayBackend.h"
#include "controls/StdSpinEdit.h"
#include "controls/VdkDialogs.h"
#include "core/Translator.h"
#include "data/VdkPhrase.h"
#include "platform/fake/FakeShellLauncher.h"
#include "storage/CustomVdkFile.h"
#include "storage/DropBox.h"
#include "shell/DropBoxFileDlg.h"
#include "shell/FTPFileDlg.h"
#include "shell/Settings.h"
#include "shell/VdkMWnd4.h"
#include "storage/RemoteTransfer.h"
#include "storage/VdkMainFile.h"
#include "tree/PhraseEditor.h"

#include "LoopbackServers.h"
#include "ProgramFixture.h"
#include "TestSupport.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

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
    QByteArray PhraseFileWith(const QString& text)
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
        Editor->SelectItem(file->RootFolder());
        auto* phrase = static_cast<TVdkPhrase*>(Editor->NewItem(vdkdt::Phrase, 1001));
        phrase->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
        Program.MainWindow().OkBtnAction(true);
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

void Publish(const vdktest::TempDir& dir, const QString& name, const QByteArray& bytes, int secondsAhead)
{
    dir.write(name, bytes);
    QFile file(dir.file(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(secondsAhead), QFileDevice::FileModificationTime));
}

TEST(RemoteFiles, WebAddressIsReadReadOnlyAndRefreshedWhenItChanges)
{
    TRemoteProgram f;
    ASSERT_NO_FATAL_FAILURE(f.Open());
    vdktest::TempDir site;
    vdktest::LoopbackServer https(QStringLiteral("web_standin.py"),
                                  {QStringLiteral("--root"), site.path(), QStringLiteral("--cert"), f.CA.certFile(),
                                   QStringLiteral("--key"), f.CA.keyFile()});
    ASSERT_TRUE(https.ok());
    ASSERT_NO_FATAL_FAILURE(Publish(site, QStringLiteral("team.vkp"), f.PhraseFileWith(QStringLiteral("published")), -60));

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

    // The site publishes a new version: the next check (the watcher's timer) loads it.
    ASSERT_NO_FATAL_FAILURE(Publish(site, QStringLiteral("team.vkp"), f.PhraseFileWith(QStringLiteral("republished")), 0));
    file->StartFileCheck();
    EXPECT_TRUE(vdktest::waitFor([&] {
        TCustomVdkFile* now = f.FileOfKind(vdkft::URL);
        return now && f.FirstText(now) == QLatin1String("republished");
    }));
    // The site answers with an error page: the file keeps what it has.
    site.write(QStringLiteral("team.vkp"), QByteArray());
    QFile::remove(site.file(QStringLiteral("team.vkp")));
    file = f.FileOfKind(vdkft::URL);
    file->Load();
    EXPECT_EQ(f.FirstText(f.FileOfKind(vdkft::URL)), QStringLiteral("republished"));

    // The file is only read, yet the user may take it out of the library.
    f.Editor->SelectItem(file->RootFolder());
    QAction* del = f.Editor->Action(TEditorAction::Del);
    ASSERT_TRUE(del->isEnabled());
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
    del->trigger();
    EXPECT_EQ(f.FileOfKind(vdkft::URL), nullptr);
    EXPECT_EQ(f.Dialogs.UnansweredCount(), 0);
    f.Program.Stop();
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
    // The login is kept percent-encoded, so that its "@" does not split the location.
    EXPECT_TRUE(file->FTPLocation().contains(QLatin1String("ann:p%40ss@127.0.0.1/team/phrases.vkp")));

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
    ASSERT_FALSE(file->Unsynced());
    ASSERT_EQ(browser.Launcher.Calls.size(), 1);

    cloud.Server->Stop();
    ASSERT_NO_FATAL_FAILURE(f.AddPhrase(file, QStringLiteral("saved offline")));
    f.Tray->Balloons.clear();
    f.Click("SaveAct");
    EXPECT_FALSE(file->Modified());
    EXPECT_FALSE(f.Program.MainWindow().windowTitle().endsWith(QLatin1String(" *")));
    EXPECT_TRUE(file->Unsynced());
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
        if (back && !back->Loading() && back->FileCheckCompleted() && back->Unsynced())
            back->StartFileCheck();
        return back && !back->Loading() && !back->Unsynced() && !back->Modified();
    })) << (back ? QStringLiteral("%1 %2 %3 %4 %5 [%6] %7").arg(back->Loading()).arg(back->Unsynced()).arg(back->Modified()).arg(back->CacheLoaded()).arg(back->BlockReason()).arg(back->LastError(), TRemoteProgram::Texts(back).join(',')).toStdString() : std::string("none"));
    // What the cloud store holds now, read again from it.
    back->Load();
    ASSERT_TRUE(vdktest::waitFor([&] { return !back->Loading(); }));
    EXPECT_EQ(TRemoteProgram::Texts(back), all);
    EXPECT_EQ(browser.Launcher.Calls.size(), 1);
    again.Stop();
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
    EXPECT_TRUE(file->Unsynced());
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
    ASSERT_TRUE(vdktest::waitFor([&] { return !file->Loading() && !file->Unsynced(); }));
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

} // namespace
