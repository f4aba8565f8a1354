/*
 * Shows a small coloured marker at the text caret, drawn in a frameless window that takes neither
 * input nor focus. Once started, a timer polls the locator for the caret rectangle and passes it
 * on with the colour and style. That step stores all three, then moves and repaints the window if
 * needed. Painting works only from the stored values, so they must be set before the repaint is
 * requested.
 */
#include "expansion/CaretMarker.h"

#include "core/Logger.h"

#include <QPainter>
#include <QPainterPath>

namespace vdk {

namespace {
constexpr int kSize = 12; // the marker's drawing area around the caret
}

TCaretMarker::TCaretMarker(TCaretLocator* locator, QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                          | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus)
    , fLocator(locator)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Showing the marker must not activate it, or focus would leave the window whose caret is
    // being tracked.
    setAttribute(Qt::WA_ShowWithoutActivating);
    CaretTimer.setInterval(100);
    connect(&CaretTimer, &QTimer::timeout, this, [this] { CaretTimerTimer(); });
}

bool TCaretMarker::ParseDrawCaretOption(const QStringList& arguments, int& style)
{
    // The first matching argument wins; with no match, style keeps the caller's value.
    for (const QString& arg : arguments) {
        if (arg.compare(QLatin1String("-drawcaret"), Qt::CaseInsensitive) == 0) {
            style = 2;
            return true;
        }
        if (arg.startsWith(QLatin1String("-drawcaret="), Qt::CaseInsensitive)) {
            bool ok = false;
            // 11 is the length of "-drawcaret=", so "-drawcaret=1" gives 1, while an empty or
            // non-numeric value falls back to 2.
            const int value = arg.mid(11).toInt(&ok);
            style = ok ? value : 2;
            return true;
        }
    }
    return false;
}

void TCaretMarker::Start(int style)
{
    fStyle = style;
    CaretTimer.start();
}

void TCaretMarker::CaretTimerTimer()
{
    if (!fLocator)
        return;
    const TWindowId target = WndBeforePopup ? WndBeforePopup() : 0;
    TRect rect;
    fLocator->GetCaretRect(target, fLocator->CaretPositionMode, rect);
    DoPaintCaretPos(GetFocusWindowOf(target), MarkerColor, rect, fStyle);
}

TWindowId TCaretMarker::GetFocusWindowOf(TWindowId target)
{
    // A zero result makes DoPaintCaretPos fall back to the active window.
    return target && DesktopWindows() ? DesktopWindows()->FocusWindow(target) : 0;
}

void TCaretMarker::DoPaintCaretPos(TWindowId wnd, quint32 color, const TRect& rect, int style)
{
    if (!wnd && DesktopWindows()) {
        wnd = DesktopWindows()->ActiveWindow();
        // Compared before fLastWindow is updated, so an unchanged fallback window isn't logged on
        // every tick.
        if (wnd != fLastWindow)
            DebugLog().Add(QStringLiteral("DoPaintCaretPos: Window not found"), false, TLogger::Caret);
    }
    fLastWindow = wnd;
    // Red is in the low byte: 0x0000FF gives pure red.
    fColor = QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
    fStyle = style;
    // An unmoved caret needs no new geometry or log entry.
    if (rect == fLast && isVisible())
        return;
    DebugLog().Add(QStringLiteral("Caret position: %1 x %2").arg(rect.Left).arg(rect.Top), false,
                   TLogger::Caret);
    fLast = rect;
    const int height = qMax(rect.Bottom - rect.Top, 1);
    // A caret 2 wide and 16 high gives a 38 by 40 window; the extra kSize leaves room for shapes
    // on the right.
    setGeometry(rect.Left - kSize, rect.Top - kSize, (rect.Right - rect.Left) + 2 * kSize + kSize,
                height + 2 * kSize);
    show();
    update();
}

void TCaretMarker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(fColor);
    p.setBrush(fColor);
    // The caret's own rectangle within the marker window.
    const int left = kSize, top = kSize;
    const int right = left + (fLast.Right - fLast.Left);
    // Uses the same minimum height of 1 as the window geometry.
    const int bottom = top + qMax(fLast.Bottom - fLast.Top, 1);
    QPainterPath path;
    switch (fStyle) {
    case 0: // two small triangles pointing at the caret from above and below
        path.addPolygon(QPolygonF({QPointF(left - 5, top - 8), QPointF(left + 5, top - 8), QPointF(left, top)}));
        path.addPolygon(QPolygonF({QPointF(left - 5, bottom + 8), QPointF(left + 5, bottom + 8), QPointF(left, bottom)}));
        break;
    case 1: // one triangle beside it
        path.addPolygon(QPolygonF({QPointF(right + 8, top), QPointF(right + 8, bottom), QPointF(right + 1, (top + bottom) / 2.0)}));
        break;
    default: // a filled outline to its right
        path.addRect(QRectF(right + 1, top, 4, bottom - top));
        break;
    }
    p.drawPath(path);
}

} // namespace vdk
