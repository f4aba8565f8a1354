// Large buffers taken straight from the system.
#pragma once

#include <QByteArrayView>

#include <cstddef>

namespace vdk {

// Memory that grows without copying its content (the system moves its pages)
// and goes back to the system whole when the buffer goes. A buffer of
// hugeFrom bytes or more lies on huge pages where the system offers them:
// documents and dictionaries run to megabytes, and a fault for every 4 KiB
// page costs more than writing it.
class TMappedBuffer {
public:
    static constexpr size_t kHugePage = size_t(2) << 20;

    explicit TMappedBuffer(size_t hugeFrom = kHugePage) : fHugeFrom(hugeFrom) {}
    ~TMappedBuffer();
    TMappedBuffer(TMappedBuffer&& other) noexcept;
    TMappedBuffer& operator=(TMappedBuffer&& other) noexcept;
    TMappedBuffer(const TMappedBuffer&) = delete;
    TMappedBuffer& operator=(const TMappedBuffer&) = delete;

    // Sets aside room for BYTES in all: address space, no memory until written.
    void Reserve(size_t bytes);
    // Room for SIZE bytes, keeping those there; returns their start, which
    // moves only when SIZE goes past what was set aside.
    char* Resize(size_t size);
    char* Data() const { return fData; }
    size_t Size() const { return fSize; }
    QByteArrayView View() const { return {fData, qsizetype(fSize)}; }
    // Gives the memory back; the buffer is empty afterwards.
    void Release() noexcept;

private:
    char* fData = nullptr;
    size_t fSize = 0, fCapacity = 0;
    size_t fHugeFrom = kHugePage;
};

} // namespace vdk
