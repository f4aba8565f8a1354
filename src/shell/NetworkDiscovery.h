// The main window's side of finding phrase servers: when to search, what a
// found and verified server is used for, and the question to the user. A
// found server is never taken without the user's yes, unless it names itself
// as the server a waiting file used before: anyone on the network can answer
// the search, and a file sends its server password.
#pragma once

#include "server/ServerDiscovery.h"

#include <QString>

#include <functional>
#include <memory>

namespace vdkdisc {

struct TDiscoveryFacts {
    bool Closing = false;
    int WaitingFiles = 0;     // phrase files that wait for a server from the search
    int NetworkCount = 0;     // phrase files of the server kind in the library
    bool OfferEnabled = true; // hint 18: found servers are offered
};
bool ShouldDiscoverServers(const TDiscoveryFacts& facts);

// What follows a verified server that no waiting file took.
bool ShouldOfferServer(int networkCount, bool offerEnabled, bool alreadyOffered);

// Whether a file waiting for its server takes a found one: at once when the
// server names itself as the one the file knows, else only after the user's
// yes, and a server the user was asked about is not asked about again.
enum class TAdoptServer { Take, Ask, Decline };
TAdoptServer AdoptFoundServer(const QString& knownIdentity, const QString& foundIdentity, bool alreadyAsked);

} // namespace vdkdisc

class TNetworkDiscovery {
public:
    TNetworkDiscovery();
    ~TNetworkDiscovery();

    std::function<bool()> Closing;
    std::function<int()> WaitingFiles;
    std::function<int()> NetworkCount;
    // A file waiting for a server may take it; true when the wait list took
    // (or still wants) it. Identity is what the server said it is.
    std::function<bool(const QString& server, const QString& identity)> OfferToWaitingFile;
    // The user agreed: a new phrase file of the server kind at "address:port".
    std::function<void(const QString& server)> NewNetworkFile;
    std::function<void(const QString& line)> Log;

    // Networking on: the search is made and runs while it is wanted.
    void StartUDPDiscovery(const vdknet::TDiscoverySettings& settings, int checkTimeoutMs = 1500);
    void StopUDPDiscovery();
    bool ShouldDiscoverServers() const;
    void UpdateDiscoveryEvent();
    // An answer of the search: checked, then offered.
    void DoUDPServerFound(const QString& answer);
    // The waiting file FileName, whose server named itself KnownIdentity, may
    // take the found Server, which names itself Identity (both in the form a
    // file keeps): decided by AdoptFoundServer, asking the user when it says
    // so. Each server is asked about once per run.
    bool MayWaitingFileTake(const QString& fileName, const QString& knownIdentity, const QString& server,
                            const QString& identity);
    vdknet::TServerDiscovery* Scanner() const { return fScanner.get(); }
    // A found server is checked or offered now: a second answer meanwhile is ignored.
    bool TestConnect() const { return fOffering || (fCheck && fCheck->Running()); }

private:
    void Verified(const QString& server);
    std::unique_ptr<vdknet::TServerDiscovery> fScanner;
    std::unique_ptr<vdknet::TServerCheck> fCheck;
    bool fOffering = false;
};
