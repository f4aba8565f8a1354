#include "core/BlockPool.h"

#include "core/SystemHelpers.h"

#include <cstdint>
#include <mutex>
#include <new>

#include <sys/mman.h>

namespace {

constexpr std::size_t kBlockBytes = 64 << 10;
constexpr std::size_t kGrain = 16;
constexpr std::size_t kLargest = 512; // larger objects come from the heap as they are
constexpr std::size_t kClasses = kLargest / kGrain;
constexpr std::size_t kPopulatedAfter = 4; // blocks of one size
// Blocks are cut from reservations of this many bytes of address space; a
// page is only taken when a block's objects touch it.
constexpr std::size_t kReserveBytes = 16 * kBlockBytes;

struct TSlot {
    TSlot* Next;
};

// Lies at the start of its block: a block is found from any of its objects'
// addresses by rounding down to the block size.
struct alignas(64) TBlock {
    TBlock* Next = nullptr; // among the blocks of its size with room
    TBlock* Prev = nullptr;
    TSlot* Freed = nullptr;
    char* Unused = nullptr; // the first slot never handed out
    std::size_t Live = 0;
    std::size_t SlotBytes = 0;
    bool HasRoom = true;
};

struct TSizeClass {
    TBlock* WithRoom = nullptr;
    TBlock* Spare = nullptr; // one empty block kept, so that one object made and freed in turn costs no block
    std::size_t Blocks = 0;
    std::size_t Objects = 0;
};

std::mutex gMutex;
TSizeClass gClasses[kClasses];

// What the last reservation has left for blocks.
char* gReserveNext = nullptr;
char* gReserveEnd = nullptr;

// A block aligned to its size, straight from the system. Asked of the heap, a
// block is larger than the heap maps on its own, and each such mapping carried
// the heap's bookkeeping in front of the aligned part: two pages more per
// block, 8 KiB for every 64 KiB of nodes.
void* TakeBlockMemory()
{
    if (gReserveNext == gReserveEnd) {
        const std::size_t bytes = kReserveBytes + kBlockBytes;
        void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        const auto start = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (start + kBlockBytes - 1) & ~std::uintptr_t(kBlockBytes - 1);
        const std::uintptr_t end = aligned + kReserveBytes;
        if (aligned > start)
            ::munmap(mapped, aligned - start);
        if (start + bytes > end)
            ::munmap(reinterpret_cast<void*>(end), start + bytes - end);
        gReserveNext = reinterpret_cast<char*>(aligned);
        gReserveEnd = reinterpret_cast<char*>(end);
    }
    void* block = gReserveNext;
    gReserveNext += kBlockBytes;
    return block;
}

void ReleaseBlockMemory(void* block) { ::munmap(block, kBlockBytes); }

std::size_t ClassOf(std::size_t bytes) { return (bytes + kGrain - 1) / kGrain - 1; }

char* BlockEnd(TBlock* block) { return reinterpret_cast<char*>(block) + kBlockBytes; }

void Unlink(TSizeClass& c, TBlock* block)
{
    if (block->Prev)
        block->Prev->Next = block->Next;
    else
        c.WithRoom = block->Next;
    if (block->Next)
        block->Next->Prev = block->Prev;
    block->Next = block->Prev = nullptr;
    block->HasRoom = false;
}

void Link(TSizeClass& c, TBlock* block)
{
    block->Prev = nullptr;
    block->Next = c.WithRoom;
    if (c.WithRoom)
        c.WithRoom->Prev = block;
    c.WithRoom = block;
    block->HasRoom = true;
}

TBlock* NewBlock(TSizeClass& c, std::size_t slotBytes)
{
    void* memory = c.Spare;
    c.Spare = nullptr;
    if (!memory) {
        memory = TakeBlockMemory();
        if (!memory)
            throw std::bad_alloc();
#ifdef MADV_POPULATE_WRITE
        // Once a size fills blocks by the dozen (a library loading), each new
        // block's pages are made present in one call; the first few fault in
        // as their objects come, so that a size with few objects holds no
        // more memory than they take. Only advice either way.
        if (c.Blocks >= kPopulatedAfter)
            madvise(memory, kBlockBytes, MADV_POPULATE_WRITE);
#endif
    }
    auto* block = new (memory) TBlock;
    block->SlotBytes = slotBytes;
    block->Unused = reinterpret_cast<char*>(block) + sizeof(TBlock);
    ++c.Blocks;
    Link(c, block);
    return block;
}

} // namespace

namespace vdk {

void* PoolAllocate(std::size_t bytes)
{
    if (kCheckedBuild || bytes == 0 || bytes > kLargest)
        return ::operator new(bytes);
    const std::size_t index = ClassOf(bytes);
    const std::size_t slotBytes = (index + 1) * kGrain;
    std::lock_guard lock(gMutex);
    TSizeClass& c = gClasses[index];
    TBlock* block = c.WithRoom ? c.WithRoom : NewBlock(c, slotBytes);
    void* memory;
    if (block->Freed) {
        memory = block->Freed;
        block->Freed = block->Freed->Next;
    } else {
        memory = block->Unused;
        block->Unused += slotBytes;
    }
    ++block->Live;
    ++c.Objects;
    if (!block->Freed && block->Unused + slotBytes > BlockEnd(block))
        Unlink(c, block);
    return memory;
}

void PoolFree(void* memory, std::size_t bytes) noexcept
{
    if (!memory)
        return;
    if (kCheckedBuild || bytes == 0 || bytes > kLargest) {
        ::operator delete(memory);
        return;
    }
    auto* block = reinterpret_cast<TBlock*>(reinterpret_cast<std::uintptr_t>(memory) & ~std::uintptr_t(kBlockBytes - 1));
    std::lock_guard lock(gMutex);
    TSizeClass& c = gClasses[ClassOf(bytes)];
    auto* slot = static_cast<TSlot*>(memory);
    slot->Next = block->Freed;
    block->Freed = slot;
    --block->Live;
    --c.Objects;
    if (!block->HasRoom)
        Link(c, block);
    if (block->Live == 0) {
        Unlink(c, block);
        --c.Blocks;
        block->~TBlock();
        if (c.Spare)
            ReleaseBlockMemory(block);
        else
            c.Spare = block;
    }
}

TPoolCounts PoolCounts(std::size_t bytes)
{
    if (kCheckedBuild || bytes == 0 || bytes > kLargest)
        return {};
    std::lock_guard lock(gMutex);
    const TSizeClass& c = gClasses[ClassOf(bytes)];
    return {c.Blocks, c.Objects};
}

} // namespace vdk
