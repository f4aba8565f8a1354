// The balloon shape of a borderless window: a rounded body with a triangular
// pointer on one edge, applied as the window's mask and painted as its outline.
// The geometry is plain code (BalloonShapeGeometry) so it is tested as a table.
#pragma once

#include "core/Exception.h"

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <array>

class QWidget;

// The edge that carries the pointer, then the end of that edge it sits near.
enum class TBalloonPosition {
    bpTopLeft, bpLeftTop, bpTopRight, bpRightTop, bpBottomLeft, bpLeftBottom, bpBottomRight, bpRightBottom, bpNone
};

VDK_DECLARE_EXCEPTION(EFormShapeError, EVdkException)

// The window region of a balloon W x H: the body rectangle (rounded with
// ellipse E) and the pointer's three points, tip first; no pointer for bpNone.
struct TBalloonShape {
    QRect Body; // left, top, right (exclusive), bottom (exclusive) as x, y, width, height
    bool HasPointer = false;
    std::array<QPoint, 3> Pointer{};
};
TBalloonShape BalloonShapeGeometry(TBalloonPosition position, int w, int h, int ellipse, int indent, int borderWidth);
QRegion BalloonRegion(const TBalloonShape& shape, int ellipse);

class TFormshape : public QObject {
public:
    // The form must be a top-level window, else EFormShapeError.
    explicit TFormshape(QWidget* form);
    ~TFormshape() override;

    bool Reshape = false;
    TBalloonPosition BalloonPosition = TBalloonPosition::bpTopLeft;
    int BalloonEllips() const { return fEllips; }
    void SetBalloonEllips(int value) { if (value > 0) fEllips = value; }
    int BalloonIndent() const { return fIndent; }
    void SetBalloonIndent(int value) { if (value > 0) fIndent = value; }
    int BorderWidth() const { return fBorderWidth; }
    void SetBorderWidth(int value) { if (value > 0) fBorderWidth = value; }
    QColor BalloonColor = Qt::white;
    QColor BorderColor = Qt::black;
    // The whole balloon moves with the mouse.
    bool DragBalloon = false;
    static QString Version() { return QStringLiteral("1.3.0.0"); }

    // Rebuilds the window mask from the form's size (after each re-layout).
    void Update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Paint();

    QWidget* fForm;
    int fEllips = 20;
    int fIndent = 15;
    int fBorderWidth = 1;
    QPoint fDragOffset;
    bool fDragging = false;
};
