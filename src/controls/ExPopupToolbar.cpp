/*
 * Turns plain values into toolbar decisions and keeps nothing between calls. In a manual resize, a
 * pointer position becomes an edge, the requested size and row heights become row and caption
 * limits, and edge and limits together choose the hint. The title menu stands apart: one function
 * builds the entry states, another reads their visible flags to list commands.
 */
#include "controls/ExPopupToolbar.h"

#include <cmath>

namespace vdkpopup {

TToolTitleMenu DefaultToolTitleMenu()
{
    TToolTitleMenu m;
    const auto set = [&m](int id, const char* text, bool visible) {
        // Slots are offset by the first id, so ttRevert (50) lands in slot 3.
        m[size_t(id - ToolTitleFirst)] = TToolTitleState{QString::fromLatin1(text), true, false, visible};
    };
    set(ttSepEdit, "", false);
    set(ttSepSearch, "", false);
    set(ttSepApps, "", true);
    set(ttRevert, "Revert to defaults", true);
    set(ttCollapse, "Collapse/Expand", true);
    set(ttShowInApp, "Show only in current application", false);
    set(ttHideInApp, "Hide in current application", false);
    set(ttResetSearch, "Reset quick search", false);
    set(ttEditApps, "Edit Application Restrictions", true);
    set(ttEdit, "Edit", true);
    return m;
}

// Collapse and revert are listed whatever their visible flags say, and the reset entry follows
// hasQuickSearchText instead of its own flag.
QList<int> ToolTitleMenuOrder(const TToolTitleMenu& menu, bool hasQuickSearchText)
{
    const auto visible = [&menu](int id) { return menu[size_t(id - ToolTitleFirst)].visible; };
    QList<int> order{ttCollapse, ttRevert};
    if (visible(ttEdit))
        order << ttSepEdit << ttEdit;
    if (visible(ttShowInApp) || visible(ttHideInApp) || visible(ttEditApps)) {
        order << ttSepApps;
        for (int id : {int(ttShowInApp), int(ttHideInApp), int(ttEditApps)})
            if (visible(id))
                order << id;
    }
    if (hasQuickSearchText)
        order << ttSepSearch << ttResetSearch;
    return order;
}

TToolEdge ToolEdgeAt(const QPoint& pos, const QSize& size, int b)
{
    const int x = pos.x(), y = pos.y(), w = size.width(), h = size.height();
    if (x < 0 || y < 0 || x >= w || y >= h)
        return teNone;
    if (y < b)
        return x < b ? teTopLeft : x > w - b ? teTopRight : teTop;
    // The far sides reach 4 pixels deeper: with b = 4 and h = 100, y 0..3 is top and y 93..99 is
    // bottom.
    if (y > h - b - 4)
        return x < b ? teBottomLeft : x > w - b - 4 ? teBottomRight : teBottom;
    if (x < b)
        return teLeft;
    if (x > w - b - 4)
        return teRight;
    return teNone;
}

bool EdgeHasTop(TToolEdge e) { return e == teTop || e == teTopLeft || e == teTopRight; }
bool EdgeHasBottom(TToolEdge e) { return e == teBottom || e == teBottomLeft || e == teBottomRight; }
bool EdgeHasLeft(TToolEdge e) { return e == teLeft || e == teTopLeft || e == teBottomLeft; }
bool EdgeHasRight(TToolEdge e) { return e == teRight || e == teTopRight || e == teBottomRight; }

TResizeResult ResizeStep(const TResizeInput& in)
{
    TResizeResult r;
    r.width = in.oldWidth;
    r.captionColumnWidth = in.captionColumnWidth;
    r.maxCaptionLength = in.maxCaptionLength;

    // Rows: as many as fit below the frame, at least one.
    const int room = in.requested.height() - in.frameHeight;
    int used = 0, count = 0;
    for (int h : in.rowHeights) {
        // Stops at the first row that does not fit, even if a later one is smaller: room 50 with
        // rows of 20 gives 2. An empty list counts as all rows fitting and yields 200.
        if (used + h > room)
            break;
        used += h;
        ++count;
    }
    r.allRowsFit = count == in.rowHeights.size();
    r.maxItems = r.allRowsFit ? AllRowsMaxItems : std::max(1, count);

    // Width: whole characters of the caption column, 8 to 128 of them.
    const int c = std::max(1, in.charWidth);
    const int d = in.requested.width() - in.oldWidth;
    if (std::abs(d) >= c) {
        // With c = 8, a column of 400 and d = 16 this is ceil(416 / 8) = 52. An old limit of 50
        // lets the step through; at 52 or more it is refused and the old width stays.
        const int length = int(std::ceil(double(d + in.captionColumnWidth) / c));
        if (length >= 8 && length <= 128
            && ((d > 0 && in.maxCaptionLength < length) || (d < 0 && length < in.maxCaptionLength))) {
            r.captionColumnWidth = in.captionColumnWidth + d;
            r.maxCaptionLength = length;
            r.width = in.requested.width();
        }
    }
    // Checked even when the width was refused; a capMax of 0 turns it off. With capMax 60, a
    // length of 64 is raised to 128.
    r.widthExceeded = in.capMax > 0 && r.maxCaptionLength >= in.capMax;
    if (r.widthExceeded)
        r.maxCaptionLength = WidestMaxCaptionLength;
    return r;
}

QString ResizeHintText(TToolEdge edge, const TResizeResult& r, const QString& hintV, const QString& hintVmax,
                       const QString& hintH, const QString& hintHmax)
{
    const QString v = r.widthExceeded ? hintVmax : hintV;
    const QString h = r.allRowsFit ? hintHmax : hintH;
    const auto fill = [](QString text, int value) {
        return text.replace(QLatin1String("%d"), QString::number(value));
    };
    if (edge == teLeft || edge == teRight)
        return fill(v, r.maxCaptionLength);
    if (edge == teTop || edge == teBottom)
        return fill(h, r.maxItems);
    if (edge == teNone)
        return {};
    QString text = fill(h, r.maxItems);
    // The line break goes in only between two non-empty hints, so a blank format leaves no empty
    // line.
    if (!text.isEmpty() && !v.isEmpty())
        text += QLatin1Char('\r');
    return text + fill(v, r.maxCaptionLength);
}

} // namespace vdkpopup
