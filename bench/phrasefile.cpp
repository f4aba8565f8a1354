// Saves and loads generated phrase files of 10k and 100k phrases, and in the
// same run merely decrypts, inflates and tokenizes the same file.
// Counters: save_ms, load_ms, raw_ms, ratio = load time / raw time (goal <= 2),
// phrases_per_s (loading).
#include "core/PhraseXMLReader.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/LocalPhraseStore.h"

#include "PhraseBench.h"
#include "storage/VdkFile.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

struct TFileDeleter {
    void operator()(TCustomVdkFile* f) const { TCustomVdkData::Free(f->RootFolder()); }
};
using TFilePtr = std::unique_ptr<TCustomVdkFile, TFileDeleter>;

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A file of Count phrases in folders of 100, with abbreviations and texts of assorted lengths.
TFilePtr MakeFile(int count, const QString& path)
{
    vdkdata::RegisterPhraseClasses();
    TFilePtr file(new TVdkFile(nullptr, nullptr, nullptr, QStringLiteral("Bench"), QString()));
    file->SetLocation(path, vdkft::Local, true);
    const QString words = QString::fromUtf16(u"Dear customer, thank you for your message. Grüße aus Köln, naïve café. ");
    vdkbench::AddBenchPhrases(*file, count, words);
    return file;
}

void BM_PhraseFile(benchmark::State& state)
{
    const int count = int(state.range(0));
    // A file of its own for every repetition: one left by an earlier repetition
    // would be loaded when the location is set, and the phrases added to it.
    static int run = 0;
    const QString path = Folder().filePath(QStringLiteral("bench%1-%2.vkp").arg(count).arg(++run));
    QFile::remove(path);
    TFilePtr source = MakeFile(count, path);
    if (source->RootFolder()->TotalCount() < count || source->RootFolder()->TotalCount() > count + count / 50) {
        state.SkipWithError("the generated file does not hold the asked number of phrases");
        return;
    }
    double saveMs = 0, loadMs = 0, rawMs = 0;
    for (auto _ : state) {
        source->SetModified(true);
        auto t0 = std::chrono::steady_clock::now();
        const bool saved = source->Save();
        saveMs += Ms(std::chrono::steady_clock::now() - t0);
        if (!saved)
            state.SkipWithError("save failed");

        t0 = std::chrono::steady_clock::now();
        TFilePtr loaded(new TVdkFile(nullptr, nullptr, nullptr, QString(), QString()));
        loaded->SetLocation(path, vdkft::Local, true);
        loadMs += Ms(std::chrono::steady_clock::now() - t0);
        if (loaded->BlockReason() != 0 || loaded->RootFolder()->TotalCount() != source->RootFolder()->TotalCount())
            state.SkipWithError("load incomplete");
        state.PauseTiming();
        loaded.reset();
        state.ResumeTiming();

        t0 = std::chrono::steady_clock::now();
        {
            TOpenedPhraseArchive opened = OpenPhraseArchive(ReadFileShared(path));
            QBuffer buffer(&opened.Document);
            buffer.open(QIODevice::ReadOnly);
            qint64 elements = 0;
            const TXMLParseResult result =
                ParseXMLStream(buffer, [](PXMLTag) {}, [&](const QString&, const QString&) { ++elements; });
            benchmark::DoNotOptimize(result);
            benchmark::DoNotOptimize(elements);
        }
        rawMs += Ms(std::chrono::steady_clock::now() - t0);
    }
    QFile::remove(path);
    const double n = double(state.iterations());
    state.counters["save_ms"] = saveMs / n;
    state.counters["load_ms"] = loadMs / n;
    state.counters["raw_ms"] = rawMs / n;
    state.counters["ratio"] = loadMs / rawMs;
    state.counters["phrases_per_s"] = count / (loadMs / n / 1000.0);
    state.counters["save_phrases_per_s"] = count / (saveMs / n / 1000.0);
}

BENCHMARK(BM_PhraseFile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
