// Imports generated files into a library through the import dispatcher, the
// way the Import commands run it: a CSV list of 100k rows (the column dialog
// answered with what it proposes) and an AutoHotkey script of 10k hotstrings.
// Counters: import_ms (read, convert, parse into the library, tidy), phrases.
#include "importexport/ImportDispatcher.h"
#include "tree/PhraseTreeEdits.h"

#include "controls/FakeDialogService.h"
#include "controls/VdkDialogs.h"
#include "data/CustomVdkFolder.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Stands in for the program's window during an import: every notification is dropped and no owner
// widget is offered, so the measured time holds no interface work by the host.
class TBenchHost : public IImportHost {
public:
    QWidget* BoxOwner() override { return nullptr; }
    bool MainWindowVisible() override { return false; }
    void SetExpansionEnabled(bool) override {}
    void ShowWait(const QString&) override {}
    void HideWait() override {}
    void ShowBalloon(const QString&, int, int) override {}
    void SelectItem(TCustomVdkData*) override {}
    void LibraryTouched() override {}
    int MaxDescLength() override { return 128; }
};

QTemporaryDir& Folder()
{
    // Made on the first call and removed with its files at exit, so both benchmarks and all their
    // repetitions share one folder.
    static QTemporaryDir dir;
    return dir;
}

QString WriteFile(const QString& name, int rows, bool csv)
{
    const QString path = Folder().filePath(name);
    // The name alone decides reuse: a second call with the same name but other rows or format gets
    // the earlier file back.
    if (QFile::exists(path))
        return path;
    std::mt19937 rng(7);
    QByteArray bytes;
    for (int i = 0; i < rows; ++i) {
        // The row number keeps rows apart when the same random word comes up twice.
        const QByteArray abbreviation = vdkbench::RandomWord(rng).toUtf8() + QByteArray::number(i);
        // The literal is split before the last "e" because a hex escape would otherwise take that
        // letter as another digit.
        const QByteArray text = (csv ? "Dear customer, thank you for message " : "Dear customer - thank you for message ") + QByteArray::number(i) + " - Gr\xC3\xBC\xC3\x9F" "e";
        // With the word "abc", row 7 starts abc7;"Dear customer, in the CSV list and ::abc7::Dear
        // customer - in the script.
        bytes += csv ? abbreviation + ";\"" + text + "\"\r\n" : "::" + abbreviation + "::" + text + "\r\n";
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

void RunImport(benchmark::State& state, const QString& path, bool csv)
{
    vdkstorage::RegisterFileClasses();
    for (auto _ : state) {
        TFakeDialogService dialogs;
        // Queued before the import asks; the semicolon matches the separator WriteFile puts
        // between the columns.
        if (csv)
            dialogs.Script({.ModalResult = vdkdlg::mrOk, .Text = QStringLiteral(";"), .Index = 1, .Fill = {}});
        // A new library for each iteration, so no import meets the phrases of an earlier one.
        TVdkMainFile root(vdkdata::TUserIdentity{QStringLiteral("ann"), {}, {}});
        auto* file = vdk::FileAt(root.Add(vdkdt::File, QStringLiteral("file"), QString(), true));
        TBenchHost host;
        TPhraseTreeEdits edits;
        TImportDispatcher dispatcher(root, host, edits);
        // Building the library and the dispatcher stays outside the timed span.
        const auto start = std::chrono::steady_clock::now();
        TCustomVdkFolder* made = dispatcher.ImportPhraseFile(path, file->RootFolder(), nullptr, QString(), true, false, false);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!made) {
            state.SkipWithError("nothing was imported");
            return;
        }
        // Manual timing expects seconds: 250 ms is passed as 0.25.
        state.SetIterationTime(ms / 1000.0);
        state.counters["import_ms"] = ms;
        state.counters["phrases"] = made->TotalCount();
    }
}

void BM_ImportCsv100k(benchmark::State& state)
{
    // The file is written before the timing loop starts, so generating it is not counted.
    RunImport(state, WriteFile(QStringLiteral("list.csv"), int(state.range(0)), true), true);
}
BENCHMARK(BM_ImportCsv100k)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)
    ->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ImportAhk10k(benchmark::State& state)
{
    RunImport(state, WriteFile(QStringLiteral("script.ahk"), int(state.range(0)), false), false);
}
BENCHMARK(BM_ImportAhk10k)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)
    ->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication reads it; a platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
