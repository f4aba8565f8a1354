// Two members of a team sharing one phrase file on the vdkserver program,
// each the program itself on an X server of its own with a text editor in
// front, typing as a person does. Network settings are the defaults.
// team-same-counter-lost: both members expand the team's counter 100 times
// at once; lost = the numbers handed out in both editors - how far the served
// counter rose (goal 0); not_expanded counts abbreviations that handed out no
// number; team-same-counter-dup: the numbers handed out more than once
// (both editors together; goal 0 where the server steps the counter).
// team-keys-stolen: one member types two abbreviations (a phrase and the
// counter) 50 times while the other member's program saves a change 50 times;
// keys_stolen counts the rounds whose keys did not all reach the editor or
// after which the editor had lost the keyboard (goal 0); rounds_not_expanded
// those whose keys arrived but not both expansions; changes_lost counts
// the other member's changes and this member's counter steps missing on the
// server at the end (goal 0).
// VDK_BENCH_PROGRAM and VDK_BENCH_SERVER measure other builds.
#include "BenchProgram.h"
#include "ServerProcess.h"

#include "data/DataTypes.h"
#include "data/VdkPhrase.h"
#include "data/VdkVariable.h"
#include "storage/CustomVdkFile.h"
#include "storage/NetworkPhraseStore.h"
#include "storage/VdkFile.h"

#include <QApplication>
#include <QSet>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

using vdkbench::Pump;
using vdktest::X11WaitFor;

namespace {

struct TFileDeleter {
    void operator()(TCustomVdkFile* f) const { TCustomVdkData::Free(f->RootFolder()); }
};
using TFilePtr = std::unique_ptr<TCustomVdkFile, TFileDeleter>;

constexpr int CounterStart = 1;

// The team's file: the phrase "kw" and the counter "tkt".
bool MakeTeamFile(const QString& path)
{
    vdkdata::RegisterPhraseClasses();
    QFile::remove(path);
    TFilePtr file(new TVdkFile(nullptr, nullptr, nullptr, QStringLiteral("Team"), QString()));
    file->SetLocation(path, vdkft::Local, true);
    file->BeginChanges(false);
    auto* phrase = static_cast<TVdkPhrase*>(
        file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("Keyword"), QString(), true));
    phrase->SetDataStream(QStringLiteral("keyword"), QString(), QString(), nullptr, nullptr, QString(), QString());
    phrase->SetAutotext(QStringLiteral("kw"));
    auto* counter = static_cast<TVdkVariable*>(file->RootFolder()->InsertNew(
        file->RootFolder()->LastChild(), vdkdt::Variable, QStringLiteral("Ticket"), QString(), true));
    counter->SetValue(CounterStart);
    counter->SetAutotext(QStringLiteral("tkt"));
    const bool saved = file->AcceptChanges(false, true);
    file->EndChanges();
    return saved;
}

// The served file as a program reading it now finds it: the counter's value
// (-1 without one) and the number of top-level items.
struct TServed {
    int Counter = -1;
    int Items = 0;
};
TServed ReadServed(const QString& served, const QString& scratch)
{
    TServed result;
    QFile::remove(scratch);
    if (!QFile::copy(served, scratch))
        return result;
    TFilePtr file(new TVdkFile(nullptr, nullptr, nullptr, QString(), QString()));
    file->SetLocation(scratch, vdkft::Local, true);
    result.Items = file->RootFolder()->Count();
    for (int i = 0; i < result.Items; ++i)
        if (auto* counter = dynamic_cast<TVdkVariable*>(file->RootFolder()->Child(i)))
            result.Counter = counter->Value();
    return result;
}

// The team's file served by vdkserver from a folder of its own.
struct TTeamServer {
    QTemporaryDir Folder;
    QString Served = Folder.filePath(QStringLiteral("team.vkp"));
    std::unique_ptr<vdkbench::TServerProcess> Server;

    bool Start()
    {
        if (!MakeTeamFile(Served))
            return false;
        Server = std::make_unique<vdkbench::TServerProcess>(Served, Folder.path());
        return Server->Port != 0;
    }
    quint16 Port() const { return Server->Port; }
    TServed Read() { return ReadServed(Served, Folder.filePath(QStringLiteral("scratch.vkp"))); }
};

// One member at a desk of their own: an X server with a tray, the editor
// they type in, the program connected to the team's server.
struct TDesk {
    vdktest::TXServer X{false};
    std::unique_ptr<vdktest::TTrayStandIn> Tray;
    std::unique_ptr<vdktest::TTargetApp> Editor;
    std::unique_ptr<vdktest::TTypist> Typist;
    vdkbench::TBenchProgram Program;

    bool Start(quint16 port)
    {
        if (!X.Ok())
            return false;
        Tray = std::make_unique<vdktest::TTrayStandIn>(X.Display());
        Editor = std::make_unique<vdktest::TTargetApp>(X.Display());
        if (!Tray->Ok() || !Editor->Start())
            return false;
        Typist = std::make_unique<vdktest::TTypist>(X.Display());
        if (!Program.LaunchWith(X.Display(), QByteArray(),
                                "<server>127.0.0.1:" + QByteArray::number(port) + "</server><type>1</type>"))
            return false;
        // The file is there once the phrase expands.
        return X11WaitFor([&] {
            Clear();
            Type(QStringLiteral("kw "));
            return X11WaitFor([&] { return Editor->Text() == QLatin1String("keyword "); }, std::chrono::seconds(3));
        }, std::chrono::seconds(60)) && Clear();
    }
    void Type(const QString& text) { Typist->TypeHeld(text, std::chrono::milliseconds(15), std::chrono::milliseconds(15)); }
    bool Clear()
    {
        Typist->Press(quint8('A'), {0x11 /* VK_CONTROL */});
        Typist->Press(0x2E /* VK_DELETE */);
        return X11WaitFor([&] { return Editor->Text().isEmpty(); }, std::chrono::seconds(3));
    }
    QStringList Words() const { return Editor->Text().split(QLatin1Char(' '), Qt::SkipEmptyParts); }
    bool HasKeyboard() const { return vdktest::HasInputFocus(X.Display(), Editor->WindowId()); }
};

void BM_SameCounter(benchmark::State& state)
{
    const int rounds = int(state.range(0));
    double lost = 0, seconds = 0, failed = 0, twice = 0;
    for (auto _ : state) {
        TTeamServer team;
        TDesk ann, bob;
        if (!team.Start() || !ann.Start(team.Port()) || !bob.Start(team.Port())) {
            std::fprintf(stderr, "%s\n%s\n", ann.Program.Output.constData(), bob.Program.Output.constData());
            state.SkipWithError("the members' programs did not start with the team's file");
            return;
        }
        QElapsedTimer timer;
        timer.start();
        for (int i = 1; i <= rounds; ++i) {
            const qsizetype annBefore = ann.Words().size(), bobBefore = bob.Words().size();
            ann.Type(QStringLiteral("tkt "));
            bob.Type(QStringLiteral("tkt "));
            // A round is over once both editors hold a word more (a number, or
            // the abbreviation left as typed when it did not expand).
            X11WaitFor([&] { return ann.Words().size() > annBefore && bob.Words().size() > bobBefore; },
                       std::chrono::seconds(5));
        }
        // The server should rise by every number handed out. Each program
        // sends its steps after its next poll; the server ends where it stops rising.
        // A word ending in digits is a number handed out, also where the
        // typed abbreviation was not fully taken back before it.
        const auto handedOut = [](const TDesk& desk) {
            int n = 0;
            for (const QString& word : desk.Words())
                n += word.back().isDigit() ? 1 : 0;
            return n;
        };
        X11WaitFor([&] { return false; }, std::chrono::seconds(3));
        const int numbers = handedOut(ann) + handedOut(bob);
        const int goal = CounterStart + numbers;
        X11WaitFor([&] { return team.Read().Counter >= goal; }, std::chrono::seconds(60));
        seconds += double(timer.elapsed()) / 1000.0;
        const int reached = team.Read().Counter;
        std::fprintf(stderr, "served counter %d of %d; not expanded: %d\nann: %s\nbob: %s\n", reached, goal,
                     2 * rounds - numbers, qPrintable(ann.Editor->Text()), qPrintable(bob.Editor->Text()));
        lost += goal - reached;
        failed += 2 * rounds - numbers;
        QSet<QString> given;
        int numbersGiven = 0;
        for (const TDesk* desk : {&ann, &bob})
            for (const QString& word : desk->Words())
                if (word.back().isDigit()) {
                    given.insert(word);
                    ++numbersGiven;
                }
        twice += numbersGiven - int(given.size());
    }
    state.counters["increments_lost"] = lost / double(state.iterations());
    state.counters["not_expanded"] = failed / double(state.iterations());
    state.counters["given_twice"] = twice / double(state.iterations());
    state.counters["seconds"] = seconds / double(state.iterations());
}

void BM_KeysStolen(benchmark::State& state)
{
    const int saves = int(state.range(0));
    double stolen = 0, changesLost = 0, notExpanded = 0;
    for (auto _ : state) {
        TTeamServer team;
        TDesk ann;
        if (!team.Start() || !ann.Start(team.Port())) {
            std::fprintf(stderr, "%s\n", ann.Program.Output.constData());
            state.SkipWithError("the member's program did not start with the team's file");
            return;
        }
        // The other member: the program's phrase file in this process, naming
        // the server otherwise so that it keeps a cache copy of its own.
        RegisterNetworkStore();
        TFilePtr other(new TVdkFile(nullptr, nullptr, nullptr, QString(), QString()));
        other->SetLocation(QStringLiteral("localhost:%1").arg(team.Port()), vdkft::Network, true);
        auto* store = dynamic_cast<TNetworkPhraseStore*>(&other->Store());
        if (!Pump([&] { return store && store->FullyConnected(); }, 30000)) {
            state.SkipWithError("the other member's file did not arrive");
            return;
        }
        for (int i = 1; i <= saves; ++i) {
            other->BeginChanges(false);
            other->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Saved %1").arg(i), QString(), true);
            other->AcceptChanges(false, true);
            other->EndChanges();
            const qsizetype before = ann.Words().size();
            ann.Type(QStringLiteral("kw tkt "));
            const bool arrived = X11WaitFor([&] {
                QCoreApplication::processEvents();
                return ann.Words().size() >= before + 2;
            }, std::chrono::seconds(10));
            const QStringList words = ann.Words();
            const bool expanded = arrived && words.value(before) == QLatin1String("keyword")
                                  && words.value(before + 1).back().isDigit();
            if (!arrived || !ann.HasKeyboard()) {
                ++stolen;
                std::fprintf(stderr, "round %d: \"%s\"%s\n", i, qPrintable(ann.Editor->Text().right(40)),
                             ann.HasKeyboard() ? "" : ", the editor lost the keyboard");
                // A window that took the keyboard is closed as its user would.
                for (int k = 0; k < 5 && !ann.HasKeyboard(); ++k) {
                    ann.Typist->Press(0x1B /* VK_ESCAPE */);
                    X11WaitFor([&] { return ann.HasKeyboard(); }, std::chrono::milliseconds(500));
                }
            } else if (!expanded) {
                ++notExpanded;
                std::fprintf(stderr, "round %d: \"%s\" not expanded\n", i, qPrintable(ann.Editor->Text().right(40)));
            }
        }
        // The counter's numbers handed out, also where the typed abbreviation was not fully taken back.
        int numbers = 0;
        for (const QString& word : ann.Words())
            numbers += word.back().isDigit() ? 1 : 0;
        // Everything of both on the server: the other member's folders and every counter step.
        const int items = 2 + saves;
        const int counter = CounterStart + numbers;
        Pump([&] {
            const TServed now = team.Read();
            return now.Items == items && now.Counter == counter && !other->Merge().Unsynced();
        }, 60000);
        const TServed end = team.Read();
        std::fprintf(stderr, "served: %d of %d items, counter %d of %d\n", end.Items, items, end.Counter, counter);
        if (qEnvironmentVariableIsSet("VDK_BENCH_VERBOSE"))
            std::fprintf(stderr, "%s\n", ann.Program.Output.constData());
        changesLost += std::max(0, items - end.Items) + std::max(0, counter - end.Counter);
    }
    const double n = double(state.iterations());
    state.counters["keys_stolen"] = stolen / n;
    state.counters["rounds_not_expanded"] = notExpanded / n;
    state.counters["changes_lost"] = changesLost / n;
}

BENCHMARK(BM_SameCounter)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_KeysStolen)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
