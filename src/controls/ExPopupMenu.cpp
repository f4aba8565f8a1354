/*
 * Runs a tree of menu items as a popup, a modal call or a toolbar. The root item hangs below the
 * popup object, and each open level is reached from there through its item's level window and the
 * chain of open sublevels, so no separate list of levels is kept. ShowRoot stores the position and
 * mode before the level is shown, because placement and keyboard decisions read them back. Popup
 * and PopupModal build on it, and Hide undoes their state, including the count of open menus
 * shared through the settings. Keys go to the current level, while mouse and wheel events are
 * matched against the open windows.
 */
#include "controls/ExPopupMenu.h"

#include "controls/ExPopupLevel.h"
#include "controls/ExPopupSettings.h"
#include "core/Exception.h"
#include "core/HotkeyCode.h"
#include "core/VirtualKeys.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontDatabase>
#include <QMenu>
#include <QScreen>
#include <algorithm>

namespace {

bool ValidColumn(int i)
{
    return i >= 0 && i < TExMenuItem::ColumnCount;
}

// Climbs the parent links, so an item counts as part of its own subtree, and a null item is in
// none.
bool IsInSubtree(const TExMenuItem* item, const TExMenuItem* root)
{
    for (const TExMenuItem* p = item; p; p = p->ParentMenu())
        if (p == root)
            return true;
    return false;
}

} // namespace

TExPopupMenu::TExPopupMenu(QObject* parent)
    : QObject(parent)
{
    InitPopupMenuMetrics();
    const TExPopupSettings& settings = PopupSettings();
    fHideTimer.setSingleShot(true);
    // With fading on, the system's show delay is added: a delay of 400 gives 600 ms, without
    // fading it stays 200 ms.
    fHideTimer.setInterval(200 + (settings.MenuFade ? static_cast<int>(settings.MenuShowDelay) : 0));
    // Reason 0 lets HideOnDeactivate decide whether the timeout closes the menu or just collapses
    // it to its root.
    connect(&fHideTimer, &QTimer::timeout, this, [this] { Hide(0); });
    fRevealTimer.setSingleShot(true);
    fRevealTimer.setInterval(RevealPatienceMs);
    connect(&fRevealTimer, &QTimer::timeout, this, [this] { RevealWindow(); });
    fTextColors.fill(vdkcolor::clMenuText);
    fHighlightTextColors.fill(vdkcolor::clHighlightText);
    fBackgroundColors.fill(vdkcolor::clMenu);
    fHighlightColors.fill(vdkcolor::clMenuHighlight);
    fRoot = new TExMenuItem;
    fRoot->SetParentPopup(this);
    fTextFont = GetSystemMenuFont();
    // The primary screen must come first, since ShowRoot takes the first rectangle as the fallback
    // place. The function can be replaced, and callers cope with it being empty.
    Monitors = [] {
        QList<QRect> monitors;
        QScreen* primary = QGuiApplication::primaryScreen();
        if (primary)
            monitors.append(primary->availableGeometry());
        for (QScreen* screen : QGuiApplication::screens())
            if (screen != primary)
                monitors.append(screen->availableGeometry());
        return monitors;
    };
    // The title menu of a toolbar is our own: X11 has no window menu to extend.
    ShowToolTitleMenu = [](TExPopupMenu* popup, QPoint at) {
        QMenu menu;
        menu.setObjectName(QStringLiteral("ToolTitleMenu"));
        for (int id : popup->ToolTitleMenuOrder()) {
            // Ids up to ttSepApps stand for separators and have no title slot, so they must not
            // reach the text and state getters, which throw for them.
            if (id <= vdkpopup::ttSepApps) {
                menu.addSeparator();
                continue;
            }
            QAction* action = menu.addAction(popup->ToolTitleMenuText(id));
            action->setData(id);
            action->setEnabled(popup->ToolTitleMenuEnabled(id));
            // An entry is made checkable just while it is checked; the others stay plain commands.
            action->setCheckable(popup->ToolTitleMenuChecked(id));
            action->setChecked(popup->ToolTitleMenuChecked(id));
        }
        // The call blocks until the menu closes. A dismissed menu gives a null action, reported as
        // 0.
        QAction* chosen = menu.exec(at);
        return chosen ? chosen->data().toInt() : 0;
    };
}

TExPopupMenu::~TExPopupMenu()
{
    // PopupModal may still be waiting further up the stack; ending its loop lets it return, and
    // its guarded pointer tells it that the popup is gone.
    if (fModalLoop)
        static_cast<QEventLoop*>(fModalLoop.data())->quit();
    // An open menu is still in the shared count, a toolbar is not, so just the first is taken out.
    if (fPopupVisible && !fToolbarMode)
        PopupSettings().OpenPopupCount = std::max(0, PopupSettings().OpenPopupCount - 1);
    // The members are cleared before the tree is deleted, so a call coming back from an item under
    // destruction meets a null root instead of one half destroyed.
    TExMenuItem* root = fRoot;
    fRoot = nullptr;
    fCurrentMenu = fSelectedItem = fClickedItem = nullptr;
    delete root;
}

QFont TExPopupMenu::GetSystemMenuFont()
{
    if (qApp)
        return QApplication::font("QMenu");
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

// Picks the hotkey by the row's position in its menu. With three hotkeys, position 2 shows the
// third and position 3 shows nothing; a negative position shows the first. Static rows, separators
// and the sole row of a menu get none.
QString TExPopupMenu::StaticHotkeyText(const TExMenuItem* item, int column) const
{
    if (!item || IsSeparatorItem(item) || fStaticHotkeys.isEmpty() || item->IsStatic()
        || column != StaticHotkeyPosition || !item->ParentMenu() || item->ParentMenu()->ChildCount() <= 1)
        return {};
    const int position = item->CurrentPosition();
    if (position < 0)
        return vdk::HotkeyToText(fStaticHotkeys.first());
    return position < fStaticHotkeys.size() ? vdk::HotkeyToText(fStaticHotkeys.at(position)) : QString();
}

TColor TExPopupMenu::TextColor(int column) const
{
    return ValidColumn(column) ? fTextColors[column] : vdkcolor::clBtnText;
}

TColor TExPopupMenu::HighlightTextColor(int column) const
{
    return ValidColumn(column) ? fHighlightTextColors[column] : vdkcolor::clHighlightText;
}

TColor TExPopupMenu::BackgroundColor(int column) const
{
    return ValidColumn(column) ? fBackgroundColors[column] : vdkcolor::clMenu;
}

TColor TExPopupMenu::HighlightColor(int column) const
{
    return ValidColumn(column) ? fHighlightColors[column] : vdkcolor::clMenuHighlight;
}

namespace {
// Slot 4 mirrors the column chosen as cap index: with index 1, storing a colour for column 1 also
// writes slot 4, while storing one for column 2 leaves slot 4 alone. An invalid column changes
// nothing.
void StoreColor(std::array<TColor, 5>& colors, int column, int capIndex, TColor color)
{
    if (!ValidColumn(column))
        return;
    colors[column] = color;
    if (column == capIndex)
        colors[4] = color;
}
} // namespace

void TExPopupMenu::SetTextColor(int column, TColor color) { StoreColor(fTextColors, column, fCapIndex, color); }
void TExPopupMenu::SetHighlightTextColor(int column, TColor color)
{
    StoreColor(fHighlightTextColors, column, fCapIndex, color);
}
void TExPopupMenu::SetBackgroundColor(int column, TColor color)
{
    StoreColor(fBackgroundColors, column, fCapIndex, color);
}
void TExPopupMenu::SetHighlightColor(int column, TColor color)
{
    StoreColor(fHighlightColors, column, fCapIndex, color);
}

// Values outside 0 to 3 are ignored. Colours already stored are not copied to slot 4 here; the new
// index counts from the next colour set.
void TExPopupMenu::SetCapIndex(int value)
{
    if (value >= 0 && value <= 3)
        fCapIndex = value;
}

void TExPopupMenu::ChildCountChanged(TExMenuItem* level)
{
    if (TExPopupLevel* l = LevelOf(level))
        l->UpdateQuickSearchEligibility();
}

// Gives null for a null item and for an item that has no level yet, so callers can chain it along
// the open sublevels and stop at null.
TExPopupLevel* TExPopupMenu::LevelOf(const TExMenuItem* item) const
{
    if (!item)
        return nullptr;
    auto* level = dynamic_cast<TExPopupLevel*>(item->LevelWindow());
    return level;
}

TExPopupLevel* TExPopupMenu::EnsureLevel(TExMenuItem* item)
{
    if (TExPopupLevel* level = LevelOf(item))
        return level;
    auto level = std::make_unique<TExPopupLevel>(this, item);
    // The plain pointer is taken before the move, because the item owns the level from then on.
    TExPopupLevel* raw = level.get();
    item->SetLevelWindow(std::move(level));
    return raw;
}

QRect TExPopupMenu::DesktopRect() const
{
    return vdkpopup::DesktopRect(Monitors ? Monitors() : QList<QRect>());
}

vdkpopup::TPlacementContext TExPopupMenu::PlacementContext() const
{
    vdkpopup::TPlacementContext ctx;
    const QList<QRect> monitors = Monitors ? Monitors() : QList<QRect>();
    // The monitor is picked from the stored popup position, which therefore has to be set before a
    // level is placed.
    ctx.monitor = vdkpopup::PickMonitor(monitors, fPopupPosition);
    // With no monitor to pick, a fixed area keeps the placement arithmetic away from an empty
    // rectangle.
    if (ctx.monitor.isEmpty())
        ctx.monitor = QRect(0, 0, 1024, 768);
    ctx.useRect = UseNoOverlapRect();
    ctx.noOverlap = fNoOverlapRect;
    ctx.positionMode = fPopupPositionMode;
    // A toolbar ignores the height limit set for menus and leaves 80 pixels of the monitor free:
    // 1080 allows 1000.
    ctx.maxHeight = fToolbarMode ? ctx.monitor.height() - 80 : fMaxHeight;
    return ctx;
}

// The given width is replaced by that of the whole desktop, the left edge is kept. On a desktop
// 1920 wide, a rectangle 50 wide at x 100 is stored as 1920 wide at x 100.
void TExPopupMenu::SetNoOverlapRect(const QRect& rect)
{
    const int desktopWidth = DesktopRect().width();
    fNoOverlapRect = QRect(rect.x(), rect.y(), desktopWidth, rect.height());
}

// The font lasts until the next Popup or PopupModal, which put the system menu font back unless
// CustomFont is set.
void TExPopupMenu::SetTextFont(const QFont& font)
{
    fTextFont = font;
    if (fRoot)
        fRoot->UpdateWidths();
}

void TExPopupMenu::SetSubPopupDelay(int ms)
{
    fSubPopupDelay = ms;
}

void TExPopupMenu::SetHintDelay(int ms)
{
    fHintDelay = ms;
}

void TExPopupMenu::UpdateInfoPanel()
{
    if (TExPopupLevel* root = LevelOf(fRoot))
        root->UpdateInfo();
}

void TExPopupMenu::SetInfoMessage(const QString& text)
{
    fInfoMessage = text;
    UpdateInfoPanel();
}

void TExPopupMenu::SetShowInfo(bool value)
{
    if (fShowInfo == value)
        return;
    fShowInfo = value;
    UpdateInfoPanel();
}

void TExPopupMenu::SetShowAddStr(bool value)
{
    if (fShowAddStr == value)
        return;
    fShowAddStr = value;
    UpdateInfoPanel();
    if (fRoot)
        fRoot->UpdateWidths();
}

void TExPopupMenu::SetInfoBackground(TColor value)
{
    fInfoBackground = value;
    UpdateInfoPanel();
}

void TExPopupMenu::SetInfoTextColor(TColor value)
{
    fInfoTextColor = value;
    UpdateInfoPanel();
}

void TExPopupMenu::SetImageList(const QList<QPixmap>& images)
{
    fImages = images;
    if (fRoot)
        fRoot->RedrawAll();
}

void TExPopupMenu::SetQuickSearchCount(int value)
{
    fQuickSearchCount = value;
    std::function<void(TExMenuItem*)> walk = [&](TExMenuItem* level) {
        // A level without children ends this branch of the walk; the others are visited whether or
        // not they are open, as long as they have a level object.
        if (level->ChildCount() == 0)
            return;
        if (TExPopupLevel* l = LevelOf(level))
            l->UpdateQuickSearchEligibility();
        for (TExMenuItem* c = level->FirstChildMenu(); c; c = c->NextMenu())
            walk(c);
    };
    if (fRoot)
        walk(fRoot);
}

void TExPopupMenu::SetQuickSearchOptions(bool mustStart, bool caseSensitive, bool recursive, bool menuText,
                                         bool extended, bool extMustStart)
{
    QuickSearchMustStart = mustStart;
    QuickSearchCase = caseSensitive;
    QuickSearchRecursive = recursive;
    QuickSearchMenuText = menuText;
    QuickSeachExtended = extended;
    QuickSearchExtMustStart = extMustStart;
    ReapplyQuickSearch();
}

// Runs the typed searches again with the present options, for shown levels that have a search
// text.
void TExPopupMenu::ReapplyQuickSearch()
{
    if (!fRoot)
        return;
    auto reapply = [](TExPopupLevel* level) {
        if (level && level->IsShown() && !level->QuickSearchText().isEmpty())
            level->ApplyQuickSearch(level->QuickSearchText());
    };
    TExPopupLevel* root = LevelOf(fRoot);
    reapply(root);
    // A recursive search at the root covers the tree below it, so searches in the open sublevels
    // are not run again.
    if (QuickSearchRecursive && root && !root->QuickSearchText().isEmpty())
        return;
    // The chain is read after the root's search has run, as new rows there may change which
    // sublevel is open.
    for (TExPopupLevel* l = root ? LevelOf(root->OpenSublevel()) : nullptr; l; l = LevelOf(l->OpenSublevel()))
        reapply(l);
}

bool TExPopupMenu::QuickSearchActive() const
{
    for (TExPopupLevel* l = LevelOf(fRoot); l; l = LevelOf(l->OpenSublevel()))
        if (!l->QuickSearchText().isEmpty())
            return true;
    return false;
}

void TExPopupMenu::SetCurrentMenu(TExMenuItem* item)
{
    fCurrentMenu = item;
    // Entering a level cancels a pending hide; passing null leaves the timer as it is.
    if (item)
        fHideTimer.stop();
    if (OnMenuChange)
        OnMenuChange(this, item);
}

void TExPopupMenu::SetSelectedItem(TExMenuItem* item)
{
    fSelectedItem = item;
    if (item)
        fHideTimer.stop();
    if (OnSelectionChange)
        OnSelectionChange(this, item);
}

void TExPopupMenu::StartHideTimer()
{
    // Starting a running timer begins the interval anew, so repeated calls push the hide back.
    if (fPopupVisible)
        fHideTimer.start();
}

// An explicit Keyboard setting wins, even for a toolbar. Under Auto a toolbar not shown modally
// leaves the keyboard alone, and show mode 1 does so unless the call is modal.
bool TExPopupMenu::TakesKeyboard() const
{
    switch (Keyboard) {
    case TKeyboard::Grab: return true;
    case TKeyboard::FromHook: return false;
    case TKeyboard::Auto: break;
    }
    // A toolbar stays on the desktop while the user types elsewhere.
    if (fToolbarMode && !fModal)
        return false;
    return fModal || fPopupShowMode != 1;
}

void TExPopupMenu::SetToolbarMode(bool value)
{
    if (fToolbarMode == value || !fRoot)
        return;
    fToolbarMode = value;
    if (fPopupVisible) {
        // A toolbar does not count among the open menus.
        int& open = PopupSettings().OpenPopupCount;
        open = value ? std::max(0, open - 1) : open + 1;
    }
    if (TExPopupLevel* root = LevelOf(fRoot); root && root->Form()) {
        // The mode is already switched here, and a toolbar must not go on holding the pointer and
        // keys the menu had grabbed.
        if (value)
            root->Form()->ReleaseInput();
        // Caption strip and height limit both depend on the mode, so the window has to be laid out
        // again.
        root->Relayout();
    }
}

namespace {

// Turns a title menu id into a zero-based slot. An id outside the range throws, so the getters and
// setters below throw too, whereas ToolTitleCommand just returns false.
size_t TitleSlot(int index)
{
    if (index < vdkpopup::ToolTitleFirst || index > vdkpopup::ToolTitleLast)
        throw EVdkError(QStringLiteral("Title menu index out of range: %1").arg(index));
    return size_t(index - vdkpopup::ToolTitleFirst);
}

} // namespace

QString TExPopupMenu::ToolTitleMenuText(int index) const { return fToolTitle[TitleSlot(index)].text; }
bool TExPopupMenu::ToolTitleMenuEnabled(int index) const { return fToolTitle[TitleSlot(index)].enabled; }
bool TExPopupMenu::ToolTitleMenuChecked(int index) const { return fToolTitle[TitleSlot(index)].checked; }
bool TExPopupMenu::ToolTitleMenuVisible(int index) const { return fToolTitle[TitleSlot(index)].visible; }
void TExPopupMenu::SetToolTitleMenuText(int index, const QString& text) { fToolTitle[TitleSlot(index)].text = text; }
void TExPopupMenu::SetToolTitleMenuEnabled(int index, bool value) { fToolTitle[TitleSlot(index)].enabled = value; }
void TExPopupMenu::SetToolTitleMenuChecked(int index, bool value) { fToolTitle[TitleSlot(index)].checked = value; }
void TExPopupMenu::SetToolTitleMenuVisible(int index, bool value) { fToolTitle[TitleSlot(index)].visible = value; }

QList<int> TExPopupMenu::ToolTitleMenuOrder() const
{
    TExPopupLevel* root = LevelOf(fRoot);
    return vdkpopup::ToolTitleMenuOrder(fToolTitle, root && !root->QuickSearchText().isEmpty());
}

// True means that the id lies in the title menu's range, not that something happened: an event
// without a handler still gives true.
bool TExPopupMenu::ToolTitleCommand(int id)
{
    using namespace vdkpopup;
    if (id < ToolTitleFirst || id > ToolTitleLast)
        return false;
    const auto fire = [this](const std::function<void(TExPopupMenu*)>& event) {
        if (event)
            event(this);
    };
    switch (id) {
    case ttRevert:
        fMaxCaptionLength = DefaultMaxCaptionLength;
        MaxItems = DefaultMaxItems;
        // The layout comes before the event, so the handler finds the toolbar with its default
        // limits applied.
        if (TExPopupLevel* root = LevelOf(fRoot))
            root->LayoutFromTop();
        if (OnToolbarMove)
            OnToolbarMove(fRoot);
        break;
    case ttCollapse:
        if (fRoot)
            fRoot->SetCollapsed(!fRoot->Collapsed());
        break;
    case ttShowInApp:
        fire(OnShowInAppMenuClick);
        break;
    case ttHideInApp:
        fire(OnHideInAppMenuClick);
        break;
    case ttEditApps:
        fire(OnEditAppsMenuClick);
        break;
    case ttEdit:
        fire(OnEditMenuClick);
        break;
    case ttResetSearch:
        if (TExPopupLevel* root = LevelOf(fRoot))
            root->ResetQuickSearch();
        break;
    default:
        break;
    }
    return true;
}

void TExPopupMenu::ToolbarCloseRequest(bool sessionEnding)
{
    bool canClose = true;
    // The handler refuses by clearing the flag it gets by reference. When the session ends it is
    // not asked, since the close cannot be put off.
    if (!sessionEnding && OnToolbarCanClose)
        OnToolbarCanClose(fRoot, canClose);
    // Reason 2 is subject to neither HideOnDeactivate nor HideOnSelect, so an agreed close does
    // hide the window.
    if (canClose)
        Hide(2);
}

void TExPopupMenu::EndMove(bool byUser, bool resized)
{
    TExPopupLevel* root = LevelOf(fRoot);
    if (!root || !root->Form())
        return;
    // An open submenu was placed for the old position and would be left behind.
    root->CloseSublevel();
    fPopupPosition = root->Form()->geometry().topLeft();
    // After a resize the window is no longer kept clear of the rectangle it was first placed
    // around.
    if (resized)
        fUseNoOverlapRect = false;
    // A toolbar reports each end of a move or resize; a menu reports just a plain move made by the
    // user.
    if (fToolbarMode) {
        if (OnToolbarMove)
            OnToolbarMove(fRoot);
    } else if (byUser && !resized && OnPopupMove) {
        OnPopupMove(this);
    }
}

// Clears what the popup remembers of an item and its descendants. It must run while the item is
// still linked to its parent, because the subtree test and the fallback both follow that link.
void TExPopupMenu::ForgetItem(const TExMenuItem* item)
{
    if (!item)
        return;
    // The current menu falls back to the parent, so keys still have a level to go to; the
    // selection and the click have no such substitute and become null.
    if (fCurrentMenu && IsInSubtree(fCurrentMenu, item))
        fCurrentMenu = item->ParentMenu();
    if (fSelectedItem && IsInSubtree(fSelectedItem, item))
        fSelectedItem = nullptr;
    if (fClickedItem && IsInSubtree(fClickedItem, item))
        fClickedItem = nullptr;
}

// Passes the call to the root's direct children, not to the root itself. EndUpdate walks the same
// list, so children added or removed in between would leave the calls unbalanced.
void TExPopupMenu::BeginUpdate()
{
    for (TExMenuItem* c = fRoot ? fRoot->FirstChildMenu() : nullptr; c; c = c->NextMenu())
        c->BeginUpdate();
}

void TExPopupMenu::EndUpdate()
{
    for (TExMenuItem* c = fRoot ? fRoot->FirstChildMenu() : nullptr; c; c = c->NextMenu())
        c->EndUpdate();
}

// Also reaches closed submenus, since a level object keeps its search while its window is hidden.
void TExPopupMenu::ResetAllFilters()
{
    std::function<void(TExMenuItem*)> walk = [&](TExMenuItem* level) {
        if (TExPopupLevel* l = LevelOf(level))
            l->ResetQuickSearch();
        for (TExMenuItem* c = level->FirstChildMenu(); c; c = c->NextMenu())
            if (c->ChildCount() > 0)
                walk(c);
    };
    if (fRoot)
        walk(fRoot);
}

// The order of adding is the order of rows: the first key belongs to position 0. The longest text
// length is kept alongside and goes back to 0 when the list is cleared.
void TExPopupMenu::AddStaticHotkey(TExShortcut key)
{
    fStaticHotkeys.append(key);
    fStaticHotkeyLength = std::max(fStaticHotkeyLength, static_cast<int>(vdk::HotkeyToText(key).size()));
}

void TExPopupMenu::ClearStaticHotkeys()
{
    fStaticHotkeys.clear();
    fStaticHotkeyLength = 0;
}

// Gives -1 for a key that is not in the list.
int TExPopupMenu::StaticHotkeyIndex(TExShortcut key) const
{
    return static_cast<int>(fStaticHotkeys.indexOf(key));
}

// The source menu is deleted at the end, so the caller must not use it again; null or identical
// menus leave everything as it was.
void TExPopupMenu::MoveItems(TExMenuItem* fromMenu, TExMenuItem* toMenu)
{
    if (!fromMenu || !toMenu || fromMenu == toMenu)
        return;
    fromMenu->MoveChildrenTo(toMenu);
    // A negative count switches this rule off. With a count of 10, a menu of 4 rows that receives
    // 7 has 11 and gets quick search.
    if (fQuickSearchCount >= 0 && toMenu->ChildCount() >= fQuickSearchCount)
        toMenu->QuickSearchEnabled = true;
    delete fromMenu;
}

void TExPopupMenu::HideHint()
{
    if (TExPopupLevel* level = CurrentLevel())
        level->CancelDelayedActions();
}

void TExPopupMenu::CancelDelayedActions()
{
    if (TExPopupLevel* level = CurrentLevel())
        level->CancelDelayedActions();
}

void TExPopupMenu::DoKey(quint16 vk, Qt::KeyboardModifiers shift)
{
    if (TExPopupLevel* level = CurrentLevel())
        level->DoKey(vk, shift);
}

bool TExPopupMenu::DoChar(QChar ch)
{
    TExPopupLevel* level = CurrentLevel();
    return level ? level->DoChar(ch) : false;
}

bool TExPopupMenu::ShowRoot(int x, int y, TPopupShowMode mode, bool modal, bool hold)
{
    const QList<QRect> monitors = Monitors ? Monitors() : QList<QRect>();
    const QRect desktop = vdkpopup::DesktopRect(monitors);
    // The first monitor is the primary one.
    const QRect primary = monitors.isEmpty() ? QRect() : monitors.first();
    QPoint position(x, y);
    // Mode 4 ignores the given point. A fixed point outside the desktop, such as x 5000 on one
    // 1920 wide, is replaced by the primary monitor's corner.
    if (fPopupPositionMode == 4)
        position = desktop.contains(QPoint(PopupFixedX, PopupFixedY)) ? QPoint(PopupFixedX, PopupFixedY)
                                                                       : primary.topLeft();
    // A toolbar may be given a place on a monitor that is no longer there; without this it would
    // open where the user cannot reach it.
    if (fToolbarMode && !modal && !desktop.contains(position))
        position = primary.topLeft();
    // These fields are set before Show, because PlacementContext reads the position and
    // TakesKeyboard, asked below, reads the mode and the modal flag.
    fPopupPosition = position;
    fPopupShowMode = mode;
    fModal = modal;
    fClickedItem = nullptr;
    TExPopupLevel* root = EnsureLevel(fRoot);
    root->Plan(position);
    using TAppear = TExPopupLevel::TAppear;
    return root->Show(!hold ? TAppear::Now : TakesKeyboard() ? TAppear::OutOfSight : TAppear::HeldBack);
}

void TExPopupMenu::Popup(int x, int y, quintptr, TPopupShowMode mode)
{
    if (!fRoot)
        return;
    fRoot->Direction = true;
    if (!CustomFont)
        fTextFont = GetSystemMenuFont();
    // The open menu is closed first, which takes it out of the shared count before the new one is
    // added.
    if (fPopupVisible)
        Hide(3);
    if (OnBeforePopup)
        OnBeforePopup(this);
    if (!fToolbarMode)
        ++PopupSettings().OpenPopupCount;
    const bool hold = HoldWindow && !fToolbarMode;
    // Cleared before showing, or RevealWindow would take the new window for one already revealed.
    fRevealed = false;
    // A root with nothing to show opens no window but counts as open until hidden.
    ShowRoot(x, y, mode, false, hold);
    fPopupVisible = true;
    SetCurrentMenu(fRoot);
    // The timer is the fallback that reveals a held window when nobody calls RevealWindow in time.
    if (hold)
        fRevealTimer.start();
    if (OnPopup)
        OnPopup(this);
    // The level is looked up again and visibility tested again, since the OnPopup handler may have
    // hidden the menu.
    TExPopupLevel* root = LevelOf(fRoot);
    if (fPopupVisible && root && root->Form() && TakesKeyboard()) {
        fInputTaken = true;
        // When a hook delivers the keys, the window grabs the pointer alone.
        root->Form()->GrabInput(!KeysFromHook);
    }
    // A window that is not held back counts as revealed at once, so OnReveal fires for it too. If
    // the menu was hidden meanwhile, the call does nothing.
    if (!root || !root->Concealed())
        RevealWindow();
}

void TExPopupMenu::TakeKeyboardItself()
{
    if (!KeysFromHook)
        return;
    KeysFromHook = false;
    // Before Popup's own grab, that grab takes the keyboard as well.
    if (TExPopupLevel* root = LevelOf(fRoot); fInputTaken && fPopupVisible && root && root->Form())
        root->Form()->GrabInput(true);
}

// Tries the key as a command first and as typed text second, so a key the level handles is not
// also added to the search.
void TExPopupMenu::KeyPress(quint16 vk, Qt::KeyboardModifiers mods, const QString& text)
{
    // Backspace goes straight to the character path as code 8 and skips KeyDown.
    if (vk == vdk::VK_BACK) {
        DoChar(QChar(8));
        return;
    }
    if (vk != 0) {
        TExPopupLevel* level = CurrentLevel();
        if (level && level->KeyDown(vk, mods))
            return;
    }
    // Control characters are dropped: Ctrl+A may arrive as text with code 1, below 32. Just the
    // first character of the text is used.
    if (!text.isEmpty() && text.at(0).unicode() >= 32)
        DoChar(text.at(0));
}

void TExPopupMenu::RevealWindow()
{
    fRevealTimer.stop();
    if (!fPopupVisible || fRevealed)
        return;
    // Set before the calls below, so that the timer, a second caller or a handler calling back
    // cannot reveal the same popup twice.
    fRevealed = true;
    if (TExPopupLevel* root = LevelOf(fRoot))
        root->Reveal();
    if (OnReveal)
        OnReveal(this);
}

// Shows the menu and runs a local event loop until a row is clicked or the menu is hidden; returns
// the clicked item or null. A call while another is waiting returns null at once.
TExMenuItem* TExPopupMenu::PopupModal(int x, int y, quintptr, TPopupShowMode mode)
{
    if (!fRoot || fModalLoop)
        return nullptr;
    fRoot->Direction = true;
    if (!CustomFont)
        fTextFont = GetSystemMenuFont();
    if (fPopupVisible)
        Hide(3);
    // The count and the visible flag are touched after success, so this early exit has just the
    // modal flag to undo.
    if (!ShowRoot(x, y, mode, true)) {
        // Nothing to choose from: the caller gets "nothing chosen" at once.
        fModal = false;
        return nullptr;
    }
    if (!fToolbarMode)
        ++PopupSettings().OpenPopupCount;
    fPopupVisible = true;
    // A modal menu is not held back, so a later RevealWindow has nothing to do.
    fRevealed = true;
    SetCurrentMenu(fRoot);
    TExPopupLevel* root = LevelOf(fRoot);
    if (root && root->Form())
        root->Form()->GrabInput();
    if (root)
        root->Select(fRoot->FirstChildMenu(), false, false, false);

    // Handlers run inside the loop and may delete this popup; the guarded pointer is tested before
    // a member is touched again.
    QPointer<TExPopupMenu> self(this);
    QEventLoop loop;
    fModalLoop = &loop;
    // A click or hide that came before the loop started had no loop to quit, and waiting now would
    // not end.
    if (fPopupVisible && !fClickedItem)
        loop.exec();
    if (!self)
        return nullptr;
    fModalLoop = nullptr;
    // Read before Hide, whose handlers could change the clicked item.
    TExMenuItem* chosen = fClickedItem;
    // The popup ends with the call, also when executing a row does not hide it.
    if (fPopupVisible)
        Hide(-1);
    fModal = false;
    return chosen;
}

void TExPopupMenu::SetClickedItem(TExMenuItem* item)
{
    fClickedItem = item;
    // Null just clears the click; a real item also ends the modal wait.
    if (fModalLoop && item)
        static_cast<QEventLoop*>(fModalLoop.data())->quit();
}

void TExPopupMenu::Hide(THideReason reason)
{
    if (!fPopupVisible || !fRoot)
        return;
    // Reasons 0 and 1 hide if their option allows it, others such as -1, 2 and 3 do so regardless.
    const bool hides = (reason == 0 && HideOnDeactivate) || (reason == 1 && HideOnSelect)
                       || (reason != 0 && reason != 1);
    TExPopupLevel* root = LevelOf(fRoot);
    // When the option forbids hiding, the menu folds back to its root level with nothing selected
    // and stays open.
    if (!hides) {
        if (root)
            root->CloseSublevel();
        SetCurrentMenu(fRoot);
        SetSelectedItem(nullptr);
        return;
    }
    if (!fToolbarMode)
        PopupSettings().OpenPopupCount = std::max(0, PopupSettings().OpenPopupCount - 1);
    // Cleared ahead of the calls below, so a handler that calls Hide again returns at the top and
    // the shared count drops once.
    fPopupVisible = false;
    fRevealed = false;
    fInputTaken = false;
    fRevealTimer.stop();
    fHideTimer.stop();
    if (root)
        root->Hide();
    SetCurrentMenu(nullptr);
    SetSelectedItem(nullptr);
    if (fModalLoop)
        static_cast<QEventLoop*>(fModalLoop.data())->quit();
    // Comes last, when the window, timers and selection are already cleaned up.
    if (OnHide)
        OnHide(this, reason);
}

// Takes a pointer event in screen coordinates and hands it to the topmost open level under it,
// because a grab sends events to one window wherever the pointer is.
void TExPopupMenu::RouteMouse(int type, const QPoint& global, Qt::MouseButton button, Qt::MouseButtons,
                              Qt::KeyboardModifiers mods)
{
    QList<TExPopupLevel*> levels;
    for (TExPopupLevel* l = LevelOf(fRoot); l && l->IsShown(); l = LevelOf(l->OpenSublevel()))
        levels.append(l);
    // The deepest level lies on top.
    for (auto it = levels.crbegin(); it != levels.crend(); ++it) {
        TExPopupLevel* level = *it;
        if (!level->Form() || !level->Form()->geometry().contains(global))
            continue;
        // Window at (300, 200), pointer at (310, 225): the level gets (10, 25).
        const QPoint local = global - level->Form()->geometry().topLeft();
        if (type == QEvent::MouseMove)
            level->MouseMove(local);
        else if (type == QEvent::MouseButtonPress)
            level->MousePress(local, button, mods);
        else if (type == QEvent::MouseButtonRelease)
            level->MouseRelease(local, global, button, mods);
        // One level gets the event. The collected list is not used afterwards, as a press or
        // release may have closed some of its levels.
        return;
    }
    // A press outside every level of a menu that holds the pointer: the user went
    // elsewhere. The menu closes even where losing the focus leaves it open (the
    // popup at the caret), or its grab would leave the user nothing to reach.
    if (type == QEvent::MouseButtonPress && TakesKeyboard())
        Hide(HideOnDeactivate ? 0 : 2);
}

void TExPopupMenu::RouteWheel(const QPoint& global, int angleDelta)
{
    // With the pointer outside the open windows, the wheel scrolls the current level.
    TExPopupLevel* target = CurrentLevel();
    for (TExPopupLevel* l = LevelOf(fRoot); l && l->IsShown(); l = LevelOf(l->OpenSublevel()))
        if (l->Form() && l->Form()->geometry().contains(global))
            target = l; // the deepest lies on top
    if (target)
        target->Wheel(angleDelta);
}
