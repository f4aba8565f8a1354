// The phrase search over a generated library of 100k phrases in folders of
// 100 (texts of 70 to 350 characters), started from the library root as the
// quick search does: descriptions, abbreviations and phrase texts, case
// ignored. The searched word stands in one phrase text of 1000, so the time
// is that of reading every field.
// Counter: search_ms (goal <= 50) per search, median of the iterations.
#include "storage/VdkFile.h"
#include "tree/VdkSearch.h"

#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include "PhraseBench.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void BM_Search100k(benchmark::State& state)
{
    vdkstorage::RegisterFileClasses();
    vdkdata::RegisterPhraseClasses();
    TVdkMainFile root(vdkdata::TUserIdentity{QStringLiteral("bench"), {}, {}});
    auto* file = vdk::FileAt(root.Add(vdkdt::File, QStringLiteral("Bench"), QString(), true));
    const QString words = QString::fromUtf16(u"Dear customer, thank you for your message. Grüße aus Köln, naïve café. ");
    vdkbench::AddBenchPhrases(*file, int(state.range(0)), words);
    for (int i = 0; i < file->RootFolder()->Count(); i += 10) {
        auto* phrase = static_cast<TVdkPhrase*>(file->RootFolder()->Child(i)->AsFolder()->Child(i % 100));
        phrase->SetDataStream(phrase->PlainText() + QStringLiteral(" Kangaroo"), QString(), QString(), nullptr,
                              nullptr, QString(), QString());
    }
    TVdkSearch search(&root);
    using namespace vdksearch;
    int hits = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TSearchResult result;
        search.StartPhraseSearch(QStringLiteral("kangaroo"), 0, &root,
                                 Bit(stDescription) | Bit(stAutotext) | Bit(stPhraseText), false, false, false, true,
                                 true, result);
        hits = search.GetSearchHitCount();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["hits"] = hits;
}
BENCHMARK(BM_Search100k)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
