/*
 * Looks up interface texts by number with a binary search over a constant table, so an entry out
 * of order could be missed.
 */
#include "lang/LangTexts.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace vdklang {
namespace {

struct Entry {
    int number;
    const char16_t* text;
};

// Sorted by number.
const Entry kTexts[] = {
    {0, u""},
};

} // namespace

QString Text(int number)
{
    auto it = std::lower_bound(std::begin(kTexts), std::end(kTexts), number,
                               [](const Entry& e, int n) { return e.number < n; });
    if (it == std::end(kTexts) || it->number != number)
        return {};
    return QString::fromUtf16(it->text);
}

const int* Numbers(int* count)
{
    // Built once on the first call and kept until exit, so the returned pointer stays valid and
    // must not be freed.
    static const auto numbers = [] {
        std::vector<int> v;
        for (const auto& e : kTexts)
            v.push_back(e.number);
        return v;
    }();
    *count = static_cast<int>(numbers.size());
    return numbers.data();
}

} // namespace vdklang
