// The abbreviation registry of the phrase library: every abbreviation in force,
// mapped to its node, found after each keystroke without walking the library.
// Exact lookups go through a hash of the case-folded key. A small filter, blocked
// by the last characters of a text, answers "can this ending be a key" for every
// length at the caret from one cache line, so that most keystrokes never touch the
// table; further bit filters (of every key's endings and beginnings) let the
// matcher stop walking back over the typed text as soon as no key can end there.
// Main thread only; the registry never owns the nodes.
#pragma once

#include "core/DataLists.h"

#include <QChar>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <sys/mman.h>
#include <cstdint>
#include <algorithm>
#include <functional>
#include <new>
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

// Storage for the large per-keystroke arrays: cache-line aligned, and on huge
// pages once large, so that a random probe costs no page-table walk.
template <typename T>
struct TProbeAllocator {
    using value_type = T;
    TProbeAllocator() = default;
    template <typename U>
    TProbeAllocator(const TProbeAllocator<U>&) {}
    static constexpr size_t kHuge = size_t(2) << 20;
    static size_t Alignment(size_t bytes) { return bytes >= kHuge ? kHuge : 64; }
    T* allocate(size_t n)
    {
        const size_t bytes = n * sizeof(T);
        void* p = ::operator new(bytes, std::align_val_t(Alignment(bytes)));
        if (bytes >= kHuge)
            madvise(p, bytes & ~(kHuge - 1), MADV_HUGEPAGE);  // only advice: failure changes nothing
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n)
    {
        ::operator delete(p, std::align_val_t(Alignment(n * sizeof(T))));
    }
    template <typename U>
    bool operator==(const TProbeAllocator<U>&) const { return true; }
};

// A set of hashes that may answer "present" for an absent one, never the reverse.
// Both bits of a hash lie in one 64-bit word: one memory access per question.
class TBitFilter {
public:
    void Reset(size_t expected)
    {
        size_t words = 16;
        while (words * 64 < expected * 12)
            words <<= 1;
        fWords.assign(words, 0);
        fMask = words - 1;
        fCount = 0;
    }
    void Add(quint64 h)
    {
        const quint64 m = Mix(h);
        fWords[m & fMask] |= Bits(m);
        ++fCount;
    }
    bool MayHold(quint64 h) const
    {
        const quint64 m = Mix(h);
        const quint64 bits = Bits(m);
        return (fWords[m & fMask] & bits) == bits;
    }
    // Filled well past its size: refill from scratch before it answers "present" for everything.
    bool Crowded() const { return fCount * 6 > (fMask + 1) * 64; }
    size_t Count() const { return fCount; }

private:
    static quint64 Bits(quint64 m) { return (quint64(1) << ((m >> 40) & 63)) | (quint64(1) << ((m >> 52) & 63)); }

    std::vector<quint64, TProbeAllocator<quint64>> fWords;
    quint64 fMask = 0;
    size_t fCount = 0;
};

// Like TBitFilter, but every hash is filed in a 64-byte block chosen by a second
// hash (the text's last characters): all questions about the endings at one caret
// position read the same cache line.
class TBlockFilter {
public:
    void Reset(size_t expected)
    {
        size_t blocks = 1;
        while (blocks * kBlockBits < expected * 16)
            blocks <<= 1;
        fWords.assign(blocks * kBlockWords, 0);
        fMask = blocks - 1;
        fCount = 0;
    }
    void Add(quint64 h, quint64 block)
    {
        quint64* w = Block(block);
        const quint64 m = Mix(h);
        for (int j = 0; j < kBits; ++j) {
            const unsigned bit = unsigned(m >> (9 * j)) & (kBlockBits - 1);
            w[bit >> 6] |= quint64(1) << (bit & 63);
        }
        ++fCount;
    }
    // Without early exits: an absent hash is the common answer, and a mispredicted exit costs more than two loads.
    bool MayHold(quint64 h, quint64 block) const
    {
        const quint64* w = Block(block);
        const quint64 m = Mix(h);
        quint64 all = 1;
        for (int j = 0; j < kBits; ++j) {
            const unsigned bit = unsigned(m >> (9 * j)) & (kBlockBits - 1);
            all &= w[bit >> 6] >> (bit & 63);
        }
        return all & 1;
    }
    bool Crowded() const { return fCount * 8 > (fMask + 1) * kBlockBits; }
    void Prefetch(quint64 block) const { __builtin_prefetch(Block(block)); }

private:
    static constexpr int kBits = 3;
    static constexpr size_t kBlockWords = 8;
    static constexpr size_t kBlockBits = kBlockWords * 64;
    // Mixed differently from the bits inside the block, so that a block's hashes still differ there.
    quint64* Block(quint64 block) { return fWords.data() + (Mix(block ^ 0x9e3779b97f4a7c15ULL) & fMask) * kBlockWords; }
    const quint64* Block(quint64 block) const
    {
        return fWords.data() + (Mix(block ^ 0x9e3779b97f4a7c15ULL) & fMask) * kBlockWords;
    }

    std::vector<quint64, TProbeAllocator<quint64>> fWords;
    quint64 fMask = 0;
    size_t fCount = 0;
};

// The number of last characters that choose a text's block in the ending filter.
constexpr qsizetype kTailLength = 4;
// Lengths at which the matcher asks whether any key ends with the text walked so far.
constexpr bool IsEndCheckpoint(qsizetype length) { return length == 4 || length == 8 || length == 16; }
// Keeps ending-of-a-key marks apart from whole-key marks in the same filter.
constexpr quint64 kEndMark = 0x5bd1e9955bd1e995ULL;

// The abbreviations of a "|"-separated field: empty ones and repeats (exact case) dropped.
inline QStringList SplitAbbreviations(const QString& field)
{
    // Nearly every field holds one abbreviation: no split, no second list.
    if (!field.contains(u'|'))
        return field.isEmpty() ? QStringList() : QStringList{field};
    // A set beside the list: a field of many alternatives costs linear time, not
    // a comparison of each with all before it.
    const QStringList parts = field.split(u'|', Qt::SkipEmptyParts);
    if (parts.size() <= 8) {
        QStringList result;
        for (const QString& part : parts)
            if (!result.contains(part))
                result.append(part);
        return result;
    }
    QStringList result;
    result.reserve(parts.size());
    QSet<QString> seen;
    seen.reserve(parts.size());
    for (const QString& part : parts) {
        const qsizetype before = seen.size();
        seen.insert(part);
        if (seen.size() != before)
            result.append(part);
    }
    return result;
}


// Open-addressing table from the hash of a folded key to its entries (node and
// spelling): the first entry sits in the slot itself, further ones with the same
// tag in a chain. A slot is one cache line and holds a short key folded, so that
// a lookup of a short key touches that line alone, never the key's text.
template <typename Node>
class TAbbrevHashIndex {
public:
    using Record = TStringData<Node*>;

    TAbbrevHashIndex() { Rehash(16); }

    void Clear()
    {
        fExtra.clear();
        fFree.clear();
        fUsed = 0;
        fPlanned = 0;
        ForgetTails();
        // A fresh table: rehashing would carry the old entries into it.
        fSlots.assign(16, Slot{});
    }

    // front: before the entries of an equal key (sorted insertion); else after them.
    void Insert(const QString& key, Node* node, bool front)
    {
        if ((fUsed + 1) * 5 > fSlots.size() * 4)
            Rehash(std::max(fSlots.size() * 2, fPlanned + fPlanned * 2 / 3 + 1));
        const quint32 tag = Tag(HashOf(key));
        size_t i = Home(tag);
        while (fSlots[i].rec.Data && fSlots[i].tag != tag)
            i = Next(i);
        Slot& slot = fSlots[i];
        if (!slot.rec.Data) {
            slot.tag = tag;
            SetFirst(slot, Record{node, key});
            slot.next = -1;
            ++fUsed;
            return;
        }
        if (front)
            ForgetTails();
        if (front && SameFolded(slot.rec.Value, key)) {
            const int moved = NewExtra(slot.rec, slot.next);
            SetFirst(slot, Record{node, key});
            slot.next = moved;
            return;
        }
        // After the last entry of an equal key when front, else at the end of the chain.
        // The link is kept as the index of the entry that holds it (-1: the slot),
        // never as a pointer: NewExtra may grow fExtra and move every entry.
        int owner = -1;
        auto linkOf = [&](int at) -> int& { return at < 0 ? slot.next : fExtra[size_t(at)].next; };
        if (front) {
            int at = slot.next;
            while (at >= 0 && !SameFolded(fExtra[size_t(at)].rec.Value, key)) {
                owner = at;
                at = fExtra[size_t(at)].next;
            }
            const int added = NewExtra(Record{node, key}, at);
            linkOf(owner) = added;
            return;
        }
        // A bulk load appends many spellings of one key (case variants) to one
        // chain: its end is remembered rather than walked to each time.
        const auto tail = fTails.find(tag);
        if (tail != fTails.end() && fExtra[size_t(tail->second)].next < 0)
            owner = tail->second;
        while (linkOf(owner) >= 0)
            owner = linkOf(owner);
        const int added = NewExtra(Record{node, key}, -1);
        linkOf(owner) = added;
        fTails[tag] = added;
    }

    // Removes the first entry of this node under this key; false when there is none.
    bool Remove(const QString& key, Node* node)
    {
        ForgetTails();
        const quint32 tag = Tag(HashOf(key));
        size_t i = Home(tag);
        while (fSlots[i].rec.Data && fSlots[i].tag != tag)
            i = Next(i);
        Slot& slot = fSlots[i];
        if (!slot.rec.Data)
            return false;
        if (slot.rec.Data == node && SameFolded(slot.rec.Value, key)) {
            if (slot.next >= 0) {
                const int first = slot.next;
                SetFirst(slot, std::move(fExtra[size_t(first)].rec));
                slot.next = fExtra[size_t(first)].next;
                FreeExtra(first);
            } else {
                EraseSlot(i);
            }
            return true;
        }
        for (int* link = &slot.next; *link >= 0; link = &fExtra[size_t(*link)].next) {
            Extra& e = fExtra[size_t(*link)];
            if (e.rec.Data == node && SameFolded(e.rec.Value, key)) {
                const int gone = *link;
                *link = e.next;
                FreeExtra(gone);
                return true;
            }
        }
        return false;
    }

    // Removes every entry of this node, whatever its key (a walk over the whole table).
    void RemoveNode(const Node* node)
    {
        ForgetTails();
        for (size_t i = 0; i < fSlots.size();) {
            Slot& slot = fSlots[i];
            if (!slot.rec.Data) {
                ++i;
                continue;
            }
            for (int* link = &slot.next; *link >= 0;) {
                Extra& e = fExtra[size_t(*link)];
                if (e.rec.Data == node) {
                    const int gone = *link;
                    *link = e.next;
                    FreeExtra(gone);
                } else {
                    link = &e.next;
                }
            }
            if (slot.rec.Data != node) {
                ++i;
            } else if (slot.next >= 0) {
                const int first = slot.next;
                SetFirst(slot, std::move(fExtra[size_t(first)].rec));
                slot.next = fExtra[size_t(first)].next;
                FreeExtra(first);
                ++i;
            } else {
                // A later entry may move back into this slot: look at it again.
                EraseSlot(i);
            }
        }
    }

    // The number of entries.
    size_t Count() const { return fUsed + fExtra.size() - fFree.size(); }

    // Calls f for every entry; the entries of one key in registry order.
    template <typename F>
    void ForEachEntry(F&& f) const
    {
        for (const Slot& slot : fSlots) {
            if (!slot.rec.Data)
                continue;
            f(slot.rec);
            for (int at = slot.next; at >= 0; at = fExtra[size_t(at)].next)
                f(fExtra[size_t(at)].rec);
        }
    }

    // A bulk load about to bring the entries to about Count: when the table
    // next has to grow, it grows to room for them at once (filled to 60%, as
    // doubling leaves it on average: probes grow steeply towards the 80% at
    // which it grows) instead of doubling its way there. A load that adds no
    // entry costs nothing.
    void Plan(size_t count) { fPlanned = count; }

    // After a bulk load: the table just large enough for what it holds (three
    // quarters full), not what doubling left, and the spare entry storage given
    // back. Any saving pays: the table lives as long as the library, a slot is a
    // cache line, and the rehash touches each entry once.
    void Fit()
    {
        fPlanned = 0;
        fTails = {};
        const size_t wanted = std::max<size_t>(16, fUsed + fUsed / 3 + 1);
        if (wanted < fSlots.size())
            Rehash(wanted);
        if (fFree.empty() && fExtra.capacity() > fExtra.size() + fExtra.size() / 4 + 16)
            fExtra.shrink_to_fit();
    }

    void Prefetch(quint64 hash) const { __builtin_prefetch(&fSlots[Home(Tag(hash))]); }

    // Calls f for every entry whose key equals value ignoring case, in order.
    template <typename F>
    void ForEach(QStringView value, quint64 hash, F&& f) const
    {
        const quint32 tag = Tag(hash);
        size_t i = Home(tag);
        while (fSlots[i].rec.Data) {
            const Slot& slot = fSlots[i];
            if (slot.tag == tag) {
                if (FirstIs(slot, value))
                    f(slot.rec);
                for (int at = slot.next; at >= 0; at = fExtra[size_t(at)].next)
                    if (SameFolded(fExtra[size_t(at)].rec.Value, value))
                        f(fExtra[size_t(at)].rec);
                return;
            }
            i = Next(i);
        }
    }

private:
    // One cache line; entries whose keys share a tag (nearly always: equal keys)
    // share the slot and its chain.
    static constexpr qsizetype kShortKey = 11;
    struct alignas(64) Slot {
        quint32 tag = 0;
        int next = -1;
        Record rec;  // rec.Data null: the slot is empty
        quint16 shortLength = 0;  // rec's key length when folded[] holds all of it, else 0
        char16_t folded[kShortKey] = {};
    };
    static_assert(sizeof(Slot) == 64);

    static void SetFirst(Slot& slot, Record rec)
    {
        slot.rec = std::move(rec);
        const QString& key = slot.rec.Value;
        slot.shortLength = key.size() <= kShortKey ? quint16(key.size()) : 0;
        for (qsizetype j = 0; j < slot.shortLength; ++j)
            slot.folded[j] = FoldUnit(key[j].unicode());
    }
    // SameFolded(slot.rec.Value, value), from the slot's own line for a short key.
    static bool FirstIs(const Slot& slot, QStringView value)
    {
        if (slot.shortLength == 0)
            return SameFolded(slot.rec.Value, value);
        if (value.size() != slot.shortLength)
            return false;
        for (qsizetype j = 0; j < value.size(); ++j)
            if (FoldUnit(value[j].unicode()) != slot.folded[j])
                return false;
        return true;
    }
    struct Extra {
        Record rec;
        int next = -1;
    };

    // The low bits of the mixed hash: a tag also gives its slot's home, scaled
    // to the table's size, which need not be a power of two (no table reaches 2^32 slots).
    static quint32 Tag(quint64 hash) { return quint32(Mix(hash)); }
    size_t Home(quint32 tag) const { return size_t((quint64(tag) * fSlots.size()) >> 32); }
    size_t Next(size_t i) const { return i + 1 == fSlots.size() ? 0 : i + 1; }

    int NewExtra(Record rec, int next)
    {
        if (!fFree.empty()) {
            const int i = fFree.back();
            fFree.pop_back();
            fExtra[size_t(i)] = Extra{std::move(rec), next};
            return i;
        }
        fExtra.push_back(Extra{std::move(rec), next});
        return int(fExtra.size() - 1);
    }
    void FreeExtra(int i)
    {
        fExtra[size_t(i)] = Extra{};
        fFree.push_back(i);
    }

    // Linear probing without tombstones: later slots of the run move back into the gap.
    void EraseSlot(size_t i)
    {
        size_t j = i;
        for (;;) {
            j = Next(j);
            if (!fSlots[j].rec.Data)
                break;
            const size_t k = Home(fSlots[j].tag);
            const bool movable = i <= j ? (k <= i || k > j) : (k <= i && k > j);
            if (movable) {
                fSlots[i] = std::move(fSlots[j]);
                i = j;
            }
        }
        fSlots[i] = Slot{};
        --fUsed;
    }

    void Rehash(size_t size)
    {
        std::vector<Slot, TProbeAllocator<Slot>> old = std::move(fSlots);
        fSlots.assign(size, Slot{});
        for (Slot& s : old) {
            if (!s.rec.Data)
                continue;
            size_t i = Home(s.tag);
            while (fSlots[i].rec.Data)
                i = Next(i);
            fSlots[i] = std::move(s);
        }
    }

    std::vector<Slot, TProbeAllocator<Slot>> fSlots;
    std::vector<Extra> fExtra;
    std::vector<int> fFree;
    size_t fUsed = 0;
    size_t fPlanned = 0; // entries a bulk load is expected to bring (Plan)
    std::unordered_map<quint32, int> fTails; // tag -> last entry of its chain, while only appends happened
    // Only when set: clearing an emptied map still wipes all its buckets.
    void ForgetTails()
    {
        if (!fTails.empty())
            fTails.clear();
    }
};

} // namespace vdkreg

template <typename Node>
class TAbbrevRegistry {
public:
    using Record = TStringData<Node*>;

    TAbbrevRegistry() { RefillFilters(); }
    TAbbrevRegistry(const TAbbrevRegistry&) = delete;
    TAbbrevRegistry& operator=(const TAbbrevRegistry&) = delete;

    int Count() const { return int(fIndex.Count()); }

    // Bulk mode: registrations skip the ordering and the filters; the outermost
    // EndUpdate orders and fills them once.
    void BeginUpdate()
    {
        if (fUpdateCount == 0) {
            fNeedSort = false;
            fBulkAdded = 0;
        }
        ++fUpdateCount;
    }
    void EndUpdate()
    {
        if (fUpdateCount <= 0)
            return;
        if (--fUpdateCount == 0) {
            UpdateSortedList();
            fIndex.Plan(0); // a load that brought fewer keys than planned leaves no plan behind
        }
    }
    bool Updating() const { return fUpdateCount > 0; }
    // A bulk load is expected to register about Count more keys; the plan
    // lasts until the outermost EndUpdate.
    void PlanBulkAdd(size_t count) { fIndex.Plan(fIndex.Count() + count); }
    // Bulk registrations wait for the outermost EndUpdate.
    bool NeedSort() const { return fNeedSort; }
    void UpdateSortedList()
    {
        if (fNeedSort) {
            std::stable_sort(fRefine.begin(), fRefine.end(),
                             [](const RefineEntry& a, const RefineEntry& b) { return a.folded < b.folded; });
            // After a load, not after a few changes: a table fitted tightly grows again on the next key.
            if (fBulkAdded * 4 >= fIndex.Count()) {
                fIndex.Fit();
                fRefine.shrink_to_fit();
            }
        }
        fNeedSort = false;
        if (fFiltersStale || fSuffixes.Crowded() || fEndings.Crowded() || fPrefixes.Crowded())
            RefillFilters();
    }

    // Every distinct non-empty alternative of the field, as written; true when one was
    // entered. The node's Refine() is read here: a node whose right mode changes to or
    // from refine must be registered again (as for a change of its autotext).
    bool RegisterAutotext(const QString& field, Node* node)
    {
        bool any = false;
        const bool refine = node && node->Refine();
        const bool sorted = fUpdateCount <= 0;
        for (const QString& key : vdkreg::SplitAbbreviations(field)) {
            fIndex.Insert(key, node, sorted);
            if (sorted) {
                AddToFilters(key, refine);
            } else {
                // Filled once at the end; until then the filters answer "maybe".
                NoteKey(key);
                fFiltersStale = true;
                fNeedSort = true;
                ++fBulkAdded;
            }
            if (refine)
                AddRefine(key, node, sorted);
            any = true;
        }
        if (!Updating() && (fSuffixes.Crowded() || fEndings.Crowded() || fPrefixes.Crowded()))
            RefillFilters();
        return any;
    }

    void UnRegisterAutotext(const QString& field, Node* node)
    {
        if (fNeedSort) {
            // Bulk registrations pending: drop every entry of the node, whatever its key.
            fIndex.RemoveNode(node);
            std::erase_if(fRefine, [node](const RefineEntry& e) { return e.rec.Data == node; });
            return;
        }
        for (const QString& key : vdkreg::SplitAbbreviations(field)) {
            if (!fIndex.Remove(key, node))
                continue;
            const QString folded = Folded(key);
            for (auto it = fRefine.begin(); it != fRefine.end(); ++it)
                if (it->rec.Data == node && it->folded == folded) {
                    fRefine.erase(it);
                    break;
                }
        }
    }

    void Clear()
    {
        fIndex.Clear();
        fRefine.clear();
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
        fIndex.ForEach(value, vdkreg::HashOf(value), [&dest](const Record& r) {
            if (!dest.contains(r.Data))
                dest.append(r.Data);
        });
    }
    Node* Find(QStringView value) const
    {
        if (value.isEmpty())
            return nullptr;
        Node* first = nullptr;
        fIndex.ForEach(value, vdkreg::HashOf(value), [&first](const Record& r) {
            if (!first)
                first = r.Data;
        });
        return first;
    }

    // The matcher's lookup: the entries (node and key as registered) whose key equals
    // value ignoring case; with partial also the keys of refine items that begin with
    // it and are at least partDif characters longer. Each entry once, in registry order.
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
        FindInto(value, hash, dest, partial, partDif);
    }

    // As FindAutotextValue, but the entries are handed out where they are stored
    // (valid until the registry next changes): the matcher's per-keystroke path
    // then reads a key's text only when it needs it.
    void FindAutotextRefs(QStringView value, quint64 hash, std::vector<const Record*>& dest, bool partial,
                          int partDif) const
    {
        dest.clear();
        FindInto(value, hash, dest, partial, partDif);
    }

    // False only when no key ends with this text (hash as HashOf): no longer text
    // ending the same way can be a key either.
    bool MayEndAKey(quint64 hash) const { return fFiltersStale || fSuffixes.MayHold(hash); }
    // False only when no key equals this text of this length; hash as HashOf, tail
    // the HashOf of its last kTailLength characters (of all of it when shorter).
    bool MayBeAKey(quint64 hash, quint64 tail, qsizetype length) const
    {
        return (fLengths & LengthBit(length)) && (fFiltersStale || fEndings.MayHold(hash, tail));
    }
    // False only when no key ends with this text, whose length is one of the
    // vdkreg::IsEndCheckpoint lengths (hash and tail as for MayBeAKey).
    bool MayEndAKeyAt(quint64 hash, quint64 tail) const
    {
        return fFiltersStale || fEndings.MayHold(hash ^ vdkreg::kEndMark, tail);
    }
    // A hint: the filter's line for texts with this tail (as for MayBeAKey) is fetched ahead.
    void PrefetchEndings(quint64 tail) const { fEndings.Prefetch(tail); }
    static quint64 TailHash(QStringView text) { return vdkreg::HashOf(text.last(std::min(text.size(), vdkreg::kTailLength))); }
    // False only when no refine item's key begins with this text (hash as HashOf).
    bool MayBeginAKey(quint64 hash) const { return fFiltersStale || fPrefixes.MayHold(hash); }
    // The longest key registered since the filters were last refilled (at least
    // the longest key registered): no longer text can be a key.
    int MaxKeyLength() const { return fMaxKeyLength; }

    // Every key once in order of its case-folded form, the keys of equal forms in
    // registry order (one exactly equal to the key before it skipped).
    void GetAutotextList(QStringList& list) const { GetAutotextListFiltered(list, nullptr); }
    void GetAutotextListFiltered(QStringList& list, const std::function<bool(Node* const&)>& filter) const
    {
        struct TKey {
            QString folded;
            const QString* value;
        };
        std::vector<TKey> keys;
        keys.reserve(fIndex.Count());
        fIndex.ForEachEntry([&](const Record& r) {
            if (!filter || filter(r.Data))
                keys.push_back(TKey{vdk::DataListKey(r.Value), &r.Value});
        });
        // Equal forms share a chain of the index, which holds them in registry order.
        std::stable_sort(keys.begin(), keys.end(), [](const TKey& a, const TKey& b) { return a.folded < b.folded; });
        const QString* last = nullptr;
        for (const TKey& k : keys) {
            if (last && *last == *k.value)
                continue;
            list.append(*k.value);
            last = k.value;
        }
    }

private:
    // A key of a refine item, kept apart for completion lookups.
    struct RefineEntry {
        QString folded;
        quint64 packed = 0;
        Record rec;
    };

    static void AppendOnce(std::vector<Record>& dest, const Record& r)
    {
        for (const Record& d : dest)
            if (d.Data == r.Data && d.Value == r.Value)
                return;
        dest.push_back(r);
    }
    static void AppendOnce(std::vector<const Record*>& dest, const Record& r)
    {
        for (const Record* d : dest)
            if (d->Data == r.Data && d->Value == r.Value)
                return;
        dest.push_back(&r);
    }

    static QString Folded(const QString& key)
    {
        QString f = key;
        for (QChar& c : f)
            c = QChar(vdkreg::FoldUnit(c.unicode()));
        return f;
    }

    // The first four folded code units of a text, as one number that sorts as the text does.
    static quint64 Pack(QStringView text)
    {
        quint64 p = 0;
        for (qsizetype j = 0; j < 4; ++j)
            p = (p << 16) | (j < text.size() ? vdkreg::FoldUnit(text[j].unicode()) : 0);
        return p;
    }

    void AddRefine(const QString& key, Node* node, bool sorted)
    {
        RefineEntry e{Folded(key), Pack(key), Record{node, key}};
        if (!sorted) {
            fRefine.push_back(std::move(e));
            return;
        }
        auto at = std::lower_bound(fRefine.begin(), fRefine.end(), e.folded,
                                   [](const RefineEntry& x, const QString& f) { return x.folded < f; });
        fRefine.insert(at, std::move(e));
    }

    // Dest holds records or pointers to them (see AppendOnce).
    template <typename Dest>
    void FindInto(QStringView value, quint64 hash, Dest& dest, bool partial, int partDif) const
    {
        if (value.isEmpty())
            return;
        fIndex.Prefetch(hash);  // the slot's fetch overlaps the filter's
        const quint64 tail = value.size() <= vdkreg::kTailLength ? hash : TailHash(value);
        if (MayBeAKey(hash, tail, value.size()))
            fIndex.ForEach(value, hash, [&dest](const Record& r) { AppendOnce(dest, r); });
        if (partial && MayBeginAKey(hash))
            FindCompletions(value, dest, partDif);
    }

    template <typename Dest>
    void FindCompletions(QStringView value, Dest& dest, int partDif) const
    {
        if (fRefine.empty())
            return;
        const auto matches = [&](const RefineEntry& e) {
            const qsizetype longer = e.rec.Value.size() - value.size();
            return longer > 0 && longer >= partDif
                && vdkreg::SameFolded(QStringView(e.folded).first(value.size()), value);
        };
        if (fNeedSort) {
            for (const RefineEntry& e : fRefine)
                if (matches(e))
                    AppendOnce(dest, e.rec);
            return;
        }
        // Binary search over the packed beginnings, then the full comparison.
        const qsizetype k = std::min<qsizetype>(4, value.size());
        const quint64 lo = Pack(value);
        const quint64 hi = k < 4 ? lo | ((quint64(1) << (16 * (4 - k))) - 1) : lo;
        auto it = std::lower_bound(fRefine.begin(), fRefine.end(), lo,
                                   [](const RefineEntry& e, quint64 v) { return e.packed < v; });
        for (; it != fRefine.end() && it->packed <= hi; ++it)
            if (matches(*it))
                AppendOnce(dest, it->rec);
    }

    // What the matcher reads beside the filters: kept current in bulk mode too.
    void NoteKey(QStringView key)
    {
        fMaxKeyLength = std::max(fMaxKeyLength, int(key.size()));
        fLengths |= LengthBit(key.size());
    }
    void AddToFilters(QStringView key, bool refine)
    {
        NoteKey(key);
        quint64 h = 0, tail = 0;
        for (qsizetype i = key.size() - 1, n = 1; i >= 0; --i, ++n) {
            h = vdkreg::HashStep(h, key[i]);
            fSuffixes.Add(h);
            if (n <= vdkreg::kTailLength)
                tail = h;
            if (vdkreg::IsEndCheckpoint(n))
                fEndings.Add(h ^ vdkreg::kEndMark, tail);
        }
        fEndings.Add(h, tail);
        if (refine)
            AddBeginnings(key);
    }
    // The hash of key[0..p) for every p, built front to back.
    void AddBeginnings(QStringView key)
    {
        quint64 power = 1;
        quint64 h = 0;
        for (qsizetype i = 0; i < key.size(); ++i) {
            h += quint64(vdkreg::FoldUnit(key[i].unicode()) + 1) * power;
            power *= vdkreg::kHashBase;
            fPrefixes.Add(h);
        }
    }
    void RefillFilters()
    {
        fMaxKeyLength = 0;
        size_t chars = 0, refineChars = 0;
        fIndex.ForEachEntry([&chars](const Record& r) { chars += size_t(r.Value.size()); });
        for (const RefineEntry& e : fRefine)
            refineChars += size_t(e.rec.Value.size());
        // Room to grow before the next refill.
        fSuffixes.Reset(chars * 2 + 64);
        fEndings.Reset(fIndex.Count() * 2 + 64);
        fLengths = 0;
        fPrefixes.Reset(refineChars * 2 + 64);
        fIndex.ForEachEntry([this](const Record& r) { AddToFilters(r.Value, false); });
        for (const RefineEntry& e : fRefine)
            AddBeginnings(e.rec.Value);
        fFiltersStale = false;
    }

    // Every entry; the entries of one key in registry order.
    vdkreg::TAbbrevHashIndex<Node> fIndex;
    std::vector<RefineEntry> fRefine;  // sorted by folded key outside bulk updates
    static quint64 LengthBit(qsizetype length) { return quint64(1) << std::min<qsizetype>(length, 63); }

    vdkreg::TBitFilter fSuffixes, fPrefixes;
    vdkreg::TBlockFilter fEndings;  // every key, and its endings at the checkpoint lengths
    quint64 fLengths = 0;           // bit n: a key of n characters (63: of 63 or more)
    int fMaxKeyLength = 0;
    int fUpdateCount = 0;
    bool fNeedSort = false;
    bool fFiltersStale = false;  // bulk registrations not yet in the filters
    size_t fBulkAdded = 0;       // keys registered in the current bulk update
};
