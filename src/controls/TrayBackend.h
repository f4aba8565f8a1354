// The desktop's notification area as the tray-icon component sees it: one icon
// with a tooltip, its clicks, and balloon notices. The production backend wraps
// QSystemTrayIcon; tests use FakeTrayBackend.
#pragma once

#include <QIcon>
#include <QRect>
#include <QString>
#include <functional>

// Balloon icon kinds, in the order of their stored values 0..4.
enum class TBalloonFlags { bfNone, bfInfo, bfWarning, bfError, bfUser };

// What the desktop reports of the icon.
enum class TTrayMouseAction { Press, Release, DoubleClick, Move };

class TTrayBackend {
public:
    virtual ~TTrayBackend() = default;

    // False where the desktop has no notification area (nothing is shown then).
    virtual bool IsAvailable() const = 0;
    // Adds the icon; false when the desktop refused it.
    virtual bool Add() = 0;
    // Removes the icon; false when it could not be removed.
    virtual bool Remove() = 0;
    virtual void SetIcon(const QIcon& icon) = 0;
    virtual void SetToolTip(const QString& tip) = 0;
    virtual void ShowBalloon(const QString& title, const QString& text, TBalloonFlags flags,
                             const QIcon& ownIcon, int timeoutMs) = 0;
    virtual void HideBalloon() = 0;
    // The icon's rectangle on the screen; empty when the desktop does not tell.
    virtual QRect Geometry() const = 0;

    std::function<void(TTrayMouseAction action, Qt::MouseButton button)> OnMouse;
    std::function<void()> OnBalloonClicked;
    // The balloon went away by itself or was closed.
    std::function<void()> OnBalloonClosed;
};
