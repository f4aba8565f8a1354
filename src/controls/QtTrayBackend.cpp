/*
 * Drives one system tray icon and the notice window that belongs to it. Clicks reported by Qt are
 * translated into press, release and double-click actions for the OnMouse callback. ShowBalloon
 * creates the notice on first use, then fills, measures, places and shows it, using the icon's
 * rectangle and, if CaretRect is set, the caret's. The callbacks are looked up when an event
 * arrives, so they may be set or replaced at any time.
 */
#include "controls/QtTrayBackend.h"

#include "controls/BalloonPlacement.h"
#include "controls/BubbleForms.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>

TQtTrayBackend::TQtTrayBackend()
    : fIcon(new QSystemTrayIcon(this))
{
    // No context menu is handed to Qt: the component opens its own menus, so
    // that both the StatusNotifierItem and the XEmbed roads behave alike.
    connect(fIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (!OnMouse)
            return;
        switch (reason) {
        // Qt reports a click as one finished event, while the receiver expects the two halves of a
        // mouse click, so both are sent in order. A double click goes out as a single action.
        case QSystemTrayIcon::Trigger:
            OnMouse(TTrayMouseAction::Press, Qt::LeftButton);
            OnMouse(TTrayMouseAction::Release, Qt::LeftButton);
            break;
        case QSystemTrayIcon::Context:
            OnMouse(TTrayMouseAction::Press, Qt::RightButton);
            OnMouse(TTrayMouseAction::Release, Qt::RightButton);
            break;
        case QSystemTrayIcon::MiddleClick:
            OnMouse(TTrayMouseAction::Press, Qt::MiddleButton);
            OnMouse(TTrayMouseAction::Release, Qt::MiddleButton);
            break;
        case QSystemTrayIcon::DoubleClick:
            OnMouse(TTrayMouseAction::DoubleClick, Qt::LeftButton);
            break;
        default:
            break;
        }
    });
}

// The notice is created without a parent, so nothing else here frees it; deleting null is fine if
// none was ever shown.
TQtTrayBackend::~TQtTrayBackend()
{
    delete fNotice;
}

bool TQtTrayBackend::IsAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TQtTrayBackend::Add()
{
    if (!IsAvailable())
        return false;
    fIcon->show();
    // Reports the state the icon really has after show(), not just that it was asked for.
    return fIcon->isVisible();
}

bool TQtTrayBackend::Remove()
{
    fIcon->hide();
    return true;
}

void TQtTrayBackend::SetIcon(const QIcon& icon)
{
    fIcon->setIcon(icon);
}

void TQtTrayBackend::SetToolTip(const QString& tip)
{
    fIcon->setToolTip(tip);
}

QRect TQtTrayBackend::Geometry() const
{
    // A hidden icon gives an empty rectangle, so that no notice is placed by a stale position.
    return fIcon->isVisible() ? fIcon->geometry() : QRect();
}

void TQtTrayBackend::ShowBalloon(const QString& title, const QString& text, TBalloonFlags flags, const QIcon& ownIcon,
                                 int timeoutMs)
{
    // Made once and reused; later calls only change its content.
    if (!fNotice) {
        fNotice = new TNoticeBalloon;
        fNotice->OnClicked = [this] {
            if (OnBalloonClicked)
                OnBalloonClicked();
        };
        fNotice->OnClosed = [this] {
            if (OnBalloonClosed)
                OnBalloonClosed();
        };
    }
    // The caller's own icon is used only when the flag is not info, warning or error.
    QIcon icon = ownIcon;
    QStyle* style = QApplication::style();
    switch (flags) {
    case TBalloonFlags::bfInfo: icon = style->standardIcon(QStyle::SP_MessageBoxInformation); break;
    case TBalloonFlags::bfWarning: icon = style->standardIcon(QStyle::SP_MessageBoxWarning); break;
    case TBalloonFlags::bfError: icon = style->standardIcon(QStyle::SP_MessageBoxCritical); break;
    default: break;
    }
    fNotice->hide();
    fNotice->SetContent(title, text, icon);
    QList<QRect> areas;
    for (QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    // Sized once for the pointer side, then placed; the side depends on where the tray is.
    const QRect caret = CaretRect ? CaretRect() : QRect();
    // The balloon's size and indent can change with its pointer side, and the side is known only
    // after placing. So it is laid out with a trial side, placed to learn the real one, and laid
    // out again.
    fNotice->Shape->BalloonPosition = TBalloonPosition::bpTopLeft;
    fNotice->UpdateUI();
    const TNoticePlacement placement =
        PlaceNotice(areas, Geometry(), caret, fNotice->size(), fNotice->Shape->BalloonIndent());
    fNotice->Shape->BalloonPosition = placement.Position;
    fNotice->UpdateUI();
    // Placed a second time with the final size; only the origin is taken, the side stays as the
    // first pass chose it.
    const TNoticePlacement final =
        PlaceNotice(areas, Geometry(), caret, fNotice->size(), fNotice->Shape->BalloonIndent());
    fNotice->move(final.Origin);
    fNotice->show();
    fNotice->StartTimeout(timeoutMs);
}

void TQtTrayBackend::HideBalloon()
{
    if (fNotice)
        fNotice->hide();
}
