/*
 * Keeps one anonymous memory mapping per buffer and grows it with mremap instead of copying.
 * Resize sets the used size and calls Reserve when the mapping is too small; Reserve makes or
 * enlarges the mapping, and Release unmaps it. fCapacity is the exact mapped length, which both
 * munmap and mremap depend on.
 */
#include "core/MappedBuffer.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace vdk {

namespace {

constexpr size_t kHugePage = TMappedBuffer::kHugePage;

// Rounds up to whole pages: with 4096-byte pages 5000 becomes 8192, and 0 stays 0.
size_t PageRounded(size_t bytes)
{
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

// Only advice: without huge pages the memory is the same, in small pages.
void AdviseHuge(char* at, size_t bytes, size_t hugeFrom)
{
#ifdef MADV_HUGEPAGE
    if (bytes >= hugeFrom)
        ::madvise(at, bytes, MADV_HUGEPAGE);
#endif
}

} // namespace

TMappedBuffer::~TMappedBuffer()
{
    Release();
}

// The source is left empty, so the mapping has one owner and is unmapped once.
TMappedBuffer::TMappedBuffer(TMappedBuffer&& other) noexcept
    : fData(std::exchange(other.fData, nullptr))
    , fSize(std::exchange(other.fSize, 0))
    , fCapacity(std::exchange(other.fCapacity, 0))
    , fHugeFrom(other.fHugeFrom)
{
}

TMappedBuffer& TMappedBuffer::operator=(TMappedBuffer&& other) noexcept
{
    if (this != &other) {
        Release();
        fData = std::exchange(other.fData, nullptr);
        fSize = std::exchange(other.fSize, 0);
        fCapacity = std::exchange(other.fCapacity, 0);
        fHugeFrom = other.fHugeFrom;
    }
    return *this;
}

void TMappedBuffer::Release() noexcept
{
    if (fData)
        ::munmap(fData, fCapacity);
    fData = nullptr;
    fSize = fCapacity = 0;
}

void TMappedBuffer::Reserve(size_t bytes)
{
    const size_t capacity = PageRounded(bytes);
    if (capacity <= fCapacity)
        return;
    if (fData) {
        // The block may move, which invalidates pointers from Data or Resize. On failure the old
        // mapping and the fields stay as they were.
        void* at = ::mremap(fData, fCapacity, capacity, MREMAP_MAYMOVE);
        if (at == MAP_FAILED)
            throw std::bad_alloc();
        fData = static_cast<char*>(at);
        fCapacity = capacity;
        AdviseHuge(fData, fCapacity, fHugeFrom);
        return;
    }
    // A large mapping starts on a huge page's boundary, so that all of it but
    // its last part can lie on huge pages.
    const bool huge = capacity >= fHugeFrom;
    // The spare 2 MiB leave room to align. For 4 MiB mapped at address 3 MiB, 6 MiB are taken, the
    // start moves to 4 MiB, and 1 MiB is cut off at each end.
    const size_t mapped = huge ? capacity + kHugePage : capacity;
    void* at = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (at == MAP_FAILED)
        throw std::bad_alloc();
    char* start = static_cast<char*>(at);
    if (huge) {
        char* aligned = reinterpret_cast<char*>((uintptr_t(start) + kHugePage - 1) & ~uintptr_t(kHugePage - 1));
        if (aligned > start)
            ::munmap(start, size_t(aligned - start));
        const size_t tail = mapped - size_t(aligned - start) - capacity;
        if (tail > 0)
            ::munmap(aligned + capacity, tail);
        start = aligned;
    }
    fData = start;
    fCapacity = capacity;
    AdviseHuge(fData, fCapacity, fHugeFrom);
}

char* TMappedBuffer::Resize(size_t size)
{
    // At least doubling keeps the number of remappings low when a buffer grows in small steps:
    // from 8192, a request for 8193 reserves 16384.
    if (size > fCapacity)
        Reserve(std::max(size, fCapacity * 2));
    fSize = size;
    return fData;
}

} // namespace vdk
