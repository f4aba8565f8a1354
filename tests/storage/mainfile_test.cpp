/*
 * Checks the library root with real files in a documents folder of its own: switching special
 * files on and off, reading a list that names files, finding the main file, and deciding who may
 * take a file out of the library. The fixture points the program's documents folder at a temporary
 * directory before it creates the root, so special files are made and deleted there. The tests of
 * rights run through tables of flags, setting every flag again for each row so that no row depends
 * on the one before.
 */
#include "core/ScopedInstance.h"
#include "data/DataSettings.h"
#include "storage/SpecialFiles.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include "controls/FakeDialogService.h"
#include "shell/FileQuestionDialogs.h"
#include "core/PhraseXMLWriter.h"
#include "core/ProgramFolders.h"
#include "core/Translator.h"

#include "TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

class MainFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        TProgramFolders folders = vdk::ProgramFolders();
        fSaved = folders;
        folders.DocumentsDataFolder = fDir.file("documents");
        vdk::SetProgramFolders(folders);
        vdkstorage::RegisterFileClasses();
        fRoot = std::make_unique<TVdkMainFile>(vdkdata::TUserIdentity{QStringLiteral("ann"), {}, {}});
    }
    // The root goes first, because it saves its files when it is destroyed and must still find the
    // temporary folder then. Left to the fixture's destructor, it would go after the real folders
    // are back.
    void TearDown() override
    {
        fRoot.reset();
        vdk::SetProgramFolders(fSaved);
    }

    vdktest::TempDir fDir;
    TProgramFolders fSaved;
    TFakeDialogService fDialogs;
    TFileQuestionDialogs fQuestions;
    std::unique_ptr<TVdkMainFile> fRoot;
};

} // namespace

TEST_F(MainFile, SwitchingSpecialFilesOnAndOff)
{
    std::vector<int> created;
    // The callback records each creation, so the size of the list shows that switching on a second
    // time creates nothing.
    const auto onCreate = [&](TExtendedType type, TExtendedFile*) { created.push_back(type); };
    TExtendedFile* clipboard = vdkstorage::SetSpecialFileActive(*fRoot, vdkext::Clipboard, true, onCreate);
    ASSERT_NE(clipboard, nullptr);
    EXPECT_EQ(fRoot->SpecialFile(vdkext::Clipboard), clipboard->RootFolder());
    EXPECT_EQ(fRoot->FirstChild(), clipboard->RootFolder());
    EXPECT_EQ(clipboard->LocalLocation(), fDir.file("documents/clipboard.vkp"));
    EXPECT_EQ(clipboard->ExType(), vdkext::Clipboard);
    EXPECT_EQ(created, std::vector<int>{vdkext::Clipboard});
    // A special file just made has nothing to save yet.
    EXPECT_FALSE(clipboard->Modified());
    // Switching on again keeps the one there is.
    EXPECT_EQ(vdkstorage::SetSpecialFileActive(*fRoot, vdkext::Clipboard, true, onCreate), clipboard);
    EXPECT_EQ(created.size(), 1u);

    // Items arrive; at the end the file is written without them.
    clipboard->RootFolder()->InsertNew(nullptr, vdkdt::Folder, QStringLiteral("copied"), QString(), true);
    // Saving puts the file on disk, so that its absence after switching off below means it was
    // deleted.
    ASSERT_TRUE(clipboard->Save());
    EXPECT_TRUE(QFileInfo::exists(fDir.file("documents/clipboard.vkp")));

    // Switching off takes the file out of the root and deletes it from disk, and the result is
    // null. The clipboard pointer must not be used from here on.
    EXPECT_EQ(vdkstorage::SetSpecialFileActive(*fRoot, vdkext::Clipboard, false), nullptr);
    EXPECT_EQ(fRoot->SpecialFile(vdkext::Clipboard), nullptr);
    EXPECT_FALSE(QFileInfo::exists(fDir.file("documents/clipboard.vkp")));

    // Switched off, its file goes even when it was never loaded.
    fDir.write("documents/lasttext.vkp", QByteArray("left over"));
    // The root never had this special file, and the bytes on disk are no phrase file: the deletion
    // needs neither a loaded file nor readable content.
    vdkstorage::SetSpecialFileActive(*fRoot, vdkext::LastSentence, false);
    EXPECT_FALSE(QFileInfo::exists(fDir.file("documents/lasttext.vkp")));
}

TEST_F(MainFile, TheRootsListCreatesFilesAndSpecialFiles)
{
    // A phrase file to list.
    const QString path = fDir.file("list.vkp");
    {
        // The writer is a separate library that is gone before the list is read, so fRoot can know
        // the file only through its location.
        TVdkMainFile writer(vdkdata::TUserIdentity{QStringLiteral("ann"), {}, {}});
        auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("List"), QString(), true));
        file->SetLocation(path, vdkft::Local, true);
        file->BeginChanges(false);
        file->RootFolder()->Add(vdkdt::Folder, QStringLiteral("inside"), QString(), true);
        ASSERT_TRUE(file->AcceptChanges(false, true));
        file->EndChanges();
    }
    const QString list = GenHeaderXML() + QStringLiteral("<file>\r\n")
                       + WriteXMLTag(QStringLiteral("description"), QStringLiteral("List"), true, true, true)
                       + WriteXMLTag(QStringLiteral("location"), path, true, true, true)
                       + QStringLiteral("</file>\r\n<autolearn>\r\n")
                       + WriteXMLTag(QStringLiteral("location"), QStringLiteral("/etc/elsewhere.vkp"), true, true, true)
                       + QStringLiteral("</autolearn>\r\n") + GenFooterXML();
    const TXMLParseResult result = fRoot->LoadFromXML(list);
    EXPECT_EQ(result.HandlerErrors, 0);
    auto* autoCorrect = vdk::FileAt<TExtendedFile>(fRoot->SpecialFile(vdkext::AutoCorrect));
    ASSERT_NE(autoCorrect, nullptr);
    // A list cannot move a special file out of the documents program folder.
    EXPECT_EQ(autoCorrect->LocalLocation(), fDir.file("documents/autocorrect.vkp"));
    // The element name with its brackets is 11 characters and the carriage return the twelfth.
    EXPECT_EQ(autoCorrect->RootFolder()->GenXMLNode(true).left(12), QStringLiteral("<autolearn>\r"));
    TCustomVdkFolder* file = nullptr;
    // Special files stand ahead of ordinary ones, so the phrase file is looked for by its type and
    // not by a fixed index.
    for (int i = 0; i < fRoot->Count(); ++i)
        if (fRoot->Child(i)->DataType() == vdkdt::File)
            file = fRoot->Child(i)->AsFolder();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->Count(), 1);
    // The list gave only a name and a location, so this child was read from list.vkp itself.
    EXPECT_EQ(file->Child(0)->Description(), QStringLiteral("inside"));
}

// New phrases from a selection go into the main phrase file: the first
// ordinary one, whatever the files after it allow.
TEST_F(MainFile, MainFileReadOnlyAsksTheFirstOrdinaryFile)
{
    // Without an ordinary file there is nowhere to put a new phrase, so the answer is read-only; a
    // special file does not help.
    EXPECT_TRUE(fRoot->MainFileReadOnly()) << "no phrase file";
    vdkstorage::SetSpecialFileActive(*fRoot, vdkext::Clipboard, true, nullptr);
    EXPECT_TRUE(fRoot->MainFileReadOnly()) << "a special file only";
    auto* main = vdk::FileAt(fRoot->Add(vdkdt::File, QStringLiteral("Main"), QString(), true));
    auto* second = vdk::FileAt(fRoot->Add(vdkdt::File, QStringLiteral("Second"), QString(), true));
    struct TCase {
        bool mainReadOnly, secondReadOnly, expected;
    };
    // The first two rows are opposites: the second file differs from the main one in both, and the
    // result follows the main file each time.
    const TCase cases[] = {{false, true, false}, {true, false, true}, {true, true, true}};
    for (const TCase& c : cases) {
        main->SetReadOnly(c.mainReadOnly);
        second->SetReadOnly(c.secondReadOnly);
        EXPECT_EQ(fRoot->MainFileReadOnly(), c.expected) << c.mainReadOnly << c.secondReadOnly;
    }
}

// Closing, moving or replacing a file changes the library's list, not the
// file: the library's rights decide, and a read-only file (one at a web
// address, say) may leave the library like any other.
TEST_F(MainFile, AFileMayLeaveTheLibraryWhenTheLibraryAllowsItWhateverItsOwnRights)
{
    auto* file = vdk::FileAt(fRoot->Add(vdkdt::File, QStringLiteral("Team"), QString(), true));
    ASSERT_NE(file, nullptr);
    struct TNoSettings : TDefaultDataSettings {
        bool NoSettings() const override { return true; }
    } noSettings;
    struct TCase {
        bool fileReadOnly, libraryReadOnly, noSettings, expected;
    };
    // The result is true exactly when the library is not read-only and settings are allowed. The
    // first two rows, and the next two, differ only in the file's own flag and expect the same.
    const TCase cases[] = {
        {false, false, false, true},
        {true, false, false, true},
        {false, true, false, false},
        {true, true, false, false},
        {false, false, true, false},
    };
    for (const TCase& c : cases) {
        file->SetReadOnly(c.fileReadOnly);
        // File() of the root is the file that holds the library's list, not one of the phrase
        // files in it.
        fRoot->File().SetReadOnly(c.libraryReadOnly);
        const TDataSettings* settings = c.noSettings ? &noSettings : &vdkdata::DefaultDataSettings();
        // The scope ends with each pass, so the settings of one row do not reach the next.
        vdk::TScopedInstance<const TDataSettings> scope(vdkdata::SetDataSettings, settings);
        EXPECT_EQ(file->CheckCanDelete(), c.expected) << c.fileReadOnly << c.libraryReadOnly << c.noSettings;
        // Closing and moving follow the same rule, so both are asked in every row.
        EXPECT_EQ(file->RootFolder()->CheckCanMove(), c.expected) << c.fileReadOnly << c.libraryReadOnly << c.noSettings;
    }
    // With the flag off and the default settings back, the refusal below can only come from the
    // root being the root.
    fRoot->File().SetReadOnly(false);
    EXPECT_FALSE(fRoot->File().CheckCanDelete()) << "the library root itself";
}
