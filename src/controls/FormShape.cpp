/*
 * Gives a top-level window the outline of a speech balloon. One function computes the body
 * rectangle and pointer triangle from the window size; Update turns them into the window mask, and
 * Paint draws the same figure with border and fill. The class works from outside the form through
 * an event filter, which paints before the form handles its own paint event and moves the window
 * while it is dragged. Nothing happens until Reshape is true, and Update must be called again
 * after the size or a shape setting changes, since the setters do not rebuild the mask.
 */
#include "controls/FormShape.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

// The body gives up i pixels on the pointer's edge, and e is the pointer's distance from the
// corner. For bpTopLeft with w 200, h 100, e 20 and i 15, the body runs from (0, 15) to (199, 99)
// and the pointer is (20, 0), (20, 15), (35, 15). The QRect corners built from two points are
// inclusive, hence the - 1 terms.
TBalloonShape BalloonShapeGeometry(TBalloonPosition position, int w, int h, int e, int i, int borderWidth)
{
    using P = TBalloonPosition;
    TBalloonShape s;
    switch (position) {
    case P::bpLeftTop:
    case P::bpLeftBottom: s.Body = QRect(QPoint(i, 0), QPoint(w - 1, h - 1)); break;
    case P::bpRightTop:
    case P::bpRightBottom: s.Body = QRect(QPoint(0, 0), QPoint(w - i - 1, h - 1)); break;
    case P::bpBottomLeft:
    // The border width is added so that the body reaches the pointer's base. With h 100, i 15 and
    // a border of 1, the last body row is 85 while the base lies at 84, so the two overlap.
    case P::bpBottomRight: s.Body = QRect(QPoint(0, 0), QPoint(w - 1, h - i + borderWidth - 1)); break;
    case P::bpTopLeft:
    case P::bpTopRight: s.Body = QRect(QPoint(0, i), QPoint(w - 1, h - 1)); break;
    case P::bpNone: s.Body = QRect(0, 0, w, h); break;
    }
    s.HasPointer = position != P::bpNone;
    switch (position) {
    case P::bpTopLeft: s.Pointer = {QPoint(e, 0), QPoint(e, i), QPoint(e + i, i)}; break;
    case P::bpLeftTop: s.Pointer = {QPoint(0, e), QPoint(i, e), QPoint(i, e + i)}; break;
    case P::bpTopRight: s.Pointer = {QPoint(w - e, 0), QPoint(w - e, i), QPoint(w - e - i, i)}; break;
    case P::bpRightTop: s.Pointer = {QPoint(w, e), QPoint(w - i - 1, e), QPoint(w - i - 1, e + i)}; break;
    case P::bpBottomLeft: s.Pointer = {QPoint(e, h), QPoint(e, h - i - 1), QPoint(e + i, h - i - 1)}; break;
    case P::bpLeftBottom: s.Pointer = {QPoint(0, h - e), QPoint(i, h - e), QPoint(i, h - e - i)}; break;
    case P::bpBottomRight: s.Pointer = {QPoint(w - e, h), QPoint(w - e, h - i - 1), QPoint(w - e - i, h - i - 1)}; break;
    case P::bpRightBottom:
        s.Pointer = {QPoint(w, h - e), QPoint(w - i - 1, h - e), QPoint(w - i - 1, h - e - i)};
        break;
    case P::bpNone: break;
    }
    return s;
}

QRegion BalloonRegion(const TBalloonShape& shape, int ellipse)
{
    QPainterPath body;
    // The ellipse value is a corner diameter, so half of it is the radius: 20 gives corners of
    // radius 10.
    body.addRoundedRect(QRectF(shape.Body), ellipse / 2.0, ellipse / 2.0);
    QRegion region(body.toFillPolygon().toPolygon());
    if (shape.HasPointer)
        region += QRegion(QPolygon({shape.Pointer[0], shape.Pointer[1], shape.Pointer[2]}), Qt::WindingFill);
    return region;
}

TFormshape::TFormshape(QWidget* form)
    : QObject(form)
    , fForm(form)
{
    // Checked before the filter is installed, so a null or embedded widget is refused without
    // having been changed.
    if (!form || !form->isWindow())
        throw EFormShapeError(QStringLiteral("Control parent must be a form!"));
    form->installEventFilter(this);
}

TFormshape::~TFormshape()
{
    if (fForm)
        fForm->removeEventFilter(this);
}

void TFormshape::Update()
{
    if (!Reshape)
        return;
    const TBalloonShape shape =
        BalloonShapeGeometry(BalloonPosition, fForm->width(), fForm->height(), fEllips, fIndent, fBorderWidth);
    // The mask clips the window to the balloon; the repaint that follows draws the outline for the
    // new size.
    fForm->setMask(BalloonRegion(shape, fEllips));
    fForm->update();
}

bool TFormshape::eventFilter(QObject* watched, QEvent* event)
{
    // False is returned on each path, so the form still receives the events watched here.
    if (watched != fForm || !Reshape)
        return false;
    switch (event->type()) {
    case QEvent::Paint:
        Paint();
        return false; // the form paints its own parts on top
    case QEvent::MouseButtonPress:
        if (DragBalloon) {
            auto* me = static_cast<QMouseEvent*>(event);
            // Pressing another button clears the flag, so only a left press starts a drag.
            fDragging = me->button() == Qt::LeftButton;
            // Keeps the grabbed point under the cursor. A press at global (510, 320) on a form at
            // (500, 300) stores (10, 20); moving to (530, 340) then puts the form at (520, 320).
            fDragOffset = me->globalPosition().toPoint() - fForm->pos();
        }
        return false;
    case QEvent::MouseMove:
        if (DragBalloon && fDragging)
            fForm->move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - fDragOffset);
        return false;
    case QEvent::MouseButtonRelease:
        fDragging = false;
        return false;
    default:
        return false;
    }
}

void TFormshape::Paint()
{
    const int w = fForm->width(), h = fForm->height(), e = fEllips, i = fIndent;
    QPainter p(fForm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(BorderColor, fBorderWidth));
    p.setBrush(BalloonColor);
    using P = TBalloonPosition;
    QRect body;
    switch (BalloonPosition) {
    case P::bpLeftTop: case P::bpLeftBottom: body = QRect(QPoint(i, 0), QPoint(w - 1, h - 1)); break;
    case P::bpRightTop: case P::bpRightBottom: body = QRect(QPoint(0, 0), QPoint(w - i - 1, h - 1)); break;
    case P::bpBottomLeft: case P::bpBottomRight: body = QRect(QPoint(0, 0), QPoint(w - 1, h - i)); break;
    case P::bpTopLeft: case P::bpTopRight: body = QRect(QPoint(0, i), QPoint(w - 1, h - 1)); break;
    case P::bpNone: body = QRect(QPoint(0, 0), QPoint(w - 1, h - 1)); break;
    }
    // The half-pixel inset puts a one-pixel border on pixel centres, so it stays sharp and inside
    // the mask.
    p.drawRoundedRect(QRectF(body).adjusted(0.5, 0.5, -0.5, -0.5), e / 2.0, e / 2.0);
    if (BalloonPosition == P::bpNone)
        return;
    const TBalloonShape shape = BalloonShapeGeometry(BalloonPosition, w, h, e, i, fBorderWidth);
    p.drawPolygon(QPolygon({shape.Pointer[0], shape.Pointer[1], shape.Pointer[2]}));
    // The body's outline stays open where the pointer joins it.
    p.setPen(QPen(BalloonColor, fBorderWidth + 1));
    // Points 1 and 2 are the triangle's base. This must come after both shapes are drawn, and the
    // pen is one pixel wider than the border so that it covers the line fully.
    p.drawLine(shape.Pointer[1], shape.Pointer[2]);
}
