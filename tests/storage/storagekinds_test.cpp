// A storage kind is its store and its descriptor: registered in a few lines,
// its files are listed by the library, read back from the list, loaded
// through its store and watched as its descriptor says.
#include "core/Archive.h"
#include "data/VdkFolder.h"
#include "storage/PhraseFileWatcher.h"
#include "storage/StorageKinds.h"
#include "storage/VdkMainFile.h"

#include "TestSupport.h"

#include <QMutex>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// What the test kinds keep: one container per location, and the checks asked.
struct TShelf {
    QMutex Lock;
    QHash<QString, QByteArray> Stored;
    std::atomic<int> Checks{0};
};
TShelf& Shelf()
{
    static TShelf shelf;
    return shelf;
}

// The whole transport of a kind that keeps its files in memory.
class TShelfStore : public TPlainPhraseStore {
public:
    TShelfStore(int kind, QString where) : fKind(kind), fWhere(std::move(where)) {}
    int Kind() const override { return fKind; }
    QString Describe() const override { return fWhere; }
    TStoreContent Load() override
    {
        QMutexLocker lock(&Shelf().Lock);
        TStoreContent content;
        if (Shelf().Stored.contains(fWhere)) {
            content.State = TStoreContent::TState::Loaded;
            content.Bytes = Shelf().Stored.value(fWhere);
            content.Stamp = 1;
        }
        return content;
    }
    TDateTime Save(TArchive& zip) override
    {
        QMutexLocker lock(&Shelf().Lock);
        Shelf().Stored.insert(fWhere, zip.ToBytes());
        return 1;
    }
    bool CanSave() const override { return true; }
    TStoreCheck Check() override
    {
        ++Shelf().Checks;
        return {true, 1};
    }
    bool OnThisComputer() const override { return false; }
    bool MergesOnSave() const override { return false; }
    std::optional<TStoreContent> MergeSource(TDateTime) override { return std::nullopt; }

private:
    int fKind;
    QString fWhere;
};

constexpr int kShelf = 42, kQuietShelf = 43;

// The registration a new kind needs: its facts and its maker.
void RegisterShelfKind(int id, const char* tag, bool polled)
{
    TStorageKind kind;
    kind.Id = id;
    kind.Name = QStringLiteral("shelf");
    kind.ListTag = QString::fromLatin1(tag);
    kind.ListOrder = 10 + id;
    kind.Polled = polled;
    kind.Maker = [id](const TStoreLocation& where) { return std::make_unique<TShelfStore>(id, where.Location); };
    RegisterStorageKind(std::move(kind));
}

// The library's list of its files, as its own file keeps it.
QString ListOf(TVdkMainFile& library)
{
    QString list;
    for (TCustomVdkFile* file : library.Files(false))
        list += file->RootFolder()->GenXMLNode(true);
    return list;
}

const vdkdata::TUserIdentity kAnn{QStringLiteral("ann"), QString(), QString()};

} // namespace

TEST(StorageKinds, ARegisteredKindIsListedReadBackLoadedAndWatched)
{
    RegisterShelfKind(kShelf, "shelf", true);
    RegisterShelfKind(kQuietShelf, "quietshelf", false);
    ASSERT_NE(FindStorageKind(kShelf), nullptr);

    QString list;
    {
        TVdkMainFile library(kAnn);
        library.LoadFromXML(QStringLiteral("<phrases><file><description>one</description></file>"
                                           "<file><description>two</description></file></phrases>"));
        TCustomVdkFile* one = vdk::FileAt(library.FileList().value(0));
        TCustomVdkFile* two = vdk::FileAt(library.FileList().value(1));
        ASSERT_TRUE(one && two);
        TPhraseFileWatcher watcher(library);
        // A kind that is not polled is never checked on the timer.
        ASSERT_EQ(two->SetLocation(QStringLiteral("top/two.vkp"), kQuietShelf, true), 1);
        watcher.SetRemoteInterval(10);
        EXPECT_FALSE(vdktest::waitFor([] { return Shelf().Checks > 0; }, std::chrono::milliseconds(300)));
        watcher.SetRemoteInterval(0);

        ASSERT_EQ(one->SetLocation(QStringLiteral("top/one.vkp"), kShelf, true), 1);
        EXPECT_EQ(one->Store().Kind(), kShelf) << "made by the kind's maker";
        // A file of the kind saves through its store.
        ASSERT_TRUE(one->BeginChanges(false));
        one->RootFolder()->Add(vdkdt::Folder, QStringLiteral("kept on the shelf"), QString(), true);
        ASSERT_TRUE(one->AcceptChanges(false, true)) << one->LastError().toStdString();
        one->EndChanges();
        EXPECT_TRUE(Shelf().Stored.contains(QStringLiteral("top/one.vkp")));
        // The polled kind is.
        watcher.SetRemoteInterval(10);
        EXPECT_TRUE(vdktest::waitFor([] { return Shelf().Checks > 0; }));
        watcher.SetRemoteInterval(0);
        EXPECT_TRUE(vdktest::waitFor([&] { return one->FileCheckCompleted(); }));
        list = ListOf(library);
    }
    // Each kind's location under its own tag (encoded, as every location is).
    const auto element = [](const char* tag, const char* location) {
        return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(tag), QLatin1String(QByteArray(location).toBase64()));
    };
    EXPECT_TRUE(list.contains(element("shelf", "top/one.vkp"))) << list.toStdString();
    EXPECT_TRUE(list.contains(QLatin1String("<type>42</type>"))) << list.toStdString();
    EXPECT_TRUE(list.contains(element("quietshelf", "top/two.vkp"))) << list.toStdString();

    // The list read back gives the files their kinds, locations and content,
    // and is written again as it was read.
    TVdkMainFile again(kAnn);
    again.LoadFromXML(QStringLiteral("<phrases>") + list + QStringLiteral("</phrases>"));
    TCustomVdkFile* one = vdk::FileAt(again.FileList().value(0));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->VdkFileType(), kShelf);
    EXPECT_EQ(one->GetLocation(), QStringLiteral("top/one.vkp"));
    ASSERT_EQ(one->RootFolder()->Count(), 1);
    EXPECT_EQ(one->RootFolder()->Child(0)->Description(), QStringLiteral("kept on the shelf"));
    EXPECT_EQ(vdk::FileAt(again.FileList().value(1))->VdkFileType(), kQuietShelf);
    EXPECT_EQ(ListOf(again), list);
}
