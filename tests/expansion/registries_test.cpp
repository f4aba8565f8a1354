#include "data/AbbrevRegistry.h"
#include "data/RegExRegistry.h"

#include <gtest/gtest.h>
#include <QRandomGenerator>
#include <map>
#include <set>
#include <unordered_map>

namespace {

struct Node {
    bool refine = false;
    bool Refine() const { return refine; }
};

using Registry = TAbbrevRegistry<Node>;
using Rec = Registry::Record;

// Walks back over key as the matcher walks back from the caret and checks that the
// filters admit the whole key and each of its endings at a checkpoint length.
void ExpectFiltersAdmit(const Registry& reg, QStringView key)
{
    quint64 h = 0, tail = 0;
    for (qsizetype n = 1; n <= key.size(); ++n) {
        h = vdkreg::HashStep(h, key[key.size() - n]);
        if (n <= vdkreg::kTailLength)
            tail = h;
        ASSERT_TRUE(reg.MayEndAKey(h)) << key.toString().toStdString() << " ending " << n;
        if (vdkreg::IsEndCheckpoint(n)) {
            ASSERT_TRUE(reg.MayEndAKeyAt(h, tail)) << key.toString().toStdString() << " ending " << n;
        }
    }
    ASSERT_EQ(tail, Registry::TailHash(key));
    ASSERT_TRUE(reg.MayBeAKey(h, tail, key.size())) << key.toString().toStdString();
}

std::vector<QString> Keys(const std::vector<Rec>& recs)
{
    std::vector<QString> keys;
    for (const Rec& r : recs)
        keys.push_back(r.Value);
    return keys;
}

} // namespace

TEST(AbbrevRegistry, AlternativesRegisterOnceEach)
{
    Registry reg;
    Node a;
    EXPECT_TRUE(reg.RegisterAutotext("ab||cd|ab", &a));
    EXPECT_EQ(reg.Count(), 2);
    QList<Node*> found;
    reg.FindAutotext(u"AB", found, true);
    EXPECT_EQ(found, QList<Node*>{&a});
    EXPECT_EQ(reg.Find(u"cD"), &a);
    EXPECT_EQ(reg.Find(u""), nullptr);
    EXPECT_FALSE(reg.RegisterAutotext("|", &a));
    reg.UnRegisterAutotext("ab||cd|ab", &a);
    EXPECT_EQ(reg.Count(), 0);
    EXPECT_EQ(reg.Find(u"ab"), nullptr);
}

// A hostile phrase whose field holds hundreds of thousands of alternatives,
// many of them spellings of one key: registering them is linear (quadratic
// work here took minutes), and each is found, once.
TEST(AbbrevRegistry, AFieldOfManyAlternativesRegistersInLinearTime)
{
    QStringList parts;
    constexpr int kDistinct = 200000;
    for (int i = 0; i < kDistinct; ++i)
        parts.append(QStringLiteral("k%1").arg(i));
    // 2^17 case spellings of one key, all in one chain of the index.
    constexpr int kSpellings = 1 << 17;
    for (int m = 0; m < kSpellings; ++m) {
        QString k = QStringLiteral("abcdefghijklmnopq");
        for (int b = 0; b < 17; ++b)
            if (m & (1 << b))
                k[b] = k[b].toUpper();
        parts.append(k);
    }
    parts.append(parts.first()); // exact repeats count once
    const QString field = parts.join(u'|');
    EXPECT_EQ(vdkreg::SplitAbbreviations(field).size(), kDistinct + kSpellings);
    for (const bool bulk : {true, false}) {
        Registry reg;
        Node n;
        if (bulk)
            reg.BeginUpdate();
        EXPECT_TRUE(reg.RegisterAutotext(field, &n));
        if (bulk)
            reg.EndUpdate();
        EXPECT_EQ(reg.Count(), kDistinct + kSpellings) << bulk;
        EXPECT_EQ(reg.Find(u"K199999"), &n) << bulk;
        QList<Node*> found;
        reg.FindAutotext(u"ABCDEFGHIJKLMNOPQ", found, true);
        EXPECT_EQ(found, QList<Node*>{&n}) << bulk;
        reg.UnRegisterAutotext(field, &n);
        EXPECT_EQ(reg.Count(), 0) << bulk;
    }
}

TEST(AbbrevRegistry, ClearEmptiesALargeRegistryAndItFillsAgain)
{
    Registry reg;
    std::vector<Node> nodes(100);
    for (int i = 0; i < 100; ++i)
        reg.RegisterAutotext(QStringLiteral("key%1").arg(i), &nodes[size_t(i)]);
    reg.Clear();
    EXPECT_EQ(reg.Count(), 0);
    EXPECT_EQ(reg.Find(u"key5"), nullptr);
    reg.RegisterAutotext(QStringLiteral("key5"), &nodes[5]);
    EXPECT_EQ(reg.Find(u"KEY5"), &nodes[5]);
}

TEST(AbbrevRegistry, LookupsKeepTheRegisteredSpelling)
{
    Registry reg;
    Node lower, upper, ab, abc{true}, abcd{true};
    reg.RegisterAutotext("mfg", &lower);
    reg.RegisterAutotext("MFG", &upper);
    std::vector<Rec> out;
    reg.FindAutotextValue(u"Mfg", out, true, false, 0);
    ASSERT_EQ(out.size(), 2u);
    std::set<QString> spellings{out[0].Value, out[1].Value};
    EXPECT_EQ(spellings, (std::set<QString>{"mfg", "MFG"}));

    reg.RegisterAutotext("ab", &ab);
    reg.RegisterAutotext("abc", &abc);
    reg.RegisterAutotext("abcd", &abcd);
    reg.FindAutotextValue(u"ab", out, true, true, 2);
    EXPECT_EQ(Keys(out), (std::vector<QString>{"ab", "abcd"}));
    reg.FindAutotextValue(u"ab", out, true, false, 2);
    EXPECT_EQ(Keys(out), (std::vector<QString>{"ab"}));
    // A key that only contains the text is no completion of it; longer keys of
    // items that do not refine are not completions either.
    Node other{true}, plain;
    reg.RegisterAutotext("abcde", &plain);
    reg.RegisterAutotext("xxab", &other);
    reg.FindAutotextValue(u"ab", out, true, true, 0);
    EXPECT_EQ(Keys(out), (std::vector<QString>{"ab", "abc", "abcd"}));
}

TEST(AbbrevRegistry, BulkUpdateAppendsAndSortsOnce)
{
    Registry reg;
    Node a, b, c;
    reg.BeginUpdate();
    reg.BeginUpdate();
    reg.RegisterAutotext("mid", &b);
    reg.RegisterAutotext("beta", &c);
    // Enough keys of one node to crowd a small table: its entries lie next to each other.
    reg.RegisterAutotext("zeta|alpha|k1|k2|k3|k4|k5|k6|k7|k8", &a);
    EXPECT_TRUE(reg.NeedSort());
    // Unregistering while unsorted drops every entry of the node, whatever text is passed.
    reg.UnRegisterAutotext("something else", &a);
    reg.EndUpdate();
    EXPECT_TRUE(reg.Updating());
    reg.EndUpdate();
    EXPECT_FALSE(reg.NeedSort());
    QStringList keys;
    reg.GetAutotextList(keys);
    EXPECT_EQ(keys, (QStringList{"beta", "mid"}));
    EXPECT_EQ(reg.Count(), 2);
    EXPECT_EQ(reg.Find(u"zeta"), nullptr);
    EXPECT_EQ(reg.Find(u"MID"), &b);
    QStringList filtered;
    reg.GetAutotextListFiltered(filtered, [&](Node* const& n) { return n != &b; });
    EXPECT_EQ(filtered, QStringList{"beta"});
}

// A bulk load that announces its size, truly, too small, too large or for a
// second load on top of the first, finds every key it registered.
TEST(AbbrevRegistry, PlannedBulkLoadsFindEveryKey)
{
    for (const size_t planned : {size_t(0), size_t(3000), size_t(100), size_t(50000)}) {
        Registry reg;
        std::vector<Node> nodes(6000);
        for (int load = 0; load < 2; ++load) {
            reg.PlanBulkAdd(planned);
            reg.BeginUpdate();
            for (int i = load * 3000; i < (load + 1) * 3000; ++i)
                reg.RegisterAutotext(QStringLiteral("k%1").arg(i), &nodes[size_t(i)]);
            reg.EndUpdate();
            ASSERT_EQ(reg.Count(), (load + 1) * 3000) << planned;
        }
        for (int i = 0; i < 6000; ++i)
            ASSERT_EQ(reg.Find(QStringLiteral("K%1").arg(i)), &nodes[size_t(i)]) << planned << " key " << i;
        reg.RegisterAutotext("after", &nodes[0]);
        EXPECT_EQ(reg.Find(u"after"), &nodes[0]) << planned;
    }
}

// The bit filters may say "maybe" for an absent ending, never "no" for a present one:
// a false "no" would make a registered abbreviation silently stop expanding.
// Entries are removed after the bulk update (by key) or inside it (every entry
// of the node, the whole table walked).
TEST(AbbrevRegistry, RandomLibraryNeverLosesAKey)
{
    for (const bool removeInBulk : {false, true}) {
        SCOPED_TRACE(removeInBulk ? "removed in bulk" : "removed after");
        Registry reg;
        std::vector<Node> nodes(20000);
        std::map<QString, std::multiset<Node*>> expected;  // folded key -> nodes
        QRandomGenerator rng(7);
        const auto randomKey = [&] {
            QString k;
            const int len = 1 + int(rng.bounded(8));
            for (int i = 0; i < len; ++i)
                k.append(QChar(u"abcdeABCDE;.ÄäÖö"[rng.bounded(16)]));
            return k;
        };
        std::vector<QString> keyOf(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            // Some nodes hold two abbreviations, whose entries may lie in one probe run.
            keyOf[i] = i % 4 == 0 ? randomKey() + u'|' + randomKey() : randomKey();
            nodes[i].refine = i % 5 == 1;
            if (i == nodes.size() / 2)
                reg.BeginUpdate();
            reg.RegisterAutotext(keyOf[i], &nodes[i]);
        }
        // Keys registered in bulk pass the filters before the update ends.
        for (size_t i = nodes.size() - 50; i < nodes.size(); ++i)
            for (const QString& key : vdkreg::SplitAbbreviations(keyOf[i])) {
                ExpectFiltersAdmit(reg, key);
                if (HasFatalFailure())
                    return;
            }
        // Inside the bulk update fewer: each walks the whole table.
        const auto removed = [&](size_t i) { return i % 3 == 0 && (!removeInBulk || i % 40 == 0); };
        if (!removeInBulk)
            reg.EndUpdate();
        for (size_t i = 0; i < nodes.size(); ++i)
            if (removed(i))
                reg.UnRegisterAutotext(removeInBulk ? QStringLiteral("not its key") : keyOf[i], &nodes[i]);
        if (removeInBulk)
            reg.EndUpdate();
        EXPECT_FALSE(reg.Updating());
        for (size_t i = 0; i < nodes.size(); ++i)
            if (!removed(i))
                for (const QString& key : vdkreg::SplitAbbreviations(keyOf[i]))
                    expected[key.toCaseFolded()].insert(&nodes[i]);

        std::vector<Rec> out;
        for (const auto& [key, owners] : expected) {
            ExpectFiltersAdmit(reg, key);
            if (HasFatalFailure())
                return;
            reg.FindAutotextValue(key.toUpper(), out, true, false, 0);
            std::multiset<Node*> got;
            for (const Rec& r : out)
                got.insert(r.Data);
            ASSERT_EQ(got, owners) << key.toStdString();
            // Refine items are found from a shorter beginning too.
            if (key.size() < 2)
                continue;
            const QString start = key.left(key.size() - 1);
            reg.FindAutotextValue(start, vdkreg::HashOf(start), out, true, true, 0);
            for (Node* n : owners)
                if (n->refine) {
                    ASSERT_TRUE(reg.MayBeginAKey(vdkreg::HashOf(start))) << key.toStdString();
                    ASSERT_TRUE(std::any_of(out.begin(), out.end(), [n](const Rec& r) { return r.Data == n; }))
                        << key.toStdString();
                }
        }
        // Removed nodes are gone from the index too.
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (!removed(i))
                continue;
            for (const QString& key : vdkreg::SplitAbbreviations(keyOf[i])) {
                reg.FindAutotextValue(key, out, true, false, 0);
                for (const Rec& r : out)
                    ASSERT_NE(r.Data, &nodes[i]);
            }
        }
        size_t kept = 0;
        for (const auto& [key, owners] : expected)
            kept += owners.size();
        EXPECT_EQ(size_t(reg.Count()), kept);
    }
}

// Many entries under few keys grow the chain storage while a new entry is being
// linked in: every entry must stay reachable, whether added in bulk or sorted.
TEST(AbbrevRegistry, SharedAbbreviationsKeepEveryEntry)
{
    for (const bool bulk : {false, true}) {
        Registry reg;
        std::vector<Node> nodes(20000);
        if (bulk)
            reg.BeginUpdate();
        for (size_t i = 0; i < nodes.size(); ++i)
            reg.RegisterAutotext(QStringLiteral("sig%1").arg(i % 40), &nodes[i]);
        if (bulk)
            reg.EndUpdate();
        std::vector<Rec> out;
        for (int k = 0; k < 40; ++k) {
            reg.FindAutotextValue(QStringLiteral("SIG%1").arg(k), out, true, false, 0);
            ASSERT_EQ(out.size(), nodes.size() / 40) << "bulk " << bulk << " key " << k;
        }
    }
}

// The matcher's lookup that hands out stored entries answers as the copying one
// and as a plain map, for short and long keys alike, while entries come and go
// (so that first entries of a slot are replaced, moved up from chains and moved back).
TEST(AbbrevRegistry, StoredEntryLookupMatchesPlainMap)
{
    Registry reg;
    std::vector<Node> nodes(3000);
    std::map<QString, std::multiset<Node*>> expected;  // folded key -> nodes
    std::vector<QString> keyOf(nodes.size());
    QRandomGenerator rng(23);
    const auto randomText = [&] {
        QString k;
        const int len = 1 + int(rng.bounded(16));
        for (int i = 0; i < len; ++i)
            k.append(QChar(u"abAB\u00e4\u00c4\u00df\u03c3\u03a3"[rng.bounded(9)]));
        return k;
    };
    const auto check = [&](const QString& text) {
        std::vector<const Rec*> refs;
        std::vector<Rec> copies;
        reg.FindAutotextRefs(text, vdkreg::HashOf(text), refs, false, 0);
        reg.FindAutotextValue(text, copies, true, false, 0);
        ASSERT_EQ(refs.size(), copies.size()) << text.toStdString();
        std::multiset<Node*> got;
        for (size_t i = 0; i < refs.size(); ++i) {
            ASSERT_EQ(*refs[i], copies[i]) << text.toStdString();
            got.insert(refs[i]->Data);
        }
        const auto it = expected.find(text.toCaseFolded());
        ASSERT_EQ(got, it == expected.end() ? std::multiset<Node*>{} : it->second) << text.toStdString();
    };
    for (int round = 0; round < 20000; ++round) {
        const size_t i = rng.bounded(quint32(nodes.size()));
        if (keyOf[i].isEmpty()) {
            keyOf[i] = randomText();
            reg.RegisterAutotext(keyOf[i], &nodes[i]);
            expected[keyOf[i].toCaseFolded()].insert(&nodes[i]);
        } else {
            reg.UnRegisterAutotext(keyOf[i], &nodes[i]);
            auto& owners = expected[keyOf[i].toCaseFolded()];
            owners.erase(owners.find(&nodes[i]));
            keyOf[i].clear();
        }
        const QString& known = keyOf[rng.bounded(quint32(nodes.size()))];
        for (const QString& text : {known.toUpper(), known.left(known.size() - 1), known + u'a', randomText()})
            if (!text.isEmpty()) {
                check(text);
                if (HasFatalFailure())
                    return;
            }
    }
}

// Different keys whose table tags are equal share a slot: each is found alone,
// whether compared from the slot (short keys) or from its text (long ones), also
// after the slot's first entry is removed and the other moves up.
TEST(AbbrevRegistry, KeysSharingATableTagStayApart)
{
    for (const int length : {6, 13}) {
        std::unordered_map<quint32, QString> seen;
        QRandomGenerator rng{quint32(length)};
        QString a, b;
        while (a.isEmpty()) {
            QString k;
            for (int i = 0; i < length; ++i)
                k.append(QChar(u'a' + rng.bounded(26)));
            const auto [it, fresh] = seen.emplace(quint32(vdkreg::Mix(vdkreg::HashOf(k))), k);
            if (!fresh && it->second != k) {
                a = it->second;
                b = k;
            }
        }
        Registry reg;
        Node na, nb;
        reg.RegisterAutotext(a, &na);
        EXPECT_EQ(reg.Find(b), nullptr) << length;
        reg.RegisterAutotext(b, &nb);
        std::vector<const Rec*> refs;
        for (const auto& [key, node] : {std::pair{a, &na}, std::pair{b, &nb}}) {
            EXPECT_EQ(reg.Find(key.toUpper()), node) << length;
            reg.FindAutotextRefs(key, vdkreg::HashOf(key), refs, false, 0);
            ASSERT_EQ(refs.size(), 1u) << length;
            EXPECT_EQ(refs[0]->Data, node) << length;
        }
        reg.UnRegisterAutotext(a, &na);
        EXPECT_EQ(reg.Find(a), nullptr) << length;
        EXPECT_EQ(reg.Find(b.toUpper()), &nb) << length;
    }
}

// Long keys (past every checkpoint length) registered one by one, so that the
// filters grow and are refilled while they fill; then every key is still admitted,
// and an ending no key has is mostly refused without a table probe.
TEST(AbbrevRegistry, EndingFilterAdmitsLongKeysAcrossRefills)
{
    Registry reg;
    std::vector<Node> nodes(30000);
    std::vector<QString> keys;
    QRandomGenerator rng(11);
    for (Node& node : nodes) {
        QString k;
        const int len = 1 + int(rng.bounded(40));
        for (int i = 0; i < len; ++i)
            k.append(QChar(u"abcxyzABCXYZ-é"[rng.bounded(14)]));
        keys.push_back(k);
        reg.RegisterAutotext(k, &node);
    }
    for (const QString& key : keys) {
        ExpectFiltersAdmit(reg, key);
        if (HasFatalFailure())
            return;
    }
    int admitted = 0;
    for (int i = 0; i < 10000; ++i) {
        const QString absent = QStringLiteral("qq%1").arg(i);
        admitted += reg.MayBeAKey(vdkreg::HashOf(absent), Registry::TailHash(absent), absent.size());
    }
    EXPECT_LT(admitted, 500);
}

TEST(RegExRegistry, LineEndsAndBulkUpdates)
{
    TRegExRegistry<Node> reg;
    Node lf, cr, a, b;
    EXPECT_FALSE(reg.RegisterRegExp("", &a));
    EXPECT_FALSE(reg.RegisterRegExp("x", nullptr));
    reg.RegisterRegExp("\\n", &lf);
    reg.RegisterRegExp("a\\rb", &cr);
    std::vector<TStringData<Node*>> out;
    reg.FindRegExValue("xa\r\nb", out, true);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Data, &cr);
    EXPECT_EQ(out[0].Value, "a\rb");

    reg.BeginUpdate();
    reg.RegisterRegExp("q+", &a);
    reg.RegisterRegExp("q+", &b);
    reg.UnRegisterRegExp("anything", &a);
    reg.EndUpdate();
    reg.FindRegExValue("qq", out, true);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Data, &b);
    reg.UnRegisterRegExp("q+", &b);
    reg.FindRegExValue("qq", out, true);
    EXPECT_TRUE(out.empty());
}
