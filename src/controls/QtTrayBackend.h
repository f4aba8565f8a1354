// The desktop's notification area through QSystemTrayIcon (a StatusNotifierItem
// host or an XEmbed tray, whichever the desktop offers). Balloon notices are our
// own shaped windows, so their text is always plain text and their place is ours
// to choose: pointing at the icon, else near the caret, else in a screen corner.
#pragma once

#include "controls/TrayBackend.h"

#include <QObject>
#include <functional>

class QSystemTrayIcon;
class TNoticeBalloon;

class TQtTrayBackend : public QObject, public TTrayBackend {
public:
    TQtTrayBackend();
    ~TQtTrayBackend() override;

    bool IsAvailable() const override;
    bool Add() override;
    bool Remove() override;
    void SetIcon(const QIcon& icon) override;
    void SetToolTip(const QString& tip) override;
    void ShowBalloon(const QString& title, const QString& text, TBalloonFlags flags, const QIcon& ownIcon,
                     int timeoutMs) override;
    void HideBalloon() override;
    QRect Geometry() const override;

    // The caret of the window in front, for placing a notice without a tray rectangle; unset: none.
    std::function<QRect()> CaretRect;
    TNoticeBalloon* Notice() const { return fNotice; }

private:
    QSystemTrayIcon* fIcon;
    TNoticeBalloon* fNotice = nullptr;
};
