// The abbreviation registry of the phrase library: every abbreviation in force,
// mapped to its node, found after each keystroke without walking the library.
// Exact lookups go through a hash of the case-folded key; two bit filters (of
// every key's endings and beginnings) let the matcher stop walking back over the
// typed text as soon as no longer abbreviation can end there.
// Main thread only; the registry never owns the nodes.
#pragma once

#include "core/DataLists.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace vdkreg {

inline char16_t FoldUnit(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    if (QChar::isSurrogate(c))
        return c;
    return char16_t(QChar::toCaseFolded(char32_t(c)));
}

// Hash of a text that can grow at its front: H(c + s) = Step(H(s), c). The matcher
// walks back from the caret and gets the hash of every ending in one step each.
constexpr quint64 kHashBase = 0x100000001b3ULL;
inline quint64 HashStep(quint64 h, QChar c) { return quint64(FoldUnit(c.unicode()) + 1) + kHashBase * h; }
inline quint64 HashOf(QStringView s)
{
    quint64 h = 0;
    for (qsizetype i = s.size() - 1; i >= 0; --i)
        h = HashStep(h, s[i]);
    return h;
}
inline quint64 Mix(quint64 h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}
inline bool SameFolded(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (FoldUnit(a[i].unicode()) != FoldUnit(b[i].unicode()))
            return false;
    return true;
}

// A set of hashes that may answer "present" for an absent one, never the reverse.
class TBitFilter {
public:
    void Reset(size_t expected)
    {
        size_t bits = 1024;
        while (bits < expected * 8)
            bits <<= 1;
        fBits.assign(bits / 64, 0);
        fMask = bits - 1;
        fCount = 0;
    }
    void Add(quint64 h)
    {
        const quint64 b = Mix(h) & fMask;
        fBits[b >> 6] |= quint64(1) << (b & 63);
        ++fCount;
    }
    bool MayHold(quint64 h) const
    {
        if (fBits.empty())
            return false;
        const quint64 b = Mix(h) & fMask;
        return (fBits[b >> 6] >> (b & 63)) & 1;
    }
    // Filled well past its size: refill from scratch before it answers "present" for everything.
    bool Crowded() const { return fCount * 8 > (fMask + 1) * 2; }
    size_t Count() const { return fCount; }

private:
    std::vector<quint64> fBits;
    quint64 fMask = 0;
    size_t fCount = 0;
};

// The abbreviations of a "|"-separated field: empty ones and repeats (exact case) dropped.
inline QStringList SplitAbbreviations(const QString& field)
{
    QStringList result;
    for (const QString& part : field.split(u'|'))
        if (!part.isEmpty() && !result.contains(part))
            result.append(part);
    return result;
}

} // namespace vdkreg

template <typename Node>
class TAbbrevRegistry {
public:
    using Record = TStringData<Node*>;

    TAbbrevRegistry() { RefillFilters(); }
    TAbbrevRegistry(const TAbbrevRegistry&) = delete;
    TAbbrevRegistry& operator=(const TAbbrevRegistry&) = delete;

    int Count() const { return fList.Count(); }
    const Record& Item(int index) const { return fList.Item(index); }

    // Bulk mode: registrations append, the outermost EndUpdate sorts once.
    void BeginUpdate()
    {
        if (fUpdateCount == 0)
            fNeedSort = false;
        ++fUpdateCount;
    }
    void EndUpdate()
    {
        if (fUpdateCount <= 0)
            return;
        if (--fUpdateCount == 0)
            UpdateSortedList();
    }
    bool Updating() const { return fUpdateCount > 0; }
    bool NeedSort() const { return fNeedSort; }
    void UpdateSortedList()
    {
        if (fNeedSort)
            fList.Sort();
        fNeedSort = false;
        if (fSuffixes.Crowded() || fPrefixes.Crowded())
            RefillFilters();
    }

    // Every distinct non-empty alternative of the field, as written; true when one was entered.
    bool RegisterAutotext(const QString& field, Node* node)
    {
        bool any = false;
        for (const QString& key : vdkreg::SplitAbbreviations(field)) {
            if (fUpdateCount <= 0) {
                fList.Insert(key, node);
                AddToIndex(key, node, true);
            } else {
                fList.Add(key, node);
                AddToIndex(key, node, false);
                fNeedSort = true;
            }
            any = true;
        }
        if (!Updating() && (fSuffixes.Crowded() || fPrefixes.Crowded()))
            RefillFilters();
        return any;
    }

    void UnRegisterAutotext(const QString& field, Node* node)
    {
        if (fNeedSort) {
            // The list may be unsorted: drop every entry of the node, whatever its key.
            for (int i = fList.Count() - 1; i >= 0; --i)
                if (fList.Item(i).Data == node)
                    RemoveFromIndex(fList.Item(i).Value, node);
            fList.DeleteSlow(node, true);
            return;
        }
        for (const QString& key : vdkreg::SplitAbbreviations(field)) {
            const int before = fList.Count();
            fList.Delete(key, node);
            if (fList.Count() != before)
                RemoveFromIndex(key, node);
        }
    }

    void Clear()
    {
        fList.Clear();
        fIndex.clear();
        RefillFilters();
    }

    // The nodes registered under exactly this key (case ignored), each once;
    // clearList empties dest first.
    void FindAutotext(QStringView value, QList<Node*>& dest, bool clearList) const
    {
        if (clearList)
            dest.clear();
        if (value.isEmpty())
            return;
        if (const Bucket* b = Lookup(value, vdkreg::HashOf(value)))
            for (const Slot& s : *b)
                if (!dest.contains(s.rec.Data))
                    dest.append(s.rec.Data);
    }
    Node* Find(QStringView value) const
    {
        if (value.isEmpty())
            return nullptr;
        const Bucket* b = Lookup(value, vdkreg::HashOf(value));
        return b && !b->empty() ? b->front().rec.Data : nullptr;
    }

    // The matcher's lookup: the entries (node and key as registered) whose key equals
    // value ignoring case; with partial also the keys that begin with it and are at
    // least partDif characters longer. Each entry once.
    void FindAutotextValue(QStringView value, std::vector<Record>& dest, bool clearList, bool partial,
                           int partDif) const
    {
        FindAutotextValue(value, vdkreg::HashOf(value), dest, clearList, partial, partDif);
    }
    // The same with the hash of value already known (vdkreg::HashStep while walking back).
    void FindAutotextValue(QStringView value, quint64 hash, std::vector<Record>& dest, bool clearList,
                           bool partial, int partDif) const
    {
        if (clearList)
            dest.clear();
        if (value.isEmpty())
            return;
        if (partial && fPrefixes.MayHold(hash)) {
            QList<Record> found;
            fList.FindWithValuePart(value.toString(), found, partDif);
            for (const Record& r : found)
                AppendOnce(dest, r);
            return;
        }
        if (const Bucket* b = Lookup(value, hash))
            for (const Slot& s : *b)
                AppendOnce(dest, s.rec);
    }

    // False only when no key ends with this text (hash as HashOf): no longer text
    // ending the same way can be a key either.
    bool MayEndAKey(quint64 hash) const { return fSuffixes.MayHold(hash); }
    // False only when no key begins with this text (hash as HashOf).
    bool MayBeginAKey(quint64 hash) const { return fPrefixes.MayHold(hash); }

    // Every key once in registry order (one exactly equal to the key before it skipped).
    void GetAutotextList(QStringList& list) const { fList.GetStrings(list); }
    void GetAutotextListFiltered(QStringList& list, const std::function<bool(Node* const&)>& filter) const
    {
        fList.GetStringsEx(list, filter);
    }

private:
    struct Slot {
        QString folded;
        Record rec;
    };
    using Bucket = std::vector<Slot>;

    static void AppendOnce(std::vector<Record>& dest, const Record& r)
    {
        for (const Record& d : dest)
            if (d.Data == r.Data && d.Value == r.Value)
                return;
        dest.push_back(r);
    }

    const Bucket* Lookup(QStringView value, quint64 hash) const
    {
        auto it = fIndex.find(hash);
        if (it == fIndex.end())
            return nullptr;
        // Keys whose hashes collide share a bucket: only the equal ones count.
        const Bucket& b = it->second;
        if (!b.empty() && vdkreg::SameFolded(b.front().folded, value) && AllSame(b))
            return &b;
        fScratch.clear();
        for (const Slot& s : b)
            if (vdkreg::SameFolded(s.folded, value))
                fScratch.push_back(s);
        return fScratch.empty() ? nullptr : &fScratch;
    }
    static bool AllSame(const Bucket& b)
    {
        for (const Slot& s : b)
            if (s.folded != b.front().folded)
                return false;
        return true;
    }

    static QString Folded(const QString& key)
    {
        QString f = key;
        for (QChar& c : f)
            c = QChar(vdkreg::FoldUnit(c.unicode()));
        return f;
    }

    void AddToIndex(const QString& key, Node* node, bool front)
    {
        Bucket& b = fIndex[vdkreg::HashOf(key)];
        Slot s{Folded(key), Record{node, key}};
        if (front) {
            // Before the equal keys, as the sorted list places it.
            auto pos = b.begin();
            while (pos != b.end() && pos->folded != s.folded)
                ++pos;
            b.insert(pos, std::move(s));
        } else {
            b.push_back(std::move(s));
        }
        AddToFilters(key);
    }
    void RemoveFromIndex(const QString& key, Node* node)
    {
        auto it = fIndex.find(vdkreg::HashOf(key));
        if (it == fIndex.end())
            return;
        const QString folded = Folded(key);
        Bucket& b = it->second;
        for (auto s = b.begin(); s != b.end(); ++s)
            if (s->rec.Data == node && s->folded == folded) {
                b.erase(s);
                break;
            }
        if (b.empty())
            fIndex.erase(it);
    }

    void AddToFilters(QStringView key)
    {
        quint64 h = 0;
        for (qsizetype i = key.size() - 1; i >= 0; --i) {
            h = vdkreg::HashStep(h, key[i]);
            fSuffixes.Add(h);
        }
        // Beginnings: the hash of key[0..p) for every p, built front to back.
        quint64 power = 1;
        h = 0;
        for (qsizetype i = 0; i < key.size(); ++i) {
            h += quint64(vdkreg::FoldUnit(key[i].unicode()) + 1) * power;
            power *= vdkreg::kHashBase;
            fPrefixes.Add(h);
        }
    }
    void RefillFilters()
    {
        size_t chars = 0;
        for (int i = 0; i < fList.Count(); ++i)
            chars += size_t(fList.Item(i).Value.size());
        // Room to grow before the next refill.
        fSuffixes.Reset(chars * 2 + 64);
        fPrefixes.Reset(chars * 2 + 64);
        for (int i = 0; i < fList.Count(); ++i)
            AddToFilters(fList.Item(i).Value);
    }

    TDataStringList<Node*> fList;  // registry order: sorted by key outside bulk updates
    std::unordered_map<quint64, Bucket> fIndex;
    vdkreg::TBitFilter fSuffixes, fPrefixes;
    mutable Bucket fScratch;
    int fUpdateCount = 0;
    bool fNeedSort = false;
};
