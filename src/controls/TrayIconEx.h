// The program's icon in the notification area: tooltip, icon states from an
// image list with optional animation, balloon notices, and the icon's clicks as
// events. Right-button release opens PopupMenu at the cursor. The desktop side
// is a TTrayBackend, so the component is tested against a fake.
#pragma once

#include "controls/TrayBackend.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <memory>

class QMenu;
class QTimer;

class TCustomTrayIconEx : public QObject {
public:
    // The longest balloon texts the notification area takes (cut after a
    // whole word), and the widest line of the tooltip, which shows in full.
    static constexpr int MaxBalloonHint = 255, MaxBalloonTitle = 63, TipWidth = 70;

    explicit TCustomTrayIconEx(std::unique_ptr<TTrayBackend> backend, QObject* parent = nullptr);
    ~TCustomTrayIconEx() override;

    bool Animate() const { return fAnimate; }
    void SetAnimate(bool value);
    int AnimateInterval() const;
    void SetAnimateInterval(int ms);
    QString Hint() const { return fHint; }
    void SetHint(const QString& value);
    // The tooltip that reaches the icon: the hint in lines of at most TipWidth characters.
    QString Tip() const { return fTip; }
    QString BalloonHint() const { return fBalloonHint; }
    void SetBalloonHint(const QString& value);
    QString BalloonTitle() const { return fBalloonTitle; }
    void SetBalloonTitle(const QString& value);
    int BalloonTimeout = 10000;
    TBalloonFlags BalloonFlags = TBalloonFlags::bfNone;
    QIcon Icon() const { return fIcon; }
    void SetIcon(const QIcon& icon);
    QIcon BalloonIcon;
    const QList<QIcon>& Icons() const { return fIcons; }
    void SetIcons(const QList<QIcon>& icons);
    int IconIndex() const { return fIconIndex; }
    virtual void SetIconIndex(int value);
    // The icon now shown.
    QIcon CurrentIcon() const { return fCurrent; }
    QPointer<QMenu> PopupMenu;
    bool Visible() const { return fVisible; }
    // Hiding throws EVdkError when the desktop cannot remove the icon.
    virtual void SetVisible(bool value);
    // A balloon was requested and has not gone away yet.
    bool BalloonShowing() const { return fInfoFlag; }

    virtual void ShowBalloonHint();
    void Refresh();
    void SetDefaultIcon();
    TTrayBackend& Backend() { return *fBackend; }

    std::function<void()> OnBalloonClick, OnClick, OnDblClick, OnAnimate;
    std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)> OnMouseDown, OnMouseUp;
    std::function<void(Qt::KeyboardModifiers shift, int x, int y)> OnMouseMove;

    // Where the cursor and the modifier keys are read when an event is handled; tests replace them.
    std::function<QPoint()> CursorPos;
    std::function<Qt::KeyboardModifiers()> KeyModifiers;
    // Shows PopupMenu at a point; unset: QMenu::popup.
    std::function<void(QMenu* menu, const QPoint& at)> ShowPopupMenu;

protected:
    virtual void HandleTrayMessage(TTrayMouseAction action, Qt::MouseButton button);
    virtual void AnimationTick();

private:
    void UpdateTimer();

    std::unique_ptr<TTrayBackend> fBackend;
    QTimer* fTimer;
    bool fAnimate = false;
    QString fHint, fTip, fBalloonHint, fBalloonTitle;
    QIcon fIcon, fCurrent;
    QList<QIcon> fIcons;
    int fIconIndex = 0;
    bool fVisible = false;
    bool fInfoFlag = false;
    bool fClicked = false;
};

class TTrayIconEx : public TCustomTrayIconEx {
public:
    using TCustomTrayIconEx::TCustomTrayIconEx;
};
