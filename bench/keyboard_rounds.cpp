// A person at the keyboard, round after round, with keys from each source in
// turn (XTest into the program's server, or a keyboard device: a nested
// server fed by an outer one): the program itself on a server of the
// benchmark's own with a window manager, the harness's editor or chat line in
// front. Keys are held 10-120 ms and typed on as people do.
//   paste-device-20        ms from the trigger key to the whole pasted phrase
//   typeon-release-device  ms from the phrase (or the key's press, if later)
//                          to the first key typed on behind it
//   popup-v-typeon         wrong texts: "vwxyz" typed on after a popup choice
//   abbrev-v-typeon        wrong texts: "sig very" typed straight through
//   chat-enter-after-choice / chat-enter-after-abbrev
//                          messages sent otherwise than as the phrase then
//                          "ok": "ok" and Return typed 20-150 ms after
//   confirm-slow-typist    wrong texts: "a cnf " then "wxyz" held 120-150 ms
//   tray-typeon            wrong texts: "xyz" typed 150 ms after a phrase
//                          chosen from the tray menu
// Each is registered once per source (name/xtest, name/device).
// VDK_BENCH_ROUNDS runs another number of rounds; VDK_BENCH_VERBOSE=1 prints
// each timed round. Rounds that could not be set up (no popup, say) are
// counted apart (not_set_up), with their reason on the error output.
#include "BenchProgram.h"
#include "X11Harness.h"

#include "core/VirtualKeys.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace vdktest;

namespace {

// Pasted: longer than the program is told to type (TakeClbFrom).
const QString kPhrase = QStringLiteral("Kind regards, Annie.");
// The rows of the hotkey's popup; Return takes the top one, whichever the
// popup's order puts there.
const QStringList kPopupRows = {QStringLiteral("Pasted, as it is long"), QStringLiteral("Pasted too, being long")};
const QString kConfirmed = QStringLiteral("Confirmed text");
constexpr TExShortcut kPopupHotkey = 0x0C00 | 'P';

TVdkPhrase* addPhrase(TCustomVdkFolder* parent, const QString& text, const QString& autotext = {},
                      TExShortcut hotkey = 0)
{
    auto* p = static_cast<TVdkPhrase*>(parent->InsertNew(parent->LastChild(), vdkdt::Phrase, text, QString(), true));
    p->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
    if (!autotext.isEmpty())
        p->SetAutotext(autotext);
    if (hotkey)
        p->SetHotkey(hotkey);
    return p;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

// A desk of the benchmark's own: the server (nested under the device source),
// openbox, a tray, the program with its phrases, the target in front and a
// person's typist.
struct TDesk {
    TDesk(TKeySource source, TTargetApp::TKind kind)
        : Server(TWindowManager::Openbox, source)
    {
        if (!Server.Ok()) {
            Error = Server.Error();
            return;
        }
        AutoRepeatOff(Server.Display());
        if (!StartTrayHost(Tray, Server.Display())) {
            Error = QStringLiteral("trayer does not start");
            return;
        }
        const QString path = Program.Home.File(QStringLiteral("phrases/rounds.vkp"));
        QDir().mkpath(Program.Home.File(QStringLiteral("phrases")));
        {
            TVdkMainFile writer(vdkdata::TUserIdentity{QStringLiteral("bench"), {}, {}});
            auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("R"), QString(), true));
            file->SetLocation(path, vdkft::Local, true);
            addPhrase(file->RootFolder(), kPhrase, QStringLiteral("sig"));
            for (const QString& row : kPopupRows)
                addPhrase(file->RootFolder(), row, {}, kPopupHotkey);
            addPhrase(file->RootFolder(), kConfirmed, QStringLiteral("cnf"))->SetAutoPaste(false);
            if (!file->AcceptChanges(false, true)) {
                Error = QStringLiteral("the phrase file was not written");
                return;
            }
        }
        if (!Program.Launch(Server.Display(),
                            "<General><PopupShortcutType>0</PopupShortcutType></General>"
                            "<Expert><TakeClbFrom>12</TakeClbFrom></Expert>",
                            path)) {
            Error = QStringLiteral("the program did not start: ") + QString::fromUtf8(Program.Output.right(2000));
            return;
        }
        Target = std::make_unique<TTargetApp>(Server.Display(), kind);
        Typist = std::make_unique<TTypist>(Server.Display());
        if (!Target->Start()) {
            Error = Target->Error();
            return;
        }
        // Typed into first, as a user does: the program learns the new window.
        // Not what the rounds measure: with keys from a device the first key
        // after the program's start has been seen to go missing.
        Type(QStringLiteral("ok"));
        if (!X11WaitFor([&] { return Target->Text().endsWith(QLatin1Char('k')); }, 5s) || !Clear()) {
            Error = QStringLiteral("the target did not take the first keys: ") + Target->Text();
            return;
        }
        Ok = true;
    }
    ~TDesk()
    {
        Target.reset();
        Tray.terminate();
        Tray.waitForFinished(3000);
    }

    int Lines(const char* line) const { return int(Program.Output.count(line)); }
    bool Clear()
    {
        Typist->Press(quint8('A'), {vdk::VK_CONTROL}, 30ms);
        Typist->Press(vdk::VK_DELETE, {}, 30ms);
        return Target->WaitForText(QString(), 5s);
    }
    // Keys held and spaced as a person's.
    void Type(const QString& text, int holdMin = 10, int holdMax = 120)
    {
        for (QChar c : text) {
            Typist->TypeHeld(QString(c), std::chrono::milliseconds(Between(holdMin, holdMax)), 0ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(Between(30, 120)));
        }
    }
    int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(Rng); }
    // The hotkey's popup opened and took the keyboard.
    bool OpenPopup()
    {
        const int shown = Lines("popup shown");
        const int taken = Lines("popup keyboard taken");
        Typist->Press(quint8(kPopupHotkey & 0xFF), {vdk::VK_CONTROL, vdk::VK_MENU},
                      std::chrono::milliseconds(Between(20, 60)));
        return X11WaitFor([&] { return Lines("popup shown") > shown && Lines("popup keyboard taken") > taken; }, 5s);
    }
    // The round is over for the program: no popup open, the keyboard free.
    void Settle()
    {
        X11WaitFor([&] { return Lines("popup hidden") >= Lines("popup shown"); }, 3s);
        X11WaitFor([&] { return KeyboardGrabbable(Server.Display()); }, 3s);
    }

    TXServer Server;
    QProcess Tray;
    vdkbench::TBenchProgram Program;
    std::unique_ptr<TTargetApp> Target;
    std::unique_ptr<TTypist> Typist;
    std::mt19937 Rng{82};
    bool Ok = false;
    QString Error;
};

// The times, from the watch's start, at which the target's text first began
// with each of the texts watched for (keys let go at once may arrive in one
// read): polled on a thread of its own every 0.2 ms, so that the typist's
// holds do not delay the reading.
class TTextWatch {
public:
    TTextWatch(const TTargetApp& target, QStringList texts)
        : fTexts(std::move(texts))
        , fSeenNs(fTexts.size())
    {
        for (auto& ns : fSeenNs)
            ns = -1;
        fClock.start();
        fPoller = std::thread([this, &target] {
            while (!fStop && fClock.elapsed() < 10000) {
                const QString text = target.Text();
                bool all = true;
                for (qsizetype i = 0; i < fTexts.size(); ++i) {
                    if (fSeenNs[i] < 0 && text.startsWith(fTexts.at(i)))
                        fSeenNs[i] = fClock.nsecsElapsed();
                    all = all && fSeenNs[i] >= 0;
                }
                if (all)
                    break;
                std::this_thread::sleep_for(200us);
            }
        });
    }
    ~TTextWatch() { Stop(); }
    qint64 Now() const { return fClock.nsecsElapsed(); }
    void Stop()
    {
        fStop = true;
        if (fPoller.joinable())
            fPoller.join();
    }
    // Waits until every text was seen or the deadline passed.
    void Wait(std::chrono::milliseconds deadline)
    {
        X11WaitFor([&] {
            return std::all_of(fSeenNs.begin(), fSeenNs.end(), [](const std::atomic<qint64>& ns) { return ns >= 0; });
        }, deadline);
        Stop();
    }
    qint64 SeenNs(int i) const { return fSeenNs[size_t(i)]; }

private:
    QStringList fTexts;
    std::vector<std::atomic<qint64>> fSeenNs;
    QElapsedTimer fClock;
    std::atomic<bool> fStop{false};
    std::thread fPoller;
};

int roundsOr(int rounds)
{
    return qEnvironmentVariableIsSet("VDK_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("VDK_BENCH_ROUNDS") : rounds;
}

// Rounds that end in a text to compare: wrong counts those that differ.
using TRound = std::function<bool(TDesk& desk, int round, QString& fault)>;

void wrongRounds(benchmark::State& state, TKeySource source, TTargetApp::TKind kind, int rounds, const TRound& round)
{
    TDesk desk(source, kind);
    if (!desk.Ok) {
        state.SkipWithError(qPrintable(desk.Error));
        return;
    }
    rounds = roundsOr(rounds);
    // Rounds that could not be set up (no popup, say) are not counted as wrong.
    int wrong = 0, unset = 0, done = 0;
    for (auto _ : state) {
        for (; done < rounds; ++done) {
            QString fault;
            if (!desk.Clear()) {
                fault = QStringLiteral("setup: the target was not emptied: ") + desk.Target->Text();
                desk.Typist->Press(vdk::VK_ESCAPE);
            }
            if (fault.isEmpty() && !round(desk, done, fault) && fault.isEmpty())
                fault = QStringLiteral("wrong");
            if (!fault.isEmpty()) {
                ++(fault.startsWith(QLatin1String("setup: ")) ? unset : wrong);
                std::fprintf(stderr, "%s round %d: %s\n", KeySourceName(source), done, qPrintable(fault));
            }
            desk.Settle();
        }
    }
    state.counters["rounds"] = done - unset;
    state.counters["wrong"] = wrong;
    state.counters["not_set_up"] = unset;
}

// The text of the target, once it equals one of expected or the deadline passed.
bool textBecomes(TDesk& desk, const QStringList& expected, QString& fault, std::chrono::milliseconds deadline = 3s)
{
    if (X11WaitFor([&] { return expected.contains(desk.Target->Text()); }, deadline))
        return true;
    fault = QStringLiteral("\"%1\", expected \"%2\"").arg(desk.Target->Text(), expected.join(QStringLiteral("\" or \"")));
    return false;
}

// Each row of the popup, then typedOn.
QStringList popupRowsThen(const QString& typedOn)
{
    QStringList texts;
    for (const QString& row : kPopupRows)
        texts << row + typedOn;
    return texts;
}

// The hotkey's popup opened, looked at, and its top row chosen with Return.
bool choosePopupRow(TDesk& desk, QString& fault)
{
    if (!desk.OpenPopup()) {
        fault = QStringLiteral("setup: no popup: \"%1\"").arg(desk.Target->Text());
        return false;
    }
    X11WaitFor([] { return false; }, std::chrono::milliseconds(desk.Between(50, 150)));
    desk.Typist->Press(vdk::VK_RETURN, {}, std::chrono::milliseconds(desk.Between(10, 120)));
    return true;
}

bool popupChoiceTypedOn(TDesk& desk, int, QString& fault)
{
    if (!choosePopupRow(desk, fault))
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(desk.Between(20, 150)));
    desk.Type(QStringLiteral("vwxyz"));
    return textBecomes(desk, popupRowsThen(QStringLiteral("vwxyz")), fault);
}

bool abbreviationTypedOn(TDesk& desk, int, QString& fault)
{
    desk.Type(QStringLiteral("sig very"));
    return textBecomes(desk, {kPhrase + QStringLiteral(" very")}, fault);
}

// "ok" and Return 20-150 ms after what starts the phrase: the one message
// sent must be one of expected, and the line empty after it.
bool chatSent(TDesk& desk, const QStringList& expected, QString& fault)
{
    const qsizetype before = desk.Target->Sent().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(desk.Between(20, 150)));
    desk.Type(QStringLiteral("ok\n"));
    const bool sent = X11WaitFor([&] { return desk.Target->Sent().size() > before && desk.Target->Text().isEmpty(); },
                                 3s);
    const QStringList messages = desk.Target->Sent().mid(before);
    if (sent && messages.size() == 1 && expected.contains(messages.first()))
        return true;
    fault = QStringLiteral("sent [%1], line \"%2\", expected \"%3\"")
                .arg(messages.join(QStringLiteral(" | ")), desk.Target->Text(), expected.join(QStringLiteral("\" or \"")));
    return false;
}

bool chatAfterChoice(TDesk& desk, int, QString& fault)
{
    if (!choosePopupRow(desk, fault))
        return false;
    return chatSent(desk, popupRowsThen(QStringLiteral("ok")), fault);
}

bool chatAfterAbbreviation(TDesk& desk, int, QString& fault)
{
    desk.Type(QStringLiteral("sig "));
    return chatSent(desk, {kPhrase + QStringLiteral(" ok")}, fault);
}

bool confirmSlowTypist(TDesk& desk, int, QString& fault)
{
    const int shown = desk.Lines("popup shown");
    desk.Type(QStringLiteral("a cnf "));
    if (!X11WaitFor([&] { return desk.Lines("popup shown") > shown; }, 5s)) {
        fault = QStringLiteral("setup: no popup: \"%1\"").arg(desk.Target->Text());
        return false;
    }
    desk.Type(QStringLiteral("wxyz"), 120, 150);
    return textBecomes(desk, {QStringLiteral("a cnf wxyz")}, fault);
}

bool trayTypeOn(TDesk& desk, int, QString& fault)
{
    desk.Type(QStringLiteral("before "));
    if (!desk.Target->WaitForText(QStringLiteral("before "), 5s)) {
        fault = QStringLiteral("setup: not typed: \"%1\"").arg(desk.Target->Text());
        return false;
    }
    QRect icon;
    if (!X11WaitFor([&] { return (icon = FindTrayIcon(desk.Server.Display())).isValid(); }, 10s)) {
        fault = QStringLiteral("setup: no tray icon");
        return false;
    }
    const qint64 pid = desk.Program.Process.processId();
    const QList<QRect> before = ShownWindowsOf(desk.Server.Display(), pid);
    desk.Typist->ClickAt(icon.center().x(), icon.center().y());
    QRect menu;
    if (!X11WaitFor([&] {
            for (const QRect& w : ShownWindowsOf(desk.Server.Display(), pid))
                if (!before.contains(w) && w.height() > 8)
                    menu = w;
            return !menu.isEmpty();
        }, 5s)) {
        fault = QStringLiteral("setup: no tray menu");
        return false;
    }
    X11WaitFor([] { return false; }, std::chrono::milliseconds(desk.Between(150, 300)));
    // The first row: the menu opens from the tray at the bottom, upwards.
    desk.Typist->ClickAt(menu.center().x(), menu.top() + 12);
    std::this_thread::sleep_for(150ms);
    desk.Type(QStringLiteral("xyz"));
    return textBecomes(desk, {QStringLiteral("before ") + kPhrase + QStringLiteral("xyz")}, fault);
}

// From the trigger key's press to the whole phrase; with typing on, "ok"
// typed behind it and the time from the phrase (or the press of "o", if
// later) to the "o" in the target.
void pasteTimes(benchmark::State& state, TKeySource source, bool typeOn)
{
    TDesk desk(source, TTargetApp::TKind::Plain);
    if (!desk.Ok) {
        state.SkipWithError(qPrintable(desk.Error));
        return;
    }
    const int rounds = roundsOr(100);
    const QString phrase = kPhrase + QLatin1Char(' ');
    std::vector<double> times;
    int wrong = 0, done = 0;
    for (auto _ : state) {
        for (; done < rounds; ++done) {
            if (!desk.Clear()) {
                ++wrong;
                std::fprintf(stderr, "%s round %d: not emptied\n", KeySourceName(source), done);
                continue;
            }
            desk.Type(QStringLiteral("sig"));
            if (!desk.Target->WaitForText(QStringLiteral("sig"), 5s)) {
                ++wrong;
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(desk.Between(30, 120)));
            TTextWatch watch(*desk.Target, typeOn ? QStringList{phrase, phrase + QLatin1Char('o')} : QStringList{phrase});
            const qint64 pressed = watch.Now();
            desk.Typist->TypeHeld(QStringLiteral(" "), std::chrono::milliseconds(desk.Between(10, 120)), 0ms);
            qint64 typedOn = 0;
            if (typeOn) {
                std::this_thread::sleep_for(std::chrono::milliseconds(desk.Between(30, 120)));
                typedOn = watch.Now();
                desk.Type(QStringLiteral("ok"));
            }
            watch.Wait(typeOn ? 5s : 3s);
            const QString expected = typeOn ? phrase + QStringLiteral("ok") : phrase;
            if (watch.SeenNs(0) < 0 || (typeOn && watch.SeenNs(1) < 0) || !desk.Target->WaitForText(expected, 3s)) {
                ++wrong;
                std::fprintf(stderr, "%s round %d: \"%s\"\n", KeySourceName(source), done,
                             qPrintable(desk.Target->Text()));
            } else {
                const qint64 ns = typeOn ? watch.SeenNs(1) - std::max(watch.SeenNs(0), typedOn)
                                         : watch.SeenNs(0) - pressed;
                times.push_back(double(ns) / 1e6);
                if (qEnvironmentVariableIsSet("VDK_BENCH_VERBOSE"))
                    std::fprintf(stderr, "round %d: pressed %.1f phrase %.1f typed on %.1f first key %.1f ms\n", done,
                                 double(pressed) / 1e6, double(watch.SeenNs(0)) / 1e6, double(typedOn) / 1e6,
                                 double(watch.SeenNs(1)) / 1e6);
            }
            desk.Settle();
        }
    }
    state.counters["rounds"] = done;
    state.counters["wrong"] = wrong;
    state.counters["median_ms"] = percentile(times, 0.5);
    state.counters["p90_ms"] = percentile(times, 0.9);
    state.counters["max_ms"] = percentile(times, 1.0);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vdkstorage::RegisterFileClasses();
    using TKind = TTargetApp::TKind;
    const struct {
        const char* name;
        TKind kind;
        int rounds;
        bool (*round)(TDesk&, int, QString&);
    } rows[] = {{"popup-v-typeon", TKind::Plain, 100, popupChoiceTypedOn},
                {"abbrev-v-typeon", TKind::Plain, 100, abbreviationTypedOn},
                {"chat-enter-after-choice", TKind::ChatLine, 100, chatAfterChoice},
                {"chat-enter-after-abbrev", TKind::ChatLine, 100, chatAfterAbbreviation},
                {"confirm-slow-typist", TKind::Plain, 40, confirmSlowTypist},
                {"tray-typeon", TKind::Plain, 40, trayTypeOn}};
    for (const TKeySource source : {TKeySource::XTest, TKeySource::Device}) {
        const std::string suffix = std::string("/") + KeySourceName(source);
        benchmark::RegisterBenchmark(("paste-device-20" + suffix).c_str(),
                                     [source](benchmark::State& s) { pasteTimes(s, source, false); })
            ->Iterations(1)->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark(("typeon-release-device" + suffix).c_str(),
                                     [source](benchmark::State& s) { pasteTimes(s, source, true); })
            ->Iterations(1)->Unit(benchmark::kSecond);
        for (const auto& row : rows)
            benchmark::RegisterBenchmark((row.name + suffix).c_str(),
                                         [source, row](benchmark::State& s) {
                                             wrongRounds(s, source, row.kind, row.rounds, row.round);
                                         })
                ->Iterations(1)->Unit(benchmark::kSecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
