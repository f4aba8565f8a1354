/*
 * Checks the phrase search on a small library built afresh for each test. A search first collects
 * its hits, a list that names each matching item once, and hands back the first matching place in
 * a TSearchResult. FindNextHit and FindPrevHit then move that same result from place to place, so
 * one item can be visited several times. The tests also change, delete or lock items between the
 * steps, because the hits must stay usable while the library changes under them. A result equal to
 * a default TSearchResult means there is nothing to show.
 */
#include "tree/VdkSearch.h"

#include "storage/ExtendedFile.h"

#include "TreeFixture.h"

#include <gtest/gtest.h>

using namespace vdksearch;

namespace {

// Hotkeys are left out of kAll: they are looked up by key code, not by text, and have a test of
// their own.
constexpr TVdkSearchTypes kDesc = Bit(stDescription), kAuto = Bit(stAutotext), kText = Bit(stPhraseText),
                          kHotkey = Bit(stHotkey), kAll = kDesc | kAuto | kText;

class Search : public ::testing::Test {
protected:
    Search() : fSearch(&fLib.Root)
    {
        greeting = fLib.Phrase(fLib.File->RootFolder(), QStringLiteral("Greeting"), QStringLiteral("Hello there"),
                               QStringLiteral("hi"));
        cats = fLib.Folder(fLib.File->RootFolder(), QStringLiteral("Cats"));
        cats->AsFolder();
        // With this autotext the folder matches "cat" in two fields, which lets the tests see that
        // it is still listed once.
        static_cast<TVdkData*>(cats)->SetAutotext(QStringLiteral("cats"));
        // Positions count from 1, so "concat cat." holds "cat" at 4, inside a word, and at 8, as a
        // word of its own.
        cat = fLib.Phrase(cats, QStringLiteral("cat"), QStringLiteral("concat cat."));
        twoA = fLib.Phrase(cats, QStringLiteral("two"), QStringLiteral("a a"));
        abc = fLib.Phrase(fLib.File->RootFolder(), QStringLiteral("ABC"), QStringLiteral("abc"));
        abc->SetHotkey(0x441);
        lastUsed = vdk::FileAt<TExtendedFile>(fLib.Root.Add(vdkdt::ExtendedFile, QString(), QString(), true));
        lastUsed->SetExType(vdkext::LastUsed);
        // This phrase matches "cat" in both description and text, yet no expected list names it: a
        // search from the root passes over the last-used file.
        fLib.Phrase(lastUsed->RootFolder(), QStringLiteral("cat used"), QStringLiteral("cat"));
    }

    QStringList Hits() const
    {
        QStringList list;
        for (int i = 0; i < fSearch.GetSearchHitCount(); ++i)
            list << fSearch.GetSearchHit(i)->Description();
        return list;
    }
    // Searches by text from the root, with hotkey 0 and the last two switches on. Tests that need
    // another starting item or a hotkey call StartPhraseSearch themselves.
    TSearchResult Start(const QString& text, TVdkSearchTypes types, bool whole = false, bool cs = false,
                        bool exact = false)
    {
        TSearchResult r;
        fSearch.StartPhraseSearch(text, 0, &fLib.Root, types, whole, cs, exact, true, true, r);
        return r;
    }

    // Declared before the search, which is built on its root, so the library is constructed first
    // and destroyed last.
    TreeLibrary fLib;
    TVdkSearch fSearch;
    TVdkPhrase *greeting, *cat, *twoA, *abc;
    TCustomVdkFolder* cats;
    TExtendedFile* lastUsed;
};

} // namespace

TEST_F(Search, HitsInPreOrderOncePerItem)
{
    struct Row {
        const char* text;
        TVdkSearchTypes types;
        bool whole, cs, exact;
        QStringList hits;
    };
    // An empty text finds nothing rather than everything. "con" begins a word but is not a whole
    // one, and "ab" is not the entire field as exact demands. "abc" finds "ABC" only while case is
    // ignored, since the lower-case text is not among the fields of the case-sensitive row.
    // "there" stands only in a phrase text, which that row does not search.
    const Row rows[] = {
        {"", kAll, false, false, false, {}},
        {"cat", kDesc, false, false, false, {"Cats", "cat"}},
        {"cat", kAll, false, false, false, {"Cats", "cat"}},
        {"cat", kText, true, false, false, {"cat"}},
        {"con", kText, true, false, false, {}},
        {"abc", kAll, false, false, true, {"ABC"}},
        {"abc", kDesc, false, true, true, {}},
        {"ab", kAll, false, false, true, {}},
        {"hi", kAuto, false, false, false, {"Greeting"}},
        {"there", kDesc | kAuto, false, false, false, {}},
        {"file", kDesc, false, false, false, {"file"}},
    };
    for (const Row& row : rows) {
        const TSearchResult first = Start(QString::fromUtf8(row.text), row.types, row.whole, row.cs, row.exact);
        EXPECT_EQ(Hits(), row.hits) << row.text;
        EXPECT_EQ(first.Data == nullptr, row.hits.isEmpty()) << row.text;
    }
    // The matcher is static and needs no started search. "concat" ends in "cat", but the letter
    // before it rules out a whole word.
    EXPECT_TRUE(TVdkSearch::TextMatchesSearch(u"cat", u"cat", true, false, false));
    EXPECT_FALSE(TVdkSearch::TextMatchesSearch(u"concat", u"cat", true, false, false));
}

TEST_F(Search, WalkFieldByFieldAndWrap)
{
    // Autotexts are left out, so the folder has one stop and the phrase three: its description and
    // two places in its text.
    TSearchResult r = Start(QStringLiteral("cat"), kDesc | kText);
    // Captures the result by reference, so each call checks the place the latest move arrived at.
    auto step = [&](TCustomVdkData* item, TSearchType kind, int pos) {
        EXPECT_EQ(r.Data, item);
        EXPECT_EQ(r.SearchType, kind);
        EXPECT_EQ(r.Position, pos);
        EXPECT_EQ(r.Length, 3);
    };
    step(cats, stDescription, 1);
    fSearch.FindNextHit(true, r);
    step(cat, stDescription, 1);
    fSearch.FindNextHit(true, r);
    step(cat, stPhraseText, 4);
    fSearch.FindNextHit(true, r);
    step(cat, stPhraseText, 8);
    fSearch.FindNextHit(true, r);
    step(cats, stDescription, 1); // wrapped
    fSearch.FindPrevHit(true, r);
    step(cat, stPhraseText, 8); // wrapped back
    fSearch.FindPrevHit(true, r);
    step(cat, stPhraseText, 4);
    fSearch.FindPrevHit(true, r);
    step(cat, stDescription, 1);
    fSearch.FindPrevHit(true, r);
    step(cats, stDescription, 1);

    // Whole word: only the second "cat" of "concat cat.".
    r = Start(QStringLiteral("cat"), kText, true);
    step(cat, stPhraseText, 8);
    // With wrapping on, a single hit is its own successor.
    fSearch.FindNextHit(true, r);
    step(cat, stPhraseText, 8);
    // With wrapping off, stepping past the last hit empties the result.
    fSearch.FindNextHit(false, r);
    EXPECT_EQ(r, TSearchResult());
}

TEST_F(Search, ReplaceContinuesBehindTheInsertedText)
{
    // As a whole word, "a" occurs only in "a a", at 1 and 3.
    TSearchResult r = Start(QStringLiteral("a"), kText, true, true);
    ASSERT_EQ(r.Data, twoA);
    EXPECT_EQ(r.Position, 1);
    twoA->SetDataStream(QStringLiteral("aa a"), QString(), QString(), nullptr, nullptr, QString(), QString());
    // Must follow the change of the text and come before the next step. The replacement is one
    // character longer, so the remaining "a" moves from 3 to 4, and the "aa" just inserted must
    // not be searched again.
    fSearch.UpdateHitAfterReplace(twoA, QStringLiteral("aa"));
    fSearch.FindNextHit(true, r);
    EXPECT_EQ(r.Data, twoA);
    EXPECT_EQ(r.Position, 4);
    // The last hit of an item replaced: the item leaves the hits.
    twoA->SetDataStream(QStringLiteral("aa b"), QString(), QString(), nullptr, nullptr, QString(), QString());
    fSearch.UpdateHitAfterReplace(twoA, QStringLiteral("b"));
    EXPECT_EQ(fSearch.GetSearchHitCount(), 0);

    // A field that changed since the search started gives the empty result.
    r = Start(QStringLiteral("a"), kText, false, true);
    ASSERT_EQ(Hits(), (QStringList{"cat", "two", "ABC"}));
    twoA->SetDataStream(QStringLiteral("xyz"), QString(), QString(), nullptr, nullptr, QString(), QString());
    // From the "a" at 5 in "concat cat." this moves to the one at 9. The step after it would enter
    // the changed phrase, whose text no longer holds an "a".
    fSearch.FindNextHit(true, r);
    EXPECT_EQ(r.Position, 9);
    fSearch.FindNextHit(true, r);
    EXPECT_EQ(r, TSearchResult());
}

TEST_F(Search, CaseIsFoldedPerUnitSoPositionsFitTheField)
{
    // U+0130 lower-cases to two units; the hit must still sit where it is in the field.
    TVdkPhrase* p = fLib.Phrase(fLib.File->RootFolder(), QStringLiteral("turkish"), QString::fromUtf16(u"\u0130\u0130 CAT cat"));
    TSearchResult r;
    // Starts at the phrase itself, so nothing else in the library can be hit. Lower-casing the
    // field as a whole would push "CAT" from 4 to 6, as each of the two leading letters would grow
    // by one unit.
    fSearch.StartPhraseSearch(QStringLiteral("cat"), 0, p, kText, false, false, false, false, false, r);
    EXPECT_EQ(r.Data, p);
    EXPECT_EQ(r.Position, 4);
    fSearch.FindNextHit(true, r);
    EXPECT_EQ(r.Position, 8);
    // Position counts from 1 and mid() from 0.
    EXPECT_EQ(p->PlainText().mid(r.Position - 1, r.Length), QStringLiteral("cat"));

    // Long fields: a character that folds to the first one (KELVIN SIGN to k), hits in every block.
    struct Row {
        QString field;
        QList<int> positions;
    };
    // Thirty filler characters put the first hit at 31. In the second row 9 + 20 + 1 characters
    // stand before the second word, again giving 31. The third offers many matching first letters
    // but lacks the final "o", so nothing may be found.
    const Row rows[] = {
        {QString(30, u'x') + QString::fromUtf16(u"Kangaroo"), {31}},
        {QStringLiteral("kangaroo ") + QString(20, u'y') + QStringLiteral(" KANGAROO") + QString(7, u'z'), {1, 31}},
        {QString(16, u'k') + QStringLiteral("kangaro"), {}},
    };
    for (const Row& row : rows) {
        TVdkPhrase* q = fLib.Phrase(fLib.File->RootFolder(), QStringLiteral("long"), row.field);
        fSearch.StartPhraseSearch(QStringLiteral("Kangaroo"), 0, q, kText, false, false, false, false, false, r);
        QList<int> found;
        // The walk wraps, so meeting a known position again ends it. The limit of four keeps a
        // faulty walk from looping forever.
        for (int i = 0; i < 4 && r.Data; ++i) {
            if (found.contains(r.Position))
                break;
            found << r.Position;
            fSearch.FindNextHit(true, r);
        }
        EXPECT_EQ(found, row.positions) << row.field.toStdString();
    }
}

TEST_F(Search, HotkeysFreedItemsAndUnreadableItems)
{
    TSearchResult r;
    // Hotkey 0 means no hotkey, and must not match the many items that have none.
    fSearch.StartPhraseSearch(QString(), 0, &fLib.Root, kHotkey, false, false, false, true, true, r);
    EXPECT_EQ(r.Data, nullptr);
    fSearch.StartPhraseSearch(QString(), 0x441, &fLib.Root, kHotkey, false, false, false, true, true, r);
    EXPECT_EQ(r, (TSearchResult{stHotkey, 1, 0, abc, false}));
    EXPECT_TRUE(fSearch.IsSameSearch(QString(), 0x441, kHotkey, false, false, false, true, true));
    // Only the hotkey differs from the search just run, which is enough to make it another search.
    EXPECT_FALSE(fSearch.IsSameSearch(QString(), 0x442, kHotkey, false, false, false, true, true));

    // A freed item leaves the hits and is never handed out.
    r = Start(QStringLiteral("cat"), kDesc);
    ASSERT_EQ(Hits(), (QStringList{"Cats", "cat"}));
    fSearch.FindNextHit(true, r);
    ASSERT_EQ(r.Data, cat);
    cat->Delete(true);
    EXPECT_EQ(Hits(), QStringList{"Cats"});
    EXPECT_EQ(fSearch.LastHit, TSearchResult());
    // The result still names the deleted phrase, so the search may not rely on that pointer. It
    // lands on the folder, the one hit left.
    fSearch.FindNextHit(true, r);
    EXPECT_EQ(r.Data, cats);

    // Items the user may not read never appear.
    TCustomVdkFolder* secret = fLib.File->RootFolder()->InsertNew(fLib.File->RootFolder()->LastChild(), vdkdt::Folder,
                                                    QStringLiteral("cat secrets"), QStringLiteral("bob"), true)
                                   ->AsFolder();
    secret->Permissions()->SetLists(QString(), QString(), QString(), QString(), QStringLiteral("bob"),
                                    QStringLiteral("bob"));
    // Guards the check below: the description does match "cat", so only the missing right to read
    // can keep this folder out of the hits.
    ASSERT_FALSE(secret->CheckCanRead());
    r = Start(QStringLiteral("cat"), kDesc);
    EXPECT_EQ(Hits(), QStringList{"Cats"});
    EXPECT_EQ(fSearch.GetWritableHitCount(), 1);
}
