// The remote phrase files against their loopback stand-ins.
// url-check-idle: the CPU time the check threads spend in an hour watching 5
// files at https addresses that do not change (one check of each every 5
// minutes, as the watcher does); counter cpu_s_per_hour (goal <= 2).
// ftp-load-10k: a phrase file of 10k phrases loaded from an FTP server (fetch:
// login, download, date and write-right queries; then the load of the tree);
// counters fetch_ms, load_ms.
// cloud-load-10k: the same file opened from the cloud store's loopback stand-in
// (version 2: download with its metadata, bearer token, verified HTTPS; the
// authorisation runs once, before the timing), beside the same bytes read from
// a local file and loaded; counters fetch_ms, load_ms, local_ms, ratio (goal <= 2).
#include "data/VdkPhrase.h"
#include "storage/DropBox.h"
#include "storage/FileCheckThread.h"
#include "storage/PhraseFileWatcher.h"
#include "storage/RemoteStores.h"
#include "storage/VdkFile.h"

#include "LoopbackServers.h"
#include "PhraseBench.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>

namespace {

struct TFileDeleter {
    void operator()(TCustomVdkFile* f) const { TCustomVdkData::Free(f->RootFolder()); }
};
using TFilePtr = std::unique_ptr<TCustomVdkFile, TFileDeleter>;

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct TServers {
    vdktest::TestCA CA;
    vdktest::TempDir Files;
    std::unique_ptr<vdktest::LoopbackServer> Web, Ftp, Cloud;
    TServers()
    {
        for (int i = 0; i < 5; ++i)
            Files.write(QStringLiteral("file%1.vkp").arg(i), QByteArray(20'000, 'x'));
        QDir(Files.path()).mkpath(QStringLiteral("ftp/home/bench"));
        Web = std::make_unique<vdktest::LoopbackServer>(
            QStringLiteral("web_standin.py"), QStringList{QStringLiteral("--root"), Files.path(), QStringLiteral("--cert"),
                                                         CA.certFile(), QStringLiteral("--key"), CA.keyFile()});
        Ftp = std::make_unique<vdktest::LoopbackServer>(
            QStringLiteral("ftp_standin.py"),
            QStringList{QStringLiteral("--root"), Files.file(QStringLiteral("ftp")), QStringLiteral("--user"),
                        QStringLiteral("bench"), QStringLiteral("--password"), QStringLiteral("pw"),
                        QStringLiteral("--cert"), CA.certFile(), QStringLiteral("--key"), CA.keyFile()});
        QDir(Files.path()).mkpath(QStringLiteral("cloud"));
        Cloud = std::make_unique<vdktest::LoopbackServer>(
            QStringLiteral("cloud_standin.py"),
            QStringList{QStringLiteral("--root"), Files.file(QStringLiteral("cloud")), QStringLiteral("--cert"),
                        CA.certFile(), QStringLiteral("--key"), CA.keyFile(), QStringLiteral("--app-key"),
                        QStringLiteral("bench")});
        vdkremote::SetExtraCAFile(CA.caFile());
        // The checks make their stores by kind: the remote kinds must be known.
        RegisterRemoteStores();
    }
    bool Ok() const { return CA.ok() && Web->ok() && Ftp->ok() && Cloud->ok(); }
};

TServers& Servers()
{
    static TServers servers;
    return servers;
}

void BM_UrlCheckIdle(benchmark::State& state)
{
    if (!Servers().Ok()) {
        state.SkipWithError("the loopback servers did not start");
        return;
    }
    double cpu = 0;
    int rounds = 0;
    for (auto _ : state) {
        const double before = ProcessCpuSeconds();
        int answered = 0;
        for (int i = 0; i < 5; ++i)
            TFileCheckThread::Start(
                MakeFileCheck(vdkft::URL,
                              QStringLiteral("https://%1/file%2.vkp").arg(Servers().Web->hostPort()).arg(i)),
                [&](bool exists, TDateTime) { answered += exists ? 1 : 1000; }, [&](const QString&) { answered += 1000; });
        while (answered < 5)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (answered != 5)
            state.SkipWithError("a check failed");
        cpu += ProcessCpuSeconds() - before;
        ++rounds;
    }
    const double perRound = cpu / rounds;
    const double roundsPerHour = 60.0 / TPhraseFileWatcher::DefaultRemoteMinutes;
    state.counters["cpu_ms_per_round"] = perRound * 1000;
    state.counters["cpu_s_per_hour"] = perRound * roundsPerHour;
}

void BM_FtpLoad10k(benchmark::State& state)
{
    if (!Servers().Ok()) {
        state.SkipWithError("the loopback servers did not start");
        return;
    }
    vdkdata::RegisterPhraseClasses();
    TFilePtr source(new TVdkFile(nullptr, nullptr, nullptr, QStringLiteral("Bench"), QString()));
    vdkbench::AddBenchPhrases(*source, 10'000,
                              QString::fromUtf16(u"Dear customer, thank you for your message. Grüße aus Köln. "));
    QByteArray container;
    if (!source->BuildZipStream(container)) {
        state.SkipWithError("the phrase file could not be built");
        return;
    }
    const QString location =
        QStringLiteral("PASV ftp://bench:pw@127.0.0.1/team.vkp:%1").arg(Servers().Ftp->port());
    TFTPPhraseStore store(location);
    store.SaveBytes(container);
    double fetchMs = 0, loadMs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const TStoreContent content = store.Load();
        const auto t1 = std::chrono::steady_clock::now();
        TFilePtr loaded(new TVdkFile(nullptr, nullptr, nullptr, QString(), QString()));
        loaded->SetVdkFileType(vdkft::FTP);
        const bool ok = loaded->LoadFromURLStream(content.Bytes, content.ReadOnly);
        const auto t2 = std::chrono::steady_clock::now();
        if (!ok || loaded->RootFolder()->TotalCount() != source->RootFolder()->TotalCount())
            state.SkipWithError("load incomplete");
        fetchMs += Ms(t1 - t0);
        loadMs += Ms(t2 - t0);
        state.PauseTiming();
        loaded.reset();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["fetch_ms"] = fetchMs / n;
    state.counters["load_ms"] = loadMs / n;
}

QByteArray BenchContainer(TFilePtr& source)
{
    vdkdata::RegisterPhraseClasses();
    source.reset(new TVdkFile(nullptr, nullptr, nullptr, QStringLiteral("Bench"), QString()));
    vdkbench::AddBenchPhrases(*source, 10'000,
                              QString::fromUtf16(u"Dear customer, thank you for your message. Grüße aus Köln. "));
    QByteArray container;
    source->BuildZipStream(container);
    return container;
}

void BM_CloudLoad10k(benchmark::State& state)
{
    if (!Servers().Ok()) {
        state.SkipWithError("the loopback servers did not start");
        return;
    }
    TFilePtr source;
    const QByteArray container = BenchContainer(source);
    // The user's browser grants access at once.
    vdktest::TFakeBrowser browser;
    vdktest::UseCloudStandIn(*Servers().Cloud, QStringLiteral("bench"), browser);
    TCloudPhraseStore store(QStringLiteral("team.vkp"));
    try {
        store.SaveBytes(container);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    if (browser.Thread)
        browser.Thread->wait();
    const QString local = Servers().Files.file(QStringLiteral("local.vkp"));
    Servers().Files.write(QStringLiteral("local.vkp"), container);
    double fetchMs = 0, loadMs = 0, localMs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const TStoreContent content = store.Load();
        const auto t1 = std::chrono::steady_clock::now();
        TFilePtr loaded(new TVdkFile(nullptr, nullptr, nullptr, QString(), QString()));
        loaded->SetVdkFileType(vdkft::Dropbox);
        const bool ok = loaded->LoadFromURLStream(content.Bytes, content.ReadOnly);
        const auto t2 = std::chrono::steady_clock::now();
        QFile file(local);
        file.open(QIODevice::ReadOnly);
        // The same bytes from a local file through the same reader: what the fetch adds is the difference.
        TFilePtr near(new TVdkFile(nullptr, nullptr, nullptr, QString(), QString()));
        near->SetVdkFileType(vdkft::Dropbox);
        const bool localOk = near->LoadFromURLStream(file.readAll(), false);
        const auto t3 = std::chrono::steady_clock::now();
        if (!ok || !localOk || loaded->RootFolder()->TotalCount() != source->RootFolder()->TotalCount()) {
            state.SkipWithError("load incomplete");
            break;
        }
        fetchMs += Ms(t1 - t0);
        loadMs += Ms(t2 - t0);
        localMs += Ms(t3 - t2);
        state.PauseTiming();
        loaded.reset();
        near.reset();
        state.ResumeTiming();
    }
    SetCloudBrowser({});
    const double n = double(state.iterations());
    state.counters["fetch_ms"] = fetchMs / n;
    state.counters["load_ms"] = loadMs / n;
    state.counters["local_ms"] = localMs / n;
    state.counters["ratio"] = loadMs / localMs;
}

} // namespace

BENCHMARK(BM_UrlCheckIdle)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FtpLoad10k)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CloudLoad10k)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
