#include "core/StartupHeap.h"

#include "core/SystemHelpers.h"

#include <cstdint>
#include <cstdlib>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vdk {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnMalloc = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kOwnMalloc = false;
#else
constexpr bool kOwnMalloc = true;
#endif
#else
constexpr bool kOwnMalloc = true;
#endif

constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
// The C library's own padding (mallopt(3)).
constexpr int kUsualTopPad = 128 * 1024;

} // namespace

void PrepareStartupHeap(std::size_t bytes)
{
    if (!kOwnMalloc || bytes < kHugePage)
        return;
    const auto before = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    // Each growth of the heap now adds Bytes beyond the request. Small blocks
    // are taken until the heap grows; freed again they join its top.
    ::mallopt(M_TOP_PAD, int(bytes));
    void* held[64];
    int count = 0;
    while (count < 64 && reinterpret_cast<std::uintptr_t>(::sbrk(0)) == before)
        held[count++] = std::malloc(16 * 1024);
    for (int i = count - 1; i >= 0; --i)
        std::free(held[i]);
    const auto after = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    const std::uintptr_t first = (before + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = after & ~(kHugePage - 1);
#ifdef MADV_HUGEPAGE
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

void EndStartupHeap()
{
    if (!kOwnMalloc)
        return;
    ::mallopt(M_TOP_PAD, kUsualTopPad);
    // The last huge page is seldom full: its unused end, and whatever else
    // start-up freed, go back to the system now rather than at the next free.
    ReleaseFreeMemory();
}

} // namespace vdk
