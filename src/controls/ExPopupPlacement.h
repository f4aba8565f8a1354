// Where a popup level window goes on the screen and how much height it may use:
// plain code over the monitors it is given, so every monitor arrangement is testable.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace vdkpopup {

// The side of the no-overlap rectangle (the caret's line) a level opens on.
enum class TRectSide { Top, Bottom };

struct TPlacementContext {
    // Work area of the monitor the popup opens on.
    QRect monitor;
    // Levels keep clear of noOverlap (the line at the caret).
    bool useRect = false;
    QRect noOverlap;
    // 0 automatic, 1 below the rectangle when there is room, 2 above it, 3 at the
    // mouse cursor (placed as 0), 4 at a fixed point.
    int positionMode = 0;
    // Height of every level when the rectangle is not in use; 0 for the monitor's.
    int maxHeight = 0;
};

struct TSideHeight {
    TRectSide side = TRectSide::Bottom;
    int available = 0;
};

// A sublevel keeps its parent's side; the root picks one by the position mode.
TSideHeight AvailableHeight(const TPlacementContext& ctx, bool isRoot, TRectSide parentSide);

struct TLevelPlacement {
    bool isRoot = true;
    // A floating toolbar stays exactly where it was put.
    bool toolbarRoot = false;
    QPoint planned;
    QSize size;
    TRectSide side = TRectSide::Bottom;
    // The root's own direction, or the parent's for a sublevel: true opens to the right.
    bool direction = true;
    bool parentShown = false;
    QRect parent;
    // The parent row the sublevel opens from, in the parent window's coordinates.
    int rowTop = 0;
    int rowHeight = 0;
};

struct TPlaced {
    QPoint pos;
    bool direction = true;
};

TPlaced PlaceLevel(const TPlacementContext& ctx, const TLevelPlacement& level);

// Where a sublevel opened from the row at rowTop is first planned: over the
// parent's right edge by 6 pixels, its first row level with the parent's row.
QPoint SubLevelPosition(const QRect& parent, int rowTop);

// The monitor holding the point, else the nearest one; an empty rectangle without monitors.
QRect PickMonitor(const QList<QRect>& monitors, const QPoint& point);

// The bounding rectangle of all monitors.
QRect DesktopRect(const QList<QRect>& monitors);

} // namespace vdkpopup
