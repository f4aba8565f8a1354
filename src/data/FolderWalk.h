// Depth-first walks over a folder tree on a stack of their own instead of the
// call stack: a library may nest folders hundreds of thousands deep.
#pragma once

#include "data/CustomVdkFolder.h"

#include <utility>
#include <vector>

namespace vdkdata {

// The nodes below a folder, each folder before its children and siblings in
// order: calls visit(node) for each until it returns true, and returns that
// node (null when none did).
template <typename TVisit>
TCustomVdkData* FirstBelow(const TCustomVdkFolder* top, TVisit visit)
{
    std::vector<std::pair<const TCustomVdkFolder*, int>> stack{{top, 0}};
    while (!stack.empty()) {
        const TCustomVdkFolder* folder = stack.back().first;
        const int index = stack.back().second++;
        if (index >= folder->Count()) {
            stack.pop_back();
            continue;
        }
        TCustomVdkData* child = folder->Child(index);
        if (visit(child))
            return child;
        if (const TCustomVdkFolder* sub = child->AsFolder())
            stack.emplace_back(sub, 0);
    }
    return nullptr;
}

} // namespace vdkdata
