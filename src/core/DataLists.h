// Sorted keyed lists that map a key to a data value (usually a node pointer),
// duplicate keys allowed: the phrase library's lookup indexes. A list never owns
// what its data values point to. Indexes are 0-based.
//
// `Add` appends without order for bulk loading; call `Sort` before the next
// lookup. `Insert` keeps the order. Lookups are binary searches.
#pragma once

#include "core/RegEx.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// One entry as callers see it: the data and the key as it was stored (its own spelling).
template <typename T>
struct TStringData {
    T Data{};
    QString Value;
    bool operator==(const TStringData&) const = default;
};

template <typename K, typename T>
struct TKeyData {
    T Data{};
    K Value{};
};

namespace vdk {
// The form string keys are ordered and compared in: Unicode case folding, then
// code-unit order — the same order as CompareTextInvariant.
QString DataListKey(const QString& value);
} // namespace vdk

// Keys compare ignoring case. Exact lookups answer every entry whose key equals the
// value; completion lookups answer the entries whose key begins with it.
template <typename T = void*>
class TDataStringList {
public:
    using Record = TStringData<T>;
    using FilterProc = std::function<bool(const T&)>;

    TDataStringList() = default;
    virtual ~TDataStringList() = default;
    TDataStringList(const TDataStringList&) = default;
    TDataStringList& operator=(const TDataStringList&) = default;

    int Count() const { return int(fList.size()); }
    const Record& Item(int index) const { return fList.at(size_t(index)).rec; }

    void Clear() { fList.clear(); }
    // Ascending key order; entries with equal keys keep their relative order.
    void Sort()
    {
        std::stable_sort(fList.begin(), fList.end(),
                         [](const Entry& a, const Entry& b) { return a.key < b.key; });
    }
    void DeleteItem(int index)
    {
        if (index >= 0 && index < Count())
            fList.erase(fList.begin() + index);
    }

    void Add(const QString& value, T data) { InsertItem(Count(), value, std::move(data)); }
    void InsertItem(int index, const QString& value, T data)
    {
        Entry e{vdk::DataListKey(value), Record{std::move(data), value}, MakeExpression(value)};
        index = std::clamp(index, 0, Count());
        fList.insert(fList.begin() + index, std::move(e));
    }
    // Sorted insertion, before any entry with an equal key.
    void Insert(const QString& value, T data)
    {
        const QString key = vdk::DataListKey(value);
        InsertItem(int(LowerBound(key) - fList.begin()), value, std::move(data));
    }

    // Removes one entry with this key and this data; nothing when there is none.
    void Delete(const QString& value, const T& data)
    {
        auto [first, last] = EqualRange(vdk::DataListKey(value));
        for (auto it = first; it != last; ++it)
            if (it->rec.Data == data) {
                fList.erase(it);
                return;
            }
    }
    // Removes entries holding `data` whatever their key, from the last entry
    // backwards; only the first found unless findAll. Works on an unsorted list.
    void DeleteSlow(const T& data, bool findAll)
    {
        for (int i = Count() - 1; i >= 0; --i)
            if (fList[size_t(i)].rec.Data == data) {
                fList.erase(fList.begin() + i);
                if (!findAll)
                    return;
            }
    }

    // The data of an entry with this key; T{} (nullptr) when none.
    T Find(const QString& value) const
    {
        auto [first, last] = EqualRange(vdk::DataListKey(value));
        return first != last ? first->rec.Data : T{};
    }
    // Appends the data of every entry with this key that `dest` does not hold yet.
    void Find(const QString& value, QList<T>& dest) const
    {
        auto [first, last] = EqualRange(vdk::DataListKey(value));
        for (auto it = first; it != last; ++it)
            if (!dest.contains(it->rec.Data))
                dest.append(it->rec.Data);
    }
    // As Find, appending the entries (data and stored key spelling).
    void FindWithValue(const QString& value, QList<Record>& dest) const
    {
        auto [first, last] = EqualRange(vdk::DataListKey(value));
        for (auto it = first; it != last; ++it)
            if (!dest.contains(it->rec))
                dest.append(it->rec);
    }
    // Completion of a typed abbreviation: the entries whose key begins with `value`,
    // in key order — those equal to it, and longer ones that are at least `partDif`
    // characters longer (keys only 1..partDif-1 longer are passed over).
    void FindWithValuePart(const QString& value, QList<Record>& dest, int partDif) const
    {
        const QString key = vdk::DataListKey(value);
        const qsizetype length = value.size();
        // Only what the caller held before is checked: a short prefix may answer
        // thousands of entries, each visited once.
        const qsizetype held = dest.size();
        for (auto it = LowerBound(key); it != fList.end() && it->key.startsWith(key); ++it) {
            const qsizetype longer = it->rec.Value.size() - length;
            if ((it->key.size() == key.size() || longer <= 0 || longer >= partDif)
                && std::find(dest.cbegin(), dest.cbegin() + held, it->rec) == dest.cbegin() + held)
                dest.append(it->rec);
        }
    }

    // Every key once, in list order (a key equal, case included, to the one added before it is skipped).
    void GetStrings(QStringList& list) const { GetStringsEx(list, nullptr); }
    void GetStringsEx(QStringList& list, const FilterProc& filter) const
    {
        const QString* last = nullptr;
        for (const Entry& e : fList) {
            if (filter && !filter(e.rec.Data))
                continue;
            if (last && *last == e.rec.Value)
                continue;
            list.append(e.rec.Value);
            last = &e.rec.Value;
        }
    }

protected:
    struct Entry {
        QString key;
        Record rec;
        std::shared_ptr<const TRegEx> expression;  // only regular-expression lists fill it
    };
    using Iter = typename std::vector<Entry>::const_iterator;

    // Hook for lists that keep a compiled form beside each key; may throw, before anything changes.
    virtual std::shared_ptr<const TRegEx> MakeExpression(const QString&) const { return nullptr; }

    Iter LowerBound(const QString& key) const
    {
        return std::lower_bound(fList.begin(), fList.end(), key,
                                [](const Entry& e, const QString& k) { return e.key < k; });
    }
    std::pair<Iter, Iter> EqualRange(const QString& key) const
    {
        Iter first = LowerBound(key);
        Iter last = first;
        while (last != fList.end() && last->key == key)
            ++last;
        return {first, last};
    }
    std::vector<Entry> fList;
};

// A string list whose keys are regular expressions, each compiled once when it
// enters the list (multi-line, case-sensitive unless the pattern says otherwise).
template <typename T = void*>
class TRegExList : public TDataStringList<T> {
public:
    using Record = typename TDataStringList<T>::Record;

    // Inserting a pattern that does not compile throws EVdkRegExError and leaves the list as it was.

    // Appends one record per entry whose expression matches `value`: its data and the
    // matched text. Entries sharing the previous matching pattern reuse that match.
    void FindRegExValue(const QString& value, QList<Record>& dest) const
    {
        const QString* lastPattern = nullptr;
        QString lastText;
        for (const auto& e : this->fList) {
            if (lastPattern && *lastPattern == e.rec.Value) {
                dest.append(Record{e.rec.Data, lastText});
                continue;
            }
            lastPattern = nullptr;
            if (!e.expression)
                continue;
            const TRegExMatch m = e.expression->Match(value);
            if (!m.HasMatch())
                continue;
            lastPattern = &e.rec.Value;
            lastText = m.Captured();
            dest.append(Record{e.rec.Data, lastText});
        }
    }

protected:
    std::shared_ptr<const TRegEx> MakeExpression(const QString& pattern) const override
    {
        return std::make_shared<const TRegEx>(pattern, TRegEx::MultiLine);
    }
};

// Lists keyed by a number (node ids, file dates). NaN keys sort last.
template <typename K, typename T>
class TDataNumberList {
public:
    using Record = TKeyData<K, T>;

    int Count() const { return int(fList.size()); }
    const Record& Item(int index) const { return fList.at(size_t(index)); }
    void Clear() { fList.clear(); }
    void Sort() { std::stable_sort(fList.begin(), fList.end(), [](const Record& a, const Record& b) { return Less(a.Value, b.Value); }); }
    void DeleteItem(int index)
    {
        if (index >= 0 && index < Count())
            fList.erase(fList.begin() + index);
    }
    void Add(K value, T data) { fList.push_back(Record{std::move(data), value}); }
    void Insert(K value, T data) { fList.insert(LowerBound(value), Record{std::move(data), value}); }
    void Delete(K value, const T& data)
    {
        for (auto it = LowerBound(value); it != fList.end() && Equal(it->Value, value); ++it)
            if (it->Data == data) {
                fList.erase(it);
                return;
            }
    }
    T Find(K value) const
    {
        auto it = LowerBound(value);
        return it != fList.end() && Equal(it->Value, value) ? it->Data : T{};
    }
    void Find(K value, QList<T>& dest) const
    {
        for (auto it = LowerBound(value); it != fList.end() && Equal(it->Value, value); ++it)
            dest.append(it->Data);
    }

private:
    static bool IsNaN(K v)
    {
        if constexpr (std::is_floating_point_v<K>)
            return std::isnan(v);
        else
            return false;
    }
    static bool Less(K a, K b)
    {
        if (IsNaN(a) || IsNaN(b))
            return !IsNaN(a) && IsNaN(b);
        return a < b;
    }
    static bool Equal(K a, K b) { return !Less(a, b) && !Less(b, a); }
    typename std::vector<Record>::iterator LowerBound(K value)
    {
        return std::lower_bound(fList.begin(), fList.end(), value, [](const Record& r, K v) { return Less(r.Value, v); });
    }
    typename std::vector<Record>::const_iterator LowerBound(K value) const
    {
        return std::lower_bound(fList.begin(), fList.end(), value, [](const Record& r, K v) { return Less(r.Value, v); });
    }

    std::vector<Record> fList;
};

template <typename T = void*>
using TDataIntegerList = TDataNumberList<qint32, T>;
template <typename T = void*>
using TDataFloatList = TDataNumberList<double, T>;
