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
// cloud-offline-save-lost: a cloud file edited and saved 5 times an
// iteration while the service cannot be reached (each change kept on the
// cache copy as not yet sent), then once more after the background check
// found the service back; at the end the stored copy is read again and
// every phrase made is looked for; counters edits_made, edits_lost (goal 0),
// resend_ms (from the check's start until the kept changes were stored).
// ftp-two-members-lost: two programs (two processes of this benchmark) share
// one FTP file; each changes its own phrase and adds one of its own, then
// saves at once, 50 times, with 0-40 ms between the rounds, so that their
// saves cross. At the end the file is read again and every phrase added is
// looked for; counters edits_made, edits_lost (goal 0), save_ms (one save
// with its look at the server's copy).
#include "core/Logger.h"
#include "data/VdkPhrase.h"
#include "storage/DropBox.h"
#include "storage/FileCheckThread.h"
#include "storage/FileServices.h"
#include "storage/PhraseMerge.h"
#include "storage/PhraseFileWatcher.h"
#include "storage/RemoteStores.h"
#include "storage/VdkFile.h"

#include "../storage/FakeRoot.h"
#include "LoopbackServers.h"
#include "PhraseBench.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTcpServer>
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

// Where the cache copies go, and a merge that asks nobody.
struct TBenchFileServices : TFileServices {
    QString Folder;
    QString UserDataFolder() const override { return Folder; }
    int MergeChoice() const override { return vdkmerge::mcMerge; }
};

bool WaitUntil(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

void BM_CloudOfflineSaveLost(benchmark::State& state)
{
    if (!Servers().Ok()) {
        state.SkipWithError("the loopback servers did not start");
        return;
    }
    vdkdata::RegisterPhraseClasses();
    vdktest::TFakeBrowser browser;
    vdktest::UseCloudStandIn(*Servers().Cloud, QStringLiteral("bench"), browser);
    TBenchFileServices services;
    services.Folder = Servers().Files.file(QStringLiteral("data"));
    QDir().mkpath(services.Folder);
    const TFileServices* previous = vdkstorage::SetFileServices(&services);
    // The service "goes away": its address becomes a loopback port nobody listens on.
    const TCloudService up = CloudService();
    TCloudService down = up;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        down.ApiHost = down.ContentHost = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
    }
    TFakeRoot root;
    TFilePtr file(new TVdkFile(&root, nullptr, &root, QString(), QString()));
    file->SetLocation(QStringLiteral("offline.vkp"), vdkft::Dropbox, true);
    int made = 0;
    const auto edit = [&] {
        file->BeginChanges(false);
        file->RootFolder()->InsertNew(file->RootFolder()->LastChild(), vdkdt::Phrase,
                                      QStringLiteral("edit %1").arg(++made), QString(), false);
        file->AcceptChanges(false, true);
        file->EndChanges();
    };
    double resendMs = 0;
    for (auto _ : state) {
        SetCloudService(down);
        for (int i = 0; i < 5; ++i)
            edit();
        if (!file->Merge().Unsynced()) {
            state.SkipWithError("an offline save was not kept as not yet sent");
            break;
        }
        SetCloudService(up);
        const auto t0 = std::chrono::steady_clock::now();
        file->StartFileCheck();
        if (!WaitUntil([&] { return file->FileCheckCompleted() && !file->Merge().Unsynced(); }, 20'000)) {
            state.SkipWithError("the kept changes were not sent");
            break;
        }
        resendMs += Ms(std::chrono::steady_clock::now() - t0);
        edit();
    }
    SetCloudService(up);
    TFakeRoot otherRoot;
    TFilePtr stored(new TVdkFile(&otherRoot, nullptr, &otherRoot, QString(), QString()));
    stored->SetCanCache(false);
    stored->SetLocation(QStringLiteral("/offline.vkp"), vdkft::Dropbox, true);
    QSet<QString> found;
    for (int i = 0; i < stored->RootFolder()->Count(); ++i)
        found << stored->RootFolder()->Child(i)->Description();
    int lost = 0;
    for (int i = 1; i <= made; ++i)
        lost += found.contains(QStringLiteral("edit %1").arg(i)) ? 0 : 1;
    stored.reset();
    file.reset();
    vdkstorage::SetFileServices(previous);
    SetCloudBrowser({});
    state.counters["edits_made"] = made;
    state.counters["edits_lost"] = lost;
    state.counters["resend_ms"] = resendMs / double(std::max<qint64>(1, state.iterations()));
}

// One member of the FTP bench: Rounds changes of its own phrase, each saved at
// once; prints the milliseconds its saves took in all.
int RunFtpMember(const QString& location, const QString& name, int rounds, const QString& caFile,
                 const QString& dataFolder)
{
    vdkremote::SetExtraCAFile(caFile);
    RegisterRemoteStores();
    vdkdata::RegisterPhraseClasses();
    TBenchFileServices services;
    services.Folder = dataFolder;
    QDir().mkpath(dataFolder);
    vdkstorage::SetFileServices(&services);
    if (qEnvironmentVariableIsSet("VDK_BENCH_MEMBER_LOG")) {
        DebugLog().SetFileName(QDir(qEnvironmentVariable("VDK_BENCH_MEMBER_LOG"))
                                   .filePath(QStringLiteral("%1-%2.log").arg(name).arg(QCoreApplication::applicationPid())));
        DebugLog().SetActive(true);
    }
    TFakeRoot root;
    TFilePtr file(new TVdkFile(&root, nullptr, &root, QString(), QString()));
    file->SetLocation(location, vdkft::FTP, true);
    if (file->RootFolder()->Count() == 0)
        return 2;
    double saveMs = 0;
    for (int i = 1; i <= rounds; ++i) {
        file->BeginChanges(false);
        TCustomVdkData* own = nullptr;
        for (int c = 0; c < file->RootFolder()->Count(); ++c)
            if (file->RootFolder()->Child(c)->Description() == name)
                own = file->RootFolder()->Child(c);
        if (own)
            static_cast<TVdkPhrase*>(own)->SetDataStream(QStringLiteral("%1 round %2").arg(name).arg(i), QString(),
                                                         QString(), nullptr, nullptr, QString(), QString());
        file->RootFolder()->InsertNew(file->RootFolder()->LastChild(), vdkdt::Phrase,
                                      QStringLiteral("%1 %2").arg(name).arg(i), QString(), false);
        file->SetModified(true);
        const auto t0 = std::chrono::steady_clock::now();
        file->AcceptChanges(false, true);
        saveMs += Ms(std::chrono::steady_clock::now() - t0);
        file->EndChanges();
        if (file->Modified())
            return 3;
        QThread::msleep(QRandomGenerator::global()->bounded(40));
    }
    // A save that found the server busy keeps its changes here, as not yet
    // sent; the watcher's next check sends them, as it does in the program.
    if (file->Merge().Unsynced())
        std::fprintf(stderr, "%s: changes kept to send later (%s)\n", qPrintable(name), qPrintable(file->LastError()));
    for (int check = 0; check < 20 && file->Merge().Unsynced(); ++check) {
        file->StartFileCheck();
        WaitUntil([&] { return file->FileCheckCompleted() && !file->Loading(); }, 20'000);
    }
    if (file->Merge().Unsynced())
        return 4;
    std::printf("%f\n", saveMs);
    return 0;
}

void BM_FtpTwoMembersLost(benchmark::State& state)
{
    if (!Servers().Ok()) {
        state.SkipWithError("the loopback servers did not start");
        return;
    }
    vdkdata::RegisterPhraseClasses();
    constexpr int kRounds = 50;
    const QString location = QStringLiteral("PASV ftp://bench:pw@127.0.0.1/members.vkp:%1").arg(Servers().Ftp->port());
    int made = 0, lost = 0;
    double saveMs = 0;
    for (auto _ : state) {
        QFile::remove(Servers().Files.file(QStringLiteral("ftp/home/bench/members.vkp")));
        {
            // The shared file starts with one phrase of each member.
            TFilePtr source(new TVdkFile(nullptr, nullptr, nullptr, QStringLiteral("Members"), QString()));
            for (const char* member : {"A", "B"})
                source->RootFolder()->InsertNew(source->RootFolder()->LastChild(), vdkdt::Phrase,
                                                QString::fromLatin1(member), QStringLiteral("start"), false);
            QByteArray container;
            source->BuildZipStream(container);
            TFTPPhraseStore(location).SaveBytes(container);
        }
        QList<QProcess*> members;
        for (const char* member : {"A", "B"}) {
            auto* p = new QProcess;
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--ftp-member"), location, QString::fromLatin1(member), QString::number(kRounds),
                      Servers().CA.caFile(),
                      Servers().Files.file(QStringLiteral("member-%1-%2").arg(QLatin1String(member)).arg(made))});
            members << p;
        }
        for (QProcess* p : members) {
            if (!p->waitForFinished(300'000) || p->exitCode() != 0)
                state.SkipWithError("a member failed");
            saveMs += p->readAllStandardOutput().trimmed().toDouble() / kRounds / 2;
            delete p;
        }
        TFakeRoot root;
        TFilePtr stored(new TVdkFile(&root, nullptr, &root, QString(), QString()));
        stored->SetCanCache(false);
        stored->SetLocation(location, vdkft::FTP, true);
        QSet<QString> found;
        for (int i = 0; i < stored->RootFolder()->Count(); ++i)
            found << stored->RootFolder()->Child(i)->Description();
        for (const char* member : {"A", "B"})
            for (int i = 1; i <= kRounds; ++i) {
                ++made;
                if (!found.contains(QStringLiteral("%1 %2").arg(QLatin1String(member)).arg(i))) {
                    ++lost;
                    std::fprintf(stderr, "lost: %s %d\n", member, i);
                }
            }
    }
    state.counters["edits_made"] = made;
    state.counters["edits_lost"] = lost;
    state.counters["save_ms"] = saveMs / double(std::max<qint64>(1, state.iterations()));
}

} // namespace

BENCHMARK(BM_UrlCheckIdle)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FtpLoad10k)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CloudLoad10k)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CloudOfflineSaveLost)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FtpTwoMembersLost)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 7 && qstrcmp(argv[1], "--ftp-member") == 0)
        return RunFtpMember(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]),
                            QString::fromLocal8Bit(argv[5]), QString::fromLocal8Bit(argv[6]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
