// Phrase files on a phrase server, against real servers on loopback: the
// server library in this process where a test needs its fault switches, the
// vdkserver program where the test is about the program.
#include "storage/NetworkPhraseStore.h"

#include "controls/FakeDialogService.h"
#include "shell/FileQuestionDialogs.h"
#include "controls/VdkDialogs.h"
#include "core/Translator.h"
#include "data/DataTypes.h"
#include "server/PhraseServer.h"
#include "server/ServerWire.h"
#include "storage/CustomVdkFile.h"
#include "storage/FileServices.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include "FakeRoot.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <csignal>

namespace {

namespace st = vdknet::status;

class TTestServices : public TFileServices {
public:
    QString DataFolder;
    QString UserDataFolder() const override { return DataFolder; }
};

struct TFileDeleter {
    void operator()(TCustomVdkFile* f) const { TCustomVdkData::Free(f->RootFolder()); }
};
using TFilePtr = std::unique_ptr<TCustomVdkFile, TFileDeleter>;

QStringList Names(const TCustomVdkFolder* folder)
{
    QStringList names;
    for (int i = 0; i < folder->Count(); ++i)
        names << folder->Child(i)->Description();
    return names;
}

QStringList Sorted(QStringList names)
{
    names.sort();
    return names;
}

TNetworkPhraseStore& NetStore(TCustomVdkFile& file) { return dynamic_cast<TNetworkPhraseStore&>(file.Store()); }

class NetworkFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        fServices.DataFolder = fDir.file("data");
        QDir().mkpath(fServices.DataFolder);
        fPrevious = vdkstorage::SetFileServices(&fServices);
        RegisterNetworkStore();
        TNetworkEnvironment env;
        env.Timing = [] {
            vdknet::TClientTiming t;
            t.WaitTimeout = 30;
            t.RetryConnect = 50;
            t.RetryRegister = 50;
            t.RefusalPause = 50;
            t.RetryPass = 50;
            t.RetryPassCancel = 50;
            t.ReadTimeout = 3000;
            return t;
        };
        env.Seat = [this] { return fSeat; };
        env.OnError = [this](TCustomVdkFile*, int status) { fErrors << status; };
        fEnvironment = env;
        SetNetworkEnvironment(env);
        TNetworkPhraseStore::ForgetPasswords();
    }
    void TearDown() override
    {
        SetNetworkEnvironment({});
        vdkstorage::SetFileServices(fPrevious);
    }

    // The container of a phrase file holding one folder per name.
    QByteArray Container(const QStringList& folders)
    {
        TFilePtr file(new TVdkFile(&fRoot, nullptr, &fRoot, QString(), QString()));
        const QString path = fDir.file(QStringLiteral("made%1.vkp").arg(++fMade));
        file->SetLocation(path, vdkft::Local, true);
        file->BeginChanges(false);
        for (const QString& name : folders)
            file->RootFolder()->Add(vdkdt::Folder, name, QString(), true);
        EXPECT_TRUE(file->AcceptChanges(false, true));
        file->EndChanges();
        QFile saved(path);
        EXPECT_TRUE(saved.open(QIODevice::ReadOnly));
        return saved.readAll();
    }

    std::unique_ptr<TPhraseServer> StartServer(const QByteArray& content, TServerConfig config = {})
    {
        config.Port = 0;
        if (config.FilePath.isEmpty())
            config.FilePath = fDir.file(QStringLiteral("served%1.vkp").arg(++fMade));
        if (!content.isEmpty()) {
            QFile file(config.FilePath);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        config.LogFile = fDir.file("server.log");
        auto server = std::make_unique<TPhraseServer>(config);
        QString error;
        EXPECT_TRUE(server->Start(error)) << error.toStdString();
        return server;
    }

    // Members on one computer name the server differently, so that each keeps a cache copy of its own.
    TFilePtr Connect(quint16 port, const QString& seat, const QString& host = QStringLiteral("127.0.0.1"))
    {
        fSeat = seat;
        TFilePtr file(new TVdkFile(&fRoot, nullptr, &fRoot, QString(), QString()));
        file->SetLocation(QStringLiteral("%1:%2").arg(host).arg(port), vdkft::Network, true);
        return file;
    }

    static bool Loaded(TCustomVdkFile& file) { return NetStore(file).FullyConnected() && !file.IsReadOnly(); }

    vdktest::TempDir fDir;
    TTestServices fServices;
    const TFileServices* fPrevious = nullptr;
    TFakeRoot fRoot{QStringLiteral("WG")};
    TFakeDialogService fDialogs;
    TFileQuestionDialogs fQuestions;
    QString fSeat = QStringLiteral("ann");
    QList<int> fErrors;
    TNetworkEnvironment fEnvironment;
    int fMade = 0;
};

} // namespace

TEST_F(NetworkFile, TwoUsersShareOneFileUnderTheEditLock)
{
    auto server = StartServer(Container({QStringLiteral("Greetings")}));
    TFilePtr alice = Connect(server->Port(), QStringLiteral("alice"));
    TFilePtr bob = Connect(server->Port(), QStringLiteral("bob"));
    ASSERT_TRUE(vdktest::waitFor([&] { return Loaded(*alice) && Loaded(*bob); }));
    EXPECT_EQ(Names(alice.get()->RootFolder()), QStringList{QStringLiteral("Greetings")});
    EXPECT_EQ(Names(bob.get()->RootFolder()), QStringList{QStringLiteral("Greetings")});

    // Alice opens an edit session: as long as she only looks, nobody is kept waiting.
    ASSERT_TRUE(alice->BeginChanges(false));
    EXPECT_TRUE(server->LockHolder().isEmpty());
    // She changes something: Bob sees who edits, and cannot start editing himself.
    alice->RootFolder()->Add(vdkdt::Folder, QStringLiteral("News"), QString(), true);
    ASSERT_TRUE(vdktest::waitFor([&] { return server->LockHolder() == QStringLiteral("alice"); }));
    ASSERT_TRUE(vdktest::waitFor([&] { return NetStore(*bob).Busy(); }));
    EXPECT_EQ(NetStore(*bob).BusyUser(), QStringLiteral("alice"));
    EXPECT_FALSE(bob->BeginChanges(false));
    bob->EndChanges();

    // Saved and sent, the lock goes back although her session is still open.
    ASSERT_TRUE(alice->AcceptChanges(false, true)) << alice->LastError().toStdString();
    ASSERT_TRUE(vdktest::waitFor([&] { return !alice->Merge().Unsynced() && server->LockHolder().isEmpty(); }));
    alice->EndChanges();

    // Bob gets the new content on his next poll, and the lock is free again.
    ASSERT_TRUE(vdktest::waitFor([&] { return Names(bob.get()->RootFolder()).contains(QStringLiteral("News")); }));
    ASSERT_TRUE(vdktest::waitFor([&] { return !NetStore(*bob).Busy() && server->LockHolder().isEmpty(); }));
    EXPECT_TRUE(bob->BeginChanges(false));
    bob->EndChanges();
    // The server replaced its file with the upload, readable by its owner only.
    QFile stored(server->Config().FilePath);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), server->Content());
    EXPECT_EQ(stored.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    EXPECT_TRUE(fErrors.isEmpty());
}

TEST_F(NetworkFile, AServerLostMidTransferLeavesTheCacheCopy)
{
    auto server = StartServer(Container({QStringLiteral("Kept")}));
    TFilePtr file = Connect(server->Port(), QStringLiteral("ann"));
    ASSERT_TRUE(vdktest::waitFor([&] { return Loaded(*file); }));
    const QString cache = file->GetCacheFileName();
    ASSERT_FALSE(cache.isEmpty());
    EXPECT_TRUE(QFileInfo(cache).isFile());

    server->Faults.DropMidBlock = true;
    server->SetContent(Container({QStringLiteral("Never seen")}));
    ASSERT_TRUE(vdktest::waitFor([&] { return fErrors.contains(st::CommunicationError); }));
    ASSERT_TRUE(vdktest::waitFor([&] { return !NetStore(*file).Connected(); }));
    EXPECT_EQ(Names(file.get()->RootFolder()), QStringList{QStringLiteral("Kept")});
    // Offline the cache copy stays editable; its changes merge on reconnect.
    EXPECT_FALSE(file->IsReadOnly());

    // Once the server answers whole again the file follows it.
    server->Faults.DropMidBlock = false;
    ASSERT_TRUE(vdktest::waitFor([&] { return Names(file.get()->RootFolder()) == QStringList{QStringLiteral("Never seen")}; }));
}

// Ann keeps working while the server is out of reach; meanwhile another user
// added to the server's copy. When it is back, both changes are in it.
TEST_F(NetworkFile, ChangesMadeOfflineAreMergedWhenTheServerIsBack)
{
    const QByteArray start = Container({QStringLiteral("Greetings")});
    auto server = StartServer(start);
    TFilePtr ann = Connect(server->Port(), QStringLiteral("ann"));
    ASSERT_TRUE(vdktest::waitFor([&] { return Loaded(*ann); }));

    // The other user's change, made to the same file.
    const QString theirsPath = fDir.file("theirs.vkp");
    {
        QFile copy(theirsPath);
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(start);
    }
    QByteArray theirs;
    {
        TFilePtr other(new TVdkFile(&fRoot, nullptr, &fRoot, QString(), QString()));
        other->SetLocation(theirsPath, vdkft::Local, true);
        other->BeginChanges(false);
        other->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Theirs"), QString(), true);
        ASSERT_TRUE(other->AcceptChanges(false, true));
        other->EndChanges();
        QFile saved(theirsPath);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        theirs = saved.readAll();
    }
    server->Faults.DropMidBlock = true;
    server->SetContent(theirs);
    ASSERT_TRUE(vdktest::waitFor([&] { return !NetStore(*ann).Connected(); }));

    ASSERT_TRUE(ann->BeginChanges(false));
    ann->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Mine"), QString(), true);
    ann->AcceptChanges(false, true);
    ann->EndChanges();
    EXPECT_TRUE(ann->Merge().Unsynced());
    EXPECT_EQ(Names(ann.get()->RootFolder()), (QStringList{QStringLiteral("Greetings"), QStringLiteral("Mine")}));

    server->Faults.DropMidBlock = false;
    const QStringList both{QStringLiteral("Greetings"), QStringLiteral("Theirs"), QStringLiteral("Mine")};
    ASSERT_TRUE(vdktest::waitFor([&] { return Names(ann.get()->RootFolder()) == both; })) << Names(ann.get()->RootFolder()).join(',').toStdString();
    // The merged copy goes to the server: a user connecting now gets both.
    ASSERT_TRUE(vdktest::waitFor([&] { return !ann->Merge().Unsynced(); }));
    TFilePtr bob = Connect(server->Port(), QStringLiteral("bob"));
    ASSERT_TRUE(vdktest::waitFor([&] { return Loaded(*bob) && Names(bob.get()->RootFolder()) == both; }))
        << Names(bob.get()->RootFolder()).join(',').toStdString();
}

// The same after the program was closed while offline: its changes and what
// it last agreed on with the server survive the restart.
TEST_F(NetworkFile, ChangesMadeOfflineSurviveARestartAndAreMerged)
{
    const QByteArray start = Container({QStringLiteral("Greetings")});
    auto server = StartServer(start);
    TFilePtr ann = Connect(server->Port(), QStringLiteral("ann"));
    ASSERT_TRUE(vdktest::waitFor([&] { return Loaded(*ann); }));
    const QString theirsPath = fDir.file("theirs.vkp");
    {
        QFile copy(theirsPath);
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(start);
    }
    QByteArray theirs;
    {
        TFilePtr other(new TVdkFile(&fRoot, nullptr, &fRoot, QString(), QString()));
        other->SetLocation(theirsPath, vdkft::Local, true);
        other->BeginChanges(false);
        other->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Theirs"), QString(), true);
        ASSERT_TRUE(other->AcceptChanges(false, true));
        other->EndChanges();
        QFile saved(theirsPath);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        theirs = saved.readAll();
    }
    server->Faults.DropMidBlock = true;
    server->SetContent(theirs);
    ASSERT_TRUE(vdktest::waitFor([&] { return !NetStore(*ann).Connected(); }));
    ASSERT_TRUE(ann->BeginChanges(false));
    ann->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Mine"), QString(), true);
    ann->AcceptChanges(false, true);
    ann->EndChanges();
    const QString serverIdentity = ann->ServerHWID();
    ann.reset();

    TFilePtr again(new TVdkFile(&fRoot, nullptr, &fRoot, QString(), QString()));
    // The identity the server gave names the cache copy, as the library's list keeps it.
    again->SetServerHWID(serverIdentity);
    again->SetLocation(QStringLiteral("127.0.0.1:%1").arg(server->Port()), vdkft::Network, true);
    EXPECT_EQ(Names(again.get()->RootFolder()), (QStringList{QStringLiteral("Greetings"), QStringLiteral("Mine")}));
    EXPECT_TRUE(again->Merge().Unsynced());

    server->Faults.DropMidBlock = false;
    const QStringList both{QStringLiteral("Greetings"), QStringLiteral("Theirs"), QStringLiteral("Mine")};
    ASSERT_TRUE(vdktest::waitFor([&] { return Names(again.get()->RootFolder()) == both && !again->Merge().Unsynced(); }))
        << Names(again.get()->RootFolder()).join(',').toStdString();
}

TEST_F(NetworkFile, ServerFaults)
{
    struct Row {
        const char* name;
        std::function<void(TServerFaults&)> fault;
        int error;                // the status the program hears of, 0 for none
        TBlockReason block;       // the file's block reason afterwards
    };
    const Row rows[] = {
        {"wrong greeting", [](TServerFaults& f) { f.GreetingCode = 500; }, st::LoginFailed, vdkbr::NotLoaded},
        {"old server", [](TServerFaults& f) { f.VersionText = QStringLiteral("9.0.4"); }, st::ServerTooOld,
         vdkbr::ServerTooOld},
        {"client refused", [](TServerFaults& f) { f.VersionCode = 237; }, st::VersionRefused, vdkbr::ServerRefused},
        {"client version refused", [](TServerFaults& f) { f.VersionCode = 239; }, st::VersionRefusedOther,
         vdkbr::ServerRefusedVersion},
        {"oversized block", [](TServerFaults& f) { f.ClaimedBlockLength = vdknet::MaxBlock + 1; },
         st::CommunicationError, vdkbr::NotLoaded},
        {"negative block", [](TServerFaults& f) { f.ClaimedBlockLength = qint64(0xFFFFFFF0u); },
         st::CommunicationError, vdkbr::NotLoaded},
    };
    const QByteArray content = Container({QStringLiteral("Served")});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto server = StartServer(content);
        row.fault(server->Faults);
        fErrors.clear();
        TFilePtr file = Connect(server->Port(), QStringLiteral("ann"));
        ASSERT_TRUE(vdktest::waitFor([&] { return fErrors.contains(row.error); }));
        EXPECT_EQ(file->BlockReason(), row.block);
        EXPECT_TRUE(Names(file.get()->RootFolder()).isEmpty());
    }

    // A version the client accepts, and an identity that tries to leave the cache folder.
    for (const char* version : {"9.0.5", "10.0.0"}) {
        auto server = StartServer(content);
        server->Faults.VersionText = QLatin1String(version);
        server->Faults.IdentityOverride = QStringLiteral("../../x/y");
        TFilePtr file = Connect(server->Port(), QStringLiteral("ann"));
        ASSERT_TRUE(vdktest::waitFor([&] { return Loaded(*file); })) << version;
        EXPECT_FALSE(file->ServerHWID().contains(QLatin1Char('/')));
        EXPECT_FALSE(file->ServerHWID().contains(QLatin1String("..")));
        EXPECT_EQ(QFileInfo(file->GetCacheFileName()).absolutePath(), QDir(fServices.DataFolder).absolutePath());
    }
}

TEST_F(NetworkFile, APasswordGoesOverPlainTCPOnlyWithConsent)
{
    TServerConfig config;
    config.PassMode = 241;
    config.PasswordHash = HashServerPassword(QStringLiteral("team secret"));
    const QByteArray content = Container({QStringLiteral("Private")});
    struct Row {
        const char* name;
        QString password;
        int plainAnswer; // the answer to the warning, asked before the password
        bool loads;
        int error;
    };
    const Row rows[] = {
        {"agreed", QStringLiteral("team secret"), vdkdlg::IDYES, true, 0},
        {"declined: no password is asked", QString(), vdkdlg::IDNO, false, st::NoPassword},
        {"wrong password", QStringLiteral("guess"), vdkdlg::IDYES, false, st::PasswordRejected},
        {"none given", QString(), vdkdlg::IDYES, false, st::NoPassword},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TNetworkPhraseStore::ForgetPasswords();
        fErrors.clear();
        auto server = StartServer(content, config);
        fDialogs.Script(TFakeDialogAnswer::Button(row.plainAnswer));
        if (row.plainAnswer == vdkdlg::IDYES)
            fDialogs.Script(row.password.isEmpty() ? TFakeDialogAnswer::Cancel() : TFakeDialogAnswer::Ok(row.password));
        const int callsBefore = int(fDialogs.Calls().size());
        TFilePtr file = Connect(server->Port(), QStringLiteral("ann"));
        if (row.loads) {
            ASSERT_TRUE(vdktest::waitFor([&] { return Loaded(*file); }));
            EXPECT_EQ(Names(file.get()->RootFolder()), QStringList{QStringLiteral("Private")});
        } else {
            ASSERT_TRUE(vdktest::waitFor([&] { return fErrors.contains(row.error); }));
            EXPECT_TRUE(Names(file.get()->RootFolder()).isEmpty());
        }
        const QList<TFakeDialogCall> calls = fDialogs.Calls().mid(callsBefore);
        // The warning first: nothing is typed for a connection the user would not send it over.
        ASSERT_GE(calls.size(), 1);
        EXPECT_TRUE(calls[0].Text.contains(QStringLiteral("not encrypted")));
        if (row.plainAnswer == vdkdlg::IDYES) {
            ASSERT_GE(calls.size(), 2);
            EXPECT_EQ(calls[1].Kind, QStringLiteral("Password"));
            EXPECT_EQ(calls[1].Caption, Translator().TranslateStr(6100)) << "titled with what it asks";
        } else {
            EXPECT_EQ(calls.size(), 1);
        }
        file.reset();
        // The password is never written to the server's log.
        QFile log(fDir.file("server.log"));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_FALSE(log.readAll().contains("secret"));
    }
}

TEST_F(NetworkFile, TheServerProgramServesAndStopsCleanly)
{
    const QString served = fDir.file("team.vkp");
    {
        QFile file(served);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Container({QStringLiteral("Team")}));
    }
    const QString ini = fDir.file("vdkserver.ini");
    {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[server]\nlisten=127.0.0.1\nport=0\nfile=team.vkp\nlog=server.log\n");
    }
    QProcess process;
    process.start(QStringLiteral(VDK_SERVER_BINARY), {QStringLiteral("--config"), ini});
    ASSERT_TRUE(process.waitForStarted());
    QByteArray out;
    ASSERT_TRUE(vdktest::waitFor([&] {
        process.waitForReadyRead(10);
        out += process.readAllStandardOutput();
        return out.contains('\n');
    })) << process.readAllStandardError().toStdString();
    const quint16 port = quint16(out.mid(out.indexOf("on ") + 3).trimmed().toUInt());
    ASSERT_NE(port, 0);

    TFilePtr file = Connect(port, QStringLiteral("ann"));
    ASSERT_TRUE(vdktest::waitFor([&] { return Loaded(*file); }));
    EXPECT_EQ(Names(file.get()->RootFolder()), QStringList{QStringLiteral("Team")});
    ASSERT_TRUE(file->BeginChanges(false));
    file->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Added"), QString(), true);
    ASSERT_TRUE(file->AcceptChanges(false, true));
    file->EndChanges();
    TFilePtr reader = Connect(port, QStringLiteral("bob"));
    ASSERT_TRUE(vdktest::waitFor([&] { return Names(reader.get()->RootFolder()).contains(QStringLiteral("Added")); }));

    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);

    // Config errors are reported, not served around.
    QFile bad(ini);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("[server]\nport=99999\nfile=team.vkp\n");
    bad.close();
    QProcess refused;
    refused.start(QStringLiteral(VDK_SERVER_BINARY), {QStringLiteral("--config"), ini});
    ASSERT_TRUE(refused.waitForFinished(10000));
    EXPECT_EQ(refused.exitCode(), 1);
    EXPECT_TRUE(refused.readAllStandardError().contains("port"));
}

TEST_F(NetworkFile, OverTLSOnlyTheTrustedServerIsAcceptedAndNoWarningIsNeeded)
{
    // Two self-signed certificates: the server's, and one the user trusts instead.
    const auto makeCertificate = [this](const QString& name) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=localhost"), QStringLiteral("-keyout"), fDir.file(name + QStringLiteral(".key")),
                       QStringLiteral("-out"), fDir.file(name + QStringLiteral(".pem"))});
        return openssl.waitForFinished(30000) && openssl.exitCode() == 0;
    };
    if (!makeCertificate(QStringLiteral("server")) || !makeCertificate(QStringLiteral("other")))
        GTEST_SKIP() << "openssl cannot make test certificates here";
    const auto pem = [this](const QString& name) {
        QFile file(fDir.file(name + QStringLiteral(".pem")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    TServerConfig config;
    config.TLSCertificate = fDir.file("server.pem");
    config.TLSKey = fDir.file("server.key");
    config.PassMode = 240;
    config.PasswordHash = HashServerPassword(QStringLiteral("pw"));
    auto server = StartServer(Container({QStringLiteral("Encrypted")}), config);

    struct Row {
        const char* trusted;
        bool loads;
    };
    for (const Row& row : {Row{"server", true}, Row{"other", false}}) {
        SCOPED_TRACE(row.trusted);
        TNetworkEnvironment env;
        env.Timing = [] {
            vdknet::TClientTiming t;
            t.WaitTimeout = 30;
            t.RetryConnect = 50;
            return t;
        };
        env.OnError = [this](TCustomVdkFile*, int status) { fErrors << status; };
        const QByteArray trusted = pem(QLatin1String(row.trusted));
        env.TrustedCertificate = [trusted](const QString&) { return trusted; };
        SetNetworkEnvironment(env);
        fErrors.clear();
        const int callsBefore = int(fDialogs.Calls().size());
        if (row.loads)
            fDialogs.Script(TFakeDialogAnswer::Ok(QStringLiteral("pw")));
        TFilePtr file = Connect(server->Port(), QStringLiteral("ann"));
        if (row.loads) {
            ASSERT_TRUE(vdktest::waitFor([&] { return Loaded(*file); }));
            EXPECT_EQ(Names(file.get()->RootFolder()), QStringList{QStringLiteral("Encrypted")});
            // Only the password was asked: no warning about an unencrypted connection.
            ASSERT_EQ(fDialogs.Calls().size(), callsBefore + 1);
            EXPECT_EQ(fDialogs.Calls().last().Kind, QStringLiteral("Password"));
        } else {
            // An impostor is never asked for, nor sent, the password.
            ASSERT_TRUE(vdktest::waitFor([&] { return fErrors.contains(st::LoginFailed); }));
            EXPECT_EQ(fDialogs.Calls().size(), callsBefore);
            EXPECT_TRUE(Names(file.get()->RootFolder()).isEmpty());
        }
    }
}

// A hostile server naming the member's own phrase file in the data folder
// would have it loaded as the team file and written on the next change.
TEST_F(NetworkFile, AServerNamesOnlyPhraseFilesInsideFoldersTheMemberChose)
{
    const QByteArray content = Container({QStringLiteral("From the path")});
    const auto write = [&](const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    const QString chosen = fDir.file("team/team.vkp");
    const QString inside = fServices.DataFolder + QStringLiteral("/shared/team.vkp");
    const QString outside = fDir.file("elsewhere/team.vkp");
    const QString notPhrases = fServices.DataFolder + QStringLiteral("/shared/team.txt");
    const QString link = fServices.DataFolder + QStringLiteral("/shared/link.vkp");
    write(chosen);
    write(inside);
    write(outside);
    write(notPhrases);
    QFile::link(outside, link);

    struct Row {
        QString path;
        bool loads;
    };
    // The member chose the team folder, and (carelessly) one inside the data
    // folder: the program's own files stay out of reach.
    fEnvironment.AllowedFolders = [this] { return QStringList{fDir.file("team"), fServices.DataFolder + QStringLiteral("/shared")}; };
    SetNetworkEnvironment(fEnvironment);
    const Row rows[] = {
        {chosen, true},
        {inside, false},
        {fServices.DataFolder + QStringLiteral("/main.vkp"), false},
        {fServices.DataFolder + QStringLiteral("/../team/../data/shared/team.vkp"), false},
        {outside, false},
        {fServices.DataFolder + QStringLiteral("/shared/../../elsewhere/team.vkp"), false},
        {notPhrases, false},
        {link, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        auto server = StartServer(Container({QStringLiteral("On the wire")}));
        server->Faults.PathAnswer = row.path;
        TFilePtr file = Connect(server->Port(), QStringLiteral("ann"));
        if (row.loads) {
            ASSERT_TRUE(vdktest::waitFor([&] { return Names(file.get()->RootFolder()) == QStringList{QStringLiteral("From the path")}; }));
        } else {
            // Refused: the file stays empty, and nothing is read from the path.
            ASSERT_TRUE(vdktest::waitFor([&] { return NetStore(*file).FullyConnected(); }));
            EXPECT_TRUE(Names(file.get()->RootFolder()).isEmpty());
        }
    }
}

// The library's wait list: a server file without its server waits for the
// search; a found server goes to the first waiting file only when the program
// allows it (a declined file stops waiting); a file that loses its server
// waits again; a server some file already uses is nobody's new server.
TEST_F(NetworkFile, AFileWithoutItsServerWaitsForTheSearch)
{
    TServerConfig config;
    config.Identity = QStringLiteral("team.server");
    auto server = StartServer(Container({QStringLiteral("Greetings")}), config);
    const QString where = QStringLiteral("127.0.0.1:%1").arg(server->Port());

    TVdkMainFile root{vdkdata::TUserIdentity{QStringLiteral("ann"), QString(), QString()}};
    QList<bool> searches;
    root.OnUDPSearch = [&](bool on) { searches << on; };
    QStringList offers;
    bool allow = false;
    root.OnUDPServerFound = [&](TCustomVdkFile* file, const QString& found, const QString& identity) {
        offers << found + QLatin1Char('=') + identity;
        return allow || (!file->ServerHWID().isEmpty() && file->ServerHWID() == ServerIdentityName(identity));
    };
    auto* file = vdk::FileAt(
        root.InsertNew(root.LastChild(), vdkdt::File, QStringLiteral("Team"), QStringLiteral("ann"), true));
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->SetLocation(QString(), vdkft::Network, true), 1);
    file->SetDoUDP(true);
    EXPECT_EQ(root.WaitList(), QList<TCustomVdkFile*>{file});
    EXPECT_EQ(searches, QList<bool>{true});

    // Declined: the file keeps no server and stops waiting; the search stops.
    EXPECT_FALSE(root.DoUDPServerFound(where, QStringLiteral("someone.else")));
    EXPECT_EQ(offers, QStringList{where + QStringLiteral("=someone.else")});
    EXPECT_TRUE(file->KindLocation(vdkft::Network).isEmpty());
    EXPECT_FALSE(file->DoUDP());
    EXPECT_TRUE(root.WaitList().isEmpty());
    EXPECT_EQ(searches, (QList<bool>{true, false}));
    EXPECT_FALSE(root.DoUDPServerFound(where, QString())) << "nobody waits";
    EXPECT_EQ(offers.size(), 1);

    // Allowed: the file takes the server, connects and leaves the list.
    file->SetDoUDP(true);
    allow = true;
    EXPECT_TRUE(root.DoUDPServerFound(QStringLiteral(" %1 ").arg(where), QStringLiteral("team.server")));
    EXPECT_EQ(file->KindLocation(vdkft::Network), where);
    EXPECT_TRUE(file->DoUDP()) << "it keeps following its server";
    ASSERT_TRUE(vdktest::waitFor([&] { return Loaded(*file); }));
    EXPECT_EQ(Names(file->RootFolder()), QStringList{QStringLiteral("Greetings")});
    EXPECT_TRUE(root.WaitList().isEmpty());
    EXPECT_EQ(file->ServerHWID(), QStringLiteral("team_server"));

    // The server goes: the file waits again, and the same server found anew
    // is in use by it already.
    server.reset();
    ASSERT_TRUE(vdktest::waitFor([&] { return root.WaitList().size() == 1; }));
    EXPECT_FALSE(root.DoUDPServerFound(where, QStringLiteral("team.server")));
    EXPECT_EQ(offers.size(), 2);
}

// The status bar names who holds the library's server files: the root's
// answer over its files, each name cut short on request.
TEST_F(NetworkFile, TheLibraryNamesTheUsersBusyWithItsServerFiles)
{
    auto server = StartServer(Container({QStringLiteral("Greetings")}));
    const QString longName = QStringLiteral("carol-") + QString(80, QLatin1Char('x'));
    TFilePtr carol = Connect(server->Port(), longName);
    ASSERT_TRUE(vdktest::waitFor([&] { return Loaded(*carol); }));
    TVdkMainFile root{vdkdata::TUserIdentity{QStringLiteral("ann"), QString(), QString()}};
    EXPECT_EQ(root.GetBusyUsers(false), QString());

    ASSERT_TRUE(carol->BeginChanges(false));
    carol->SetModified(true);
    fSeat = QStringLiteral("ann");
    auto* mine = vdk::FileAt(
        root.InsertNew(root.LastChild(), vdkdt::File, QStringLiteral("Team"), QStringLiteral("ann"), true));
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(mine->SetLocation(QStringLiteral("127.0.0.1:%1").arg(server->Port()), vdkft::Network, true), 1);
    ASSERT_TRUE(vdktest::waitFor([&] { return NetStore(*mine).Busy(); }));
    EXPECT_EQ(root.GetBusyUsers(false), longName);
    const QString shortened = root.GetBusyUsers(true);
    EXPECT_LE(shortened.size(), 60);
    EXPECT_TRUE(shortened.startsWith(QStringLiteral("carol-"))) << shortened.toStdString();
    carol->SetModified(false);
    carol->EndChanges();
    ASSERT_TRUE(vdktest::waitFor([&] { return root.GetBusyUsers(false).isEmpty(); }));
}

// Two members save at the same moment, neither holding the edit lock: the
// server takes one upload and refuses the other, based on the older version;
// that one is merged with what arrived and sent again. Against a server from
// before versioned uploads the client checks under the lock instead.
TEST_F(NetworkFile, SavesWithoutTheLockNeverReplaceEachOther)
{
    for (const char* version : {"", "9.1.0"}) {
        SCOPED_TRACE(version);
        auto server = StartServer(Container({QStringLiteral("Greetings")}));
        server->Faults.VersionText = QLatin1String(version);
        TFilePtr alice = Connect(server->Port(), QStringLiteral("alice"));
        TFilePtr bob = Connect(server->Port(), QStringLiteral("bob"), QStringLiteral("localhost"));
        ASSERT_TRUE(vdktest::waitFor([&] { return Loaded(*alice) && Loaded(*bob); }));
        // Both new folders take the same id; made in different milliseconds,
        // as two people make them, they are told apart by their creation.
        alice->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Alice"), QString(), true);
        const qint64 made = QDateTime::currentMSecsSinceEpoch();
        ASSERT_TRUE(vdktest::waitFor([&] { return QDateTime::currentMSecsSinceEpoch() > made + 2; }));
        bob->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Bob"), QString(), true);
        ASSERT_TRUE(alice->AcceptChanges(false, true));
        ASSERT_TRUE(bob->AcceptChanges(false, true));
        EXPECT_TRUE(bob->Merge().Unsynced()) << "not yet sent until the server confirms it";

        const QStringList all{QStringLiteral("Alice"), QStringLiteral("Bob"), QStringLiteral("Greetings")};
        ASSERT_TRUE(vdktest::waitFor([&] {
            return Sorted(Names(alice.get()->RootFolder())) == all && Sorted(Names(bob.get()->RootFolder())) == all && !alice->Merge().Unsynced()
                   && !bob->Merge().Unsynced();
        })) << Names(alice.get()->RootFolder()).join(',').toStdString() << " / " << Names(bob.get()->RootFolder()).join(',').toStdString();
        TFilePtr carol = Connect(server->Port(), QStringLiteral("carol"));
        ASSERT_TRUE(vdktest::waitFor([&] { return Loaded(*carol) && Sorted(Names(carol.get()->RootFolder())) == all; }))
            << Names(carol.get()->RootFolder()).join(',').toStdString();
        // The lock goes back after the upload it guarded, so it may still be
        // on its way when the confirmed upload is seen.
        EXPECT_TRUE(vdktest::waitFor([&] { return server->LockHolder().isEmpty(); }));
    }
}

// A client from before versioned uploads names no version: its upload is
// taken when its connection received the current content, else refused.
TEST_F(NetworkFile, AnOlderClientsUploadIsTakenOnlyOverTheContentItLastReceived)
{
    auto server = StartServer(Container({QStringLiteral("Greetings")}));
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), server->Port());
    ASSERT_TRUE(socket.waitForConnected(3000));
    QByteArray received;
    const auto readUntil = [&](qsizetype size) {
        return vdktest::waitFor([&] {
            socket.waitForReadyRead(10);
            received += socket.readAll();
            return received.size() >= size;
        });
    };
    const auto lines = [&](int count) {
        EXPECT_TRUE(vdktest::waitFor([&] {
            socket.waitForReadyRead(10);
            received += socket.readAll();
            return received.count('\n') >= count;
        }));
        QList<QByteArray> taken;
        for (int i = 0; i < count; ++i) {
            const qsizetype end = received.indexOf('\n');
            taken << received.left(end).trimmed();
            received.remove(0, end + 1);
        }
        return taken;
    };
    const auto content = [&] {
        EXPECT_TRUE(readUntil(4));
        const qint32 length = *vdknet::BlockLength(received.left(4));
        EXPECT_TRUE(readUntil(4 + length));
        const QByteArray block = received.mid(4, length);
        received.remove(0, 4 + length);
        return block;
    };
    EXPECT_TRUE(lines(1)[0].startsWith("204"));
    socket.write("VERSION 9.0.5 old\r\nPASSMODE\r\nGETFILE\r\n");
    const QList<QByteArray> login = lines(4);
    EXPECT_TRUE(login[0].startsWith("200")) << login[0].toStdString();
    EXPECT_TRUE(login[2].startsWith("242"));
    EXPECT_TRUE(login[3].startsWith("200 content "));
    EXPECT_EQ(content(), server->Content());

    // Another member's upload came meanwhile: the bare upload is refused.
    server->SetContent(Container({QStringLiteral("Newer")}));
    socket.write("UPDATEFILE\r\n");
    EXPECT_TRUE(lines(1)[0].startsWith("452"));
    // Once it received that content, its upload is taken (and, as it
    // expects, not answered).
    socket.write("GETFILE\r\n");
    EXPECT_TRUE(lines(1)[0].startsWith("200"));
    content();
    const QByteArray mine = Container({QStringLiteral("Newer"), QStringLiteral("Old client's")});
    socket.write("UPDATEFILE\r\n");
    EXPECT_TRUE(lines(1)[0].startsWith("200"));
    socket.write(vdknet::BlockHeader(qint32(mine.size())) + mine);
    ASSERT_TRUE(vdktest::waitFor([&] { return server->Content() == mine; }));
    socket.write("FILESTAT\r\n");
    EXPECT_TRUE(lines(1)[0].startsWith("210")) << "nothing but the next reply follows the upload";
}

// Why a server file is not connected, as its information box and the status
// line tell it, and the pause before the next attempt, which grows.
TEST_F(NetworkFile, AConnectionFailureIsToldWithItsReasonAndRetriesBackOff)
{
    const auto makeCertificate = [this](const QString& name) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=localhost"), QStringLiteral("-keyout"), fDir.file(name + QStringLiteral(".key")),
                       QStringLiteral("-out"), fDir.file(name + QStringLiteral(".pem"))});
        return openssl.waitForFinished(30000) && openssl.exitCode() == 0;
    };
    if (!makeCertificate(QStringLiteral("server")) || !makeCertificate(QStringLiteral("other")))
        GTEST_SKIP() << "openssl cannot make test certificates here";
    const auto pem = [this](const QString& name) {
        QFile file(fDir.file(name + QStringLiteral(".pem")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    TServerConfig tls;
    tls.TLSCertificate = fDir.file("server.pem");
    tls.TLSKey = fDir.file("server.key");
    TServerConfig password;
    password.PassMode = 241;
    password.PasswordHash = HashServerPassword(QStringLiteral("team secret"));
    // A port nothing listens on.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }

    using vdknet::TConnectFailure;
    struct Row {
        const char* name;
        std::optional<TServerConfig> server; // none: nothing listens
        const char* trusted;                 // the certificate the client trusts, "" for none
        TConnectFailure failure;
        int reason;                          // the interface text that says why
    };
    const Row rows[] = {
        {"untrusted certificate", tls, "other", TConnectFailure::Untrusted, 5751},
        {"plain client, TLS server", tls, "", TConnectFailure::TLSExpected, 5752},
        {"TLS client, plain server", TServerConfig{}, "server", TConnectFailure::NoTLS, 5753},
        {"wrong password", password, "", TConnectFailure::WrongPassword, 5754},
        {"refused", std::nullopt, "", TConnectFailure::Refused, 5755},
    };
    const QByteArray content = Container({QStringLiteral("Served")});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<TPhraseServer> server = row.server ? StartServer(content, *row.server) : nullptr;
        const QByteArray trusted = *row.trusted ? pem(QLatin1String(row.trusted)) : QByteArray();
        QList<int> pauses;
        TFilePtr file;
        TNetworkEnvironment env;
        env.Timing = [] {
            vdknet::TClientTiming t;
            t.WaitTimeout = 30;
            t.RetryConnect = 50;
            t.RetryPass = 10;
            t.ReadTimeout = 2000;
            return t;
        };
        env.TrustedCertificate = [trusted](const QString&) { return trusted; };
        env.OnStateChange = [&](TCustomVdkFile* changed) {
            const auto& store = NetStore(*changed);
            if (store.Failure() != TConnectFailure::None && (pauses.isEmpty() || pauses.last() != store.RetryMs()))
                pauses << store.RetryMs();
        };
        SetNetworkEnvironment(env);
        TNetworkPhraseStore::ForgetPasswords();
        if (row.server && row.server->PassMode != 242) {
            // The consent to send it without TLS (asked once), the password, the password again...
            fDialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
            for (int i = 0; i < 9; ++i)
                fDialogs.Script(TFakeDialogAnswer::Ok(QStringLiteral("guess")));
        }
        file = Connect(server ? server->Port() : closedPort, QStringLiteral("ann"));
        ASSERT_TRUE(vdktest::waitFor([&] { return NetStore(*file).Failure() != TConnectFailure::None; }, std::chrono::seconds(15)));
        EXPECT_EQ(NetStore(*file).Failure(), row.failure);
        const QString said = file->StateNote();
        EXPECT_TRUE(said.contains(Translator().TranslateStr(row.reason))) << said.toStdString();
        EXPECT_TRUE(said.contains(file->KindLocation(vdkft::Network))) << said.toStdString();
        EXPECT_TRUE(Names(file.get()->RootFolder()).isEmpty());
        if (row.failure == TConnectFailure::Refused) {
            // 50, 100, 200, 400 ms: each failed attempt waits twice as long.
            ASSERT_TRUE(vdktest::waitFor([&] { return pauses.size() >= 4; }));
            EXPECT_EQ(pauses.mid(0, 4), (QList<int>{50, 100, 200, 400}));
        }
        SetNetworkEnvironment({});
        file.reset();
    }
}
