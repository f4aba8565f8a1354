// The merge of a loaded tree with the stored copy, against the base both last
// agreed on: the rules as tables of small trees, then whole phrase files
// saved by two users of one shared file.
#include "storage/PhraseMerge.h"

#include "controls/FakeDialogService.h"
#include "shell/FileQuestionDialogs.h"
#include "controls/VdkDialogs.h"
#include "core/Accounts.h"
#include "core/Translator.h"
#include "data/DataTypes.h"
#include "data/TEData.h"
#include "data/VdkPhrase.h"
#include "data/VdkVariable.h"
#include "storage/CustomVdkFile.h"
#include "storage/FilePassword.h"
#include "storage/FileServices.h"
#include "storage/MergeQuestion.h"
#include "storage/VdkFile.h"

#include "FakeRoot.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

// Hands the root folder to TCustomVdkData::Free instead of deleting the file object itself.
// unique_ptr calls a deleter only for a non-null pointer, so RootFolder() needs no check here.
struct TFileDeleter {
    void operator()(TCustomVdkFile* f) const { TCustomVdkData::Free(f->RootFolder()); }
};
using TFilePtr = std::unique_ptr<TCustomVdkFile, TFileDeleter>;

// One item of a tree: folders are named in capitals, phrases in small letters.
struct TItem {
    // The key that stands for the same item in the base, the loaded and the stored tree. Rows
    // further down may name it as their Parent, so an id occurs once per table and 0 cannot be
    // used for a folder.
    int Id;
    int Parent; // 0: the file's top level
    // Must not be empty, because Make reads the first character to choose the kind: "B-here"
    // becomes a folder, "b" a phrase.
    const char* Desc;
    // The defaults make a row without dates look the same in all three trees. A row with only Mod
    // given, such as {5, 3, "d2", 30}, is an edited item; one with both given, such as {7, 3, "x",
    // 20, 20}, is an item added after the base.
    double Mod = 10;
    double Created = 1;
};

// Turns tables of TItem into files. The files are built on its fRoot, so an instance has to be
// declared before the files it makes and so be destroyed after them.
class TTrees {
public:
    TTrees() { vdkdata::RegisterPhraseClasses(); }
    TFilePtr Make(const std::vector<TItem>& items)
    {
        TFilePtr file(new TVdkFile(&fRoot, nullptr, &fRoot, QString(), QString()));
        // The change bracket stays open over both loops, so that the dates set in the second one
        // still belong to the same step as the insertions.
        file->BeginChanges(false);
        for (const TItem& item : items) {
            // The parent is looked up among the ids set by earlier rounds of this loop and used at
            // once, so a folder's row has to stand before the rows of its children.
            TCustomVdkFolder* parent = item.Parent ? file->IDs().Find(item.Parent)->AsFolder() : file->RootFolder();
            const QString desc = QString::fromUtf8(item.Desc);
            const bool folder = desc.at(0).isUpper();
            // Each item goes in at its parent's last child, which makes the order of the rows the
            // order of the siblings. The expected outlines depend on that.
            TCustomVdkData* n = parent->InsertNew(parent->LastChild(), folder ? vdkdt::Folder : vdkdt::Phrase, desc,
                                                  QString(), false);
            // Replaces the id the insertion gave by the one of the table; only then can a later
            // row find this item as its parent.
            n->SetID(item.Id);
        }
        // Last: every insertion dates its folders as changed.
        for (const TItem& item : items) {
            file->IDs().Find(item.Id)->SetCreateDate(item.Created);
            file->IDs().Find(item.Id)->SetModDate(item.Mod);
        }
        file->EndChanges();
        return file;
    }

private:
    TFakeRoot fRoot;
};

// The tree as text: "a,B[c,d]".
QString OutlineText(const TCustomVdkFolder* folder)
{
    // Walks the children in order and recurses into folders, so a comparison checks names, nesting
    // and position at once. An empty folder still shows its brackets, as in "N[]". Descriptions
    // are not escaped: a comma inside one looks like a separator.
    QStringList parts;
    for (int i = 0; i < folder->Count(); ++i) {
        TCustomVdkData* child = folder->Child(i);
        QString part = child->Description();
        if (const TCustomVdkFolder* sub = child->AsFolder())
            part += QLatin1Char('[') + OutlineText(sub) + QLatin1Char(']');
        parts << part;
    }
    return parts.join(QLatin1Char(','));
}
// As a std::string the outline compares directly with the char literals of the tests, and a failed
// check prints it readably.
std::string Outline(const TCustomVdkFolder* folder) { return OutlineText(folder).toStdString(); }

// One rule of the merge: three complete trees and the outline the loaded tree must have
// afterwards.
struct TMergeCase {
    const char* Name;
    std::vector<TItem> Base, Loaded, Stored;
    const char* Expected;
};

} // namespace

TEST(PhraseMerge, ChangesOfEitherSideSurviveAgainstTheBase)
{
    // Two loose phrases around a folder: B has id 3 and holds c and d. The rows below repeat this
    // list with their one difference, so what a case is about shows in the row that departs from
    // it.
    const std::vector<TItem> base = {{2, 0, "a"}, {3, 0, "B"}, {4, 3, "c"}, {5, 3, "d"}, {6, 0, "e"}};
    // Two cases hold more than their names say. In "changed on both sides", d is dated 30 here and
    // 31 there but has the same text, and the outcome has it only once. In "folder removed here
    // while an item was added in it there", B returns with x alone: c and d were unchanged there,
    // so their removal here stands.
    const TMergeCase cases[] = {
        {"nothing changed", base, base, base, "a,B[c,d],e"},
        {"added there: in its place",
         base,
         base,
         {{2, 0, "a"}, {3, 0, "B"}, {4, 3, "c"}, {7, 3, "x", 20, 20}, {5, 3, "d"}, {6, 0, "e"}},
         "a,B[c,x,d],e"},
        {"added there inside a folder new there",
         base,
         base,
         {{2, 0, "a"}, {3, 0, "B"}, {4, 3, "c"}, {5, 3, "d"}, {6, 0, "e"}, {7, 0, "N", 20, 20}, {8, 7, "x", 20, 20}},
         "a,B[c,d],e,N[x]"},
        {"added here stays",
         base,
         {{2, 0, "a"}, {7, 0, "y", 20, 20}, {3, 0, "B"}, {4, 3, "c"}, {5, 3, "d"}, {6, 0, "e"}},
         base,
         "a,y,B[c,d],e"},
        {"removed there, untouched here: removed",
         base,
         base,
         {{2, 0, "a"}, {3, 0, "B"}, {4, 3, "c"}, {6, 0, "e"}},
         "a,B[c],e"},
        {"removed there, changed here: kept",
         base,
         {{2, 0, "a"}, {3, 0, "B"}, {4, 3, "c"}, {5, 3, "d2", 30}, {6, 0, "e"}},
         {{2, 0, "a"}, {3, 0, "B"}, {4, 3, "c"}, {6, 0, "e"}},
         "a,B[c,d2],e"},
        {"removed here, untouched there: stays removed",
         base,
         {{2, 0, "a"}, {3, 0, "B"}, {4, 3, "c"}, {5, 3, "d"}},
         base,
         "a,B[c,d]"},
        {"removed here, changed there: comes back",
         base,
         {{2, 0, "a"}, {3, 0, "B"}, {4, 3, "c"}, {5, 3, "d"}},
         {{2, 0, "a"}, {3, 0, "B"}, {4, 3, "c"}, {5, 3, "d"}, {6, 0, "e2", 30}},
         "a,B[c,d],e2"},
        {"folder removed here while an item was added in it there: the folder comes back with it",
         base,
         {{2, 0, "a"}, {6, 0, "e"}},
         {{2, 0, "a"}, {3, 0, "B"}, {4, 3, "c"}, {5, 3, "d"}, {7, 3, "x", 20, 20}, {6, 0, "e"}},
         "a,B[x],e"},
        {"folder removed there while an item was added in it here: kept",
         base,
         {{2, 0, "a"}, {3, 0, "B"}, {4, 3, "c"}, {5, 3, "d"}, {7, 3, "y", 20, 20}, {6, 0, "e"}},
         {{2, 0, "a"}, {6, 0, "e"}},
         "a,B[y],e"},
        {"renamed there only: taken",
         base,
         base,
         {{2, 0, "a"}, {3, 0, "B2", 20}, {4, 3, "c"}, {5, 3, "d"}, {6, 0, "e"}},
         "a,B2[c,d],e"},
        {"changed here only: kept even when its date is older than the other side's clock",
         base,
         {{2, 0, "a2", 15}, {3, 0, "B"}, {4, 3, "c"}, {5, 3, "d"}, {6, 0, "e"}},
         base,
         "a2,B[c,d],e"},
        {"changed on both sides: both kept, the other side's beside this one's",
         base,
         {{2, 0, "a-here", 20}, {3, 0, "B"}, {4, 3, "c-here", 40}, {5, 3, "d", 30}, {6, 0, "e"}},
         {{2, 0, "a-there", 30}, {3, 0, "B"}, {4, 3, "c-there", 35}, {5, 3, "d", 31}, {6, 0, "e"}},
         "a-here,a-there (?),B[c-here,c-there (?),d],e"},
        {"a folder renamed here keeps its name when only its content changed there later",
         base,
         {{2, 0, "a"}, {3, 0, "B-here", 20}, {4, 3, "c"}, {5, 3, "d"}, {6, 0, "e"}},
         {{2, 0, "a"}, {3, 0, "B", 30}, {4, 3, "c"}, {5, 3, "d-there", 30}, {6, 0, "e"}},
         "a,B-here[c,d-there],e"},
        {"moved there into another folder: follows",
         base,
         base,
         {{2, 0, "a"}, {3, 0, "B"}, {4, 3, "c"}, {6, 3, "e"}, {5, 3, "d"}},
         "a,B[c,e,d]"},
        {"moved here: stays",
         base,
         {{3, 0, "B"}, {4, 3, "c"}, {2, 3, "a"}, {5, 3, "d"}, {6, 0, "e"}},
         base,
         "B[c,a,d],e"},
        {"moved there and changed there: takes content and place",
         base,
         base,
         {{3, 0, "B"}, {4, 3, "c"}, {5, 3, "d"}, {2, 3, "a2", 20}, {6, 0, "e"}},
         "B[c,d,a2],e"},
        {"one id given to a new item on each side: both kept",
         base,
         {{2, 0, "a"}, {3, 0, "B"}, {4, 3, "c"}, {5, 3, "d"}, {6, 0, "e"}, {7, 0, "mine", 20, 20}},
         {{2, 0, "a"}, {3, 0, "B"}, {4, 3, "c"}, {5, 3, "d"}, {6, 0, "e"}, {7, 0, "theirs", 21, 21}},
         "a,B[c,d],e,theirs,mine"},
    };
    for (const TMergeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // New for every case, and ahead of the three files that are built on its root.
        TTrees trees;
        TFilePtr baseFile = trees.Make(c.Base);
        TFilePtr loaded = trees.Make(c.Loaded);
        TFilePtr stored = trees.Make(c.Stored);
        // The base is an extract of its own tree, keyed by item id. Both calls have to use the
        // same key kind, or the keys of the base would not match those looked up in the merge.
        const vdkmerge::TMergeBase b = vdkmerge::TakeBase(*baseFile, vdkmerge::TKeyKind::ID);
        // The loaded tree is changed in place and is the result; this is why the check below reads
        // the outline of loaded.
        vdkmerge::MergeTrees(*loaded, *stored, b, vdkmerge::TKeyKind::ID);
        EXPECT_EQ(Outline(loaded.get()->RootFolder()), c.Expected);
    }
}

// A counter both sides advanced from the base value adds both sides' steps;
// one advanced on one side only takes that side's value. An item kept twice
// gets an id neither copy has and counts as new.
TEST(PhraseMerge, CountersAddTheStepsOfBothSides)
{
    // The sum is Here + There - Base, as in 13 + 15 - 10 = 18. A step back counts as a negative
    // one: 2 + 11 - 10 = 3. In the last row 2147483600 + 100 - 10 passes the largest qint32, and
    // the result stops at 2147483647.
    const struct {
        const char* Name;
        qint32 Base, Here, There;
        // 10 is the date of the base's counter, so a side whose Mod is 10 has not touched it. The
        // first two rows swap which side is later and expect the same sum.
        double HereMod, ThereMod;
        qint32 Expected;
        // The number of counters whose steps were added up. It stays 0 when just one side
        // advanced, since that value is taken over as it is.
        int Counted;
    } rows[] = {
        {"both advanced", 10, 13, 15, 20, 30, 18, 1},
        {"both advanced, this side later", 10, 13, 15, 40, 30, 18, 1},
        {"advanced there only", 10, 10, 15, 10, 30, 15, 0},
        {"advanced here only", 10, 13, 10, 20, 10, 13, 0},
        {"set back on one side", 10, 2, 11, 20, 30, 3, 1},
        {"beyond the range: the largest value", 10, 2147483600, 100, 20, 30, 2147483647, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        TTrees trees;
        // Builds the same small file for base, loaded and stored: the phrase "a" and one counter,
        // which differs only in value and modification date.
        const auto make = [&](qint32 value, double mod) {
            TFilePtr file = trees.Make({{2, 0, "a"}});
            file->BeginChanges(false);
            // The cast holds because the node is created as vdkdt::Variable in this very call.
            auto* counter = static_cast<TVdkVariable*>(file->RootFolder()->InsertNew(
                file->RootFolder()->LastChild(), vdkdt::Variable, QStringLiteral("Ticket"), QString(), false));
            // The same id and the same creation date in all three files make the counters one item
            // to the merge, not three separate additions.
            counter->SetID(9);
            counter->SetValue(value);
            counter->SetCreateDate(1);
            counter->SetModDate(mod);
            file->EndChanges();
            return file;
        };
        TFilePtr loaded = make(row.Here, row.HereMod);
        TFilePtr stored = make(row.There, row.ThereMod);
        // The file made here is gone at the end of the statement. That is fine because the base
        // keeps its own dates, strings and counter values and does not point into the tree.
        const vdkmerge::TMergeBase base = vdkmerge::TakeBase(*make(row.Base, 10), vdkmerge::TKeyKind::ID);
        // Asked before MergeTrees, which alters the loaded tree. The answer is 0 even where both
        // sides advanced the counter: steps that can be added up are no conflict.
        EXPECT_EQ(vdkmerge::BothChanged(*loaded, *stored, base, vdkmerge::TKeyKind::ID), 0);
        const vdkmerge::TMergeResult r = vdkmerge::MergeTrees(*loaded, *stored, base, vdkmerge::TKeyKind::ID);
        EXPECT_EQ(static_cast<TVdkVariable*>(loaded->IDs().Find(9))->Value(), row.Expected);
        EXPECT_EQ(r.Counted, row.Counted);
        EXPECT_TRUE(r.KeptBoth.isEmpty());
        // The phrase and one counter. A third child would mean that the counter had been kept
        // twice.
        EXPECT_EQ(loaded->RootFolder()->Count(), 2);
    }
}

// Follows the second copy of an item changed on both sides: where it is put, how it is labelled,
// and which id and creation date it gets.
TEST(PhraseMerge, AnItemKeptTwiceHasAnIdOfItsOwnAndTheLabelNamesWhoChangedIt)
{
    TTrees trees;
    const std::vector<TItem> base = {{2, 0, "a"}, {7, 0, "b"}};
    TFilePtr l = trees.Make({{2, 0, "a-here", 20}, {7, 0, "b"}});
    // The stored side also brings a new item with id 8, the highest in either copy, so a free id
    // has to be sought beyond both trees and not just beyond the loaded one, whose highest is 7.
    TFilePtr s = trees.Make({{2, 0, "a-there", 30}, {7, 0, "b"}, {8, 0, "new", 30, 30}});
    const vdkmerge::TMergeBase b = vdkmerge::TakeBase(*trees.Make(base), vdkmerge::TKeyKind::ID);
    // Only "a" counts. "b" is unchanged on both sides, and "new" exists on one side only.
    EXPECT_EQ(vdkmerge::BothChanged(*l, *s, b, vdkmerge::TKeyKind::ID), 1);
    // The label's first %s takes the description and the second the user. No user is passed, so a
    // question mark stands in for the name.
    const vdkmerge::TMergeResult r =
        vdkmerge::MergeTrees(*l, *s, b, vdkmerge::TKeyKind::ID, QStringLiteral("%s, by %s"));
    // The result lists the plain description of the other side's version; the label appears only
    // in the tree and in the log.
    EXPECT_EQ(r.KeptBoth, QStringList{QStringLiteral("a-there")});
    EXPECT_EQ(Outline(l.get()->RootFolder()), "a-here,a-there, by ?,b,new");
    // The copy is placed right after the item it belongs to, ahead of "b".
    TCustomVdkData* copy = l->RootFolder()->Child(1);
    EXPECT_GT(copy->ID(), 8);
    // 30 is the latest creation date among the given items. A later one marks the copy as added
    // after all of them.
    EXPECT_GT(copy->CreateDate(), 30.0);
    EXPECT_TRUE(r.Log.join('\n').contains("Merge: Changed on both sides, both kept: a-there, by ?"));
}

// With an empty base, an item found on one side only may have been added there or removed on the
// other, and nothing tells which. Both c and "mine" are missing from the stored copy and stay;
// "theirs" is missing here and is added.
TEST(PhraseMerge, WithoutABaseNothingIsRemovedAndNothingDropped)
{
    const std::vector<TItem> loaded = {{2, 0, "a"}, {3, 0, "B"}, {4, 3, "c"}, {6, 0, "mine", 20, 20}};
    const std::vector<TItem> stored = {{2, 0, "a"}, {3, 0, "B"}, {5, 3, "theirs", 20, 20}};
    TTrees trees;
    TFilePtr l = trees.Make(loaded);
    TFilePtr s = trees.Make(stored);
    const vdkmerge::TMergeResult r = vdkmerge::MergeTrees(*l, *s, {}, vdkmerge::TKeyKind::ID);
    // "theirs" comes before c because it is the first child of B in the stored copy, where c does
    // not exist.
    EXPECT_EQ(Outline(l.get()->RootFolder()), "a,B[theirs,c],mine");
    EXPECT_EQ(r.Added, 1);
    EXPECT_EQ(r.Removed, 0);
}

// Both sides gave id 7 to an item the base does not have, with creation dates 20 and 21. The
// stored item keeps the number and the loaded one moves.
TEST(PhraseMerge, AClashingIdIsRenumberedBeyondBothCopiesAndLogged)
{
    TTrees trees;
    TFilePtr l = trees.Make({{2, 0, "a"}, {7, 0, "mine", 20, 20}});
    // The item with id 9 is there to catch a renumbering that looks at the loaded tree alone: 8
    // would be free in it, but the new id has to lie beyond the ids of both copies.
    TFilePtr s = trees.Make({{2, 0, "a"}, {7, 0, "theirs", 21, 21}, {9, 0, "later", 22, 22}});
    const vdkmerge::TMergeResult r =
        vdkmerge::MergeTrees(*l, *s, vdkmerge::TakeBase(*trees.Make({{2, 0, "a"}}), vdkmerge::TKeyKind::ID),
                             vdkmerge::TKeyKind::ID);
    EXPECT_EQ(r.Renumbered, 1);
    EXPECT_EQ(Outline(l.get()->RootFolder()), "a,theirs,later,mine");
    TCustomVdkData* mine = l->RootFolder()->LastChild();
    EXPECT_GT(mine->ID(), 9);
    // Checks the index as well as the tree: 7 and 9 must now lead to the stored side's items.
    EXPECT_EQ(l->IDs().Find(7)->Description(), "theirs");
    EXPECT_EQ(l->IDs().Find(9)->Description(), "later");
    EXPECT_GT(mine->CreateDate(), 22.0) << "a renumbered item counts as new from now on";
    EXPECT_TRUE(r.Log.join('\n').contains("Merge: Item got new ID: mine"));
}

// Two programs added an item each in the same millisecond: one id, one date,
// other content. Neither is taken for the other.
TEST(PhraseMerge, ItemsAddedOnBothSidesWithOneIdAndOneDateAreBothKept)
{
    TTrees trees;
    TFilePtr l = trees.Make({{2, 0, "a"}, {7, 0, "mine", 20, 20}});
    TFilePtr s = trees.Make({{2, 0, "a"}, {7, 0, "theirs", 20, 20}});
    const vdkmerge::TMergeResult r =
        vdkmerge::MergeTrees(*l, *s, vdkmerge::TakeBase(*trees.Make({{2, 0, "a"}}), vdkmerge::TKeyKind::ID),
                             vdkmerge::TKeyKind::ID);
    // As with differing dates, the loaded item is the one that gets the new id, and the stored one
    // goes before it.
    EXPECT_EQ(r.Renumbered, 1);
    EXPECT_EQ(Outline(l.get()->RootFolder()), "a,theirs,mine");
}

// Two users of one phrase file on a shared folder, each with a program of
// their own: every save merges what the other saved meanwhile.
class SharedLocalFile : public ::testing::Test {
protected:
    void SetUp() override { vdkdata::RegisterPhraseClasses(); }
    // Gives a new file object at each call, so two calls with one path stand for two users'
    // programs. It also serves for a path that has no file yet: the test then fills the empty tree
    // and saves it.
    TFilePtr Open(const QString& path)
    {
        TFilePtr file(new TVdkFile(&fRoot, nullptr, &fRoot, QString(), QString()));
        file->SetLocation(path, vdkft::Local, true);
        return file;
    }
    // Appends at the top level and does not save. The caller puts it between BeginChanges and
    // EndChanges and calls AcceptChanges when the file is to be written.
    TCustomVdkData* AddPhrase(TCustomVdkFile& file, const QString& desc)
    {
        return file.RootFolder()->InsertNew(file.RootFolder()->LastChild(), vdkdt::Phrase, desc, QString(), false);
    }
    // The clock moves on between the users' steps, so that their dates differ.
    static void ClockMoves()
    {
        // Returns once the clock reads more than 5 ms past the start. Without it, two steps could
        // fall into one millisecond and get equal dates, and the merge could not tell which side
        // changed something.
        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        vdktest::waitFor([start] { return QDateTime::currentMSecsSinceEpoch() > start + 5; });
    }

    vdktest::TempDir fDir;
    // Used by every file that Open makes. As a member of the fixture it outlives the files, which
    // are local to the test bodies.
    TFakeRoot fRoot;
};

// X is already part of the stored file when Bob saves a second time, so it is older than the
// latest save but still unknown to Ann. It has to be seen as new against what she loaded, not
// against the file's last state.
TEST_F(SharedLocalFile, AnItemTheOtherUserSavedInAnEarlierSessionIsKept)
{
    const QString path = fDir.file("shared.vkp");
    {
        TFilePtr first = Open(path);
        first->BeginChanges(false);
        AddPhrase(*first, "old");
        ASSERT_TRUE(first->AcceptChanges(false, true));
        first->EndChanges();
    }
    // Both load while the file holds only "old"; this state is the base of Ann's merge later on.
    TFilePtr ann = Open(path);
    TFilePtr bob = Open(path);
    ClockMoves();
    // Bob adds X and saves, then edits something else in a later session.
    bob->BeginChanges(false);
    AddPhrase(*bob, "X");
    ASSERT_TRUE(bob->AcceptChanges(false, true));
    bob->EndChanges();
    ClockMoves();
    bob->BeginChanges(false);
    bob->RootFolder()->Child(0)->SetDescription("old, edited by bob");
    ASSERT_TRUE(bob->AcceptChanges(false, true));
    bob->EndChanges();
    ClockMoves();
    // Ann, who loaded before X existed, adds her own item in one session and
    // saves in a later one.
    ann->BeginChanges(false);
    AddPhrase(*ann, "Y");
    ann->EndChanges();
    ClockMoves();
    // This session changes nothing and only saves. The Y of the session before must still be
    // written, and the merge takes place here.
    ann->BeginChanges(false);
    ASSERT_TRUE(ann->AcceptChanges(false, true));
    ann->EndChanges();

    TFilePtr check = Open(path);
    EXPECT_EQ(Outline(check.get()->RootFolder()), "old, edited by bob,X,Y");
    // The merge also brings Bob's changes into Ann's open tree, not just into the file.
    EXPECT_EQ(Outline(ann.get()->RootFolder()), "old, edited by bob,X,Y");
}

// Bob deletes one item and Ann edits another. The deletion must not be undone by Ann's save,
// although her tree still holds the item until then.
TEST_F(SharedLocalFile, ARemovalOnOneSideAndAChangeOnTheOtherMeetInOneFile)
{
    const QString path = fDir.file("shared.vkp");
    {
        TFilePtr first = Open(path);
        first->BeginChanges(false);
        AddPhrase(*first, "keep");
        AddPhrase(*first, "drop");
        AddPhrase(*first, "edit");
        ASSERT_TRUE(first->AcceptChanges(false, true));
        first->EndChanges();
    }
    TFilePtr ann = Open(path);
    TFilePtr bob = Open(path);
    ClockMoves();
    bob->BeginChanges(false);
    bob->RootFolder()->Child(1)->Delete(false);
    ASSERT_TRUE(bob->AcceptChanges(false, true));
    bob->EndChanges();
    ClockMoves();
    ann->BeginChanges(false);
    // Ann's tree still has "drop" at index 1, so "edit" is at index 2 here.
    ann->RootFolder()->Child(2)->SetDescription("edited");
    ASSERT_TRUE(ann->AcceptChanges(false, true));
    ann->EndChanges();

    EXPECT_EQ(Outline(Open(path).get()->RootFolder()), "keep,edited");
}

TEST_F(SharedLocalFile, TextExpanderSnippetsMergeByTheirUUIDs)
{
    // Needed on top of the phrase classes from SetUp, since this test loads a file of another
    // format.
    vdkdata::RegisterTextExpanderClasses();
    // Three snippets that differ in UUID, label, text and abbreviation. They carry no item ids and
    // no dates, so the UUID is what identifies a snippet from one load to the next.
    const QByteArray snippets =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "<key>snippetsTE2</key><array>"
        "<dict><key>uuidString</key><string>S-1</string><key>label</key><string>Sign</string>"
        "<key>plainText</key><string>Best wishes</string><key>abbreviation</key><string>xsig</string></dict>"
        "<dict><key>uuidString</key><string>S-2</string><key>label</key><string>Own</string>"
        "<key>plainText</key><string>on its own</string><key>abbreviation</key><string>xown</string></dict>"
        "<dict><key>uuidString</key><string>S-3</string><key>label</key><string>Gone</string>"
        "<key>plainText</key><string>to be removed</string><key>abbreviation</key><string>xgone</string></dict>"
        "</array>\n</dict>\n</plist>\n";
    fDir.write("snippets.textexpander", snippets);
    const QString path = fDir.file("snippets.textexpander");
    TFilePtr ann = Open(path);
    TFilePtr bob = Open(path);
    // Stops the test if the file was not read in full, because the steps below reach the snippets
    // by index.
    ASSERT_EQ(ann->RootFolder()->Count(), 3);
    const auto text = [](TCustomVdkData* node) { return dynamic_cast<TVdkPhrase*>(node)->GetPlainText(false); };
    // Sets the plain text alone; all the other arguments are left empty or null.
    const auto edit = [](TCustomVdkData* node, const QString& value) {
        dynamic_cast<TVdkPhrase*>(node)->SetDataStream(value, QString(), QString(), nullptr, nullptr, QString(),
                                                       QString());
    };
    ClockMoves();
    bob->BeginChanges(false);
    // Bob edits S-2 and deletes S-3, and Ann edits S-1 below. Their changes touch different
    // snippets, so all three have to be found in the final file.
    edit(bob->RootFolder()->Child(1), "bob's own");
    bob->RootFolder()->Child(2)->Delete(false);
    ASSERT_TRUE(bob->AcceptChanges(false, true)) << bob->LastError().toStdString();
    bob->EndChanges();
    ClockMoves();
    ann->BeginChanges(false);
    edit(ann->RootFolder()->Child(0), "Best wishes, Ann");
    ASSERT_TRUE(ann->AcceptChanges(false, true)) << ann->LastError().toStdString();
    ann->EndChanges();

    TFilePtr check = Open(path);
    ASSERT_EQ(check->RootFolder()->Count(), 2);
    // The UUIDs have to survive saving and merging, or the next merge could not match the snippets
    // any more.
    EXPECT_EQ(check->RootFolder()->Child(0)->GetUUID(), "S-1");
    EXPECT_EQ(text(check->RootFolder()->Child(0)), "Best wishes, Ann");
    EXPECT_EQ(check->RootFolder()->Child(1)->GetUUID(), "S-2");
    EXPECT_EQ(text(check->RootFolder()->Child(1)), "bob's own");
}

namespace {
// File services with a merge setting the test can alter. Choice is read at every call, so a new
// value takes effect without installing the object again.
class TChoiceServices : public TFileServices {
public:
    int Choice = 0;
    int MergeChoice() const override { return Choice; }
};
} // namespace

TEST_F(SharedLocalFile, TheMergeChoiceOfTheSettingsDecidesWhichCopyWins)
{
    // Ann and Bob each add one item, so the outcome shows whose addition survives: both when
    // merging, only Y when her copy is kept, only X when the stored one is taken. In no case is
    // her file left marked as changed.
    const struct {
        int Choice;
        const char* Stored; // the file after Ann's save
        bool AnnModified;
    } rows[] = {
        {vdkmerge::mcMerge, "old,X,Y", false},
        {vdkmerge::mcKeepLoaded, "old,Y", false},
        {vdkmerge::mcTakeStored, "old,X", false},
    };
    TChoiceServices services;
    // SetFileServices returns what was installed before. It is put back at the end because
    // services is a local object whose address the storage code holds until then.
    const TFileServices* previous = vdkstorage::SetFileServices(&services);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Choice);
        services.Choice = row.Choice;
        // The choice goes into the file name, so each row starts from a file of its own.
        const QString path = fDir.file(QStringLiteral("choice%1.vkp").arg(row.Choice));
        {
            TFilePtr first = Open(path);
            first->BeginChanges(false);
            AddPhrase(*first, "old");
            ASSERT_TRUE(first->AcceptChanges(false, true));
            first->EndChanges();
        }
        TFilePtr ann = Open(path);
        TFilePtr bob = Open(path);
        ClockMoves();
        bob->BeginChanges(false);
        AddPhrase(*bob, "X");
        ASSERT_TRUE(bob->AcceptChanges(false, true));
        bob->EndChanges();
        ClockMoves();
        ann->BeginChanges(false);
        AddPhrase(*ann, "Y");
        ASSERT_TRUE(ann->AcceptChanges(false, true));
        ann->EndChanges();
        EXPECT_EQ(Outline(Open(path).get()->RootFolder()), row.Stored);
        EXPECT_EQ(ann->Modified(), row.AnnModified);
    }
    vdkstorage::SetFileServices(previous);
}

namespace {
// The user's side of the merge question, answered from a script.
class TScriptedQuestion : public TMergeQuestion {
public:
    // Installs itself for as long as it lives and remembers the question it replaces. fPrevious is
    // declared last, so the other members are already initialised when SetMergeQuestion receives
    // this.
    TScriptedQuestion() : fPrevious(vdkstorage::SetMergeQuestion(this)) {}
    ~TScriptedQuestion() override { vdkstorage::SetMergeQuestion(fPrevious); }
    int Answer = vdkmerge::mcMerge;
    bool UserHere = true; // the user is in the program's window
    // Runs once, at the next question.
    std::function<void()> WhileAsked;
    QStringList Asked; // "location|last user"
    QStringList Told;  // "last user|items"
    int AskMergeChoice(const QString& location, const QString& lastUser) override
    {
        // Noted before the callback runs, so a question raised from inside the callback would be
        // listed too.
        Asked << location + QLatin1Char('|') + lastUser;
        // The callback is taken out of the member before it is called. If it leads to another
        // question, that one finds WhileAsked empty and does not run it again.
        const std::function<void()> once = std::exchange(WhileAsked, nullptr);
        if (once)
            once();
        return Answer;
    }
    bool CanAskNow() override { return UserHere; }
    void TellBothKept(const QString&, const QString& lastUser, const QStringList& items) override
    {
        // Leaves out the location; the tests compare only the user and the items.
        Told << lastUser + QLatin1Char('|') + items.join(QLatin1Char(','));
    }

private:
    TMergeQuestion* fPrevious;
};

// Leaves the decision to the installed TMergeQuestion.
struct TAskServices : TFileServices {
    int MergeChoice() const override { return vdkmerge::mcAsk; }
};

// Ann and Bob start from one saved file with "old"; Bob changes it and saves,
// then Ann saves over it.
class AskedMerge : public SharedLocalFile {
protected:
    void SetUp() override
    {
        // The base class has to register the phrase classes before any file is made.
        SharedLocalFile::SetUp();
        fPreviousServices = vdkstorage::SetFileServices(&fServices);
    }
    // Runs while fServices still exists, so the storage code is not left with a pointer to a
    // destroyed member.
    void TearDown() override { vdkstorage::SetFileServices(fPreviousServices); }
    QString Start(const char* name)
    {
        const QString path = fDir.file(QString::fromLatin1(name));
        TFilePtr first = Open(path);
        first->BeginChanges(false);
        AddPhrase(*first, "old");
        // EXPECT and not ASSERT, because gtest's fatal checks can only be used in functions that
        // return void.
        EXPECT_TRUE(first->AcceptChanges(false, true));
        first->EndChanges();
        return path;
    }
    // One complete session: wait, change, save. Each call is a save of its own, so Rename followed
    // by Add writes the file twice, and a merge can happen in either.
    static void Save(TCustomVdkFile& file, const std::function<void()>& change)
    {
        ClockMoves();
        file.BeginChanges(false);
        change();
        EXPECT_TRUE(file.AcceptChanges(false, true)) << file.LastError().toStdString();
        file.EndChanges();
    }
    static void Add(TCustomVdkFile& file, const char* desc)
    {
        Save(file, [&] {
            file.RootFolder()->InsertNew(file.RootFolder()->LastChild(), vdkdt::Phrase, QString::fromLatin1(desc),
                                         QString(), false);
        });
    }
    // Renames "old", the first item.
    static void Rename(TCustomVdkFile& file, const char* desc)
    {
        Save(file, [&] { file.RootFolder()->Child(0)->SetDescription(QString::fromLatin1(desc)); });
    }

    TAskServices fServices;
    const TFileServices* fPreviousServices = nullptr;
    TScriptedQuestion fQuestion;
};
} // namespace

// Only an item both changed asks, and only while the user is in the program:
// otherwise both versions are kept and the user is told.
TEST_F(AskedMerge, OnlyAnItemBothChangedAsksAndOnlyWhileTheUserIsHere)
{
    // Ann and Bob run under one account here, so this is the name reported as the last user in
    // every row.
    const QString user = vdk::GetCurrentUserName();
    const QString kept = QStringLiteral("old-bob (as %1 changed it)").arg(user);
    // Some rows set an answer that must have no effect. "other items only" has mcKeepLoaded, which
    // would lose X if it were used, yet X stays. The last row has it too and still keeps both
    // versions, because CanAskNow is false.
    const struct {
        const char* Name;
        bool Both;     // Ann renames "old" too (her save that merges), then adds Y
        bool UserHere;
        int Answer;
        bool Asked;
        QString Stored; // the file after Ann's save
        bool Told;
    } rows[] = {
        {"other items only", false, true, vdkmerge::mcKeepLoaded, false, QStringLiteral("old-bob,X,Y"), false},
        {"both, here: merge keeps both", true, true, vdkmerge::mcMerge, true,
         QStringLiteral("old-ann,X,%1,Y").arg(kept), true},
        {"both, here: keep mine", true, true, vdkmerge::mcKeepLoaded, true, QStringLiteral("old-ann,Y"), false},
        {"both, here: take theirs", true, true, vdkmerge::mcTakeStored, true, QStringLiteral("old-bob,X,Y"), false},
        {"both, here: an unknown answer merges", true, true, 7, true, QStringLiteral("old-ann,X,%1,Y").arg(kept), true},
        {"both, in another program: not asked, both kept", true, false, vdkmerge::mcKeepLoaded, false,
         QStringLiteral("old-ann,X,%1,Y").arg(kept), true},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const QString path = Start(qPrintable(QStringLiteral("answer%1.vkp").arg(n++)));
        TFilePtr ann = Open(path);
        TFilePtr bob = Open(path);
        Rename(*bob, "old-bob");
        Add(*bob, "X");
        // fQuestion belongs to the fixture and serves all rows, so its records must be emptied
        // before Ann's saves.
        fQuestion.Asked.clear();
        fQuestion.Told.clear();
        fQuestion.Answer = row.Answer;
        fQuestion.UserHere = row.UserHere;
        if (row.Both)
            Rename(*ann, "old-ann");
        // When Ann has renamed "old" before, the merge is already done and this save meets the
        // file she wrote herself. So even "take theirs" ends with her Y, and there is one question
        // at most.
        Add(*ann, "Y");
        EXPECT_EQ(fQuestion.Asked, row.Asked ? QStringList{path + QLatin1Char('|') + user} : QStringList());
        EXPECT_EQ(OutlineText(Open(path).get()->RootFolder()), row.Stored);
        EXPECT_EQ(OutlineText(ann.get()->RootFolder()), row.Stored);
        EXPECT_FALSE(ann->Modified());
        EXPECT_EQ(fQuestion.Told, row.Told ? QStringList{user + QStringLiteral("|old-bob")} : QStringList());
        // The file remembers the items kept twice. In the rows with a rename, the list is still
        // there after the later save that added Y.
        EXPECT_EQ(ann->Merge().BothKept(), row.Told ? QStringList{QStringLiteral("old-bob")} : QStringList());

        // Ann's next save meets a stored copy she has already decided on.
        fQuestion.Asked.clear();
        Add(*ann, "Z");
        EXPECT_TRUE(fQuestion.Asked.isEmpty());
        EXPECT_EQ(OutlineText(Open(path).get()->RootFolder()), row.Stored + QStringLiteral(",Z"));
    }
}

TEST_F(AskedMerge, AStoredCopyWithNothingNewAsksNothing)
{
    const QString path = Start("unchanged.vkp");
    TFilePtr ann = Open(path);
    {
        // Bob saves without changing anything: the file is new, its items are not.
        TFilePtr bob = Open(path);
        ClockMoves();
        // Marks the file as changed without touching an item, so that Bob's save rewrites it with
        // the same content.
        bob->SetModified(true);
        ASSERT_TRUE(bob->AcceptChanges(false, true));
    }
    Add(*ann, "Y");
    EXPECT_TRUE(fQuestion.Asked.isEmpty());
    EXPECT_EQ(Outline(Open(path).get()->RootFolder()), "old,Y");
}

// The question's event loop may run a save of the same file (an automatic
// save, a command): it waits for the answer instead of deciding for the user.
TEST_F(AskedMerge, ASaveWhileTheQuestionIsOpenWaitsForTheAnswer)
{
    const QString path = Start("reentered.vkp");
    TFilePtr ann = Open(path);
    TFilePtr bob = Open(path);
    Rename(*bob, "old-bob");
    // These three start with the opposite of what is expected below, so the test also fails if the
    // callback does not run at all.
    bool savedMeanwhile = true;
    bool modifiedMeanwhile = false;
    std::string storedMeanwhile;
    // Runs inside AskMergeChoice and so within Ann's own AcceptChanges. The call in it is a second
    // save of the same file object before the first has ended.
    fQuestion.WhileAsked = [&] {
        savedMeanwhile = ann->AcceptChanges(false, true);
        modifiedMeanwhile = ann->Modified();
        storedMeanwhile = Outline(Open(path).get()->RootFolder());
    };
    fQuestion.Answer = vdkmerge::mcKeepLoaded;
    Rename(*ann, "old-ann");
    // Two saves but one question: the inner one must return false without asking again.
    EXPECT_EQ(fQuestion.Asked.size(), 1);
    EXPECT_FALSE(savedMeanwhile);
    EXPECT_TRUE(modifiedMeanwhile);
    EXPECT_EQ(storedMeanwhile, "old-bob") << "nothing was written before the answer";
    // The outer save goes on with the answer "keep mine" once the callback is done, and Ann's
    // version replaces Bob's.
    EXPECT_EQ(Outline(Open(path).get()->RootFolder()), "old-ann");
    EXPECT_FALSE(ann->Modified());
}

// The base keeps items whose key and folder are ids as numbers and any other
// as it is; each reads back as it went in, the last of one key counting.
TEST(MergeBase, EveryKindOfKeyReadsBackAsItWentIn)
{
    using vdkmerge::TBaseItem;
    // Besides plain numbers the rows hold keys that only resemble them: "007" would lose its zeros
    // if kept as a number, "-2" is negative, and 2147483647 is the largest 32-bit value. "40"
    // pairs a numeric key with a folder that is not numeric. Two rows carry a counter, one of them
    // negative.
    const struct {
        QString key;
        TBaseItem item;
    } rows[] = {
        {QStringLiteral("12"), {1.5, 2.5, QString(), QString(), std::nullopt}},
        {QStringLiteral("3"), {1.25, 3.75, QStringLiteral("12"), QStringLiteral("Letters"), std::nullopt}},
        {QStringLiteral("0"), {0, 0, QStringLiteral("3"), QString(), std::nullopt}},
        {QStringLiteral("{5f0c2a4e-1111-2222-3333-444455556666}"), {4, 5, QStringLiteral("{aa}"), QStringLiteral("Snips"), std::nullopt}},
        {QStringLiteral("007"), {6, 7, QStringLiteral("3"), QString(), std::nullopt}},
        {QStringLiteral("40"), {8, 9, QStringLiteral("{aa}"), QString(), std::nullopt}},
        {QStringLiteral("-2"), {10, 11, QString(), QString(), std::nullopt}},
        {QStringLiteral("2147483647"), {12, 13, QStringLiteral("0"), QString(), std::nullopt}},
        {QStringLiteral("21"), {14, 15, QStringLiteral("3"), QString(), -5}},
        {QStringLiteral("{c0}"), {16, 17, QString(), QString(), 2147483647}},
    };
    vdkmerge::TMergeBase base;
    // A key given again replaces what it had: numbers first, then the real rows in reverse.
    for (const auto& row : rows)
        base.Items.Insert(row.key, {99, 99, QStringLiteral("1"), QStringLiteral("old"), std::nullopt});
    // Going backwards makes the second round's order differ from the first, so finding an item
    // cannot depend on the order in which it was put in.
    for (auto it = std::rbegin(rows); it != std::rend(rows); ++it)
        base.Items.Insert(it->key, it->item);
    base.Items.Compact();
    // Ten rows inserted twice are twenty insertions, but a repeated key replaces its entry, so ten
    // remain.
    EXPECT_EQ(base.Items.Size(), qsizetype(std::size(rows)));
    for (const auto& row : rows) {
        SCOPED_TRACE(qPrintable(row.key));
        const std::optional<TBaseItem> found = base.Items.Find(row.key);
        ASSERT_TRUE(found.has_value());
        // Compared exactly, so the dates may not be rounded on the way through the base.
        EXPECT_EQ(found->Created, row.item.Created);
        EXPECT_EQ(found->Modified, row.item.Modified);
        EXPECT_EQ(found->Parent, row.item.Parent);
        EXPECT_EQ(found->FolderName, row.item.FolderName);
        EXPECT_EQ(found->Counter, row.item.Counter);
    }
    EXPECT_FALSE(base.Items.Find(QStringLiteral("7")).has_value()) << "007 is not 7";
    EXPECT_FALSE(base.Items.Find(QStringLiteral("13")).has_value());
    int seen = 0;
    // Goes the other way round from the loop above: every key handed out must be found again. The
    // count shows that none is left out or given twice.
    base.Items.ForEach([&](const QString& key, const TBaseItem& item) {
        ++seen;
        const std::optional<TBaseItem> found = base.Items.Find(key);
        // A failed ASSERT inside the lambda leaves only the lambda; ForEach goes on with the next
        // item.
        ASSERT_TRUE(found.has_value()) << qPrintable(key);
        EXPECT_EQ(found->Parent, item.Parent);
    });
    EXPECT_EQ(seen, int(std::size(rows)));
    base.Known = true;
    vdkmerge::TMergeBase same = base;
    EXPECT_FALSE(vdkmerge::ChangedSince(base, same, vdkmerge::TKeyKind::ID));
    // Replaces the entry of key "3" with one that differs in the folder name alone. Dates and
    // parent are equal, so the name by itself has to count as a change.
    same.Items.Insert(QStringLiteral("3"), {1.25, 3.75, QStringLiteral("12"), QStringLiteral("Renamed"), std::nullopt});
    EXPECT_TRUE(vdkmerge::ChangedSince(base, same, vdkmerge::TKeyKind::ID));
}

// A table for DecidePasswordMerge. Whether this copy changed its password is judged by comparing
// its date with Synced: loaded 60 against 50 means changed here, so it is kept although the stored
// one, dated 120, is later.
TEST(PasswordMerge, TheStoredCopysPasswordIsTakenOnlyWhenThisCopyLeftItsOwnAlone)
{
    const QString one = vdk::EncryptFilePassword(QStringLiteral("one"));
    const QString two = vdk::EncryptFilePassword(QStringLiteral("two"));
    QString oneBroken = one;
    // The same encrypted text with a line break inside. It must count as the same password, so
    // that the user is not asked about a change that is none.
    oneBroken.insert(2, QStringLiteral("\r\n"));
    // The loaded copy was last in step with the stored one when its password
    // date was Synced (-1: not known; then the stored file's date at the load tells).
    const struct {
        const char* name;
        TPasswordSettings loaded, stored;
        TPasswordMerge expected;
        // The date both copies last agreed on. When it is known it outranks the file's date: in
        // the row with fileDate 49.9999 the password's 50 is later than the file but equal to
        // Synced, so it counts as unchanged here.
        TDateTime synced = 50;
        // Matters when synced is -1. A password dated 100, the same as the file, already counts as
        // changed here and is kept; one dated 50 does not, and the user is asked.
        TDateTime fileDate = 100;
    } rows[] = {
        {"same date", {one, true, false, 50}, {two, true, false, 50}, TPasswordMerge::Keep},
        {"same date to 15 digits", {one, true, false, 50.00000000000001}, {two, true, false, 50}, TPasswordMerge::Keep},
        {"changed here since the load", {one, true, false, 60}, {two, true, false, 120}, TPasswordMerge::Keep},
        {"unchanged here, the file's coarse time before its date", {one, true, false, 50}, {two, true, false, 120},
         TPasswordMerge::AskChange, 50, 49.9999},
        {"base not known, dated after the file", {one, true, false, 100}, {two, true, false, 120}, TPasswordMerge::Keep, -1},
        {"base not known, dated before the file", {one, true, false, 50}, {two, true, false, 120}, TPasswordMerge::AskChange, -1},
        {"set there", {{}, false, false, 50}, {two, false, true, 120}, TPasswordMerge::AskChange},
        {"changed there", {one, true, false, 50}, {two, true, false, 120}, TPasswordMerge::AskChange},
        {"removed there", {one, true, false, 50}, {{}, false, false, 120}, TPasswordMerge::AskRemoval},
        {"the same password, other checks", {one, true, false, 50}, {one, false, true, 120}, TPasswordMerge::TakeSettings},
        {"the same password, broken otherwise", {one, true, false, 50}, {oneBroken, true, false, 120}, TPasswordMerge::TakeSettings},
        {"none on either side", {{}, false, false, 50}, {{}, false, false, 120}, TPasswordMerge::TakeSettings},
    };
    for (const auto& row : rows)
        EXPECT_EQ(DecidePasswordMerge(row.loaded, row.stored, row.synced, row.fileDate), row.expected) << row.name;
}

namespace {
// Merges without asking about items, so the questions that appear in the test below concern the
// password alone.
struct TMergeServices : TFileServices {
    int MergeChoice() const override { return vdkmerge::mcMerge; }
    int WrongPasswordDelay() const override { return 0; }
};
} // namespace

// Bob adds X and changes the file's password (or not), then Ann, who loaded
// before, adds Y and saves: her merge asks about the password and tells what
// became of it.
TEST_F(SharedLocalFile, AnotherUsersPasswordChangeIsTakenOverWhenTheUserSaysSo)
{
    TMergeServices services;
    const TFileServices* previous = vdkstorage::SetFileServices(&services);
    // An empty string and nullptr differ in the column for Bob's password: "" means that he
    // removes it, nullptr that he does not touch it. The numbers are ids of texts, which the
    // checks below look up through Translator.
    const struct {
        const char* name;
        const char* before; // the file's password when both load
        const char* bobs;   // Bob's new one; nullptr: Bob leaves it
        int answer;         // Ann's answer to the question
        int asked;          // the question's text; 0: none
        const char* ann;    // Ann's password after her save
        int told;           // the information after the merge; 0: none
    } rows[] = {
        {"set there, taken", "", "bobs", vdkdlg::IDYES, 2984, "bobs", 2982},
        {"set there, declined", "", "bobs", vdkdlg::IDNO, 2984, "", 1919},
        {"changed there, taken", "old", "bobs", vdkdlg::IDYES, 2984, "bobs", 2982},
        {"removed there, taken", "old", "", vdkdlg::IDYES, 2983, "", 1918},
        {"removed there, declined", "old", "", vdkdlg::IDNO, 2983, "old", 1919},
        {"left alone", "old", nullptr, 0, 0, "old", 0},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new pair for each row, so that neither left-over answers nor recorded calls reach the
        // next one.
        TFakeDialogService dialogs;
        TFileQuestionDialogs questions;
        const QString path = fDir.file(QStringLiteral("password%1.vkp").arg(++n));
        {
            TFilePtr first = Open(path);
            first->BeginChanges(false);
            AddPhrase(*first, "old");
            ASSERT_TRUE(first->AcceptChanges(false, true));
            first->EndChanges();
            if (*row.before) {
                ASSERT_TRUE(first->Password().Change(QString::fromLatin1(row.before), false, true));
            }
        }
        TFilePtr ann = Open(path);
        TFilePtr bob = Open(path);
        // Confirms that the password set through the first file object reached the stored file and
        // that Ann starts from it.
        ASSERT_EQ(ann->Password().Plain(), QString::fromLatin1(row.before));
        ClockMoves();
        bob->BeginChanges(false);
        AddPhrase(*bob, "X");
        ASSERT_TRUE(bob->AcceptChanges(false, true));
        bob->EndChanges();
        if (row.bobs) {
            // Gives the new password a date later than the one Ann loaded and later than Bob's
            // save of X.
            ClockMoves();
            ASSERT_TRUE(bob->Password().Change(QString::fromLatin1(row.bobs), false, true));
        }
        ClockMoves();
        // Reading Bob's copy needs its password when it has one Ann does not know.
        if (row.bobs && *row.bobs)
            dialogs.Script(TFakeDialogAnswer::Ok(QString::fromLatin1(row.bobs)));
        // The answers are queued in the order Ann's save needs them: first the password of Bob's
        // copy, then the question, then the information about the outcome.
        if (row.asked)
            dialogs.Script(TFakeDialogAnswer::Button(row.answer));
        if (row.told)
            dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDOK));
        ann->BeginChanges(false);
        AddPhrase(*ann, "Y");
        ASSERT_TRUE(ann->AcceptChanges(false, true)) << ann->LastError().toStdString();
        ann->EndChanges();

        // The items merge the same way in every row: declining Bob's password does not decline his
        // X.
        EXPECT_EQ(Outline(ann.get()->RootFolder()), "old,X,Y");
        EXPECT_EQ(ann->Password().Plain().toStdString(), row.ann);
        // Every scripted answer has been used, so each expected dialog did appear.
        EXPECT_EQ(dialogs.PendingAnswers(), 0);
        // Collects message boxes only. The prompt for the password of Bob's copy is another kind
        // of call and stays out of the comparison.
        QStringList boxes;
        for (const TFakeDialogCall& call : dialogs.Calls())
            if (call.Kind == QLatin1String("MessageBox"))
                boxes << call.Text;
        QStringList expected;
        if (row.asked) {
            // "The stored copy of %s (last changed by %s) ...": the tail tells which question.
            const QString text = Translator().TranslateStr(row.asked);
            // Takes what follows the last %s, the + 2 skipping the placeholder itself. This part
            // holds no inserted names, so it can be compared without knowing how the path was
            // written.
            const QString tail = text.mid(text.lastIndexOf(QLatin1String("%s")) + 2);
            ASSERT_FALSE(boxes.isEmpty());
            EXPECT_TRUE(boxes.first().endsWith(tail)) << boxes.first().toStdString();
            EXPECT_TRUE(boxes.first().contains(vdk::GetCurrentUserName())) << "Bob's name";
            // The question has been checked; what is left in the list must be exactly the
            // information about the outcome, or nothing.
            boxes.removeFirst();
        }
        if (row.told)
            expected << Translator().TranslateStr(row.told);
        EXPECT_EQ(boxes, expected);
        // What Ann saved is what she holds: the stored file agrees.
        EXPECT_EQ(Open(path)->Password().Plain().toStdString(), row.ann);
    }
    // Needed because services is local to this test.
    vdkstorage::SetFileServices(previous);
}
