/*
 * Builds small phrase trees in memory, runs duplicate removal over them and checks what is left:
 * which phrases stay, which autotexts and hotkeys they took over, and what the counters say. The
 * fixture gives each test a new library and remover, and hooks the remover's callbacks so that
 * steps, expansion switches and log lines can be compared afterwards. The first two tests take the
 * rules alone, list merging and phrase equality, from tables. The others build folders, call a
 * removal method and read the tree back by description.
 */
#include "tree/DuplicateRemoval.h"

#include "storage/ExtendedFile.h"

#include "TreeFixture.h"

#include <gtest/gtest.h>

namespace {

// googletest constructs this anew for each TEST_F, so the tree, the counters and the recorded
// callbacks start empty and no test depends on another.
class Duplicates : public ::testing::Test {
protected:
    // The callbacks capture this and write to members declared after fRemoval. They are set in the
    // body, when those members already exist.
    Duplicates()
    {
        fRemoval.SetExpansionEnabled = [this](bool on) { fExpansion << on; };
        fRemoval.OnStep = [this] { ++fSteps; };
        fRemoval.Log = [this](const QString& line) { fLog << line; };
    }

    // One entry per direct child in tree order, without going into subfolders, so first() is the
    // autotext of the first child. The cast is unchecked and expects children that are TVdkData.
    QStringList Autotexts(const TCustomVdkFolder* folder) const
    {
        QStringList list;
        for (int i = 0; i < folder->Count(); ++i)
            list << static_cast<TVdkData*>(folder->Child(i))->Autotext();
        return list;
    }

    TreeLibrary fLib;
    TDuplicateRemoval fRemoval;
    // Holds the switches in the order they came, so a test can tell off-then-on from the reverse.
    QList<bool> fExpansion;
    int fSteps = 0;
    QStringList fLog;
};

} // namespace

TEST_F(Duplicates, AutotextListsMergeAndLoseRepeats)
{
    // The counted column is not the number of entries added: "x|y" with "y" adds nothing and
    // counts 1, while "x" with "y|z|x" counts 2 although three entries came in.
    struct Row {
        const char* a;
        const char* b;
        const char* merged;
        int counted;
    };
    // The first list keeps its order and new entries follow it. Case matters, so "ab" and "AB"
    // both stay, and an empty first list leaves an empty entry in front: "" with "y" gives "|y".
    const Row rows[] = {
        {"x", "y", "x|y", 1},         {"x|y", "y", "x|y", 1},     {"x", "y|z|x", "x|y|z", 2},
        {"ab", "AB", "ab|AB", 1},     {"", "y", "|y", 1},          {"a|b", "a|b", "a|b", 2},
    };
    for (const Row& row : rows) {
        // Reset for each row, so that the count checked below belongs to this merge alone.
        fRemoval.MergedAutotextsCount = 0;
        EXPECT_EQ(fRemoval.MergeAutotextLists(QString::fromUtf8(row.a), QString::fromUtf8(row.b)),
                  QString::fromUtf8(row.merged))
            << row.a << " + " << row.b;
        EXPECT_EQ(fRemoval.MergedAutotextsCount, row.counted) << row.a << " + " << row.b;
    }

    struct Repeat {
        const char* before;
        const char* after;
        int counted;
    };
    // Within one phrase the first occurrence stays and each later one counts: "a|a|a" becomes "a"
    // with 2. An empty entry is dropped too but not counted, so "|y" becomes "y" with 0.
    for (const Repeat& row : {Repeat{"ab|cd|ab", "ab|cd", 1}, Repeat{"|y", "y", 0}, Repeat{"a|a|a", "a", 2},
                              Repeat{"a|A", "a|A", 0}}) {
        TVdkPhrase* p = fLib.Phrase(fLib.File->RootFolder(), QStringLiteral("p"), QStringLiteral("t"), QString::fromUtf8(row.before));
        fRemoval.MergedAutotextsCount = 0;
        fRemoval.RemoveDuplicateAutotexts(p);
        EXPECT_EQ(p->Autotext(), QString::fromUtf8(row.after)) << row.before;
        EXPECT_EQ(fRemoval.MergedAutotextsCount, row.counted) << row.before;
    }
}

TEST_F(Duplicates, EqualPhrasesTable)
{
    // The phrase that the others are compared with. It has an autotext and no hotkey, the next one
    // a hotkey and no autotext, and the two must still be equal.
    TVdkPhrase* a = fLib.Phrase(fLib.File->RootFolder(), QStringLiteral("a"), QStringLiteral("same"), QStringLiteral("x"));
    TVdkPhrase* plain = fLib.Phrase(fLib.File->RootFolder(), QStringLiteral("other description"), QStringLiteral("same"));
    plain->SetHotkey(0x441);
    TVdkPhrase* rich = fLib.Phrase(fLib.File->RootFolder(), QStringLiteral("rich"), QStringLiteral("same"));
    // The plain text stays "same"; what differs from the first phrase is the RTF beside it.
    rich->SetDataStream(QStringLiteral("same"), QStringLiteral("{\\rtf1 same}"), QString(), nullptr, nullptr,
                        QString(), QString());
    TVdkPhrase* cased = fLib.Phrase(fLib.File->RootFolder(), QStringLiteral("cased"), QStringLiteral("same"));
    cased->SetCaseSensitive(true);
    TVdkPhrase* different = fLib.Phrase(fLib.File->RootFolder(), QStringLiteral("d"), QStringLiteral("Same"));
    TCustomVdkFolder* adds = fLib.Folder(fLib.File->RootFolder(), QStringLiteral("adds"));
    // The phrase below this folder has the same text of its own, but the folder's addition on the
    // left is enough to make it unequal.
    adds->SetLeftTextAdd(QStringLiteral("Dear "));
    TVdkPhrase* added = fLib.Phrase(adds, QStringLiteral("added"), QStringLiteral("same"));
    TCustomVdkFolder* plainFolder = fLib.Folder(fLib.File->RootFolder(), QStringLiteral("plain folder"));
    TVdkPhrase* nested = fLib.Phrase(plainFolder, QStringLiteral("nested"), QStringLiteral("same"));
    auto* special = vdk::FileAt<TExtendedFile>(fLib.Root.Add(vdkdt::ExtendedFile, QString(), QString(), true));
    special->SetExType(vdkext::LastUsed);
    TVdkPhrase* used = fLib.Phrase(special->RootFolder(), QStringLiteral("used"), QStringLiteral("same"));

    struct Row {
        const char* name;
        TVdkPhrase* other;
        bool equal;
    };
    // A phrase is not equal to itself, so a search that passes over the phrase it is comparing
    // does not take it for its own duplicate.
    for (const Row& row : {Row{"description, hotkey and autotext play no part", plain, true},
                           Row{"rich and plain", rich, false}, Row{"options", cased, false},
                           Row{"text case", different, false}, Row{"folder text additions", added, false},
                           Row{"other folder, no additions", nested, true}, Row{"special file", used, false},
                           Row{"itself", a, false}})
        EXPECT_EQ(TDuplicateRemoval::EqualPhrases(a, row.other), row.equal) << row.name;
}

TEST_F(Duplicates, SiblingsMergeIntoThePhraseThatStays)
{
    TCustomVdkFolder* folder = fLib.Folder(fLib.File->RootFolder(), QStringLiteral("f"));
    fLib.Phrase(folder, QStringLiteral("first"), QStringLiteral("a"), QStringLiteral("x"));
    fLib.Phrase(folder, QStringLiteral("other"), QStringLiteral("b"), QStringLiteral("z"));
    // Same text as "first" but not next to it: "other" lies between them, so the comparison has to
    // reach beyond neighbours.
    fLib.Phrase(folder, QStringLiteral("second"), QStringLiteral("a"), QStringLiteral("y"));
    TCustomVdkFolder* sub = fLib.Folder(folder, QStringLiteral("sub"));
    fLib.Phrase(sub, QStringLiteral("deep"), QStringLiteral("a"), QStringLiteral("w"));

    fRemoval.DeleteDuplicatesInFolder(folder, true);
    EXPECT_EQ(TreeLibrary::Children(folder), (QStringList{"first", "other", "sub"}));
    EXPECT_EQ(Autotexts(folder).first(), QStringLiteral("x|y"));
    EXPECT_EQ(fRemoval.DeletedDuplicatesCount, 1);
    // A total for the whole call rather than the number of new entries, since only "y" joined "x".
    EXPECT_EQ(fRemoval.MergedAutotextsCount, 2);
    // Phrases of different folders are not compared here.
    EXPECT_EQ(TreeLibrary::Children(sub), QStringList{"deep"});
    // Expansion goes off before the tree is changed and comes back on at the end. A lone false
    // would mean it was left off.
    EXPECT_EQ(fExpansion, (QList<bool>{false, true}));
    // Three steps, although the folder started with four children: three phrases and "sub".
    EXPECT_EQ(fSteps, 3);
    // Asserted, because the next line indexes the list and would fail on an empty one.
    ASSERT_EQ(fLog.size(), 1);
    EXPECT_TRUE(fLog[0].startsWith(QStringLiteral("Duplicates search finished in ")));
}

TEST_F(Duplicates, AcrossLevelsTheFirstStaysAndEmptiedFoldersGo)
{
    TCustomVdkFolder* top = fLib.Folder(fLib.File->RootFolder(), QStringLiteral("top"));
    fLib.Phrase(top, QStringLiteral("keep"), QStringLiteral("a"), QStringLiteral("k"));
    // Its single phrase repeats "keep", so the removal empties this folder and it goes as well.
    // "was empty" had nothing in it to begin with and stays.
    TCustomVdkFolder* emptied = fLib.Folder(top, QStringLiteral("emptied"));
    fLib.Phrase(emptied, QStringLiteral("dup"), QStringLiteral("a"), QStringLiteral("d"));
    TCustomVdkFolder* wasEmpty = fLib.Folder(top, QStringLiteral("was empty"));
    wasEmpty->SetHotkey(0x442);
    TCustomVdkFolder* mixed = fLib.Folder(top, QStringLiteral("mixed"));
    TVdkPhrase* hotkeyed = fLib.Phrase(mixed, QStringLiteral("dup with hotkey"), QStringLiteral("a"));
    hotkeyed->SetHotkey(0x443);
    fLib.Phrase(mixed, QStringLiteral("unique"), QStringLiteral("b"));

    fRemoval.RemoveDuplicatePhrases(top, nullptr, top, true, false, true);
    EXPECT_EQ(TreeLibrary::Children(top), (QStringList{"keep", "was empty", "mixed"}));
    EXPECT_EQ(TreeLibrary::Children(mixed), QStringList{"unique"});
    // The first child is "keep", as the list of children above shows.
    auto* keep = static_cast<TVdkPhrase*>(top->Child(0));
    // The hotkey of a removed duplicate moves to the phrase that stays.
    EXPECT_EQ(keep->Hotkey(), 0x443);
    EXPECT_EQ(keep->Autotext(), QStringLiteral("k|d"));
    // The two phrases "dup" and "dup with hotkey". The folder that went with the first is not
    // counted.
    EXPECT_EQ(fRemoval.DeletedDuplicatesCount, 2);
    ASSERT_EQ(fLog.size(), 1);
    EXPECT_TRUE(fLog[0].startsWith(QStringLiteral("Optimizing finished in ")));

    // A duplicate whose own hotkey cannot move stays.
    TVdkPhrase* other = fLib.Phrase(mixed, QStringLiteral("second hotkey"), QStringLiteral("a"));
    // "keep" already holds 0x443 from the first run and has no room for a second hotkey, so
    // deleting this phrase would lose 0x444.
    other->SetHotkey(0x444);
    fRemoval.RemoveDuplicatePhrases(top, nullptr, top, true, false, false);
    EXPECT_EQ(TreeLibrary::Children(mixed), (QStringList{"unique", "second hotkey"}));
    EXPECT_EQ(keep->Hotkey(), 0x443);
}

TEST_F(Duplicates, ImportedPhrasesAlreadyInTheLibraryAreDropped)
{
    TCustomVdkFolder* existing = fLib.Folder(fLib.File->RootFolder(), QStringLiteral("existing"));
    fLib.Phrase(existing, QStringLiteral("old"), QStringLiteral("hello"), QStringLiteral("h"));
    TCustomVdkFolder* imported = fLib.Folder(fLib.File->RootFolder(), QStringLiteral("imported"));
    // Repeats the text of "old" under another description and autotext; neither keeps it from
    // being dropped.
    fLib.Phrase(imported, QStringLiteral("new copy"), QStringLiteral("hello"), QStringLiteral("hh"));
    fLib.Phrase(imported, QStringLiteral("new"), QStringLiteral("fresh"));
    fLib.Phrase(imported, QStringLiteral("twice"), QStringLiteral("fresh"));

    // As the imports call it: the imported folder is not searched itself.
    fRemoval.RemoveDuplicatePhrases(imported, imported, nullptr, false, false, false);
    // "twice" repeats the text of "new" and still stays, because phrases inside the imported
    // folder are not compared with one another here.
    EXPECT_EQ(TreeLibrary::Children(imported), (QStringList{"new", "twice"}));
    EXPECT_EQ(TreeLibrary::Children(existing), QStringList{"old"});
}
