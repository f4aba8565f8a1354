/*
 * Works out on which side of its anchor a balloon opens and where its top-left corner goes, by
 * arithmetic alone. An anchored balloon needs NearestWorkArea, then ChooseBalloonPosition, then
 * BalloonOrigin, since the origin depends on the position and the final size; PlaceNotice does the
 * whole job for a tray notice. Bottom and top in a position tell where the pointer is, so a
 * balloon with a bottom position stands above its anchor. QRect's right() and bottom() are
 * inclusive, hence the ones added to them.
 */
#include "controls/BalloonPlacement.h"

#include <algorithm>
#include <limits>

using P = TBalloonPosition;
using K = TBalloonAnchorKind;

// Starts with the balloon above and to the right, then flips each direction that lacks room. With
// a work area of 1920 from 0, a control at x 1800 of width 100 and a balloon 290 wide, 2190
// exceeds 1920 and the position becomes bpBottomRight; at y 50 with height 80 the top would be
// -30, which turns it into bpTopRight.
TBalloonPosition ChooseBalloonPosition(const TBalloonRequest& r, QSize balloon)
{
    const QPoint p = r.Anchor.topLeft();
    P position = P::bpBottomLeft;
    const bool rectVariant = r.Kind == K::HelpRect || r.Kind == K::PermanentRect;
    const int needRight = rectVariant ? p.x() + balloon.width() : p.x() + r.Anchor.width() + balloon.width();
    // Work-area right as an exclusive edge, as the anchor arithmetic counts.
    if (r.WorkArea.x() + r.WorkArea.width() < needRight)
        position = P::bpBottomRight;
    if (p.y() - balloon.height() < r.WorkArea.top())
        position = position == P::bpBottomRight ? P::bpTopRight : P::bpTopLeft;
    // A forced position wins over the room test, but only for a wizard rectangle.
    if (r.Kind == K::WizardRect && r.ForcePosition)
        position = r.Position;
    return position;
}

QPoint BalloonOrigin(const TBalloonRequest& r, TBalloonPosition position, QSize balloon, int indent)
{
    const QPoint p = r.Anchor.topLeft();
    const int right = r.Anchor.x() + r.Anchor.width();
    int left = 0;
    if (position == P::bpBottomRight || position == P::bpTopRight) {
        // With the anchor at x 500, width 290 and indent 15, left is 223 and the balloon ends at
        // 513, a little past the anchor's left edge.
        left = p.x() - balloon.width() + indent - 2;
    } else {
        switch (r.Kind) {
        // Check boxes count from the anchor's left edge and ignore its width: at x 100 with indent
        // 15, left is 102 here and 92 for the wizard.
        case K::HelpCheckBox: left = p.x() - indent + 17; break;
        case K::WizardCheckBox: left = p.x() - indent + 7; break;
        case K::HelpControl:
        case K::WizardControl: left = p.x() + r.Anchor.width() - indent - 3; break;
        case K::WizardRect: left = right - indent - 3; break;
        case K::HelpRect:
        case K::PermanentRect: left = right - indent + 2; break;
        }
    }
    const bool above = position == P::bpBottomLeft || position == P::bpBottomRight;
    // Leaves 2 pixels free. For an anchor at y 300, 20 high, and a balloon 80 high, the top is 218
    // above or 322 below.
    const int top = above ? p.y() - balloon.height() - 2 : r.Anchor.y() + r.Anchor.height() + 2;
    return {left, top};
}

QRect NearestWorkArea(const QList<QRect>& workAreas, QPoint point)
{
    if (workAreas.isEmpty())
        return {};
    QRect best = workAreas.first();
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (const QRect& area : workAreas) {
        const qint64 dx = point.x() < area.left() ? area.left() - point.x()
                          : point.x() > area.right() ? point.x() - area.right() : 0;
        const qint64 dy = point.y() < area.top() ? area.top() - point.y()
                          : point.y() > area.bottom() ? point.y() - area.bottom() : 0;
        // Squared distances are enough for comparing, and 64 bits give the squares room. A point
        // inside an area has distance 0, and on a tie the earlier area stays.
        const qint64 d = dx * dx + dy * dy;
        if (d < bestDistance) {
            bestDistance = d;
            best = area;
        }
    }
    return best;
}

namespace {

QPoint KeepInside(QPoint origin, QSize size, const QRect& area)
{
    if (area.isEmpty())
        return origin;
    // std::clamp needs its lower limit not to exceed the upper one. When the notice is wider than
    // the area, max() raises the upper limit to the left edge, and the notice is aligned there.
    const int x = std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    const int y = std::clamp(origin.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    return {x, y};
}

} // namespace

TNoticePlacement PlaceNotice(const QList<QRect>& workAreas, const QRect& trayRect, const QRect& caret, QSize notice,
                             int indent)
{
    TNoticePlacement result;
    if (!trayRect.isEmpty()) {
        const QPoint centre = trayRect.center();
        const QRect area = NearestWorkArea(workAreas, centre);
        // The tray sits on the edge nearer to its centre: open away from it.
        const bool trayAtTop = !area.isEmpty() && centre.y() < area.center().y();
        const bool trayAtLeft = !area.isEmpty() && centre.x() < area.center().x();
        result.Position = trayAtTop ? (trayAtLeft ? P::bpTopLeft : P::bpTopRight)
                                    : (trayAtLeft ? P::bpBottomLeft : P::bpBottomRight);
        // Puts a point 20 pixels in from the pointer's side over the tray's centre. With a width
        // of 290 and the centre at 1800, the notice runs from 1530 to 1820 before clamping.
        const int tipOffset = trayAtLeft ? 20 : notice.width() - 20;
        const int y = trayAtTop ? trayRect.bottom() + 1 : trayRect.top() - notice.height();
        result.Origin = KeepInside({centre.x() - tipOffset, y}, notice, area);
        Q_UNUSED(indent);
        return result;
    }
    // isNull() rather than isEmpty(), so a caret of zero width but some height still counts.
    if (!caret.isNull() && !workAreas.isEmpty()) {
        const QRect area = NearestWorkArea(workAreas, caret.topLeft());
        result.Position = P::bpTopLeft;
        QPoint origin(caret.left() - 20, caret.bottom() + 1 + 2);
        // No room below, so the notice goes above. With the caret's bottom at 1000 and a notice 80
        // high, it would end at 1083, past an area that ends at 1080.
        if (origin.y() + notice.height() > area.bottom() + 1) {
            result.Position = P::bpBottomLeft;
            origin.setY(caret.top() - notice.height() - 2);
        }
        result.Origin = KeepInside(origin, notice, area);
        return result;
    }
    const QRect area = workAreas.isEmpty() ? QRect() : workAreas.first();
    result.Position = P::bpNone;
    result.Origin = QPoint(area.right() + 1 - notice.width() - 8, area.bottom() + 1 - notice.height() - 8);
    result.Origin = KeepInside(result.Origin, notice, area);
    return result;
}
