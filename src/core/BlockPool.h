// Small objects made and freed by the ten thousand, the nodes of a phrase
// library above all, taken from blocks of 64 KiB instead of one heap
// allocation each: a large library's load then asks the heap for a block per
// few hundred nodes, and the pages of each block are made present in one call
// instead of a page fault per 4 KiB. Any object can still be freed on its
// own; a block goes back to the heap when its last object is freed.
#pragma once

#include <cstddef>

namespace vdk {

// Memory for an object of Bytes bytes, aligned for any object of that size.
void* PoolAllocate(std::size_t bytes);
// Frees what PoolAllocate gave for the same number of bytes.
void PoolFree(void* memory, std::size_t bytes) noexcept;
// Blocks held for each size and the objects alive in them, for tests.
struct TPoolCounts {
    std::size_t Blocks = 0;
    std::size_t Objects = 0;
};
TPoolCounts PoolCounts(std::size_t bytes);

} // namespace vdk
