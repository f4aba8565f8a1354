// The phrase server under load. net-load-100k: a 100k-phrase file loaded from
// vdkserver on loopback, against the local load of the same file (goal: at
// most twice). server-clients-100: 100 idle clients polling one vdkserver at
// the default pace; the server's CPU share of one core and its resident memory
// (goals: at most 5 % and 64 MiB). server-idle-2000-login: a member logs in
// and loads a small file while 2,000 connections that never log in are held
// (goal: at most 1,000 ms). server-rss-3x256: three 256 MiB uploads at once,
// the server's peak resident memory (goal: at most 128 MiB).
// server-loggedin-500-login: a member from another address logs in and loads
// while 500 connections that logged in and say nothing are held from one
// address, or fill the server from four (goal: at most 1,000 ms).
// server-upload-256: three 256 MiB uploads at once, their rate in all (goal:
// at least 50 MB/s), and a member's login meanwhile (goal: at most 1,000 ms).
// server-poll-squat-login: a member from a fifth address logs in and loads
// while four addresses hold 128 polling connections each (goal: 1,000 ms).
// VDK_BENCH_SERVER names another vdkserver to measure (a before figure).
#include "data/VdkPhrase.h"
#include "server/PhraseClient.h"
#include "storage/CustomVdkFile.h"
#include "storage/NetworkPhraseStore.h"
#include "storage/VdkFile.h"

#include "PhraseBench.h"
#include "ServerProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <QtEndian>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using vdkbench::Pump;
using vdkbench::TServerProcess;

struct TFileDeleter {
    void operator()(TCustomVdkFile* f) const { TCustomVdkData::Free(f->RootFolder()); }
};
using TFilePtr = std::unique_ptr<TCustomVdkFile, TFileDeleter>;

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString MakeFile(int count)
{
    vdkdata::RegisterPhraseClasses();
    const QString path = Folder().filePath(QStringLiteral("net%1.vkp").arg(count));
    QFile::remove(path);
    TFilePtr file(new TVdkFile(nullptr, nullptr, nullptr, QStringLiteral("Bench"), QString()));
    file->SetLocation(path, vdkft::Local, true);
    vdkbench::AddBenchPhrases(*file, count, QStringLiteral("Dear customer, thank you for your message. "));
    file->SetModified(true);
    file->Save();
    return path;
}

void BM_NetLoad(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QString path = MakeFile(count);
    TServerProcess server(path, Folder().path());
    if (server.Port == 0) {
        state.SkipWithError("vdkserver did not start");
        return;
    }
    RegisterNetworkStore();
    double netMs = 0, localMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        TFilePtr local(new TVdkFile(nullptr, nullptr, nullptr, QString(), QString()));
        local->SetLocation(path, vdkft::Local, true);
        localMs += double(timer.nsecsElapsed()) / 1e6;

        timer.restart();
        TFilePtr remote(new TVdkFile(nullptr, nullptr, nullptr, QString(), QString()));
        remote->SetLocation(QStringLiteral("127.0.0.1:%1").arg(server.Port), vdkft::Network, true);
        auto* store = dynamic_cast<TNetworkPhraseStore*>(&remote->Store());
        if (!Pump([&] { return store && store->FullyConnected(); }, 60000))
            state.SkipWithError("the file did not arrive");
        netMs += double(timer.nsecsElapsed()) / 1e6;
        if (remote->RootFolder()->TotalCount() != local->RootFolder()->TotalCount())
            state.SkipWithError("the loaded files differ");
    }
    const double n = double(state.iterations());
    state.counters["net_load_ms"] = netMs / n;
    state.counters["local_load_ms"] = localMs / n;
    state.counters["ratio"] = netMs / localMs;
}

// A client that only polls: what an idle program's connection does.
class TIdleLink : public vdknet::IClientLink {
public:
    std::atomic<int> Loads{0};
    QString TakeCommands() override { return {}; }
    bool LoadContent(const QByteArray&, qint64) override
    {
        ++Loads;
        return false;
    }
    bool BuildContent(QByteArray&, qint64&) override { return false; }
    QString Password(bool) override { return {}; }
    void KeepPassword(const QString&) override {}
    bool AllowPlainPassword() override { return false; }
    void SetIdentity(const QString&) override {}
    void SetBusyUser(const QString&) override {}
    QString OwnPath() override { return {}; }
    bool PathAllowed(const QString&) override { return false; }
    void Log(const QString&) override {}
    void Status(int, qint64, qint64, const QString&) override {}
};

void BM_ServerClients(benchmark::State& state)
{
    const int clients = int(state.range(0));
    const QString path = MakeFile(100);
    TServerProcess server(path, Folder().path());
    if (server.Port == 0) {
        state.SkipWithError("vdkserver did not start");
        return;
    }
    for (auto _ : state) {
        TIdleLink link;
        vdknet::TManualEvent event;
        std::vector<std::unique_ptr<vdknet::TPhraseClient>> polling;
        for (int i = 0; i < clients; ++i) {
            vdknet::TClientSettings settings;
            settings.Host = QStringLiteral("127.0.0.1");
            settings.Port = server.Port;
            settings.ClientVersion = QStringLiteral("9.1.0");
            settings.Seat = QStringLiteral("seat%1").arg(i);
            polling.push_back(std::make_unique<vdknet::TPhraseClient>(settings, link, event));
        }
        // Everyone connected and received the file once; then idle polling is measured.
        Pump([&] { return link.Loads >= clients; }, 30000);
        const double cpu0 = server.CpuSeconds();
        QElapsedTimer timer;
        timer.start();
        Pump([] { return false; }, 15000);
        const double seconds = double(timer.elapsed()) / 1000.0;
        state.counters["server_cpu_percent"] = 100.0 * (server.CpuSeconds() - cpu0) / seconds;
        state.counters["server_rss_mib"] = server.RssMiB();
        state.counters["connected"] = double(link.Loads.load());
        polling.clear();
    }
}

// A plain blocking loopback socket, as a peer that speaks the wire by hand.
class TPlainSocket {
public:
    ~TPlainSocket()
    {
        if (fFd >= 0)
            ::close(fFd);
    }
    bool Connect(quint16 port, bool wait, const char* from = "127.0.0.1")
    {
        fFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        if (fFd >= 0 && ::bind(fFd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            return false;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (fFd >= 0 && wait) {
            timeval limit{10, 0};
            ::setsockopt(fFd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        }
        return fFd >= 0 && (::connect(fFd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 || errno == EINPROGRESS);
    }
    bool Send(const char* data, qint64 size)
    {
        while (size > 0) {
            const ssize_t n = ::send(fFd, data, size_t(size), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        return true;
    }
    bool Send(const QByteArray& bytes) { return Send(bytes.constData(), bytes.size()); }
    bool Fill(qint64 want)
    {
        while (fBuffer.size() < want) {
            char chunk[65536];
            const ssize_t n = ::recv(fFd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return false;
            fBuffer.append(chunk, n);
        }
        return true;
    }
    QByteArray Line()
    {
        while (!fBuffer.contains('\n'))
            if (!Fill(fBuffer.size() + 1))
                return {};
        const qsizetype end = fBuffer.indexOf('\n');
        const QByteArray line = fBuffer.left(end);
        fBuffer.remove(0, end + 1);
        return line;
    }
    // Greeting and VERSION on a server without password.
    bool LogIn(const QByteArray& seat)
    {
        return Line().startsWith("204") && Send("VERSION 9.1.0 " + seat + "\r\n") && Line().startsWith("200")
               && !Line().isEmpty();
    }
    qint64 Load()
    {
        if (!Send("GETFILE RELOAD\r\n") || !Line().startsWith("200") || !Fill(4))
            return -1;
        const qint32 length = qFromBigEndian<qint32>(fBuffer.constData());
        if (!Fill(4 + qint64(length)))
            return -1;
        fBuffer.clear();
        return length;
    }

private:
    int fFd = -1;
    QByteArray fBuffer;
};

void RaiseFileLimit()
{
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
}

void BM_ServerIdleLogin(benchmark::State& state)
{
    const QString path = MakeFile(100);
    // The server starts with the open-file limit the bench was given (often
    // 1024); the bench itself then needs room for 2,000 sockets.
    TServerProcess server(path, Folder().path());
    if (server.Port == 0) {
        state.SkipWithError("vdkserver did not start");
        return;
    }
    RaiseFileLimit();
    std::vector<std::unique_ptr<TPlainSocket>> idle;
    for (int i = 0; i < int(state.range(0)); ++i) {
        idle.push_back(std::make_unique<TPlainSocket>());
        idle.back()->Connect(server.Port, false);
    }
    double worst = 0, total = 0;
    int logins = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        TPlainSocket member;
        if (!member.Connect(server.Port, true) || !member.LogIn("member") || member.Load() <= 0) {
            state.SkipWithError("the member could not log in and load");
            break;
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        worst = std::max(worst, ms);
        total += ms;
        ++logins;
    }
    state.counters["login_load_ms_mean"] = logins ? total / logins : 0;
    state.counters["login_load_ms_worst"] = worst;
}

void BM_ServerRss3x256(benchmark::State& state)
{
    const QString path = MakeFile(100);
    TServerProcess server(path, Folder().path());
    if (server.Port == 0) {
        state.SkipWithError("vdkserver did not start");
        return;
    }
    const qint64 size = qint64(256) * 1024 * 1024;
    const qint64 piece = 1024 * 1024;
    // The server's log tells each stored upload.
    const auto Stored = [] {
        QFile log(Folder().filePath(QStringLiteral("server.log")));
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray text = log.readAll();
        // One stored; the other two, based on the same version, are refused once they are in.
        return int(text.count("stored 268435456 bytes") + text.count("upload refused"));
    };
    for (auto _ : state) {
        const int before = Stored();
        TPlainSocket uploads[3];
        QByteArray header(4, '\0');
        qToBigEndian<qint32>(qint32(size), header.data());
        for (TPlainSocket& u : uploads)
            if (!u.Connect(server.Port, true) || !u.LogIn("uploader") || u.Load() < 0 || !u.Send("UPDATEFILE\r\n")
                || !u.Line().startsWith("200") || !u.Send(header)) {
                state.SkipWithError("an upload was refused");
                return;
            }
        const QByteArray bytes(piece, 'u');
        for (qint64 sent = 0; sent < size; sent += piece)
            for (TPlainSocket& u : uploads)
                if (!u.Send(bytes)) {
                    state.SkipWithError("an upload was cut off");
                    return;
                }
        // All three taken in, as the log says.
        Pump([&] { return Stored() >= before + 3; }, 120000);
        if (Stored() < before + 3)
            state.SkipWithError("not all three uploads were stored");
    }
    state.counters["server_peak_rss_mib"] = server.RssMiB("VmHWM");
    state.counters["server_rss_mib"] = server.RssMiB();
}

// A member from 127.0.0.9 logs in and loads the file once an iteration,
// PauseMs apart: the mean and the worst time of it.
void MeasureMemberLogins(benchmark::State& state, quint16 port, int pauseMs)
{
    double worst = 0, total = 0;
    int logins = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        TPlainSocket member;
        if (!member.Connect(port, true, "127.0.0.9") || !member.LogIn("member") || member.Load() <= 0) {
            state.SkipWithError("the member could not log in and load");
            break;
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        worst = std::max(worst, ms);
        total += ms;
        ++logins;
        if (pauseMs > 0)
            Pump([] { return false; }, pauseMs);
    }
    state.counters["login_load_ms_mean"] = logins ? total / logins : 0;
    state.counters["login_load_ms_worst"] = worst;
}

// Logged-in connections that then say nothing, Count of them from Addresses
// loopback addresses (127.0.0.1, .2, ...), and a member from 127.0.0.9. With
// more than one address they fill the server (500 in all); the member then
// comes once they have been silent long enough to give way.
void BM_ServerLoggedInLogin(benchmark::State& state)
{
    const int count = int(state.range(0));
    const int addresses = int(state.range(1));
    const QString path = MakeFile(100);
    RaiseFileLimit();
    TServerProcess server(path, Folder().path(), addresses > 1 ? "max_connections=500\nmax_per_address=500\n" : "");
    if (server.Port == 0) {
        state.SkipWithError("vdkserver did not start");
        return;
    }
    std::vector<std::unique_ptr<TPlainSocket>> idle;
    int held = 0;
    for (int i = 0; i < count; ++i) {
        const QByteArray from = "127.0.0." + QByteArray::number(1 + i % addresses);
        idle.push_back(std::make_unique<TPlainSocket>());
        // A refused one reads its 421 instead of the greeting.
        if (idle.back()->Connect(server.Port, true, from.constData()) && idle.back()->LogIn("idle"))
            ++held;
    }
    if (addresses > 1)
        Pump([] { return false; }, 6000);
    MeasureMemberLogins(state, server.Port, 0);
    state.counters["logged_in_held"] = held;
}

// Four addresses (127.0.0.1-4) holding 128 logged-in connections each that
// poll every 3 s, as a member's check does, and come back when closed; a
// member from 127.0.0.9 logs in and loads 20 times.
void BM_ServerPollSquatLogin(benchmark::State& state)
{
    constexpr int Addresses = 4, PerAddress = 128;
    constexpr qint64 PollMs = 3000;
    const QString path = MakeFile(100);
    RaiseFileLimit();
    TServerProcess server(path, Folder().path());
    if (server.Port == 0) {
        state.SkipWithError("vdkserver did not start");
        return;
    }
    std::atomic<bool> stop{false};
    std::atomic<int> held{0}, refused{0};
    std::vector<std::thread> squatters;
    for (int a = 0; a < Addresses; ++a)
        squatters.emplace_back([&, a] {
            const QByteArray from = "127.0.0." + QByteArray::number(1 + a);
            std::vector<std::unique_ptr<TPlainSocket>> sockets(PerAddress);
            std::vector<qint64> next(PerAddress, 0);
            QElapsedTimer clock;
            clock.start();
            while (!stop) {
                for (int i = 0; i < PerAddress && !stop; ++i) {
                    if (clock.elapsed() < next[i])
                        continue;
                    next[i] = clock.elapsed() + PollMs;
                    if (!sockets[i]) {
                        auto socket = std::make_unique<TPlainSocket>();
                        if (socket->Connect(server.Port, true, from.constData()) && socket->LogIn("squatter")) {
                            sockets[i] = std::move(socket);
                            ++held;
                        } else {
                            ++refused;
                        }
                        continue;
                    }
                    QByteArray answer;
                    if (!sockets[i]->Send("FILESTAT\r\n") || (answer = sockets[i]->Line()).isEmpty()
                        || (answer.startsWith("214") && sockets[i]->Line().isEmpty())) {
                        sockets[i].reset();
                        --held;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    // All have come once, and polled long enough that none counts as silent.
    Pump([&] { return held + refused >= Addresses * PerAddress; }, 60000);
    Pump([] { return false; }, 6000);
    const int heldBefore = held;
    MeasureMemberLogins(state, server.Port, 200);
    stop = true;
    for (std::thread& t : squatters)
        t.join();
    state.counters["squatters_held"] = heldBefore;
}

// Three 256 MiB uploads at once, each from a thread of its own as fast as the
// server takes them, and a member logging in from another address every 100 ms
// until all three are in: the uploads' rate in all (from the first byte to the
// last one stored or refused, as the log tells) and the slowest login.
void BM_ServerUpload256(benchmark::State& state)
{
    const QString path = MakeFile(100);
    TServerProcess server(path, Folder().path());
    if (server.Port == 0) {
        state.SkipWithError("vdkserver did not start");
        return;
    }
    const qint64 size = qint64(256) * 1024 * 1024;
    const auto Done = [] {
        QFile log(Folder().filePath(QStringLiteral("server.log")));
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray text = log.readAll();
        return int(text.count("stored 268435456 bytes") + text.count("upload refused"));
    };
    double rate = 0, worst = 0, total = 0;
    int logins = 0;
    for (auto _ : state) {
        const int before = Done();
        TPlainSocket uploads[3];
        QByteArray header(4, '\0');
        qToBigEndian<qint32>(qint32(size), header.data());
        for (TPlainSocket& u : uploads)
            if (!u.Connect(server.Port, true) || !u.LogIn("uploader") || u.Load() < 0 || !u.Send("UPDATEFILE\r\n")
                || !u.Line().startsWith("200") || !u.Send(header)) {
                state.SkipWithError("an upload was refused");
                return;
            }
        QElapsedTimer timer;
        timer.start();
        std::atomic<int> cut{0};
        std::vector<std::thread> senders;
        for (TPlainSocket& u : uploads)
            senders.emplace_back([&u, &cut, size] {
                const QByteArray bytes(1024 * 1024, 'u');
                for (qint64 sent = 0; sent < size; sent += bytes.size())
                    if (!u.Send(bytes)) {
                        ++cut;
                        return;
                    }
            });
        while (Done() < before + 3 && timer.elapsed() < 600000 && cut == 0) {
            QElapsedTimer login;
            login.start();
            TPlainSocket member;
            if (!member.Connect(server.Port, true, "127.0.0.2") || !member.LogIn("member")) {
                state.SkipWithError("the member could not log in");
                break;
            }
            const double ms = double(login.nsecsElapsed()) / 1e6;
            worst = std::max(worst, ms);
            total += ms;
            ++logins;
            Pump([] { return false; }, 100);
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        for (std::thread& t : senders)
            t.join();
        if (Done() < before + 3 || cut != 0) {
            state.SkipWithError("not all three uploads were taken in");
            break;
        }
        rate = 3.0 * double(size) / 1e6 / seconds;
    }
    state.counters["upload_mb_per_s"] = rate;
    state.counters["login_ms_worst"] = worst;
    state.counters["login_ms_mean"] = logins ? total / logins : 0;
    state.counters["logins"] = logins;
    state.counters["server_peak_rss_mib"] = server.RssMiB("VmHWM");
}

BENCHMARK(BM_NetLoad)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ServerClients)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ServerIdleLogin)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_ServerRss3x256)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ServerLoggedInLogin)->Args({500, 1})->Args({500, 4})->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_ServerPollSquatLogin)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_ServerUpload256)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
