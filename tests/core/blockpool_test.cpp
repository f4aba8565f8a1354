#include "core/BlockPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct TObject {
    void* memory;
    std::size_t bytes;
};

// A checked build gives every object its own heap allocation and counts no blocks.
bool Pooled()
{
    void* p = vdk::PoolAllocate(64);
    const bool pooled = vdk::PoolCounts(64).Blocks > 0;
    vdk::PoolFree(p, 64);
    return pooled;
}

} // namespace

// Objects of assorted sizes made by the thousand and freed in assorted orders:
// each is its own memory (written in full, read back intact), aligned for
// any object, and when the last of a size is freed no block of it is held.
TEST(BlockPool, ObjectsStayApartAndBlocksGoWithTheirLastObject)
{
    const bool pooled = Pooled();
    struct Case {
        const char* what;
        std::vector<std::size_t> sizes;
        int order; // 0 as made, 1 in reverse, 2 shuffled, 3 every other first
    };
    const Case cases[] = {
        {"one size, freed as made", {152}, 0},
        {"one size, freed in reverse", {152}, 1},
        {"assorted sizes, shuffled", {8, 24, 152, 200, 480, 512, 513, 4000}, 2},
        {"two sizes, every other first", {160, 96}, 3},
    };
    for (const auto& c : cases) {
        std::vector<TObject> objects;
        for (int i = 0; i < 5000; ++i) {
            const std::size_t bytes = c.sizes[size_t(i) % c.sizes.size()];
            void* p = vdk::PoolAllocate(bytes);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u) << c.what;
            std::memset(p, i & 0xFF, bytes);
            objects.push_back({p, bytes});
        }
        for (size_t i = 0; i < objects.size(); ++i) {
            const auto* b = static_cast<const unsigned char*>(objects[i].memory);
            ASSERT_TRUE(std::all_of(b, b + objects[i].bytes, [&](unsigned char v) { return v == (i & 0xFF); }))
                << c.what << " object " << i;
        }
        if (c.order == 1)
            std::reverse(objects.begin(), objects.end());
        if (c.order == 2)
            std::shuffle(objects.begin(), objects.end(), std::mt19937(7));
        if (c.order == 3)
            std::stable_partition(objects.begin(), objects.end(),
                                  [&](const TObject& o) { return (&o - objects.data()) % 2 == 0; });
        // Freed slots are used again before new blocks are taken.
        const std::size_t first = c.sizes.front();
        const std::size_t blocksBefore = vdk::PoolCounts(first).Blocks;
        for (size_t i = 0; i < objects.size() / 2; ++i)
            vdk::PoolFree(objects[i].memory, objects[i].bytes);
        std::vector<TObject> again;
        for (size_t i = 0; i < objects.size() / 2; ++i)
            if (objects[i].bytes == first)
                again.push_back({vdk::PoolAllocate(first), first});
        EXPECT_LE(vdk::PoolCounts(first).Blocks, blocksBefore) << c.what;
        for (const TObject& o : again)
            vdk::PoolFree(o.memory, o.bytes);
        for (size_t i = objects.size() / 2; i < objects.size(); ++i)
            vdk::PoolFree(objects[i].memory, objects[i].bytes);
        for (std::size_t bytes : c.sizes) {
            EXPECT_EQ(vdk::PoolCounts(bytes).Objects, 0u) << c.what << " size " << bytes;
            EXPECT_EQ(vdk::PoolCounts(bytes).Blocks, 0u) << c.what << " size " << bytes;
        }
    }
    if (!pooled)
        GTEST_SKIP() << "objects come from the heap one by one in a checked build";
}
