// Start-up time of the program, from starting the process to the keyboard hook
// reporting ready ("hook ready" on its error output), with an empty library (a
// first start) and with a main phrase file of 10k or 100k phrases listed in
// config.xml; started_ms is the time until the start is over ("started", the
// library in place), rss_mib the program's resident memory at that moment and
// private_mib the part of it that is its own: private pages outside the shared
// libraries' files (heap, stacks, anonymous and private file mappings).
// Each run is closed with SIGTERM outside the timing.
// "bench_startup --write-home=DIR [count]" only writes the phrase file and
// config.xml of a start with phrases into DIR (as HOME, with
// XDG_DATA_HOME=DIR/data), for profiling one start by hand.
#include "BenchSupport.h"
#include "X11Harness.h"

#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"

#include "PhraseBench.h"
#include "storage/VdkFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>

using namespace vdktest;

namespace {

QByteArray gDisplay;
QByteArray gSessionBus;

// A phrase file of Count phrases in folders of 100, each with an abbreviation;
// with oneField, a single phrase whose abbreviation field holds Count
// alternatives instead (a hostile file: every one of them registered at start).
bool WritePhraseFile(int count, const QString& path, bool oneField = false)
{
    vdkdata::RegisterPhraseClasses();
    auto* file = new TVdkFile(nullptr, nullptr, nullptr, QStringLiteral("Bench"), QString());
    file->SetLocation(path, vdkft::Local, true);
    const QString words = QStringLiteral("Dear customer, thank you for your message. ");
    if (oneField) {
        auto* phrase = static_cast<TVdkPhrase*>(
            file->RootFolder()->Add(vdkdt::Phrase, QStringLiteral("Many"), QString(), true));
        phrase->SetDataStream(words, QString(), QString(), nullptr, nullptr, QString(), QString());
        QStringList keys;
        keys.reserve(count);
        for (int i = 0; i < count; ++i)
            keys.append(QStringLiteral("k%1").arg(i));
        phrase->SetAutotext(keys.join(u'|'));
    } else {
        vdkbench::AddBenchPhrases(*file, count, words);
    }
    file->SetModified(true);
    const bool saved = file->Save();
    TCustomVdkData::Free(file->RootFolder());
    return saved;
}

// The resident set of a process in MiB, from /proc; 0 when unknown.
double ResidentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Private resident pages of a process outside shared-library files, in MiB,
// from /proc; 0 when unknown.
double PrivateMiB(qint64 pid)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return 0;
    double kib = 0;
    bool library = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.isEmpty())
            continue;
        // A mapping's header line starts with its address range.
        if (fields[0].contains('-') && !fields[0].endsWith(':')) {
            const QByteArray path = fields.size() >= 6 ? fields[5] : QByteArray();
            library = path.contains(".so");
        } else if (!library && (fields[0] == "Private_Clean:" || fields[0] == "Private_Dirty:")) {
            kib += fields.value(1).toDouble();
        }
    }
    return kib / 1024.0;
}

// One start: the milliseconds until the hook is ready, or -1; the
// milliseconds until the start is over ("started": the library is in place)
// into startedMs, and the resident and private memory at that moment into
// rssMiB and privateMiB. The hook reports ready while the library may still be
// loading, so memory is read once both lines are out.
double StartOnce(TProgramHome& home, double* rssMiB = nullptr, double* privateMiB = nullptr,
                 double* startedMs = nullptr)
{
    home.Env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(gDisplay));
    home.Env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(gSessionBus));
    QProcess program;
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    home.Start(program, {}, &output);
    const bool ready = X11WaitFor([&] { return output.contains("hook ready"); }, std::chrono::seconds(60));
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    const bool started = ready && X11WaitFor([&] { return output.contains("Vondraskellin started"); },
                                             std::chrono::seconds(60));
    if (started && startedMs)
        *startedMs = double(clock.nsecsElapsed()) / 1e6;
    if (started && rssMiB)
        *rssMiB = ResidentMiB(program.processId());
    if (started && privateMiB)
        *privateMiB = PrivateMiB(program.processId());
    if (program.state() != QProcess::NotRunning) {
        ::kill(pid_t(program.processId()), SIGTERM);
        if (!X11WaitFor([&] { return program.state() == QProcess::NotRunning; }, std::chrono::seconds(30))) {
            program.kill();
            program.waitForFinished(5000);
        }
    }
    if (!ready)
        std::fprintf(stderr, "no hook ready: %s\n", output.constData());
    return ready ? ms : -1;
}

void BM_StartupEmpty(benchmark::State& state)
{
    for (auto _ : state) {
        TProgramHome home(vdkbench::BenchProgram(VDK_PROGRAM)); // a first start every time
        const double ms = StartOnce(home);
        if (ms < 0) {
            state.SkipWithError("the hook never got ready");
            return;
        }
        state.SetIterationTime(ms / 1000);
    }
}

// A main phrase file of Count phrases in Home/phrases and a config.xml in
// DataFolder listing it.
bool WriteHome(int count, const QString& home, const QString& dataFolder, bool oneField = false)
{
    const QString path = home + QStringLiteral("/phrases/main.vkp");
    QDir().mkpath(home + QStringLiteral("/phrases"));
    QDir().mkpath(dataFolder);
    if (!WritePhraseFile(count, path, oneField))
        return false;
    QFile config(dataFolder + QStringLiteral("/config.xml"));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write("<xml><vdkconfig><PhraseFile><Data><phrases><version>4.0.21</version><file><location>"
                 + path.toHtmlEscaped().toUtf8() + "</location></file></phrases></Data></PhraseFile>"
                 "</vdkconfig></xml>");
    return config.flush();
}

void BM_StartupPhrases(benchmark::State& state)
{
    TProgramHome home(vdkbench::BenchProgram(VDK_PROGRAM));
    if (!WriteHome(int(state.range(0)), home.Path(), home.DataFolder(), state.range(1) != 0)) {
        state.SkipWithError("the phrase file was not written");
        return;
    }
    double rss = 0;
    double privateMem = 0;
    double startedMs = 0;
    for (auto _ : state) {
        double startRss = 0;
        double startPrivate = 0;
        double started = 0;
        const double ms = StartOnce(home, &startRss, &startPrivate, &started);
        if (ms < 0) {
            state.SkipWithError("the hook never got ready");
            return;
        }
        rss = std::max(rss, startRss);
        privateMem = std::max(privateMem, startPrivate);
        startedMs += started;
        state.SetIterationTime(ms / 1000);
    }
    state.counters["started_ms"] = startedMs / double(state.iterations());
    state.counters["rss_mib"] = rss;
    state.counters["private_mib"] = privateMem;
}

} // namespace

BENCHMARK(BM_StartupEmpty)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(5)
    ->ReportAggregatesOnly(true);
// The second argument 1: one phrase holding all the abbreviations.
BENCHMARK(BM_StartupPhrases)->Args({10000, 0})->Args({100000, 0})->Args({300000, 1})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)
    ->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1 && args[1].startsWith(QLatin1String("--write-home="))) {
        const QString home = args[1].mid(13);
        const int count = args.size() > 2 ? args[2].toInt() : 10000;
        return WriteHome(count, home, home + QStringLiteral("/data/vondraskellin")) ? 0 : 1;
    }
    TXServer server(false);
    if (!server.Ok()) {
        std::fprintf(stderr, "no X server: %s\n", qPrintable(server.Error()));
        return 1;
    }
    gDisplay = server.Display();
    // Start-up is measured as on a desktop, which has a tray.
    TTrayStandIn tray(gDisplay);
    if (!tray.Ok()) {
        std::fprintf(stderr, "no tray stand-in\n");
        return 1;
    }
    // A desktop session has its message bus running. Without one, the first
    // client library that looks for it starts a bus of its own (dbus-launch), and
    // that start, about 150 ms of waiting, would be counted as the program's.
    vdktest::TSessionBus bus;
    if (bus.Address.isEmpty()) {
        std::fprintf(stderr, "no session bus\n");
        return 1;
    }
    gSessionBus = bus.Address;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
