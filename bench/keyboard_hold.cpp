// How long an insertion holds the keyboard for a large rich phrase: an RTF
// phrase of 2,000,000 paragraph breaks (about 12 MB), typed as an abbreviation
// and pasted over the test fakes of the desktop, the clipboard and the hook.
// hold_ms: from the hook's block to its release (the keys typed meanwhile wait
// there); total_ms: the whole insertion, the conversion to HTML included.
#include "data/VdkPhrase.h"
#include "expansion/fake/FakeInsertionRig.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>

using namespace vdk;

namespace {

using TClock = std::chrono::steady_clock;

// Notes when the block is asked for and when it is lifted.
class TTimedHook : public TFakeKeyboardHook {
public:
    std::optional<TClock::time_point> Blocked, Released;
    bool PostThreadMessage(quint32 threadId, quint32 msg, quint64 wParam, qint64 lParam) override
    {
        if (msg == WM_BLOCKKEYBORD) {
            if (wParam != 0 && !Blocked)
                Blocked = TClock::now();
            else if (wParam == 0)
                Released = TClock::now();
        }
        return TFakeKeyboardHook::PostThreadMessage(threadId, msg, wParam, lParam);
    }
};

// The target takes the paste at once.
struct TInsertion : TFakeInsertionRig<TTimedHook> {
    TInsertion()
    {
        fSink.OnEvent = [this] {
            if (fSink.Events.last() == QStringLiteral("down 86 own"))
                fClipboard.Fetch();
        };
    }
};

void BM_KeyboardHold2mRtf(benchmark::State& state)
{
    const int paragraphs = int(state.range(0));
    QString rtf = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 ");
    rtf.reserve(rtf.size() + qsizetype(paragraphs) * 7 + 1);
    for (int i = 0; i < paragraphs; ++i)
        rtf += QStringLiteral("\\par x");
    rtf += u'}';
    double holdMs = 0, totalMs = 0;
    for (auto _ : state) {
        TInsertion t;
        auto* p = static_cast<TVdkPhrase*>(
            t.fFile->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("rp"), QString(), true));
        p->SetDataStream(QStringLiteral("x"), rtf, QString(), nullptr, nullptr, QString(), QString());
        p->SetAutotext(QStringLiteral("rp"));
        PAutoWordRec rec = t.fMirror.GetCurrentWordRec();
        rec->Text = QStringLiteral("rp ");
        rec->Pos = 3;
        t.fState.LastText = rec->Text;
        p->SetLastExec(QStringLiteral("rp"), QStringLiteral(" "), QString());
        const auto start = TClock::now();
        t.fInsertion.ExecPhraseInsert(p, false);
        totalMs += std::chrono::duration<double, std::milli>(TClock::now() - start).count();
        if (!t.fHook.Blocked || !t.fHook.Released) {
            state.SkipWithError("the keyboard was never held");
            return;
        }
        holdMs += std::chrono::duration<double, std::milli>(*t.fHook.Released - *t.fHook.Blocked).count();
    }
    state.counters["hold_ms"] = holdMs / double(state.iterations());
    state.counters["total_ms"] = totalMs / double(state.iterations());
}

} // namespace

BENCHMARK(BM_KeyboardHold2mRtf)->Arg(2000000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
