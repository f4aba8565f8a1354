// From a typed character to the matcher's decision (ProcChar with actions that
// do nothing) with libraries of 1k, 100k and 1M phrases: per-character median
// and 99th percentile over a typed stream of words, some of them abbreviations.
#include "expansion/AutotextMatcher.h"
#include "expansion/fake/FakeMatcherHost.h"
#include "expansion/fake/FakeMirrorHost.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <random>

namespace {

// A phrase with standard boundaries on both sides, as most libraries hold them.
struct Phrase {
    QString LastExecAutotext, LastExecPostfix, LastExecPrefix, desc;
    int BadAutotextCount() const { return 0; }
    void SetLastExec(const QString& autotext, const QString& postfix, const QString& prefix)
    {
        LastExecAutotext = autotext;
        LastExecPostfix = postfix;
        LastExecPrefix = prefix;
    }
    bool CaseSensitive() const { return false; }
    bool Refine() const { return false; }
    bool AutoPaste() const { return true; }
    bool IsFolder() const { return false; }
    bool TimingEnabled() const { return false; }
    int TimingType() const { return 0; }
    bool SkipAutotext() const { return false; }
    // Ignores the value, so SkipAutotext stays false for the whole stream; SetImune does the same
    // for Imune.
    void SetSkipAutotext(bool) {}
    bool Imune() const { return false; }
    void SetImune(bool) {}
    const QString& Description() const { return desc; }
    int RightAutoCharsMode() const { return 2; }
    QString RightChars() const { return {}; }
    bool AppsEnabled() const { return false; }
    bool CanPasteToApp(const QString&, const QString&) const { return true; }
    static bool Standard(QChar c) { return c == u' ' || c == u'.' || c == u','; }
    // A null prev, with nothing before the abbreviation, passes; any other must be a blank, full
    // stop or comma. badPostfix is set only when the left side fits and the right does not: after
    // "x" the result is false with badPostfix false, while a blank before and "a" after give false
    // with badPostfix true.
    bool CheckAutotextPosition(const QString&, QChar prev, QChar next, bool& badPostfix) const
    {
        badPostfix = false;
        if (!prev.isNull() && !Standard(prev))
            return false;
        badPostfix = !Standard(next);
        return !badPostfix;
    }
};

struct Setup {
    // A deque keeps its elements in place when it grows at the end. The registry is given their
    // addresses while the loop still adds phrases, which a vector would move.
    std::deque<Phrase> phrases;
    vdk::TFakeMirrorHost host;
    vdk::TTypedTextMirror mirror{host};
    TAbbrevRegistry<Phrase> autoList;
    TRegExRegistry<Phrase> regExList;
    vdk::TMatchActions<Phrase> actions;
    vdk::TNullAutoLearn autoLearn;
    vdk::TFakeMatcherHost matcherHost;
    // Built from the members above, so it must stay declared after them: members are initialized
    // in order of declaration.
    vdk::TAutotextMatcher<Phrase> matcher{mirror, autoList, regExList, actions, autoLearn, matcherHost};
    QString stream;

    explicit Setup(int size)
    {
        host.Target = 1;
        host.Exe = QStringLiteral("gedit");
        std::mt19937 rng(42);
        std::vector<QString> keys;
        autoList.BeginUpdate();
        for (int i = 0; i < size; ++i) {
            phrases.emplace_back();
            keys.push_back(vdkbench::RandomWord(rng));
            autoList.RegisterAutotext(keys.back(), &phrases.back());
        }
        autoList.EndUpdate();
        // Words and blanks, one abbreviation in 20 words, a sentence end now and then.
        std::uniform_int_distribution<int> pick(0, size - 1);
        for (int w = 0; w < 40000; ++w) {
            // Words 0, 20, 40 and so on are abbreviations, 2,000 in all. Sentence ends follow
            // words 14, 29, 44, which never coincide with them, so each abbreviation is ended by a
            // blank.
            stream += w % 20 == 0 ? keys[size_t(pick(rng))] : vdkbench::RandomWord(rng);
            stream += w % 15 == 14 ? QStringLiteral(". ") : QStringLiteral(" ");
        }
    }
};

void BM_ProcChar(benchmark::State& state)
{
    // Kept between calls, so a library of a given size is built only once; the matcher's state
    // carries over with it.
    static std::map<int, std::unique_ptr<Setup>> setups;
    auto& s = setups[int(state.range(0))];
    if (!s)
        s = std::make_unique<Setup>(int(state.range(0)));
    std::vector<double> samples;
    samples.reserve(size_t(state.max_iterations));
    qsizetype i = 0;
    // Letters give their upper-case code, so "a" becomes 65; the cast keeps only the low byte.
    const auto virtualKey = [](QChar c) { return c == u' ' ? 32 : c == u'.' ? 190 : quint8(c.toUpper().unicode()); };
    // Untimed typing first, so that every size is measured in the steady state of continuous typing.
    for (int w = 0; w < 20000; ++w, i = (i + 1) % s->stream.size())
        s->matcher.ProcChar(s->stream[i], virtualKey(s->stream[i]), 0);
    for (auto _ : state) {
        const QChar c = s->stream[i];
        // Goes on from where the untimed typing stopped and wraps at the end of the stream,
        // outside the timed span.
        i = (i + 1) % s->stream.size();
        const quint8 vk = virtualKey(c);
        // Each call is timed on its own because percentiles need single samples; the cost of
        // reading the clock is included.
        const auto start = std::chrono::steady_clock::now();
        s->matcher.ProcChar(c, vk, 0);
        const auto end = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::nano>(end - start).count());
    }
    std::sort(samples.begin(), samples.end());
    // The samples must be sorted by now. With 200,000 of them the median is at index 100,000 and
    // the 99th percentile at 198,000.
    state.counters["median_ns"] = samples[samples.size() / 2];
    state.counters["p99_ns"] = samples[samples.size() * 99 / 100];
}
BENCHMARK(BM_ProcChar)->Arg(1'000)->Arg(100'000)->Arg(1'000'000)->Iterations(200'000);

} // namespace

BENCHMARK_MAIN();
