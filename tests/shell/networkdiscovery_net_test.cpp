// What the program does with a phrase server its search found: never taken
// without the user's yes, offered once per run, and only when the library has
// no server file yet. Servers run on the loopback network only.
#include "shell/NetworkDiscovery.h"

#include "controls/DialogRules.h"
#include "controls/FakeDialogService.h"
#include "controls/VdkDialogs.h"
#include "core/Translator.h"
#include "server/PhraseServer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// A waiting file's known server is taken unasked; any other server, or one
// that gave no identity, only with the user's yes, asked once per server.
TEST(NetworkDiscovery, WhenAWaitingFileTakesAFoundServer)
{
    using vdkdisc::TAdoptServer;
    struct Row {
        const char* known;
        const char* found;
        bool asked;
        TAdoptServer result;
    };
    const Row rows[] = {
        {"team_server", "team_server", false, TAdoptServer::Take},
        {"team_server", "team_server", true, TAdoptServer::Take},
        {"team_server", "other", false, TAdoptServer::Ask},
        {"team_server", "", false, TAdoptServer::Ask},
        {"", "", false, TAdoptServer::Ask},
        {"", "team_server", true, TAdoptServer::Decline},
        {"team_server", "Team_Server", true, TAdoptServer::Decline},
    };
    for (const Row& r : rows)
        EXPECT_EQ(vdkdisc::AdoptFoundServer(QString::fromUtf8(r.known), QString::fromUtf8(r.found), r.asked), r.result)
            << r.known << " / " << r.found << " / " << r.asked;
}

TEST(NetworkDiscovery, WhenServersAreSearched)
{
    struct Row {
        vdkdisc::TDiscoveryFacts facts;
        bool search;
    };
    const Row rows[] = {
        {{.Closing = false, .WaitingFiles = 0, .NetworkCount = 0, .OfferEnabled = true}, true},
        {{.Closing = true, .WaitingFiles = 0, .NetworkCount = 0, .OfferEnabled = true}, false},
        {{.Closing = true, .WaitingFiles = 2, .NetworkCount = 2, .OfferEnabled = true}, false},
        {{.Closing = false, .WaitingFiles = 0, .NetworkCount = 1, .OfferEnabled = true}, false},
        {{.Closing = false, .WaitingFiles = 1, .NetworkCount = 1, .OfferEnabled = false}, true},
        {{.Closing = false, .WaitingFiles = 0, .NetworkCount = 0, .OfferEnabled = false}, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(vdkdisc::ShouldDiscoverServers(r.facts), r.search)
            << r.facts.Closing << r.facts.WaitingFiles << r.facts.NetworkCount << r.facts.OfferEnabled;

    struct Offer {
        int networkCount;
        bool enabled;
        bool offered;
        bool offer;
    };
    const Offer offers[] = {
        {0, true, false, true},
        {1, true, false, false}, // a library with a server file: neither switched nor offered
        {0, false, false, false},
        {0, true, true, false},  // each server once per run
    };
    for (const Offer& o : offers)
        EXPECT_EQ(vdkdisc::ShouldOfferServer(o.networkCount, o.enabled, o.offered), o.offer)
            << o.networkCount << o.enabled << o.offered;
}

struct DiscoveryOnLoopback : ::testing::Test {
    vdktest::TempDir Dir;
    std::unique_ptr<TPhraseServer> Server;
    TFakeDialogService Dialogs;
    TNetworkDiscovery Discovery;
    QStringList Added;
    int NetworkFiles = 0;

    void SetUp() override
    {
        DialogState() = TVdkDialogState();
        Dir.write("team.vkp", "");
        TServerConfig config;
        config.Port = 0;
        config.FilePath = Dir.file("team.vkp");
        Server = std::make_unique<TPhraseServer>(config);
        QString error;
        ASSERT_TRUE(Server->Start(error)) << error.toStdString();
        Discovery.NetworkCount = [this] { return NetworkFiles; };
        Discovery.NewNetworkFile = [this](const QString& server) { Added << server; };
        vdknet::TDiscoverySettings settings;
        settings.Broadcast = QHostAddress::LocalHost;
        settings.ListenPort = 0;
        settings.ServerPort = 9; // nobody answers: the answers come from the test
        Discovery.StartUDPDiscovery(settings, 500);
    }
    void TearDown() override { DialogState() = TVdkDialogState(); }
    QString Where() const { return QStringLiteral("127.0.0.1:%1").arg(Server->Port()); }
    // An answer naming an address that refuses first, then the server.
    void Found()
    {
        Discovery.DoUDPServerFound(QStringLiteral("127.0.0.2,127.0.0.1:%1").arg(Server->Port()));
        ASSERT_TRUE(vdktest::waitFor([this] { return !Discovery.TestConnect(); }));
    }
};

TEST_F(DiscoveryOnLoopback, AFoundServerIsAddedOnlyAfterTheUsersYes)
{
    EXPECT_TRUE(Discovery.Scanner()->Wanted()) << "no server file yet: servers are searched";
    Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrYes));
    Found();
    ASSERT_EQ(Dialogs.Calls().size(), 1);
    EXPECT_EQ(Dialogs.Calls()[0].Kind, "CheckBoxMessage");
    EXPECT_EQ(Dialogs.Calls()[0].Text,
              vdkctl::FormatText(Translator().TranslateStr(991), {QStringLiteral("127.0.0.1"), QString::number(Server->Port())}));
    EXPECT_EQ(Added, QStringList{Where()});
    EXPECT_TRUE(vdktest::waitFor([this] { return Server->ConnectionCount() == 0; })) << "the probe only reads the greeting";

    // The same server again: not offered a second time in this run.
    Found();
    EXPECT_EQ(Dialogs.Calls().size(), 1);
    EXPECT_EQ(Added.size(), 1);
}

TEST_F(DiscoveryOnLoopback, ANoIsNotAskedAgainAndAServerFileStopsTheOffers)
{
    Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrNo));
    Found();
    EXPECT_TRUE(Added.isEmpty());
    EXPECT_TRUE(DialogState().FoundServerList.contains(Where()));
    Found();
    EXPECT_EQ(Dialogs.Calls().size(), 1);

    // With a server file in the library a found server is neither taken nor offered.
    DialogState().FoundServerList.clear();
    NetworkFiles = 1;
    Discovery.UpdateDiscoveryEvent();
    EXPECT_FALSE(Discovery.Scanner()->Wanted());
    Found();
    EXPECT_EQ(Dialogs.Calls().size(), 1);
    EXPECT_TRUE(Added.isEmpty());
}

TEST_F(DiscoveryOnLoopback, AnAnswerThatIsNoPhraseServerIsNotOffered)
{
    Discovery.DoUDPServerFound(QStringLiteral("127.0.0.2:%1").arg(Server->Port()));
    ASSERT_TRUE(vdktest::waitFor([this] { return !Discovery.TestConnect(); }));
    EXPECT_TRUE(Dialogs.Calls().isEmpty());
    EXPECT_TRUE(Discovery.Scanner()->Wanted()) << "the search goes on";
}

// The offer is modal: another answer arriving while it is open starts no second check or question.
TEST_F(DiscoveryOnLoopback, AnswersWhileTheQuestionIsOpenAreIgnored)
{
    QStringList log;
    Discovery.Log = [&log](const QString& line) { log << line; };
    Dialogs.OnUnscripted = [this](const TFakeDialogCall&) {
        EXPECT_TRUE(Discovery.TestConnect());
        Discovery.DoUDPServerFound(QStringLiteral("127.0.0.1:%1").arg(Server->Port()));
    };
    Found();
    EXPECT_EQ(log.filter(QStringLiteral("UDP: Server found")).size(), 1);
    EXPECT_EQ(Dialogs.Calls().size(), 1);
    EXPECT_FALSE(Discovery.TestConnect());
    EXPECT_TRUE(Added.isEmpty());
    // The search logs its end when the fixture goes, after this list.
    Discovery.Log = nullptr;
}

} // namespace
