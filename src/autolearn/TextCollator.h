// The order of the learned-word lists: the user's locale, case-sensitive, with
// a code-point tie-break so that two different texts never compare equal (a
// word must never be found twice). Injected, so tests can use a fixed order.
#pragma once

#include <QString>
#include <QStringView>
#include <memory>

namespace vdk {

class TTextCollator {
public:
    virtual ~TTextCollator() = default;
    // Below 0, 0 or above 0; 0 only for equal texts.
    virtual int Compare(QStringView a, QStringView b) const = 0;
};

// The system locale's collation.
std::unique_ptr<TTextCollator> MakeLocaleCollator();
// Plain UTF-16 code-unit order, the same on every machine.
std::unique_ptr<TTextCollator> MakeOrdinalCollator();

} // namespace vdk
