// The update check in the running program: "Check now" in the options asks the
// (loopback) update service, the offer is taken, and the verified download is
// shown to the user in the file manager; the button comes back when it ends.
#include "app/ProgramWiring.h"
#include "app/UpdateWiring.h"

#include "LoopbackServers.h"
#include "ProgramFixture.h"
#include "TestSupport.h"
#include "controls/FakeDialogService.h"
#include "core/Translator.h"
#include "options/UpdateDlg.h"
#include "platform/fake/FakeShellLauncher.h"
#include "shell/SettingsCommands.h"
#include "shell/VdkMWnd4.h"

#include <QDialog>
#include <QDir>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Members are initialised in declaration order, so Tls has to stand before Server, which is
// constructed from it.
struct TUpdatingProgram : TProgramOnTempFolders {
    vdk::TFakeShellLauncher Launcher;
    vdktools::TLoopbackTls Tls = vdktools::MakeLoopbackTls();
    vdktools::TLoopbackHttpsServer Server{Tls};
    vdktools::TSigningKey Maker;
    // 65536 equal bytes stand in for the package. The same bytes are served and signed, so the two
    // always match.
    QByteArray Setup = QByteArray(64 * 1024, 's');

    // Call this before Program.Start, as it writes the configuration that names the service and
    // its public key. False means the server did not start and nothing was written.
    bool Prepare()
    {
        if (!Server.Start())
            return false;
        // The server is already started here, because its base address goes into the answer, and
        // further down into the configuration too.
        const QByteArray setupUrl = (Server.BaseUrl() + "dl/vondraskellin-99.0.0.deb").toUtf8();
        Server.Serve("/update9.php", "<?xml version=\"1.0\"?><update><interval>3</interval><client><versions>"
                                     "<majorupdate>99.0.0</majorupdate></versions><installationtype><standard>"
                                     "<files><majorupdate>" + setupUrl + "</majorupdate></files>"
                                     "</standard></installationtype></client></update>");
        Server.Serve("/dl/vondraskellin-99.0.0.deb", Setup);
        // The signature lies at the package's path plus ".sig" and is made with the key whose
        // public half goes into the configuration.
        Server.Serve("/dl/vondraskellin-99.0.0.deb.sig", Maker.Sign(Setup));
        // No phrase files: the test is about the update check alone.
        Dir.write("data/config.xml", "<xml><vdkconfig><Update><Server>" + Server.BaseUrl().toUtf8()
                                         + "</Server><PublicKey>" + Maker.PublicKeyPem()
                                         + "</PublicKey></Update></vdkconfig></xml>");
        return true;
    }
};

} // namespace

TEST(ProgramUpdates, CheckNowDownloadsTheVerifiedUpdateAndShowsIt)
{
    TUpdatingProgram f;
    ASSERT_TRUE(f.Prepare());
    ASSERT_TRUE(f.Program.Start(f.Input));
    // The loopback server's certificate has to be known to the check before the button is clicked,
    // or the TLS connection would not verify.
    f.Program.Updates().Check().SetExtraCaCertificates({f.Tls.Certificate});

    QPushButton* checkBtn = nullptr;
    bool ended = false;
    TFakeDialogAnswer options = TFakeDialogAnswer::Cancel();
    // Fill runs while the options are open, so the whole check happens inside its wait, and the
    // offer and the final message take the next two scripted answers.
    options.Fill = [&](QDialog* dialog) {
        checkBtn = dialog->findChild<QPushButton*>("CheckBtn");
        // A failed assertion leaves only this lambda. ended then stays false, and the assertion on
        // it below stops the test before checkBtn is used.
        ASSERT_NE(checkBtn, nullptr);
        checkBtn->click();
        EXPECT_FALSE(checkBtn->isEnabled()) << "the button waits for the check";
        ended = vdktest::waitFor([&] { return !f.Program.Updates().Check().Running(); });
    };
    f.Dialogs.Script(options);
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkupdate::UpdateYes));
    f.Dialogs.Script(TFakeDialogAnswer::Button(1));
    f.Program.SettingsCommands().SettingsActExecute();

    ASSERT_TRUE(ended);
    EXPECT_TRUE(checkBtn->isEnabled());
    // At least the query, the package and its signature are requested.
    ASSERT_GE(f.Server.Requests.size(), 3);
    EXPECT_TRUE(f.Server.Requests[0].startsWith("GET /update9.php?version=")) << f.Server.Requests[0].toStdString();

    const QString file =
        f.Program.MainWindow().Paths().ProgramTempFolder + "updates/vondraskellin-99.0.0.deb";
    ASSERT_EQ(f.Launcher.Calls.size(), 1);
    EXPECT_EQ(f.Launcher.Calls[0].Kind, "folder");
    EXPECT_EQ(QDir::cleanPath(f.Launcher.Calls[0].Program).toStdString(), QDir::cleanPath(file).toStdString());
    EXPECT_EQ(f.Dialogs.Calls()[1].Caption, "UpdateDlg");
    EXPECT_TRUE(f.Dialogs.Calls()[2].Text.contains("vondraskellin-99.0.0.deb"));
    // No dialog appeared beyond the three scripted ones.
    EXPECT_EQ(f.Dialogs.UnansweredCount(), 0);
    // The installation id the service saw is the program's own setting.
    EXPECT_TRUE(f.Server.Requests[0].contains("hwid=" + f.Program.MainWindow().Settings().InstallationId()));
    EXPECT_FALSE(f.Program.MainWindow().Settings().InstallationId().isEmpty());
    f.Program.Stop();
}
