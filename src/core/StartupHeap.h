// Start-up makes its first megabytes of heap in one burst: Qt's objects, then
// the phrase tree and its registries. In small pages that is a page fault per
// 4 KiB, and on a virtual machine a fault costs tens of microseconds. The
// main heap is grown once, by what start-up is expected to use, and that
// stretch is advised onto huge pages, which come 2 MiB to a fault. Memory is
// only taken when touched, as before.
#pragma once

#include <cstddef>

namespace vdk {

// Grows the main heap by about Bytes now and advises huge pages for it.
// Only advice: where huge pages are off or the heap is not the brk heap the
// memory is the same, in small pages. Call it before anything else allocates
// much, on the main thread.
void PrepareStartupHeap(std::size_t bytes);

// Once start-up is over: the part of the stretch it did not use goes back to
// the system.
void EndStartupHeap();

} // namespace vdk
