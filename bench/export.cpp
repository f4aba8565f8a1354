// Exports a generated library of 100k phrases the way the export commands
// write it: the whole phrase file as a phrase archive (folders of 100), and
// one folder holding all 100k phrases as CSV. Each includes the atomic write
// of the file. Counters: export_ms, bytes.
#include "importexport/PhraseExport.h"

#include "core/AtomicSave.h"
#include "data/CustomVdkFolder.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include "PhraseBench.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>

namespace {

const QString kWords = QStringLiteral("Dear customer, thank you for your message; Grüße ");

void RunExport(benchmark::State& state, bool csv)
{
    vdkstorage::RegisterFileClasses();
    TVdkMainFile root(vdkdata::TUserIdentity{QStringLiteral("ann"), {}, {}});
    auto* file = vdk::FileAt(root.Add(vdkdt::File, QStringLiteral("file"), QString(), true));
    const int count = int(state.range(0));
    TCustomVdkFolder* target = file->RootFolder();
    if (csv) {
        // The CSV export takes a folder's own phrases: all of them in one folder.
        target = file->RootFolder()->Add(vdkdt::Folder, QStringLiteral("All"), QString(), true)->AsFolder();
        for (int i = 0; i < count; ++i) {
            auto* p = static_cast<TVdkPhrase*>(target->Add(vdkdt::Phrase, QStringLiteral("Phrase %1").arg(i), QString(), true));
            p->SetDataStream(kWords.repeated(1 + i % 5) + QString::number(i), {}, {}, nullptr, nullptr, {}, {});
            p->SetAutotext(QStringLiteral("ab%1").arg(i));
        }
    } else {
        vdkbench::AddBenchPhrases(*file, count, kWords);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(csv ? QStringLiteral("out.csv") : QStringLiteral("out.vkp"));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QByteArray bytes = csv ? vdkexport::ExportCSV(*target) : vdkexport::WritePhraseArchive(*target, {});
        vdk::SaveFileAtomic(path, bytes, 0600);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(ms / 1000.0);
        state.counters["export_ms"] = ms;
        state.counters["bytes"] = double(bytes.size());
    }
}

void BM_ExportVkp100k(benchmark::State& state) { RunExport(state, false); }
BENCHMARK(BM_ExportVkp100k)->Name("export-vkp-100k")->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ExportCsv100k(benchmark::State& state) { RunExport(state, true); }
BENCHMARK(BM_ExportCsv100k)->Name("export-csv-100k")->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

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
