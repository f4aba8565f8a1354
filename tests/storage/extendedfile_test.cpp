/*
 * Checks the special files, one for each TExtendedType: their defaults, the cap on their items,
 * what survives saving, and which elements they take from a document. The fixture puts its own
 * file services in place for each test, Make builds a file of a given kind at a path, and Fill
 * adds numbered items. Tests about saving make two files at the same path one after the other, so
 * that the second reads what the first wrote.
 */
#include "storage/ExtendedFile.h"
#include "storage/FileServices.h"

#include "controls/FakeDialogService.h"
#include "shell/FileQuestionDialogs.h"
#include "core/Translator.h"
#include "data/RootServices.h"

#include "FakeRoot.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Each kind gets a hotkey of its own, kind 2 for instance 0x302, so a mix-up between kinds shows.
class TTestServices : public TFileServices {
public:
    TExShortcut SpecialFileHotkey(int exType) const override { return TExShortcut(0x300 + exType); }
};

// The file is freed through its root folder, which the default deleter of unique_ptr would not do.
struct TDeleter {
    void operator()(TExtendedFile* f) const { TCustomVdkData::Free(f->RootFolder()); }
};
using TExtPtr = std::unique_ptr<TExtendedFile, TDeleter>;

// The list runs from top to bottom, so first() is the newest item and last() the oldest when items
// were inserted at the top.
QStringList Items(const TCustomVdkFolder* folder)
{
    QStringList items;
    for (int i = 0; i < folder->Count(); ++i)
        items << folder->Child(i)->Description();
    return items;
}

class ExtendedFile : public ::testing::Test {
protected:
    void SetUp() override { fPrevious = vdkstorage::SetFileServices(&fServices); }
    // A test's files are gone by now, as they are locals of its body, so they had the test
    // services to the end. The previous services must be back before fServices is destroyed with
    // the fixture.
    void TearDown() override { vdkstorage::SetFileServices(fPrevious); }

    // The kind is set before the location because SetLocation reads a file already at the path.
    // Its settings then replace the defaults of the kind: a clipboard saved with a cap of 7 comes
    // back with 7, not 20.
    TExtPtr Make(TExtendedType type, const QString& path)
    {
        TExtPtr file(new TExtendedFile(&fRoot, nullptr, &fRoot, QString(), QString()));
        file->SetExType(type);
        file->SetLocation(path, vdkft::Local, true);
        return file;
    }
    // Items "1".."N", the newest ("N") at the top.
    static void Fill(TExtendedFile* file, int n)
    {
        // A null predecessor means the top, so each item pushes the earlier ones down: n = 3 gives
        // 3, 2, 1.
        for (int i = 1; i <= n; ++i)
            file->RootFolder()->InsertNew(nullptr, vdkdt::Folder, QString::number(i), QString(), true);
    }

    vdktest::TempDir fDir;
    TTestServices fServices;
    const TFileServices* fPrevious = nullptr;
    TFakeRoot fRoot;
    TFakeDialogService fDialogs;
    TFileQuestionDialogs fQuestions;
};

} // namespace

TEST_F(ExtendedFile, KindsAndDefaults)
{
    struct Row {
        TExtendedType type;
        const char* element;
        int text;
        bool clearOnExit;
        int cap;
    };
    for (const Row& row : {Row{0, "clipboard", 330, true, 20}, Row{1, "lastused", 332, true, 20},
                           Row{2, "autolearn", 333, false, 9999}, Row{3, "lastsentence", 334, true, 20}}) {
        // Nothing exists at these paths, so the values checked are the defaults of the kind.
        TExtPtr file = Make(row.type, fDir.file(QStringLiteral("k%1.vkp").arg(row.type)));
        EXPECT_EQ(file->ClearOnExit(), row.clearOnExit) << row.element;
        EXPECT_EQ(file->MaxItemsCount(), row.cap) << row.element;
        EXPECT_EQ(file->RootFolder()->Description(), Translator().TranslateStr(row.text)) << row.element;
        EXPECT_EQ(vdkext::KindOfElement(QString::fromLatin1(row.element)), row.type);
        EXPECT_TRUE(file->RootFolder()->GenXMLNode(true).startsWith(QStringLiteral("<%1>\r\n").arg(QLatin1String(row.element))));
        // A new special file takes its configured hotkey.
        EXPECT_EQ(file->RootFolder()->Hotkey(), TExShortcut(0x300 + row.type)) << row.element;
    }
    // Auto-correct, the kind with the autolearn element, also has defaults of its own for its
    // folder.
    TExtPtr autoCorrect = Make(vdkext::AutoCorrect, fDir.file("ac.vkp"));
    EXPECT_FALSE(autoCorrect->RootFolder()->AutoPaste());
    EXPECT_TRUE(autoCorrect->RootFolder()->CaseSensitive());
    EXPECT_FALSE(autoCorrect->RootFolder()->CheckCanCopy());
}

TEST_F(ExtendedFile, TheCapTrimsTheOldestItems)
{
    TExtPtr file = Make(vdkext::Clipboard, fDir.file("clipboard.vkp"));
    Fill(file.get(), 20);
    EXPECT_EQ(file->RootFolder()->Count(), 20);
    // The 21st item is one over the cap of 20, so the bottom one leaves.
    file->RootFolder()->InsertNew(nullptr, vdkdt::Folder, QStringLiteral("new"), QString(), true);
    EXPECT_EQ(file->RootFolder()->Count(), 20);
    EXPECT_EQ(Items(file.get()->RootFolder()).first(), QStringLiteral("new"));
    EXPECT_EQ(Items(file.get()->RootFolder()).last(), QStringLiteral("2"));  // "1", the oldest, went

    // A negative cap trims nothing, while a lower valid one trims at once and not at the next
    // insertion.
    file->SetMaxItemsCount(-1);
    EXPECT_EQ(file->RootFolder()->Count(), 20);
    file->SetMaxItemsCount(5);
    EXPECT_EQ(Items(file.get()->RootFolder()), (QStringList{"new", "20", "19", "18", "17"}));

    // Cap 1: a new item at the top replaces the only one; after a given item it trims nothing.
    file->SetMaxItemsCount(1);
    file->RootFolder()->InsertNew(nullptr, vdkdt::Folder, QStringLiteral("top"), QString(), true);
    EXPECT_EQ(Items(file.get()->RootFolder()), QStringList{"top"});
    file->RootFolder()->InsertNew(file->RootFolder()->FirstChild(), vdkdt::Folder, QStringLiteral("after"), QString(), true);
    EXPECT_EQ(Items(file.get()->RootFolder()), (QStringList{"top", "after"}));
}

TEST_F(ExtendedFile, ItemsReadBeyondTheCapStayUntilTheNextOne)
{
    const QString path = fDir.file("autocorrect.vkp");
    {
        // The default cap here is 9999, so all 30 items fit before the cap is lowered to exactly
        // their number.
        TExtPtr file = Make(vdkext::AutoCorrect, path);
        Fill(file.get(), 30);
        file->SetMaxItemsCount(30);
        ASSERT_TRUE(file->AcceptChanges(false, true));
    }
    // Make is not used here, because the default cap has to be seen between setting the kind and
    // loading the file.
    TExtPtr file(new TExtendedFile(&fRoot, nullptr, &fRoot, QString(), QString()));
    file->SetExType(vdkext::AutoCorrect);
    EXPECT_TRUE(file->GenFileNode().contains(QLatin1String("<maxcount>9999</maxcount>")));
    file->SetLocation(path, vdkft::Local, true);
    EXPECT_EQ(file->RootFolder()->Count(), 30);
    EXPECT_EQ(file->MaxItemsCount(), 30);  // read from the file
    // A document that holds more items than its cap keeps them until the next new item.
    file->RootFolder()->OnDataTag(QStringLiteral("maxcount"), QStringLiteral("20"));
    EXPECT_EQ(file->RootFolder()->Count(), 30);
    // The insertion makes 31 items, and the cap of 20 then removes the eleven oldest at once.
    file->RootFolder()->InsertNew(nullptr, vdkdt::Folder, QStringLiteral("new"), QString(), true);
    EXPECT_EQ(file->RootFolder()->Count(), 20);
}

TEST_F(ExtendedFile, ClearedOnExitKeepsSettingsButNoItems)
{
    const QString path = fDir.file("clipboard.vkp");
    {
        TExtPtr file = Make(vdkext::Clipboard, path);
        // Three items stay under the cap of 7, so it cannot be the cap that empties the file. Cap
        // and hotkey both differ from the defaults, 20 and 0x300, which shows that they were read
        // back.
        Fill(file.get(), 3);
        file->SetMaxItemsCount(7);
        file->RootFolder()->SetHotkey(0x441);
        ASSERT_TRUE(file->Save());
    }
    TExtPtr file = Make(vdkext::Clipboard, path);
    EXPECT_EQ(file->RootFolder()->Count(), 0);
    EXPECT_EQ(file->MaxItemsCount(), 7);
    EXPECT_EQ(file->RootFolder()->Hotkey(), TExShortcut(0x441));
    EXPECT_TRUE(file->ClearOnExit());
    // Once protected by a password, its items are kept.
    ASSERT_TRUE(file->Password().Change(QStringLiteral("pw"), true, false));
    EXPECT_FALSE(file->ClearOnExit());

    // The auto-correct file keeps its items.
    const QString acPath = fDir.file("autocorrect.vkp");
    {
        TExtPtr ac = Make(vdkext::AutoCorrect, acPath);
        Fill(ac.get(), 2);
        ASSERT_TRUE(ac->Save());
    }
    // The temporary file lives until the end of the statement, so its folder can still be counted.
    EXPECT_EQ(Make(vdkext::AutoCorrect, acPath)->RootFolder()->Count(), 2);
}

TEST_F(ExtendedFile, ReadingElements)
{
    TExtPtr file(new TExtendedFile(&fRoot, nullptr, &fRoot, QString(), QString()));
    file->SetExType(vdkext::LastUsed);
    struct Row {
        const char* tag;
        const char* text;
    };
    // None of these elements may change the file: the name belongs to the kind, a flag or number
    // that cannot be read keeps the default, and server and type do not turn a special file into
    // one on a network.
    for (const Row& row : {Row{"description", "U3RvcmVk"}, Row{"clearonexit", "maybe"}, Row{"maxcount", "many"},
                           Row{"server", "host:1"}, Row{"type", "1"}}) {
        file->RootFolder()->OnDataTag(QString::fromLatin1(row.tag), QString::fromLatin1(row.text));
    }
    EXPECT_EQ(file->RootFolder()->Description(), Translator().TranslateStr(332));
    EXPECT_TRUE(file->ClearOnExit());
    EXPECT_EQ(file->MaxItemsCount(), 20);
    EXPECT_EQ(file->VdkFileType(), vdkft::Local);
    EXPECT_TRUE(file->KindLocation(vdkft::Network).isEmpty());
}
