// Characters per second of typed output into the target editor on an X server
// of the benchmark's own. "default": the sample text (half of it outside the
// keyboard layout, so it goes through borrowed keycodes) with the default typing
// delay (0 ms) and the default settle wait around each remap; "nodelay": the same
// text with no settle wait either. Each run checks that the text arrived exactly.
#include "X11Harness.h"
#include "platform/OwnInput.h"
#include "platform/SyntheticInput.h"
#include "platform/x11/X11InputSink.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace vdk;
using namespace vdktest;

namespace {

const QString kSample = QStringLiteral("Grüße € — é ñ 😀 plain ascii words here. ");

void typedOutput(benchmark::State& state, std::chrono::milliseconds settle)
{
    TXServer server(false);
    TTargetApp target(server.Display());
    if (!server.Ok() || !target.Start()) {
        state.SkipWithError("no X server or target");
        return;
    }
    TX11InputSink sink(server.Display());
    sink.SetSettleWait(settle);
    SetInputSink(&sink);
    QString expected;
    qint64 chars = 0;
    for (auto _ : state) {
        TypeTextUnicode(kSample, 0, false, SyntheticInputMarker);
        expected += kSample;
        if (!target.WaitForText(expected, std::chrono::seconds(20))) {
            state.SkipWithError("the text did not arrive exactly");
            break;
        }
        chars += kSample.toUcs4().size();
    }
    state.counters["cps"] = benchmark::Counter(double(chars), benchmark::Counter::kIsRate);
    sink.RestoreSpareKeys();
    SetInputSink(nullptr);
}

} // namespace

BENCHMARK_CAPTURE(typedOutput, default, std::chrono::milliseconds(20))
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(typedOutput, nodelay, std::chrono::milliseconds(0))
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
