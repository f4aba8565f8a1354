// Exact abbreviation lookups in the registry for typed texts, with libraries of
// 1k to 1M generated abbreviations: the cost must not grow with the library.
// Figures are per lookup, medians of batches of 64 lookups. The main figure looks
// up a mix: half of the typed texts are registered (in another case), half are
// not; a second figure looks up registered texts alone. The typed texts are views
// into one buffer, as the matcher hands over views of its typed-text buffer. Each
// is measured through the lookup the matcher makes (entries handed out where they
// are stored) and through the one that copies them out (copy:1).
#include "data/AbbrevRegistry.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <map>
#include <random>

namespace {

struct Node {
    bool Refine() const { return false; }
};

struct Library {
    std::vector<Node> nodes;
    TAbbrevRegistry<Node> registry;
    // Typed texts one after the other in one buffer.
    struct Typed {
        QString buffer;
        std::vector<std::pair<qsizetype, qsizetype>> spans;
        void Add(const QString& text)
        {
            spans.emplace_back(buffer.size(), text.size());
            buffer += text;
        }
        QStringView operator[](size_t i) const { return QStringView(buffer).sliced(spans[i].first, spans[i].second); }
    };
    Typed queries, hits;
    explicit Library(int size) : nodes(size_t(size))
    {
        std::mt19937 rng(42);
        std::vector<QString> keys;
        registry.BeginUpdate();
        for (int i = 0; i < size; ++i) {
            keys.push_back(vdkbench::RandomWord(rng));
            registry.RegisterAutotext(keys.back(), &nodes[size_t(i)]);
        }
        registry.EndUpdate();
        std::uniform_int_distribution<int> pick(0, size - 1);
        for (int i = 0; i < 65536; ++i)
            queries.Add(i % 2 ? keys[size_t(pick(rng))].toUpper() : vdkbench::RandomWord(rng) + u'q');
        for (int i = 0; i < 65536; ++i)
            hits.Add(keys[size_t(pick(rng))].toUpper());
    }
};

// state.range(1): 0 the mix of registered and unregistered texts, 1 registered ones alone.
// state.range(2): 0 the matcher's lookup, 1 the copying one.
void BM_RegistryLookup(benchmark::State& state)
{
    static std::map<int, std::unique_ptr<Library>> libraries;
    auto& lib = libraries[int(state.range(0))];
    if (!lib)
        lib = std::make_unique<Library>(int(state.range(0)));
    const Library::Typed& queries = state.range(1) ? lib->hits : lib->queries;
    const bool copy = state.range(2) != 0;
    std::vector<TStringData<Node*>> out;
    out.reserve(16);
    std::vector<const TStringData<Node*>*> refs;
    refs.reserve(16);
    const auto lookup = [&](QStringView text) {
        if (copy) {
            lib->registry.FindAutotextValue(text, out, true, false, 0);
            benchmark::DoNotOptimize(out.data());
        } else {
            lib->registry.FindAutotextRefs(text, vdkreg::HashOf(text), refs, false, 0);
            benchmark::DoNotOptimize(refs.data());
        }
    };
    std::vector<double> batches;
    size_t q = 0;
    // One untimed pass first, so that every size is measured in its steady state.
    for (size_t i = 0; i < 65536; ++i)
        lookup(queries[i]);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 64; ++i)
            lookup(queries[q++ & 65535]);
        const auto end = std::chrono::steady_clock::now();
        batches.push_back(std::chrono::duration<double, std::nano>(end - start).count() / 64);
    }
    std::sort(batches.begin(), batches.end());
    state.counters["median_ns"] = batches[batches.size() / 2];
    state.counters["p99_ns"] = batches[batches.size() * 99 / 100];
}
BENCHMARK(BM_RegistryLookup)
    ->ArgsProduct({{1'000, 10'000, 100'000, 1'000'000}, {0, 1}, {0, 1}})
    ->ArgNames({"size", "hits", "copy"})
    ->Iterations(20'000);

} // namespace

BENCHMARK_MAIN();
