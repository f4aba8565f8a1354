// Auto-learn with a dictionary of 100k learned words, sorted by the user's locale.
// BM_AutoLearnPerKey: the engine's work for one typed character as the expansion
// engine asks for it (completions of the word being typed, the learning and the
// continuations of each finished word, the sentence end), counter ns_per_key
// (goal <= 2000). BM_DictLoad100k: reading words.wdq (decrypt, inflate, parse),
// ms (goal <= 150). BM_DictBytesPerWord: resident growth of a loaded dictionary
// per learned word, counter bytes_per_word (goal <= 120).
#include "autolearn/AutoLearnEngine.h"
#include "autolearn/AutoLearnLink.h"
#include "AutoLearnCorpus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <memory>

namespace {

constexpr int kWords = 100000;

using vdkbench::TCorpus;

TCorpus& Corpus()
{
    return vdkbench::Corpus(kWords);
}

// A dictionary of kWords words, written once for all benchmarks.
const QString& DictionaryFile()
{
    static QTemporaryDir dir;
    static const QString file = [] {
        const QString path = dir.filePath(QStringLiteral("words.wdq"));
        vdkbench::WriteDictionary(path, kWords);
        return path;
    }();
    return file;
}

long ResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * sysconf(_SC_PAGESIZE) : 0;
}

void BM_AutoLearnPerKey(benchmark::State& state)
{
    // A copy of the dictionary: this engine learns, and saves when it goes.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("words.wdq"));
    QFile::copy(DictionaryFile(), copy);
    vdk::TAutoLearnEngine engine;
    engine.LoadFromFile(copy, false);
    vdk::TAutoLearnLink link(engine);
    TCorpus& c = Corpus();
    QString typed;
    for (int i = 0; i < 400; ++i)
        typed += c.Sentence() + u'\r';
    qint64 keys = 0;
    double ns = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QString word;
        QStringList list;
        // As the matcher asks: completions while a word grows, the finished word
        // learned with its continuations, a sentence end learned, Enter ends the sentence.
        for (const QChar ch : typed) {
            list.clear();
            if (ch == u'\r') {
                link.FinishAutoLearnSentence(nullptr, true);
                word.clear();
            } else if (vdk::AlSentenceDelimiters().contains(ch)) {
                link.LearnWord(word + ch, true);
                word.clear();
            } else if (ch == u' ') {
                if (!word.isEmpty())
                    link.GetLearnedTextWord(word + ch, list, true);
                word.clear();
            } else {
                word += ch;
                link.GetLearnedTextPart(word, list);
            }
            benchmark::DoNotOptimize(list);
        }
        ns += double(clock.nsecsElapsed());
        keys += typed.size();
    }
    state.counters["ns_per_key"] = ns / double(keys);
    state.counters["words"] = engine.Count();
}

void BM_DictLoad100k(benchmark::State& state)
{
    const QString& file = DictionaryFile();
    for (auto _ : state) {
        auto engine = std::make_unique<vdk::TAutoLearnEngine>();
        engine->LoadFromFile(file, false);
        state.PauseTiming();
        if (engine->Count() != kWords)
            state.SkipWithError("the dictionary did not load whole");
        // Freeing 100k words is not loading them.
        engine.reset();
        state.ResumeTiming();
    }
}

void BM_DictBytesPerWord(benchmark::State& state)
{
    const QString& file = DictionaryFile();
    double perWord = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const long before = ResidentBytes();
        auto engine = std::make_unique<vdk::TAutoLearnEngine>();
        engine->LoadFromFile(file, false);
        malloc_trim(0);
        const long after = ResidentBytes();
        perWord = double(after - before) / engine->Count();
        benchmark::DoNotOptimize(engine.get());
        // What the words hold, for reading the figure: links, context rows and cells.
        double links = 0, rows = 0, cells = 0;
        for (int i = 0; i < engine->Count(); ++i) {
            const vdk::TALWord* w = engine->Word(i);
            links += double(w->Connections().size());
            rows += double(w->BackWords().size());
            cells += double(w->BackWords().CellCount());
        }
        state.counters["links_per_word"] = links / engine->Count();
        state.counters["context_rows_per_word"] = rows / engine->Count();
        state.counters["context_cells_per_word"] = cells / engine->Count();
    }
    state.counters["bytes_per_word"] = perWord;
}

BENCHMARK(BM_AutoLearnPerKey)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DictLoad100k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DictBytesPerWord)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
