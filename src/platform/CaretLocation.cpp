/*
 * Finds the screen spot where a popup goes. GetPopupRect takes the mouse point or asks
 * GetCaretRect, which tries the caret source, then with DoACC the reported accessibility caret,
 * then the last good caret, and at last a place chosen by kind. Carets must pass IsValidCaretRect,
 * fallback places are not checked. LastCaretRect carries over between calls, so a result can
 * depend on the call before.
 */
#include "platform/CaretLocation.h"

#include "platform/InputSink.h"

namespace vdk {

TRect TCaretLocator::CenterRect(const TRect& r)
{
    return TRect::Point(r.Left + (r.Right - r.Left) / 2, r.Top + (r.Bottom - r.Top) / 2);
}

TRect TCaretLocator::WorkAreaCentre()
{
    return DesktopWindows() ? CenterRect(TRect::FromQRect(DesktopWindows()->WorkArea())) : TRect{};
}

TRect TCaretLocator::MonitorWorkAreaCentre(TWindowId wnd)
{
    return DesktopWindows() ? CenterRect(TRect::FromQRect(DesktopWindows()->MonitorWorkArea(wnd)))
                            : TRect{};
}

TRect TCaretLocator::RootOwnerCentre(TWindowId wnd)
{
    TDesktopWindows* w = DesktopWindows();
    const TWindowId root = w && wnd ? w->TopLevel(wnd) : 0;
    // No window, no desktop or no top-level window found: the work area's centre stands in.
    if (!root)
        return WorkAreaCentre();
    return CenterRect(TRect::FromQRect(w->WindowRect(root)));
}

TRect TCaretLocator::MousePointRect()
{
    const QPoint p = InputSink() ? InputSink()->PointerPos() : QPoint();
    return TRect::Point(p.x(), p.y());
}

bool TCaretLocator::GetGUICaretRect(TWindowId wnd, TRect& rect)
{
    TRect found;
    if (!Source || !wnd || !Source->CaretOf(wnd, found))
        return false;
    rect = found;
    return true;
}

void TCaretLocator::GetAccessibleCaretRect(TWindowId, TRect& rect)
{
    rect = AccessibleCaret;
}

bool TCaretLocator::IsValidCaretRect(const TRect& r, const TRect& w)
{
    // Only the cleared rectangle means "none": a caret at the left or top edge of
    // the desktop has a 0 coordinate and is still a caret.
    if (r.IsClear())
        return false;
    const TRect desk = DesktopWindows() ? TRect::FromQRect(DesktopWindows()->DesktopRect()) : TRect{};
    // Both ends count as inside, so a caret exactly on the window's right or bottom edge passes.
    // Without a desktop the range is 0 to 0, which refuses every caret.
    auto within = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    for (int x : {r.Left, r.Right})
        if (!within(x, desk.Left, desk.Right) || !within(x, w.Left, w.Right))
            return false;
    for (int y : {r.Top, r.Bottom})
        if (!within(y, desk.Top, desk.Bottom) || !within(y, w.Top, w.Bottom))
            return false;
    return true;
}

void TCaretLocator::GetTrayNotifyRect(bool corner, TRect& rect)
{
    const QRect tray = TrayGeometry ? TrayGeometry() : QRect();
    TDesktopWindows* w = DesktopWindows();
    if (tray.isEmpty()) {
        // Trays that do not tell where they are: the top-right corner of the work area.
        const QRect work = w ? w->WorkArea() : QRect();
        // The exclusive edge; QRect::right() would be one less. A work area 1920 wide at x 0 gives
        // 1908 to 1920.
        const int right = work.x() + work.width();
        rect = {right - 12, work.y(), right, work.y() + 12};
    } else {
        rect = TRect::FromQRect(tray);
        const TRect m = w ? TRect::FromQRect(w->DesktopRect()) : TRect{};
        if (rect.Left == m.Left && rect.Bottom == m.Bottom) {
            rect.Left = rect.Right - 12;
        } else if (rect.Right == m.Right && rect.Top == m.Top) {
            // A tray from 1800,0 to 1920,30 in the top right corner of a 1920 wide desktop becomes
            // left 1908, top 30: the corner point lies just below it.
            rect.Left = rect.Right - 12;
            rect.Top = rect.Bottom;
        } else if (rect.Left == m.Left && rect.Top == m.Top) {
            rect.Left = rect.Right;
            rect.Top = rect.Top + 12;
        } else if (rect.Left > m.Left && rect.Top == m.Top) {
            rect.Top = rect.Top + 12;
        }
    }
    if (corner) {
        rect.Right = rect.Left;
        rect.Bottom = rect.Top;
    }
}

void TCaretLocator::fallback(TWindowId wnd, int kind, TRect& rect)
{
    switch (kind) {
    case 1: rect = RootOwnerCentre(wnd); return;
    case 2: rect = WorkAreaCentre(); return;
    case 3: rect = MonitorWorkAreaCentre(wnd); return;
    case 4: rect = MousePointRect(); return;
    case 5:
        // Only the left coordinate tells whether a position was saved; without one, kind 5 ends at
        // the tray corner like an unknown kind.
        if (SavedCaretPosition.Left != NoSavedCaretPosition) {
            rect = SavedCaretPosition;
            return;
        }
        [[fallthrough]];
    default:
        GetTrayNotifyRect(true, rect);
    }
}

void TCaretLocator::GetCaretRect(TWindowId wnd, int kind, TRect& rect)
{
    TDesktopWindows* w = DesktopWindows();
    const TRect windowRect = w && wnd ? TRect::FromQRect(w->WindowRect(wnd)) : TRect{};
    // Whatever the caller's rectangle held is no caret.
    ClearRect(rect);
    // The result can be ignored: on failure rect stays cleared, and a cleared rectangle is not
    // valid.
    GetGUICaretRect(wnd, rect);
    if (!IsValidCaretRect(rect, windowRect) && DoACC)
        GetAccessibleCaretRect(wnd, rect);
    if (IsValidCaretRect(rect, windowRect)) {
        LastCaretRect = rect;
        return;
    }
    if (IsValidCaretRect(LastCaretRect, windowRect))
        rect = LastCaretRect;
    else
        fallback(wnd, kind, rect);
    // The last good caret serves one failed lookup only; a second failure in a row gets the
    // fallback.
    ClearRect(LastCaretRect);
}

bool TCaretLocator::IsCaretNearTray(TWindowId wnd)
{
    TRect caret;
    // Kind 1 tests the root window's centre when no caret is found. The call also updates or uses
    // up LastCaretRect.
    GetCaretRect(wnd, 1, caret);
    TRect tray;
    GetTrayNotifyRect(false, tray);
    tray = {tray.Left - 200, tray.Top - 200, tray.Right + 200, tray.Bottom + 200};
    return caret.Left <= tray.Right && caret.Right >= tray.Left && caret.Top <= tray.Bottom
        && caret.Bottom >= tray.Top;
}

void TCaretLocator::GetPopupRect(bool viaMouse, TWindowId wndBeforePopup, TRect& rect)
{
    if (viaMouse)
        rect = MousePointRect();
    else
        GetCaretRect(wndBeforePopup, CaretPositionMode, rect);
}

} // namespace vdk
