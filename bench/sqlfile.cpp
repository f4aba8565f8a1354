// A phrase library of 10k phrases in folders of 100 kept in a Firebird
// database: loading it (sql-load-10k, against the same library as a local
// .vkp file) and saving one changed phrase (sql-save-10k). Needs the server
// and account of the firebird tests (VDK_FB_HOST, VDK_FB_USER,
// VDK_FB_PASSWORD, VDK_FB_DIR: source scripts/test-firebird and call
// vdk_start_firebird); skips without them.
// Counters: sql_load_ms, local_load_ms, ratio = sql / local (goal <= 3), save_one_ms (goal <= 50).
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/sql/SQLPhraseStore.h"

#include "PhraseBench.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

// The pointer owns the file through its root folder: releasing it hands that folder to Free
// instead of deleting the file object directly.
struct TFileDeleter {
    void operator()(TCustomVdkFile* f) const { TCustomVdkData::Free(f->RootFolder()); }
};
using TFilePtr = std::unique_ptr<TCustomVdkFile, TFileDeleter>;

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
QString Env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

// SetLocation does the loading, so the time spent in this call is what the benchmark reports as
// load time.
TFilePtr Open(const QString& location, int kind)
{
    TFilePtr file(new TVdkFile(nullptr, nullptr, nullptr, QStringLiteral("Bench"), QString()));
    file->SetLocation(location, kind, true);
    return file;
}

// Saves a subtree from the top down: each node is marked modified and announced before its
// children, so a folder goes ahead of the phrases in it.
void SaveAll(TCustomVdkData* node)
{
    node->DataModified = true;
    node->NoticeChanged();
    if (TCustomVdkFolder* folder = node->AsFolder())
        for (int i = 0; i < folder->Count(); ++i)
            SaveAll(folder->Child(i));
}

void BM_SQLFile(benchmark::State& state)
{
    if (Env("VDK_FB_HOST").isEmpty()) {
        state.SkipWithError("no Firebird server (VDK_FB_HOST)");
        return;
    }
    vdkdata::RegisterPhraseClasses();
    TSQLFilePrompts prompts;
    // The first request gets the account from the environment; a retry is answered with false,
    // since asking again would only yield the same account.
    prompts.Account = [](const QString&, bool retry, TFbAccount& account) {
        account = {Env("VDK_FB_USER"), Env("VDK_FB_PASSWORD")};
        return !retry;
    };
    prompts.ConfirmCreate = [](const QString&) { return true; };
    RegisterPhraseStore(vdkft::SQL, SQLPhraseStoreMaker(prompts));

    const int count = int(state.range(0));
    const QString words = QString::fromUtf16(u"Dear customer, thank you for your message. Grüße aus Köln, naïve café. ");
    // A fresh UUID gives each run a folder of its own, so the database is new every time and
    // ConfirmCreate has to agree to creating it.
    const QString dir = Env("VDK_FB_DIR") + QStringLiteral("/bench-") + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(dir);
    ::chmod(QFile::encodeName(dir).constData(), 0777);
    const QString location = Env("VDK_FB_HOST") + QStringLiteral(":") + dir + QStringLiteral("/phrases.vdksql");
    QTemporaryDir local;
    const QString localPath = local.filePath(QStringLiteral("bench.vkp"));
    {
        // Both libraries get the same phrases. The enclosing block releases both files before the
        // timing starts, so the loop opens them anew.
        TFilePtr source = Open(localPath, vdkft::Local);
        vdkbench::AddBenchPhrases(*source, count, words);
        source->Save();
        TFilePtr sql = Open(location, vdkft::SQL);
        // May be null; the import bracket around the saving is then left out.
        IRowStore* rows = sql->OpenRowStore();
        if (rows)
            rows->StartImport();
        vdkbench::AddBenchPhrases(*sql, count, words);
        SaveAll(sql.get()->RootFolder());
        if (QString message; rows)
            rows->StopImport(message);
    }
    // Summed by hand because the benchmark's own time covers both loads and the save together.
    double sqlMs = 0, localMs = 0, saveMs = 0;
    int n = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        TFilePtr loaded = Open(location, vdkft::SQL);
        sqlMs += Ms(std::chrono::steady_clock::now() - t0);
        if (loaded->BlockReason() != 0 || loaded->RootFolder()->TotalCount() < count)
            state.SkipWithError("the database did not load whole");
        t0 = std::chrono::steady_clock::now();
        TFilePtr loadedLocal = Open(localPath, vdkft::Local);
        localMs += Ms(std::chrono::steady_clock::now() - t0);

        // Picks another folder and phrase each round: n = 3 takes phrase 3 of folder 3. The casts
        // rely on folders of 100 phrases at the top level, and the index on at least 10 of them,
        // so count must be 1000 or more.
        auto* phrase = static_cast<TVdkPhrase*>(loaded->RootFolder()->Child(n % 10)->AsFolder()->Child(n % 100));
        phrase->SetDataStream(QStringLiteral("changed %1").arg(n), QString(), QString(), nullptr, nullptr, QString(), QString());
        t0 = std::chrono::steady_clock::now();
        // Only this call is timed as the save; the new text was set before the clock restarted. A
        // cleared DataModified afterwards shows that the phrase was written.
        phrase->NoticeChanged();
        saveMs += Ms(std::chrono::steady_clock::now() - t0);
        if (phrase->DataModified)
            state.SkipWithError("the phrase was not saved");
        ++n;
    }
    state.counters["sql_load_ms"] = sqlMs / n;
    state.counters["local_load_ms"] = localMs / n;
    state.counters["ratio"] = sqlMs / localMs;
    state.counters["save_one_ms"] = saveMs / n;
    RegisterPhraseStore(vdkft::SQL, nullptr);
}

} // namespace

// The fixed iteration count also keeps the library from being built again for trial runs that
// would look for a suitable count.
BENCHMARK(BM_SQLFile)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
