// The program's own popup menu: every phrase menu, the tray menu, folder menus and
// the macro chooser are shown through it. It owns the root item, holds the settings
// all levels share, shows and hides the levels and reports through its events.
// Levels are windows that never take the focus; a menu that takes the keyboard
// grabs it while open, and the popup at the caret gets its keys through DoKey/DoChar.
#pragma once

#include "controls/ExMenuItem.h"
#include "controls/ExPopupPlacement.h"
#include "controls/ExPopupToolbar.h"
#include "core/HotkeyCode.h"

#include <QFont>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <array>
#include <functional>

class TExPopupLevel;
class QMimeData;

class TExPopupMenu;
// X, Y in the list's coordinates at the start, on the screen at the end.
using TExPopupDragEvent =
    std::function<void(TExPopupMenu* sender, TExMenuItem* item, int x, int y, TExPopupDragType& dragType)>;
// Files or text dropped on a row of a list; the handler sets the effect.
using TExPopupDropEvent = std::function<void(TExPopupMenu* sender, TExMenuItem* dropItem, const QMimeData* data,
                                             Qt::KeyboardModifiers shift, QPoint point, Qt::DropAction& effect)>;

// Why the popup hides: 0 another window took over, 1 an item was executed, 2 closed by
// Esc or by the program, 3 hidden before it shows again; -1 hides like 2 and 3.
using THideReason = int;
// 0 ordinary menu, 1 the popup at the caret, 2 a menu opened by a popup hotkey.
using TPopupShowMode = int;
// 0 automatic, 1 below the caret line, 2 above it, 3 at the mouse cursor, 4 fixed position.
using TPopupPositionMode = int;

namespace vdkcolor {
constexpr TColor clMenuHighlight = SystemColor(29); // COLOR_MENUHILIGHT
constexpr TColor clBtnText = SystemColor(18);       // COLOR_BTNTEXT
} // namespace vdkcolor

class TExPopupMenu : public QObject, public TExMenuPopupBase {
    Q_OBJECT
public:
    explicit TExPopupMenu(QObject* parent = nullptr);
    ~TExPopupMenu() override;

    // TExMenuPopupBase
    int CapIndex() const override { return fCapIndex; }
    int MaxCaptionLength() const override { return fMaxCaptionLength; }
    bool ToolbarMode() const override { return fToolbarMode; }
    QString StaticHotkeyText(const TExMenuItem* item, int column) const override;
    TColor TextColor(int column) const override;
    TColor HighlightTextColor(int column) const override;
    void ChildCountChanged(TExMenuItem* level) override;

    void SetCapIndex(int value);
    void SetMaxCaptionLength(int value) { fMaxCaptionLength = value; }
    // A toolbar's root level is a small window of its own with a caption strip,
    // its title menu and edges to resize; it never takes the keyboard.
    void SetToolbarMode(bool value);

    // Title-menu entries 47..56 (others raise EVdkError).
    QString ToolTitleMenuText(int index) const;
    bool ToolTitleMenuEnabled(int index) const;
    bool ToolTitleMenuChecked(int index) const;
    bool ToolTitleMenuVisible(int index) const;
    void SetToolTitleMenuText(int index, const QString& text);
    void SetToolTitleMenuEnabled(int index, bool value);
    void SetToolTitleMenuChecked(int index, bool value);
    void SetToolTitleMenuVisible(int index, bool value);
    // The entries of the title menu as shown now, in order (separators are 47..49).
    QList<int> ToolTitleMenuOrder() const;
    // Runs a title-menu command; false for an id outside 47..56.
    bool ToolTitleCommand(int id);
    // The close button of a toolbar: asks OnToolbarCanClose, then hides for good.
    void ToolbarCloseRequest(bool sessionEnding = false);
    // The user moved or resized the root level (called by the level when the tracking ends).
    void EndMove(bool byUser, bool resized);
    bool OLEDragStarted() const { return fOLEDragStarted; }
    void SetOLEDragStarted(bool value) { fOLEDragStarted = value; }
    TColor BackgroundColor(int column) const;
    TColor HighlightColor(int column) const;
    void SetTextColor(int column, TColor color);
    void SetHighlightTextColor(int column, TColor color);
    void SetBackgroundColor(int column, TColor color);
    void SetHighlightColor(int column, TColor color);

    // Shows the popup without waiting; handle is the window whose monitor bounds it
    // (unused here: the monitor comes from the position).
    void Popup(int x, int y, quintptr handle = 0, TPopupShowMode mode = 0);
    void Popup(const QPoint& p, quintptr handle = 0, TPopupShowMode mode = 0) { Popup(p.x(), p.y(), handle, mode); }
    // Shows the popup and returns when it closes: the executed item, or nil. Returns
    // nil at once when the root has nothing to show.
    TExMenuItem* PopupModal(int x, int y, quintptr handle = 0, TPopupShowMode mode = 0);
    TExMenuItem* PopupModal(const QPoint& p, quintptr handle = 0, TPopupShowMode mode = 0)
    {
        return PopupModal(p.x(), p.y(), handle, mode);
    }
    void Hide(THideReason reason);
    void HideHint();
    void CancelDelayedActions();
    // Update brackets of every first-level item.
    void BeginUpdate();
    void EndUpdate();
    void ResetAllFilters();
    void AddStaticHotkey(TExShortcut key);
    void ClearStaticHotkeys();
    int StaticHotkeyIndex(TExShortcut key) const;
    int StaticHotkeyCount() const { return static_cast<int>(fStaticHotkeys.size()); }
    int StaticHotkeyTextLength() const { return fStaticHotkeyLength; }
    // Hands the whole child list of fromMenu to the empty toMenu and frees fromMenu.
    void MoveItems(TExMenuItem* fromMenu, TExMenuItem* toMenu);
    static QFont GetSystemMenuFont();

    // Keys of the popup at the caret, as virtual-key codes, go to the current level.
    void DoKey(quint16 vk, Qt::KeyboardModifiers shift = {});
    bool DoChar(QChar ch);

    bool PopupVisible() const { return fPopupVisible; }
    TExMenuItem* Items() const { return fRoot; }
    TExMenuItem* CurrentMenu() const { return fCurrentMenu; }
    TExMenuItem* SelectedItem() const { return fSelectedItem; }
    // The level window of an item shown by this popup; nil when it has none.
    TExPopupLevel* LevelOf(const TExMenuItem* item) const;
    TExPopupLevel* CurrentLevel() const { return LevelOf(fCurrentMenu); }
    QRect NoOverlapRect() const { return fNoOverlapRect; }
    // Stored with its right edge at its left edge plus the desktop's width.
    void SetNoOverlapRect(const QRect& rect);
    bool UseNoOverlapRect() const { return fUseNoOverlapRect && fPopupPositionMode != 4; }
    void SetUseNoOverlapRect(bool value) { fUseNoOverlapRect = value; }
    QPoint PopupPosition() const { return fPopupPosition; }
    void SetPopupPosition(const QPoint& p) { fPopupPosition = p; }
    TPopupShowMode PopupShowMode() const { return fPopupShowMode; }
    bool IsModal() const { return fModal; }
    // The item the user executed last (nil after a popup without execution).
    TExMenuItem* ClickedItem() const { return fClickedItem; }

    bool ShowItemHints() const { return fShowItemHints && HintLength > 0; }
    void SetShowItemHints(bool value) { fShowItemHints = value; }
    int MaxHeight() const { return fMaxHeight; }
    void SetMaxHeight(int value) { fMaxHeight = value; }
    const QFont& TextFont() const { return fTextFont; }
    void SetTextFont(const QFont& font);
    int SubPopupDelay() const { return fSubPopupDelay; }
    void SetSubPopupDelay(int ms);
    int HintDelay() const { return fHintDelay; }
    void SetHintDelay(int ms);
    QString InfoMessage() const { return fInfoMessage; }
    void SetInfoMessage(const QString& text);
    bool ShowInfo() const { return fShowInfo; }
    void SetShowInfo(bool value);
    bool ShowAddStr() const { return fShowAddStr; }
    void SetShowAddStr(bool value);
    TColor InfoBackground() const { return fInfoBackground; }
    void SetInfoBackground(TColor value);
    TColor InfoTextColor() const { return fInfoTextColor; }
    void SetInfoTextColor(TColor value);
    int QuickSearchCount() const { return fQuickSearchCount; }
    void SetQuickSearchCount(int value);
    bool QuickSearchActive() const;
    // Writing a quick-search option applies the present search texts again.
    void SetQuickSearchOptions(bool mustStart, bool caseSensitive, bool recursive, bool menuText,
                               bool extended, bool extMustStart);
    TPopupPositionMode PopupPositionMode() const { return fPopupPositionMode; }
    void SetPopupPositionMode(TPopupPositionMode mode) { if (mode >= 0 && mode <= 4) fPopupPositionMode = mode; }
    QList<QPixmap>& ImageList() { return fImages; }
    const QList<QPixmap>& ImageList() const { return fImages; }
    void SetImageList(const QList<QPixmap>& images);

    bool HideOnSelect = true;
    bool HideOnDeactivate = true;
    int HintLength = 0;
    bool HideSelectionRect = false;
    int MaxItems = 0;
    bool CustomFont = false;
    QString ExecuteKeyText;
    quint16 ExecuteKey = 13;
    QString ToolCaption;
    QString ToolbarHint;
    int PopupFixedX = 0;
    int PopupFixedY = 0;
    int StaticHotkeyPosition = -1;
    bool QuickSearchMustStart = true;
    bool QuickSearchCase = false;
    bool QuickSearchRecursive = false;
    bool QuickSearchMenuText = false;
    bool QuickSeachExtended = false;
    bool QuickSearchExtMustStart = false;
    bool CanResize = false;
    bool CanMove = false;
    bool DragDropEnabled = false;
    QString ResizeHintV, ResizeHintVmax, ResizeHintH, ResizeHintHmax;
    // Off: keys come from the keyboard hook through DoKey and DoChar (the popup at the
    // caret, which must leave the keyboard to the hook). On: the open popup grabs the
    // keyboard. By default the popup at the caret (mode 1) leaves it, other menus grab it.
    enum class TKeyboard { Auto, Grab, FromHook };
    TKeyboard Keyboard = TKeyboard::Auto;
    // With a grab: the keyboard's part of it is another client's (the hook, which
    // holds the keyboard since the hotkey that opened the menu), and its keys come
    // through KeyPress; the menu grabs only the pointer. TakeKeyboardItself ends
    // that: the hook could not hold the keyboard.
    bool KeysFromHook = false;
    void TakeKeyboardItself();
    // A key pressed at the menu, as its window would have it.
    void KeyPress(quint16 vk, Qt::KeyboardModifiers mods, const QString& text);
    // Set, Popup's window appears only once the keyboard is held for it, so that no
    // key pressed at the visible popup reaches the window behind: a popup that
    // grabs the keyboard waits out of sight for its grab; one steered from the
    // hook stays unmapped until its owner calls RevealWindow. After
    // RevealPatienceMs it appears all the same.
    bool HoldWindow = false;
    static constexpr int RevealPatienceMs = 250;
    void RevealWindow();
    // The popup is open and its window where the user sees it.
    bool WindowRevealed() const { return fPopupVisible && fRevealed; }

    // The monitors levels are placed on (work areas), the primary one first; the
    // screens of the display unless a test gives its own.
    std::function<QList<QRect>()> Monitors;

    std::function<void(TExPopupMenu*)> OnBeforePopup;
    std::function<void(TExPopupMenu*)> OnPopup;
    // Popup's window has appeared (at once, without HoldWindow).
    std::function<void(TExPopupMenu*)> OnReveal;
    std::function<void(TExPopupMenu*, TExMenuItem*)> OnSubMenuPopup;
    std::function<void(TExPopupMenu*, TExMenuItem*)> OnMenuChange;
    std::function<void(TExPopupMenu*, TExMenuItem*)> OnSelectionChange;
    std::function<void(TExPopupMenu*, THideReason)> OnHide;
    // May change or clear the key (0: not handled further).
    std::function<void(TExPopupMenu*, quint16& key, Qt::KeyboardModifiers shift)> OnKeyDown;
    TExPopupMouseEvent OnMouse;
    // Supplies the extended quick-search text of an item.
    std::function<void(TExPopupMenu*, TExMenuItem*, QString& text)> OnQuickSearch;
    std::function<void(TExPopupMenu*, Qt::MouseButton, QPoint)> OnInfoMouseUp;
    // Toolbar mode, manual moves and resizes, drag and drop.
    std::function<void(TExMenuItem* root)> OnToolbarMove;
    std::function<void(TExPopupMenu*)> OnPopupMove;
    std::function<void(TExMenuItem* root, bool& canClose)> OnToolbarCanClose;
    std::function<void(TExPopupMenu*)> OnShowInAppMenuClick;
    std::function<void(TExPopupMenu*)> OnHideInAppMenuClick;
    std::function<void(TExPopupMenu*)> OnEditAppsMenuClick;
    std::function<void(TExPopupMenu*)> OnEditMenuClick;
    TExPopupDragEvent OnDragStart;
    TExPopupDragEvent OnDragEnd;
    TExPopupDropEvent OnDrop;
    // Shows the title menu at a screen point and returns the chosen command (0
    // for none); by default a menu of the entries in ToolTitleMenuOrder.
    std::function<int(TExPopupMenu*, QPoint)> ShowToolTitleMenu;

    // Used by the levels.
    void SetCurrentMenu(TExMenuItem* item);
    void SetSelectedItem(TExMenuItem* item);
    // Records the executed item; a modal popup returns it.
    void SetClickedItem(TExMenuItem* item);
    void StartHideTimer();
    void StopHideTimer() { fHideTimer.stop(); }
    bool TakesKeyboard() const;
    // The level window for an item, made when it is first shown.
    TExPopupLevel* EnsureLevel(TExMenuItem* item);
    vdkpopup::TPlacementContext PlacementContext() const;
    QRect DesktopRect() const;
    // A model item is about to be freed: forget every reference to it or its subtree.
    void ForgetItem(const TExMenuItem* item);
    // Mouse events of every level window arrive here and go to the level under the
    // point; a press outside all levels of a grabbing menu closes it.
    void RouteMouse(int type, const QPoint& global, Qt::MouseButton button, Qt::MouseButtons buttons,
                    Qt::KeyboardModifiers mods);
    // A wheel turn scrolls the level under the pointer, else the current one.
    void RouteWheel(const QPoint& global, int angleDelta);
    void ReapplyQuickSearch();

private:
    void UpdateInfoPanel();
    // hold: the window appears later (HoldWindow).
    bool ShowRoot(int x, int y, TPopupShowMode mode, bool modal, bool hold = false);

    TExMenuItem* fRoot = nullptr;
    TExMenuItem* fCurrentMenu = nullptr;
    TExMenuItem* fSelectedItem = nullptr;
    TExMenuItem* fClickedItem = nullptr;
    bool fPopupVisible = false;
    bool fModal = false;
    bool fToolbarMode = false;
    bool fOLEDragStarted = false;
    vdkpopup::TToolTitleMenu fToolTitle = vdkpopup::DefaultToolTitleMenu();
    int fCapIndex = 0;
    int fMaxCaptionLength = 96;
    int fMaxHeight = 0;
    bool fShowItemHints = false;
    QFont fTextFont;
    int fSubPopupDelay = 200;
    int fHintDelay = 200;
    QString fInfoMessage;
    bool fShowInfo = true;
    bool fShowAddStr = true;
    TColor fInfoBackground = 0x00FFFF;
    TColor fInfoTextColor = 0x808080;
    int fQuickSearchCount = -1;
    TPopupPositionMode fPopupPositionMode = 0;
    bool fUseNoOverlapRect = false;
    QRect fNoOverlapRect;
    QPoint fPopupPosition;
    TPopupShowMode fPopupShowMode = 0;
    std::array<TColor, 5> fTextColors;
    std::array<TColor, 5> fHighlightTextColors;
    std::array<TColor, 5> fBackgroundColors;
    std::array<TColor, 5> fHighlightColors;
    QList<TExShortcut> fStaticHotkeys;
    int fStaticHotkeyLength = 0;
    QList<QPixmap> fImages;
    QTimer fHideTimer;
    QTimer fRevealTimer;
    bool fInputTaken = false; // Popup has grabbed for the root level
    bool fRevealed = true;
    QPointer<QObject> fModalLoop;
};
