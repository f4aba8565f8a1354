// A bound on what the old format's compressed texts may inflate to: 17 kB of
// zlib can claim gigabytes, and the document's own size limit says nothing
// about it. The texts of one document share one budget; no real library comes
// near it.
#pragma once

#include <QtGlobal>
#include <atomic>

namespace vdkdata {

// Together, for one document, and so for each text.
constexpr qint64 kMaxInflatedBytes = qint64(64) << 20;

// The bytes the compressed texts of the document being read may still take;
// shared by the threads that read parts of one document.
class TInflateBudget {
public:
    explicit TInflateBudget(qint64 total = kMaxInflatedBytes) : fLeft(total) {}
    qint64 Left() const { return fLeft.load(std::memory_order_relaxed); }
    // False, taking nothing, when fewer than bytes are left.
    bool Take(qint64 bytes);
    // A text went past the bound: the document's texts are past it together,
    // and the rest of them is refused at once instead of inflated in turn.
    void Exhaust() { fLeft.store(0, std::memory_order_relaxed); }

private:
    std::atomic<qint64> fLeft;
};

// The budget InflateText (VdkPhrase.h) charges on this thread while it lives.
class TInflateBudgetScope {
public:
    explicit TInflateBudgetScope(TInflateBudget* budget);
    ~TInflateBudgetScope();
    TInflateBudgetScope(const TInflateBudgetScope&) = delete;
    TInflateBudgetScope& operator=(const TInflateBudgetScope&) = delete;

private:
    TInflateBudget* fOuter;
};

} // namespace vdkdata
