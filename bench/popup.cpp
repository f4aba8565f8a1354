// The popup menu with 1,000 rows: "open" is the time from Popup to the first
// painted picture of the root level; "filter" the time one typed quick-search
// character takes (three characters typed in turn, each filtering all 1,000 rows),
// and "relayout" the debounced re-layout and repaint that follows the typing.
#include "BenchSupport.h"
#include "controls/ExPopupLevel.h"
#include "controls/ExPopupMenu.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

void Fill(TExPopupMenu& popup)
{
    // The fixed seed gives all three benchmarks the same sequence of captions, so their runs stay
    // comparable.
    std::mt19937 rng(19);
    for (int i = 0; i < 1000; ++i) {
        auto* item = new TExMenuItem;
        item->SetCaption(0, vdkbench::RandomWord(rng) + QLatin1Char(' ') + vdkbench::RandomWord(rng));
        item->SetCaption(1, vdkbench::RandomWord(rng));
        popup.Items()->Add(item);
    }
    // One fixed screen replaces the real ones, so the menu is laid out alike on any machine.
    popup.Monitors = [] { return QList<QRect>{QRect(0, 0, 1920, 1080)}; };
    popup.Keyboard = TExPopupMenu::TKeyboard::FromHook;
    popup.SetQuickSearchCount(0);
    popup.QuickSearchMenuText = true;
    popup.QuickSearchMustStart = false;
}

double PaintRoot(TExPopupMenu& popup)
{
    // Popup must have been called before, as the level found here is used at once.
    TExPopupLevel* root = popup.LevelOf(popup.Items());
    QImage image(root->ClientSize(), QImage::Format_RGB32);
    QPainter painter(&image);
    root->Paint(painter);
    return image.width();
}

void popupOpen(benchmark::State& state)
{
    TExPopupMenu popup;
    Fill(popup);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        popup.Popup(100, 10);
        benchmark::DoNotOptimize(PaintRoot(popup));
        // Nanoseconds become the seconds that SetIterationTime expects: 2,500,000 ns are 0.0025 s.
        // Hide comes after this, so closing is not counted and the next round opens the menu anew.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        popup.Hide(3);
    }
}

void popupFilter(benchmark::State& state)
{
    TExPopupMenu popup;
    Fill(popup);
    popup.Popup(100, 10);
    TExPopupLevel* root = popup.LevelOf(popup.Items());
    const QString typed = QStringLiteral("ear");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (QChar ch : typed)
            benchmark::DoNotOptimize(popup.DoChar(ch));
        // Divided by the three characters typed, so 6 ms for the whole word counts as 2 ms.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9 / typed.size());
        // Without the reset the next round would type on after "ear" instead of starting a new
        // search.
        root->ResetQuickSearch();
    }
}

void popupRelayout(benchmark::State& state)
{
    TExPopupMenu popup;
    Fill(popup);
    popup.Popup(100, 10);
    TExPopupLevel* root = popup.LevelOf(popup.Items());
    for (auto _ : state) {
        // Typed before the timer starts, so the filtering stays out of the figure.
        popup.DoChar('e');
        QElapsedTimer timer;
        timer.start();
        root->RedrawAll();
        benchmark::DoNotOptimize(PaintRoot(popup));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        root->ResetQuickSearch();
    }
}

} // namespace

// UseManualTime makes the library report the times set in the loop; without it the untimed steps
// would count too.
BENCHMARK(popupOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50)->Repetitions(5);
BENCHMARK(popupFilter)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(100)->Repetitions(5);
BENCHMARK(popupRelayout)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50)->Repetitions(5);

int main(int argc, char** argv)
{
    // Must precede QApplication, which picks its platform when constructed; a value set by the
    // caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
