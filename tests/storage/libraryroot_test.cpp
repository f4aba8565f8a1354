/*
 * Checks the library root, the folder of the open phrase files: reading its list, telling files
 * apart by path and name, asking for passwords, passing on file events, making default files and
 * reloading files that changed on disk. Each test has a root of its own, mostly filled by
 * LoadFromXML from a short list, and reaches the files through FileAt. The root is a member of the
 * fixture and so outlives the locals of a test body, which matters for handlers that refer to
 * those locals.
 */
#include "core/ScopedInstance.h"
#include "storage/ExtendedFile.h"
#include "storage/VdkMainFile.h"

#include "controls/FakeDialogService.h"
#include "shell/FileQuestionDialogs.h"
#include "core/PhraseXMLWriter.h"
#include "core/ProgramFolders.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Descriptions are stored encoded and decoded on reading, so a list written by hand needs the
// writer's encoding for work to come back as work.
QString Enc(const char* text)
{
    return EncodeXMLValue(QString::fromUtf8(text));
}

class LibraryRoot : public ::testing::Test {
protected:
    TVdkMainFile root{vdkdata::TUserIdentity{QStringLiteral("ann"), QString(), QString()}};

    TCustomVdkFile* FileAt(int index) { return vdk::FileAt(root.FileList().value(index)); }
};

TEST_F(LibraryRoot, TheListOfOpenFilesLoadsFilesAndSpecialFiles)
{
    EXPECT_FALSE(root.WriteAllowed()) << "no phrase file open";
    // The list mixes the two sorts on purpose. The special files move ahead of the ordinary ones
    // and both sorts keep their own order: clipboard, lastused, work, home.
    const TXMLParseResult result = root.LoadFromXML(
        QStringLiteral("<phrases>\r\n<file><description>%1</description></file>\r\n<clipboard></clipboard>\r\n"
                       "<file><description>%2</description></file>\r\n<lastused></lastused>\r\n</phrases>\r\n")
            .arg(Enc("work"), Enc("home")));
    EXPECT_EQ(result.HandlerErrors, 0) << result.FirstHandlerError.toStdString();
    ASSERT_EQ(root.Count(), 4);
    auto* clip = vdk::FileAt<TExtendedFile>(root.FirstChild());
    ASSERT_NE(clip, nullptr) << "special files come first";
    EXPECT_EQ(clip->ExType(), vdkext::Clipboard);
    EXPECT_EQ(root.SpecialFile(vdkdata::ExClipboard), clip->RootFolder());
    auto* lastUsed = vdk::FileAt<TExtendedFile>(root.Child(1));
    ASSERT_NE(lastUsed, nullptr) << "special files keep the order they were read in";
    EXPECT_EQ(lastUsed->ExType(), vdkext::LastUsed);
    // Count covers all four children, FilesCount only the two ordinary files, and the main file is
    // the first of these.
    EXPECT_EQ(root.FilesCount(), 2);
    EXPECT_EQ(root.MainFile()->Description(), QStringLiteral("work"));
    EXPECT_TRUE(root.WriteAllowed());
    EXPECT_TRUE(root.ConfigAllowed());
    {
        struct NoEditing : TDefaultDataSettings {
            bool NoEdit() const override { return true; }
            bool NoSettings() const override { return true; }
        } noEditing;
        // The scope object puts the previous settings back at the end of the block. It is declared
        // after noEditing and so goes before it, which keeps the installed pointer valid
        // throughout.
        vdk::TScopedInstance<const TDataSettings> settingsScope(vdkdata::SetDataSettings, &noEditing);
        EXPECT_FALSE(root.WriteAllowed());
        EXPECT_FALSE(root.ConfigAllowed());
    }

    int freed = 0;
    root.DataEvents().OnFreeData = [&](TCustomVdkData*) { ++freed; };
    QList<int> deleted;
    root.RootEvents.OnExtendedDeleted = [&](int kind) { deleted << kind; };
    // The flag is cleared first, so that the check below tells whether the deletion itself sets
    // it; removing a special file does not.
    root.File().SetModified(false);
    root.DeleteChild(clip->RootFolder());
    EXPECT_EQ(deleted, QList<int>{vdkext::Clipboard});
    EXPECT_EQ(freed, 1);
    EXPECT_FALSE(root.File().Modified());
    // The handler refers to the local counter, and the root frees its remaining files after the
    // test body has ended.
    root.DataEvents().OnFreeData = nullptr;
    EXPECT_EQ(root.FilesCount(), 2);
}

TEST_F(LibraryRoot, TwoOpenFilesNeverShareALocationOrAName)
{
    root.LoadFromXML(QStringLiteral("<phrases><file><description>%1</description></file>"
                                    "<file><description>%2</description></file></phrases>")
                         .arg(Enc("a"), Enc("b")));
    TCustomVdkFile* a = FileAt(0);
    TCustomVdkFile* b = FileAt(1);
    ASSERT_TRUE(a && b);
    a->SetLocation(QStringLiteral("/data/one/phrases.vkp"), vdkft::Local, true);
    b->SetLocation(QStringLiteral("/data/two/other.vkp"), vdkft::Local, true);
    // The path is free if no other file of that storage kind lies there, the name if none has the
    // same file name in whatever folder. The asking file does not count against itself; null asks
    // for a file not yet in the library.
    struct Row {
        const char* what;
        QString path;
        int kind;
        const TCustomVdkData* asking;
        bool pathFree, nameFree;
    };
    // Against a at /data/one/phrases.vkp, the path /data/three/phrases.vkp is free but its name is
    // taken. Under the URL kind both are free, as local files are not compared with it, and the
    // unknown kind 9 is refused for both.
    const Row rows[] = {
        {"the same path of another file", QStringLiteral("/data/one/phrases.vkp"), vdkft::Local, b->RootFolder(), false, false},
        {"the same path for that file itself", QStringLiteral("/data/one/phrases.vkp"), vdkft::Local, a->RootFolder(), true, true},
        {"the same name in another folder", QStringLiteral("/data/three/phrases.vkp"), vdkft::Local, nullptr, true, false},
        {"a new name", QStringLiteral("/data/three/new.vkp"), vdkft::Local, nullptr, true, true},
        {"another storage kind", QStringLiteral("/data/one/phrases.vkp"), vdkft::URL, nullptr, true, true},
        {"an unknown storage kind", QStringLiteral("/x"), 9, nullptr, false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(root.CheckDuplicatePath(row.path, row.kind, row.asking), row.pathFree) << row.what;
        EXPECT_EQ(root.CheckDuplicateFileName(row.path, row.kind, row.asking), row.nameFree) << row.what;
    }
}

TEST_F(LibraryRoot, PasswordsAreAskedFileByFileUntilOneIsNotGiven)
{
    root.LoadFromXML(QStringLiteral("<phrases><file><description>%1</description></file>"
                                    "<file><description>%2</description></file></phrases>")
                         .arg(Enc("a"), Enc("b")));
    TCustomVdkFile* a = FileAt(0);
    TCustomVdkFile* b = FileAt(1);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(root.PasswordSet());
    // Each file sets a different one of the two flags, so a check for one occasion must ask for
    // one file only.
    ASSERT_TRUE(a->Password().Change(QStringLiteral("first"), true, false));
    ASSERT_TRUE(b->Password().Change(QStringLiteral("second"), false, true));
    EXPECT_TRUE(root.PasswordSet());

    // Neither object is handed to the root; it is enough that they are alive while the passwords
    // are asked.
    TFakeDialogService dialogs;
    TFileQuestionDialogs questions;
    EXPECT_TRUE(root.CheckPasswords(false, false)) << "nothing to ask";
    EXPECT_EQ(dialogs.Calls().size(), 0);
    dialogs.Script(TFakeDialogAnswer::Ok(QStringLiteral("first")));
    EXPECT_TRUE(root.CheckPasswords(true, false));
    EXPECT_EQ(dialogs.Calls().size(), 1) << "only the file that asks at start-up";
    // One more dialog makes 1 + 1 = 2. A third would mean that the walk went on to another file
    // after the refusal.
    dialogs.Script(TFakeDialogAnswer::Cancel());
    EXPECT_FALSE(root.CheckPasswords(true, true));
    EXPECT_EQ(dialogs.Calls().size(), 2) << "the walk stops at the first refusal";
}

TEST_F(LibraryRoot, FilesReportLoadingAndSavingThroughTheRootUnlessTheyHaveTheirOwnHandler)
{
    vdktest::TempDir dir;
    root.LoadFromXML(QStringLiteral("<phrases><file><description>%1</description></file>"
                                    "<file><description>%2</description></file></phrases>")
                         .arg(Enc("a"), Enc("b")));
    TCustomVdkFile* a = FileAt(0);
    TCustomVdkFile* b = FileAt(1);
    ASSERT_TRUE(a && b);
    QStringList heard;
    // The returned handler copies the text, because the parameter is gone when hear returns, but
    // shares heard by reference. Comparing with a tells which file an event came from.
    const auto hear = [&heard, a](const QString& what) {
        return [&heard, what, a](TCustomVdkFile* file) { heard << what + (file == a ? " a" : " b"); };
    };
    root.FileEvents().OnStartLoad = hear("start load");
    root.FileEvents().OnEndLoad = hear("end load");
    root.FileEvents().OnStartSave = hear("start save");
    root.FileEvents().OnEndSave = hear("end save");
    // This takes the place of the root's handler for one event of one file: the other three events
    // of b still reach the root.
    b->Events.OnStartSave = hear("own start save");
    for (TCustomVdkFile* file : {a, b}) {
        // A new location loads the file from there.
        ASSERT_EQ(file->SetLocation(dir.file(file == a ? "a.vkp" : "b.vkp"), vdkft::Local, true), 1);
        file->SetModified(true);
        ASSERT_TRUE(file->Save());
    }
    // Four events for each file, in the order of loading and saving. An entry "start save b" would
    // mean that the root was told as well as the file's own handler.
    EXPECT_EQ(heard, (QStringList{"start load a", "end load a", "start save a", "end save a", "start load b",
                                  "end load b", "own start save b", "end save b"}));
    // The root saves its files again when it goes, after `heard`.
    root.FileEvents() = TFileEvents();
    // This handler refers to heard too, so clearing those of the root alone would not do.
    b->Events = TFileEvents();
}

TEST_F(LibraryRoot, AFirstStartGetsTheDefaultFiles)
{
    vdktest::TempDir dir;
    const TProgramFolders saved = vdk::ProgramFolders();
    TProgramFolders folders = saved;
    folders.DocumentsDataFolder = dir.file(QStringLiteral("docs/"));
    vdk::SetProgramFolders(folders);
    root.LoadFromXML(QStringLiteral("<phrases></phrases>"));
    // The end of loading is where the defaults are made; the call passes through it with a list
    // that held no file.
    root.DoEndLoad(&root);
    // The folders are shared by the whole program. They are put back before the checks, because a
    // failing ASSERT would leave the test at once.
    vdk::SetProgramFolders(saved);

    for (int kind : {vdkext::Clipboard, vdkext::AutoCorrect, vdkext::LastUsed})
        EXPECT_NE(root.SpecialFile(kind), nullptr) << kind;
    EXPECT_EQ(root.SpecialFile(vdkext::LastSentence), nullptr);
    ASSERT_EQ(root.FilesCount(), 1);
    auto* file = vdk::FileAt(root.MainFile());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->LocalLocation(), dir.file(QStringLiteral("docs/phrases.vkp")));
    // The phrase file stands after the special files.
    EXPECT_EQ(root.LastChild(), file->RootFolder());

    // A later start with files keeps what it has.
    root.DoEndLoad(&root);
    EXPECT_EQ(root.FilesCount(), 1);
}

} // namespace

namespace {

// Before the editor opens, a file whose stored copy another program replaced
// is loaded again; a file whose copy is unchanged keeps its tree.
TEST_F(LibraryRoot, FilesWhoseStoredCopyChangedAreLoadedAgain)
{
    vdktest::TempDir dir;
    TFakeDialogService dialogs;
    TFileQuestionDialogs questions;
    const QString path = dir.file("team.vkp");
    const auto addFile = [&](TVdkMainFile& library, const QString& location) {
        auto* file = vdk::FileAt(
            library.InsertNew(library.LastChild(), vdkdt::File, QStringLiteral("Team"), QStringLiteral("ann"), true));
        EXPECT_EQ(file->SetLocation(location, vdkft::Local, true), 1);
        return file;
    };
    TCustomVdkFile* mine = addFile(root, path);
    // Each edit is put between BeginChanges and EndChanges, and AcceptChanges in between writes it
    // to disk.
    mine->BeginChanges(false);
    mine->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Old"), QString(), true);
    ASSERT_TRUE(mine->AcceptChanges(false, true));
    mine->EndChanges();

    // Another program writes the same file.
    {
        // Setting the location reads what ann saved, so bob's file adds New to a tree that already
        // has Old.
        TVdkMainFile other{vdkdata::TUserIdentity{QStringLiteral("bob"), QString(), QString()}};
        TCustomVdkFile* theirs = addFile(other, path);
        theirs->BeginChanges(false);
        theirs->RootFolder()->Add(vdkdt::Folder, QStringLiteral("New"), QString(), true);
        ASSERT_TRUE(theirs->AcceptChanges(false, true));
        theirs->EndChanges();
    }
    // The children are listed afresh at each call, since reloading may replace them; pointers kept
    // from before would not do.
    const auto names = [&] {
        QStringList list;
        for (int i = 0; i < mine->RootFolder()->Count(); ++i)
            list << mine->RootFolder()->Child(i)->Description();
        return list;
    };
    // Writing the file elsewhere does not touch the tree in memory; that takes the check below.
    EXPECT_EQ(names(), QStringList{QStringLiteral("Old")});
    root.CheckFilesReload();
    // The reload need not be finished when CheckFilesReload returns, so the test waits for its
    // result.
    ASSERT_TRUE(vdktest::waitFor([&] { return names().contains(QStringLiteral("New")); })) << names().join(',').toStdString();
}

} // namespace
