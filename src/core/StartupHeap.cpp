#include "core/StartupHeap.h"

#include "core/SystemHelpers.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vdk {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
// The C library's own settings (mallopt(3)).
constexpr int kUsualTopPad = 128 * 1024;
constexpr int kUsualMmapThreshold = 128 * 1024;
constexpr int kLargestMmapThreshold = 32 << 20;

// Keeps start-up's stretch of heap from being given back early (see below).
void* gFence = nullptr;
constexpr std::size_t kFenceBytes = std::size_t(1) << 20;

} // namespace

void PrepareStartupHeap(std::size_t bytes)
{
    bytes = std::min<std::size_t>(bytes, kLargestMmapThreshold - (1 << 20));
    if (kCheckedBuild || gFence || bytes < 2 * kHugePage)
        return;
    // The stretch is taken from the heap's top in one block, which grows the
    // heap by its size and no more, and freed again behind a fence block at
    // its end: freed next to the top, the first large free would give it back
    // at once. It is then ordinary free memory, which the heap splits for the
    // blocks start-up makes as it would split its top. (Setting these options
    // fixes the C library's threshold for mapping large blocks at its
    // starting value, 128 KiB, for the rest of the run.)
    ::mallopt(M_MMAP_THRESHOLD, kLargestMmapThreshold);
    ::mallopt(M_TOP_PAD, 0);
    void* stretch = std::malloc(bytes);
    // Too large for any free block of a starting program: it comes from the
    // top, right behind the stretch, and only its first page is touched.
    void* fence = stretch ? std::malloc(kFenceBytes) : nullptr;
    ::mallopt(M_TOP_PAD, kUsualTopPad);
    ::mallopt(M_MMAP_THRESHOLD, kUsualMmapThreshold);
    const auto start = reinterpret_cast<std::uintptr_t>(stretch);
    const auto end = reinterpret_cast<std::uintptr_t>(fence);
    if (!stretch || !fence || end < start || end - start > bytes + 4096) {
        // Not where it would keep the stretch: the heap stays as it is.
        std::free(fence);
        std::free(stretch);
        return;
    }
    gFence = fence;
    std::free(stretch);
    // The pages touched so far stay small: the stretch's first and the fence's.
    const std::uintptr_t first = (start + 4096 + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = end & ~(kHugePage - 1);
#ifdef MADV_HUGEPAGE
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

void EndStartupHeap()
{
    if (kCheckedBuild || !gFence)
        return;
    // What start-up left of the stretch joins the heap's top, which this
    // free gives back to the system down to the usual padding.
    std::free(std::exchange(gFence, nullptr));
}

} // namespace vdk
