/*
 * Checks the sorted lists that pair a key with the caller's data, for strings, regular
 * expressions, integers and floating-point numbers. Lists filled with Add are sorted by Sort
 * before a lookup, while those filled with Insert are searched straight away. The data are mostly
 * addresses from one small array, compared but never dereferenced, so records with equal keys can
 * be told apart.
 */
#include "core/DataLists.h"
#include "core/TextHelpers.h"

#include <gtest/gtest.h>

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Distinct fake node pointers.
int nodes[10];
// The array has ten elements, so i must be from 0 to 9.
void* N(int i) { return &nodes[i]; }

// Keeps the order of the records, so comparisons with the result check the sort order as well.
QStringList values(const QList<TStringData<void*>>& records)
{
    QStringList v;
    for (const auto& r : records)
        v.append(r.Value);
    return v;
}

} // namespace

TEST(DataLists, ExactLookupIgnoresCase)
{
    TDataStringList<> list;
    list.Insert(U("abc"), N(0));
    list.Insert(U("ABC"), N(1));
    list.Insert(U("abd"), N(2));
    list.Insert(U("Äpfel"), N(3));

    const void* found = list.Find(U("ABC"));
    // Either record is right: a single lookup does not promise which of several equal keys it
    // returns.
    EXPECT_TRUE(found == N(0) || found == N(1));
    QList<void*> all;
    list.Find(U("aBc"), all);
    EXPECT_EQ(all.size(), 2);
    EXPECT_TRUE(all.contains(N(0)) && all.contains(N(1)));
    EXPECT_EQ(list.Find(U("äPFEL")), N(3));
    EXPECT_EQ(list.Find(U("ab")), nullptr);
    EXPECT_EQ(TDataStringList<>().Find(U("x")), nullptr);

    for (int i = 1; i < list.Count(); ++i)
        EXPECT_LE(vdk::CompareTextInvariant(list.Item(i - 1).Value, list.Item(i).Value), 0) << i;

    // A phrase registered under two spellings of one abbreviation is answered once,
    // and the other phrases with that key are still found.
    TDataStringList<> reg;
    reg.Insert(U("mfg"), N(0));
    reg.Insert(U("MFG"), N(0));
    reg.Insert(U("Mfg"), N(1));
    QList<void*> phrases;
    reg.Find(U("mfg"), phrases);
    EXPECT_EQ(phrases.size(), 2);
    EXPECT_TRUE(phrases.contains(N(0)) && phrases.contains(N(1)));
    QList<TStringData<void*>> records;
    reg.FindWithValue(U("MFG"), records);
    EXPECT_EQ(records.size(), 3);  // every stored spelling
}

TEST(DataLists, DeleteRemovesExactlyTheEntryWithThatData)
{
    TDataStringList<> list;
    for (int i = 0; i < 3; ++i)
        list.Insert(U("abc"), N(i));
    list.Insert(U("abd"), N(1));
    // Key and data must both match, the key without regard to case. The other two abc entries
    // stay, and so does abd, although it holds the same data.
    list.Delete(U("ABC"), N(1));
    QList<void*> left;
    list.Find(U("abc"), left);
    EXPECT_EQ(left.size(), 2);
    EXPECT_FALSE(left.contains(N(1)));
    EXPECT_EQ(list.Find(U("abd")), N(1));
    // Unknown data or an unknown key removes nothing: 4 entries less the one deleted above leaves
    // 3.
    list.Delete(U("abc"), N(9));
    list.Delete(U("zzz"), N(0));
    EXPECT_EQ(list.Count(), 3);

    TDataStringList<> slow;
    slow.Add(U("b"), N(1));
    slow.Add(U("a"), N(1));
    slow.Add(U("c"), N(2));
    // Searches by data alone. With false one match goes, the one nearest the end, here a; with
    // true, as below, every match goes, here b and d.
    slow.DeleteSlow(N(1), false);
    EXPECT_EQ(slow.Count(), 2);
    EXPECT_EQ(slow.Item(0).Value, U("b"));  // removed from the end first
    slow.Add(U("d"), N(1));
    slow.DeleteSlow(N(1), true);
    EXPECT_EQ(slow.Count(), 1);
    EXPECT_EQ(slow.Item(0).Data, N(2));
}

TEST(DataLists, CompletionIsAPrefixLookupWithPartDif)
{
    TDataStringList<> list;
    const char* keys[] = {"abx1", "ab", "abcd", "abc", "ac-ab", "a", "b"};
    for (int i = 0; i < 7; ++i)
        list.Add(U(keys[i]), N(i));
    list.Sort();

    // A longer key counts only if it exceeds the value by at least partDif characters; an equal
    // key always counts. For ab with 2, abcd and abx1 are long enough, while abc is only one
    // longer and is left out.
    struct Case { const char* value; int partDif; QStringList expected; };
    const Case cases[] = {
        {"ab", 2, {"ab", "abcd", "abx1"}},
        {"AB", 1, {"ab", "abc", "abcd", "abx1"}},
        {"abc", 5, {"abc"}},
        {"x", 1, {}},
        {"", 4, {"abcd", "abx1", "ac-ab"}},
    };
    for (const Case& c : cases) {
        QList<TStringData<void*>> found;
        list.FindWithValuePart(U(c.value), found, c.partDif);
        EXPECT_EQ(values(found), c.expected) << c.value << " " << c.partDif;
    }
    // Entries already held are not appended twice.
    QList<TStringData<void*>> found;
    list.FindWithValuePart(U("ab"), found, 2);
    list.FindWithValuePart(U("ab"), found, 2);
    EXPECT_EQ(found.size(), 3);
}

TEST(DataLists, GetStringsSkipsRepeatsAndFilters)
{
    TDataStringList<> list;
    list.Add(U("a"), N(0));
    list.Add(U("a"), N(1));
    list.Add(U("A"), N(2));
    list.Add(U("b"), N(3));
    QStringList keys;
    list.GetStrings(keys);
    // Repeats are judged with regard to case here, unlike in lookups, so a and A both stay.
    EXPECT_EQ(keys, QStringList({"a", "A", "b"}));
    QStringList filtered;
    // The filter rejects the first a, yet the key still appears through its second record, N(1).
    list.GetStringsEx(filtered, [](void* const& d) { return d != N(0) && d != N(3); });
    EXPECT_EQ(filtered, QStringList({"a", "A"}));
}

TEST(DataLists, RegExListMatchesOncePerPattern)
{
    TRegExList<> list;
    list.Insert(U("d+\\d$"), N(0));
    list.Insert(U("x(\\d+)$"), N(1));
    list.Insert(U("x(\\d+)$"), N(2));
    list.Insert(U("^Ä"), N(3));
    // An invalid pattern raises and must not leave an entry behind, as the count below shows.
    EXPECT_THROW(list.Insert(U("bad("), N(4)), EVdkRegExError);
    EXPECT_EQ(list.Count(), 4);

    QList<TStringData<void*>> found;
    list.FindRegExValue(U("Ärger mit x42"), found);
    // Three of four match: the first pattern needs a letter d right before the digits at the end,
    // and the text ends in x42.
    ASSERT_EQ(found.size(), 3);
    QList<void*> data;
    for (const auto& r : found)
        data.append(r.Data);
    EXPECT_TRUE(data.contains(N(1)) && data.contains(N(2)) && data.contains(N(3)));
    // The records returned carry the matched text as Value, not the pattern.
    for (const auto& r : found)
        EXPECT_EQ(r.Value, r.Data == N(3) ? U("Ä") : U("x42"));

    // Expressions stay with their patterns through a sort of appended entries.
    TRegExList<> bulk;
    bulk.Add(U("z\\d"), N(0));
    bulk.Add(U("a\\d"), N(1));
    bulk.Sort();
    QList<TStringData<void*>> one;
    bulk.FindRegExValue(U("z1"), one);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].Data, N(0));
    bulk.DeleteItem(0);
    bulk.Clear();
    EXPECT_EQ(bulk.Count(), 0);
}

TEST(DataLists, NumberListsKeepOrderAndFindAllEqualKeys)
{
    TDataIntegerList<> ids;
    ids.Add(30, N(3));
    ids.Add(10, N(1));
    ids.Add(20, N(2));
    ids.Sort();
    ids.Insert(20, N(4));
    ids.Insert(-5, N(5));
    for (int i = 1; i < ids.Count(); ++i)
        EXPECT_LE(ids.Item(i - 1).Value, ids.Item(i).Value);
    QList<void*> twenty;
    ids.Find(20, twenty);
    EXPECT_EQ(twenty.size(), 2);
    ids.Delete(20, N(2));
    EXPECT_EQ(ids.Find(20), N(4));
    EXPECT_EQ(ids.Find(99), nullptr);

    // Backups ordered by file date, with names as data; a NaN date does not upset the order.
    TDataFloatList<QString> backups;
    backups.Insert(46000.5, U("b"));
    // Every ordinary comparison with NaN is false, so the list needs a rule of its own: NaN sorts
    // behind all numbers and is found by searching for NaN.
    backups.Insert(std::nan(""), U("broken"));
    backups.Insert(45000.25, U("a"));
    backups.Insert(46000.5, U("c"));
    ASSERT_EQ(backups.Count(), 4);
    EXPECT_EQ(backups.Item(0).Data, U("a"));
    EXPECT_EQ(backups.Item(3).Data, U("broken"));
    EXPECT_EQ(backups.Find(std::nan("")), U("broken"));
    QList<QString> same;
    backups.Find(46000.5, same);
    EXPECT_EQ(same.size(), 2);
}
