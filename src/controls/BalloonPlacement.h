// Where a balloon goes: which edge carries its pointer and where its top-left
// corner sits, as plain functions over the work area, the anchor and the
// balloon's size. Also where a tray notice goes (near the tray icon, else the caret).
#pragma once

#include "controls/FormShape.h"

#include <QList>
#include <QRect>

// What the balloon points at, which changes the left-edge rule.
enum class TBalloonAnchorKind { HelpControl, HelpCheckBox, HelpRect, WizardControl, WizardCheckBox, WizardRect, PermanentRect };

struct TBalloonRequest {
    TBalloonAnchorKind Kind = TBalloonAnchorKind::HelpControl;
    QRect Anchor;   // the control or rectangle in screen coordinates
    QRect WorkArea; // of the monitor nearest the anchor's top-left corner
    bool ForcePosition = false;
    TBalloonPosition Position = TBalloonPosition::bpBottomLeft; // with ForcePosition
};

// The pointer edge for a balloon of the given size (before its layout).
TBalloonPosition ChooseBalloonPosition(const TBalloonRequest& request, QSize balloon);
// The balloon's top-left corner, its final size known; indent: the pointer's length.
QPoint BalloonOrigin(const TBalloonRequest& request, TBalloonPosition position, QSize balloon, int indent);

// The work area of the screen nearest to the point (the first one when none is given).
QRect NearestWorkArea(const QList<QRect>& workAreas, QPoint point);

// A tray notice of the given size: pointing at the tray icon when its rectangle is
// known, else below the caret when that is known, else in the corner of the first
// work area nearest the bottom right; always kept inside its work area.
struct TNoticePlacement {
    QPoint Origin;
    TBalloonPosition Position = TBalloonPosition::bpNone;
};
TNoticePlacement PlaceNotice(const QList<QRect>& workAreas, const QRect& trayRect, const QRect& caret, QSize notice,
                             int indent);
