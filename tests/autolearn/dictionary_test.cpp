// The dictionary file: its text round-trips, damaged, newer, foreign and empty
// files are read the way the format says, and a file that could not be read
// is kept, never overwritten.
#include "AutoLearnTestSupport.h"

#include "TestSupport.h"
#include "core/Archive.h"
#include "core/BuiltInKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vdk;
using altest::MakeEngine;
using altest::TypeSentence;

namespace {

// Each word line is the word's text with its delimiter, then its count and its age, so word 0 is
// "Good " with count 3 and age 0. The later sections hold one row per word in the same order. The
// row 1#1@0; links "Good " to word 1 with count 1 and age 0, the 0 after the bar names "Good " as
// the word before "morning.", and -1 in the ends section marks a sentence end.
const QString kExample = QStringLiteral(
    "7.0.68\r\nGood ! !3! !0\r\nmorning.! !1! !0\r\n <connections> \r\n1#1@0;\r\n\r\n <backconnections> \r\n"
    "\r\n|,0\r\n <ends> \r\n0,\r\n-1,\r\n <correctedwords> \r\n <corrections> \r\n");

// A dictionary archive as the program writes it, with the text given.
void WriteArchive(const QString& path, const QByteArray& entry, const QByteArray& password)
{
    TArchive archive;
    archive.SetPassword(password);
    archive.SetComment("7.0.68\r\n9.0.0");
    archive.Add("words.wdq", entry);
    archive.SaveToFile(path);
}

// Gives just the permission bits, since st_mode also carries the file type. A path that cannot be
// examined gives -1, which equals no mode, so a missing file fails the comparison.
int ModeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// The key that lets an archive be opened. Rows about other kinds of damage use it too, so that a
// wrong password is not what stops their load.
QByteArray Password()
{
    return BuiltInKey(TBuiltInKey::PhraseFilePassword).toLatin1();
}

// Records the order of the load callbacks. Both lambdas hold a pointer to this object, so after
// Attach it must stay where it is, and the engine must not load again once it is gone.
struct TLoadEvents {
    QStringList events;
    void Attach(TAutoLearnEngine& e)
    {
        e.OnStartLoad = [this] { events << "start"; };
        e.OnEndLoad = [this] { events << "end"; };
    }
};

} // namespace

TEST(AutoLearnDictionary, TheFormatsExampleRoundTripsExactly)
{
    auto e = MakeEngine();
    ASSERT_TRUE(e->ReadDictionaryText(kExample));
    ASSERT_EQ(e->Count(), 2);
    EXPECT_EQ(e->FindWord("Good ")->Count, 3);
    EXPECT_EQ(e->FindWord("Good ")->Connections()[0].Word(), e->FindWord("morning."));
    // The morning row reads -1, which loads as true: a flag is on at -1 and off at 0.
    EXPECT_EQ(e->FindWord("morning.")->SentenceEnds(), std::vector<bool>{true});
    EXPECT_EQ(e->DictionaryText(), kExample);
}

TEST(AutoLearnDictionary, LenientLinesLoadWhatTheyCan)
{
    // Lines without a separator or without text give no word and take up no number, so "world " is
    // word 1 although four lines precede it. That is why 1#4@9 links "Hello" to it, while 17 names
    // no word. Corrected words are numbered in the same way from 0, which makes the fourth
    // corrections row the one for "ten".
    const QString text = QStringLiteral(
        "7.0.68\r\nHello! !x! !y\r\n! !2! !2\r\nno separator\r\nworld ! !2! !1\r\n <connections> \r\n"
        "17#5@2;1#4@9;\r\n0#x@;\r\n <backconnections> \r\n|,1,-1,z\r\n|,0\r\n <ends> \r\n0,-1,true,\r\n-1,\r\n"
        " <correctedwords> \r\nteh! !2! !0\r\nthe! !1! !0\r\ntea! !1! !0\r\nten! !1! !0\r\n <corrections> \r\n"
        "\r\n\r\n\r\n0#3@1;1#1@1;2#1@1;\r\n");
    auto e = MakeEngine();
    ASSERT_TRUE(e->ReadDictionaryText(text));
    ASSERT_EQ(e->Count(), 2);
    const TALWord* hello = e->FindWord("Hello");
    const TALWord* world = e->FindWord("world ");
    ASSERT_TRUE(hello && world);
    // The count was written as x and the age as y. An unreadable count becomes 1 and an unreadable
    // age becomes 0.
    EXPECT_EQ(hello->Count, 1);
    EXPECT_EQ(hello->Age, 0);
    // The out-of-range target is skipped; the rest of the line still loads.
    ASSERT_EQ(hello->Connections().size(), 1u);
    EXPECT_EQ(hello->Connections()[0].Word(), world);
    EXPECT_EQ(hello->Connections()[0].Count, 4);
    EXPECT_EQ(hello->Connections()[0].Age, 9);
    EXPECT_EQ(world->Connections()[0].Count, 1);
    // The cells read 1, -1 and z. The last two name no word, but each still takes its place, so
    // the row stays three cells wide and later columns would not shift.
    EXPECT_EQ(hello->BackWords().at(0), (std::vector<TALWord*>{const_cast<TALWord*>(world), nullptr, nullptr}));
    // The row 0,-1,true, shows that the word true is accepted as a set flag beside -1.
    EXPECT_EQ(hello->SentenceEnds(), (std::vector<bool>{false, true, true}));
    const TCorrectedWord* ten = e->FindCorrection("ten");
    ASSERT_NE(ten, nullptr);
    EXPECT_EQ(ten->RightStates.size(), 3u);
}

// We write plain digits, and those are read in place; anything else a file
// holds is read as text, the way it always was.
TEST(AutoLearnDictionary, NumbersWrittenOtherwiseAreReadAsText)
{
    // Builds a dictionary of two words, "A " as number 0 and "B " as number 1, with the given link
    // and context cell both in the rows of "A ". The check inside is an EXPECT because a fatal
    // ASSERT returns without a value, which a lambda returning the engine cannot do.
    const auto load = [](const char* link, const char* cell) {
        auto e = MakeEngine();
        EXPECT_TRUE(e->ReadDictionaryText(QStringLiteral("7.0.68\r\nA ! !2! !0\r\nB ! !2! !0\r\n <connections> \r\n")
                                          + QString::fromLatin1(link)
                                          + QStringLiteral(";\r\n\r\n <backconnections> \r\n|,")
                                          + QString::fromLatin1(cell) + QStringLiteral("\r\n <ends> \r\n")));
        return e;
    };
    // A missing or unreadable count falls back to 1 and a missing or unreadable age to 0. In
    // 1#2@3@4 the age is the text 3@4, which is no number, so it loads as 0; 99999999999 does not
    // fit an int, so that count becomes 1. A negative count is kept as it stands. With two words
    // the targets 2 and -1 name nothing, and the whole link is dropped.
    const struct {
        const char* entry;
        bool kept;
        int count, age;
    } links[] = {
        {"1#2@3", true, 2, 3},   {"01#02@03", true, 2, 3},     {" 1#2@3", true, 2, 3},
        {"1#+2@3", true, 2, 3},  {"1#-2@3", true, -2, 3},      {"1#2", true, 2, 0},
        {"1", true, 1, 0},       {"1#2@3@4", true, 2, 0},      {"1#1234567890@0", true, 1234567890, 0},
        {"1#99999999999@0", true, 1, 0}, {"2#2@3", false, 0, 0}, {"-1#2@3", false, 0, 0},
    };
    for (const auto& row : links) {
        SCOPED_TRACE(row.entry);
        auto e = load(row.entry, "1");
        const std::span<const TALConnection> got = e->FindWord("A ")->Connections();
        ASSERT_EQ(got.size(), row.kept ? 1u : 0u);
        if (row.kept) {
            EXPECT_EQ(got[0].Word(), e->FindWord("B "));
            EXPECT_EQ(got[0].Count, row.count);
            EXPECT_EQ(got[0].Age, row.age);
        }
    }
    // Signs, leading zeros and a leading space are accepted, so -0 still names word 0. A number
    // outside 0 to 1, trailing letters or an overflow gives an empty cell.
    const struct {
        const char* cell;
        const char* word;  // nullptr: the cell is empty
    } cells[] = {
        {"1", "B "},  {"01", "B "}, {" 1", "B "}, {"+1", "B "}, {"0000000001", "B "}, {"-0", "A "},
        {"-1", nullptr}, {"2", nullptr}, {"1x", nullptr}, {"99999999999", nullptr},
    };
    for (const auto& row : cells) {
        SCOPED_TRACE(row.cell);
        auto e = load("1#2@0", row.cell);
        const TALContexts rows = e->FindWord("A ")->BackWords();
        ASSERT_EQ(rows.size(), 1u);
        // Even an unusable cell keeps its column: the row has one cell holding null, not zero
        // cells.
        ASSERT_EQ(rows[0].size(), 1u);
        EXPECT_EQ(rows[0][0], row.word ? e->FindWord(QString::fromLatin1(row.word)) : nullptr);
    }
}

TEST(AutoLearnDictionary, AFileSavedAndLoadedKeepsWordsLinksContextsAndCorrections)
{
    vdktest::TempDir dir;
    const QString path = dir.path() + "/sub/words.wdq";
    QString before;
    {
        auto e = MakeEngine();
        // There is no file at this path yet. The call still matters, because it gives the engine
        // the path that SaveToFile writes to later.
        e->LoadFromFile(path, false);
        e->DoCorrections = true;
        TypeSentence(*e, "The quick brown fox jumps.");
        TypeSentence(*e, "The quick red fox runs away.");
        // Each round types "teh ", takes it back while keeping it, and types another word, which
        // records one correction. Clearing the sentence keeps the rounds apart, so "teh" ends with
        // three right words.
        for (const char* right : {"the ", "then ", "them "}) {
            e->LearnWord("teh ", 1);
            e->RemoveLastWord(true);
            e->LearnWord(QString::fromLatin1(right), 1);
            e->ClearLastWords();
        }
        // Its link ages with the word it leaves: what is written is the owner's age.
        const_cast<TALWord*>(e->FindWord("The "))->Age = 1;
        // The link's 5 differs from the 1 set on its owner, so the 1 read back after loading can
        // only have come from the word.
        e->FindWord("The ")->Connections()[0].Age = 5;
        before = e->DictionaryText();
        e->SaveToFile();
        EXPECT_FALSE(e->Modified());
    }
    // The save also had to create the folder. Both it and the file are open to their owner alone,
    // since the dictionary holds what the user typed.
    EXPECT_EQ(ModeOf(path), 0600);
    EXPECT_EQ(ModeOf(dir.path() + "/sub"), 0700);
    auto e = MakeEngine();
    TLoadEvents events;
    events.Attach(*e);
    e->LoadFromFile(path, false);
    EXPECT_EQ(events.events, (QStringList{"start", "end"}));
    // Loading fills the dictionary but is not a change, otherwise every start would lead to a
    // needless save.
    EXPECT_FALSE(e->Modified());
    EXPECT_EQ(e->DictionaryText(), before);
    EXPECT_EQ(e->FindWord("The ")->Connections()[0].Age, 1);
    EXPECT_EQ(e->FindCorrection("teh")->RightStates.size(), 3u);
}

// The start reads the dictionary into an engine of its own and hands it to
// the program's: the file still holds the words once that engine is gone,
// and the engine that took them writes them when it has learned more.
TEST(AutoLearnDictionary, AHandedOverDictionaryStaysInItsFile)
{
    vdktest::TempDir dir;
    const QString path = dir.path() + "/words.wdq";
    QString saved;
    {
        auto e = MakeEngine();
        e->LoadFromFile(path, false);
        TypeSentence(*e, "The quick brown fox jumps.");
        saved = e->DictionaryText();
        e->SaveToFile();
    }
    // This engine outlives the one that reads the file, so whatever the reader does as it is
    // destroyed happens before the checks below.
    auto program = MakeEngine();
    {
        auto loaded = MakeEngine();
        loaded->LoadFromFile(path, false);
        // The words move over together with the path. If the emptied engine kept the path and
        // saved as it went, it would overwrite the file with nothing.
        program->TakeDictionary(*loaded);
    }
    EXPECT_EQ(program->DictionaryText(), saved);
    EXPECT_EQ(program->Dictionary(), path);
    auto reread = MakeEngine();
    reread->LoadFromFile(path, false);
    EXPECT_EQ(reread->DictionaryText(), saved) << "the file after the handing over";

    TypeSentence(*program, "The lazy dog sleeps.");
    const QString learned = program->DictionaryText();
    // No SaveToFile comes before this: destroying an engine with unsaved changes writes them to
    // its file.
    program.reset();
    reread = MakeEngine();
    reread->LoadFromFile(path, false);
    EXPECT_EQ(reread->DictionaryText(), learned);
}

// A file of megabytes is inflated in steps while its lines are read: it loads
// exactly as its text reads, and damage that shows only at the entry's end
// still fails the whole load.
TEST(AutoLearnDictionary, ALargeFileReadWhileItIsInflatedLoadsWholeOrNotAtAll)
{
    // The number in each word is padded to six digits, so alphabetical order equals numeric order.
    // Loading sorts words by text, and without the padding the rows would be renumbered and the
    // text would not come back exactly.
    constexpr int kWords = 40000;
    QString text = QStringLiteral("7.0.68\r\n");
    for (int i = 0; i < kWords; ++i)
        text += QStringLiteral("w%1 ! !%2! !0\r\n").arg(i, 6, 10, QLatin1Char('0')).arg(i % 7 + 1);
    text += QStringLiteral(" <connections> \r\n");
    // Each word links to the next and the last one wraps round to word 0: for 39999 the row is
    // 0#1@0;. Every target is therefore a valid number, and many links point to words further on.
    for (int i = 0; i < kWords; ++i)
        text += QStringLiteral("%1#%2@0;\r\n").arg((i + 1) % kWords).arg(i % 3 + 1);
    text += QStringLiteral(" <backconnections> \r\n");
    // Two context rows of different widths per word: the previous word alone, then the word seven
    // further on and an empty cell. Word 0 gets |,39999|,7,-1.
    for (int i = 0; i < kWords; ++i)
        text += QStringLiteral("|,%1|,%2,-1\r\n").arg((i + kWords - 1) % kWords).arg((i + 7) % kWords);
    text += QStringLiteral(" <ends> \r\n");
    for (int i = 0; i < kWords; ++i)
        text += i % 5 == 0 ? QStringLiteral("-1,\r\n") : QStringLiteral("0,\r\n");
    text += QStringLiteral(" <correctedwords> \r\n <corrections> \r\n");
    // The mark belongs to the file only. DictionaryText gives text without it, so the comparison
    // further down uses text and not entry.
    const QByteArray entry = "\xEF\xBB\xBF" + text.toUtf8();
    // The word lines take 18 bytes each, 720,000 together, and the other sections carry the entry
    // past 1,048,576 bytes. A much smaller entry might be inflated in a single step and miss the
    // case tested here.
    ASSERT_GT(entry.size(), 1 << 20);

    // Unencrypted, the entry's CRC is checked as its last step.
    const auto withCrc = [](QByteArray archive, quint32 crc) {
        for (const QByteArray& header : {QByteArray("PK\x03\x04", 4), QByteArray("PK\x01\x02", 4)}) {
            // A zip stores the CRC twice, at offset 14 of the local header and at offset 16 of the
            // central directory's header. The third signature byte tells the two apart. Both
            // copies are changed so that they agree with each other and only the data contradicts
            // them.
            const qsizetype at = archive.indexOf(header) + (header[2] == 3 ? 14 : 16);
            for (int b = 0; b < 4; ++b)
                archive[at + b] = char(crc >> (8 * b));
        }
        return archive;
    };
    const auto archived = [&](const QByteArray& password) {
        TArchive archive;
        archive.SetPassword(password);
        archive.Add("words.wdq", entry);
        return archive.ToBytes();
    };
    const QByteArray plain = archived("");
    // Reads the little-endian CRC from the local header. The cast to uchar comes first because a
    // plain char may be signed, and a byte above 127 would then fill the higher bits with ones.
    const quint32 crc = quint32(uchar(plain[14])) | quint32(uchar(plain[15])) << 8 | quint32(uchar(plain[16])) << 16
        | quint32(uchar(plain[17])) << 24;
    // The last row flips one bit of the stored CRC and leaves the data intact, so each line can be
    // read before the mismatch shows.
    const struct {
        const char* name;
        QByteArray file;
        bool loads;
    } rows[] = {
        {"encrypted", archived(Password()), true},
        {"plain", plain, true},
        {"wrong CRC", withCrc(plain, crc ^ 1), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        vdktest::TempDir dir;
        const QString path = dir.path() + "/words.wdq";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(row.file);
        file.close();
        auto e = MakeEngine();
        e->ProgramVersion = 7000068;
        e->LoadFromFile(path, false);
        EXPECT_EQ(e->LoadFailed(), !row.loads);
        if (row.loads) {
            ASSERT_EQ(e->Count(), kWords);
            EXPECT_EQ(e->DictionaryText(), text);
        } else {
            // None of the 40000 words read before the mismatch may remain, or a later save would
            // write a partly trusted dictionary.
            EXPECT_EQ(e->Count(), 0);
        }
    }
}

TEST(AutoLearnDictionary, UnreadableFilesLoadEmptyAndAreKeptAsideBeforeTheNextSave)
{
    const QString text = QStringLiteral("7.0.68\r\nkept ! !2! !0\r\n <connections> \r\n\r\n");
    // Start and end come as a pair or not at all. A file that is no zip is refused without them
    // but still counts as failed, while an empty file loads as an empty dictionary with both
    // events and no failure.
    const struct {
        const char* name;
        std::function<void(const QString& path)> make;
        bool events;
        bool failed;
    } rows[] = {
        {"damaged", [](const QString& p) {
             QFile f(p);
             f.open(QIODevice::WriteOnly);
             f.write("PK\x03\x04 this is no archive");
         }, true, true},
        {"wrong password", [&](const QString& p) { WriteArchive(p, text.toUtf8(), "not the password"); }, true, true},
        {"no entry", [&](const QString& p) {
             TArchive a;
             a.SetPassword(Password());
             a.Add("other.txt", text.toUtf8());
             a.SaveToFile(p);
         }, true, true},
        {"newer", [](const QString& p) { WriteArchive(p, "9.1.0\r\nnew ! !2! !0\r\n", Password()); }, true, true},
        {"not a zip", [](const QString& p) {
             QFile f(p);
             f.open(QIODevice::WriteOnly);
             f.write("someone's notes");
         }, false, true},
        {"empty", [](const QString& p) {
             QFile f(p);
             f.open(QIODevice::WriteOnly);
         }, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        vdktest::TempDir dir;
        const QString path = dir.path() + "/words.wdq";
        row.make(path);
        QFile original(path);
        original.open(QIODevice::ReadOnly);
        // The bytes are taken before the engine opens the file, as the copy kept aside has to
        // match them exactly.
        const QByteArray bytes = original.readAll();
        original.close();

        auto e = MakeEngine();
        e->ProgramVersion = 7000068;
        TLoadEvents events;
        events.Attach(*e);
        e->LoadFromFile(path, false);
        EXPECT_EQ(e->Count(), 0);
        EXPECT_EQ(events.events, row.events ? QStringList({"start", "end"}) : QStringList());
        EXPECT_EQ(e->LoadFailed(), row.failed);
        // The failed load left nothing to write, so something must be learned before a save can
        // threaten the old file.
        TypeSentence(*e, "Something new was learned here.");
        e->SaveToFile();
        EXPECT_FALSE(e->Modified());
        // The pattern ends in a wildcard because the kept file's name may go on after the word
        // unreadable.
        const QStringList aside = QDir(dir.path()).entryList({"words.wdq.unreadable*"}, QDir::Files);
        if (row.failed) {
            // This has to stop the test when it fails, since front() below needs a list that is
            // not empty.
            ASSERT_EQ(aside.size(), 1);
            QFile kept(dir.path() + "/" + aside.front());
            kept.open(QIODevice::ReadOnly);
            EXPECT_EQ(kept.readAll(), bytes);
        } else {
            EXPECT_TRUE(aside.isEmpty());
        }
        // After the old file was moved aside, the path holds a normal dictionary that another
        // engine can read.
        auto reread = MakeEngine();
        reread->LoadFromFile(path, false);
        EXPECT_NE(reread->FindWord("learned "), nullptr);
    }
}

TEST(AutoLearnDictionary, ANewerFormatIsRefusedByAnOlderProgramOnly)
{
    // Version 7.1.0 lies above a program at 7000068 and below one at 9000000. The refusal comes
    // from that comparison, not from the content, which is the same in both rows.
    const struct {
        int program;
        bool loads;
    } rows[] = {{7000068, false}, {9000000, true}};
    for (const auto& row : rows) {
        auto e = MakeEngine();
        e->ProgramVersion = row.program;
        EXPECT_EQ(e->ReadDictionaryText("7.1.0\r\nnew ! !2! !0\r\n"), row.loads) << row.program;
        EXPECT_EQ(e->Count(), row.loads ? 1 : 0);
    }
}

TEST(AutoLearnDictionary, WordsOutOfOrderAreSortedAgainAndDuplicatesMerged)
{
    // Here the dropped duplicate does keep its number: zebra is 0, apple 1, the second zebra 2 and
    // mango 3. Rows are matched by these file numbers before sorting, so the fourth context row
    // belongs to mango and its 1 means apple.
    auto e = MakeEngine();
    ASSERT_TRUE(e->ReadDictionaryText(QStringLiteral(
        "7.0.68\r\nzebra ! !2! !0\r\napple ! !2! !0\r\nzebra ! !5! !0\r\nmango ! !2! !0\r\n <connections> \r\n"
        "3#2@0;\r\n0#2@0;2#1@0;\r\n\r\n\r\n <backconnections> \r\n\r\n\r\n\r\n|,1\r\n")));
    ASSERT_EQ(e->Count(), 3);
    EXPECT_EQ(e->Word(0)->Text(), "apple ");
    EXPECT_EQ(e->Word(1)->Text(), "mango ");
    EXPECT_EQ(e->Word(2)->Text(), "zebra ");
    // The first entry wins: its count 2 stays, and the duplicate's 5 is neither added nor taken.
    EXPECT_EQ(e->FindWord("zebra ")->Count, 2);
    // Links to the dropped duplicate went with it.
    ASSERT_EQ(e->FindWord("apple ")->Connections().size(), 1u);
    EXPECT_EQ(e->FindWord("apple ")->Connections()[0].Word(), e->FindWord("zebra "));
    EXPECT_EQ(e->FindWord("mango ")->BackWords().at(0).at(0), e->FindWord("apple "));
}

TEST(AutoLearnDictionary, AFailedSaveKeepsTheChangesMarkedAndAReadOnlyFileIsLeftAlone)
{
    vdktest::TempDir dir;
    const QString path = dir.path() + "/folder/words.wdq";
    QStringList log;  // outlives the engine, which saves once more as it goes
    auto e = MakeEngine();
    e->LoadFromFile(path, false);
    TypeSentence(*e, "Nothing of this may be lost.");
    e->OnLog = [&](const QString& line) { log << line; };
    // A file stands where the dictionary's folder should be: the write fails.
    QFile blocker(dir.path() + "/folder");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    e->SaveToFile();
    // With the blocking file gone the folder can be created, so the second save differs from the
    // first in nothing else.
    QFile::remove(dir.path() + "/folder");
    EXPECT_TRUE(e->Modified());
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.back().startsWith("Failed to save dictionary: "));
    // The log may name the reason for the failure but must not repeat what the user typed.
    EXPECT_FALSE(log.back().contains("Nothing"));
    // Nothing was learned since the failed attempt. This save writes only because that attempt
    // left the changes marked.
    e->SaveToFile();
    EXPECT_FALSE(e->Modified());

    ASSERT_TRUE(e->ToggleReadOnly(true));
    // Taken after the switch to read-only, so the later comparison covers just the sentence and
    // the save that follow.
    const QByteArray saved = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    TypeSentence(*e, "More words that stay in memory.");
    e->SaveToFile();
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), saved);
    EXPECT_TRUE(e->ToggleReadOnly(false));
}

// Words are read from the entry's bytes and kept one byte a character when
// they can be: texts of every kind, in each encoding the entry may come in,
// read back exactly, linked and found.
TEST(AutoLearnDictionary, WordsOfEveryScriptReadBackFromEachEncoding)
{
    // The texts cover plain ASCII, letters that fit one byte, characters that need two, a
    // surrogate pair, and a word of 301 characters, whose length does not fit one byte.
    const QString words[] = {QStringLiteral("plain "), QStringLiteral("Größe "), QStringLiteral("naïve."),
                             QStringLiteral("日本語 "), QString::fromUtf8("\xF0\x9F\x98\x80!"),
                             QString(300, u'é') + u' '};
    auto source = MakeEngine();
    for (int i = 0; i < 3; ++i) {
        for (const QString& w : words)
            source->LearnWord(w, 1);
        // Each round is learned and then cleared, so the last word of one round gets no link to
        // the first word of the next. Three rounds give each word a count of 3.
        source->LearnBuffer(1, true);
        source->ClearLastWords();
    }
    const QString text = source->DictionaryText();
    ASSERT_EQ(source->Count(), int(std::size(words)));
    // The second row copies the string's UTF-16 units as they lie in memory, two bytes each. They
    // match the FF FE mark only on a little-endian machine.
    const struct {
        const char* name;
        QByteArray entry;
    } rows[] = {
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + text.toUtf8()},
        {"UTF-16LE", QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)},
    };
    vdktest::TempDir dir;
    for (const auto& row : rows) {
        const QString path = dir.path() + "/" + row.name + ".wdq";
        WriteArchive(path, row.entry, Password());
        auto e = MakeEngine();
        e->LoadFromFile(path, false);
        EXPECT_FALSE(e->LoadFailed()) << row.name;
        EXPECT_EQ(e->DictionaryText(), text) << row.name;
        for (size_t i = 0; i < std::size(words); ++i) {
            const TALWord* w = e->FindWord(words[i]);
            ASSERT_NE(w, nullptr) << row.name << " " << i;
            EXPECT_EQ(w->Text(), words[i]);
            EXPECT_EQ(w->Count, 3);
            // The last word ended its round, so it has no next word to compare with.
            if (i + 1 < std::size(words)) {
                ASSERT_EQ(w->Connections().size(), 1u) << row.name << " " << i;
                EXPECT_EQ(w->Connections()[0].Word(), e->FindWord(words[i + 1]));
            }
        }
    }
}
