#pragma once

#include <QtGlobal>

#include <algorithm>

namespace vdk {

// Part * 100 / Total within 0..100; 0 when Total is 0 or less.
inline int PercentOf(qint64 part, qint64 total)
{
    if (total <= 0)
        return 0;
    return int(std::clamp<qint64>(part * 100 / total, 0, 100));
}

} // namespace vdk
