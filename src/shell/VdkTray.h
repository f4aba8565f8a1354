// The program in the notification area: the icon and its state, the phrase
// menu (left click) built from the phrase library, the command menu (right
// click) for the application in front, and the balloon notices whose click
// leads to the matching place of the program. What it needs of the rest of
// the program comes through ITrayHost.
#pragma once

#include "controls/TrayIconEx.h"
#include "shell/TrayHost.h"
#include "shell/TrayRules.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <memory>

class QAction;
class QMenu;
class QTimer;
class TCustomVdkData;
class TExMenuItem;
class TExPopupMenu;
class QPoint;

class TVdkTray : public QObject {
public:
    TVdkTray(std::unique_ptr<TTrayBackend> backend, ITrayHost& host, QObject* parent = nullptr);
    ~TVdkTray() override;

    TTrayIconEx& TrayIcon() { return *fTrayIcon; }
    QMenu* TrayRightPopup() const { return fRightPopup; }
    TExPopupMenu* TrayPopup() const { return fTrayPopup.get(); }
    ITrayHost& Host() { return fHost; }

    // Shows the icon; false where the desktop has no tray (the retry timer runs then).
    bool ShowTrayIcon();
    bool Available() const;
    void UpdateTrayIcon();
    void UpdateTrayRightItems();
    // Balloons on or off (fDoBubbles).
    bool DoBubbles = true;
    void ShowBalloon(const QString& text, int kind, int timeoutMs);
    // A balloon with its own title (empty: the program's) whose click hands clickText on.
    void ShowBalloon(const QString& text, int kind, int timeoutMs, const QString& title, const QString& clickText);
    // A notice the user must not miss (who edits a shared file, its items
    // kept twice): a balloon also where no tray icon shows, in the screen's corner.
    void ShowNotice(const QString& text, int timeoutMs);
    int BalloonKind() const { return fBalloonKind; }
    // The help number a settings notice (kind 16) brings along.
    int BalloonHelp = -1;
    void ShowTrayPopupAt(int x, int y, const QList<TCustomVdkData*>& list);
    void TranslateMenus();

    // The published handlers.
    void TrayIconMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void TrayIconDblClick();
    void TrayIconBalloonClick();
    void TrayRightPopupPopup();
    void TrayTimerTimer();
    // The phrase menu opens after the double-click time has passed without a
    // second click, so a double click opens only the main window.
    void PhraseMenuTimerTimer();
    // While expansion is held off the icon does nothing: no command menu, no
    // clicks (the state icon says why).
    void SetActive(bool active);
    bool Active() const { return fActive; }

private:
    void Log(const QString& text);
    QAction* AddItem(const char* name, int tag, int image);
    // The command menu's image; none until the menu first opens, so that start-up
    // reads no icon theme.
    QIcon PopupImage(int image) const;

    ITrayHost& fHost;
    std::unique_ptr<TTrayIconEx> fTrayIcon;
    QMenu* fRightPopup;
    std::unique_ptr<TExPopupMenu> fTrayPopup;
    QList<QIcon> fPopupImages;
    QTimer* fTrayTimer;
    QTimer* fPhraseMenuTimer;
    QPoint fPhraseMenuAt;
    QAction* fRuleSeparator = nullptr;
    int fBalloonKind = 0;
    bool fActive = true;
    // Until the icon is first put up its image and hint are not worked out:
    // the library's load reports every step, and the state (which walks the
    // whole library) would be computed for an icon nobody sees.
    bool fPutUp = false;
    QString fBalloonText;
    QString fApp, fTitle;
};

// The icon states drawn by the program: normal, (unused), disabled, busy.
QList<QIcon> DrawTrayIcons();
