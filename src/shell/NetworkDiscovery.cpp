/*
 * Runs the search for phrase servers and decides what each answer leads to. An answer goes from
 * fScanner to DoUDPServerFound, through fCheck to Verified, and from there to a waiting file or to
 * the offer of a new one. While TestConnect is true the search stays paused, and
 * UpdateDiscoveryEvent resumes it if the facts still call for it. Verified and MayWaitingFileTake
 * share DialogState().FoundServerList, so a server asked about in one is not asked about again in
 * the other.
 */
#include "shell/NetworkDiscovery.h"

#include "controls/DialogRules.h"
#include "controls/DialogService.h"
#include "controls/VdkDialogs.h"
#include "core/Translator.h"

namespace vdkdisc {

bool ShouldDiscoverServers(const TDiscoveryFacts& facts)
{
    if (facts.Closing)
        return false;
    // Waiting files keep the search going even with offers off: 1 waiting file and 3 network files
    // give true. With none waiting, a single network file is enough to end it.
    return facts.WaitingFiles > 0 || (facts.NetworkCount == 0 && facts.OfferEnabled);
}

bool ShouldOfferServer(int networkCount, bool offerEnabled, bool alreadyOffered)
{
    return networkCount == 0 && offerEnabled && !alreadyOffered;
}

TAdoptServer AdoptFoundServer(const QString& knownIdentity, const QString& foundIdentity, bool alreadyAsked)
{
    // An empty known identity must not match, or a file that has no known server would take one
    // that gives no identity without a question.
    if (!knownIdentity.isEmpty() && knownIdentity == foundIdentity)
        return TAdoptServer::Take;
    return alreadyAsked ? TAdoptServer::Decline : TAdoptServer::Ask;
}

} // namespace vdkdisc

namespace {
constexpr int kOfferHint = 18;

} // namespace

TNetworkDiscovery::TNetworkDiscovery() = default;

TNetworkDiscovery::~TNetworkDiscovery()
{
    StopUDPDiscovery();
}

void TNetworkDiscovery::StartUDPDiscovery(const vdknet::TDiscoverySettings& settings, int checkTimeoutMs)
{
    // A second start is ignored together with its settings; new settings need StopUDPDiscovery
    // first.
    if (fScanner)
        return;
    fScanner = std::make_unique<vdknet::TServerDiscovery>(settings);
    fCheck = std::make_unique<vdknet::TServerCheck>(checkTimeoutMs);
    fScanner->OnLog = [this](const QString& line) {
        if (Log)
            Log(line);
    };
    fCheck->OnLog = fScanner->OnLog;
    fScanner->OnFound = [this](const QString& answer) { DoUDPServerFound(answer); };
    // Comes last because it may switch the search on, and an answer needs OnFound and fCheck in
    // place.
    UpdateDiscoveryEvent();
}

void TNetworkDiscovery::StopUDPDiscovery()
{
    fCheck.reset();
    fScanner.reset();
}

bool TNetworkDiscovery::ShouldDiscoverServers() const
{
    return vdkdisc::ShouldDiscoverServers({Closing && Closing(), WaitingFiles ? WaitingFiles() : 0,
                                           NetworkCount ? NetworkCount() : 0, IsHintEnabled(kOfferHint)});
}

void TNetworkDiscovery::UpdateDiscoveryEvent()
{
    // The facts are read at this moment only, so call this again whenever one of them changes.
    if (fScanner)
        fScanner->SetWanted(ShouldDiscoverServers() && !TestConnect());
}

void TNetworkDiscovery::DoUDPServerFound(const QString& answer)
{
    // A second answer while one is checked is ignored.
    if (!fScanner || TestConnect() || (Closing && Closing()))
        return;
    if (Log)
        Log(QStringLiteral("UDP: Server found %1").arg(answer));
    // Paused while the answer is checked; TAgain in Verified switches the search on again if it is
    // still wanted.
    fScanner->SetWanted(false);
    fCheck->Start(vdknet::ParseFoundServer(answer), [this](const QString& verified) { Verified(verified); });
}

void TNetworkDiscovery::Verified(const QString& server)
{
    // The question is modal: answers arriving while it is open wait for the next round.
    fOffering = true;
    // Runs on each return from Verified. fOffering has to be cleared before the update, since
    // TestConnect would otherwise still be true and keep the search off.
    struct TAgain {
        TNetworkDiscovery& Discovery;
        ~TAgain()
        {
            Discovery.fOffering = false;
            Discovery.UpdateDiscoveryEvent();
        }
    } again{*this};
    if (server.isEmpty())
        return;
    // Waiting files come first: when one takes the server, no new file is offered.
    if (OfferToWaitingFile && OfferToWaitingFile(server, fCheck ? fCheck->Identity() : QString()))
        return;
    QStringList& offered = DialogState().FoundServerList;
    if (!vdkdisc::ShouldOfferServer(NetworkCount ? NetworkCount() : 0, IsHintEnabled(kOfferHint),
                                    offered.contains(server)))
        return;
    // Asked once per run: a No is not asked again.
    offered << server;
    // Split at the last colon, so "host:80" gives "host" and "80", and a host part that contains
    // colons itself stays whole.
    const qsizetype colon = server.lastIndexOf(QLatin1Char(':'));
    const QString text =
        vdkctl::FormatText(Translator().TranslateStr(991), {server.left(colon), server.mid(colon + 1)});
    if (ShowHintMessageOwned(nullptr, kOfferHint, text) == vdkdlg::mrYes && NewNetworkFile)
        NewNetworkFile(server);
}

bool TNetworkDiscovery::MayWaitingFileTake(const QString& fileName, const QString& knownIdentity,
                                           const QString& server, const QString& identity)
{
    QStringList& asked = DialogState().FoundServerList;
    // A server taken by its identity is not put in the list; only those the user is asked about
    // are.
    switch (vdkdisc::AdoptFoundServer(knownIdentity, identity, asked.contains(server))) {
    case vdkdisc::TAdoptServer::Take:
        if (Log)
            Log(QStringLiteral("UDP: %1 is the known server of %2").arg(server, fileName));
        return true;
    case vdkdisc::TAdoptServer::Decline: return false;
    case vdkdisc::TAdoptServer::Ask: break;
    }
    // Recorded before the box opens, so a No counts too. A later call for the same server, even
    // for another file, then gives Decline unless the identity matches.
    asked << server;
    const qsizetype colon = server.lastIndexOf(QLatin1Char(':'));
    const QString text = vdkctl::FormatText(Translator().TranslateStr(5360),
                                            {server.left(colon), server.mid(colon + 1), fileName});
    return DialogService().MessageBox(nullptr, text, Translator().TranslateStr(5361),
                                      vdkdlg::MB_YESNO | vdkdlg::MB_ICONWARNING)
           == vdkdlg::IDYES;
}
