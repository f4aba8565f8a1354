// Popups opened by hotkeys, round after round, as a user goes through them:
// "r12 " typed, Ctrl+Alt+K (a hotkey given to two phrases) or Ctrl+Alt+G (a
// folder's hotkey), a look at the popup (Rounds pause range, shortened from a
// user's 0.5-1.5 s to keep the run short), arrows, then Return, Esc or a click
// elsewhere, and "x." typed on. Counted over the rounds: hotkey letters that
// reached the editor, rounds with a key lost, rounds after which another client
// could not grab the keyboard. popupTypeOn chooses a row by Return or a click
// and types on at once (RunChoiceTypeOnRounds). The program itself runs on
// the benchmark's own X server with a window manager and a tray stand-in; the
// harness's editor is in front. VDK_TEST_KEYS=device sends the keys from a
// keyboard device (a nested server) instead of by XTest.
#include "BenchSupport.h"
#include "PopupRounds.h"
#include "X11Harness.h"

#include "data/VdkFolder.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>

using namespace vdktest;

namespace {

QByteArray gDisplay;

TVdkPhrase* addPhrase(TCustomVdkFolder* parent, const QString& text, TExShortcut hotkey = 0)
{
    auto* p = static_cast<TVdkPhrase*>(parent->InsertNew(parent->LastChild(), vdkdt::Phrase, text, QString(), true));
    p->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
    if (hotkey)
        p->SetHotkey(hotkey);
    return p;
}

struct TProgram {
    TProgramHome Home{vdkbench::BenchProgram(VDK_PROGRAM)};
    QProcess Process;
    QByteArray Output;

    ~TProgram()
    {
        if (Process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(Process.processId()), SIGTERM);
        if (!X11WaitFor([&] { return Process.state() == QProcess::NotRunning; }, std::chrono::seconds(60))) {
            Process.kill();
            Process.waitForFinished(5000);
        }
    }
    bool Start()
    {
        const QString path = Home.File(QStringLiteral("phrases/rounds.vkp"));
        QDir().mkpath(Home.File(QStringLiteral("phrases")));
        {
            TVdkMainFile writer(vdkdata::TUserIdentity{QStringLiteral("bench"), {}, {}});
            auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("R"), QString(), true));
            file->SetLocation(path, vdkft::Local, true);
            addPhrase(file->RootFolder(), QStringLiteral("Alpha one"), 0x0C00 | 'K');
            addPhrase(file->RootFolder(), QStringLiteral("Beta two"), 0x0C00 | 'K');
            // Longer than TakeClbFrom: pasted.
            addPhrase(file->RootFolder(), QStringLiteral("Pasted, as it is long"), 0x0C00 | 'P');
            addPhrase(file->RootFolder(), QStringLiteral("Pasted too, being long"), 0x0C00 | 'P');
            auto* folder = static_cast<TVdkFolder*>(
                file->RootFolder()->InsertNew(file->RootFolder()->LastChild(), vdkdt::Folder, QStringLiteral("Sig"), QString(), true));
            folder->SetHotkey(0x0C00 | 'G');
            addPhrase(folder, QStringLiteral("Cheers"));
            addPhrase(folder, QStringLiteral("Best wishes"));
            if (!file->AcceptChanges(false, true))
                return false;
        }
        QDir().mkpath(Home.DataFolder());
        QFile config(Home.DataFolder() + QStringLiteral("/config.xml"));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write("<xml><vdkconfig><General><PopupShortcutType>0</PopupShortcutType></General>"
                     "<Expert><TakeClbFrom>12</TakeClbFrom></Expert>"
                     "<PhraseFile><Data><phrases><version>4.0.21</version><file><location>"
                     + path.toHtmlEscaped().toUtf8() + "</location></file></phrases></Data></PhraseFile>"
                     "</vdkconfig></xml>");
        config.close();
        Home.Env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(gDisplay));
        Home.Start(Process, {QStringLiteral("-hidden")}, &Output);
        return Process.waitForStarted() && X11WaitFor([&] {
                   return Output.contains("hook ready") && Output.contains("started");
               }, std::chrono::seconds(60));
    }
};

void popupHotkeyRounds(benchmark::State& state)
{
    TTrayStandIn tray(gDisplay);
    TProgram program;
    if (!tray.Ok() || !program.Start()) {
        std::fprintf(stderr, "%s\n", program.Output.constData());
        state.SkipWithError("the program did not start");
        return;
    }
    TTargetApp target(gDisplay);
    TTypist typist(gDisplay);
    if (!target.Start()) {
        state.SkipWithError("no target editor");
        return;
    }
    TPopupRoundsSetup setup;
    setup.Display = gDisplay;
    setup.Target = &target;
    setup.Typist = &typist;
    setup.LineCount = [&](const char* line) { return int(program.Output.count(line)); };
    setup.Hotkeys = {{'K', {QStringLiteral("Beta two"), QStringLiteral("Alpha one")}},
                     {'G', {QStringLiteral("Cheers"), QStringLiteral("Best wishes")}}};
    setup.PauseMin = std::chrono::milliseconds(state.range(1));
    setup.PauseMax = std::chrono::milliseconds(state.range(2));
    TPopupRoundsResult result;
    // VDK_BENCH_ROUNDS runs fewer (an older program whose keyboard stays taken
    // costs seconds of waiting per round).
    const int rounds = qEnvironmentVariableIsSet("VDK_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("VDK_BENCH_ROUNDS")
                                                                    : int(state.range(0));
    for (auto _ : state)
        result = RunPopupRounds(setup, rounds);
    for (const QString& fault : result.Faults)
        std::fprintf(stderr, "%s\n", qPrintable(fault));
    state.counters["rounds"] = result.Rounds;
    state.counters["stray_letters"] = result.StrayLetters;
    state.counters["lost_keys"] = result.LostKeys;
    state.counters["grabs_left"] = result.GrabsLeft;
}

// A row of a hotkey's popup chosen by Return or a click, and "x." typed on
// the keyboard a moment later, while the phrase (typed or pasted) may still be
// on its way: wrong counts the rounds whose text was not the phrase, then "x.".
void popupTypeOn(benchmark::State& state)
{
    TTrayStandIn tray(gDisplay);
    TProgram program;
    if (!tray.Ok() || !program.Start()) {
        std::fprintf(stderr, "%s\n", program.Output.constData());
        state.SkipWithError("the program did not start");
        return;
    }
    TTargetApp target(gDisplay);
    TTypist typist(gDisplay);
    TKeyboardTypist keyboard(gDisplay);
    if (!target.Start() || !keyboard.Ok()) {
        state.SkipWithError("no target editor or keyboard");
        return;
    }
    TChoiceTypeOnSetup setup;
    setup.Display = gDisplay;
    setup.Target = &target;
    setup.Typist = &typist;
    setup.Keyboard = &keyboard;
    setup.Pid = program.Process.processId();
    setup.LineCount = [&](const char* line) { return int(program.Output.count(line)); };
    setup.Hotkeys = {{'K', {QStringLiteral("Beta two"), QStringLiteral("Alpha one")}},
                     {'P', {QStringLiteral("Pasted too, being long"), QStringLiteral("Pasted, as it is long")}}};
    setup.DelayMin = std::chrono::milliseconds(state.range(1));
    setup.DelayMax = std::chrono::milliseconds(state.range(2));
    const int rounds = qEnvironmentVariableIsSet("VDK_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("VDK_BENCH_ROUNDS")
                                                                    : int(state.range(0));
    TPopupRoundsResult result;
    for (auto _ : state)
        result = RunChoiceTypeOnRounds(setup, rounds);
    int fromTool = 0;
    for (const QString& fault : result.Faults) {
        std::fprintf(stderr, "%s\n", qPrintable(fault));
        fromTool += fault.contains(QLatin1String("typing tool")) ? 1 : 0;
    }
    state.counters["rounds"] = result.Rounds;
    state.counters["wrong"] = result.LostKeys;
    // Of the wrong rounds, those typed on by a typing tool (half the rounds).
    state.counters["wrong_tool"] = fromTool;
    state.counters["grabs_left"] = result.GrabsLeft;
}

} // namespace

// Rounds, pause range in ms.
BENCHMARK(popupHotkeyRounds)->Args({300, 150, 450})->Iterations(1)->Unit(benchmark::kSecond);
// Rounds, range of the delay from the choice to the first key typed on, in ms.
BENCHMARK(popupTypeOn)->Args({300, 20, 300})->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    TXServer server(true);
    if (!server.Ok()) {
        std::fprintf(stderr, "no X server: %s\n", qPrintable(server.Error()));
        return 1;
    }
    gDisplay = server.Display();
    // The typist holds keys 10-120 ms.
    AutoRepeatOff(gDisplay);
    qputenv("DISPLAY", gDisplay);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    vdkstorage::RegisterFileClasses();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
