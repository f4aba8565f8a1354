// Opening the phrase editor on a generated library of 100k phrases in folders
// of 100: the tree model is built over the library, the editor's views made
// and the window shown, then every folder is expanded and the tree laid out
// and painted once (offscreen platform).
// Counters: open_ms (editor-open-100k, goal <= 300) per open, median of the
// iterations; bytes_per_item (editor-bytes-per-item, goal <= 64): what the
// model keeps beyond the data model, per item.
#include "tree/PhraseEditor.h"
#include "tree/fake/FakeEditorHost.h"
#include "tree/PhraseTreeModel.h"

#include "platform/fake/FakeClipboard.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include "PhraseBench.h"

#include <QApplication>
#include <QTreeView>
#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void BM_EditorOpen100k(benchmark::State& state)
{
    vdkstorage::RegisterFileClasses();
    vdkdata::RegisterPhraseClasses();
    TVdkMainFile root(vdkdata::TUserIdentity{QStringLiteral("bench"), {}, {}});
    auto* file = vdk::FileAt(root.Add(vdkdt::File, QStringLiteral("Bench"), QString(), true));
    vdkbench::AddBenchPhrases(*file, int(state.range(0)), QStringLiteral("Dear customer, thank you. "));
    const int items = root.TotalCount();
    double bytesPerItem = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TFakeEditorFrames frames;
        TFakeEditorHost host;
        host.Window.resize(500, 800);
        TPhraseEditor editor(root, frames, host, nullptr);
        editor.Build(&host.Window);
        host.Window.show();
        editor.EditorShown();
        editor.PhraseTree->expandAll();
        editor.PhraseTree->viewport()->repaint();
        QApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        bytesPerItem = double(editor.Model()->BytesUsed()) / items;
    }
    state.counters["items"] = items;
    state.counters["bytes_per_item"] = bytesPerItem;
}
BENCHMARK(BM_EditorOpen100k)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)
    ->Repetitions(5)->ReportAggregatesOnly(true);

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
