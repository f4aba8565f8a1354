#include "tree/BrowseHistory.h"

#include "TreeFixture.h"

#include <gtest/gtest.h>

namespace {

// Items stand for themselves: the history never looks into them.
TCustomVdkData* Item(int n)
{
    return reinterpret_cast<TCustomVdkData*>(quintptr(n) * 16);
}

} // namespace

TEST(BrowseHistory, AddBackForwardAndLimits)
{
    TBrowseHistory h;
    EXPECT_EQ(h.MaxItems(), 10);
    EXPECT_EQ(h.Prev(), nullptr);
    EXPECT_EQ(h.CurrentIndex(), -1);
    for (int i = 1; i <= 4; ++i)
        h.Add(Item(i));
    EXPECT_EQ(h.Count(), 4);
    EXPECT_EQ(h.CurrentItem(), Item(4));
    EXPECT_TRUE(h.HasPrev());
    EXPECT_FALSE(h.HasNext());

    // An item already on the trail only becomes current; Forward stays possible.
    h.Add(Item(2));
    EXPECT_EQ(h.Count(), 4);
    EXPECT_EQ(h.CurrentItem(), Item(2));
    EXPECT_TRUE(h.HasNext());
    EXPECT_EQ(h.Next(), Item(3));

    // Adding after going back drops what was ahead.
    EXPECT_EQ(h.Prev(), Item(2));
    h.Add(Item(9));
    EXPECT_EQ(h.Count(), 3);
    EXPECT_FALSE(h.Exists(Item(3)));
    EXPECT_EQ(h.CurrentItem(), Item(9));

    // Back on the first entry and Forward on the last change nothing.
    EXPECT_EQ(h.Next(), Item(9));
    h.Prev();
    EXPECT_EQ(h.Prev(), Item(1));
    EXPECT_EQ(h.Prev(), Item(1));

    h.SetMaxItems(1);
    EXPECT_EQ(h.MaxItems(), 10);
    h.Clear();
    EXPECT_EQ(h.CurrentIndex(), -1);
    h.Add(Item(5));
    EXPECT_EQ(h.CurrentItem(), Item(5));
}

TEST(BrowseHistory, FullTrailDropsTheOldestOrTheNewest)
{
    TBrowseHistory h;
    h.SetMaxItems(20);
    for (int i = 1; i <= 21; ++i)
        h.Add(Item(i));
    EXPECT_EQ(h.Count(), 20);
    EXPECT_FALSE(h.Exists(Item(1)));
    EXPECT_EQ(h.CurrentItem(), Item(21));

    // With the current position at the oldest entry, the newest goes instead.
    while (h.HasPrev())
        h.Prev();
    EXPECT_EQ(h.CurrentItem(), Item(2));
    h.Add(Item(30));
    EXPECT_TRUE(h.Exists(Item(2)));
    EXPECT_FALSE(h.Exists(Item(21)));
    EXPECT_EQ(h.CurrentItem(), Item(30));

    // Shrinking keeps the current entry.
    for (int i = 40; i < 45; ++i)
        h.Add(Item(i));
    h.Prev();
    h.Prev();
    h.SetMaxItems(3);
    EXPECT_EQ(h.Count(), 3);
    EXPECT_EQ(h.CurrentItem(), Item(42));
}

TEST(BrowseHistory, RemovedAndFreedItemsLeaveTheTrail)
{
    TBrowseHistory h;
    for (int i = 1; i <= 3; ++i)
        h.Add(Item(i));
    h.Prev();
    EXPECT_TRUE(h.Remove(Item(1)));
    EXPECT_EQ(h.CurrentItem(), Item(2));
    EXPECT_FALSE(h.Remove(Item(1)));
    // The current entry was the newest: the position stays on an existing entry.
    h.Next();
    EXPECT_TRUE(h.Remove(Item(3)));
    EXPECT_EQ(h.CurrentItem(), Item(2));
    EXPECT_TRUE(h.Remove(Item(2)));
    EXPECT_EQ(h.CurrentIndex(), -1);
    EXPECT_EQ(h.CurrentItem(), nullptr);

    TreeLibrary lib;
    TBrowseHistory library(&lib.Root);
    int changes = 0;
    library.OnChanged = [&] { ++changes; };
    TVdkPhrase* a = lib.Phrase(lib.File->RootFolder(), QStringLiteral("a"), QStringLiteral("x"));
    TVdkPhrase* b = lib.Phrase(lib.File->RootFolder(), QStringLiteral("b"), QStringLiteral("y"));
    library.Add(a);
    library.Add(b);
    b->Delete(true);
    EXPECT_EQ(library.Count(), 1);
    EXPECT_EQ(library.CurrentItem(), a);
    EXPECT_EQ(changes, 1);
}
