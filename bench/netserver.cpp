// The phrase server under load. net-load-100k: a 100k-phrase file loaded from
// vdkserver on loopback, against the local load of the same file (goal: at
// most twice). server-clients-100: 100 idle clients polling one vdkserver at
// the default pace; the server's CPU share of one core and its resident memory
// (goals: at most 5 % and 64 MiB).
#include "data/VdkPhrase.h"
#include "server/PhraseClient.h"
#include "storage/CustomVdkFile.h"
#include "storage/NetworkPhraseStore.h"
#include "storage/VdkFile.h"

#include "PhraseBench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

struct TFileDeleter {
    void operator()(TCustomVdkFile* f) const { TCustomVdkData::Free(f); }
};
using TFilePtr = std::unique_ptr<TCustomVdkFile, TFileDeleter>;

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

bool Pump(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// vdkserver serving Path on a free port; stopped with SIGTERM when it goes.
struct TServerProcess {
    QProcess Process;
    quint16 Port = 0;

    explicit TServerProcess(const QString& path)
    {
        const QString ini = Folder().filePath(QStringLiteral("server.ini"));
        QFile file(ini);
        if (file.open(QIODevice::WriteOnly))
            file.write("[server]\nport=0\nfile=" + QFile::encodeName(path) + "\nlog=" + QFile::encodeName(Folder().filePath(QStringLiteral("server.log"))) + "\n");
        file.close();
        Process.start(QStringLiteral(VDK_SERVER_BINARY), {QStringLiteral("--config"), ini});
        QByteArray out;
        Pump([&] {
            Process.waitForReadyRead(5);
            out += Process.readAllStandardOutput();
            return out.contains('\n');
        }, 10000);
        Port = quint16(out.mid(out.indexOf("on ") + 3).trimmed().toUInt());
    }
    ~TServerProcess()
    {
        ::kill(pid_t(Process.processId()), SIGTERM);
        Process.waitForFinished(10000);
    }
    // CPU seconds used so far (user + system) and the resident set in MiB.
    double CpuSeconds() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(Process.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = stat.readAll().split(' ');
        return (fields.value(13).toDouble() + fields.value(14).toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    double RssMiB() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(Process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        return 0;
    }
};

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
    TServerProcess server(path);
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
        if (remote->TotalCount() != local->TotalCount())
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
    bool LoadContent(const QByteArray&) override
    {
        ++Loads;
        return false;
    }
    bool BuildContent(QByteArray&) override { return false; }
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
    TServerProcess server(path);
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

BENCHMARK(BM_NetLoad)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ServerClients)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
