// The index of a phrase file's node ids: which node holds an id, and the next
// id a new node gets.
#pragma once

#include <QHash>

#include <algorithm>

#include <cstddef>
#include <vector>

class TCustomVdkData;

class TFileIDs {
public:
    int Next() const { return fNextID; }
    // The header's next id is taken when it is beyond the ids read so far.
    void RaiseNext(int next) { fNextID = std::max(next, fNextID); }
    // The id a new node gets: the next one, or, when a file already holds the
    // largest id (crafted or very old) and there is no "next" one, the lowest
    // free id instead of a duplicate.
    int NextFree() const;
    TCustomVdkData* Find(int id) const
    {
        return id >= 0 && size_t(id) < fIDSlots.size() ? fIDSlots[size_t(id)] : fIDs.value(id, nullptr);
    }
    void Register(int id, TCustomVdkData* node);
    void Unregister(int id, TCustomVdkData* node);
    // A load that knows about how many nodes come makes room for them at once.
    void Reserve(size_t count) { fIDSlots.reserve(count); }

private:
    // A file's ids run mostly from 1 to its node count: those sit in a table
    // indexed by id (filled at load in one sweep, without hashing); ids far
    // beyond the count, which a file may hold, go to the hash, so that no
    // stored id can make the table large. An id is in one of the two, never both.
    void GrowIDSlots(size_t size);
    int fNextID = 2;
    std::vector<TCustomVdkData*> fIDSlots;
    QHash<int, TCustomVdkData*> fIDs;
    qsizetype fIDsRegistered = 0;
};
