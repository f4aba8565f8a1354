// sql-server-gone-expand: a member's program (its own wiring over the fake
// desktop) with a database phrase file of ten phrases, five of them expanded
// once, reaches the Firebird server through a switch of the benchmark's own.
// The switch cuts the server off and 100 abbreviations are typed, ten rounds
// over the ten phrases: eaten counts those whose abbreviation went without
// their phrase coming in (goal 0; a phrase read before expands, one never read
// leaves its abbreviation). Then the switch lets the server through again:
// back_ms is the time until the file is open again and expands a phrase never
// read before (goal: within 10 s, the keep-alive's default interval).
// Needs the Firebird server and account of the firebird tests (VDK_FB_HOST,
// VDK_FB_USER, VDK_FB_PASSWORD, VDK_FB_DIR: source scripts/test-firebird and
// call vdk_start_firebird); skips without them.
#include "ProgramFixture.h"
#include "ServerSwitch.h"

#include "controls/FakeTrayBackend.h"
#include "core/Translator.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkMainFile.h"
#include "tree/PhraseEditor.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QUuid>
#include <benchmark/benchmark.h>

#include <sys/stat.h>

namespace {

QString Env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

QAction* Find(QMenu* menu, const QString& name)
{
    for (QAction* a : menu->actions()) {
        if (a->objectName() == name)
            return a;
        if (QAction* inner = a->menu() ? Find(a->menu(), name) : nullptr)
            return inner;
    }
    return nullptr;
}

TCustomVdkFile* SQLFile(TProgramWiring& program)
{
    for (TCustomVdkData* d : program.Library().FileList())
        if (auto* f = vdk::FileAt(d); f && f->VdkFileType() == vdkft::SQL)
            return f;
    return nullptr;
}

void BM_SQLServerGone(benchmark::State& state)
{
    if (Env("VDK_FB_HOST").isEmpty()) {
        state.SkipWithError("no Firebird server (VDK_FB_HOST)");
        return;
    }
    vdktest::TServerSwitch server(3050);
    auto* tray = new TFakeTrayBackend;
    TProgramOnTempFolders f{std::unique_ptr<TTrayBackend>(tray)};
    const QString unreadNote = Translator().TranslateStr(6680).section(QLatin1String("%s"), 1);
    const auto unreadNotes = [&] {
        int n = 0;
        for (const auto& b : tray->Balloons)
            n += b.Text.contains(unreadNote) ? 1 : 0;
        return n;
    };
    if (!f.Program.Start(f.Input)) {
        state.SkipWithError("the program did not start");
        return;
    }
    const QString dir = Env("VDK_FB_DIR") + QStringLiteral("/") + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(dir);
    ::chmod(QFile::encodeName(dir).constData(), 0777);
    const QString location = server.Host() + QStringLiteral(":") + dir + QStringLiteral("/bench.vdksql");
    f.Program.MainWindow().OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    for (const QString& answer : {location, Env("VDK_FB_USER"), Env("VDK_FB_PASSWORD")})
        f.Dialogs.Script(TFakeDialogAnswer::Ok(answer));
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
    Find(editor->FileMenu, QStringLiteral("NewSQLFileAct"))->trigger();
    TCustomVdkFile* file = SQLFile(f.Program);
    if (!file || !file->RowListener()) {
        state.SkipWithError("the database was not made");
        return;
    }
    constexpr int kPhrases = 10;
    const auto abbreviation = [](int i) { return QStringLiteral("qz%1").arg(QChar(u'a' + i)); };
    const auto text = [](int i) { return QStringLiteral("phrase number %1").arg(i); };
    QList<TVdkPhrase*> made;
    for (int i = 0; i < kPhrases; ++i) {
        editor->SelectItem(file->RootFolder());
        made << static_cast<TVdkPhrase*>(editor->NewItem(vdkdt::Phrase, 1001));
    }
    editor->SelectItem(file->RootFolder());
    for (int i = 0; i < kPhrases; ++i) {
        made[i]->SetAutotext(abbreviation(i));
        made[i]->SetDataStream(text(i), QString(), QString(), nullptr, nullptr, QString(), QString());
    }
    f.Program.MainWindow().OkBtnAction(true);
    f.Program.MainWindow().OkBtnAction(false);
    file->Refresh();
    // What the program sent to the target window (the user's own keys are not
    // in it), and whether the last of it inserted phrase I.
    const auto sent = [&] { return f.Platform.Sink().Events.size(); };
    const auto inserted = [&](qsizetype since, int i) {
        return sent() > since && f.Platform.Sink().TypedText().endsWith(text(i) + QLatin1Char(' '));
    };
    // Half of them read once, as a member who used them since the start.
    for (int i = 0; i < kPhrases / 2; ++i) {
        const qsizetype before = sent();
        f.Platform.Type(abbreviation(i) + QLatin1Char(' '));
        if (!vdktest::waitFor([&] { return inserted(before, i); })) {
            state.SkipWithError("a phrase did not expand with the server there");
            return;
        }
    }
    for (auto _ : state) {
        server.Cut();
        int eaten = 0;
        for (int round = 0; round < 100; ++round) {
            const int i = round % kPhrases;
            const qsizetype before = sent();
            const int notes = unreadNotes();
            f.Platform.Type(abbreviation(i) + QLatin1Char(' '));
            // A phrase read before comes in; one never read says so and leaves the abbreviation.
            vdktest::waitFor([&] { return inserted(before, i) || unreadNotes() > notes; }, std::chrono::seconds(5));
            vdktest::waitFor([] { return false; }, std::chrono::milliseconds(20));
            // Eaten: Backspaces went out, and no phrase after them.
            const bool erased = f.Platform.Sink().Events.mid(before).contains(QStringLiteral("down 8 own"));
            if (erased && !inserted(before, i))
                ++eaten;
        }
        QElapsedTimer back;
        server.Let();
        back.start();
        const int unread = kPhrases - 1;
        bool again = false;
        while (!again && back.elapsed() < 30000) {
            vdktest::waitFor([&] { return file->RowListener() != nullptr; }, std::chrono::milliseconds(100));
            if (!file->RowListener())
                continue;
            const qsizetype before = sent();
            f.Platform.Type(abbreviation(unread) + QLatin1Char(' '));
            again = vdktest::waitFor([&] { return inserted(before, unread); }, std::chrono::seconds(2));
        }
        state.counters["eaten"] = eaten;
        state.counters["typed"] = 100;
        state.counters["back_ms"] = again ? double(back.elapsed()) : -1;
    }
    f.Program.Stop();
}

} // namespace

BENCHMARK(BM_SQLServerGone)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
