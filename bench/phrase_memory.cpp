// Resident memory of a loaded library: 100k phrases with abbreviations in
// folders of 100 below a library root, their triggers in the registries.
// Counters: bytes_per_phrase (resident growth per phrase), text_bytes_per_phrase
// (the phrases' own texts as UTF-16), overhead_per_phrase (the difference; goal <= 1024).
#include "core/PhraseXMLWriter.h"
#include "data/VdkMainFileBase.h"
#include "storage/StorageKinds.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <memory>

namespace {

// The benchmark reads the process's resident size, builds a tree of root, file, folders and
// phrases, and reads the size again while the tree is still alive. The growth divided by the
// phrase count, less the bytes of the texts themselves, is the overhead. This class is the file
// node of that tree: it keeps a loading flag and an id counter, and answers the other queries with
// constants.
class BenchFile : public TCustomVdkFolder, public TPhraseFileSide {
public:
    BenchFile(TVdkDataType type, TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData,
              const QString& desc, const QString& owner)
        : TCustomVdkFolder(type, pMain, pFile, pData, desc, owner)
    {
    }
    bool IsLoading = false;
    int NextID = 2;
    int FileVersion() const override { return CurrentFileVersion; }
    bool Loading() const override { return IsLoading; }
    bool IsReadOnly() const override { return false; }
    int VdkFileType() const override { return vdkft::Local; }
    bool Modified() const override { return false; }
    void SetModified(bool) override {}
    bool IsTE() const override { return false; }
    void RefuseNewerDocument(int) override {}
    int GetNextID(TCustomVdkData*) override { return NextID++; }
    // Keeps the counter above each registered id: with NextID at 2, registering 7 makes it 8, and
    // registering 3 after that leaves it at 8.
    void RegisterID(int id, TCustomVdkData*) override { NextID = std::max(NextID, id + 1); }
    void UnregisterID(int, TCustomVdkData*) override {}
    void SetLoadedWithErrors(bool) override {}
    bool LoadedWithErrors() const override { return false; }
    bool KeepsRows() const override { return false; }
    INodeRowListener* RowListener() const override { return nullptr; }
    void BlockAfterStoreError() override {}

protected:
    void SetLoading(bool value) { IsLoading = value; }
};

using BenchRoot = TVdkMainFileBase<BenchFile>;

// The second field of statm counts resident pages, so it is multiplied by the page size: 1000
// pages of 4096 bytes are 4,096,000 bytes. Returns 0 when the file cannot be opened or has too few
// fields.
long ResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * sysconf(_SC_PAGESIZE) : 0;
}

void BM_PhraseMemory(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QString words = QString::fromUtf16(u"Dear customer, thank you for your message. ");
    double perPhrase = 0, textPerPhrase = 0;
    for (auto _ : state) {
        // Gives free heap memory back to the system first; otherwise the tree could reuse pages
        // already counted in the first reading, and the growth would come out too small.
        malloc_trim(0);
        const long before = ResidentBytes();
        auto root = std::make_unique<BenchRoot>(vdkdata::TUserIdentity{QStringLiteral("u"), {}, {}});
        auto* file = new BenchFile(vdkdt::File, root.get(), nullptr, root.get(), QStringLiteral("file"), QString());
        root->InsertBefore(nullptr, file, false);
        qint64 textBytes = 0;
        {
            // The block ends this update before the second reading, so memory taken or released at
            // its end is counted too.
            TRootUpdate update(root.get());
            file->IsLoading = true;
            TCustomVdkFolder* folder = nullptr;
            for (int i = 0; i < count; ++i) {
                // True at i = 0 as well, so folder is set before the first phrase is added; phrase
                // 250 goes into "Folder 2".
                if (i % 100 == 0)
                    folder = file->Add(vdkdt::Folder, QStringLiteral("Folder %1").arg(i / 100), QString(), false)
                                 ->AsFolder();
                auto* phrase = static_cast<TVdkPhrase*>(
                    folder->Add(vdkdt::Phrase, QStringLiteral("Phrase %1").arg(i), QString(), false));
                // One to five copies of the 43-character sentence plus the number: i = 7 gives
                // three copies and "7", 130 characters.
                const QString text = words.repeated(1 + i % 5) + QString::number(i);
                const QString abbrev = QStringLiteral("ab%1").arg(i);
                phrase->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
                phrase->SetAutotext(abbrev);
                phrase->SetHotkey(0);
                phrase->UpdateAutotext();
                // Two bytes for each UTF-16 unit; at i = 7 the text and "ab7" alone make 2 * 133 =
                // 266 bytes.
                textBytes += 2 * (text.size() + abbrev.size() + phrase->Description().size());
            }
            file->IsLoading = false;
        }
        const long after = ResidentBytes();
        if (root->AutoList().Count() != count)
            state.SkipWithError("not every abbreviation was registered");
        // The growth also holds the root, the folders and the registries, so their cost is spread
        // over the phrases.
        perPhrase = double(after - before) / count;
        textPerPhrase = double(textBytes) / count;
        benchmark::DoNotOptimize(root.get());
    }
    state.counters["bytes_per_phrase"] = perPhrase;
    state.counters["text_bytes_per_phrase"] = textPerPhrase;
    state.counters["overhead_per_phrase"] = perPhrase - textPerPhrase;
}

BENCHMARK(BM_PhraseMemory)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
