// The target editor's text and caret as they are now, in a file both the
// editor and the test map into memory: writing and reading them is a copy, not
// a file written and renamed per change, so neither the editor taking keys nor
// a benchmark polling for the final text spends time on the harness. A
// sequence number, odd while the editor writes, tells a reader that it caught
// a half-written state; a text too large for the map is in the editor's text
// file instead.
#pragma once

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <cstring>

namespace vdktest {

struct TLiveText {
    static constexpr quint32 kTooLarge = 0xffffffffu;
    static constexpr qsizetype kMapSize = 1 << 20;
    static constexpr qsizetype kRoom = kMapSize - 20;

    std::atomic<quint32> Sequence;
    std::atomic<quint32> Size;
    std::atomic<qint32> Caret[3]; // x, y, height; height 0: not told yet
    char Bytes[kRoom];

    // False when the text is too large for the map: the file then holds it.
    bool Write(const QByteArray& text)
    {
        const bool fits = text.size() <= kRoom;
        change([&] {
            if (fits)
                std::memcpy(Bytes, text.constData(), size_t(text.size()));
            Size.store(fits ? quint32(text.size()) : kTooLarge, std::memory_order_relaxed);
        });
        return fits;
    }

    void WriteCaret(qint32 x, qint32 y, qint32 height)
    {
        change([&] {
            Caret[0].store(x, std::memory_order_relaxed);
            Caret[1].store(y, std::memory_order_relaxed);
            Caret[2].store(height, std::memory_order_relaxed);
        });
    }

    // False when the text is too large for the map.
    bool Read(QByteArray& text) const
    {
        bool fits = false;
        read([&] {
            const quint32 size = Size.load(std::memory_order_relaxed);
            fits = size != kTooLarge;
            text = fits ? QByteArray(Bytes, qsizetype(std::min<quint32>(size, quint32(kRoom)))) : QByteArray();
        });
        return fits;
    }

    // False before the editor told its caret.
    bool ReadCaret(qint32& x, qint32& y) const
    {
        qint32 height = 0;
        read([&] {
            x = Caret[0].load(std::memory_order_relaxed);
            y = Caret[1].load(std::memory_order_relaxed);
            height = Caret[2].load(std::memory_order_relaxed);
        });
        return height > 0;
    }

private:
    template <class F>
    void change(F&& write)
    {
        const quint32 sequence = Sequence.load(std::memory_order_relaxed);
        Sequence.store(sequence + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        write();
        Sequence.store(sequence + 2, std::memory_order_release);
    }

    template <class F>
    void read(F&& copy) const
    {
        for (;;) {
            const quint32 before = Sequence.load(std::memory_order_acquire);
            if (before & 1)
                continue;
            copy();
            std::atomic_thread_fence(std::memory_order_acquire);
            if (Sequence.load(std::memory_order_relaxed) == before)
                return;
        }
    }
};
static_assert(sizeof(TLiveText) == TLiveText::kMapSize);
static_assert(std::atomic<quint32>::is_always_lock_free);

} // namespace vdktest
