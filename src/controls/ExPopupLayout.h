// How many rows of a popup level fit on screen and how high the level gets:
// plain code over the item model, so that it is tested without a window.
#pragma once

#include "controls/ExMenuItem.h"

#include <QList>
#include <functional>

namespace vdkpopup {

// The next / previous child that the level shows as a row; from the first / last
// child when item is nil.
TExMenuItem* NextShownChild(const TExMenuItem* level, const TExMenuItem* item);
TExMenuItem* PrevShownChild(const TExMenuItem* level, const TExMenuItem* item);

// Before every layout: a separator shows only after a visible row and never at the
// end; the static rows get one separator above them while rows are visible.
void NormalizeSeparators(TExMenuItem* level);

// Scroll buttons are 10 pixels high each; the layout counts both together.
constexpr int ScrollButtonHeight = 10;

struct TLevelLayoutInput {
    const TExMenuItem* level = nullptr;
    // The top anchor, or the bottom anchor when laying out from the bottom.
    TExMenuItem* anchor = nullptr;
    bool fromBottom = false;
    // Height the level may take, in pixels.
    int available = 0;
    // Rows listed at most; 0 for no limit.
    int rowLimit = 0;
    int staticHeight = 0;
    int infoHeight = 0;
    // Inner margin at top and bottom: 2, or 4 while the quick-search frame shows.
    int frame = 2;
    std::function<int(const TExMenuItem*)> rowHeight;
};

struct TLevelLayout {
    QList<TExMenuItem*> rows;
    QList<int> heights;
    TExMenuItem* top = nullptr;
    TExMenuItem* bottom = nullptr;
    bool buttonsVisible = false;
    bool upEnabled = false;
    bool downEnabled = false;
    int listHeight = 0;
    int clientHeight = 0;
};

// Lists rows from the anchor while they fit. At least one row is listed whenever the
// level shows any, so a window never opens empty however little room there is.
TLevelLayout LayoutLevel(const TLevelLayoutInput& in);

} // namespace vdkpopup
