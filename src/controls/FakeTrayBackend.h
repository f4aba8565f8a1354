// A notification area for tests: records what the component shows and lets a
// test press the icon's buttons and click or close its balloon.
#pragma once

#include "controls/TrayBackend.h"

#include <QList>

// Stands in for the real notification area by turning each backend call into plain fields that a
// test can read afterwards. Control also runs the other way: the mouse and balloon methods call
// the handlers held in the base class, as a real tray would on user input. Available and
// RemoveFails are set by the test beforehand to make Add or Remove report failure.
class TFakeTrayBackend : public TTrayBackend {
public:
    struct TBalloon {
        QString Title, Text;
        TBalloonFlags Flags = TBalloonFlags::bfNone;
        bool OwnIcon = false;
        int TimeoutMs = 0;
    };

    bool Available = true;
    bool RemoveFails = false;
    bool Shown = false;
    QIcon Icon;
    QString ToolTip;
    QList<QIcon> IconHistory; // every icon set while shown, in order
    QList<TBalloon> Balloons;
    bool BalloonOpen = false;
    QRect Rect;
    int AddCount = 0;

    bool IsAvailable() const override { return Available; }
    bool Add() override
    {
        ++AddCount;
        // With Available false the attempt is still counted, but Shown ends up false even if it
        // was true before.
        Shown = Available;
        return Shown;
    }
    bool Remove() override
    {
        // A failed removal leaves Shown untouched, so the icon still counts as present.
        if (RemoveFails)
            return false;
        Shown = false;
        return true;
    }
    void SetIcon(const QIcon& icon) override
    {
        Icon = icon;
        IconHistory.append(icon);
    }
    void SetToolTip(const QString& tip) override { ToolTip = tip; }
    void ShowBalloon(const QString& title, const QString& text, TBalloonFlags flags, const QIcon& ownIcon,
                     int timeoutMs) override
    {
        Balloons.append({title, text, flags, !ownIcon.isNull(), timeoutMs});
        BalloonOpen = true;
    }
    void HideBalloon() override { BalloonOpen = false; }
    QRect Geometry() const override { return Rect; }

    // A full click: press and release.
    void Click(Qt::MouseButton button)
    {
        Mouse(TTrayMouseAction::Press, button);
        Mouse(TTrayMouseAction::Release, button);
    }
    void Mouse(TTrayMouseAction action, Qt::MouseButton button)
    {
        if (OnMouse)
            OnMouse(action, button);
    }
    void ClickBalloon()
    {
        // Cleared before the handler runs, so a handler that shows another balloon leaves
        // BalloonOpen true.
        BalloonOpen = false;
        if (OnBalloonClicked)
            OnBalloonClicked();
    }
    void CloseBalloon()
    {
        BalloonOpen = false;
        if (OnBalloonClosed)
            OnBalloonClosed();
    }
};
