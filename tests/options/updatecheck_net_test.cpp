/*
 * Runs update checks against an HTTPS server on the loopback interface and compares what the user,
 * the host and the server got to see. Each test serves an XML answer, often with a setup and its
 * signature, scripts the dialog answers, and starts the check. Both must be in place before the
 * check starts, because it fetches and asks while the test waits for it to end. The results are
 * then read from the lists and counters of the fake host, the recorded dialog calls and the
 * server's requests. These records grow during a test, so loops over several cases clear them or
 * compare counts.
 */
#include "options/UpdateCheck.h"

#include "LoopbackServers.h"
#include "TestSupport.h"
#include "controls/FakeDialogService.h"
#include "core/Translator.h"
#include "core/Versions.h"
#include "options/UpdateDlg.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace vdkupdate;

namespace {

int v(const char* text)
{
    return vdk::StrToVersion(3, QString::fromLatin1(text));
}

// Expected messages are looked up by id, so the tests hold whatever the wording is.
QString text(int id)
{
    return Translator().TranslateStr(id);
}

// Stands in for the program around the check: it answers from plain fields and records the calls
// that the tests look at. The setters write to the same fields the getters read, so an
// installation id or a next update time set by one check is there for the following one.
struct TFakeUpdateHost : IUpdateHost {
    TUpdateSettings Settings;
    // Times count in days, with the time of day as the fraction. This clock stands still, so the
    // next update can be compared with an exact sum.
    TDateTime NowValue = 46000.5;
    TDateTime Next = 0;
    int Mode = 1;
    QStringList Balloons, Pages, Shown;
    QList<int> OptionsFailures;
    int OptionsFinished = 0;
    int Declines = 0;
    int NetworkOptionsOpened = 0;

    TUpdateSettings UpdateSettings() override { return Settings; }
    void SetInstallationId(const QString& id) override { Settings.InstallationId = id; }
    TDateTime Now() override { return NowValue; }
    TDateTime NextUpdate() override { return Next; }
    void SetNextUpdate(TDateTime value) override { Next = value; }
    int UpdateMode() override { return Mode; }
    void SetUpdateMode(int mode) override { Mode = mode; }
    bool CheckBlocked() override { return false; }
    void SaveConfiguration() override {}
    void UpdateDeclined() override { ++Declines; }
    void ShowBalloon(const QString& t, int) override { Balloons << t; }
    void SetUpdateActionEnabled(bool) override {}
    void OptionsUpdateFailed(int reason) override { OptionsFailures << reason; }
    void OptionsUpdateFinished() override { ++OptionsFinished; }
    void OpenNetworkOptions() override { ++NetworkOptionsOpened; }
    void OpenWebPage(const QString& url) override { Pages << url; }
    void ShowDownloadedFile(const QString& path) override { Shown << path; }
    QWidget* DialogOwner() override { return nullptr; }
    bool Closing() override { return false; }
};

// Member order matters: Server is built from Tls and Check from Host, so those must be declared
// first. Destruction runs the other way, so Check goes before the Host it refers to. Each test
// gets a new fixture.
class UpdateCheckNet : public ::testing::Test {
public:
    vdktest::TempDir Dir;
    TFakeDialogService Dialogs;
    vdktools::TLoopbackTls Tls = vdktools::MakeLoopbackTls();
    vdktools::TLoopbackHttpsServer Server{Tls};
    vdktools::TSigningKey Maker;
    TFakeUpdateHost Host;
    TUpdateCheck Check{Host};
    // 300 * 1024 + 3 = 307203 bytes, which whole-number division by 1024 turns into the 300
    // expected in the download balloon.
    QByteArray Payload = QByteArray(300 * 1024, 'p') + "end";

    void SetUp() override
    {
        // A failure here makes gtest skip the test body, so no test runs without its server.
        ASSERT_TRUE(Server.Start());
        Host.Settings.ServiceUrl = Server.BaseUrl();
        Host.Settings.PublicKey = QString::fromLatin1(Maker.PublicKeyPem());
        Host.Settings.DownloadFolder = Dir.file("tmp/updates");
        Host.Settings.Version = v("9.0.123");
        Host.Settings.VersionText = "9.0.123";
        Host.Settings.LangIdHex = "09";
        // The check accepts the loopback server because of this certificate; one of the connection
        // failure rows takes it away again.
        Check.SetExtraCaCertificates({Tls.Certificate});
        // Leaves the job as it is. The proxy test puts its own function here.
        Check.ProxyOverride = [](TUpdateJob&) {};
    }

    QString FileUrl(const char* name) const { return Server.BaseUrl() + "dl/" + name; }

    // An answer offering the channels' versions, with setups for the channels given.
    void Answer(const QByteArray& versions, const QByteArray& files, const QByteArray& extra = {})
    {
        // The interval is in days: after a successful update the next check is due at 46000.5 + 14
        // = 46014.5. The standard and usb parts name different pages, which shows which kind of
        // installation the check took the answer for.
        Server.Serve("/update9.php",
                     "<?xml version=\"1.0\"?><update><interval>14</interval>" + extra + "<client><versions>" + versions
                         + "</versions><installationtype><standard><updatewebpage>https://example.net/get"
                           "</updatewebpage><files>"
                         + files
                         + "</files></standard><usb><updatewebpage>https://example.net/usb</updatewebpage></usb>"
                           "</installationtype></client></update>");
    }

    void ServeSetup(const char* name, const QByteArray& signature)
    {
        Server.Serve(QStringLiteral("/dl/") + name, Payload);
        // A null signature means that no .sig is served by this call, so whatever was set for that
        // path before stays in force.
        if (!signature.isNull())
            Server.Serve(QStringLiteral("/dl/") + name + ".sig", signature);
    }

    bool Run(bool isAuto)
    {
        // True means that the check started and came to an end, not that it succeeded: failed
        // checks return true as well, and the tests tell them apart by LastUpdateFailed.
        return Check.GetUpdates(isAuto) && vdktest::waitFor([&] { return !Check.Running(); });
    }

    // A folder that was never created gives an empty list too.
    QStringList Downloads() const { return QDir(Host.Settings.DownloadFolder).entryList(QDir::Files); }
};

} // namespace

TEST_F(UpdateCheckNet, ChosenUpdateIsDownloadedVerifiedAndShownNeverRun)
{
    struct Row {
        const char* why;
        bool selection;
        int pick;          // row of the selection dialog
        const char* file;  // what ends up downloaded
    };
    const Row rows[] = {
        {"one offer", false, 0, "vdk-9.0.124.deb"},
        // The user's own check looks at every channel, the beta one too.
        {"choice of two, the second taken", true, 1, "vdk-9.1.1.deb"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // Both rows use the same folder and host, so files and paths from the first row would
        // otherwise mix with the second row's.
        QDir(Host.Settings.DownloadFolder).removeRecursively();
        Host.Shown.clear();
        const QByteArray beta = row.selection ? "<betaversion>9.1.1</betaversion>" : "";
        Answer("<majorupdate>9.0.124</majorupdate>" + beta,
               "<majorupdate>" + FileUrl("vdk-9.0.124.deb").toLatin1() + "</majorupdate><betaversion>"
                   + FileUrl("vdk-9.1.1.deb").toLatin1() + "</betaversion>");
        ServeSetup("vdk-9.0.124.deb", Maker.Sign(Payload));
        ServeSetup("vdk-9.1.1.deb", Maker.Sign(Payload));
        TFakeDialogAnswer yes = TFakeDialogAnswer::Button(UpdateYes);
        yes.Fill = [&](QDialog* dialog) {
            // With one offer another dialog appears, the cast gives null and the pick is not used.
            // With two, index 1 selects the beta version.
            if (auto* sel = qobject_cast<TUpdateSelDlg*>(dialog))
                sel->SelUpdCombo->setCurrentIndex(row.pick);
        };
        // Answers are used in the order they are scripted: first the offer, then the message that
        // names the downloaded file.
        Dialogs.Script(yes);
        Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDOK));
        // The row with one offer runs as an automatic check, the row with a choice as the user's
        // own.
        ASSERT_TRUE(Run(!row.selection));

        const QString expected = QDir(Host.Settings.DownloadFolder).filePath(row.file);
        ASSERT_EQ(Host.Shown.join(",").toStdString(), expected.toStdString());
        QFile file(expected);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), Payload);
        // Qt reports the current user's rights next to the owner's, so a file with mode 0600 shows
        // these four flags.
        EXPECT_EQ(QFileInfo(expected).permissions(),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        EXPECT_EQ(QFileInfo(Host.Settings.DownloadFolder).permissions()
                      & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
                  0);
        // The message about the file is the last call, so the offer is the one before it.
        EXPECT_EQ(Dialogs.Calls()[Dialogs.Calls().size() - 2].Caption, row.selection ? "UpdateSelDlg" : "UpdateDlg");
        EXPECT_TRUE(Dialogs.Calls().last().Text.contains(expected)) << "the user is told where the verified file is";
        EXPECT_TRUE(Host.Balloons.contains(text(2652).replace("%d", QString::number(Payload.size() / 1024))));
        EXPECT_DOUBLE_EQ(Host.Next, Host.NowValue + 14);
        EXPECT_FALSE(Check.LastUpdateFailed);
    }

    // The request carries a random installation id, kept for the next checks.
    const QString request = Server.Requests.first();
    ASSERT_TRUE(request.startsWith("GET /update9.php?")) << request.toStdString();
    // Dropping the five characters of "GET /" leaves the path without its slash, which BaseUrl()
    // already ends with.
    const QUrlQuery query(QUrl(Server.BaseUrl() + request.mid(5)));
    EXPECT_EQ(query.queryItemValue("hwid"), Host.Settings.InstallationId);
    EXPECT_EQ(Host.Settings.InstallationId.size(), 36);
    EXPECT_EQ(query.queryItemValue("version"), "9.0.123");
}

TEST_F(UpdateCheckNet, SetupWithoutTheMakersSignatureIsDeleted)
{
    const vdktools::TSigningKey stranger;
    struct Row {
        const char* why;
        QByteArray signature;
        bool setupThere;
        int reason;
    };
    // The first three rows serve a complete setup and differ in the signature alone. The last has
    // a good signature but no setup, so it must be reported as a failed download and not as a bad
    // signature.
    const Row rows[] = {
        {"signed by another key", stranger.Sign(Payload), true, ufSignature},
        {"signature over other bytes", Maker.Sign("something else"), true, ufSignature},
        {"no signature file", QByteArray(), true, ufSignature},
        {"no setup to download", Maker.Sign(Payload), false, ufDownload},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Host.OptionsFailures.clear();
        Host.Balloons.clear();
        Answer("<majorupdate>9.0.124</majorupdate>", "<majorupdate>" + FileUrl("s.deb").toLatin1() + "</majorupdate>");
        // Clears the signature of the row before. Without this, the row with no signature file
        // would still find the one made over other bytes and fail for that reason instead.
        Server.Serve("/dl/s.deb.sig", "", 404);
        ServeSetup("s.deb", row.signature);
        // Must follow ServeSetup, which has just served the payload under this path.
        if (!row.setupThere)
            Server.Serve("/dl/s.deb", "", 404);
        Dialogs.Script(TFakeDialogAnswer::Button(UpdateYes));
        ASSERT_TRUE(Run(false));
        EXPECT_EQ(Host.OptionsFailures, QList<int>{row.reason});
        EXPECT_TRUE(Downloads().isEmpty()) << Downloads().join(',').toStdString();
        EXPECT_TRUE(Host.Shown.isEmpty());
        EXPECT_TRUE(Host.Balloons.contains(text(row.reason == ufDownload ? 5102 : 5103)));
        EXPECT_FALSE(Host.Balloons.contains(text(row.reason == ufDownload ? 5103 : 5102)));
        EXPECT_TRUE(Check.LastUpdateFailed);
        // A day has 1440 minutes, so the retry is due in 15 minutes instead of after the interval
        // of 14 days.
        EXPECT_DOUBLE_EQ(Host.Next, Host.NowValue + 15.0 / 1440);
    }
}

TEST_F(UpdateCheckNet, NoticesAndPagesFollowWhoAskedAndTheUsersConsent)
{
    // Nothing newer: only a check the user started says so.
    Answer("<majorupdate>9.0.123</majorupdate>", "");
    ASSERT_TRUE(Run(true));
    EXPECT_TRUE(Host.Balloons.isEmpty());
    ASSERT_TRUE(Run(false));
    // Comparing the whole list also shows that the automatic run before added no balloon.
    EXPECT_EQ(Host.Balloons, QStringList{text(925)});

    // A page the service announces opens only after Yes, and only over http(s).
    struct Row {
        const char* page;
        int answer;
        bool asked, opened;
    };
    const Row rows[] = {
        {"https://example.net/news", UpdateYes, true, true},
        {"https://example.net/news", UpdateNo, true, false},
        {"javascript:alert(1)", UpdateYes, false, false},
        {"file:///etc/passwd", UpdateYes, false, false},
    };
    for (const Row& row : rows) {
        Host.Pages.clear();
        const int before = int(Dialogs.Calls().size());
        // No versions are offered, so a dialog in this row can come only from the page.
        Answer("", "", QByteArray("<webpage>") + row.page + "</webpage>");
        Dialogs.Script(TFakeDialogAnswer::Button(row.answer));
        ASSERT_TRUE(Run(true));
        EXPECT_EQ(Dialogs.Calls().size() > before, row.asked) << row.page;
        EXPECT_EQ(!Host.Pages.isEmpty(), row.opened) << row.page;
        // Pages with a refused scheme raise no question and leave their scripted answer unused.
        // Using it up here keeps it from answering the next row's dialog.
        while (Dialogs.PendingAnswers() > 0)
            Dialogs.MessageBox(nullptr, {}, {}, 0);
    }
}

TEST_F(UpdateCheckNet, ConnectionFailuresAreRetriedSoonAndAskAboutTheNetworkOnlyWhenTheUserAsked)
{
    struct Row {
        const char* why;
        // What a row changes in the fixture lasts into the following rows. The later rows
        // therefore call Answer again, which replaces the server error of the first.
        std::function<void(UpdateCheckNet&)> spoil;
    };
    const Row rows[] = {
        {"server error", [](UpdateCheckNet& t) { t.Server.Serve("/update9.php", "oops", 500); }},
        {"certificate not trusted", [](UpdateCheckNet& t) {
             t.Answer("<majorupdate>9.0.124</majorupdate>", "");
             t.Check.SetExtraCaCertificates({});
         }},
        {"plain http service", [](UpdateCheckNet& t) {
             t.Answer("<majorupdate>9.0.124</majorupdate>", "");
             t.Host.Settings.ServiceUrl.replace("https:", "http:");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        row.spoil(*this);
        for (bool isAuto : {true, false}) {
            const int calls = int(Dialogs.Calls().size());
            // Scripted for the automatic run too, although it must not ask: a dialog would then
            // get its answer and show up in the count. The loop below removes the unused answer.
            Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
            ASSERT_TRUE(Run(isAuto));
            EXPECT_TRUE(Check.LastUpdateFailed);
            EXPECT_DOUBLE_EQ(Host.Next, Host.NowValue + 15.0 / 1440);
            EXPECT_EQ(int(Dialogs.Calls().size()) - calls, isAuto ? 0 : 1);
            if (!isAuto) {
                EXPECT_EQ(Dialogs.Calls().last().Text, text(839));
            }
            while (Dialogs.PendingAnswers() > 0)
                Dialogs.MessageBox(nullptr, {}, {}, 0);
        }
        // Counts both runs of the row: the automatic one adds nothing, and Yes in the user's own
        // opens the options once.
        EXPECT_EQ(Host.NetworkOptionsOpened, 1);
        Host.NetworkOptionsOpened = 0;
        EXPECT_TRUE(Host.Shown.isEmpty());
    }
}

TEST_F(UpdateCheckNet, PortableCopyOffersThePageAndDeclinesAreRemembered)
{
    Host.Settings.Portable = true;
    Answer("<majorupdate>9.0.124</majorupdate>", "<majorupdate>" + FileUrl("p.deb").toLatin1() + "</majorupdate>");
    // The setup is there and properly signed, so only the portable setting keeps it from being
    // fetched.
    ServeSetup("p.deb", Maker.Sign(Payload));
    Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
    ASSERT_TRUE(Run(false));
    EXPECT_EQ(Host.Pages, QStringList{"https://example.net/usb"});
    EXPECT_TRUE(Dialogs.Calls().last().Text.contains("9.0.124"));
    for (const QString& r : Server.Requests)
        EXPECT_FALSE(r.contains("/dl/")) << "a portable copy never downloads";

    // The same offer now goes to an installed copy in an automatic check. No puts the next one a
    // day ahead, at 46001.5, and not the 14 days of the answer.
    Host.Settings.Portable = false;
    Dialogs.Script(TFakeDialogAnswer::Button(UpdateNo));
    ASSERT_TRUE(Run(true));
    EXPECT_EQ(Host.Declines, 1);
    EXPECT_DOUBLE_EQ(Host.Next, Host.NowValue + 1);
    EXPECT_TRUE(Downloads().isEmpty());
}

TEST_F(UpdateCheckNet, ProxyCarriesTheCheck)
{
    vdktools::TLoopbackConnectProxy proxy;
    ASSERT_TRUE(proxy.Start());
    proxy.User = "pu";
    proxy.Password = "pp";
    // The function refers to the local proxy, while Check lives on until the fixture is destroyed.
    // That holds because Run waits for the check to end before the test returns.
    Check.ProxyOverride = [&](TUpdateJob& job) {
        job.ProxyHost = "127.0.0.1";
        job.ProxyPort = proxy.serverPort();
        job.ProxyUser = "pu";
        job.ProxyPassword = "pp";
    };
    Answer("<majorupdate>9.0.123</majorupdate>", "");
    ASSERT_TRUE(Run(false));
    EXPECT_EQ(Host.Balloons, QStringList{text(925)});
    ASSERT_FALSE(proxy.Tunnels.isEmpty());
    // The tunnel's target is the update server itself, so the notice above came from an answer
    // fetched through the proxy.
    EXPECT_EQ(proxy.Tunnels.first(), QStringLiteral("127.0.0.1:%1").arg(Server.serverPort()));
}

TEST_F(UpdateCheckNet, StoppingWhileTheOfferWaitsEndsTheWorker)
{
    Answer("<majorupdate>9.0.124</majorupdate>", "<majorupdate>" + FileUrl("w.deb").toLatin1() + "</majorupdate>");
    ServeSetup("w.deb", Maker.Sign(Payload));
    TFakeDialogAnswer stop = TFakeDialogAnswer::Button(UpdateYes);
    // Stop is called from within the offer, before its Yes reaches the check. The answer must then
    // have no effect, although a signed setup is ready for download.
    stop.Fill = [&](QDialog*) { Check.Stop(); };
    Dialogs.Script(stop);
    ASSERT_TRUE(Check.GetUpdates(true));
    ASSERT_TRUE(vdktest::waitFor([&] { return !Check.Running(); }));
    // The server's requests show that no download was even begun, which an empty folder alone
    // would not prove.
    for (const QString& r : Server.Requests)
        EXPECT_FALSE(r.contains("/dl/"));
    EXPECT_TRUE(Host.Shown.isEmpty());
}
