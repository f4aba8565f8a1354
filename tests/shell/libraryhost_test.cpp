/*
 * Runs the library host on real phrase files in a temporary folder and checks what reaches
 * config.xml and what comes back from it. A TStart stands for one start of the program: the host
 * is attached to the configuration, loading the configuration brings in the stored list, Open
 * turns it into files under the root, and a save sends the changed files and the list back to
 * disk. Program folders are shared by the whole process, so each test redirects them before it
 * builds a start. Fake dialogs answer or count the questions asked on the way.
 */
#include "shell/LibraryHost.h"

#include "controls/FakeDialogService.h"
#include "shell/FileQuestionDialogs.h"
#include "core/ProgramFolders.h"
#include "core/XMLConfigFile.h"
#include "data/VdkPhrase.h"
#include "shell/ConfigFile.h"
#include "storage/CustomVdkFile.h"
#include "storage/ExtendedFile.h"
#include "storage/VdkMainFile.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

const vdkdata::TUserIdentity kUser{QStringLiteral("ann"), {}, {}};

// One start of the program as far as the library is concerned: settings, the
// configuration file, the library root and its host.
struct TStart {
    // config is built from settings and host from root, so the members must stay in this order.
    // Destruction runs backwards, which ends the host before the root it works on.
    TVdkSettings settings;
    TConfigFile config{settings};
    TVdkMainFile root{kUser};
    TLibraryHost host{root};

    explicit TStart(const vdktest::TempDir& dir)
    {
        // Two starts over the same TempDir share this folder, which is how a second start finds
        // the config.xml the first one wrote.
        config.UserDataFolder = dir.file(QStringLiteral("user"));
        config.ComputerId = QStringLiteral("a1b2c3d4");
        config.ResetKeysHeld = [] { return false; };
        // Attached here so that the host is already connected whenever a test calls
        // LoadConfiguration.
        host.Attach(config);
    }
    // Searches by exact location and gives null when no file matches. The inner call needs its
    // vdk:: prefix, because this member of the same name would hide the namespace function.
    TCustomVdkFile* FileAt(const QString& path)
    {
        for (TCustomVdkData* data : root.FileList())
            if (auto* f = vdk::FileAt(data); f && f->LocalLocation() == path)
                return f;
        return nullptr;
    }
};

// The program's folders pointed at the test's own for its lifetime.
struct TFolders {
    // Taken by the member initialiser, thus before the constructor body changes anything; the
    // destructor depends on this copy being the untouched one.
    TProgramFolders saved = vdk::ProgramFolders();
    explicit TFolders(const vdktest::TempDir& dir)
    {
        TProgramFolders folders = saved;
        // The other folders keep their saved values; the documents folder alone moves into the
        // test's tree.
        folders.DocumentsDataFolder = dir.file(QStringLiteral("docs/"));
        vdk::SetProgramFolders(folders);
    }
    ~TFolders() { vdk::SetProgramFolders(saved); }
};

// Adds an empty file entry first and gives it its place afterwards. Where the path already exists,
// SetLocation also brings in the content: the damaged file is blocked, and the last test's reader
// finds its phrase, with no further call.
TCustomVdkFile* OpenFile(TVdkMainFile& root, const QString& path)
{
    auto* file = vdk::FileAt(root.Add(vdkdt::File, QStringLiteral("Work"), QString(), false));
    file->SetLocation(path, vdkft::Local, true);
    return file;
}

// ASSERT_NE needs a function returning void and leaves just this helper. After a failed insertion
// the test is marked as failed, but the caller carries on.
void AddPhrase(TCustomVdkFile* file, const QString& autotext, const QString& text)
{
    auto* phrase = static_cast<TVdkPhrase*>(file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, autotext, QString(), true));
    ASSERT_NE(phrase, nullptr) << autotext.toStdString();
    phrase->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
    phrase->SetAutotext(autotext);
}

// value(0) yields null for an empty result, and the cast passes null on, so an unknown autotext
// gives an empty string. A phrase with no text looks the same; with several hits the first one
// counts.
QString PhraseText(TVdkMainFile& root, const QString& autotext)
{
    QList<TVdkData*> found;
    root.FindAutotext(autotext, found);
    auto* phrase = dynamic_cast<TVdkPhrase*>(found.value(0));
    return phrase ? phrase->PlainText() : QString();
}

TEST(LibraryHost, TheListOfOpenFilesGoesThroughTheConfigurationAndTheFilesLoadAgain)
{
    vdktest::TempDir dir;
    TFolders folders(dir);
    TFakeDialogService dialogs;
    TFileQuestionDialogs questions;
    // Plain-value mode must carry markup characters and non-ASCII in a location.
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("R&D <ü>"))));
    const QString path = dir.file(QStringLiteral("R&D <ü>/work.vkp"));
    QString firstList;
    {
        // The block ends the first start before the second is built, so the second can take its
        // files from disk alone and not from objects still in memory.
        TStart first(dir);
        first.config.LoadConfiguration(true);
        EXPECT_FALSE(first.host.ListOwned()) << "no configuration yet";
        // With no stored list, Open makes the default file and from then on the host owns the
        // list, which is why ListOwned changes between the two checks.
        first.host.Open();
        ASSERT_TRUE(first.host.ListOwned());
        EXPECT_EQ(first.root.FilesCount(), 1) << "the default main phrase file";
        TCustomVdkFile* work = OpenFile(first.root, path);
        AddPhrase(work, QStringLiteral("brb"), QStringLiteral("Be right back & ü"));
        // Set before the save, so that the file on disk needs the password and the second start
        // has to ask for it.
        ASSERT_TRUE(work->Password().Change(QStringLiteral("secret"), true, false)) << "asked for at start";
        EXPECT_TRUE(first.host.SaveModifiedFiles(false));
        firstList = first.host.ListXML();
        ASSERT_TRUE(first.config.SaveConfiguration());
    }
    TStart second(dir);
    // Queued before the files are opened, since the question comes up while they load.
    dialogs.Script(TFakeDialogAnswer::Ok(QStringLiteral("secret")));
    second.config.LoadConfiguration(true);
    second.host.Open();
    EXPECT_TRUE(second.host.ListOwned()) << second.config.DataXml().toStdString();
    EXPECT_EQ(second.root.FilesCount(), 2);
    // Special files are not part of FilesCount: it reports two, the default file and work.vkp,
    // although these three exist as well.
    for (int kind : {vdkext::Clipboard, vdkext::AutoCorrect, vdkext::LastUsed})
        EXPECT_NE(second.root.SpecialFile(kind), nullptr) << kind;
    ASSERT_NE(second.FileAt(path), nullptr) << second.host.ListXML().toStdString();
    EXPECT_EQ(PhraseText(second.root, QStringLiteral("brb")), QStringLiteral("Be right back & ü"));
    // The same files, in whatever order the special files come back.
    const auto lines = [](const QString& xml) {
        // Sorting the lines makes the comparison ignore order but not content: a missing, added or
        // changed line still differs.
        QStringList list = xml.split(QStringLiteral("\r\n"));
        list.sort();
        return list.join(QLatin1Char('\n')).toStdString();
    };
    EXPECT_EQ(lines(second.host.ListXML()), lines(firstList));
    ASSERT_EQ(dialogs.Calls().size(), 1) << "the password of the file that asks at start";
    EXPECT_EQ(dialogs.UnansweredCount(), 0);

    // A reload of the configuration (one setting changed) keeps unsaved phrases.
    TCustomVdkFile* work = second.FileAt(path);
    AddPhrase(work, QStringLiteral("ttyl"), QStringLiteral("Talk to you later"));
    second.config.LoadConfiguration(false);
    // Compares objects, not paths: a reload that dropped the file and read it again would lose the
    // unsaved phrase.
    EXPECT_EQ(second.FileAt(path), work);
    EXPECT_TRUE(work->Modified());
    EXPECT_EQ(PhraseText(second.root, QStringLiteral("ttyl")), QStringLiteral("Talk to you later"));
}

TEST(LibraryHost, SpecialFilesSwitchedThroughTheSettingsAreMadeAndRemoved)
{
    vdktest::TempDir dir;
    TFolders folders(dir);
    TFakeDialogService dialogs;
    TFileQuestionDialogs questions;
    TStart start(dir);
    // The settings need the host before a special file is switched, because their switches act on
    // the library through it.
    start.settings.SetSpecialFiles(&start.host);
    start.host.Open();
    const QString lastUsedFile = vdkext::SpecialFileLocation(vdkext::LastUsed);
    ASSERT_TRUE(start.settings.DoLastUsed()) << "a first start has the last used phrases";
    auto* lastUsed = vdk::FileAt(start.root.SpecialFile(vdkext::LastUsed));
    ASSERT_NE(lastUsed, nullptr);
    // Marked by hand so that SaveModifiedFiles writes it. The file must be on disk here, or the
    // check for its removal at the end would prove nothing.
    lastUsed->SetModified(true);
    ASSERT_TRUE(start.host.SaveModifiedFiles(false));
    ASSERT_TRUE(QFile::exists(lastUsedFile));

    struct Row {
        const char* what;
        std::function<void(bool)> set;
        std::function<bool()> get;
        int kind;
        const char* element;
    };
    TVdkSettings& s = start.settings;
    const Row rows[] = {
        {"last sentences on", [&](bool v) { s.SetDoLastSentence(v); }, [&] { return s.DoLastSentence(); },
         vdkext::LastSentence, "<lastsentence>"},
        {"last used", [&](bool v) { s.SetDoLastUsed(v); }, [&] { return s.DoLastUsed(); }, vdkext::LastUsed,
         "<lastused>"},
        {"clipboard cache", [&](bool v) { s.SetdoClipCache(v); }, [&] { return s.doClipCache(); },
         vdkext::Clipboard, "<clipboard>"},
        {"auto-correct folder", [&](bool v) { s.SetDoCorrectFolder(v); }, [&] { return s.DoCorrectFolder(); },
         vdkext::AutoCorrect, "<autolearn>"},
    };
    for (const Row& r : rows) {
        // Some settings are on already, so the first step may change nothing. Going on to off and
        // back to on covers both changes whatever the starting state.
        for (const bool on : {true, false, true}) {
            r.set(on);
            EXPECT_EQ(r.get(), on) << r.what << on;
            EXPECT_EQ(start.root.SpecialFile(r.kind) != nullptr, on) << r.what << on;
            EXPECT_EQ(start.host.ListXML().contains(QLatin1String(r.element)), on) << r.what << on;
        }
    }
    // Off takes its file from disk as well.
    s.SetDoLastUsed(false);
    EXPECT_FALSE(QFile::exists(lastUsedFile));
    start.settings.SetSpecialFiles(nullptr);
    // The loop left the clipboard cache on, so this false comes from detaching the host and not
    // from an earlier switch.
    EXPECT_FALSE(s.doClipCache()) << "without a library no special file is on";
}

TEST(LibraryHost, AListThatCannotBeReadIsKeptAsItWas)
{
    struct Row {
        const char* what;
        const char* element; // the content of "Data" in config.xml
    };
    // None of these is a list the host can read, yet all of them are something the user has. The
    // last row fails if an element is matched by the beginning of its name.
    const Row rows[] = {
        {"an empty element", ""},
        {"another kind of list", "<files><file name=\"a.vkp\"/></files>"},
        {"an element whose name only begins alike", "<phrasesold><file/></phrasesold>"},
    };
    for (const Row& row : rows) {
        vdktest::TempDir dir;
        TFolders folders(dir);
        TFakeDialogService dialogs;
        TFileQuestionDialogs questions;
        QDir().mkpath(dir.file(QStringLiteral("user")));
        dir.write(QStringLiteral("user/config.xml"),
                  QByteArray("<xml><vdkconfig><PhraseFile><Data>") + row.element
                      + "</Data></PhraseFile></vdkconfig></xml>");
        // Read through the same class as after the save, so both sides pass the same parsing and
        // the spelling of the markup does not matter.
        const QString before = TXMLConfigFile(dir.file(QStringLiteral("user/config.xml")), TXMLConfigFile::ConfigHeader)
                                   .ReadXML(QStringLiteral("PhraseFile"), QStringLiteral("Data"), QString());
        TStart start(dir);
        start.config.LoadConfiguration(true);
        start.host.Open();
        EXPECT_TRUE(start.host.ListUnreadable()) << row.what;
        EXPECT_EQ(start.root.Count(), 0) << row.what << ": no default files over a list the user has";
        ASSERT_EQ(dialogs.Calls().size(), 1) << row.what;
        EXPECT_TRUE(dialogs.Calls()[0].Text.contains(QStringLiteral("phrase files"))) << row.what;

        // The root is empty at this point. A save that wrote the list from the root would replace
        // the user's data with an empty list.
        ASSERT_TRUE(start.config.SaveConfiguration()) << row.what;
        const TXMLConfigFile saved(dir.file(QStringLiteral("user/config.xml")), TXMLConfigFile::ConfigHeader);
        EXPECT_EQ(saved.ReadXML(QStringLiteral("PhraseFile"), QStringLiteral("Data"), QString()), before) << row.what;
    }
}

TEST(LibraryHost, EachModifiedFileIsSavedOnItsOwnAndABlockedFileIsNotOverwritten)
{
    vdktest::TempDir dir;
    TFolders folders(dir);
    TFakeDialogService dialogs;
    TFileQuestionDialogs questions;
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("gone"))));
    // The space after \x04 ends the escape; without it the letter a would count as another hex
    // digit. The length below leaves out the closing zero byte, so the file holds exactly the
    // visible bytes.
    static constexpr char kDamaged[] = "PK\x03\x04 a phrase file cut short";
    const QByteArray damagedBytes(kDamaged, sizeof kDamaged - 1);
    dir.write(QStringLiteral("damaged.vkp"), damagedBytes);
    const QString good = dir.file(QStringLiteral("good.vkp"));

    TStart start(dir);
    start.host.Open();
    // Added ahead of the good file: if saving goes in this order, giving up at the first failure
    // would leave good.vkp unwritten.
    TCustomVdkFile* unwritable = OpenFile(start.root, dir.file(QStringLiteral("gone/one.vkp")));
    TCustomVdkFile* damaged = OpenFile(start.root, dir.file(QStringLiteral("damaged.vkp")));
    TCustomVdkFile* fine = OpenFile(start.root, good);
    ASSERT_TRUE(damaged->BlockWrite()) << "a file that did not load is blocked";
    AddPhrase(unwritable, QStringLiteral("aaa"), QStringLiteral("lost folder"));
    AddPhrase(fine, QStringLiteral("bbb"), QStringLiteral("kept"));
    // The folder of the first file becomes a file: its save must fail.
    ASSERT_TRUE(QDir(dir.file(QStringLiteral("gone"))).removeRecursively());
    // With a plain file in the folder's place, gone/one.vkp cannot be created, nor can the folder
    // be made again.
    dir.write(QStringLiteral("gone"), "a file where a folder was");

    bool failed = false;
    // Collected with |= because later messages must not reset a failure already seen.
    start.host.Log = [&](const QString& text, int, bool) { failed |= text.contains(QStringLiteral("not saved")); };
    // The file objects are still read afterwards, so Close has to leave them alive in the root.
    start.host.Close(true);
    EXPECT_TRUE(failed) << "the failure is logged";
    EXPECT_TRUE(unwritable->Modified()) << "what was not saved stays marked";
    EXPECT_FALSE(fine->Modified());
    EXPECT_EQ(dir.read(QStringLiteral("damaged.vkp")), damagedBytes);

    // A separate root reads the file from disk; the first one would answer from memory.
    TVdkMainFile reader(kUser);
    OpenFile(reader, good);
    EXPECT_EQ(PhraseText(reader, QStringLiteral("bbb")), QStringLiteral("kept"));
}

} // namespace
