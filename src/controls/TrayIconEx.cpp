/*
 * Keeps the state of one notification-area icon and passes it on to a TTrayBackend. The icon and
 * hint setters store their value and reach the desktop only while fVisible is set, so an icon can
 * be prepared while hidden; SetVisible(true) then hands over the stored tooltip and picture. The
 * picture shown, fCurrent, comes from the image list or from fIcon, with the window icon as
 * fallback. A timer steps through the list, and clicks travel back from the backend through
 * HandleTrayMessage to the optional callbacks.
 */
#include "controls/TrayIconEx.h"

#include "core/Exception.h"
#include "core/TextHelpers.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QTimer>

TCustomTrayIconEx::TCustomTrayIconEx(std::unique_ptr<TTrayBackend> backend, QObject* parent)
    : QObject(parent)
    , fBackend(std::move(backend))
    , fTimer(new QTimer(this))
{
    fTimer->setInterval(1000);
    connect(fTimer, &QTimer::timeout, this, [this] { AnimationTick(); });
    CursorPos = [] { return QCursor::pos(); };
    KeyModifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };
    fBackend->OnMouse = [this](TTrayMouseAction action, Qt::MouseButton button) { HandleTrayMessage(action, button); };
    fBackend->OnBalloonClicked = [this] {
        if (OnBalloonClick)
            OnBalloonClick();
    };
    fBackend->OnBalloonClosed = [this] { fInfoFlag = false; };
    // Serves as the tooltip until a hint is set. An empty hint equals the initial fHint, so
    // SetHint returns early and this name stays.
    fTip = QApplication::applicationDisplayName();
    Refresh();
}

TCustomTrayIconEx::~TCustomTrayIconEx()
{
    fTimer->stop();
    if (fVisible)
        fBackend->Remove();
    // The lambdas capture this, and the backend is destroyed after this body has run, so they are
    // detached first.
    fBackend->OnMouse = nullptr;
    fBackend->OnBalloonClicked = nullptr;
    fBackend->OnBalloonClosed = nullptr;
}

void TCustomTrayIconEx::SetVisible(bool value)
{
    if (value == fVisible)
        return;
    // Set before the calls below because Refresh tests it. If the removal fails and throws, the
    // component already counts as hidden.
    fVisible = value;
    if (!fAnimate || fCurrent.isNull())
        SetDefaultIcon();
    if (value) {
        fBackend->SetToolTip(fTip);
        fBackend->SetIcon(fCurrent);
        fBackend->Add(); // a refusal shows in IsAvailable(); the owner retries
    } else if (!fBackend->Remove()) {
        throw EVdkError(QStringLiteral("Cannot remove shell notification icon"));
    }
    if (fAnimate)
        UpdateTimer();
}

void TCustomTrayIconEx::SetIconIndex(int value)
{
    if (value == fIconIndex)
        return;
    fIconIndex = value;
    // An index outside the list is stored but leaves the picture alone; SetIcons applies it once a
    // list is long enough.
    if (!fIcons.isEmpty() && value >= 0 && value < fIcons.size())
        fCurrent = fIcons.at(value);
    Refresh();
}

void TCustomTrayIconEx::SetIcons(const QList<QIcon>& icons)
{
    fIcons = icons;
    if (fIcons.isEmpty()) {
        SetDefaultIcon();
        return;
    }
    if (fIconIndex >= 0 && fIconIndex < fIcons.size())
        fCurrent = fIcons.at(fIconIndex);
    Refresh();
}

void TCustomTrayIconEx::SetIcon(const QIcon& icon)
{
    fIcon = icon;
    fCurrent = icon;
    Refresh();
}

void TCustomTrayIconEx::SetDefaultIcon()
{
    fCurrent = fIcon.isNull() ? QApplication::windowIcon() : fIcon;
    Refresh();
}

void TCustomTrayIconEx::Refresh()
{
    if (fVisible)
        fBackend->SetIcon(fCurrent);
}

void TCustomTrayIconEx::SetHint(const QString& value)
{
    if (value == fHint)
        return;
    fHint = value;
    // In full: a reason cut off, or drawn past the screen's edge, tells nothing.
    fTip = vdk::WrapAtWords(value, TipWidth);
    if (fVisible)
        fBackend->SetToolTip(fTip);
    Refresh();
}

void TCustomTrayIconEx::SetBalloonHint(const QString& value)
{
    fBalloonHint = value;
}

void TCustomTrayIconEx::SetBalloonTitle(const QString& value)
{
    fBalloonTitle = value;
}

void TCustomTrayIconEx::SetAnimate(bool value)
{
    if (value == fAnimate)
        return;
    fAnimate = value;
    UpdateTimer();
    // The frame on which the animation stopped becomes the static icon, so a later SetDefaultIcon
    // does not jump back to the earlier one.
    if (!value && !fCurrent.isNull())
        fIcon = fCurrent;
}

void TCustomTrayIconEx::UpdateTimer()
{
    if (fAnimate && fVisible && !fIcons.isEmpty())
        fTimer->start();
    else
        fTimer->stop();
}

int TCustomTrayIconEx::AnimateInterval() const
{
    return fTimer->interval();
}

void TCustomTrayIconEx::SetAnimateInterval(int ms)
{
    fTimer->setInterval(ms);
}

void TCustomTrayIconEx::AnimationTick()
{
    if (OnAnimate)
        OnAnimate();
    // With three images the index runs 0, 1, 2 and back to 0. The step goes through the virtual
    // SetIconIndex, so an override takes part in it.
    if (!fIcons.isEmpty() && fIconIndex < fIcons.size() - 1)
        SetIconIndex(fIconIndex + 1);
    else
        SetIconIndex(0);
    Refresh();
}

void TCustomTrayIconEx::ShowBalloonHint()
{
    // Raised before the backend call, so that a close reported during that call still leaves the
    // flag down.
    fInfoFlag = true;
    const bool ownIcon = BalloonFlags == TBalloonFlags::bfUser && !BalloonIcon.isNull();
    fBackend->ShowBalloon(vdk::CutAtWord(fBalloonTitle, MaxBalloonTitle), vdk::CutAtWord(fBalloonHint, MaxBalloonHint), BalloonFlags,
                          ownIcon ? BalloonIcon : QIcon(), BalloonTimeout);
}

void TCustomTrayIconEx::HandleTrayMessage(TTrayMouseAction action, Qt::MouseButton button)
{
    const QPoint at = CursorPos ? CursorPos() : QPoint();
    const Qt::KeyboardModifiers shift = KeyModifiers ? KeyModifiers() : Qt::NoModifier;
    switch (action) {
    case TTrayMouseAction::Move:
        if (OnMouseMove)
            OnMouseMove(shift, at.x(), at.y());
        return;
    case TTrayMouseAction::DoubleClick:
        if (OnDblClick)
            OnDblClick();
        return;
    case TTrayMouseAction::Press:
        if (OnMouseDown)
            OnMouseDown(button, shift, at.x(), at.y());
        if (button == Qt::LeftButton)
            fClicked = true;
        return;
    case TTrayMouseAction::Release:
        // A click needs a left press seen earlier, and OnClick runs before OnMouseUp.
        if (button == Qt::LeftButton && fClicked && OnClick) {
            OnClick();
            fClicked = false;
        }
        if (OnMouseUp)
            OnMouseUp(button, shift, at.x(), at.y());
        if (button == Qt::RightButton && PopupMenu) {
            if (ShowPopupMenu)
                ShowPopupMenu(PopupMenu, at);
            else
                PopupMenu->popup(at);
        }
        return;
    }
}
