// What a hostile phrase file costs when it is opened. The old format's
// "compressed" texts are zlib streams: a file of a few hundred kB whose
// phrases claim 256 MB each (4 GB in all) is opened once per repetition.
// Counters: peak_mib, the growth of the process's peak resident memory over
// its resident memory before the open (the peak is reset first); load_ms; and
// kept_mib, the texts the open kept.
#include "core/PhraseXMLWriter.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/PhraseFileFormat.h"
#include "storage/VdkFile.h"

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

// A field of /proc/self/status in MiB.
double StatusMiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

void BM_CompressedBomb(benchmark::State& state)
{
    constexpr int kPhrases = 16;
    constexpr qsizetype kCharsEach = qsizetype(128) << 20; // 256 MB of UTF-16 a phrase
    vdkdata::RegisterPhraseClasses();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bomb.vkp"));
    {
        const QString bomb = EncodeXMLValue(vdkdata::DeflateText(QString(kCharsEach, u'a')));
        QString body;
        for (int i = 0; i < kPhrases; ++i)
            body += QStringLiteral("<phrase><description>p%1</description><compressed>True</compressed><text>%2</text></phrase>\r\n")
                        .arg(i)
                        .arg(bomb);
        TArchive zip;
        BeginPhraseArchive(zip, QByteArray(), TPasswordEntry());
        FinishPhraseArchive(zip, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n"
                                                       "<min_ver>4.0.0</min_ver>\r\n")
                                            + body + QStringLiteral("</phrases>\r\n"));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(zip.ToBytes()) < 0) {
            state.SkipWithError("the file was not written");
            return;
        }
        state.counters["file_kib"] = double(out.size()) / 1024;
    }
    double peak = 0, loadMs = 0, kept = 0;
    for (auto _ : state) {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) {
            state.SkipWithError("the peak resident memory cannot be reset here");
            return;
        }
        clear.close();
        const double before = StatusMiB("VmRSS:");
        const auto t0 = std::chrono::steady_clock::now();
        TFilePtr loaded(new TVdkFile(nullptr, nullptr, nullptr, QString(), QString()));
        loaded->SetLocation(path, vdkft::Local, true);
        loadMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        peak = std::max(peak, StatusMiB("VmHWM:") - before);
        double bytes = 0;
        for (int i = 0; i < loaded->RootFolder()->Count(); ++i)
            if (auto* p = dynamic_cast<TVdkPhrase*>(loaded->RootFolder()->Child(i)))
                bytes += double(p->PlainText().size()) * 2;
        kept = bytes / (1 << 20);
    }
    state.counters["peak_mib"] = peak;
    state.counters["load_ms"] = loadMs / double(state.iterations());
    state.counters["kept_mib"] = kept;
}

} // namespace

BENCHMARK(BM_CompressedBomb)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

BENCHMARK_MAIN();
