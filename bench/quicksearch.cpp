// The quick search as the user types, on a generated library of 100k phrases
// in folders of 100, in the editor's own panel over its tree and list views
// (offscreen platform): from the last key (the panel's half-second delay not
// counted) to the result on screen, alternating a word held by 100 phrase
// texts (the list of hits with its balloon) and one held by a single phrase
// (the tree with the hit selected).
// Counter: ms (quicksearch-100k, goal <= 100) per search, median of the iterations.
#include "tree/PhraseEditor.h"
#include "tree/fake/FakeEditorHost.h"
#include "tree/QuickSearchPanel.h"
#include "tree/VdkSearch.h"

#include "platform/fake/FakeClipboard.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include "PhraseBench.h"

#include <QApplication>
#include <QLineEdit>
#include <QTreeView>
#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void BM_QuickSearch100k(benchmark::State& state)
{
    vdkstorage::RegisterFileClasses();
    vdkdata::RegisterPhraseClasses();
    TVdkMainFile root(vdkdata::TUserIdentity{QStringLiteral("bench"), {}, {}});
    auto* file = vdk::FileAt(root.Add(vdkdt::File, QStringLiteral("Bench"), QString(), true));
    vdkbench::AddBenchPhrases(*file, int(state.range(0)), QStringLiteral("Dear customer, thank you. "));
    for (int i = 0; i < file->RootFolder()->Count(); i += 10) {
        auto* phrase = static_cast<TVdkPhrase*>(file->RootFolder()->Child(i)->AsFolder()->Child(i % 100));
        phrase->SetDataStream(phrase->PlainText() + QStringLiteral(" Kangaroo"), QString(), QString(), nullptr,
                              nullptr, QString(), QString());
    }
    auto* one = static_cast<TVdkPhrase*>(file->RootFolder()->Child(file->RootFolder()->Count() / 2)->AsFolder()->Child(50));
    one->SetDataStream(one->PlainText() + QStringLiteral(" Wombat"), QString(), QString(), nullptr, nullptr, QString(),
                       QString());
    TVdkSearch search(&root);
    TFakeEditorFrames frames;
    TFakeEditorHost host;
    host.Window.resize(500, 800);
    TPhraseEditor editor(root, frames, host, &search);
    editor.Build(&host.Window);
    host.Window.show();
    editor.EditorShown();
    TQuickSearchPanel& panel = *editor.SearchPanel;
    TQuickSearchSettings settings;
    settings.Kinds = {true, true, true, false};
    settings.Visible = 1;
    panel.ApplySettings(settings);
    QApplication::processEvents();
    int n = 0, hits = 0;
    for (auto _ : state) {
        panel.FindEdit->setText(n++ % 2 ? QStringLiteral("wombat") : QStringLiteral("kangaroo"));
        const auto start = std::chrono::steady_clock::now();
        panel.SearchDelayTimerTimer();
        editor.VisibleView()->viewport()->repaint();
        QApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        hits = std::max(hits, search.GetSearchHitCount());
    }
    state.counters["hits"] = hits;
}
BENCHMARK(BM_QuickSearch100k)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)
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
