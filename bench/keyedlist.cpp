// Exact and completion lookups in a keyed string list of 100k abbreviations,
// the size of a large phrase library's abbreviation registry.
#include "core/DataLists.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// The list is filled and sorted once, on first use, and shared by both benchmarks. Each benchmark
// builds 1024 queries from the stored keys before its timed loop, so making words and queries
// stays out of the measured time. The loop then cycles through the queries, one lookup an
// iteration.
constexpr int kEntries = 100'000;

struct Fixture {
    TDataStringList<void*> list;
    QStringList keys;  // stored keys in random case, queried in other case
    Fixture()
    {
        std::mt19937 rng(42);
        for (int i = 0; i < kEntries; ++i) {
            QString key = vdkbench::RandomWord(rng);
            if (i % 3 == 0)
                key = key.toUpper();
            // Values start at 1, so the first entry does not carry a null pointer.
            list.Add(key, reinterpret_cast<void*>(quintptr(i + 1)));
            keys.append(key);
        }
        list.Sort();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_KeyedListExactLookup(benchmark::State& state)
{
    Fixture& f = fixture();
    QStringList queries;
    // 7919 shares no factor with 100,000, so the 1024 picks are distinct entries: 0, 7919, 15838
    // and, at i = 13, 102947 % 100000 = 2947.
    for (int i = 0; i < 1024; ++i)
        queries.append(f.keys.at((i * 7919) % kEntries).toLower());
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps because 1024 is a power of two: 1024 & 1023 is 0 again.
        void* found = f.list.Find(queries.at(i++ & 1023));
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_KeyedListExactLookup);

void BM_KeyedListPrefixLookup(benchmark::State& state)
{
    Fixture& f = fixture();
    QStringList queries;
    for (int i = 0; i < 1024; ++i)
        queries.append(f.keys.at((i * 7919) % kEntries).left(4));
    QList<TStringData<void*>> found;
    size_t i = 0;
    size_t total = 0;
    for (auto _ : state) {
        found.clear();
        f.list.FindWithValuePart(queries.at(i++ & 1023), found, 1);
        total += found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["results/lookup"] = benchmark::Counter(double(total) / double(state.iterations()));
}
BENCHMARK(BM_KeyedListPrefixLookup);

} // namespace

BENCHMARK_MAIN();
