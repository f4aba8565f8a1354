/*
 * Works out where a popup level goes on its monitor and how much height it may take.
 * AvailableHeight picks the side of the no-overlap rectangle and the room there; PlaceLevel takes
 * that side with the window's size and planned point, then shifts or flips the window. The
 * direction it returns is meant to be handed to the next sublevel, so a chain of menus keeps
 * opening the same way.
 */
#include "controls/ExPopupPlacement.h"

#include <algorithm>
#include <climits>

namespace vdkpopup {

namespace {
// Exclusive edges, as the window system counts them.
int Right(const QRect& r) { return r.x() + r.width(); }
// QRect::bottom() would give 1079 for a monitor from 0 with height 1080; this gives 1080, so a
// window fits when its y plus height is not above it.
int Bottom(const QRect& r) { return r.y() + r.height(); }
} // namespace

TSideHeight AvailableHeight(const TPlacementContext& ctx, bool isRoot, TRectSide parentSide)
{
    const QRect& m = ctx.monitor;
    const QRect& r = ctx.noOverlap;
    if (!ctx.useRect) {
        // The monitor's height, not its bottom coordinate: on a monitor above or left
        // of the primary one the coordinate can be 0 or negative.
        return {TRectSide::Bottom, ctx.maxHeight > 0 ? ctx.maxHeight : m.height()};
    }
    // On a monitor from 0 to 1080 with the line at 700 and 20 high, 360 lies below and 700 above,
    // so automatic mode opens upwards. Equal room opens downwards.
    const int below = Bottom(m) - Bottom(r);
    const int above = r.y() - m.y();
    if (!isRoot)
        return parentSide == TRectSide::Bottom ? TSideHeight{TRectSide::Bottom, below}
                                               : TSideHeight{TRectSide::Top, above};
    if (ctx.positionMode == 1 && below > 50)
        return {TRectSide::Bottom, below};
    if (ctx.positionMode == 2 && above > 50)
        return {TRectSide::Top, above};
    // Room below against room above, measured from the monitor's own edges.
    if (below < above)
        return {TRectSide::Top, above};
    return {TRectSide::Bottom, below};
}

TPlaced PlaceLevel(const TPlacementContext& ctx, const TLevelPlacement& level)
{
    if (level.toolbarRoot)
        return {level.planned, level.direction};
    const QRect& m = ctx.monitor;
    const QRect& r = ctx.noOverlap;
    const int w = level.size.width();
    const int h = level.size.height();
    const QPoint p = level.planned;

    int top = p.y();
    if (ctx.useRect) {
        // Only a sublevel may stay where it was planned, if it is clear of the rectangle and fits
        // above the monitor's bottom edge.
        const bool keep = !level.isRoot && !QRect(p, level.size).intersects(r) && p.y() + h <= Bottom(m);
        if (!keep) {
            if (level.side == TRectSide::Top)
                top = r.y() - h;
            else
                top = p.y() + h > Bottom(m) ? Bottom(m) - h : Bottom(r);
            if (top + h > Bottom(m))
                top = Bottom(m) - h;
            else if (top < m.y())
                top = m.y();
        }
    } else if (p.y() + h > Bottom(m)) {
        // A sublevel that is too low is raised until its bottom meets that of the parent row. A
        // root opens upwards from its point, or starts at the monitor's top if that does not fit.
        if (!level.isRoot)
            top = std::max(m.y(), level.parent.y() + level.rowTop + level.rowHeight - h);
        else
            top = p.y() - h >= m.y() ? p.y() - h : m.y();
    }

    int left = p.x();
    bool direction = level.direction;
    if (direction) {
        // Flip only when the window does not fit and more room lies left of the point.
        if (p.x() + w > Right(m) && Right(m) - p.x() < p.x() - m.x()) {
            // With the right edge at 1920, a window 300 wide planned at 1800 has 120 pixels to its
            // right and moves to 1500.
            left = std::max(m.x(), p.x() - w);
            if (!level.isRoot && level.parentShown)
                left = level.parent.x() - w + 6;
            direction = false;
        }
    } else if (!level.isRoot) {
        // The 6 pixel overlap mirrors SubLevelPosition. Without room on the left, the planned
        // point is kept and the direction turns right again.
        const int leftOfParent = level.parent.x() - w + 6;
        if (leftOfParent < m.x())
            direction = true;
        else
            left = leftOfParent;
    } else if (p.x() + w > Right(m)) {
        left = p.x() - w + 6;
    }
    return {QPoint(left, top), direction};
}

QPoint SubLevelPosition(const QRect& parent, int rowTop)
{
    return {parent.x() + parent.width() - 6, parent.y() + rowTop - 2};
}

QRect PickMonitor(const QList<QRect>& monitors, const QPoint& point)
{
    QRect best;
    long long bestDistance = LLONG_MAX;
    for (const QRect& m : monitors) {
        if (m.contains(point))
            return m;
        // Zero while the point lies within the monitor's span on this axis.
        const long long dx = point.x() < m.x() ? m.x() - point.x() : std::max(0, point.x() - m.right());
        const long long dy = point.y() < m.y() ? m.y() - point.y() : std::max(0, point.y() - m.bottom());
        // Squared distances order the same as real ones, and 64 bits keep large coordinates from
        // overflowing. On a tie the earlier monitor stays.
        const long long distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = m;
        }
    }
    return best;
}

QRect DesktopRect(const QList<QRect>& monitors)
{
    // Starts as a null rectangle, which united() ignores, so the first monitor sets the bounds.
    QRect all;
    for (const QRect& m : monitors)
        all = all.united(m);
    return all;
}

} // namespace vdkpopup
