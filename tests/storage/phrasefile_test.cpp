/*
 * Builds phrase trees in memory, saves them into a temporary folder, loads them again through
 * separate file objects and compares the trees as indented text. Failures are forced with a save
 * fault hook, a file size limit, damaged bytes and scripted dialog answers, and then both the
 * bytes on disk and the file's state are checked. The usual edit runs BeginChanges, a change to
 * the tree, AcceptChanges, which writes, and EndChanges. The services object, the fault hook, the
 * read-ahead results, the document limit and the built-in password are shared by the whole
 * process, so a test that changes one has to put it back before the next test or case runs.
 */
#include "core/Accounts.h"
#include "core/Versions.h"
#include "storage/CustomVdkFile.h"
#include "storage/FileServices.h"
#include "storage/LocalPhraseStore.h"
#include "storage/PhraseFileFormat.h"
#include "storage/PhraseFilePreread.h"

#include "controls/FakeDialogService.h"
#include "shell/FileQuestionDialogs.h"
#include "core/BuiltInKeys.h"
#include "core/Exception.h"
#include "core/PhraseXMLWriter.h"
#include "core/ScopedInstance.h"
#include "core/Translator.h"
#include "data/DataSettings.h"
#include "data/DetachedTree.h"
#include "data/RootServices.h"
#include "data/VdkPhrase.h"

#include "FakeRoot.h"
#include "TestSupport.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The storage code asks this object while it works, and each getter returns the current field, so
// a test can change an answer between two calls on the same open file. The password delay is zero,
// so the test that answers a prompt wrongly asks for no wait.
class TTestServices : public TFileServices {
public:
    TBackupSettings Backup;
    // Stays empty unless a test sets it; the test of fetched content points it into the temporary
    // folder so that the cache copy is written there.
    QString DataFolder;
    // Zero does not count as an old program: files stamped 9.0.84 open writable with it, while
    // 9000083 makes the same files read-only.
    int Version = 0;
    // Consulted at save time: with it set a save is refused and the changes stay pending, and
    // clearing it lets the same open file save.
    bool DriveRemoved = false;
    TBackupSettings BackupSettings() const override { return Backup; }
    bool AppDriveRemoved() const override { return DriveRemoved; }
    QString UserDataFolder() const override { return DataFolder; }
    int ProgramVersion() const override { return Version; }
    int WrongPasswordDelay() const override { return 0; }
};

// A file object is released by freeing its root folder, so a TFilePtr stands for the file and its
// whole tree and must not be combined with a plain delete of the file. Event handlers can still
// run during that release, so what they capture has to be alive then.
struct TFileDeleter {
    void operator()(TCustomVdkFile* f) const { TCustomVdkData::Free(f->RootFolder()); }
};
using TFilePtr = std::unique_ptr<TCustomVdkFile, TFileDeleter>;

// The tree as text: one line per node, indented by depth.
QString Dump(const TCustomVdkFolder* folder, int depth = 0)
{
    // The folder passed in adds no line of its own, so a changed root description does not show
    // here and tests compare it separately. The sample gives three lines: the greetings folder,
    // "Formal" indented by two spaces, then the signatures folder. Recursion goes as deep as the
    // tree, which is why the test with very deep nesting walks its folders in a loop instead.
    QString s;
    for (int i = 0; i < folder->Count(); ++i) {
        TCustomVdkData* child = folder->Child(i);
        s += QString(depth * 2, QLatin1Char(' ')) + child->Description() + QLatin1Char('\n');
        if (TCustomVdkFolder* sub = child->AsFolder())
            s += Dump(sub, depth + 1);
    }
    return s;
}

// The mask drops the file type bits and keeps the permission bits, so a private file compares
// equal to 0600. When stat fails the zeroed structure gives 0, which matches no expected mode, and
// the failed check has already named the path.
mode_t ModeOf(const QString& path)
{
    struct stat st{};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
}

// GoogleTest makes a new fixture object for each test, so the folder, services, root and dialog
// script start fresh every time. What lives outside the object is installed in SetUp and undone in
// TearDown.
class PhraseFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Backups are directed into the temporary folder before any file is opened. Tests that
        // check backups set the count, and one of them sets the path again.
        fServices.Backup.BackupPath = fDir.file("backups/");
        // Storage keeps a pointer to a member of this fixture, so the earlier services are
        // remembered and have to be put back before the fixture goes away.
        fPrevious = vdkstorage::SetFileServices(&fServices);
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a test body at once, possibly with the hook still armed. Clearing
        // it here keeps the saves of the next test from throwing.
        SetSaveFaultHook(nullptr);
        vdkstorage::SetFileServices(fPrevious);
    }

    // A file of the fake root at Path, loaded.
    TFilePtr Open(const QString& path)
    {
        // The file starts without a location; the load happens inside SetLocation. Tests that need
        // an event handler or a password mode in place during the load build the file by hand
        // instead of calling Open.
        TFilePtr file(new TVdkFile(&fRoot, nullptr, &fRoot, QString(), QString()));
        // The result is not checked here. A missing path gives an empty file ready to be filled,
        // and a damaged one comes back blocked, so callers look at BlockReason themselves.
        file->SetLocation(path, vdkft::Local, true);
        return file;
    }

    // A saved file with a small tree; returns its dump.
    QString MakeSample(const QString& path)
    {
        // An existing file at the path is loaded first and the folders are added to what it holds,
        // so callers that reuse a path remove the file beforehand. The checks are EXPECT rather
        // than ASSERT because ASSERT cannot be used in a function that returns a value.
        TFilePtr file = Open(path);
        EXPECT_TRUE(file->BeginChanges(false));
        file->RootFolder()->SetDescription(QStringLiteral("My phrases"));
        // One character outside Latin-1 here and the markup characters in the signatures folder
        // make the round trip depend on correct encoding and escaping, not just on plain letters.
        auto* a = file->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Greetings \u00e9\u263a"), QString(), true)->AsFolder();
        a->Add(vdkdt::Folder, QStringLiteral("Formal"), QString(), true);
        file->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Signatures <&>"), QString(), true);
        // The save is asked for while the edit session is open; EndChanges comes after it and does
        // not have to write anything.
        EXPECT_TRUE(file->AcceptChanges(false, true)) << file->LastError().toStdString();
        file->EndChanges();
        EXPECT_FALSE(file->Modified());
        // Taken from the tree in memory, not from disk, so comparing it with a later Open really
        // tests what was written and read.
        return Dump(file.get()->RootFolder());
    }

    vdktest::TempDir fDir;
    TTestServices fServices;
    const TFileServices* fPrevious = nullptr;
    // Files refer to this root but are locals of the test bodies, so they are released before it
    // is destroyed with the fixture.
    TFakeRoot fRoot{QStringLiteral("WG")};
    // Every box shown is recorded in Calls(), and answers come from the queue filled by Script().
    // The password test relies on an empty queue acting as a cancel.
    TFakeDialogService fDialogs;
    TFileQuestionDialogs fQuestions;
};

} // namespace

// The next id is one above the highest id registered, not above the latest: after 7 it is 8, and
// registering 3 afterwards leaves it at 8.
TEST_F(PhraseFile, NewFileIdsAndIndex)
{
    TFilePtr file(new TVdkFile(&fRoot, nullptr, &fRoot, QString(), QString()));
    // The root folder takes id 1 as soon as the file object is made, before any location is set,
    // so a new file hands out ids from 2.
    EXPECT_EQ(file->RootFolder()->StoredID(), 1);
    EXPECT_EQ(file->IDs().Next(), 2);
    EXPECT_EQ(file->IDs().Find(1), file->RootFolder());
    TCustomVdkData* folder = file->RootFolder()->Add(vdkdt::Folder, QStringLiteral("f"), QString(), true);
    file->RegisterID(7, folder);
    EXPECT_EQ(file->IDs().Next(), 8);
    // The same folder is now registered under 7 and 3. The index accepts several ids for one node,
    // and the lookup of 7 below shows that the later registration did not replace the earlier one.
    file->RegisterID(3, folder);
    EXPECT_EQ(file->IDs().Next(), 8);
    EXPECT_EQ(file->IDs().Find(7), folder);

    // The largest id a file can hold neither overflows nor gets handed out twice.
    TCustomVdkData* last = file->RootFolder()->Add(vdkdt::Folder, QStringLiteral("g"), QString(), true);
    file->RegisterID(std::numeric_limits<int>::max(), last);
    // One above this id would overflow an int, so the counter has to stop at the maximum instead
    // of wrapping to a negative number.
    EXPECT_EQ(file->IDs().Next(), std::numeric_limits<int>::max());
    // With the counter at its end, the id handed out must be one that is still free. Asking for it
    // does not register it, which is why the lookup still finds nothing.
    const int next = file->GetNextID(nullptr);
    EXPECT_NE(next, std::numeric_limits<int>::max());
    EXPECT_EQ(file->IDs().Find(next), nullptr);
}

// Near ids sit in a table, far ones in a hash; an id must be found wherever
// it went, also after the table grew over it, and only its owner removes it.
TEST_F(PhraseFile, IdIndexFindsNearAndFarIds)
{
    TFilePtr file(new TVdkFile(&fRoot, nullptr, &fRoot, QString(), QString()));
    TCustomVdkData* a = file->RootFolder()->Add(vdkdt::Folder, QStringLiteral("a"), QString(), true);
    TCustomVdkData* b = file->RootFolder()->Add(vdkdt::Folder, QStringLiteral("b"), QString(), true);
    const int far = 5000; // beyond the table of a small file
    const int huge = 2000000000;
    // Registered before the dense range, while the table is still small, so these ids have to go
    // to the hash. The negative one could not serve as a table position at all.
    for (int id : {far, huge, -5})
        file->RegisterID(id, a);
    // Fourteen hundred consecutive ids, 100 to 1499, make the table grow, all pointing to the
    // second node so that a mix-up with the first would show.
    for (int id = 100; id < 1500; ++id)
        file->RegisterID(id, b);
    // This id lies above 5000, so the grown table now covers an id that was stored in the hash
    // earlier. It must still lead to the first node and not to an empty table slot.
    file->RegisterID(5500, b); // now near enough: the table grows over the far id
    struct Case { int id; TCustomVdkData* expected; };
    // 1500 is the first id after the dense range and lies inside the grown table without an entry;
    // 99999 was registered nowhere. Both have to give null.
    const Case cases[] = {{far, a}, {huge, a}, {-5, a}, {100, b}, {1499, b}, {1500, nullptr}, {5500, b},
                          {99999, nullptr}};
    for (const Case& c : cases)
        EXPECT_EQ(file->IDs().Find(c.id), c.expected) << c.id;
    for (int id : {far, huge, -5, 100}) {
        // The conditional picks whichever node does not own the id. For 5000 the lookup gives the
        // first node, so the second is passed; for 100 it is the other way round. An id can pass
        // to another node, and the former holder must not erase the new entry.
        file->UnregisterID(id, b == file->IDs().Find(id) ? a : b); // not the owner: stays
        EXPECT_NE(file->IDs().Find(id), nullptr) << id;
        // The lookup runs before the call, so this passes the true owner, and the entry goes. The
        // four ids cover both kinds of storage.
        file->UnregisterID(id, file->IDs().Find(id));
        EXPECT_EQ(file->IDs().Find(id), nullptr) << id;
    }
}

TEST_F(PhraseFile, SaveAndLoadRoundTripPrivately)
{
    const QString path = fDir.file("list.vkp");
    const QString saved = MakeSample(path);
    // Phrases are personal text, so the saved file must be readable and writable by its owner
    // alone, whatever the umask of the process allows.
    EXPECT_EQ(ModeOf(path), 0600u);
    // A second file object, so nothing can be answered from the tree that was just saved.
    TFilePtr again = Open(path);
    EXPECT_EQ(again->BlockReason(), vdkbr::NotBlocked);
    EXPECT_FALSE(again->IsReadOnly());
    EXPECT_EQ(again->RootFolder()->Description(), QStringLiteral("My phrases"));
    EXPECT_EQ(Dump(again.get()->RootFolder()), saved);
    EXPECT_EQ(again->LastEditUser(), vdk::GetCurrentUserName());
    // The root and its three folders have used up ids. A counter back at 2 would give new nodes
    // ids that are taken already.
    EXPECT_GT(again->IDs().Next(), 2);
    const QStringList comment = ReadPhraseFileHeader(path);
    // The header must have exactly eleven fields, because the checks below pick them by position.
    ASSERT_EQ(comment.size(), 11);
    EXPECT_EQ(comment.value(0), QStringLiteral("9.0.84"));
    EXPECT_EQ(comment.value(9), QStringLiteral("3"));  // items below the file
    EXPECT_EQ(comment.value(10), QStringLiteral("3"));
}

// Start-up reads phrase files ahead on a worker. A load takes that result only
// for the file as it was read and with the password and limit it was read
// with: anything else and the load reads the file again.
TEST_F(PhraseFile, AReadAheadServesOnlyTheUnchangedFile)
{
    const QString path = fDir.file("ahead.vkp");
    // A newer copy, put over the file the way a save does (renamed over it).
    const QString newer = fDir.file("newer.vkp");
    MakeSample(newer);
    {
        TFilePtr file = Open(newer);
        // The extra folder is the mark by which a later load shows whether it read this copy or
        // the older one.
        ASSERT_TRUE(file->BeginChanges(false));
        file->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Added later"), QString(), true);
        ASSERT_TRUE(file->AcceptChanges(false, true));
        file->EndChanges();
    }
    // Returns nothing, which lets it use ASSERT inside a lambda. It works on a copy, so the newer
    // file survives for a second use further down.
    const auto saveOver = [&] {
        const QString copy = fDir.file("copy.tmp");
        // QFile::copy refuses to overwrite, so a leftover from an earlier call would make the copy
        // fail.
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(newer, copy));
        // The C function replaces an existing target in one step, where QFile::rename would
        // refuse. The path then names a different file on disk, not the old one with new content.
        ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()), 0);
    };
    // Remembered because one case changes the password for the whole process, and files saved
    // under the wrong one would upset the cases after it.
    const QString key = vdk::BuiltInKey(TBuiltInKey::PhraseFilePassword);
    // The action runs between the worker's read and the attempt to take the result; the flag says
    // whether that result may still be used.
    struct TCase {
        const char* what;
        std::function<void()> afterRead;
        bool taken;
    };
    const TCase cases[] = {
        {"unchanged", [] {}, true},
        {"saved over", saveOver, false},
        {"written in place",
         [&] {
             // One byte appended keeps the same file on disk but changes its size, unlike the
             // rename case, so a check of the file's identity alone would miss it.
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("x");
         },
         false},
        {"another archive password", [] { vdk::SetBuiltInKey(TBuiltInKey::PhraseFilePassword, QStringLiteral("other")); },
         false},
        {"a lower document limit", [] { vdkpf::SetMaxDocumentBytes(1 << 20); }, false},
    };
    // The worker reads in order: once the missing file after ours is settled,
    // ours has been read.
    const QString missing = fDir.file("missing.vkp");
    const auto readAhead = [&] {
        // The second, missing file serves as a signal. Asking for it waits for the worker and
        // gives nothing, and as the list is read in order, the first file is finished by then.
        vdkpf::StartPreread([&] { return QStringList{path, missing}; });
        EXPECT_FALSE(vdkpf::TakePreread(missing));
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Without the removal MakeSample would load the file from the previous case and add three
        // more folders to it.
        QFile::remove(path);
        MakeSample(path);
        readAhead();
        c.afterRead();
        // Taken before the password and the limit are put back, since both are compared with their
        // current values at this moment. Restoring them first would make the last two cases look
        // unchanged.
        const std::optional<vdkpf::TPrereadFile> ahead = vdkpf::TakePreread(path);
        vdk::SetBuiltInKey(TBuiltInKey::PhraseFilePassword, key);
        vdkpf::SetMaxDocumentBytes(vdkpf::DefaultMaxDocumentBytes);
        EXPECT_EQ(ahead.has_value(), c.taken);
        // A result can be taken once. A second request has to come back empty, whether the first
        // succeeded or was refused.
        EXPECT_FALSE(vdkpf::TakePreread(path)) << "handed out twice";
        // Forgets whatever the worker still holds, so the next case cannot be served from this
        // one.
        vdkpf::DropPreread();
    }

    // Start-up's listing sets the user's document limit: the worker reads
    // under that one, so the load can take what it read.
    QFile::remove(path);
    MakeSample(path);
    // The limit is changed from inside the callback that supplies the list. Comparing against a
    // limit remembered before that call would make every result read at start-up unusable.
    vdkpf::StartPreread([&] {
        vdkpf::SetMaxDocumentBytes(8 << 20);
        return QStringList{path};
    });
    // Kept in a variable so that the default limit is back in force before the check can fail.
    const bool underTheUsersLimit = vdkpf::TakePreread(path).has_value();
    vdkpf::SetMaxDocumentBytes(vdkpf::DefaultMaxDocumentBytes);
    EXPECT_TRUE(underTheUsersLimit) << "read under the limit from before the listing";
    vdkpf::DropPreread();

    // A load that meets the read-ahead of an older copy shows the file as it is now.
    QFile::remove(path);
    MakeSample(path);
    readAhead();
    // The file changes after the worker has read it. The load therefore has to notice the mismatch
    // and read again, or the folder added later would be missing.
    saveOver();
    TFilePtr loaded = Open(path);
    EXPECT_TRUE(Dump(loaded.get()->RootFolder()).contains(QStringLiteral("Added later")));
    // One of the same copy loads it as a read of its own does.
    readAhead();
    // Here the file is unchanged since the read-ahead, so the load may use it. The empty result
    // two lines below proves that it did, and the equal dumps prove that this made no difference.
    TFilePtr again = Open(path);
    EXPECT_EQ(Dump(again.get()->RootFolder()), Dump(loaded.get()->RootFolder()));
    EXPECT_FALSE(vdkpf::TakePreread(path)) << "the load took it";
    vdkpf::DropPreread();

    // A file's password comes through the read-ahead as through a read of its own.
    ASSERT_TRUE(again->Password().Change(QStringLiteral("Secret"), false, true));
    // The opened file is a temporary that is released at the end of this statement; the password
    // string outlives it. It is read without any read-ahead and serves as the reference value.
    const QString password = Open(path)->Password().Stored();
    ASSERT_FALSE(password.isEmpty());
    readAhead();
    EXPECT_EQ(Open(path)->Password().Stored(), password);
    EXPECT_FALSE(vdkpf::TakePreread(path)) << "the load took it";
    vdkpf::DropPreread();
}

// The read-ahead also parses the document into a tree on its worker, where no
// registry is touched; the file takes the nodes over on the main thread and
// enters them there. The library must come out as a load of its own makes it:
// the same tree, ids and registry entries in the same order, the triggers of
// switched-off and unreadable folders left out.
TEST_F(PhraseFile, AReadAheadBuildsTheTreeAndTheLoadRegistersItAsAParseWould)
{
    // Must come before the first phrase is added: the helper below casts each new node to
    // TVdkPhrase and uses it without a check.
    vdkdata::RegisterPhraseClasses();
    const QString path = fDir.file("tree.vkp");
    const QString missing = fDir.file("missing.vkp");
    const TExShortcut keyA = 0x2041, keyB = 0x2042;
    static const char kPicture[] = "\x89PNG\r\n\x1a\n picture";
    // The length leaves out the terminating zero that the array carries, so the stored picture is
    // exactly the visible bytes.
    const QByteArray picture(kPicture, sizeof kPicture - 1);
    // The hotkey defaults to 0, meaning none. Just two of the six phrases get one, which is what
    // the hotkey check further down expects.
    const auto phrase = [](TCustomVdkFolder* in, const char* name, const char* abbreviation, TExShortcut key = 0) {
        auto* p = dynamic_cast<TVdkPhrase*>(in->Add(vdkdt::Phrase, QString::fromUtf8(name), QString(), true));
        p->SetAutotext(QString::fromUtf8(abbreviation));
        p->SetHotkey(key);
        return p;
    };
    // Both variants write the same names, triggers and permissions and differ in one picture.
    // Their loads can therefore be compared with the same reference result.
    const auto write = [&](bool withPicture) {
        QFile::remove(path);
        TFilePtr file = Open(path);
        EXPECT_TRUE(file->BeginChanges(false));
        auto* mail = file->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Mail"), QString(), true)->AsFolder();
        phrase(mail, "sig", "sig", keyA);
        TVdkPhrase* rx = phrase(mail, "rx", "");
        rx->SetLeftAutoCharsMode(12);
        // Found later with the text "xaab", in which "aab" matches: one or more a followed by b.
        rx->SetRegEx(QStringLiteral("a+b"));
        auto* deep = mail->Add(vdkdt::Folder, QStringLiteral("Deep"), QString(), true)->AsFolder();
        // Shares its abbreviation with the phrase "sig" one level up. Two entries under one
        // trigger make the order in which nodes are registered visible in the result.
        TVdkPhrase* second = phrase(deep, "sig2", "sig");
        if (withPicture)
            second->SetDataStream(QStringLiteral("sig2"), QString(), QString(), &picture, nullptr,
                                  QStringLiteral("png"), QString());
        auto* off = file->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Off"), QString(), true)->AsFolder();
        phrase(off, "off", "off");
        // Switched off after its phrase was added, so the trigger has to be left out because of
        // the folder's state and not because the phrase lacks one.
        off->SetActive(false);
        auto* bobs = file->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Bob's"), QString(), true)->AsFolder();
        phrase(bobs, "secret", "secret");
        bobs->Permissions()->SetOwner(QStringLiteral("bob"));
        // With bob as owner and single reader, the folder is closed to the user "ann" who loads
        // the file below. Its phrase stays in the tree, but typing "secret" must find nothing.
        bobs->Permissions()->SetReadUsers(QStringLiteral("bob"));
        bobs->Permissions()->SetWriteUsers(QStringLiteral("bob"));
        phrase(file.get()->RootFolder(), "top", "top", keyB);
        EXPECT_TRUE(file->AcceptChanges(false, true)) << file->LastError().toStdString();
        file->EndChanges();
    };
    // Records what the library registers, in order. It keeps descriptions rather than node
    // pointers, because the recorded list is compared after the nodes have been freed.
    struct THotkeys : THotkeyRegistry {
        QList<QPair<TExShortcut, QString>> Entered;
        void hke_RegisterHotkey(TExShortcut key, TVdkData* data) override { Entered.append({key, data->Description()}); }
        // Freeing a file can take its hotkeys out again, so the list has to be copied while the
        // file is still loaded.
        void hke_UnregisterHotkey(TExShortcut key, TVdkData* data) override { Entered.removeAll({key, data->Description()}); }
        void FindActiveHotkeys(TExShortcut, QList<TVdkData*>&) const override {}
        bool IsRefused(TExShortcut) const override { return false; }
    };
    // What a library holds once its file is loaded.
    struct TLoaded {
        QString Tree;
        QStringList Triggers;
        QString PasteTypes; // as the user's clipboard setting decides
        QList<QPair<TExShortcut, QString>> Hotkeys;
        // Compares all four members, and for the lists their order too, so a library with the
        // right entries in another sequence counts as different.
        bool operator==(const TLoaded&) const = default;
    };
    const vdkdata::TUserIdentity ann{QStringLiteral("ann"), QStringLiteral("WG"), QString()};
    // Each call builds a new library with empty registries, so what it reports comes from this one
    // load. The file and library are gone when it returns; what remains is text and key values.
    const auto load = [&] {
        TLoaded seen;
        THotkeys hotkeys;
        TVdkMainFile library(ann);
        // Attached before the file is loaded, because hotkeys are entered during the load.
        library.SetHotkeyRegistry(&hotkeys);
        TFilePtr file(new TVdkFile(&library, nullptr, &library, QString(), QString()));
        file->SetLocation(path, vdkft::Local, true);
        seen.Tree = Dump(file.get()->RootFolder());
        // "off" and "secret" are asked for to show that they give nothing; a line for either would
        // make the trigger list differ from the expected one.
        for (const char* typed : {"sig", "off", "secret", "top"}) {
            QList<TVdkData*> found;
            library.FindAutotext(QString::fromLatin1(typed), found);
            for (TVdkData* node : found)
                seen.Triggers << QString::fromLatin1(typed) + QLatin1Char('=') + node->Description();
        }
        std::vector<TStringData<TVdkData*>> matched;
        library.FindRegExValue(QStringLiteral("xaab"), matched);
        for (const auto& m : matched)
            seen.Triggers << QStringLiteral("regex=") + m.Data->Description();
        // Copied before the file is released below, since unregistering would empty the recorded
        // list.
        seen.Hotkeys = hotkeys.Entered;
        // Every node belongs to this library and file, under its id.
        std::vector<TCustomVdkFolder*> folders{file->RootFolder()};
        // An explicit stack visits all folders without recursion. The last folder pushed is
        // visited first, so the paste types follow that order, which is the same for each load of
        // the same tree.
        while (!folders.empty()) {
            TCustomVdkFolder* folder = folders.back();
            folders.pop_back();
            for (int i = 0; i < folder->Count(); ++i) {
                TCustomVdkData* node = folder->Child(i);
                EXPECT_EQ(node->Root(), &library) << node->Description().toStdString();
                EXPECT_EQ(node->ParentFile(), file->RootFolder()) << node->Description().toStdString();
                EXPECT_EQ(node->ParentData(), folder) << node->Description().toStdString();
                // Ties the id index to the tree: a node built on the worker must be entered under
                // its own id once the file has taken it over.
                EXPECT_EQ(file->IDs().Find(node->StoredID()), node) << node->Description().toStdString();
                // Adds one digit for each phrase, so the length of the string also tells how many
                // phrases were met.
                if (auto* p = dynamic_cast<TCustomVdkPhrase*>(node))
                    seen.PasteTypes += QString::number(p->PasteType());
                if (TCustomVdkFolder* sub = node->AsFolder())
                    folders.push_back(sub);
            }
        }
        // Released while the hotkey registry is still attached, so the nodes can withdraw their
        // keys; the library lets go of the registry afterwards.
        file.reset();
        library.SetHotkeyRegistry(nullptr);
        return seen;
    };
    const auto readAhead = [&] {
        // The worker gets the same user as the library in the load above, so both sides judge
        // permissions for the same person. The missing file is again the signal that the first one
        // is done.
        vdkpf::StartPreread([&] { return QStringList{path, missing}; }, ann);
        EXPECT_FALSE(vdkpf::TakePreread(missing));
    };

    // Every phrase through the clipboard, not the default of long ones only.
    struct TAllByClipboard : TDefaultDataSettings {
        int TakeClbFrom() const override { return 1; }
    } allByClipboard;
    // Declared after the settings object it installs, so it is destroyed first and the previous
    // settings are back before that object goes.
    vdk::TScopedInstance<const TDataSettings> settingsScope(vdkdata::SetDataSettings, &allByClipboard);

    write(false);
    // The reference: a load without any read-ahead, where the file parses the document itself.
    const TLoaded parsed = load();
    // Six zeros for the six phrases sig, rx, sig2, off, secret and top. The phrases in the
    // switched-off and unreadable folders count here, because they are part of the tree.
    EXPECT_EQ(parsed.PasteTypes, QStringLiteral("000000"));
    // "sig" finds two phrases, the outer one first; "off" and "secret" are absent; the regular
    // expression comes last because it is searched after the four abbreviations.
    EXPECT_EQ(parsed.Triggers.join(u' ').toStdString(), "sig=sig sig=sig2 top=top regex=rx");
    EXPECT_EQ(parsed.Hotkeys, (QList<QPair<TExShortcut, QString>>{{keyA, "sig"}, {keyB, "top"}}));

    // The worker's tree: nodes that know no library yet.
    readAhead();
    {
        const std::optional<vdkpf::TPrereadFile> ahead = vdkpf::TakePreread(path);
        ASSERT_TRUE(ahead && ahead->Tree);
        EXPECT_FALSE(ahead->Text) << "the document goes once it is parsed";
        // Four folders (Mail, Deep, Off, Bob's) and six phrases. The worker builds closed and
        // switched-off folders as well; leaving out their triggers is the load's task.
        EXPECT_EQ(ahead->Tree->NodeCount(), 10u);
        // A node's root is the detached tree itself until a file takes it over. A root pointing to
        // a library here would mean that the worker had touched it.
        EXPECT_EQ(ahead->Tree->Child(0)->AsFolder()->Child(0)->Root(), ahead->Tree.get());
    }
    vdkpf::DropPreread();

    readAhead();
    // Compares the tree, triggers, paste types and hotkeys with the plain load in one step,
    // including the order of the entries.
    EXPECT_EQ(load(), parsed);
    EXPECT_FALSE(vdkpf::TakePreread(path)) << "the load took it";
    vdkpf::DropPreread();

    // A phrase with an entry of its own in the archive: the file parses the
    // document itself, and the entry is read as without a read-ahead.
    write(true);
    readAhead();
    {
        const std::optional<vdkpf::TPrereadFile> ahead = vdkpf::TakePreread(path);
        ASSERT_TRUE(ahead);
        // No tree is built when a phrase has its own entry in the archive; the decoded text is
        // handed over in its place, so the file is still spared reading the document.
        EXPECT_FALSE(ahead->Tree);
        EXPECT_TRUE(ahead->Text);
    }
    vdkpf::DropPreread();
    readAhead();
    EXPECT_EQ(load(), parsed);
    vdkpf::DropPreread();
    readAhead();
    TFilePtr file = Open(path);
    // Child 0 is "Mail". Its children are sig, rx and "Deep", so index 2 is the inner folder, and
    // the first phrase in that is the one with the picture.
    auto* second = dynamic_cast<TVdkPhrase*>(file->RootFolder()->Child(0)->AsFolder()->Child(2)->AsFolder()->Child(0));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GraphicStream(), picture);
    EXPECT_FALSE(vdkpf::TakePreread(path)) << "the load took it";
    vdkpf::DropPreread();
}

// A large library is built by a few threads, each making the top-level nodes
// of one stretch of the document: joined, the parts must give the library a
// single parse gives, and damage anywhere must leave the document to the file.
TEST_F(PhraseFile, ALargeLibraryIsBuiltInPartsThatJoinAsOneParseWould)
{
    // The expected number of parts for a document's length and a machine's core count; no document
    // is needed for this calculation.
    struct TCase {
        qsizetype Characters;
        int Cores;
        int Parts;
    };
    // With 8 cores the length decides: 999,999 characters stay in one part, 2.5 million give two
    // and 50 million give three. With 50 million characters the cores decide: 3 give two parts, 2
    // or fewer give one. Zero cores is listed because hardware_concurrency may return 0 when the
    // count is unknown.
    for (const TCase& c : {TCase{0, 8, 1}, {999'999, 8, 1}, {2'500'000, 8, 2}, {50'000'000, 8, 3},
                           {50'000'000, 3, 2}, {50'000'000, 2, 1}, {50'000'000, 1, 1}, {50'000'000, 0, 1}})
        EXPECT_EQ(vdkpf::BuildParts(c.Characters, c.Cores), c.Parts) << c.Characters << " on " << c.Cores;

    vdkdata::RegisterPhraseClasses();
    const QString path = fDir.file("large.vkp");
    const vdkdata::TUserIdentity ann{QStringLiteral("ann"), QStringLiteral("WG"), QString()};
    // Long texts make a document of millions of characters from a few hundred
    // phrases; folders and phrases alternate at the top, and the same
    // abbreviation sits in every stretch.
    {
        TFilePtr file = Open(path);
        EXPECT_TRUE(file->BeginChanges(false));
        // The sentence has 49 characters, so each text is 3,430 long and 640 of them come to about
        // 2.2 million before encoding. That is long enough to be split when the cores allow it.
        const QString words = QStringLiteral("Thank you for your message, we will answer soon. ").repeated(70);
        for (int i = 0; i < 640; ++i) {
            TCustomVdkFolder* in = file->RootFolder();
            // Number 0 goes to "Folder 0" and then "Inner 0", number 3 straight into "Folder 3",
            // and numbers 1 and 2 to the top level. That gives 214 outer folders (multiples of 3
            // below 640) and 72 inner ones (multiples of 9).
            if (i % 3 == 0) {
                in = file->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Folder %1").arg(i), QString(), true)->AsFolder();
                if (i % 9 == 0)
                    in = in->Add(vdkdt::Folder, QStringLiteral("Inner %1").arg(i), QString(), true)->AsFolder();
            }
            auto* p = dynamic_cast<TVdkPhrase*>(in->Add(vdkdt::Phrase, QStringLiteral("Phrase %1").arg(i), QString(), true));
            p->SetDataStream(words + QString::number(i), QString(), QString(), nullptr, nullptr, QString(), QString());
            // The multiples of 100 from 0 to 600 share one abbreviation, seven phrases spread over
            // the whole document. The order in which they are found shows whether the parts were
            // joined in sequence.
            p->SetAutotext(i % 100 == 0 ? QStringLiteral("dup") : QStringLiteral("ab%1").arg(i));
        }
        EXPECT_TRUE(file->AcceptChanges(false, true)) << file->LastError().toStdString();
        file->EndChanges();
    }
    const auto load = [&] {
        TVdkMainFile library(ann);
        TFilePtr file(new TVdkFile(&library, nullptr, &library, QString(), QString()));
        file->SetLocation(path, vdkft::Local, true);
        QString seen = Dump(file->RootFolder());
        QList<TVdkData*> found;
        library.FindAutotext(QStringLiteral("dup"), found);
        for (TVdkData* node : found)
            seen += QStringLiteral("dup=") + node->Description() + u'\n';
        // One abbreviation near the start, one further in and the very last. The counts are not
        // judged here; they become part of the text that is compared between the two loads.
        for (const char* typed : {"ab1", "ab451", "ab639"}) {
            found.clear();
            library.FindAutotext(QString::fromLatin1(typed), found);
            seen += QString::fromLatin1(typed) + u'=' + QString::number(found.size()) + u'\n';
        }
        std::vector<TCustomVdkFolder*> folders{file->RootFolder()};
        while (!folders.empty()) {
            TCustomVdkFolder* folder = folders.back();
            folders.pop_back();
            for (int i = 0; i < folder->Count(); ++i) {
                TCustomVdkData* node = folder->Child(i);
                EXPECT_EQ(node->ParentFile(), file->RootFolder()) << node->Description().toStdString();
                EXPECT_EQ(node->ParentData(), folder) << node->Description().toStdString();
                // Positions are checked against the index among siblings. A part that numbered its
                // top-level nodes from zero would show up here after joining.
                EXPECT_EQ(node->Position, i) << node->Description().toStdString();
                EXPECT_EQ(file->IDs().Find(node->StoredID()), node) << node->Description().toStdString();
                if (TCustomVdkFolder* sub = node->AsFolder())
                    folders.push_back(sub);
            }
        }
        return seen;
    };
    // The reference load, done before any read-ahead is started.
    const QString parsed = load();
    EXPECT_EQ(parsed.count(QStringLiteral("dup=")), 7);

    vdkpf::StartPreread([&] { return QStringList{path}; }, ann);
    {
        const std::optional<vdkpf::TPrereadFile> ahead = vdkpf::TakePreread(path);
        ASSERT_TRUE(ahead && ahead->Tree);
        // With fewer than three cores the calculation above allows a single part, so further parts
        // can be demanded only on larger machines.
        if (std::thread::hardware_concurrency() >= 3) {
            EXPECT_FALSE(ahead->Tree->MoreParts().empty()) << "the test's document is built by one thread";
        }
        // 640 phrases, 214 outer and 72 inner folders make 926. The count covers the whole
        // document, not just the part held by the tree object itself.
        EXPECT_EQ(ahead->Tree->NodeCount(), 640u + 214u + 72u);
    }
    vdkpf::DropPreread();
    vdkpf::StartPreread([&] { return QStringList{path}; }, ann);
    EXPECT_EQ(load(), parsed);
    EXPECT_FALSE(vdkpf::TakePreread(path)) << "the load took it";
    vdkpf::DropPreread();

    // Any number of parts builds the same nodes; an element broken in the
    // first or the last stretch refuses the whole tree.
    QFile stored(path);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    TOpenedPhraseArchive opened = OpenPhraseArchive(stored.readAll());
    // Opening the archive may leave the document as decoded text or as raw bytes. Both ways end in
    // the same string for the builds below.
    const QString text = opened.Text ? opened.Text->TakeText() : DecodeXMLDocument(opened.Document);
    // The first part is the tree object itself and the rest hang from it in document order, so
    // writing them one after another gives the dump of an undivided tree.
    const auto dumpParts = [](const TDetachedTree& tree) {
        QString all = Dump(&tree);
        for (const auto& part : tree.MoreParts())
            all += Dump(part.get());
        return all;
    };
    TDetachedTree whole(ann);
    // Called without a number of parts; its result is the measure for the divided builds.
    ASSERT_TRUE(whole.Build(text));
    QString brokenFirst = text, brokenLast = text;
    const QString folded = QStringLiteral("</folded>");
    // The misspelt closing tag has the same nine characters as the right one, so nothing else in
    // the document shifts. The first occurrence lies in the first stretch, the last occurrence in
    // the last one.
    brokenFirst.replace(text.indexOf(u"</folder>"), folded.size(), folded);
    brokenLast.replace(text.lastIndexOf(u"</folder>"), folded.size(), folded);
    // The number of parts is given directly, so the division is tested even on a machine whose
    // core count would rule it out.
    for (int parts : {2, 7}) {
        TDetachedTree tree(ann);
        EXPECT_TRUE(tree.Build(text, parts)) << parts;
        EXPECT_EQ(dumpParts(tree), dumpParts(whole)) << parts;
        EXPECT_EQ(tree.NodeCount(), whole.NodeCount()) << parts;
        EXPECT_EQ(tree.FileElements().size(), whole.FileElements().size()) << parts;
    }
    // Damage in one stretch must spoil the whole build, even though the other threads finish
    // theirs without trouble.
    for (const QString& broken : {brokenFirst, brokenLast})
        EXPECT_FALSE(TDetachedTree(ann).Build(broken, 3));
}

TEST_F(PhraseFile, SaveReplacesAtomicallyWhicheverStepFails)
{
    const QString path = fDir.file("list.vkp");
    const QString saved = MakeSample(path);
    // The exact bytes, because "unchanged" has to hold for the file itself and not just for the
    // tree it describes.
    const QByteArray before = fDir.read("list.vkp");

    // The same object goes through every failing save below. Each failure therefore also has to
    // leave it able to try again.
    TFilePtr file = Open(path);
    file->BeginChanges(false);
    file->RootFolder()->Add(vdkdt::Folder, QStringLiteral("New folder"), QString(), true);
    ASSERT_TRUE(file->Modified());

    // Each row provokes a failure and takes it back. The first three throw at a named step; the
    // last makes the operating system refuse the write.
    struct Row {
        const char* step;
        std::function<void()> arm;
        std::function<void()> disarm;
    };
    struct rlimit savedLimit{};
    // The limit belongs to the whole process, so its original value is needed to undo the change
    // afterwards.
    getrlimit(RLIMIT_FSIZE, &savedLimit);
    void (*oldHandler)(int) = nullptr;
    const std::vector<Row> rows = {
        {"build", [] { SetSaveFaultHook([](TSaveStep s) { if (s == TSaveStep::Build) throw EVdkFileError("injected"); }); },
         [] { SetSaveFaultHook(nullptr); }},
        {"verify", [] { SetSaveFaultHook([](TSaveStep s) { if (s == TSaveStep::Verify) throw EVdkFileError("injected"); }); },
         [] { SetSaveFaultHook(nullptr); }},
        {"before write", [] { SetSaveFaultHook([](TSaveStep s) { if (s == TSaveStep::Write) throw EVdkFileError("injected"); }); },
         [] { SetSaveFaultHook(nullptr); }},
        // The disk fills up in the middle of writing.
        {"write",
         [&] {
             // Writing past the limit sends SIGXFSZ, which ends the process by default. With the
             // signal ignored the write fails with an error instead, as on a full disk.
             oldHandler = std::signal(SIGXFSZ, SIG_IGN);
             struct rlimit small = savedLimit;
             // Only the soft limit is lowered, to 200 bytes. A process may raise it again up to
             // the hard limit without special rights, which the disarm step depends on.
             small.rlim_cur = 200;
             setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] {
             setrlimit(RLIMIT_FSIZE, &savedLimit);
             std::signal(SIGXFSZ, oldHandler);
         }},
    };
    for (const Row& row : rows) {
        row.arm();
        // The result is stored and the fault taken back before anything is checked. Otherwise the
        // size limit would still apply to whatever the checks or their messages write.
        const bool ok = file->AcceptChanges(false, true);
        row.disarm();
        EXPECT_FALSE(ok) << row.step;
        EXPECT_TRUE(file->Modified()) << row.step << ": the changes are still unsaved";
        EXPECT_EQ(fDir.read("list.vkp"), before) << row.step;
        // Opened as a new file from disk, so it shows what the user would find after the failed
        // save.
        EXPECT_EQ(Dump(Open(path).get()->RootFolder()), saved) << row.step;
        // No temporary is left behind.
        EXPECT_EQ(QDir(fDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.vkp"}) << row.step;
    }
    // No new edit is needed: the folder added before the first failure is still pending and is
    // written now.
    EXPECT_TRUE(file->AcceptChanges(false, true));
    EXPECT_TRUE(Dump(Open(path).get()->RootFolder()).contains(QLatin1String("New folder")));
}

TEST_F(PhraseFile, DamagedFilesAreBlockedAndNeverSavedOver)
{
    const QString good = fDir.file("good.vkp");
    MakeSample(good);
    const QByteArray bytes = fDir.read("good.vkp");
    // A sound archive with a correctly named entry, but locked with a different password. It shows
    // that a readable zip is not enough to count as a phrase file.
    TArchive otherKey;
    otherKey.SetPassword("not the phrase-file password");
    otherKey.Add("phrases.vkp", EncodeMainEntry(GenHeaderXML() + GenFooterXML()));
    struct Row {
        const char* what;
        QByteArray content;
    };
    // A zip archive keeps its directory at the end. Losing the last third or just the last five
    // bytes therefore makes it unreadable, although the start of the file is intact.
    const std::vector<Row> rows = {
        {"truncated", bytes.left(bytes.size() * 2 / 3)},
        {"cut directory", bytes.left(bytes.size() - 5)},
        {"foreign archive", otherKey.ToBytes()},
        {"zip header only", QByteArray("PK\x03\x04 not really")},
    };
    for (const Row& row : rows) {
        fDir.write("bad.vkp", row.content);
        // The dialog record grows over all rows, so each row compares with the count before its
        // own load: exactly one box per damaged file.
        const int boxes = int(fDialogs.Calls().size());
        TFilePtr file = Open(fDir.file("bad.vkp"));
        // The object is still created and usable; the damage is recorded as the block reason.
        EXPECT_EQ(file->BlockReason(), vdkbr::Unreadable) << row.what;
        EXPECT_TRUE(file->IsReadOnly()) << row.what;
        // The message names the file and the reason, and says it was left alone.
        EXPECT_TRUE(file->LastError().contains(Translator().TranslateStr(2854))) << row.what;
        EXPECT_TRUE(file->LastError().contains(fDir.file("bad.vkp"))) << row.what;
        EXPECT_TRUE(file->LastError().contains(Translator().TranslateStr(3810))) << row.what;
        EXPECT_EQ(file->RootFolder()->Count(), 0) << row.what;
        ASSERT_EQ(int(fDialogs.Calls().size()), boxes + 1) << row.what;
        EXPECT_EQ(fDialogs.Calls().last().Text, file->LastError()) << row.what;
        // Nothing the user does afterwards writes over it.
        file->BeginChanges(false);
        file->RootFolder()->Add(vdkdt::Folder, QStringLiteral("x"), QString(), true);
        // A blocked file takes the new folder into its tree but does not count itself as modified,
        // so no later save has anything to write.
        EXPECT_FALSE(file->Modified()) << row.what;
        // True here means that there was nothing to save, not that something was written. The byte
        // comparison at the end of the loop makes the difference visible.
        EXPECT_TRUE(file->AcceptChanges(true, true)) << row.what;
        file->EndChanges();
        // Released before the bytes are compared, so that a write during release would be noticed
        // too.
        file.reset();
        EXPECT_EQ(fDir.read("bad.vkp"), row.content) << row.what;
    }
}

TEST_F(PhraseFile, ABadDocumentBlocksWithReasonTwo)
{
    QString reported;
    // Plain XML that breaks off inside a closing tag. The damage is in the document and not in an
    // archive, which is why the block reason differs from that of the broken archives.
    fDir.write("bad.xml", QByteArray("<?xml version=\"1.0\"?>\r\n<phrases>\r\n<folder><description>x</descr"));
    TFilePtr file(new TVdkFile(&fRoot, nullptr, &fRoot, QString(), QString()));
    // Set before SetLocation, since the load and its error report happen inside that call.
    file->Events.OnXMLError = [&](TCustomVdkFile*, const QString& m) { reported = m; };
    file->SetLocation(fDir.file("bad.xml"), vdkft::Local, true);
    EXPECT_EQ(file->BlockReason(), vdkbr::BadDocument);
    EXPECT_FALSE(reported.isEmpty());
    EXPECT_EQ(file->RootFolder()->Count(), 0);
}

TEST_F(PhraseFile, BareXMLAndEmptyFilesLoad)
{
    // No archive around it, just the XML text. It gives a next id of 12 while its one folder
    // carries no id, so the number can have come from the document alone.
    const QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>9.0.84</min_ver>\r\n"
                           "<nextid>12</nextid>\r\n<folder><description>" + QByteArray("UGxhaW4=") +
                           "</description>\r\n</folder>\r\n</phrases>\r\n";
    fDir.write("bare.vkp", doc);
    TFilePtr bare = Open(fDir.file("bare.vkp"));
    EXPECT_EQ(bare->BlockReason(), vdkbr::NotBlocked);
    EXPECT_EQ(bare->RootFolder()->Count(), 1);
    // The stored value wins over what could be worked out from the nodes: one folder below the
    // root would otherwise lead to a much smaller number.
    EXPECT_EQ(bare->IDs().Next(), 12);

    fDir.write("empty.vkp", QByteArray());
    TFilePtr empty = Open(fDir.file("empty.vkp"));
    // A file of zero bytes counts as a library without content and stays writable, unlike one
    // whose bytes make no sense.
    EXPECT_EQ(empty->BlockReason(), vdkbr::NotBlocked);
    EXPECT_EQ(empty->RootFolder()->Count(), 0);
    EXPECT_FALSE(empty->IsReadOnly());
}

TEST_F(PhraseFile, NewerFormatOpensReadOnly)
{
    const QString path = fDir.file("list.vkp");
    MakeSample(path);
    // The version is written as one number: 9.0.84 corresponds to 9000084, so this is a program
    // one build older than the file. The same file opens normally once the program reaches
    // 9000084.
    fServices.Version = 9000083;
    TFilePtr file = Open(path);
    EXPECT_EQ(file->BlockReason(), vdkbr::NewerVersion);
    EXPECT_TRUE(file->IsReadOnly());
    EXPECT_EQ(file->RootFolder()->Count(), 2);  // the content is shown, only not writable
    fServices.Version = 9000084;
    EXPECT_EQ(Open(path)->BlockReason(), vdkbr::NotBlocked);
}

TEST_F(PhraseFile, ReadOnlyLocationKeepsChangesUnsaved)
{
    const QString path = fDir.file("list.vkp");
    MakeSample(path);
    TFilePtr file = Open(path);
    // Made read-only after the load, so the open file was writable when read and has to notice the
    // change at save time.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
    file->BeginChanges(false);
    file->RootFolder()->Add(vdkdt::Folder, QStringLiteral("more"), QString(), true);
    const QByteArray before = fDir.read("list.vkp");
    // Nothing is written, and the save says so: the changes are not lost silently.
    EXPECT_FALSE(file->AcceptChanges(false, true));
    EXPECT_TRUE(file->Modified());
    EXPECT_EQ(fDir.read("list.vkp"), before);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The program's drive went away: nothing can be written, and the save says so.
    fServices.DriveRemoved = true;
    EXPECT_FALSE(file->AcceptChanges(false, true));
    EXPECT_TRUE(file->Modified());
    fServices.DriveRemoved = false;
    // Both obstacles are gone, and the folder added before the first refusal is written in the
    // same edit session.
    EXPECT_TRUE(file->AcceptChanges(false, true));
    file->EndChanges();
}

TEST_F(PhraseFile, FilesOfKindsWithoutStorageStayModifiedWhenSaved)
{
    for (const int kind : {vdkft::SQL, vdkft::FTP, vdkft::Dropbox}) {
        TFilePtr file(new TVdkFile(&fRoot, nullptr, &fRoot, QString(), QString()));
        file->SetLocation(QStringLiteral("phrases"), kind, true);
        // Loading such a kind leaves the file blocked, and a blocked file ignores edits. The block
        // is lifted here so that the change counts and the save itself has to refuse.
        file->SetBlockWrite(vdkbr::NotBlocked);
        file->BeginChanges(false);
        file->RootFolder()->Add(vdkdt::Folder, QStringLiteral("more"), QString(), true);
        ASSERT_TRUE(file->Modified()) << kind;
        // Reporting success would clear the modified state and lose the change, so the refusal and
        // the remaining flag belong together.
        EXPECT_FALSE(file->AcceptChanges(false, true)) << kind;
        EXPECT_TRUE(file->Modified()) << kind;
        EXPECT_TRUE(file->LastError().contains(QLatin1String("not available yet"))) << kind;
        file->EndChanges();
    }
}

// The database a user names keeps its name; a folder alone gets the default file.
TEST_F(PhraseFile, DatabaseLocationKeepsTheNameTheUserTyped)
{
    // A name without an extension gets .vdksql, any given extension is kept, and a path ending in
    // a slash gets phrases.vdksql. "teamalias" has no path behind the server name and is left as
    // it is. The Windows path shows that the colon after a drive letter does no harm.
    const struct {
        const char* typed;
        const char* kept;
    } rows[] = {
        {"db.example:/srv/team/sales.vdksql", "db.example:/srv/team/sales.vdksql"},
        {"db.example:/srv/team/sales.fdb", "db.example:/srv/team/sales.fdb"},
        {"db.example:/srv/team/sales", "db.example:/srv/team/sales.vdksql"},
        {"db.example:/srv/team/", "db.example:/srv/team/phrases.vdksql"},
        {"/home/ann/phrases/mine", "/home/ann/phrases/mine.vdksql"},
        {"C:\\Data\\team.vdksql", "C:\\Data\\team.vdksql"},
        {"db.example:teamalias", "db.example:teamalias"},
    };
    for (const auto& row : rows) {
        TFilePtr file(new TVdkFile(&fRoot, nullptr, &fRoot, QString(), QString()));
        file->SetLocation(QString::fromLatin1(row.typed), vdkft::SQL, true);
        // Just the stored location is examined; no database has to be reachable for this.
        EXPECT_EQ(file->KindLocation(vdkft::SQL).toStdString(), row.kept) << row.typed;
    }
}

TEST_F(PhraseFile, EditSessionsAndAcceptChanges)
{
    const QString path = fDir.file("list.vkp");
    MakeSample(path);
    TFilePtr file = Open(path);
    int saves = 0;
    file->Events.OnStartSave = [&](TCustomVdkFile*) { ++saves; };
    // Sessions nest by counting: two calls give a count of 2, and each needs its own EndChanges.
    EXPECT_TRUE(file->BeginChanges(false));
    EXPECT_TRUE(file->BeginChanges(false));
    EXPECT_EQ(file->ChangeCount(), 2);
    file->EndChanges();
    file->EndChanges();
    // One call more than there were sessions. The count stays at 0 and does not become negative,
    // which would swallow the next BeginChanges.
    file->EndChanges();
    EXPECT_EQ(file->ChangeCount(), 0);
    // Not modified: nothing is written, also not with a sync of a local file whose file exists.
    EXPECT_TRUE(file->AcceptChanges(false, true));
    EXPECT_TRUE(file->AcceptChanges(true, true));
    EXPECT_EQ(saves, 0);
    // Done with no session open. The change still marks the file as modified, so tracking does not
    // depend on BeginChanges.
    file->RootFolder()->SetDescription(QStringLiteral("renamed"));
    EXPECT_TRUE(file->Modified());
    EXPECT_TRUE(file->AcceptChanges(false, true));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(Open(path)->RootFolder()->Description(), QStringLiteral("renamed"));
    // SkipSave skips one save and clears itself.
    file->SkipSave = true;
    // Reports success although nothing is written. A caller therefore cannot tell a skipped save
    // from a real one by the result.
    EXPECT_TRUE(file->Save());
    EXPECT_FALSE(file->SkipSave);
}

TEST_F(PhraseFile, SetModifiedIsIgnoredWhileBlocked)
{
    // The counters outlive the file: it still reports while it is freed.
    int fired = 0;
    int changes = 0;
    TFilePtr file(new TVdkFile(&fRoot, nullptr, &fRoot, QString(), QString()));
    file->Events.OnFileModified = [&](TCustomVdkFile*, bool) { ++fired; };
    file->SetBlockWrite(vdkbr::Unreadable);
    file->SetModified(true);
    EXPECT_FALSE(file->Modified());
    file->Events.OnWriteChanged = [&](TCustomVdkFile*, bool) { ++changes; };
    // Setting the reason that is already in force is no change, so the handler attached just
    // before must stay quiet.
    file->SetBlockWrite(vdkbr::Unreadable);
    EXPECT_EQ(changes, 0);
    file->SetBlockWrite(vdkbr::NotBlocked);
    file->SetModified(true);
    EXPECT_TRUE(file->Modified());
    // One event for two calls to SetModified: the call made while the file was blocked changed
    // nothing and announced nothing.
    EXPECT_EQ(fired, 1);
}

TEST_F(PhraseFile, LocationRules)
{
    const QString path = fDir.file("list.vkp");
    MakeSample(path);
    TFilePtr file = Open(path);
    int loads = 0;
    file->Events.OnStartLoad = [&](TCustomVdkFile*) { ++loads; };
    // The result is 1 for an accepted location, 0 for one that could not be used and 2 for a
    // duplicate. The current location is accepted without loading again, which would replace the
    // tree.
    EXPECT_EQ(file->SetLocation(path, vdkft::Local, true), 1);
    EXPECT_EQ(loads, 0);
    // The folder does not exist, so the move is refused before the old file is given up. The
    // reason is kept apart from the block reason, because the file itself is still in order.
    EXPECT_EQ(file->SetLocation(fDir.file("no/such/folder/x.vkp"), vdkft::Local, true), 0);
    EXPECT_EQ(file->LastFileError(), vdkbr::Unreadable);
    EXPECT_EQ(file->LocalLocation(), path);
    // Changes that cannot reach the old location keep the file there, with its tree.
    MakeSample(fDir.file("second.vkp"));
    file->BeginChanges(false);
    file->RootFolder()->Add(vdkdt::Folder, QStringLiteral("unsaved"), QString(), true);
    // Moving to another location first saves pending changes to the old one. With the save
    // failing, the move has to stop, or the unsaved folder would go with the old tree.
    SetSaveFaultHook([](TSaveStep s) { if (s == TSaveStep::Build) throw EVdkFileError("injected"); });
    EXPECT_EQ(file->SetLocation(fDir.file("second.vkp"), vdkft::Local, true), 0);
    SetSaveFaultHook(nullptr);
    EXPECT_EQ(file->LocalLocation(), path);
    EXPECT_TRUE(file->Modified());
    EXPECT_TRUE(Dump(file.get()->RootFolder()).contains(QLatin1String("unsaved")));
    // The same changes can be saved once the fault is gone, at the old location where the file
    // stayed.
    EXPECT_TRUE(file->AcceptChanges(false, true));
    file->EndChanges();
    // The question goes to a callback, which here says yes to every location. The move then ends
    // with 2 instead of loading the file.
    file->Events.IsDuplicateLocation = [](TCustomVdkFile*, const QString&, int) { return true; };
    EXPECT_EQ(file->SetLocation(fDir.file("other.vkp"), vdkft::Local, true), 2);
    file->Events.IsDuplicateLocation = nullptr;

    struct Row {
        const char* name;
        const char* stored;
    };
    // The extension is added when missing and recognised whatever its case, so "Phrases.VKP" does
    // not become "Phrases.VKP.vkp".
    for (const Row& row : {Row{"Phrases", "Phrases.vkp"}, Row{"Phrases.VKP", "Phrases.VKP"}}) {
        TFilePtr cloud(new TVdkFile(&fRoot, nullptr, &fRoot, QString(), QString()));
        cloud->SetLocation(QString::fromLatin1(row.name), vdkft::Dropbox, true);
        EXPECT_EQ(cloud->KindLocation(vdkft::Dropbox), QString::fromLatin1(row.stored));
        // Its transport is not built: the file says so instead of pretending.
        EXPECT_EQ(cloud->BlockReason(), vdkbr::NotLoaded);
        EXPECT_TRUE(cloud->LastError().contains(QLatin1String("not available yet")));
    }
}

TEST_F(PhraseFile, FilePassword)
{
    const QString path = fDir.file("list.vkp");
    const QString saved = MakeSample(path);
    TFilePtr file = Open(path);
    EXPECT_TRUE(file->Password().Ask(QString(), false));  // no password: nothing asked
    EXPECT_TRUE(fDialogs.Calls().isEmpty());
    // With both flags false there would be no occasion on which the password is asked for, so the
    // change is refused and nothing is stored.
    EXPECT_FALSE(file->Password().Change(QStringLiteral("pw"), false, false));  // a password nobody is asked for
    EXPECT_TRUE(file->Password().Stored().isEmpty());
    ASSERT_TRUE(file->Password().Change(QStringLiteral("Secret"), false, true));
    EXPECT_TRUE(file->Password().Enabled());
    EXPECT_FALSE(fDir.read("list.vkp").contains("Secret"));

    // Wrong, then right: the second prompt shows the warning.
    fDialogs.Script(TFakeDialogAnswer::Ok(QStringLiteral("secret")));
    // The first answer differs from the right password in one capital letter, so it also shows
    // that the comparison is case-sensitive.
    fDialogs.Script(TFakeDialogAnswer::Ok(QStringLiteral("Secret")));
    TFilePtr reopened(new TVdkFile(&fRoot, nullptr, &fRoot, QString(), QString()));
    // Has to be set before SetLocation, because the question is asked during the load.
    reopened->Password().AskModes.AskForPassword = true;
    reopened->SetLocation(path, vdkft::Local, true);
    EXPECT_EQ(reopened->BlockReason(), vdkbr::NotBlocked);
    EXPECT_EQ(Dump(reopened.get()->RootFolder()), saved);
    ASSERT_EQ(fDialogs.Calls().size(), 2);
    // The dialog's Checked value carries the warning: off at the first prompt, on after the wrong
    // answer.
    EXPECT_FALSE(fDialogs.Calls().at(0).Checked);
    EXPECT_TRUE(fDialogs.Calls().at(1).Checked);
    // A correct answer clears the request, so the same open file does not ask again.
    EXPECT_FALSE(reopened->Password().AskModes.AskForPassword);

    // Cancelled: blocked with reason 3 and nothing shown.
    bool failed = false;
    TFilePtr refused(new TVdkFile(&fRoot, nullptr, &fRoot, QString(), QString()));
    // The handler and the flag it sets are in place before the load, which fires it when no answer
    // is scripted.
    refused->Events.OnPasswordFailed = [&](TCustomVdkFile*) { failed = true; };
    refused->Password().AskModes.AskForPassword = true;
    refused->SetLocation(path, vdkft::Local, true);
    EXPECT_EQ(refused->BlockReason(), vdkbr::NoPassword);
    EXPECT_TRUE(failed);
    EXPECT_EQ(refused->RootFolder()->Count(), 0);
    // Entered later, the file loads.
    fDialogs.Script(TFakeDialogAnswer::Ok(QStringLiteral("Secret")));
    // The right password given later performs the load that was refused earlier; no second
    // SetLocation is needed.
    EXPECT_TRUE(refused->Password().Ask(QString(), false));
    EXPECT_EQ(refused->BlockReason(), vdkbr::NotBlocked);
    EXPECT_EQ(Dump(refused.get()->RootFolder()), saved);

    // A file that asks only on start is not asked on start when it does not ask then.
    TFilePtr onStart(new TVdkFile(&fRoot, nullptr, &fRoot, QString(), QString()));
    onStart->Password().AskModes = {true, true, false};
    // Earlier prompts are already in the record, so the check below compares with this count and
    // not with zero.
    const int asked = int(fDialogs.Calls().size());
    onStart->SetLocation(path, vdkft::Local, true);
    EXPECT_EQ(int(fDialogs.Calls().size()), asked);
    EXPECT_EQ(onStart->BlockReason(), vdkbr::NotBlocked);

    // Removing it through the dialog's check box saves without password and says so.
    TFakeDialogAnswer reset = TFakeDialogAnswer::Ok(QStringLiteral("Secret"));
    reset.SecondChecked = true;
    fDialogs.Script(reset);
    // A second answer is needed because removing the password ends with a message box of its own.
    fDialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrOk));
    EXPECT_TRUE(onStart->Password().Ask(QString(), true));
    EXPECT_TRUE(onStart->Password().Stored().isEmpty());
    EXPECT_EQ(fDialogs.Calls().last().Text, Translator().TranslateStr(1918));
    EXPECT_TRUE(Open(path)->Password().Stored().isEmpty());
}

TEST_F(PhraseFile, FailedPasswordSaveRestoresThePreviousState)
{
    const QString path = fDir.file("list.vkp");
    MakeSample(path);
    TFilePtr file = Open(path);
    // Throws at whichever step comes first, so the save cannot get anywhere.
    SetSaveFaultHook([](TSaveStep) { throw EVdkFileError("injected"); });
    EXPECT_FALSE(file->Password().Change(QStringLiteral("pw"), true, true));
    SetSaveFaultHook(nullptr);
    EXPECT_TRUE(file->Password().Stored().isEmpty());
    // Changing the password sets the on-start flag along with it, and a failed save must take back
    // both. Otherwise the open file would disagree with the one on disk.
    EXPECT_FALSE(file->Password().OnStart());
}

TEST_F(PhraseFile, ModifiedSavesMakeBackupsAndRestoreWorks)
{
    fServices.Backup.BackupCount = 3;
    const QString path = fDir.file("My Phrases.vkp");
    const QString first = MakeSample(path);
    TFilePtr file = Open(path);
    file->BeginChanges(false);
    file->RootFolder()->Add(vdkdt::Folder, QStringLiteral("second"), QString(), true);
    ASSERT_TRUE(file->AcceptChanges(false, true));
    // One backup results from this modified save, and it holds the content from before the save.
    // That is why restoring it brings back the first tree, without the folder "second".
    const std::vector<TBackupFile> backups = file->Backups().List();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(backups.front().FileName.startsWith(QStringLiteral("My Phrases_WG_")));
    EXPECT_TRUE(file->Backups().Folder().contains(QStringLiteral("/VondraskellinBackup/My Phrases_")));
    // A backup holds the same private text as the file and needs the same narrow permissions.
    EXPECT_EQ(ModeOf(QDir(file->Backups().Folder()).filePath(backups.front().FileName)), 0600u);

    // A name that climbs out of the backup folder is refused, even though it ends in the name of a
    // real kind of file.
    EXPECT_FALSE(file->Backups().Restore(QStringLiteral("../../My Phrases.vkp")));
    EXPECT_TRUE(file->Backups().Restore(backups.front().FileName));
    EXPECT_EQ(Dump(file.get()->RootFolder()), first);
    file->EndChanges();
}

// Backups that cannot be written (their folder on a full disk or not to be
// made) never hold up the save: they are said without a window, once a save.
TEST_F(PhraseFile, ABackupThatCannotBeWrittenNeverHoldsUpTheSave)
{
    fServices.Backup.BackupCount = 3;
    // An ordinary file takes the place of a folder in the backup path. No folder can be created
    // below it, so each attempt at a backup fails without any change of permissions.
    fDir.write(QStringLiteral("blocked"), "a file where the backup folder would go");
    fServices.Backup.BackupPath = fDir.file("blocked/backups/");
    const QString path = fDir.file("other disk.vkp");
    MakeSample(path);
    TFilePtr file = Open(path);
    QStringList told;
    file->Events.OnBackupFailed = [&](TCustomVdkFile*, const QString& why) { told << why; };
    file->BeginChanges(false);
    file->RootFolder()->Add(vdkdt::Folder, QStringLiteral("second"), QString(), true);
    // The save has to succeed although the backup failed. The user's current text matters more
    // than the copy of the old one.
    ASSERT_TRUE(file->AcceptChanges(false, true)) << file->LastError().toStdString();
    file->EndChanges();
    EXPECT_TRUE(fDialogs.Calls().isEmpty()) << fDialogs.Calls().last().Text.toStdString();
    // One report for this save, delivered through the event and not through a dialog.
    ASSERT_EQ(told.size(), 1);
    // The message is a template; the part before its first placeholder is fixed and can be
    // compared without knowing the system's error text.
    EXPECT_TRUE(told[0].startsWith(Translator().TranslateStr(2991).section(QLatin1String("%s"), 0, 0))) << told[0].toStdString();
    EXPECT_TRUE(Dump(Open(path)->RootFolder()).contains(QStringLiteral("second")));
}

TEST_F(PhraseFile, SavedFileOpensIn7z)
{
    // An independent program reads the archive here, so an error made the same way in writing and
    // in reading would still be noticed.
    const QString sevenZip = QStandardPaths::findExecutable(QStringLiteral("7z"));
    if (sevenZip.isEmpty())
        GTEST_SKIP() << "7z not installed";
    const QString path = fDir.file("list.vkp");
    MakeSample(path);
    QProcess p;
    // The switch -so sends the entry to standard output, so nothing is unpacked to disk. The
    // password follows -p without a space, as 7z expects.
    p.start(sevenZip, {"x", "-so", "-p" + vdk::BuiltInKey(TBuiltInKey::PhraseFilePassword), path, "phrases.vkp"});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0);
    const QByteArray entry = p.readAllStandardOutput();
    // The document is stored as UTF-16, and these two bytes are the little-endian byte order mark.
    ASSERT_TRUE(entry.startsWith("\xFF\xFE"));
    // Skips the two bytes of the mark and halves the rest, since the length counts characters of
    // two bytes: 102 bytes would give 50. The units are read in the machine's own byte order.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(entry.constData() + 2), (entry.size() - 2) / 2);
    EXPECT_TRUE(text.startsWith(GenHeaderXML())) << text.left(200).toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("<nextid>")));
    EXPECT_TRUE(text.contains(QLatin1String("<pwddate>")));
    EXPECT_TRUE(text.endsWith(GenFooterXML()));
}

TEST_F(PhraseFile, PhrasesKeepTheirPictureAndDocumentEntries)
{
    vdkdata::RegisterPhraseClasses();
    const QString path = fDir.file("pictures.vkp");
    const QByteArray picture("\x89PNG\r\n\x1a\n fake picture bytes");
    const QByteArray document(3000, 'd');
    // Casts without a check, which is sound because the phrase classes were registered at the top
    // of the test.
    auto addPhrase = [](TCustomVdkFile* file, const char* name) {
        return static_cast<TVdkPhrase*>(file->RootFolder()->Add(vdkdt::Phrase, QString::fromLatin1(name), QString(), true));
    };
    {
        TFilePtr file = Open(path);
        file->BeginChanges(false);
        // The phrases get a picture, a document and plain text respectively, so each kind of
        // content is saved once and can be told apart in the archive.
        addPhrase(file.get(), "logo")->SetDataStream(QString(), QString(), QString(), &picture, nullptr,
                                                     QStringLiteral(".png"), QString());
        addPhrase(file.get(), "doc")->SetDataStream(QString(), QString(), QString(), nullptr, &document, QString(),
                                                    QString());
        addPhrase(file.get(), "text")->SetDataStream(QStringLiteral("text \u00e9"), QString(), QString(), nullptr,
                                                     nullptr, QString(), QString());
        ASSERT_TRUE(file->AcceptChanges(false, true)) << file->LastError().toStdString();
        file->EndChanges();
    }
    TFilePtr again = Open(path);
    ASSERT_EQ(again->RootFolder()->Count(), 3);
    EXPECT_EQ(static_cast<TVdkPhrase*>(again->RootFolder()->Child(0))->GraphicStream(), picture);
    EXPECT_EQ(static_cast<TVdkPhrase*>(again->RootFolder()->Child(2))->PlainText(), QStringLiteral("text \u00e9"));
    EXPECT_FALSE(again->LoadedWithErrors());
    // The entries sit beside the password entry and the document, which comes last.
    TOpenedPhraseArchive opened = OpenPhraseArchive(fDir.read("pictures.vkp"));
    const QList<QByteArray> names = opened.Archive.EntryNames();
    // Two entries for the content of "logo" and "doc", between the password entry and the main
    // document. The phrase with plain text has none, as its text goes into the document.
    ASSERT_EQ(names.size(), 4);
    EXPECT_EQ(names.first(), QByteArray("pwd.xml"));
    EXPECT_EQ(names.last(), QByteArray("phrases.vkp"));
    // Index 2 follows from the order of the phrases: the picture of "logo" comes at 1, then the
    // document of "doc".
    EXPECT_EQ(opened.Archive.Read(names.at(2)), document);
}

TEST_F(PhraseFile, FetchedContentIsCachedAndShownWhenTheLocationCannotBeReached)
{
    fServices.DataFolder = fDir.file("data");
    const QString saved = MakeSample(fDir.file("source.vkp"));
    const QByteArray fetched = fDir.read("source.vkp");
    // The ending .invalid is reserved and never resolves, so no test run can reach a real server
    // by this address.
    const QString url = QStringLiteral("http://example.invalid/lists/team.vkp");

    TFilePtr file(new TVdkFile(&fRoot, nullptr, &fRoot, QString(), QString()));
    file->SetLocation(url, vdkft::URL, true);
    // Nothing fetched and nothing cached yet.
    EXPECT_EQ(file->BlockReason(), vdkbr::NotLoaded);
    EXPECT_EQ(file->RootFolder()->Count(), 0);

    // The test supplies the downloaded bytes itself. The load takes them as if they had arrived
    // and writes the cache copy as well.
    ASSERT_TRUE(file->LoadFromURLStream(fetched, true));
    EXPECT_EQ(file->BlockReason(), vdkbr::NotBlocked);
    EXPECT_TRUE(file->IsReadOnly());  // URL files are read-only
    EXPECT_EQ(Dump(file.get()->RootFolder()), saved);
    // The name ends in the file name from the address, with a separate part between the prefix and
    // that ending.
    const QString cache = file->GetCacheFileName();
    EXPECT_TRUE(QFileInfo(cache).fileName().startsWith(QStringLiteral("HTTP_Cache_")));
    EXPECT_TRUE(QFileInfo(cache).fileName().endsWith(QStringLiteral("_team.vkp")));
    EXPECT_EQ(ModeOf(cache), 0600u);

    // Later the location does not answer: the cache copy is shown.
    TFilePtr later(new TVdkFile(&fRoot, nullptr, &fRoot, QString(), QString()));
    // A new object with the same address and no content supplied. It has to find the cache copy
    // from the address alone.
    later->SetLocation(url, vdkft::URL, true);
    EXPECT_TRUE(later->CacheLoaded());
    EXPECT_EQ(Dump(later.get()->RootFolder()), saved);
    EXPECT_EQ(later->GetCurrentFile(true), cache);
    // Taken out of the library, the file takes its cache copy with it. (The
    // fake root does not list its files, so the test still owns the object.)
    EXPECT_TRUE(later->RootFolder()->Delete(false));
    EXPECT_FALSE(QFileInfo::exists(cache));

    // Without caching there is no copy to fall back on.
    TFilePtr noCache(new TVdkFile(&fRoot, nullptr, &fRoot, QString(), QString()));
    // Feeds the settings in as tags, the way they come from a stored library. The cache name
    // exists by default and becomes empty when caching is switched off, so no copy can be looked
    // for.
    noCache->RootFolder()->OnDataTag(QStringLiteral("type"), QStringLiteral("2"));
    noCache->RootFolder()->OnDataTag(QStringLiteral("url"), EncodeXMLValue(url));
    EXPECT_FALSE(noCache->GetCacheFileName().isEmpty());
    noCache->RootFolder()->OnDataTag(QStringLiteral("docache"), QStringLiteral("False"));
    EXPECT_TRUE(noCache->GetCacheFileName().isEmpty());
}

TEST_F(PhraseFile, ANewerDocumentDuringAnImportStopsWithAMessage)
{
    // Demands version 99.0.1, which is above that of any file written in these tests, and contains
    // one folder whose absence or presence shows how far reading went.
    const QByteArray doc = "<?xml version=\"1.0\"?>\r\n<phrases>\r\n<min_ver>99.0.1</min_ver>\r\n"
                           "<folder><description>UGxhaW4=</description>\r\n</folder>\r\n</phrases>\r\n";
    fDir.write("newer.vkp", doc);
    // A flag for the whole process, so it is set around this single load and cleared before any
    // check can leave the test.
    vdkdata::DataFlags().Importing = true;
    TFilePtr file = Open(fDir.file("newer.vkp"));
    vdkdata::DataFlags().Importing = false;
    ASSERT_FALSE(fDialogs.Calls().isEmpty());
    EXPECT_EQ(fDialogs.Calls().last().Caption, Translator().TranslateStr(823));
    EXPECT_TRUE(fDialogs.Calls().last().Text.contains(QLatin1String("99.0.1")));
    EXPECT_EQ(file->RootFolder()->Count(), 0);  // nothing after the version was read

    // Opened, not imported: read-only, content shown.
    TFilePtr opened = Open(fDir.file("newer.vkp"));
    EXPECT_EQ(opened->BlockReason(), vdkbr::NewerVersion);
    // The same bytes give one folder here and none during the import. Opening can show content it
    // may not write, while an import would carry it over into another library.
    EXPECT_EQ(opened->RootFolder()->Count(), 1);
}

TEST_F(PhraseFile, AFileLoadedWithErrorsIsNotSavedOverWithoutConsent)
{
    const QString path = fDir.file("list.vkp");
    MakeSample(path);
    const QByteArray before = fDir.read("list.vkp");
    TFilePtr file = Open(path);
    // The setter is reached through the base class. Marking the file by hand avoids having to
    // build a document with exactly the right damage.
    static_cast<TPhraseFileSide*>(file.get())->SetLoadedWithErrors(true);
    file->BeginChanges(false);
    file->RootFolder()->Add(vdkdt::Folder, QStringLiteral("more"), QString(), true);
    EXPECT_FALSE(file->AcceptChanges(false, true));
    EXPECT_TRUE(file->Modified());
    EXPECT_EQ(fDir.read("list.vkp"), before);
    // Stands for the user's consent. Without it the save is refused, because writing would drop
    // whatever could not be read.
    file->OverwriteConfirmed = true;
    EXPECT_TRUE(file->AcceptChanges(false, true));
    // The stored file now matches the tree in memory, so the warning has served its purpose and
    // later saves need no consent.
    EXPECT_FALSE(file->LoadedWithErrors());
    file->EndChanges();
}

// A file of folders nested a hundred thousand deep loads in time linear in its
// size and without a stack as deep as the tree; it is freed the same way.
TEST_F(PhraseFile, DeeplyNestedFoldersLoad)
{
    constexpr int kDepth = 200000;
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>9.0.84</min_ver>\r\n";
    doc.reserve(kDepth * 48);
    // All opening tags come first and all closing tags after them, so each folder is the single
    // child of the one before.
    for (int i = 0; i < kDepth; ++i)
        doc += "<folder><description>RA==</description>\r\n";
    for (int i = 0; i < kDepth; ++i)
        doc += "</folder>\r\n";
    doc += "</phrases>\r\n";
    fDir.write("deep.vkp", doc);
    QElapsedTimer timer;
    // Started after the document is written, so building it is not counted. The block below ends
    // with the release of the tree, which is included in the time.
    timer.start();
    {
        TFilePtr file = Open(fDir.file("deep.vkp"));
        EXPECT_EQ(file->BlockReason(), vdkbr::NotBlocked);
        int depth = 0;
        // Goes down one child at a time in a loop. A recursive walk would need a stack frame for
        // each of the 200,000 levels.
        for (TCustomVdkFolder* f = file->RootFolder(); f && f->Count() > 0; f = f->Child(0)->AsFolder())
            ++depth;
        EXPECT_EQ(depth, kDepth);
    }
    // About 7 s of CPU here; anything growing with the square of the depth
    // would take hours, so the bound leaves room for a loaded machine.
    EXPECT_LT(timer.elapsed(), 90000);
}

// A small file whose document inflates past the limit is refused with the
// limit named, before that much memory is taken; the limit is a setting.
TEST_F(PhraseFile, DocumentPastTheSizeLimitIsRefused)
{
    QString body;
    body.reserve(3 << 20);
    // Each line has 70 characters, so 20,000 of them make 1.4 million. That is over the limit of
    // 1,048,576 set below and well under the later one of 8 MB. Being identical, the lines
    // compress to very little.
    for (int i = 0; i < 20000; ++i)
        body += QStringLiteral("<folder><description>QUFBQUFBQUFBQUFBQUFBQQ==</description></folder>\r\n");
    TArchive bomb;
    BeginPhraseArchive(bomb, QByteArray(), TPasswordEntry());
    FinishPhraseArchive(bomb, GenHeaderXML() + body + GenFooterXML());
    fDir.write("bomb.vkp", bomb.ToBytes());
    // Makes sure that the file itself is below the limit, so the refusal can come from the
    // unpacked size alone.
    ASSERT_LT(fDir.read("bomb.vkp").size(), 1 << 20);

    // A destructor puts the default back, so the limit is restored even when an ASSERT leaves the
    // test early.
    struct Reset {
        ~Reset() { vdkpf::SetMaxDocumentBytes(vdkpf::DefaultMaxDocumentBytes); }
    } reset;
    vdkpf::SetMaxDocumentBytes(1 << 20);
    const int boxes = int(fDialogs.Calls().size());
    {
        TFilePtr file = Open(fDir.file("bomb.vkp"));
        EXPECT_EQ(file->BlockReason(), vdkbr::Unreadable);
        EXPECT_EQ(file->RootFolder()->Count(), 0);
        ASSERT_EQ(int(fDialogs.Calls().size()), boxes + 1);
        EXPECT_TRUE(fDialogs.Calls().last().Text.contains(fDir.file("bomb.vkp")));
        EXPECT_TRUE(fDialogs.Calls().last().Text.contains(QLatin1String("more than 1 MB")))
            << fDialogs.Calls().last().Text.toStdString();
    }
    // The same bytes load once the limit allows them, which shows that the size was the sole
    // reason for the refusal.
    vdkpf::SetMaxDocumentBytes(8 << 20);
    TFilePtr file = Open(fDir.file("bomb.vkp"));
    EXPECT_EQ(file->BlockReason(), vdkbr::NotBlocked);
    EXPECT_EQ(file->RootFolder()->Count(), 20000);
}

// Saving a file reached through a symbolic link (as one linked into a synced
// folder) replaces the file the link points to and leaves the link; the
// temporary a killed save left beside a file is gone at the next load.
// A check of the stored copy that started before the program's own save can
// answer with the stamp from before it: that is no change by another program,
// and the file is not loaded again under the nodes the program holds.
TEST_F(PhraseFile, OwnSaveDuringAStoredCopyCheckLoadsNothingAgain)
{
    const QString path = fDir.file("own.vkp");
    MakeSample(path);
    TFilePtr file = Open(path);
    int freed = 0;
    // Loading a file again frees the nodes it held. A count of zero therefore proves that no
    // reload took place behind the caller's back.
    fRoot.Events().OnFreeData = [&](TCustomVdkData*) { ++freed; };
    for (int round = 0; round < 30; ++round) {
        // Started just before the save, so the check may look at the file before or after it is
        // replaced. Thirty rounds give both orders a chance to occur.
        file->StartFileCheck();
        ASSERT_TRUE(file->BeginChanges(false));
        file->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Round %1").arg(round), QString(), true);
        ASSERT_TRUE(file->AcceptChanges(false, true)) << file->LastError().toStdString();
        file->EndChanges();
        // Waits for the check to finish before the next round, so checks do not overlap and a late
        // answer cannot fall into another round.
        ASSERT_TRUE(vdktest::waitFor([&] { return file->FileCheckCompleted(); })) << round;
    }
    // Taken off before other files are opened and released on the same root, since their nodes
    // would be counted too, and before the counter goes out of scope.
    fRoot.Events().OnFreeData = nullptr;
    EXPECT_EQ(freed, 0);
    // Two top-level folders from the sample and one for each of the thirty rounds; "Formal" is one
    // level down and not counted.
    EXPECT_EQ(file->RootFolder()->Count(), 32);
    // A change by another program is still loaded.
    {
        TFilePtr other = Open(path);
        ASSERT_TRUE(other->BeginChanges(false));
        other->RootFolder()->Add(vdkdt::Folder, QStringLiteral("From elsewhere"), QString(), true);
        ASSERT_TRUE(other->AcceptChanges(false, true));
        other->EndChanges();
    }
    QFile touched(path);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    // Moves the modification time a minute ahead, so the stamp differs clearly even if both saves
    // fell within the clock's resolution.
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
    touched.close();
    file->StartFileCheck();
    // The reload follows the finished check, so the count is awaited together with it: 32 folders
    // and the one from the other object.
    EXPECT_TRUE(vdktest::waitFor([&] { return file->FileCheckCompleted() && file->RootFolder()->Count() == 33; })) << file->RootFolder()->Count();
}

TEST_F(PhraseFile, SaveThroughALinkAndLeftoversOfAKilledSave)
{
    ASSERT_TRUE(QDir().mkpath(fDir.file("synced")));
    const QString target = fDir.file("synced/real.vkp");
    MakeSample(target);
    const QString link = fDir.file("link.vkp");
    // A relative target is resolved from the folder of the link, so this points to synced/real.vkp
    // below the temporary folder.
    ASSERT_TRUE(QFile::link(QStringLiteral("synced/real.vkp"), link));
    {
        TFilePtr file = Open(link);
        ASSERT_EQ(file->BlockReason(), vdkbr::NotBlocked);
        ASSERT_TRUE(file->BeginChanges(false));
        file->RootFolder()->SetDescription(QStringLiteral("through the link"));
        EXPECT_TRUE(file->AcceptChanges(false, true)) << file->LastError().toStdString();
        file->EndChanges();
    }
    // Renaming a new file over the link's own path would turn it into an ordinary file and cut the
    // connection to the synced folder.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Open(target)->RootFolder()->Description(), QStringLiteral("through the link"));
    EXPECT_TRUE(QDir(fDir.file("synced")).entryList(QDir::Files | QDir::Hidden).contains("real.vkp"));
    // The single match is the link itself; a temporary written beside it instead of beside the
    // target would be a second one.
    EXPECT_EQ(QDir(fDir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).filter("link").size(), 1);

    // The name of a leftover is a dot, the file's name, another dot and six more characters. The
    // next file has seven characters at the end and the third belongs to a different file, so both
    // must survive the clean-up.
    fDir.write("synced/.real.vkp.Ab12Cd", QByteArray("half a save"));
    fDir.write("synced/.real.vkp.notours", QByteArray("something else"));
    fDir.write("synced/.other.vkp.Ab12Cd", QByteArray("another file's"));
    // Opened through the link, yet the clean-up has to work in the folder of the target, because
    // that is where saves put their temporaries.
    TFilePtr again = Open(link);
    EXPECT_EQ(again->RootFolder()->Description(), QStringLiteral("through the link"));
    EXPECT_FALSE(QFile::exists(fDir.file("synced/.real.vkp.Ab12Cd")));
    EXPECT_TRUE(QFile::exists(fDir.file("synced/.real.vkp.notours")));
    EXPECT_TRUE(QFile::exists(fDir.file("synced/.other.vkp.Ab12Cd")));
}

// The start and expiry dates live in the file's header: each is written only
// when set, so a file that never had them is written as before, and read back
// as it was written, the time of day included.
TEST_F(PhraseFile, StartAndExpiryDatesRoundTripThroughTheHeader)
{
    // Dates are day numbers with the time as a fraction, so 46200.75 is six in the evening, and 0
    // means not set. The rows cover neither date, each one alone and both together.
    const struct {
        TDateTime start, expire;
    } rows[] = {{0, 0}, {46000, 0}, {0, 46200.75}, {46000.5, 46200}};
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.start << " " << row.expire);
        // Each row gets a file of its own, so dates from an earlier row cannot be taken for those
        // of the current one.
        const QString path = fDir.file(QStringLiteral("dates%1.vkp").arg(n++));
        {
            TFilePtr file = Open(path);
            ASSERT_TRUE(file->BeginChanges(false));
            file->RootFolder()->Add(vdkdt::Folder, QStringLiteral("Mail"), QString(), true);
            file->SetStartDate(row.start);
            file->SetExpireDate(row.expire);
            ASSERT_TRUE(file->AcceptChanges(false, true)) << file->LastError().toStdString();
            file->EndChanges();
        }
        const QByteArray bytes = OpenPhraseArchive(ReadFileShared(path)).Document;
        // The first two bytes are the byte order mark and each character takes two more, hence the
        // offset and the halved length.
        const QString document = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                                     (bytes.size() - 2) / 2);
        // Looks at the stored text itself, since reading back 0 would not tell a missing tag from
        // one written with a zero.
        EXPECT_EQ(document.contains(QLatin1String("<sd>")), row.start != 0);
        EXPECT_EQ(document.contains(QLatin1String("<ed>")), row.expire != 0);
        TFilePtr again = Open(path);
        EXPECT_EQ(again->BlockReason(), vdkbr::NotBlocked);
        // Compared exactly, without a tolerance: halves and quarters have an exact binary form, so
        // any difference comes from the way the date is written or read.
        EXPECT_EQ(again->StartDate(), row.start);
        EXPECT_EQ(again->ExpireDate(), row.expire);
        // Setting the dates counts as a change when the user does it, but not when they come from
        // the header during a load.
        EXPECT_FALSE(again->Modified());
    }
}
