/*
 * Places each id in a slot table or a hash, growing the table only within a limit tied to the
 * registrations so far.
 */
#include "storage/FileIDs.h"

#include <algorithm>
#include <limits>

int TFileIDs::NextFree() const
{
    if (fNextID == std::numeric_limits<int>::max() && Find(fNextID)) {
        for (int id = 2; id < fNextID; ++id)
            if (!Find(id))
                return id;
    }
    return fNextID;
}

void TFileIDs::GrowIDSlots(size_t size)
{
    const size_t old = fIDSlots.size();
    fIDSlots.resize(size, nullptr);
    // Ids that were beyond the table move into it.
    for (auto it = fIDs.begin(); it != fIDs.end();) {
        // Find looks only in the table for an id it covers, so an entry left in the hash would be
        // lost.
        if (it.key() >= 0 && size_t(it.key()) >= old && size_t(it.key()) < size) {
            fIDSlots[size_t(it.key())] = it.value();
            it = fIDs.erase(it);
        } else {
            ++it;
        }
    }
}

void TFileIDs::Register(int id, TCustomVdkData* node)
{
    ++fIDsRegistered;
    if (id >= 0 && size_t(id) >= fIDSlots.size()) {
        // The table covers at most a few slots per node registered so far.
        const size_t limit = size_t(std::max<qsizetype>(4096, 4 * fIDsRegistered));
        // The first registration has limit 4096: id 10 gives 11 slots, then id 11 doubles them to
        // 22, while a first id of 5000 goes to the hash.
        if (size_t(id) < limit)
            GrowIDSlots(std::min(limit, std::max(size_t(id) + 1, 2 * fIDSlots.size())));
    }
    if (id >= 0 && size_t(id) < fIDSlots.size())
        fIDSlots[size_t(id)] = node;
    else
        fIDs.insert(id, node);
    if (id >= fNextID)
        fNextID = id < std::numeric_limits<int>::max() ? id + 1 : id;
}

void TFileIDs::Unregister(int id, TCustomVdkData* node)
{
    if (id >= 0 && size_t(id) < fIDSlots.size()) {
        // A later node may have registered the same id; the earlier one leaving must not remove
        // it.
        if (fIDSlots[size_t(id)] == node)
            fIDSlots[size_t(id)] = nullptr;
        return;
    }
    const auto it = fIDs.constFind(id);
    if (it != fIDs.constEnd() && it.value() == node)
        fIDs.erase(it);
}
