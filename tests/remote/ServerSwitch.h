// A loopback port in front of a server, which a test or benchmark switches
// off and on to stand for the server going away and coming back.
#pragma once

#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vdktest {

// A server as a program sees it through a loopback port of the caller's
// own: Cut stands for the server going away (open connections dropped, new
// ones refused), Let for its return. The real server, shared by the tests
// running beside, is never stopped.
class TServerSwitch {
public:
    // The port is stored before the thread starts, so Port() can be read at once. From then until
    // the destructor's join, the sockets and pair lists belong to that thread; callers reach it
    // through fRequest and fQuit.
    explicit TServerSwitch(int upstream) : fUpstream(upstream)
    {
        fListen = Listen(0);
        sockaddr_in a{};
        socklen_t len = sizeof a;
        if (fListen >= 0 && ::getsockname(fListen, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            fPort = ntohs(a.sin_port);
        fThread = std::thread([this] { Run(); });
    }
    ~TServerSwitch()
    {
        // Run looks at fQuit once a pass, and an idle poll lasts at most 20 ms. CloseAll may run
        // on this thread only after the join, as the lists have no lock.
        fQuit = true;
        fThread.join();
        CloseAll();
    }
    int Port() const { return fPort; }
    QString Host() const { return QStringLiteral("127.0.0.1/%1").arg(fPort); }
    void Cut() { Ask(1); }
    void Let() { Ask(2); }

private:
    static int Listen(int port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Lets a later Let bind the same port while connections dropped by Cut still linger in
        // TIME_WAIT.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    // Blocks until Run has carried out the request and set it back to 0, so the connections are
    // closed once Cut returns. There is a single slot, so calls must not overlap.
    void Ask(int request)
    {
        fRequest = request;
        while (fRequest != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    void CloseAll()
    {
        for (const auto& [a, b] : fPairs) {
            ::close(a);
            ::close(b);
        }
        fPairs.clear();
        if (fListen >= 0)
            ::close(fListen);
        fListen = -1;
    }
    void Run()
    {
        char buffer[65536];
        while (!fQuit) {
            // 1 closes the pairs and the listener; 2 listens again on the old port, so clients
            // keep the same address. Repeating either one changes nothing.
            if (const int request = fRequest.load()) {
                if (request == 1)
                    CloseAll();
                else if (fListen < 0)
                    fListen = Listen(fPort);
                fRequest = 0;
            }
            // Rebuilt each pass because pairs come and go. After a Cut it is empty, and poll
            // merely sleeps 20 ms before the next look at fRequest.
            std::vector<pollfd> fds;
            if (fListen >= 0)
                fds.push_back({fListen, POLLIN, 0});
            for (const auto& [a, b] : fPairs) {
                fds.push_back({a, POLLIN, 0});
                fds.push_back({b, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            std::vector<std::pair<int, int>> keep;
            for (const pollfd& p : fds) {
                if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                if (p.fd == fListen) {
                    const int client = ::accept4(fListen, nullptr, nullptr, SOCK_CLOEXEC);
                    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                    sockaddr_in a{};
                    a.sin_family = AF_INET;
                    a.sin_port = htons(static_cast<uint16_t>(fUpstream));
                    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                    if (client >= 0 && ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                        fNew.push_back({client, server});
                    } else {
                        ::close(client);
                        ::close(server);
                    }
                    continue;
                }
                for (auto& [a, b] : fPairs) {
                    if (p.fd != a && p.fd != b)
                        continue;
                    const int to = p.fd == a ? b : a;
                    // End of stream (0) or an error drops the whole pair, so a half-closed
                    // connection is not kept.
                    const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
                    bool ok = n > 0;
                    // write may take only a part: if 600 of 1000 bytes go out, the next round
                    // sends 400 from buffer + 600.
                    for (ssize_t sent = 0; ok && sent < n;) {
                        const ssize_t w = ::write(to, buffer + sent, static_cast<size_t>(n - sent));
                        ok = w > 0;
                        sent += w;
                    }
                    if (!ok)
                        fDead.push_back(p.fd);
                }
            }
            // Closing waits until here so that no descriptor number is reused while fds still
            // refers to it. A pair with both ends in fDead is still closed just once.
            for (const auto& [a, b] : fPairs) {
                if (std::find(fDead.begin(), fDead.end(), a) != fDead.end() || std::find(fDead.begin(), fDead.end(), b) != fDead.end()) {
                    ::close(a);
                    ::close(b);
                } else {
                    keep.push_back({a, b});
                }
            }
            keep.insert(keep.end(), fNew.begin(), fNew.end());
            fNew.clear();
            fDead.clear();
            fPairs = std::move(keep);
        }
    }

    int fUpstream;
    int fListen = -1;
    int fPort = 0;
    // Each pair is the accepted client and its connection to the upstream, both closed by this
    // class.
    std::vector<std::pair<int, int>> fPairs, fNew;
    std::vector<int> fDead;
    std::atomic<int> fRequest{0};
    std::atomic<bool> fQuit{false};
    std::thread fThread;
};

} // namespace vdktest
