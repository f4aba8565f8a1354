// Latency of an expansion as the user sees it: from the delimiter key that
// completes an abbreviation to the whole phrase in the target editor, on an X
// server of the benchmark's own, with the real hook, phrase library, output and
// clipboard.
// Phrases of 20 and 500 characters, pasted through the clipboard and typed
// (ty20a: the 20 characters all inside the layout). burst500 is the editor's own
// time to take the 500 characters as one XTest burst sent by the benchmark
// (expansion switched off); typed500ratio runs a typed expansion and a burst in
// turn and reports ratio = typed / burst.
// popupOpen starts the program itself on the same server, with two phrases
// sharing one abbreviation, and times the cursor popup: from the delimiter key
// to the popup's window mapped on the server (shown_line_ms: to the program
// reporting it shown), closed with Esc outside the timing.
// pasteWrong counts the wrong texts in 1,000 paste insertions (pa20) into a
// target that reads the clipboard several times for each paste (run with
// VDK_BENCH_REREADING=1, which makes the benchmark's target one), with the
// user's clipboard kept around each paste and every core the benchmark may run
// on kept busy (run it under taskset to choose the cores); lost counts the
// rounds after which the user's clipboard did not come back.
// typeon_typed_100 and typeon_paste_100 type " and so on" from the keyboard
// straight after ty500 and pa500 with every core busy, and count the wrong
// texts (the paste one into a re-reading target with VDK_BENCH_REREADING=1).
// programTyped20 times typed20 in the program itself, started on the same
// server with a dictionary of 100k learned words in its home, with auto-learn
// off and on (run both in turn to compare).
// typedAfterLong starts the program with 10,000 phrases, all typed, and counts
// the abbreviations left as typed behind a typed 500-character phrase.
// programRss starts the program with the ty20 phrase, pasted (the editor's
// program given the clipboard method) or typed, and expands it again and
// again, reading the program's VmRSS after a warm-up of 200 expansions and
// after 2,000 more (VDK_RSS_WARMUP and VDK_RSS_ROUNDS change the counts):
// growth_b is the growth per expansion in bytes.
// VDK_TEST_KEYS=device sends the keys from a keyboard device (a nested
// server) instead of by XTest.
#include "BenchProgram.h"
#include "BenchSupport.h"
#include "AutoLearnCorpus.h"
#include "X11Harness.h"

#include "core/VirtualKeys.h"
#include "data/VdkPhrase.h"
#include "expansion/ClipboardUtils.h"
#include "expansion/ExpansionEngine.h"
#include "expansion/fake/FakeExpansionHost.h"
#include "hook/X11KeyboardHook.h"
#include "platform/x11/X11Clipboard.h"
#include "platform/x11/X11InputSink.h"
#include "platform/x11/X11Platform.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sched.h>
#include <thread>
#include <vector>

using namespace vdk;
using namespace vdktest;

namespace {

struct TRig {
    std::unique_ptr<TX11Platform> Platform;
    std::unique_ptr<TX11Clipboard> Clipboard;
    std::unique_ptr<TVdkMainFile> Library;
    std::unique_ptr<TX11KeyboardHook> Hook;
    TFakeExpansionHost Host;
    TKeyboardHookLink* Link = nullptr;
    std::unique_ptr<TExpansionEngine> Engine;
    std::unique_ptr<TTargetApp> Target;
    std::unique_ptr<TTypist> Typist;
    bool Ready = false;
    bool Rereading = false; // the target reads the clipboard several times for each paste
    QByteArray Display;
};
TRig* gRig = nullptr;

QString phraseText(int length, bool ascii = false)
{
    QString text;
    while (text.size() < length)
        text += ascii ? QStringLiteral("Gruss aus Koeln. ") : QStringLiteral("Grüße aus Köln. ");
    return text.left(length);
}

// Waits for the editor to hold exactly expected; with since, ms is set to the
// time from since to the moment the text was seen.
bool waitText(const QString& expected, const QElapsedTimer* since = nullptr, double* ms = nullptr,
              qint64 deadlineMs = 20000);

// The editor emptied the way a user does it, and the program told so.
bool clearEditor()
{
    gRig->Typist->Press(quint8('A'), {VK_CONTROL});
    gRig->Typist->Press(VK_DELETE);
    if (!waitText(QString()))
        return false;
    gRig->Engine->Mirror().ResetCurrentWordRec();
    return true;
}

// One expansion: milliseconds from the delimiter key to the exact phrase, or -1.
double expandOnce(const QString& abbreviation, const QString& expected)
{
    if (!clearEditor())
        return -1;
    gRig->Typist->Type(abbreviation);
    if (!waitText(abbreviation))
        return -1;
    QElapsedTimer timer;
    timer.start();
    gRig->Typist->Type(QStringLiteral(" "));
    double ms = 0;
    if (!waitText(expected, &timer, &ms))
        return -1;
    // Let the insertion finish (block released) before the next run.
    while (gRig->Engine->Insertion().Inserting() || gRig->Link->HookBlockState != 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return ms;
}

// The editor taking the text as one burst of XTest keys from the benchmark.
double burstOnce(const QString& text)
{
    if (!clearEditor())
        return -1;
    gRig->Link->SetIsDisabled(true);
    TX11InputSink& sink = gRig->Typist->Sink();
    QElapsedTimer timer;
    timer.start();
    sink.BeginRun(text);
    for (char32_t cp : text.toUcs4())
        sink.UnicodeChar(cp, 0);
    sink.EndRun(true);
    double ms = 0;
    const bool arrived = waitText(text, &timer, &ms);
    gRig->Link->SetIsDisabled(false);
    return arrived ? ms : -1;
}

// The editor's file is polled on a thread of its own while this thread waits in
// its event loop, as the program's main thread does when idle: the editor's
// clipboard requests are answered at once, not after the next poll.
bool waitText(const QString& expected, const QElapsedTimer* since, double* ms, qint64 deadlineMs)
{
    QElapsedTimer timer;
    timer.start();
    std::atomic<bool> found{false};
    std::atomic<qint64> foundNs{0};
    QEventLoop loop;
    std::thread poller([&] {
        while (timer.elapsed() < deadlineMs) {
            if (gRig->Target->Text() == expected) {
                foundNs = since ? since->nsecsElapsed() : 0;
                found = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    poller.join();
    if (ms)
        *ms = double(foundNs) / 1e6;
    return found;
}

void expansionLatency(benchmark::State& state, const char* autotext, int length, bool paste, bool ascii)
{
    if (!gRig || !gRig->Ready) {
        state.SkipWithError("no X server, target or hook");
        return;
    }
    // Plain phrases this short are typed by their own paste type; the editor's entry in the
    // per-application methods sends them through the clipboard instead.
    PAutoWordRec rec = gRig->Engine->Mirror().GetCurrentWordRec();
    gRig->Engine->Output().AppMethodList.clear();
    if (paste && rec)
        gRig->Engine->Output().AppMethodList = {{rec->AppExe, 0}};
    const QString abbreviation = QString::fromLatin1(autotext);
    const QString expected = phraseText(length, ascii) + QLatin1Char(' ');
    for (auto _ : state) {
        const double ms = expandOnce(abbreviation, expected);
        if (ms < 0) {
            state.SkipWithError("the phrase did not arrive exactly");
            break;
        }
        state.SetIterationTime(ms / 1000);
    }
}

// Every core the benchmark may run on kept busy while it lives (choose the
// cores with taskset).
class TBusyCores {
public:
    TBusyCores()
    {
        CPU_ZERO(&fCpus);
        sched_getaffinity(0, sizeof fCpus, &fCpus);
        for (int i = 0; i < CPU_COUNT(&fCpus); ++i)
            fLoad.emplace_back([this] {
                volatile quint64 spin = 0;
                while (!fStop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~TBusyCores()
    {
        fStop = true;
        for (std::thread& t : fLoad)
            t.join();
    }
    int Count() const { return CPU_COUNT(&fCpus); }

private:
    cpu_set_t fCpus;
    std::atomic<bool> fStop{false};
    std::vector<std::thread> fLoad;
};

void pasteWrong(benchmark::State& state, int rounds)
{
    if (!gRig || !gRig->Ready) {
        state.SkipWithError("no X server, target or hook");
        return;
    }
    if (!gRig->Rereading) {
        state.SkipWithError("run with VDK_BENCH_REREADING=1: the target must read the clipboard several times");
        return;
    }
    TClipboardServices* services = ClipboardServices();
    const bool backup = services->ClipboardBackup;
    const int quiet = services->RestoreQuietMs;
    services->ClipboardBackup = true;
    // To try other quiet times than the program's.
    if (const int asked = qEnvironmentVariableIntValue("VDK_PASTE_QUIET_MS"))
        services->RestoreQuietMs = asked;
    gRig->Typist->Press(VK_SHIFT);
    const QString own = QStringLiteral("my own words");
    bool ready = clearEditor();
    gRig->Typist->Type(own);
    ready = ready && waitText(own);
    gRig->Typist->Press(quint8('A'), {VK_CONTROL});
    gRig->Typist->Press(quint8('C'), {VK_CONTROL});
    ready = ready && X11WaitFor([&] { return services->Clipboard().Data(QStringLiteral("text/plain")) == own.toUtf8(); });
    PAutoWordRec rec = gRig->Engine->Mirror().GetCurrentWordRec();
    gRig->Engine->Output().AppMethodList.clear();
    if (rec)
        gRig->Engine->Output().AppMethodList = {{rec->AppExe, 0}};

    auto load = std::make_unique<TBusyCores>();
    const int cores = load->Count();
    const QString expected = phraseText(20) + QLatin1Char(' ');
    int wrong = 0, lost = 0, done = 0;
    if (const int asked = qEnvironmentVariableIntValue("VDK_PASTE_ROUNDS"))
        rounds = asked;
    for (auto _ : state) {
        for (; ready && done < rounds; ++done) {
            if (!clearEditor()) {
                ready = false;
                break;
            }
            gRig->Typist->Type(QStringLiteral("pa20"));
            if (!waitText(QStringLiteral("pa20"))) {
                ready = false;
                break;
            }
            gRig->Typist->Type(QStringLiteral(" "));
            // The target marks reads that differ at the end of its text.
            X11WaitFor([&] {
                const QString text = gRig->Target->Text();
                return text == expected || text.endsWith(QLatin1Char(']'));
            }, std::chrono::seconds(5));
            if (gRig->Target->Text() != expected) {
                ++wrong;
                std::fprintf(stderr, "round %d: \"%s\" inserting %d block %d pending %d\n", done,
                             qPrintable(gRig->Target->Text()), int(gRig->Engine->Insertion().Inserting()),
                             int(gRig->Link->HookBlockState), int(services->RestorePending()));
            }
            X11WaitFor([&] {
                return !gRig->Engine->Insertion().Inserting() && gRig->Link->HookBlockState == 0
                       && !services->RestorePending();
            });
            if (services->Clipboard().Data(QStringLiteral("text/plain")) != own.toUtf8())
                ++lost;
        }
    }
    const int used = services->RestoreQuietMs;
    load.reset();
    services->ClipboardBackup = backup;
    services->RestoreQuietMs = quiet;
    gRig->Engine->Output().AppMethodList.clear();
    if (!ready)
        state.SkipWithError("a round could not be set up");
    state.counters["rounds"] = done;
    state.counters["wrong"] = wrong;
    state.counters["lost"] = lost;
    state.counters["cores_loaded"] = cores;
    state.counters["quiet_ms"] = used;
}

// A 500-character phrase, typed or pasted, with " and so on" typed straight
// on from the keyboard (the delimiter first, 30 ms a key), every core busy:
// wrong counts the rounds whose text was not the phrase, then that text. With
// VDK_BENCH_REREADING=1 the target reads each paste more than once.
void typeOnWrong(benchmark::State& state, const char* autotext, bool paste, int rounds)
{
    if (!gRig || !gRig->Ready) {
        state.SkipWithError("no X server, target or hook");
        return;
    }
    TKeyboardTypist keyboard(gRig->Display);
    if (!keyboard.Ok()) {
        state.SkipWithError("no keyboard device");
        return;
    }
    PAutoWordRec rec = gRig->Engine->Mirror().GetCurrentWordRec();
    gRig->Engine->Output().AppMethodList.clear();
    if (paste && rec)
        gRig->Engine->Output().AppMethodList = {{rec->AppExe, 0}};
    if (const int asked = qEnvironmentVariableIntValue("VDK_BENCH_ROUNDS"))
        rounds = asked;
    const QString abbreviation = QString::fromLatin1(autotext);
    const QString typedOn = QStringLiteral(" and so on");
    const QString expected = phraseText(500) + typedOn;
    auto load = std::make_unique<TBusyCores>();
    const int cores = load->Count();
    int wrong = 0, done = 0;
    bool ready = true;
    for (auto _ : state) {
        for (; ready && done < rounds; ++done) {
            if (!clearEditor()) {
                ready = false;
                break;
            }
            gRig->Typist->Type(abbreviation);
            if (!waitText(abbreviation)) {
                ready = false;
                break;
            }
            keyboard.TypeHeld(typedOn, std::chrono::milliseconds(15), std::chrono::milliseconds(15));
            if (!waitText(expected, nullptr, nullptr, 10000)) {
                ++wrong;
                std::fprintf(stderr, "round %d: \"%s\"\n", done, qPrintable(gRig->Target->Text().left(60)
                                                                     + QStringLiteral("...")
                                                                     + gRig->Target->Text().right(30)));
            }
            X11WaitFor([&] { return !gRig->Engine->Insertion().Inserting() && gRig->Link->HookBlockState == 0; });
        }
    }
    load.reset();
    gRig->Engine->Output().AppMethodList.clear();
    if (!ready)
        state.SkipWithError("a round could not be set up");
    state.counters["rounds"] = done;
    state.counters["wrong"] = wrong;
    state.counters["cores_loaded"] = cores;
    state.counters["rereading"] = gRig->Rereading ? 1 : 0;
}

void burst(benchmark::State& state, int length)
{
    if (!gRig || !gRig->Ready) {
        state.SkipWithError("no X server, target or hook");
        return;
    }
    const QString text = phraseText(length) + QLatin1Char(' ');
    for (auto _ : state) {
        const double ms = burstOnce(text);
        if (ms < 0) {
            state.SkipWithError("the burst did not arrive exactly");
            break;
        }
        state.SetIterationTime(ms / 1000);
    }
}

void typedRatio(benchmark::State& state, int length)
{
    if (!gRig || !gRig->Ready) {
        state.SkipWithError("no X server, target or hook");
        return;
    }
    gRig->Engine->Output().AppMethodList.clear();
    const QString text = phraseText(length) + QLatin1Char(' ');
    double typed = 0, bursts = 0;
    for (auto _ : state) {
        const double t = expandOnce(QStringLiteral("ty500"), text);
        const double b = burstOnce(text);
        if (t < 0 || b < 0) {
            state.SkipWithError("a run did not arrive exactly");
            return;
        }
        typed += t;
        bursts += b;
        state.SetIterationTime((t + b) / 1000);
    }
    state.counters["typed_ms"] = typed / double(state.iterations());
    state.counters["burst_ms"] = bursts / double(state.iterations());
    state.counters["ratio"] = typed / bursts;
}

// The program itself, started on the benchmark's server with a phrase file in
// which two phrases share the abbreviation "zdup", so that it opens the popup.
struct TPopupProgram : vdkbench::TBenchProgram {

    bool Start(const QByteArray& display, const vdkdata::TUserIdentity& user)
    {
        const QString path = Home.File(QStringLiteral("phrases/popup.vkp"));
        QDir().mkpath(Home.File(QStringLiteral("phrases")));
        {
            TVdkMainFile writer(user);
            auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("P"), QString(), true));
            file->SetLocation(path, vdkft::Local, true);
            for (const char* text : {"First choice", "Second choice"}) {
                auto* phrase = static_cast<TVdkPhrase*>(file->RootFolder()->InsertNew(file->RootFolder()->LastChild(), vdkdt::Phrase,
                                                                        QString::fromLatin1(text), QString(), true));
                phrase->SetDataStream(QString::fromLatin1(text), QString(), QString(), nullptr, nullptr, QString(),
                                      QString());
                phrase->SetAutotext(QStringLiteral("zdup"));
            }
            if (!file->AcceptChanges(false, true))
                return false;
        }
        return Launch(display, "<General><PopupShortcutType>0</PopupShortcutType></General>", path);
    }
    int Shown() const { return int(Output.count("popup shown")); }
    int Hidden() const { return int(Output.count("popup hidden")); }
};

// The program with the typed-20 phrase, a 100k-word dictionary in its home
// and auto-learn on or off.
struct TTypedProgram : vdkbench::TBenchProgram {

    static const QString& Dictionary()
    {
        static QTemporaryDir dir;
        static const QString path = [] {
            const QString file = dir.filePath(QStringLiteral("words.wdq"));
            vdkbench::WriteDictionary(file, 100000);
            return file;
        }();
        return path;
    }

    bool Start(const QByteArray& display, const vdkdata::TUserIdentity& user, bool autoLearn)
    {
        const QString path = Home.File(QStringLiteral("phrases/typed.vkp"));
        QDir().mkpath(Home.File(QStringLiteral("phrases")));
        {
            TVdkMainFile writer(user);
            auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("T"), QString(), true));
            file->SetLocation(path, vdkft::Local, true);
            auto* phrase = static_cast<TVdkPhrase*>(
                file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("ty20"), QString(), true));
            phrase->SetDataStream(phraseText(20), QString(), QString(), nullptr, nullptr, QString(), QString());
            phrase->SetAutotext(QStringLiteral("ty20"));
            if (!file->AcceptChanges(false, true))
                return false;
        }
        // Where the program keeps its dictionary: its documents folder.
        const QString documents = Home.File(QStringLiteral("Documents/Vondraskellin"));
        if (!QDir().mkpath(documents) || !QFile::copy(Dictionary(), documents + QStringLiteral("/words.wdq")))
            return false;
        return Launch(display, "<AutoLearn><Active>" + QByteArray(autoLearn ? "1" : "0") + "</Active></AutoLearn>", path);
    }
    // The dictionary was read: one that could not be is moved aside.
    bool DictionaryRead() const
    {
        return QDir(Home.File(QStringLiteral("Documents/Vondraskellin")))
            .entryList({QStringLiteral("words.wdq.unreadable*")})
            .isEmpty();
    }
};

void programTyped20(benchmark::State& state, bool autoLearn)
{
    if (!gRig || !gRig->Ready) {
        state.SkipWithError("no X server, target or hook");
        return;
    }
    TTrayStandIn tray(gRig->Display);
    TTypedProgram program;
    if (!tray.Ok() || !program.Start(gRig->Display, vdkdata::TUserIdentity{QStringLiteral("bench"), {}, {}}, autoLearn)
        || !program.DictionaryRead()) {
        std::fprintf(stderr, "%s\n", program.Output.constData());
        state.SkipWithError("the program did not start with its dictionary");
        return;
    }
    // Only the program expands.
    gRig->Link->SetIsDisabled(true);
    const QString expected = phraseText(20) + QLatin1Char(' ');
    for (auto _ : state) {
        const double ms = expandOnce(QStringLiteral("ty20"), expected);
        if (ms < 0) {
            std::fprintf(stderr, "editor holds \"%s\"\n%s\n", qPrintable(gRig->Target->Text()),
                         program.Output.constData());
            state.SkipWithError("the phrase did not arrive exactly");
            break;
        }
        state.SetIterationTime(ms / 1000);
    }
    gRig->Link->SetIsDisabled(false);
}

// The program with 10,000 phrases, every phrase typed (the clipboard length
// above all of them), and four cases typed in turn: a 20-character phrase, a
// 500-character one, one with characters outside the layout, and the first
// again ended by a full stop.
struct TTypedAfterLongProgram : vdkbench::TBenchProgram {
    struct TCase {
        const char* autotext;
        QString text;
        QChar trigger;
    };
    static const QList<TCase>& Cases()
    {
        static const QList<TCase> cases = {
            {"zsh", phraseText(20, true), QLatin1Char(' ')},
            {"zlo", phraseText(500), QLatin1Char(' ')},
            {"zun", QStringLiteral("Grüße € ✓ ÿ"), QLatin1Char(' ')},
            {"zsh", phraseText(20, true), QLatin1Char('.')},
        };
        return cases;
    }

    bool Start(const QByteArray& display, const vdkdata::TUserIdentity& user)
    {
        const QString path = Home.File(QStringLiteral("phrases/typed10k.vkp"));
        QDir().mkpath(Home.File(QStringLiteral("phrases")));
        {
            TVdkMainFile writer(user);
            auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("T"), QString(), true));
            file->SetLocation(path, vdkft::Local, true);
            file->BeginChanges(false);
            TCustomVdkFolder* folder = nullptr;
            for (int i = 0; i < 10000 - 3; ++i) {
                if (i % 100 == 0)
                    folder = file->RootFolder()->Add(vdkdt::Folder, QString::number(i), QString(), true)->AsFolder();
                auto* phrase = static_cast<TVdkPhrase*>(folder->Add(vdkdt::Phrase, QString::number(i), QString(), true));
                phrase->SetDataStream(QStringLiteral("Filler text number %1").arg(i), QString(), QString(), nullptr,
                                      nullptr, QString(), QString());
                phrase->SetAutotext(QStringLiteral("fill%1").arg(i));
            }
            for (const TCase& c : Cases().first(3)) {
                auto* phrase = static_cast<TVdkPhrase*>(file->RootFolder()->InsertNew(
                    nullptr, vdkdt::Phrase, QString::fromLatin1(c.autotext), QString(), true));
                phrase->SetDataStream(c.text, QString(), QString(), nullptr, nullptr, QString(), QString());
                phrase->SetAutotext(QString::fromLatin1(c.autotext));
            }
            if (!file->AcceptChanges(false, true))
                return false;
            file->EndChanges();
        }
        return Launch(display, "<Expert><TakeClbFrom>100000</TakeClbFrom></Expert>", path);
    }
};

// The cases in turn, each typed on behind the phrase before it by a typing
// tool (keys held 10 ms, 30 ms apart): counts the abbreviations left as
// typed, and those typed right after the 500-character phrase among them
// (not_expanded_after_long of after_long_rounds).
void typedAfterLong(benchmark::State& state, int rounds)
{
    if (!gRig || !gRig->Ready) {
        state.SkipWithError("no X server, target or hook");
        return;
    }
    TTrayStandIn tray(gRig->Display);
    TTypedAfterLongProgram program;
    if (!tray.Ok() || !program.Start(gRig->Display, vdkdata::TUserIdentity{QStringLiteral("bench"), {}, {}})) {
        std::fprintf(stderr, "%s\n", program.Output.constData());
        state.SkipWithError("the program did not start");
        return;
    }
    if (const int asked = qEnvironmentVariableIntValue("VDK_BENCH_ROUNDS"))
        rounds = asked;
    // Only the program expands.
    gRig->Link->SetIsDisabled(true);
    const QList<TTypedAfterLongProgram::TCase>& cases = TTypedAfterLongProgram::Cases();
    int notExpanded = 0, afterLong = 0, afterLongRounds = 0, wrong = 0, done = 0;
    bool ready = true;
    for (auto _ : state) {
        QString before;
        for (; ready && done < rounds * cases.size(); ++done) {
            const TTypedAfterLongProgram::TCase& c = cases.at(done % cases.size());
            const bool followsLong = done % cases.size() == 2;
            // Each group of cases in one text, typed on behind the phrase before.
            if (done % cases.size() == 0) {
                if (!clearEditor()) {
                    ready = false;
                    break;
                }
                before.clear();
            }
            const QString typed = QString::fromLatin1(c.autotext) + c.trigger;
            gRig->Typist->TypeHeld(typed, std::chrono::milliseconds(10), std::chrono::milliseconds(30));
            const QString expected = before + c.text + c.trigger;
            afterLongRounds += followsLong ? 1 : 0;
            if (!waitText(expected, nullptr, nullptr, 5000)) {
                const QString text = gRig->Target->Text();
                const bool left = text == before + typed;
                notExpanded += left ? 1 : 0;
                afterLong += left && followsLong ? 1 : 0;
                wrong += left ? 0 : 1;
                std::fprintf(stderr, "round %d (%s%s): \"%s\"\n", done, c.autotext, followsLong ? ", after the long one" : "",
                             qPrintable(text.right(40)));
                // The next group starts afresh.
                done += int(cases.size()) - 1 - int(done % cases.size());
                continue;
            }
            before = expected;
        }
    }
    gRig->Link->SetIsDisabled(false);
    if (!ready)
        state.SkipWithError("a round could not be set up");
    state.counters["rounds"] = done;
    state.counters["not_expanded"] = notExpanded;
    state.counters["not_expanded_after_long"] = afterLong;
    state.counters["after_long_rounds"] = afterLongRounds;
    state.counters["wrong_otherwise"] = wrong;
}

// The program with the typed-20 phrase in its default settings; with paste,
// the editor's program is given the clipboard paste method, as a user sets it
// in the per-application methods.
struct TRssProgram : vdkbench::TBenchProgram {

    bool Start(const QByteArray& display, const vdkdata::TUserIdentity& user, bool paste)
    {
        const QString path = Home.File(QStringLiteral("phrases/rss.vkp"));
        QDir().mkpath(Home.File(QStringLiteral("phrases")));
        {
            TVdkMainFile writer(user);
            auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("R"), QString(), true));
            file->SetLocation(path, vdkft::Local, true);
            auto* phrase = static_cast<TVdkPhrase*>(
                file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("ty20"), QString(), true));
            phrase->SetDataStream(phraseText(20), QString(), QString(), nullptr, nullptr, QString(), QString());
            phrase->SetAutotext(QStringLiteral("ty20"));
            if (!file->AcceptChanges(false, true))
                return false;
        }
        return Launch(display, paste ? "<Expert><AppMethods>vdk_x11target|0</AppMethods></Expert>" : QByteArray(), path);
    }

    double RssKiB() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(Process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble();
        return -1;
    }
};

void programRss(benchmark::State& state, bool paste)
{
    if (!gRig || !gRig->Ready) {
        state.SkipWithError("no X server, target or hook");
        return;
    }
    // A desktop as users have it: a tray, a session bus with its accessibility
    // bus (the program asks the editor for its caret), an editor that answers,
    // and the user's own words on the clipboard.
    TTrayStandIn tray(gRig->Display);
    TSessionBus bus;
    TRssProgram program;
    if (!bus.Address.isEmpty())
        program.Home.Env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(bus.Address));
    if (!tray.Ok() || !program.Start(gRig->Display, vdkdata::TUserIdentity{QStringLiteral("bench"), {}, {}}, paste)) {
        std::fprintf(stderr, "%s\n", program.Output.constData());
        state.SkipWithError("the program did not start");
        return;
    }
    auto target = std::make_unique<TTargetApp>(gRig->Display);
    if (!bus.Address.isEmpty()) {
        target->ExtraEnv.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(bus.Address));
        target->ExtraEnv.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    }
    if (!target->Start()) {
        state.SkipWithError("the accessible editor did not start");
        return;
    }
    std::swap(target, gRig->Target);
    const QString own = QStringLiteral("my own words");
    bool ready = clearEditor();
    gRig->Typist->Type(own);
    ready = ready && waitText(own);
    gRig->Typist->Press(quint8('A'), {VK_CONTROL});
    gRig->Typist->Press(quint8('C'), {VK_CONTROL});
    gRig->Link->SetIsDisabled(true);
    const int warmup = qEnvironmentVariableIsSet("VDK_RSS_WARMUP") ? qEnvironmentVariableIntValue("VDK_RSS_WARMUP") : 200;
    const int rounds = qEnvironmentVariableIsSet("VDK_RSS_ROUNDS") ? qEnvironmentVariableIntValue("VDK_RSS_ROUNDS") : 2000;
    const QString abbreviation = QStringLiteral("ty20");
    const QString expected = phraseText(20) + QLatin1Char(' ');
    const auto expandMany = [&](int count) {
        for (int i = 0; i < count; ++i)
            if (expandOnce(abbreviation, expected) < 0) {
                std::fprintf(stderr, "round %d: editor holds \"%s\"\n%s\n", i, qPrintable(gRig->Target->Text()),
                             program.Output.right(4000).constData());
                return false;
            }
        return true;
    };
    double start = program.RssKiB(), warm = 0, end = 0;
    for (auto _ : state) {
        if (!ready) {
            state.SkipWithError("the editor could not be prepared");
            break;
        }
        if (!expandMany(warmup)) {
            state.SkipWithError("the phrase did not arrive exactly");
            break;
        }
        warm = program.RssKiB();
        if (!expandMany(rounds)) {
            state.SkipWithError("the phrase did not arrive exactly");
            break;
        }
        end = program.RssKiB();
    }
    gRig->Link->SetIsDisabled(false);
    std::swap(target, gRig->Target);
    state.counters["accessible"] = bus.Address.isEmpty() ? 0 : 1;
    state.counters["rss_start_kib"] = start;
    state.counters["rss_warm_kib"] = warm;
    state.counters["rss_end_kib"] = end;
    state.counters["growth_b"] = rounds > 0 ? (end - warm) * 1024 / rounds : 0;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void popupOpen(benchmark::State& state)
{
    if (!gRig || !gRig->Ready) {
        state.SkipWithError("no X server, target or hook");
        return;
    }
    // A desktop has a tray; without one the program keeps its main window open, with the focus.
    TTrayStandIn tray(gRig->Display);
    TPopupProgram program;
    if (!tray.Ok() || !program.Start(gRig->Display, vdkdata::TUserIdentity{QStringLiteral("bench"), {}, {}})) {
        std::fprintf(stderr, "%s\n", program.Output.constData());
        state.SkipWithError("the program did not start");
        return;
    }
    const qint64 pid = program.Process.processId();
    // The benchmark's own engine stays out of the way: only the program reacts.
    gRig->Link->SetIsDisabled(true);
    std::vector<double> mapped, reported;
    for (auto _ : state) {
        if (!clearEditor()) {
            state.SkipWithError("the editor was not emptied");
            break;
        }
        gRig->Typist->Type(QStringLiteral("zdup"));
        if (!waitText(QStringLiteral("zdup"))) {
            std::fprintf(stderr, "editor holds \"%s\"\n%s\n", qPrintable(gRig->Target->Text()),
                         program.Output.constData());
            state.SkipWithError("the abbreviation did not arrive");
            break;
        }
        const int before = program.Shown();
        QElapsedTimer timer;
        timer.start();
        gRig->Typist->Press(VK_SPACE);
        double lineMs = -1, mapMs = -1;
        while (timer.elapsed() < 10000 && (lineMs < 0 || mapMs < 0)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (lineMs < 0 && program.Shown() > before)
                lineMs = double(timer.nsecsElapsed()) / 1e6;
            if (mapMs < 0 && !ShownWindowsOf(gRig->Display, pid).isEmpty())
                mapMs = double(timer.nsecsElapsed()) / 1e6;
        }
        if (lineMs < 0 || mapMs < 0) {
            std::fprintf(stderr, "%s\n", program.Output.constData());
            state.SkipWithError("the popup did not show");
            break;
        }
        mapped.push_back(mapMs);
        reported.push_back(lineMs);
        state.SetIterationTime(mapMs / 1000);
        gRig->Typist->Press(VK_ESCAPE);
        if (!X11WaitFor([&] {
                return program.Hidden() >= program.Shown() && ShownWindowsOf(gRig->Display, pid).isEmpty();
            }, std::chrono::seconds(10))) {
            state.SkipWithError("the popup did not close on Esc");
            break;
        }
    }
    gRig->Link->SetIsDisabled(false);
    state.counters["median_ms"] = median(mapped);
    state.counters["shown_line_ms"] = median(reported);
}

bool setUp(TRig& rig, const QByteArray& display, const QString& folder)
{
    qputenv("VDK_DISPLAY", display);
    vdkstorage::RegisterFileClasses();
    const vdkdata::TUserIdentity user{QStringLiteral("bench"), {}, {}};
    const QString path = folder + QStringLiteral("/bench.vkp");
    {
        TVdkMainFile writer(user);
        auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("B"), QString(), true));
        file->SetLocation(path, vdkft::Local, true);
        file->BeginChanges(false);
        const struct {
            const char* autotext;
            int length;
            bool ascii;
        } phrases[] = {{"pa20", 20, false}, {"pa500", 500, false}, {"ty20", 20, false},
                       {"ty500", 500, false}, {"ta20", 20, true}};
        for (const auto& p : phrases) {
            auto* phrase = static_cast<TVdkPhrase*>(
                file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QString::fromLatin1(p.autotext), QString(), true));
            phrase->SetDataStream(phraseText(p.length, p.ascii), QString(), QString(), nullptr, nullptr, QString(),
                                  QString());
            phrase->SetAutotext(QString::fromLatin1(p.autotext));
        }
        if (!file->AcceptChanges(false, true))
            return false;
        file->EndChanges();
    }
    rig.Platform = std::make_unique<TX11Platform>();
    rig.Library = std::make_unique<TVdkMainFile>(user);
    rig.Hook = std::make_unique<TX11KeyboardHook>();
    rig.Clipboard = std::make_unique<TX11Clipboard>();
    rig.Engine = std::make_unique<TExpansionEngine>(rig.Hook.get(), rig.Host, *rig.Library, &rig.Platform->Windows(),
                                                    rig.Clipboard.get());
    rig.Link = &rig.Engine->Link();
    rig.Engine->ApplySettings(TExpansionSettings{});
    auto* file = vdk::FileAt(rig.Library->Add(vdkdt::File, QStringLiteral("B"), QString(), false));
    file->SetLocation(path, vdkft::Local, true);
    file->Load();
    rig.Display = display;
    rig.Rereading = qEnvironmentVariableIntValue("VDK_BENCH_REREADING") != 0;
    rig.Target = std::make_unique<TTargetApp>(display, rig.Rereading ? TTargetApp::TKind::Rereading
                                                                      : TTargetApp::TKind::Plain);
    rig.Typist = std::make_unique<TTypist>(display);
    rig.Link->InstallKeyboardHook();
    if (!rig.Target->Start() || rig.Link->HookThreadId == 0
        || !X11WaitFor([&] { return rig.Engine->Hotkeys().Enabled(); }))
        return false;
    // The mirror learns the editor's program from the first key it sees.
    rig.Typist->Press(VK_SHIFT);
    return X11WaitFor([&] {
        PAutoWordRec rec = rig.Engine->Mirror().GetCurrentWordRec();
        return rec && !rec->AppExe.isEmpty();
    });
}

} // namespace

#define VDK_E2E_BENCH(...) \
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)->Repetitions(5)->ReportAggregatesOnly(true)
BENCHMARK_CAPTURE(expansionLatency, paste20, "pa20", 20, true, false) VDK_E2E_BENCH();
BENCHMARK_CAPTURE(expansionLatency, paste500, "pa500", 500, true, false) VDK_E2E_BENCH();
BENCHMARK_CAPTURE(expansionLatency, typed20, "ty20", 20, false, false) VDK_E2E_BENCH();
BENCHMARK_CAPTURE(expansionLatency, typed20ascii, "ta20", 20, false, true) VDK_E2E_BENCH();
BENCHMARK_CAPTURE(expansionLatency, typed500, "ty500", 500, false, false) VDK_E2E_BENCH();
BENCHMARK_CAPTURE(burst, burst500, 500) VDK_E2E_BENCH();
BENCHMARK(popupOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK_CAPTURE(programTyped20, autolearn_off, false) VDK_E2E_BENCH();
BENCHMARK_CAPTURE(programTyped20, autolearn_on, true) VDK_E2E_BENCH();
BENCHMARK_CAPTURE(programRss, rss_paste, true)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(programRss, rss_typed, false)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(pasteWrong, paste_wrong_1000, 1000)->Iterations(1);
BENCHMARK_CAPTURE(typeOnWrong, typeon_typed_100, "ty500", false, 100)->Iterations(1);
BENCHMARK_CAPTURE(typeOnWrong, typeon_paste_100, "pa500", true, 100)->Iterations(1);
BENCHMARK_CAPTURE(typedAfterLong, typed_after_long_100, 100)->Iterations(1);
BENCHMARK_CAPTURE(typedRatio, typed500ratio, 500)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    // The program's clipboard must live on the benchmark's X server, so the server comes first.
    TXServer server(false);
    if (!server.Ok()) {
        std::fprintf(stderr, "no X server: %s\n", qPrintable(server.Error()));
        return 1;
    }
    qputenv("DISPLAY", server.Display());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    TRig rig;
    rig.Ready = setUp(rig, server.Display(), folder.path());
    gRig = &rig;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gRig = nullptr;
    if (rig.Link->HookThreadId != 0) {
        rig.Link->UninstallKeyboardHook();
        rig.Hook->WaitFinished(3000);
    }
    return 0;
}
