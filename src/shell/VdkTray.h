// The program in the notification area: the icon and its state, the phrase
// menu (left click) built from the phrase library, the command menu (right
// click) for the application in front, and the balloon notices whose click
// leads to the matching place of the program. What it needs of the rest of
// the program comes through TTrayServices; a part left unset is hidden or does
// nothing.
#pragma once

#include "controls/TrayIconEx.h"
#include "shell/TrayRules.h"

#include <QList>
#include <QObject>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QTimer;
class TCustomVdkData;
class TExMenuItem;
class TExPopupMenu;

struct TTrayServices {
    std::function<vdktray::TTrayIconState()> IconState;
    std::function<QString()> StatusText;
    std::function<void(const QString& text, int category, bool stamp)> Log;

    std::function<bool()> IsDisabled;
    std::function<void(bool disabled)> SetIsDisabled;
    std::function<bool()> IsPasting;
    std::function<void()> CancelPaste;
    std::function<bool()> AutoLearnActive;
    std::function<bool()> AllFilesReadOnly;
    // The main window, the settings or the about box is visible, or a file loads or saves.
    std::function<bool()> UiBusy;
    std::function<void()> RaiseActiveForm;
    std::function<bool()> CaretNearTray;

    std::function<void()> OpenMain;
    std::function<void()> EditPhrases;
    std::function<void(int helpBalloon, int tab)> OpenSettings;
    std::function<void()> OpenALSettings;
    std::function<void()> OpenALDictSettings;
    std::function<void()> OpenStats;
    // The about box; unset: the command menu has no "About" item.
    std::function<void()> About;
    std::function<void()> Close;

    // The phrase menu's first level: the special files and each phrase file's content.
    std::function<QList<TCustomVdkData*>()> PopupFirstLevel;
    // Fills a folder's submenu (no application filter).
    std::function<void(TCustomVdkData* folder, TExMenuItem* menu)> FillFolderMenu;
    // Shows the phrase menu at a point; unset: the tray's popup menu opens there.
    std::function<void(TExMenuItem* root, const QPoint& at)> ShowPhraseMenu;
    // When the phrase menu opens: the popup state it shares with the cursor popup is reset.
    std::function<void()> ResetPopupState;
    // When it hides: its description width goes back to the setting.
    std::function<void(int maxDescLength)> PhraseMenuHidden;

    // The application in front before the menu: executable name, window title, display name.
    std::function<void(QString& app, QString& title, QString& name)> CurrentTarget;
    std::function<bool(const QString& app, const QString& title)> AutoLearnActiveInApp;
    std::function<void(const QString& app, const QString& title, bool active)> SetAutoLearnInApp;
    std::function<bool(const QString& app, const QString& title)> AppGloballyAllowed;
    std::function<void(const QString& app, const QString& title, bool allowed)> SetAutotextsInApp;
    // The remembered phrase: its description (empty: none), whether it may change, whether it pastes into app.
    std::function<bool(QString& description, bool& canChange, bool& canPaste, const QString& app,
                       const QString& title)> RememberedPhrase;
    std::function<void(const QString& app, const QString& title, bool allowed)> SetPhraseInApp;
    std::function<QString()> LastSuggestion;
    std::function<void()> RemoveLastSuggestion;
    // Balloon clicks that lead into the editor or copy text (kinds 1, 2, 4, 11, 12, 15, 18, 19).
    std::function<void(int kind, const QString& text)> BalloonAction;
};

class TVdkTray : public QObject {
public:
    TVdkTray(std::unique_ptr<TTrayBackend> backend, TTrayServices services, QObject* parent = nullptr);
    ~TVdkTray() override;

    TTrayIconEx& TrayIcon() { return *fTrayIcon; }
    QMenu* TrayRightPopup() const { return fRightPopup; }
    TExPopupMenu* TrayPopup() const { return fTrayPopup.get(); }
    TTrayServices& Services() { return fServices; }

    // Shows the icon; false where the desktop has no tray (the retry timer runs then).
    bool ShowTrayIcon();
    bool Available() const;
    void UpdateTrayIcon();
    void UpdateTrayRightItems();
    // Balloons on or off (fDoBubbles).
    bool DoBubbles = true;
    void ShowBalloon(const QString& text, int kind, int timeoutMs);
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

private:
    void Log(const QString& text);
    QAction* AddItem(const char* name, int tag, int image);
    // The command menu's image; none until the menu first opens, so that start-up
    // reads no icon theme.
    QIcon PopupImage(int image) const;

    TTrayServices fServices;
    std::unique_ptr<TTrayIconEx> fTrayIcon;
    QMenu* fRightPopup;
    std::unique_ptr<TExPopupMenu> fTrayPopup;
    QList<QIcon> fPopupImages;
    QTimer* fTrayTimer;
    int fBalloonKind = 0;
    QString fBalloonText;
    QString fApp, fTitle;
};

// The icon states drawn by the program: normal, (unused), disabled, busy.
QList<QIcon> DrawTrayIcons();
