/*
 * Runs one open level of a popup menu: its window, its rows, its selection and the input that
 * changes them. TExForm is a bare window that hands its events on, mostly through the popup,
 * because the window holding the grab also receives input meant for other levels. TExPopupLevel
 * keeps a snapshot of rows and heights made by Layout; painting, hit tests and selection index
 * into it, so a change of the model needs a new layout. SelectRow leads to SubmenuStep, at once or
 * after a delay, where a submenu opens or a hint is scheduled. Hide drops window and snapshot, and
 * later calls check for that.
 */
#include "controls/ExPopupLevel.h"

#include "controls/ExPopupMenu.h"
#include "controls/ExPopupSettings.h"
#include "core/HotkeyCode.h"
#include "core/VirtualKeys.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QHash>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>
#include <QPainter>
#include <algorithm>

using namespace vdkpopup;

namespace {

// The offscreen platform of the tests has no stacking order and no grabs.
bool HasWindowSystem()
{
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

void Raise(QWidget* form)
{
    if (form && HasWindowSystem())
        form->raise();
}

// Far outside every screen (X coordinates are 16 bits).
const QPoint OutOfSight(-30000, -30000);

} // namespace

void TExForm::GrabInput(bool keyboard)
{
    if (!HasWindowSystem())
        return;
    // The routing of Qt's key and mouse events to this window...
    if (keyboard)
        grabKeyboard();
    grabMouse();
    // ...and the server's grab, which fails until the window is viewable, and
    // while another client holds the keyboard (the hook, as long as the user
    // holds the hotkey that opened the menu). Tried often: the menu may wait
    // out of sight for it.
    auto* retry = new QTimer(this);
    // At 3 ms a try, the limit of 330 tries below gives the other client about one second (330 x 3
    // = 990 ms) before the grab is given up.
    retry->setInterval(3);
    // With the keyboard another client's, only the pointer is grabbed, and the
    // window appears once that client holds the keyboard (the menu's owner says).
    auto attempt = [this, retry, keyboard, tries = 0]() mutable {
        QWindow* window = windowHandle();
        // With the keyboard wanted, the pointer is not tried until the keyboard grab has
        // succeeded. If either fails, fGrabbed stays false and the next tick tries the pair again
        // from the start.
        fGrabbed = window && (!keyboard || window->setKeyboardGrabEnabled(true)) && window->setMouseGrabEnabled(true);
        // Qt's own record of the grabber tells whether the grab is still wanted: after
        // ReleaseInput, or once another window has taken over, it is no longer this window and the
        // retries end.
        const QWidget* grabber = keyboard ? QWidget::keyboardGrabber() : QWidget::mouseGrabber();
        if (fGrabbed || ++tries > 330 || grabber != this)
            retry->deleteLater();
        else if (!retry->isActive())
            retry->start();
        if (fGrabbed && keyboard && fPopup)
            fPopup->RevealWindow();
    };
    // connect stores a copy of the lambda, so the timer counts its own tries; the direct call
    // below is an extra one that often makes the timer unnecessary.
    connect(retry, &QTimer::timeout, this, attempt);
    attempt();
}

// Besides ending the grabs this makes Qt's grabber something other than this window, which is the
// condition that ends a retry timer still running from GrabInput.
void TExForm::ReleaseInput()
{
    fGrabbed = false;
    releaseKeyboard();
    releaseMouse();
}

// The window never takes the focus, so keys reach it through the keyboard grab alone. It also
// bypasses the window manager, which means nobody else places, frames or stacks it: the level sets
// its geometry and raises it. Mouse tracking is needed because rows are selected by hovering, with
// no button down.
TExForm::TExForm(TExPopupLevel* level, TExPopupMenu* popup)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                           | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint)
    , fLevel(level)
    , fPopup(popup)
{
    setObjectName(QStringLiteral("ExForm"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11NetWmWindowTypePopupMenu);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setMinimumWidth(100);
}

void TExForm::paintEvent(QPaintEvent*)
{
    if (!fLevel)
        return;
    QPainter painter(this);
    fLevel->Paint(painter);
}

void TExForm::mouseMoveEvent(QMouseEvent* event)
{
    // A move, resize or drag follows the pointer outside the window too.
    if (fLevel && fLevel->Tracking()) {
        fLevel->TrackMove(event->globalPosition().toPoint());
        return;
    }
    if (fPopup)
        fPopup->RouteMouse(QEvent::MouseMove, event->globalPosition().toPoint(), event->button(), event->buttons(),
                           event->modifiers());
}

// The point is passed on in global coordinates, because under a grab the press may lie over the
// window of another level, where this window's own coordinates mean nothing.
void TExForm::mousePressEvent(QMouseEvent* event)
{
    if (fPopup)
        fPopup->RouteMouse(QEvent::MouseButtonPress, event->globalPosition().toPoint(), event->button(),
                           event->buttons(), event->modifiers());
}

void TExForm::mouseReleaseEvent(QMouseEvent* event)
{
    if (fLevel && fLevel->Tracking()) {
        fLevel->TrackRelease(event->globalPosition().toPoint());
        return;
    }
    if (fPopup)
        fPopup->RouteMouse(QEvent::MouseButtonRelease, event->globalPosition().toPoint(), event->button(),
                           event->buttons(), event->modifiers());
}

// Qt sends this in place of the second press. As it is not passed on as a press, a quick second
// click on a row starts no drag and no scrolling; its release still arrives through
// mouseReleaseEvent.
void TExForm::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (fLevel)
        fLevel->MouseDoubleClick(event->position().toPoint());
}

void TExForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (fPopup && fPopup->DragDropEnabled && (event->mimeData()->hasUrls() || event->mimeData()->hasText()))
        event->acceptProposedAction();
}

void TExForm::dragMoveEvent(QDragMoveEvent* event)
{
    // The row under the pointer is selected, so folders open as the drag rests on them.
    if (fLevel)
        fLevel->MouseMove(event->position().toPoint());
    event->acceptProposedAction();
}

void TExForm::dropEvent(QDropEvent* event)
{
    if (!fLevel)
        return;
    // The action travels by reference: Drop may change it, and sets it to IgnoreAction when the
    // popup has no drop handler. What comes back is what the source of the drag is told.
    Qt::DropAction effect = event->proposedAction();
    fLevel->Drop(event->position().toPoint(), event->mimeData(), event->modifiers(), effect);
    event->setDropAction(effect);
    event->accept();
}

void TExForm::wheelEvent(QWheelEvent* event)
{
    // The window holding the grab gets every turn, wherever the pointer is.
    if (fPopup)
        fPopup->RouteWheel(event->globalPosition().toPoint(), event->angleDelta().y());
    else if (fLevel)
        fLevel->Wheel(event->angleDelta().y());
    event->accept();
}

void TExForm::leaveEvent(QEvent*)
{
    if (fLevel)
        fLevel->MouseLeave();
}

void TExForm::keyPressEvent(QKeyEvent* event)
{
    // The keyboard goes to the level that has it, whichever window holds the grab.
    if (!fPopup)
        return;
    // Only the four real modifiers are kept. Qt also flags keys of the numeric pad, and with that
    // flag left in, the same key would compare differently depending on where it was pressed.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier
                                                            | Qt::AltModifier | Qt::MetaModifier);
    fPopup->KeyPress(vdk::VkFromQtKey(event->key()), mods, event->text());
}

// No window is made here; Show does that. The submenu, hint and quick-search timers fire once per
// start, while the scroll timer repeats until it is stopped. The quick-search timer is restarted
// by each accepted character, so fast typing ends in a single layout 100 ms after the last one.
TExPopupLevel::TExPopupLevel(TExPopupMenu* popup, TExMenuItem* item)
    : fPopup(popup)
    , fItem(item)
{
    fSubTimer.setSingleShot(true);
    fHintTimer.setSingleShot(true);
    fQsTimer.setSingleShot(true);
    fQsTimer.setInterval(100);
    connect(&fSubTimer, &QTimer::timeout, this, &TExPopupLevel::SubmenuStep);
    connect(&fHintTimer, &QTimer::timeout, this, &TExPopupLevel::HintStep);
    connect(&fQsTimer, &QTimer::timeout, this, &TExPopupLevel::QuickSearchStep);
    connect(&fScrollTimer, &QTimer::timeout, this, &TExPopupLevel::ScrollStep);
}

TExPopupLevel::~TExPopupLevel()
{
    fClosing = true;
    if (fPopup)
        fPopup->ForgetItem(fItem);
    // The two hint labels have no parent widget, so nothing else deletes them. The form is deleted
    // later instead of at once, because one of its own event handlers may be what led here.
    delete fHint;
    delete fResizeHint;
    if (fForm) {
        fForm->hide();
        fForm->deleteLater();
        fForm = nullptr;
    }
}

bool TExPopupLevel::IsRoot() const
{
    return fPopup && fItem == fPopup->Items();
}

TExPopupLevel* TExPopupLevel::ParentLevel() const
{
    return fItem->ParentMenu() ? fPopup->LevelOf(fItem->ParentMenu()) : nullptr;
}

// fChildVisible is the only record of which submenu is open. Clearing it cuts the link while the
// submenu's window may still be up, so whoever wants the submenu gone hides it first, as
// CloseSublevel does.
TExPopupLevel* TExPopupLevel::SubLevel() const
{
    return fChildVisible ? fPopup->LevelOf(fChildVisible) : nullptr;
}

void TExPopupLevel::ItemChanged(TExMenuItem* child, bool redraw)
{
    if (!fForm || !fShown)
        return;
    // A change that affects the layout measures the columns again and returns to the first row, so
    // the scroll position is lost. Any other change costs a repaint, and only when the item is
    // among the rows now listed.
    if (redraw) {
        TRowMetrics metrics = fMetrics;
        MeasureLevel(fPopup, fItem, metrics);
        fMetrics = metrics;
        fItem->TopItem = fItem->FirstVisibleItem();
        Layout(false);
    } else if (fRows.contains(child) || fStaticRows.contains(child)) {
        fForm->update();
    }
}

void TExPopupLevel::RefreshMainList()
{
    if (fForm)
        fForm->update();
}

void TExPopupLevel::Repaint()
{
    if (fForm)
        fForm->update();
}

void TExPopupLevel::Relayout()
{
    if (fShown)
        Layout(false);
}

void TExPopupLevel::RedrawAll()
{
    Relayout();
    if (TExPopupLevel* sub = SubLevel())
        sub->RedrawAll();
}

// Adapts the width alone: rows, height and position stay as the last layout left them, and the
// width never falls below 100 pixels.
void TExPopupLevel::UpdateWidths()
{
    if (!fForm || !fShown)
        return;
    MeasureLevel(fPopup, fItem, fMetrics);
    fClientSize.setWidth(std::max(100, fMetrics.Total() + 2 * Frame()));
    fForm->resize(fClientSize);
    fForm->update();
}

void TExPopupLevel::ChildRemoved(TExMenuItem* child)
{
    // The model frees the child (and its subtree) right after this: nothing may point at it.
    if (child == fChildVisible) {
        if (TExPopupLevel* sub = SubLevel())
            sub->Hide();
        fChildVisible = nullptr;
    }
    if (fPopup)
        fPopup->ForgetItem(child);
    // The snapshot is patched at once, since the window may paint before the next layout. With row
    // 5 selected, removing row 2 moves the selection to 4, removing row 5 clears it and removing
    // row 7 leaves it alone.
    const int row = static_cast<int>(fRows.indexOf(child));
    if (row >= 0) {
        fRows.removeAt(row);
        fHeights.removeAt(row);
        if (fSel == row)
            fSel = -1;
        else if (fSel > row)
            --fSel;
    }
    const int staticRow = static_cast<int>(fStaticRows.indexOf(child));
    if (staticRow >= 0) {
        fStaticRows.removeAt(staticRow);
        fStaticHeights.removeAt(staticRow);
        if (fStaticSel == staticRow)
            fStaticSel = -1;
        else if (fStaticSel > staticRow)
            --fStaticSel;
    }
    if (fLastSelItem == child) {
        fLastSelItem = nullptr;
        fLastSelInd = -1;
    }
    fSearch.copies.remove(child);
    // The child is still linked here, so its predecessor can be asked for; the search state then
    // continues from a living item.
    if (fSearch.lastChild == child)
        fSearch.lastChild = child->PrevMenu();
    // The layout is queued because the child is still part of the model during this call and would
    // be listed again. During a model update it is left out altogether.
    if (fShown && fItem->UpdateCount() == 0)
        QMetaObject::invokeMethod(this, [this] { Relayout(); }, Qt::QueuedConnection);
}

void TExPopupLevel::ChildrenCleared()
{
    if (TExPopupLevel* sub = SubLevel())
        sub->Hide();
    fChildVisible = nullptr;
    // This walk needs the children still linked, so it has to happen before the model lets go of
    // them. Static rows are not children and keep their place in the snapshot.
    for (TExMenuItem* c = fItem->FirstChildMenu(); c; c = c->NextMenu())
        if (fPopup)
            fPopup->ForgetItem(c);
    fRows.clear();
    fHeights.clear();
    fSel = -1;
    fLastSelItem = nullptr;
    fLastSelInd = -1;
    fSearch = TQuickSearchState();
    if (fShown)
        QMetaObject::invokeMethod(this, [this] { Relayout(); }, Qt::QueuedConnection);
}

void TExPopupLevel::CollapsedChanged(bool)
{
    CloseSublevel();
    Relayout();
}

QRect TExPopupLevel::Geometry() const
{
    return fForm ? fForm->geometry() : QRect();
}

quintptr TExPopupLevel::Handle() const
{
    return fForm ? static_cast<quintptr>(fForm->winId()) : 0;
}

int TExPopupLevel::RowOf(const TExMenuItem* child) const
{
    return static_cast<int>(fRows.indexOf(const_cast<TExMenuItem*>(child)));
}

// Answers from the list that was selected in last. The range check covers a list that has become
// shorter than the remembered row number.
TExMenuItem* TExPopupLevel::SelectedItem() const
{
    if (!fForm)
        return nullptr;
    if (fLastList == TList::Main)
        return fSel >= 0 && fSel < fRows.size() ? fRows.at(fSel) : nullptr;
    return fStaticSel >= 0 && fStaticSel < fStaticRows.size() ? fStaticRows.at(fStaticSel) : nullptr;
}

// Opens the window and makes the first layout. The answer is false when no window could be made or
// there is nothing to list, and the callers then treat the submenu as not open. A level already
// shown is only raised and keeps its rows and selection.
bool TExPopupLevel::Show(TAppear appear)
{
    fScrolling = 0;
    fScrollTimer.stop();
    if (!fForm) {
        try {
            fForm = new TExForm(this, fPopup);
        } catch (...) {
            fForm = nullptr;
            return false;
        }
        fStaticVisible = true;
        fQsFrame = false;
    }
    // Without this the window system never offers the window a drop.
    fForm->setAcceptDrops(fPopup && fPopup->DragDropEnabled);
    // Hidden children count as none: a level with neither a shown child nor a static row gets no
    // window.
    if (!NextShownChild(fItem, nullptr) && fItem->StaticCount() == 0) {
        fForm->deleteLater();
        fForm = nullptr;
        return false;
    }
    if (fShown) {
        fClosing = false;
        Raise(fForm);
        return true;
    }
    fLastMouse = QPoint(-1, -1);
    fClosing = false;
    UpdateQuickSearchEligibility();
    // The handler runs before fShown is set. Changes it makes to the items therefore cause no
    // layout of their own, since ItemChanged and Relayout wait for fShown, and the first Layout
    // below lists them all.
    if (fPopup->OnSubMenuPopup)
        fPopup->OnSubMenuPopup(fPopup, fItem);
    fShown = true;
    fSel = -1;
    fStaticSel = -1;
    fLastList = TList::Main;
    fItem->TopItem = fItem->FirstVisibleItem();
    fItem->BottomItem = nullptr;
    fLastSelItem = nullptr;
    fLastSelInd = -1;
    fChildVisible = nullptr;
    fQsPainted = fSearch.text;
    UpdateInfo();
    Layout(false);
    // Without a window system there is no grab to wait for.
    fConcealed = appear == TAppear::HeldBack || (appear == TAppear::OutOfSight && HasWindowSystem());
    if (!fConcealed) {
        fForm->show();
        Raise(fForm);
    } else if (appear == TAppear::OutOfSight) {
        // Layout has already placed the window, so its real position is saved before the move
        // overwrites it.
        fRevealAt = fForm->pos();
        fForm->move(OutOfSight);
        fForm->show();
    }
    return true;
}

// Does nothing unless the level is concealed, so it may be called after any successful grab. The
// flag is cleared before the window is checked.
void TExPopupLevel::Reveal()
{
    if (!fConcealed)
        return;
    fConcealed = false;
    if (!fForm || !fShown)
        return;
    // Placed anew meanwhile, it stays where it was placed.
    if (fForm->pos() == OutOfSight)
        fForm->move(fRevealAt);
    fForm->show();
    Raise(fForm);
}

// Closes the deepest submenu first, through CloseSublevel, then this level. A second call finds no
// window and returns. fClosing stays set until the next Show, so input and timer steps that arrive
// in between are ignored.
void TExPopupLevel::Hide()
{
    if (!fForm)
        return;
    fClosing = true;
    CloseSublevel();
    HideHint();
    fShown = false;
    fConcealed = false;
    fSubTimer.stop();
    fQsTimer.stop();
    fScrollTimer.stop();
    fScrolling = 0;
    // fClosing is already set, so this restores the filtered items without laying out a window
    // that is about to go.
    ResetQuickSearch();
    // The member is cleared before the window is released and hidden: events caused by those calls
    // then find a level without a window and leave it alone. The object itself goes once control
    // is back in the event loop.
    TExForm* form = fForm;
    fForm = nullptr;
    form->ReleaseInput();
    form->hide();
    form->deleteLater();
    fRows.clear();
    fHeights.clear();
    fStaticRows.clear();
    fStaticHeights.clear();
    fSel = fStaticSel = -1;
    fLastSelItem = nullptr;
}

void TExPopupLevel::CloseSublevel()
{
    if (TExPopupLevel* sub = SubLevel())
        sub->Hide();
    fChildVisible = nullptr;
}

QString TExPopupLevel::InfoText() const
{
    // The message can name the key that executes an item, in place of %s: ExecuteKey in show mode
    // 1, Return in the other modes.
    const quint16 key = fPopup->PopupShowMode() == 1 ? fPopup->ExecuteKey : quint16(vdk::VK_RETURN);
    QString text = fPopup->InfoMessage();
    if (text.contains(QLatin1String("%s")))
        text.replace(QLatin1String("%s"), vdk::HotkeyToText(key));
    return text;
}

// Measures the wrapped message at the width left between the text column and a right margin of 15,
// but at least 20. A level 200 wide with a text offset of 25 wraps at 160; 6 pixels of padding are
// added to the height. It reads fMetrics, so MeasureLevel has to run first.
int TExPopupLevel::InfoHeightFor(int width) const
{
    const QFontMetrics fm(fPopup->TextFont());
    const int labelWidth = std::max(20, width - fMetrics.textOffset - 15);
    const QRect r = fm.boundingRect(QRect(0, 0, labelWidth, 10000), Qt::TextWordWrap, InfoText());
    return r.height() + 2 + 4;
}

void TExPopupLevel::UpdateInfo()
{
    if (!IsRoot())
        return;
    fInfoVisible = fPopup->ShowInfo() && !fPopup->InfoMessage().isEmpty();
    CloseSublevel();
    if (fInfoVisible && fShown && fItem->UpdateCount() == 0)
        Layout(false);
}

int TExPopupLevel::StaticTop() const
{
    return ListTop() + fListHeight + (fButtonsVisible ? vdkpopup::ScrollButtonHeight : 0);
}

// Rebuilds rows, heights, scroll state and window size from the model, starting at TopItem, or at
// BottomItem when fromBottom is set. Callers set that anchor beforehand; afterwards both are
// overwritten with the first and last row really listed. The selection is kept by row number, not
// by item: after scrolling, fSel stands on whatever item has moved there, so a caller that needs
// the same item looks it up again with RowOf.
void TExPopupLevel::Layout(bool fromBottom)
{
    if (!fForm)
        return;
    if (fItem->Collapsed()) {
        // A folded level keeps only its frame until it is unfolded.
        fRows.clear();
        fHeights.clear();
        fStaticRows.clear();
        fStaticHeights.clear();
        fListHeight = fStaticHeight = fInfoHeight = 0;
        fButtonsVisible = false;
        MeasureLevel(fPopup, fItem, fMetrics);
        fClientSize = QSize(std::max(100, fMetrics.Total() + 2 * Frame()), CaptionHeight() > 0 ? CaptionHeight() + 2 : 0);
        Place();
        fForm->update();
        return;
    }
    // The rows may now lie differently under a pointer that has not moved. Clearing fLastMouse
    // makes the next move merely record its point, and fSkipMouse lets two small moves after it
    // pass without selecting.
    fSkipMouse = 2;
    fLastMouse = QPoint(-1, -1);
    // ChildRemoved queues no layout while the update count is above zero, so the separator changes
    // made here cannot start another layout through it.
    fItem->BeginUpdate();
    NormalizeSeparators(fItem);
    const int keepRow = fLastList == TList::Main ? fSel : -1;
    const int keepStatic = fLastList == TList::Static ? fStaticSel : -1;

    TExPopupLevel* parent = ParentLevel();
    const TSideHeight side =
        AvailableHeight(fPopup->PlacementContext(), IsRoot(), parent ? parent->fSide : TRectSide::Bottom);
    fSide = side.side;
    // In toolbar mode MaxItems limits the root alone; its submenus take as many rows as the screen
    // allows.
    int rowLimit = fPopup->MaxItems;
    if (!IsRoot() && fPopup->ToolbarMode())
        rowLimit = 0;

    fStaticRows.clear();
    fStaticHeights.clear();
    fStaticHeight = 0;
    if (fStaticVisible) {
        for (int i = 0; i < fItem->StaticCount(); ++i) {
            TExMenuItem* s = fItem->StaticItem(i);
            if (!s->ItemVisible())
                continue;
            const int h = RowHeight(fPopup, s);
            fStaticRows.append(s);
            fStaticHeights.append(h);
            fStaticHeight += h;
        }
    }

    // Has to come before InfoHeightFor, which wraps the message by the text offset measured here.
    MeasureLevel(fPopup, fItem, fMetrics);
    int width = std::max(100, fMetrics.Total() + 2 * Frame());
    fInfoVisible = IsRoot() && fPopup->ShowInfo() && !fPopup->InfoMessage().isEmpty();
    fInfoHeight = 0;
    if (fInfoVisible) {
        width = std::max(width, 100 + 2 * Frame());
        fInfoHeight = InfoHeightFor(width);
    }

    TLevelLayoutInput in;
    in.level = fItem;
    in.anchor = fromBottom ? fItem->BottomItem : fItem->TopItem;
    in.fromBottom = fromBottom;
    // LayoutLevel knows nothing of the caption, so its height is taken off the room here and added
    // to the client height again below.
    in.available = side.available - CaptionHeight();
    in.rowLimit = rowLimit;
    in.staticHeight = fStaticHeight;
    in.infoHeight = fInfoHeight;
    in.frame = Frame();
    in.rowHeight = [this](const TExMenuItem* item) { return RowHeight(fPopup, item); };
    const TLevelLayout layout = LayoutLevel(in);
    fItem->EndUpdate();

    fRows = layout.rows;
    fHeights = layout.heights;
    fListHeight = layout.listHeight;
    fItem->TopItem = layout.top;
    fItem->BottomItem = layout.bottom;
    fButtonsVisible = layout.buttonsVisible;
    fUpEnabled = layout.upEnabled;
    fDownEnabled = layout.downEnabled;
    fClientSize = QSize(width, layout.clientHeight + CaptionHeight());

    // A row number that the new lists no longer reach becomes -1, no selection, instead of
    // pointing past the end.
    fSel = keepRow >= 0 && keepRow < fRows.size() ? keepRow : -1;
    fStaticSel = keepStatic >= 0 && keepStatic < fStaticRows.size() ? keepStatic : -1;
    Place();
    fForm->update();
}

// Turns the planned position, the parent's window and the row this level hangs on into the final
// geometry. The direction starts from the parent's and the result is stored in the item, so that
// deeper levels carry on the same way. The final position becomes the plan for the next layout.
void TExPopupLevel::Place()
{
    if (!fForm)
        return;
    TLevelPlacement placement;
    placement.isRoot = IsRoot();
    placement.toolbarRoot = IsRoot() && fPopup->ToolbarMode();
    placement.planned = fPlanned;
    placement.size = fClientSize;
    placement.side = fSide;
    TExPopupLevel* parent = ParentLevel();
    placement.direction = parent ? parent->fItem->Direction : fItem->Direction;
    if (parent && parent->fForm) {
        placement.parentShown = parent->fShown;
        placement.parent = parent->fForm->geometry();
        const int row = parent->RowOf(fItem);
        // The parent may have scrolled this level's row out of view; the row position and height
        // then keep their defaults.
        if (row >= 0) {
            placement.rowTop = parent->RowTop(TList::Main, row);
            placement.rowHeight = parent->fHeights.at(row);
        }
    }
    const TPlaced placed = PlaceLevel(fPopup->PlacementContext(), placement);
    fItem->Direction = placed.direction;
    fForm->setGeometry(QRect(placed.pos, fClientSize));
    Plan(placed.pos);
}

// Adds up the heights above the row: with the list starting at 2 and heights 20, 6, 20, row 2
// begins at 2 + 20 + 6 = 28. A row number past the end gives the lower edge of the list.
int TExPopupLevel::RowTop(TList list, int row) const
{
    if (list == TList::Main) {
        int y = ListTop();
        for (int i = 0; i < row && i < fHeights.size(); ++i)
            y += fHeights.at(i);
        return y;
    }
    int y = StaticTop();
    for (int i = 0; i < row && i < fStaticHeights.size(); ++i)
        y += fStaticHeights.at(i);
    return y;
}

int TExPopupLevel::RowHeightAt(TList list, int row) const
{
    const QList<int>& heights = list == TList::Main ? fHeights : fStaticHeights;
    return row >= 0 && row < heights.size() ? heights.at(row) : 0;
}

void TExPopupLevel::Paint(QPainter& p)
{
    const TExPopupSettings& settings = PopupSettings();
    const TColor levelColor =
        settings.VistaStyle ? settings.VistaSelBackColor : fPopup->BackgroundColor(fPopup->CapIndex());
    const QRect all(QPoint(0, 0), fClientSize);
    p.fillRect(all, ToQColor(levelColor));
    if (fQsFrame) {
        p.setPen(QPen(ToQColor(settings.QsRectColor), 2));
        // A pen two pixels wide straddles its line, so the rectangle is drawn one pixel further in
        // to keep the whole frame inside the window.
        p.drawRect(QRectF(all).adjusted(1, 1, -1, -1));
    } else {
        p.setPen(ToQColor(vdkcolor::SystemColor(16)));
        p.drawRect(all.adjusted(0, 0, -1, -1));
    }
    const int f = Frame();
    const int rowWidth = Width() - 2 * f;
    if (const int ch = CaptionHeight(); ch > 0) {
        const QRect strip(1, 1, Width() - 2, ch);
        p.fillRect(strip, QGuiApplication::palette().color(QPalette::Highlight));
        p.setPen(QGuiApplication::palette().color(QPalette::HighlightedText));
        QFont font = fPopup->TextFont();
        font.setBold(true);
        p.setFont(font);
        const QRect menuButton = CaptionMenuButton();
        const QRect closeButton = CaptionCloseButton();
        p.drawText(menuButton, Qt::AlignCenter, QStringLiteral("\u2261"));
        p.drawText(closeButton, Qt::AlignCenter, QStringLiteral("\u00D7"));
        // Leaves three pixels to either button. With a caption 20 high in a window 200 wide, the
        // menu button ends at 21 and the close button begins at 178, so the text runs from 24 for
        // 151 pixels.
        const QRect textRect(menuButton.right() + 3, 1, closeButton.left() - menuButton.right() - 6, ch);
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font).elidedText(fPopup->ToolCaption.trimmed(), Qt::ElideRight, textRect.width()));
    }
    if (fButtonsVisible) {
        PaintScrollArrow(p, QRect(f, f + CaptionHeight(), rowWidth, ScrollButtonHeight), true, fUpEnabled);
        PaintScrollArrow(p, QRect(f, ListTop() + fListHeight, rowWidth, ScrollButtonHeight), false, fDownEnabled);
    }
    for (int r = 0; r < fRows.size(); ++r) {
        TRowState state;
        state.rect = QRect(f, RowTop(TList::Main, r), rowWidth, fHeights.at(r));
        state.selected = fLastList == TList::Main && r == fSel;
        // The rows carry the text of the last search layout, not what has been typed since, so the
        // marked letters match the rows on screen.
        state.quickSearchText = fQsPainted;
        PaintRow(p, fPopup, fMetrics, fRows.at(r), state);
    }
    for (int r = 0; r < fStaticRows.size(); ++r) {
        TRowState state;
        state.rect = QRect(f, RowTop(TList::Static, r), rowWidth, fStaticHeights.at(r));
        state.selected = fLastList == TList::Static && r == fStaticSel;
        state.mainList = false;
        PaintRow(p, fPopup, fMetrics, fStaticRows.at(r), state);
    }
    if (fInfoVisible) {
        const QRect info(f, InfoTop(), rowWidth, fInfoHeight);
        p.fillRect(info, ToQColor(fPopup->InfoBackground()));
        p.setPen(ToQColor(fPopup->InfoTextColor()));
        p.setFont(fPopup->TextFont());
        p.drawText(info.adjusted(fMetrics.textOffset - 2, 2, -15, -2),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, InfoText());
    }
}

// The one way a row becomes selected. It makes this level the current menu, keeps a selection in
// one of the two lists only, and remembers item and index together so that SubmenuStep can tell
// whether the rows have changed in between. A negative index clears the selection and closes the
// submenu. With byKey set no submenu opens from here: the step then only reports the item and
// prepares the hint.
void TExPopupLevel::SelectRow(TList list, int index, bool delayed, bool preselect, bool byKey)
{
    // Whatever the previous selection left pending must not fire for the new one.
    fHintTimer.stop();
    fSubTimer.stop();
    fQsTimer.stop();
    if (!fShown)
        return;
    fPopup->SetCurrentMenu(fItem);
    fLastList = list;
    if (list == TList::Main)
        fStaticSel = -1;
    else
        fSel = -1;
    if (index < 0) {
        CloseSublevel();
        if (fForm)
            fForm->update();
        return;
    }
    fLastSelInd = index;
    fLastSelItem = list == TList::Main ? fRows.value(index) : fStaticRows.value(index);
    if (list == TList::Main)
        fSel = index;
    else
        fStaticSel = index;
    fLastSelKey = byKey;
    fLastPreselect = preselect;
    if (fForm)
        fForm->update();
    if (delayed) {
        fSubTimer.start(std::max(0, fPopup->SubPopupDelay()));
    } else {
        SubmenuStep();
    }
}

// Second half of a selection, reached directly or through the delay timer. It reports the selected
// item to the popup, then opens or closes the submenu or starts the hint delay.
void TExPopupLevel::SubmenuStep()
{
    fSubTimer.stop();
    // During the delay the pointer may have moved on to another level; the popup's current menu
    // then differs and this step is out of date.
    if (fClosing || !fShown || fPopup->CurrentMenu() != fItem)
        return;
    fPopup->SetSelectedItem(Original(fLastSelItem));
    const QList<TExMenuItem*>& rows = fLastList == TList::Main ? fRows : fStaticRows;
    // A layout since the selection may have put another item at this index. Only an index that
    // still holds the remembered item may open a submenu.
    if (fLastSelInd < 0 || fLastSelInd >= rows.size() || rows.at(fLastSelInd) != fLastSelItem)
        return;
    // The path to this level stays highlighted.
    TExMenuItem* child = fItem;
    for (TExPopupLevel* up = ParentLevel(); up; up = up->ParentLevel()) {
        const int row = up->RowOf(child);
        if (row >= 0 && (up->fLastList != TList::Main || up->fSel != row)) {
            up->fLastList = TList::Main;
            up->fSel = row;
            up->fStaticSel = -1;
            if (up->fForm)
                up->fForm->update();
        }
        child = up->fItem;
    }
    if (!fChildVisible && fForm)
        Raise(fForm);
    if (!fLastSelKey && fLastList == TList::Main && OpenSubmenu(fLastSelInd, fLastPreselect))
        return;
    // A submenu that belongs to another row is closed. Selecting by key closes even the row's own,
    // so arrow keys walk past folders without leaving them open.
    if (fChildVisible != fLastSelItem || fLastSelKey)
        CloseSublevel();
    if (fPopup->ShowItemHints())
        fHintTimer.start(std::max(0, fPopup->HintDelay()));
}

// Opens the folder in a row of the main list and answers whether its level is up. Empty and
// disabled items answer false before anything is touched. Coming back to the folder already open
// just raises its window, as Show leaves a shown level as it is.
bool TExPopupLevel::OpenSubmenu(int row, bool preselect)
{
    if (!fForm || row < 0 || row >= fRows.size())
        return false;
    TExMenuItem* item = fRows.at(row);
    if (item->ChildCount() == 0 || !item->MenuEnabled())
        return false;
    if (!item->MenuVisible() || fChildVisible != item) {
        HideHint();
        CloseSublevel();
        fChildVisible = item;
    }
    TExPopupLevel* sub = fPopup->EnsureLevel(item);
    // The plan has to be set before Show, which lays out and places the window from it.
    sub->Plan(SubLevelPosition(fForm->geometry(), RowTop(TList::Main, row)));
    if (!sub->Show()) {
        fChildVisible = nullptr;
        return false;
    }
    if (preselect)
        sub->Select(item->FirstChildMenu(), false, false, false);
    return true;
}

int TExPopupLevel::IndexOfChild(const TExMenuItem* item) const
{
    int i = 0;
    for (const TExMenuItem* c = fItem->FirstChildMenu(); c; c = c->NextMenu(), ++i)
        if (c == item)
            return i;
    return -1;
}

// Selects an item wherever it is in the level, scrolling it into view first. A separator stands
// for the next item after it that is none. openFolder reaches SelectRow as the opposite of byKey,
// so with false the row is selected as by keyboard and no submenu opens. A hidden item has no row
// and changes nothing.
void TExPopupLevel::Select(TExMenuItem* item, bool openFolder, bool preselectSubItem, bool forceChange)
{
    while (item && IsSeparatorItem(item))
        item = item->NextMenu();
    if (!item || !fForm || item->ParentMenu() != fItem)
        return;
    int row = RowOf(item);
    if (row < 0 && item->ItemVisible()) {
        const int at = IndexOfChild(item);
        // The scroll is as short as the direction allows: an item above becomes the top row, one
        // below the bottom row. With five equal rows showing items 3 to 7, selecting item 10 lists
        // 6 to 10.
        if (fItem->TopItem && at < IndexOfChild(fItem->TopItem)) {
            fItem->TopItem = item;
            Layout(false);
        } else {
            fItem->BottomItem = item;
            Layout(true);
        }
        row = RowOf(item);
    }
    // Selecting the selected row again would start its delays over, so that happens only on
    // demand.
    if (row >= 0 && fLastList == TList::Main && fSel == row && !forceChange)
        return;
    if (row >= 0)
        SelectRow(TList::Main, row, true, preselectSubItem, !openFolder);
}

// The index counts visible items of the whole level, on screen or scrolled away, leaving out
// separators and hidden ones. In A, separator, B, hidden C, D, index 2 is D.
bool TExPopupLevel::Select(int index, bool openFolder, bool preselectSubItem)
{
    if (index < 0)
        return false;
    int i = 0;
    for (TExMenuItem* c = fItem->FirstChildMenu(); c; c = c->NextMenu()) {
        if (!c->ItemVisible() || IsSeparatorItem(c))
            continue;
        if (i++ == index) {
            Select(c, openFolder, preselectSubItem, false);
            return true;
        }
    }
    return false;
}

// Here the number is a row as listed on screen, separators included, unlike the index of the
// overload above.
bool TExPopupLevel::SelectVisible(int row, bool openFolder, bool preselectSubItem)
{
    if (row < 0 || row >= fRows.size())
        return false;
    SelectRow(TList::Main, row, true, preselectSubItem, !openFolder);
    return true;
}

// Starting from -1 finds the first selectable row; PrevSelectable mirrors this with the row count
// as its start. Both answer -1 when nothing but separators is left.
int TExPopupLevel::NextSelectable(TList list, int from) const
{
    const QList<TExMenuItem*>& rows = list == TList::Main ? fRows : fStaticRows;
    for (int r = from + 1; r < rows.size(); ++r)
        if (!IsSeparatorItem(rows.at(r)))
            return r;
    return -1;
}

int TExPopupLevel::PrevSelectable(TList list, int from) const
{
    const QList<TExMenuItem*>& rows = list == TList::Main ? fRows : fStaticRows;
    for (int r = std::min(from, static_cast<int>(rows.size())) - 1; r >= 0; --r)
        if (!IsSeparatorItem(rows.at(r)))
            return r;
    return -1;
}

// Tries in turn the next row of the list, the other list at its end, scrolling, and with rotate a
// return to the first item. The static rows come after the main list, so they are entered only
// when nothing is left to scroll below.
void TExPopupLevel::SelectNext(bool rotate, TList list)
{
    if (!fForm)
        return;
    const int current = fLastList == list ? (list == TList::Main ? fSel : fStaticSel) : -1;
    int r = NextSelectable(list, current);
    if (r >= 0) {
        SelectRow(list, r, true, false, true);
        return;
    }
    if (list == TList::Static && !fRows.isEmpty()) {
        if (rotate) {
            fItem->TopItem = fItem->FirstVisibleItem();
            Layout(false);
            SelectRow(TList::Main, NextSelectable(TList::Main, -1), true, false, true);
        } else {
            SelectRow(TList::Main, 0, true, false, true);
        }
        return;
    }
    if (list == TList::Main && fStaticVisible && !fStaticRows.isEmpty() && !fDownEnabled) {
        const int s = NextSelectable(TList::Static, -1);
        if (s >= 0) {
            SelectRow(TList::Static, s, true, false, true);
            return;
        }
    }
    TExMenuItem* selected = fSel >= 0 ? fRows.value(fSel) : nullptr;
    // One scroll may uncover only a separator, so it goes on until a selectable row follows the
    // selected item. With A, B, C listed, C selected and a separator and D below, the first scroll
    // ends on the separator and the second reaches D. Each layout moves the item, hence the fresh
    // RowOf.
    while (fDownEnabled && list == TList::Main) {
        if (!ScrollOneRow(true))
            break;
        const int from = selected ? RowOf(selected) : -1;
        r = NextSelectable(TList::Main, from);
        if (r >= 0) {
            SelectRow(TList::Main, r, true, false, true);
            return;
        }
    }
    if (rotate) {
        fItem->TopItem = fItem->FirstVisibleItem();
        Layout(false);
        r = NextSelectable(TList::Main, -1);
        if (r >= 0)
            SelectRow(TList::Main, r, true, false, true);
    }
}

// The mirror of SelectNext: upwards in the list, then the other list, then scrolling, then the
// last item. If the selection is in the other list or absent, the search starts below the last
// row.
void TExPopupLevel::SelectPrev(bool rotate, TList list)
{
    if (!fForm)
        return;
    const QList<TExMenuItem*>& rows = list == TList::Main ? fRows : fStaticRows;
    const int current =
        fLastList == list ? (list == TList::Main ? fSel : fStaticSel) : static_cast<int>(rows.size());
    int r = PrevSelectable(list, current < 0 ? static_cast<int>(rows.size()) : current);
    if (r >= 0) {
        SelectRow(list, r, true, false, true);
        return;
    }
    auto lastOfMain = [this](bool scroll) {
        if (scroll) {
            fItem->BottomItem = fItem->LastVisibleItem();
            Layout(true);
        }
        const int last = PrevSelectable(TList::Main, static_cast<int>(fRows.size()));
        if (last >= 0)
            SelectRow(TList::Main, last, true, false, true);
    };
    if (list == TList::Static) {
        lastOfMain(rotate);
        return;
    }
    // Going up from the first item leads to the last static row. With rotate the main list is
    // scrolled to its end first, so that the next step up from the static rows continues with the
    // row right above them.
    if (fStaticVisible && !fStaticRows.isEmpty() && !fUpEnabled) {
        if (rotate) {
            fItem->BottomItem = fItem->LastVisibleItem();
            Layout(true);
        }
        const int s = PrevSelectable(TList::Static, static_cast<int>(fStaticRows.size()));
        if (s >= 0) {
            SelectRow(TList::Static, s, true, false, true);
            return;
        }
    }
    TExMenuItem* selected = fSel >= 0 ? fRows.value(fSel) : nullptr;
    while (fUpEnabled) {
        if (!ScrollOneRow(false))
            break;
        const int from = selected ? RowOf(selected) : static_cast<int>(fRows.size());
        r = PrevSelectable(TList::Main, from < 0 ? static_cast<int>(fRows.size()) : from);
        if (r >= 0) {
            SelectRow(TList::Main, r, true, false, true);
            return;
        }
    }
    if (rotate)
        lastOfMain(true);
}

// Moves the list by one shown item and lays it out from the top in both directions. It answers
// false at the end of the list, which is what stops the loops and the timer that call it. Rows
// differ in height, so the number listed may change.
bool TExPopupLevel::ScrollOneRow(bool down)
{
    if (fRows.isEmpty())
        return false;
    if (down) {
        if (!NextShownChild(fItem, fRows.last()))
            return false;
        HideHint();
        fItem->TopItem = NextShownChild(fItem, fRows.first());
    } else {
        TExMenuItem* before = PrevShownChild(fItem, fRows.first());
        if (!before)
            return false;
        fItem->TopItem = before;
    }
    Layout(false);
    return true;
}

void TExPopupLevel::ScrollToTop()
{
    if (!fForm || fRows.isEmpty())
        return;
    fItem->TopItem = fItem->FirstVisibleItem();
    Layout(false);
    const int r = RowOf(fItem->TopItem);
    if (r >= 0)
        SelectRow(TList::Main, r, true, false, true);
}

void TExPopupLevel::ScrollToBottom()
{
    if (!fForm || fRows.isEmpty())
        return;
    fItem->BottomItem = fItem->LastVisibleItem();
    Layout(true);
    const int r = RowOf(fItem->LastVisibleItem());
    if (r >= 0)
        SelectRow(TList::Main, r, true, false, true);
}

// Goes one row less than a page, so the old and new page share a row. With five equal rows listing
// 1 to 5 and item 5 selected, the target is 9, and laying out from the bottom lists 5 to 9. Past
// the end the last visible item is taken. ScrollPageUp does the same towards the top.
void TExPopupLevel::ScrollPageDown()
{
    TExMenuItem* selected = SelectedItem();
    if (!selected || fLastList != TList::Main || fRows.size() < 2)
        return;
    TExMenuItem* target = selected;
    for (int i = 0; i < fRows.size() - 1; ++i) {
        TExMenuItem* next = NextShownChild(fItem, target);
        if (!next) {
            target = fItem->LastVisibleItem();
            break;
        }
        target = next;
    }
    fItem->BottomItem = target;
    Layout(true);
    SelectRow(TList::Main, PrevSelectable(TList::Main, static_cast<int>(fRows.size())), true, false, true);
}

void TExPopupLevel::ScrollPageUp()
{
    TExMenuItem* selected = SelectedItem();
    if (!selected || fLastList != TList::Main || fRows.size() < 2)
        return;
    TExMenuItem* target = selected;
    for (int i = 0; i < fRows.size() - 1; ++i) {
        TExMenuItem* prev = PrevShownChild(fItem, target);
        if (!prev) {
            target = fItem->FirstVisibleItem();
            break;
        }
        target = prev;
    }
    fItem->TopItem = target;
    Layout(false);
    SelectRow(TList::Main, NextSelectable(TList::Main, -1), true, false, true);
}

void TExPopupLevel::ScrollDownPart()
{
    TExMenuItem* item = SelectedItem();
    if (!item || fRows.size() < 2)
        return;
    // The step is a third of the listed rows when there are more than ten, otherwise half: 12 rows
    // give 4, and so do 8.
    const int part = fRows.size() > 10 ? static_cast<int>(fRows.size()) / 3 : static_cast<int>(fRows.size()) / 2;
    for (int i = 0; i < part; ++i) {
        TExMenuItem* next = NextShownChild(fItem, item);
        if (!next) {
            item = fItem->LastVisibleItem();
            break;
        }
        item = next;
    }
    Select(item, false, false, false);
}

void TExPopupLevel::ScrollUpPart()
{
    TExMenuItem* item = SelectedItem();
    if (!item || fRows.size() < 2)
        return;
    const int part = fRows.size() > 10 ? static_cast<int>(fRows.size()) / 3 : static_cast<int>(fRows.size()) / 2;
    for (int i = 0; i < part; ++i) {
        TExMenuItem* prev = PrevShownChild(fItem, item);
        if (!prev) {
            item = fItem->FirstVisibleItem();
            break;
        }
        item = prev;
    }
    // If the step ends on a separator, Select goes on downwards even though the movement was
    // upwards.
    Select(item, false, false, false);
}

// Looks for a folder with visible items from the selected row to the end, then from the start down
// to the selection, so the nearest one below wins. It opens at once with its first item selected.
void TExPopupLevel::ShowSubitemsFromCurrent()
{
    if (!fForm)
        return;
    TExMenuItem* selected = fLastList == TList::Main ? SelectedItem() : nullptr;
    auto opens = [](const TExMenuItem* c) { return c->ItemVisible() && c->VisibleCount() > 0; };
    TExMenuItem* found = nullptr;
    for (TExMenuItem* c = selected ? selected : fItem->FirstChildMenu(); c; c = c->NextMenu())
        if (opens(c)) {
            found = c;
            break;
        }
    if (!found)
        for (TExMenuItem* c = fItem->FirstChildMenu(); c && c != selected; c = c->NextMenu())
            if (opens(c)) {
                found = c;
                break;
            }
    if (!found)
        return;
    Select(found, false, false, true);
    // Select may have scrolled, so the row is looked up after it. It also started the delayed
    // step, which is stopped because the folder is opened right here.
    const int row = RowOf(found);
    fSubTimer.stop();
    if (row < 0 || !OpenSubmenu(row, true))
        return;
    fPopup->SetSelectedItem(Original(found));
    // Keys go on in the opened folder, even if no item in it could be preselected.
    fPopup->SetCurrentMenu(found);
}

// Hands the menu back to the parent before closing. The parent's link to this level is cut first,
// and since the parent is normally still shown, its Show just raises it with the selection
// unchanged. Hide comes last because it drops this level's window.
void TExPopupLevel::BackToPreviousMenu()
{
    TExPopupLevel* parent = ParentLevel();
    if (IsRoot() || !parent)
        return;
    parent->fChildVisible = nullptr;
    parent->Show();
    fPopup->SetCurrentMenu(parent->fItem);
    Hide();
}

// Separators, disabled items and folders execute nothing. The clicked item is stored in the popup
// before anything closes, so a modal caller can read it afterwards. An item without a click
// handler in a popup that is not modal leaves the menu open.
void TExPopupLevel::ExecuteSelected()
{
    if (fClosing || !fForm)
        return;
    TExMenuItem* row = SelectedItem();
    if (!row || IsSeparatorItem(row) || !row->MenuEnabled() || row->ChildCount() > 0)
        return;
    // A quick-search copy stands for a model item; the caller gets the model's own.
    TExMenuItem* item = Original(row);
    // The popup pointer and the handler are copied to locals, because after Hide the members of
    // this level may no longer be read.
    TExPopupMenu* popup = fPopup;
    popup->SetClickedItem(item);
    if (popup->ToolbarMode())
        popup->ResetAllFilters();
    const TExNotifyEvent onClick = item->OnClick;
    if (onClick || popup->IsModal())
        popup->Hide(1);
    // Nothing of this level is touched from here on: hiding may have ended it.
    if (onClick)
        onClick(item);
}

void TExPopupLevel::CancelDelayedActions()
{
    fSubTimer.stop();
    fHintTimer.stop();
    fQsTimer.stop();
}

// Brings the rows up to date with the text typed so far, so that a key pressed within the 100 ms
// acts on the filtered list and not on the old one.
void TExPopupLevel::FlushQuickSearch()
{
    if (fQsTimer.isActive())
        QuickSearchStep();
}

void TExPopupLevel::DoKey(quint16 vk, Qt::KeyboardModifiers shift)
{
    if (fForm)
        KeyDown(vk, shift);
}

// Runs the call from the event loop, after the current handler has returned. It is dropped if the
// level no longer exists by then, so the call may use the pointer it is given, but has to check
// for itself whether the level still has a window.
void TExPopupLevel::Post(TLevelMessage message, std::function<void(TExPopupLevel*)> call)
{
    Q_UNUSED(message);
    QPointer<TExPopupLevel> self(this);
    QMetaObject::invokeMethod(
        this, [self, call = std::move(call)] { if (self) call(self); }, Qt::QueuedConnection);
}

// Sorts keys into those handled now and those put off. The popup's key handler sees each key once,
// here or in DeferredKey, and may replace it or set it to 0 to use it up. For a deferred key the
// answer is true before that handler has been asked.
bool TExPopupLevel::KeyDown(quint16 vk, Qt::KeyboardModifiers shift)
{
    if (fClosing || !fPopup)
        return false;
    if (vk == vdk::VK_LEFT || vk == vdk::VK_RETURN || vk == fPopup->ExecuteKey) {
        FlushQuickSearch();
        // Executing or going back may end this level: it happens after the key's handling.
        Post(LM_DOKEYDOWN, [vk, shift](TExPopupLevel* level) { level->DeferredKey(vk, shift); });
        return true;
    }
    quint16 key = vk;
    if (fPopup->OnKeyDown)
        fPopup->OnKeyDown(fPopup, key, shift);
    if (key == 0)
        return true;
    return HandleKey(key, shift, false);
}

void TExPopupLevel::DeferredKey(quint16 vk, Qt::KeyboardModifiers shift)
{
    if (fClosing || !fForm)
        return;
    quint16 key = vk;
    if (fPopup->OnKeyDown)
        fPopup->OnKeyDown(fPopup, key, shift);
    if (key != 0)
        HandleKey(key, shift, true);
}

// Left and the executing keys act in the deferred pass alone, as they can end the level. In the
// direct pass they fall through to the static hotkeys, like any key without a case of its own.
bool TExPopupLevel::HandleKey(quint16 vk, Qt::KeyboardModifiers shift, bool deferred)
{
    const bool ctrl = shift.testFlag(Qt::ControlModifier);
    switch (vk) {
    case vdk::VK_UP:
        if (ctrl)
            ScrollUpPart();
        else
            SelectPrev(true, fLastList);
        return true;
    case vdk::VK_DOWN:
        if (ctrl)
            ScrollDownPart();
        else
            SelectNext(true, fLastList);
        return true;
    case vdk::VK_RIGHT:
        ShowSubitemsFromCurrent();
        return true;
    case vdk::VK_PRIOR:
        ScrollPageUp();
        return true;
    case vdk::VK_NEXT:
        ScrollPageDown();
        return true;
    case vdk::VK_HOME:
        ScrollToTop();
        return true;
    case vdk::VK_END:
        ScrollToBottom();
        return true;
    case vdk::VK_ESCAPE:
        // The first Escape clears the search text and the next one closes. The root of a toolbar
        // stays open.
        if (!fSearch.text.isEmpty()) {
            ResetQuickSearch();
        } else if (!IsRoot() || !fPopup->ToolbarMode()) {
            // Set at once, so that keys and mouse events arriving before the posted close no
            // longer reach the rows.
            fClosing = true;
            Post(LM_CLOSE, [](TExPopupLevel* level) { level->fPopup->Hide(2); });
        }
        return true;
    default:
        break;
    }
    if (deferred) {
        if (vk == vdk::VK_LEFT) {
            BackToPreviousMenu();
            return true;
        }
        if (vk == vdk::VK_RETURN || vk == fPopup->ExecuteKey) {
            ExecuteSelected();
            return true;
        }
    }
    return StaticHotkey(vk, shift);
}

bool TExPopupLevel::StaticHotkey(quint16 vk, Qt::KeyboardModifiers shift)
{
    if (fPopup->StaticHotkeyCount() == 0 || vk > 0xFF)
        return false;
    const TExShortcut code = vdk::MakeHotkey(vk, shift, shift.testFlag(Qt::MetaModifier));
    const int index = fPopup->StaticHotkeyIndex(code);
    if (index < 0)
        return false;
    // The popup's index is used as a row number on screen. The row is selected as by pointer, so a
    // folder opens after the usual delay with its first item selected.
    SelectVisible(index, true, true);
    return true;
}

bool TExPopupLevel::DoChar(QChar ch)
{
    if (!fForm)
        return false;
    // Without quick search a character only jumps to an item by its first letter. Codes below 33
    // are control characters and the space and do not jump.
    if (!fItem->QuickSearchEnabled) {
        if (ch.unicode() >= 33)
            FirstLetterJump(ch);
        return false;
    }
    QString text = fSearch.text;
    // Code 8 is the backspace character and takes the last letter off; on an empty text this
    // changes nothing.
    if (ch.unicode() == 8) {
        text.chop(1);
    } else {
        // With one item left, more letters cannot narrow the list and are refused, unless the
        // search is recursive and that item is a folder with visible items of its own.
        if (fItem->VisibleCount() == 1) {
            TExMenuItem* only = fItem->FirstVisibleItem();
            if (!fPopup->QuickSearchRecursive || !only || only->VisibleCount() == 0)
                return false;
        }
        text.append(ch);
    }
    // ApplyQuickSearch starts the timer again when a step is still due.
    fQsTimer.stop();
    return ApplyQuickSearch(text);
}

void TExPopupLevel::FirstLetterJump(QChar ch)
{
    if (fRows.isEmpty())
        return;
    TExMenuItem* selected = fLastList == TList::Main ? SelectedItem() : nullptr;
    if (TExMenuItem* target = FirstLetterTarget(fItem, selected, fRows.first(), ch))
        Select(target, false, false, false);
}

vdkpopup::TQuickSearchOptions TExPopupLevel::SearchOptions() const
{
    TQuickSearchOptions o;
    o.menuText = fPopup->QuickSearchMenuText;
    o.mustStart = fPopup->QuickSearchMustStart;
    o.caseSensitive = fPopup->QuickSearchCase;
    o.recursive = fPopup->QuickSearchRecursive;
    o.extended = fPopup->QuickSeachExtended;
    o.extMustStart = fPopup->QuickSearchExtMustStart;
    if (fPopup->OnQuickSearch) {
        TExPopupMenu* popup = fPopup;
        o.extendedText = [popup](TExMenuItem* item, QString& text) { popup->OnQuickSearch(popup, item, text); };
    }
    return o;
}

void TExPopupLevel::UpdateQuickSearchEligibility()
{
    fItem->QuickSearchEnabled = QuickSearchEligible(fItem, fPopup->QuickSearchCount(), SearchOptions());
}

// Filters the model at once for each character but leaves the window alone until QuickSearchStep.
// The answer tells whether the text was accepted.
bool TExPopupLevel::ApplyQuickSearch(const QString& text)
{
    if (!fForm)
        return false;
    HideHint();
    CloseSublevel();
    const bool ok = QuickSearchFilter(SearchOptions(), fItem, text, fSearch);
    fItem->QuickSearchActive = !fSearch.text.isEmpty();
    // A refused character starts the timer as well if the window is behind an earlier one: DoChar
    // has stopped the timer, and that step would otherwise be lost.
    if (ok || fQsPainted != fSearch.text)
        fQsTimer.start();
    return ok;
}

// Brings the window in line with the filtered items, selects the first and opens it when it is the
// only one left and has visible items.
void TExPopupLevel::QuickSearchStep()
{
    fQsTimer.stop();
    if (!fForm || fClosing)
        return;
    fQsPainted = fSearch.text;
    fItem->TopItem = fItem->FirstVisibleItem();
    // Place stores each final position as the next plan. A search changes the height again and
    // again, so it plans anew from the popup's position or the parent's row, and the window does
    // not drift.
    if (IsRoot()) {
        Plan(fPopup->PopupPosition());
    } else if (TExPopupLevel* parent = ParentLevel(); parent && parent->fForm) {
        const int row = parent->RowOf(fItem);
        if (row >= 0)
            Plan(SubLevelPosition(parent->fForm->geometry(), parent->RowTop(TList::Main, row)));
    }
    const bool active = !fSearch.text.isEmpty();
    // While text is typed the static rows are hidden and the search frame shows. Both change the
    // measurements, so they are set before the layout.
    fQsFrame = active;
    fStaticVisible = !active;
    UpdateQuickSearchEligibility();
    Layout(false);
    if (!fItem->TopItem)
        return;
    TExMenuItem* top = fItem->TopItem;
    Select(top, false, false, true);
    if (top->VisibleCount() > 0 && fItem->VisibleCount() == 1)
        ShowSubitemsFromCurrent();
}

// Filtering by an empty text brings the hidden items back, and the fresh state then forgets the
// search. It returns early when no search has taken place. During Hide fClosing is set and the
// final layout is skipped.
void TExPopupLevel::ResetQuickSearch()
{
    if (fSearch.text.isEmpty() && fSearch.initCount < 0)
        return;
    fQsTimer.stop();
    CloseSublevel();
    QuickSearchFilter(SearchOptions(), fItem, QString(), fSearch);
    fSearch = TQuickSearchState();
    fItem->QuickSearchActive = false;
    fQsPainted.clear();
    fQsFrame = false;
    fStaticVisible = true;
    if (fForm && !fClosing) {
        fItem->TopItem = fItem->FirstVisibleItem();
        Layout(false);
    }
}

void TExPopupLevel::HintStep()
{
    fHintTimer.stop();
    if (fClosing || !fForm || !fForm->isVisible() || !fPopup->ShowItemHints())
        return;
    HideHint();
    TExMenuItem* item = SelectedItem();
    if (!item)
        return;
    // A hint handler replaces the item's own hint, even by nothing. Without a hint the full menu
    // text is shown, provided the row displays something else.
    QString text = item->Hint;
    if (item->OnItemHint)
        text = item->OnItemHint(item);
    if (text.isEmpty() && item->MenuText() != item->MainCaption())
        text = item->MenuText();
    // The ellipsis counts towards the limit: with HintLength 10 a longer text keeps 9 characters
    // and gets the ellipsis as its tenth.
    if (text.size() > fPopup->HintLength)
        text = text.left(std::max(0, fPopup->HintLength - 1)) + QChar(0x2026);
    if (text.isEmpty())
        return;
    if (!fHint) {
        fHint = new QLabel;
        fHint->setObjectName(QStringLiteral("ItemHint"));
        fHint->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        fHint->setAttribute(Qt::WA_ShowWithoutActivating);
        fHint->setTextFormat(Qt::PlainText);
        fHint->setWordWrap(true);
        fHint->setMargin(3);
        fHint->setAutoFillBackground(true);
    }
    QPalette colors = fHint->palette();
    colors.setColor(QPalette::Window, vdkpopup::HintBackground());
    colors.setColor(QPalette::WindowText, vdkpopup::HintText());
    fHint->setPalette(colors);
    fHint->setFont(fPopup->TextFont());
    fHint->setText(text);
    const QRect form = fForm->geometry();
    const QRect monitor = fPopup->PlacementContext().monitor;
    // As wide as the hint needs up to a third of the screen: Qt's own choice for
    // wrapped text is narrow, and a short hint came out as a column of words.
    const int widest = std::max(200, (monitor.isEmpty() ? 1024 : monitor.width()) / 3);
    fHint->setFixedWidth(vdkpopup::HintTextWidth(fHint->font(), text, widest) + 2 * fHint->margin()
                         + 2 * fHint->frameWidth());
    fHint->setFixedHeight(fHint->heightForWidth(fHint->width()));
    const int top = form.top() + RowTop(fLastList, fLastList == TList::Main ? fSel : fStaticSel) - 2;
    // Goes to the right of the level, or to the left if it would leave the screen. For a level at
    // 1600, 200 wide, on a screen of 1920, a hint of 200 would end at 2006, so it moves to 1600 -
    // 6 - 200 = 1394.
    int left = form.left() + form.width() + 6;
    if (left + fHint->width() > monitor.x() + monitor.width())
        left = form.left() - 6 - fHint->width();
    fHint->move(left, top);
    fHint->show();
}

void TExPopupLevel::HideHint()
{
    if (fHint)
        fHint->hide();
}

// Sums up the same heights that Paint uses, so a hit matches what is drawn. The caption is tested
// first, then the arrows, the main rows, the static rows and the message. row is set for Row and
// Static and is -1 otherwise.
TExPopupLevel::THit TExPopupLevel::HitTest(const QPoint& pos, int& row) const
{
    row = -1;
    if (pos.x() < 0 || pos.x() >= Width() || pos.y() < 0 || pos.y() >= fClientSize.height())
        return THit::None;
    if (const int ch = CaptionHeight(); ch > 0 && pos.y() <= ch) {
        if (CaptionMenuButton().contains(pos))
            return THit::CaptionMenu;
        if (CaptionCloseButton().contains(pos))
            return THit::CaptionClose;
        return THit::Caption;
    }
    if (fButtonsVisible && pos.y() >= Frame() + CaptionHeight() && pos.y() < ListTop())
        return THit::Up;
    if (fButtonsVisible && pos.y() >= ListTop() + fListHeight && pos.y() < StaticTop())
        return THit::Down;
    int y = ListTop();
    for (int r = 0; r < fHeights.size(); ++r) {
        if (pos.y() >= y && pos.y() < y + fHeights.at(r)) {
            row = r;
            return THit::Row;
        }
        y += fHeights.at(r);
    }
    y = StaticTop();
    for (int r = 0; r < fStaticHeights.size(); ++r) {
        if (pos.y() >= y && pos.y() < y + fStaticHeights.at(r)) {
            row = r;
            return THit::Static;
        }
        y += fStaticHeights.at(r);
    }
    if (fInfoVisible && pos.y() >= InfoTop())
        return THit::Info;
    return THit::None;
}

// Filters out moves that come from a layout and not from the user, then tries a drag, a resize
// edge, an arrow and a row, in that order; the first that applies ends the handling.
void TExPopupLevel::MouseMove(const QPoint& pos)
{
    if (fClosing || !fForm)
        return;
    if (fScrolling != 0) {
        // Scrolling lays the rows out anew at every step; leaving the arrow stops it
        // even on the move that only records the point after such a layout.
        int row = -1;
        const THit hit = HitTest(pos, row);
        if (hit != (fScrolling == 2 ? THit::Down : THit::Up)) {
            fScrolling = 0;
            fScrollTimer.stop();
        }
    }
    if (fLastMouse == QPoint(-1, -1)) {
        fLastMouse = pos;
        return;
    }
    if (pos == fLastMouse)
        return;
    // Right after a layout the rows moved under a resting pointer: only a real move selects.
    if (fSkipMouse > 0) {
        // In whole pixels both tests mean a distance of three or more on either axis. A shorter
        // move uses up one of the skips set by Layout.
        const QPoint d = pos - fLastMouse;
        if (std::abs(d.x()) > 2 || std::abs(d.y()) >= 3) {
            fSkipMouse = 0;
        } else {
            --fSkipMouse;
            fLastMouse = pos;
            return;
        }
    }
    fLastMouse = pos;
    // A drag begins at four pixels on either axis, so a slightly shaky click still counts as a
    // click.
    if (fPressRow >= 0 && (std::abs(pos.x() - fPressPos.x()) > 3 || std::abs(pos.y() - fPressPos.y()) >= 4)) {
        // A pressed row dragged away: the owner decides what the drag is.
        TExMenuItem* item = Original(fRows.value(fPressRow));
        // Cleared before the handler runs, so one press starts one drag at most. The handler may
        // also end this level, hence the guarded pointer.
        fPressRow = -1;
        TExPopupDragType type = TExPopupDragType::pdtNone;
        QPointer<TExPopupLevel> self(this);
        if (item && fPopup->OnDragStart)
            fPopup->OnDragStart(fPopup, item, pos.x(), pos.y(), type);
        if (!self)
            return;
        // A folder is dragged inside the program: the level tracks the pointer itself and reports
        // the end in TrackRelease. For an item the flag tells MouseRelease that the coming release
        // belongs to the drag.
        if (type == TExPopupDragType::pdtFolder) {
            CloseSublevel();
            fPopup->SetOLEDragStarted(false);
            fDragItem = item;
            fDragType = type;
            StartTracking(TTrack::Drag, teNone, fForm->mapToGlobal(pos));
            fForm->setCursor(Qt::DragMoveCursor);
        } else if (type == TExPopupDragType::pdtItem) {
            fPopup->SetOLEDragStarted(true);
        }
        return;
    }
    if (IsRoot() && fPopup->CanResize) {
        const TToolEdge edge = ToolEdgeAt(pos, fClientSize, PopupSettings().MenuBorder + 2);
        static const QHash<int, Qt::CursorShape> shapes{
            {teLeft, Qt::SizeHorCursor},     {teRight, Qt::SizeHorCursor},       {teTop, Qt::SizeVerCursor},
            {teBottom, Qt::SizeVerCursor},   {teTopLeft, Qt::SizeFDiagCursor},   {teBottomRight, Qt::SizeFDiagCursor},
            {teTopRight, Qt::SizeBDiagCursor}, {teBottomLeft, Qt::SizeBDiagCursor}};
        // Over an edge the cursor shows the resize direction and no row is selected; away from it
        // the cursor is reset.
        if (edge != teNone) {
            fForm->setCursor(shapes.value(edge, Qt::ArrowCursor));
            return;
        }
        fForm->unsetCursor();
    }
    if (fPopup->ToolbarMode() && PopupSettings().OpenPopupCount > 0)
        return;
    int row = -1;
    const THit hit = HitTest(pos, row);
    // Resting on an arrow scrolls, as holding it down does; anywhere else stops.
    const bool onArrow = (hit == THit::Up && fUpEnabled) || (hit == THit::Down && fDownEnabled);
    if (onArrow) {
        const int direction = hit == THit::Down ? 2 : 1;
        // Only entering the arrow or changing direction starts a scroll. Otherwise each small move
        // on the arrow would add a step to those of the timer.
        if (fScrolling != direction) {
            fScrollSpeed = 24;
            fScrolling = direction;
            ScrollStep();
        }
        return;
    }
    fScrolling = 0;
    fScrollTimer.stop();
    // The row already selected is left out, as selecting it again at every move would restart the
    // delays and neither submenu nor hint would appear while the pointer moves.
    if (hit == THit::Row && !(fLastList == TList::Main && fSel == row))
        SelectRow(TList::Main, row, true, false, false);
    else if (hit == THit::Static && !(fLastList == TList::Static && fStaticSel == row))
        SelectRow(TList::Static, row, true, false, false);
}

void TExPopupLevel::MouseLeave()
{
    fScrolling = 0;
    fScrollTimer.stop();
    // A resting toolbar shows no selection once the pointer has left it.
    if (IsToolbarRoot() && !fChildVisible && fSearch.text.isEmpty() && fTrack == TTrack::None && fForm) {
        fSel = fStaticSel = -1;
        fLastSelItem = nullptr;
        HideHint();
        fForm->update();
    }
}

// A press never executes anything; it only starts a resize, a move, a caption command, a possible
// drag or scrolling. Executing waits for the release.
void TExPopupLevel::MousePress(const QPoint& pos, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    if (fClosing || button != Qt::LeftButton)
        return;
    fPressRow = -1;
    const QPoint global = fForm ? fForm->mapToGlobal(pos) : pos;
    // Edges come before caption and rows, because the band in which they are caught overlaps both.
    if (IsRoot() && fPopup->CanResize) {
        if (const TToolEdge edge = ToolEdgeAt(pos, fClientSize, PopupSettings().MenuBorder + 2); edge != teNone) {
            StartTracking(TTrack::Resize, edge, global);
            return;
        }
    }
    int row = -1;
    const THit hit = HitTest(pos, row);
    if (hit == THit::Caption) {
        StartTracking(TTrack::Move, teNone, global);
        return;
    }
    if (hit == THit::CaptionClose) {
        fPopup->ToolbarCloseRequest();
        return;
    }
    if (hit == THit::CaptionMenu) {
        // The title menu may run for a while and the popup may be gone when it returns, so it is
        // checked before the command is passed on.
        QPointer<TExPopupMenu> popup(fPopup);
        const QPoint at = fForm->mapToGlobal(CaptionMenuButton().bottomLeft());
        const int command = fPopup->ShowToolTitleMenu ? fPopup->ShowToolTitleMenu(fPopup, at) : 0;
        if (popup && command)
            popup->ToolTitleCommand(command);
        return;
    }
    // In a root that can be moved, its separators serve as handles.
    if (hit == THit::Row && IsRoot() && fPopup->CanMove && IsSeparatorItem(fRows.value(row))) {
        StartTracking(TTrack::Move, teNone, global);
        return;
    }
    if (hit == THit::Row && (fPopup->OnDragStart || fPopup->DragDropEnabled)) {
        fPressRow = row;
        fPressPos = pos;
    }
    if ((hit == THit::Up && fUpEnabled) || (hit == THit::Down && fDownEnabled)) {
        // The value is the pause between steps in milliseconds: 24 as a rule and 4 with Ctrl. With
        // Shift it is 0, which ScrollStep takes as a jump to the end of the list.
        fScrollSpeed = mods.testFlag(Qt::ControlModifier) ? 4 : mods.testFlag(Qt::ShiftModifier) ? 0 : 24;
        fScrolling = hit == THit::Down ? 2 : 1;
        ScrollStep();
    }
}

void TExPopupLevel::Wheel(int angleDelta)
{
    if (fClosing || !fForm)
        return;
    // A wheel notch is 120 units, but fine wheels send less at a time, so the rest is carried
    // over. Three turns of 50 give 50, 100, 150: one notch, with 30 kept. Negative values scroll
    // down.
    fWheelRest += angleDelta;
    const int notches = fWheelRest / 120;
    fWheelRest %= 120;
    if (notches == 0)
        return;
    fScrolling = 0;
    fScrollTimer.stop();
    const bool down = notches < 0;
    const int rows = std::abs(notches) * std::max(1, QApplication::wheelScrollLines());
    bool moved = false;
    for (int i = 0; i < rows && ScrollOneRow(down); ++i)
        moved = true;
    if (!moved)
        return;
    // The rows have moved away from the open submenu, so it closes. The selection kept its row
    // number and may now be another item, which is reported to the popup.
    CloseSublevel();
    if (TExMenuItem* item = SelectedItem())
        fPopup->SetSelectedItem(Original(item));
}

// The first step is called directly, the later ones by the timer, which repeats at the chosen
// pause until the pointer leaves the arrow or the list ends.
void TExPopupLevel::ScrollStep()
{
    if (fScrolling == 0 || fClosing || !fForm) {
        fScrollTimer.stop();
        return;
    }
    const bool down = fScrolling == 2;
    if (fScrollSpeed <= 0) {
        fScrolling = 0;
        fScrollTimer.stop();
        if (down)
            ScrollToBottom();
        else
            ScrollToTop();
        return;
    }
    if (!ScrollOneRow(down)) {
        fScrolling = 0;
        fScrollTimer.stop();
    }
    CloseSublevel();
    if (TExMenuItem* item = SelectedItem())
        fPopup->SetSelectedItem(Original(item));
    if (fScrolling != 0 && !fScrollTimer.isActive())
        fScrollTimer.start(fScrollSpeed);
}

// Ends scrolling and a possible drag, then lets the item's mouse handler, or failing that the
// popup's, decide. Only an unhandled left button executes the row.
void TExPopupLevel::MouseRelease(const QPoint& pos, const QPoint& global, Qt::MouseButton button,
                                 Qt::KeyboardModifiers mods)
{
    fScrolling = 0;
    fScrollTimer.stop();
    fPressRow = -1;
    if (fClosing)
        return;
    if (fPopup->OLEDragStarted()) {
        // The outgoing drag ended elsewhere; its release executes nothing.
        fPopup->SetOLEDragStarted(false);
        return;
    }
    int row = -1;
    const THit hit = HitTest(pos, row);
    if (hit == THit::Caption || hit == THit::CaptionMenu || hit == THit::CaptionClose)
        return;
    if (button == Qt::RightButton && IsRoot() && !IsToolbarRoot()
        && (hit == THit::None || ToolEdgeAt(pos, fClientSize, PopupSettings().MenuBorder + 2) != teNone)) {
        // The root's frame belongs to the popup as a whole: its owner answers for it.
        bool handled = false;
        if (fPopup->OnMouse)
            fPopup->OnMouse(fItem, button, mods, global.x(), global.y(), handled);
        return;
    }
    if (hit == THit::Info) {
        // The point is passed relative to the upper left corner of the message area.
        if (fPopup->OnInfoMouseUp)
            fPopup->OnInfoMouseUp(fPopup, button, pos - QPoint(Frame(), InfoTop()));
        return;
    }
    if (hit != THit::Row && hit != THit::Static)
        return;
    const TList list = hit == THit::Row ? TList::Main : TList::Static;
    TExMenuItem* item = list == TList::Main ? fRows.value(row) : fStaticRows.value(row);
    if (!item)
        return;
    // The posted ExecuteSelected acts on the selection, so the row under the release is selected
    // first, even if hovering has not selected it yet. For a folder the execution does nothing and
    // this selection opens it.
    if (button == Qt::LeftButton)
        SelectRow(list, row, true, false, false);
    fHintTimer.stop();
    bool handled = false;
    TExMenuItem* original = Original(item);
    // The handler may end this level; its members are not used after that unless the level still
    // exists.
    QPointer<TExPopupLevel> self(this);
    if (original->OnMouse)
        original->OnMouse(original, button, mods, global.x(), global.y(), handled);
    else if (fPopup->OnMouse)
        fPopup->OnMouse(original, button, mods, global.x(), global.y(), handled);
    if (self && !handled && button == Qt::LeftButton)
        Post(LM_EXECSELECTED, [](TExPopupLevel* level) { level->ExecuteSelected(); });
}

bool TExPopupLevel::IsToolbarRoot() const
{
    return IsRoot() && fPopup && fPopup->ToolbarMode();
}

// Zero for any level but the root of a toolbar, so the other measurements can add it without
// asking. Otherwise it is the bold font's height plus 4, at least 16.
int TExPopupLevel::CaptionHeight() const
{
    if (!IsToolbarRoot())
        return 0;
    QFont font = fPopup->TextFont();
    font.setBold(true);
    return std::max(16, QFontMetrics(font).height() + 4);
}

QRect TExPopupLevel::CaptionMenuButton() const
{
    const int ch = CaptionHeight();
    return ch > 0 ? QRect(2, 1, ch, ch) : QRect();
}

QRect TExPopupLevel::CaptionCloseButton() const
{
    const int ch = CaptionHeight();
    return ch > 0 ? QRect(Width() - ch - 2, 1, ch, ch) : QRect();
}

void TExPopupLevel::MouseDoubleClick(const QPoint& pos)
{
    int row = -1;
    if (HitTest(pos, row) == THit::Caption) {
        fTrack = TTrack::None;
        fItem->SetCollapsed(!fItem->Collapsed());
    }
}

// Records where the pointer and the window were at the press. TrackMove and ResizeTo compute from
// this start and not from the previous move, so small errors do not add up.
void TExPopupLevel::StartTracking(TTrack kind, TToolEdge edge, const QPoint& global)
{
    if (!fForm)
        return;
    CloseSublevel();
    HideHint();
    fTrack = kind;
    fTrackEdge = edge;
    fTrackStart = global;
    fTrackRect = fForm->geometry();
    fSizeChanged = false;
    fResizeWidth = fClientSize.width();
    fResizeCaptionWidth = fMetrics.tabWidths[size_t(std::clamp(fPopup->CapIndex(), 0, 4))];
}

void TExPopupLevel::TrackMove(const QPoint& global)
{
    if (!fForm)
        return;
    switch (fTrack) {
    case TTrack::Move: {
        // With the window at (100, 100) and the press at (110, 105), a pointer at (150, 125) puts
        // it at (140, 120). Plan keeps the place for the next layout.
        const QPoint pos = fTrackRect.topLeft() + (global - fTrackStart);
        fForm->move(pos);
        Plan(pos);
        break;
    }
    case TTrack::Resize:
        ResizeTo(global);
        break;
    case TTrack::Drag:
    case TTrack::None:
        break;
    }
}

// Turns the dragged distance into a number of rows and a caption length, since the window can only
// take sizes that its contents give. For the left and top edges the sign is reversed: 30 pixels to
// the left means 30 more in width.
void TExPopupLevel::ResizeTo(const QPoint& global)
{
    const QPoint d = global - fTrackStart;
    QSize requested = fTrackRect.size();
    if (EdgeHasRight(fTrackEdge))
        requested.rwidth() += d.x();
    if (EdgeHasLeft(fTrackEdge))
        requested.rwidth() -= d.x();
    if (EdgeHasBottom(fTrackEdge))
        requested.rheight() += d.y();
    if (EdgeHasTop(fTrackEdge))
        requested.rheight() -= d.y();

    TResizeInput in;
    in.requested = requested;
    in.frameHeight = 2 * Frame() + CaptionHeight() + fStaticHeight + fInfoHeight
                     + (fButtonsVisible ? ScrollButtonHeight : 0);
    // All shown items from the top row on are measured, also those below the window, as they are
    // the rows that a taller window would gain.
    for (TExMenuItem* c = fItem->TopItem ? fItem->TopItem : NextShownChild(fItem, nullptr); c;
         c = NextShownChild(fItem, c))
        in.rowHeights << RowHeight(fPopup, c);
    in.oldWidth = fResizeWidth;
    in.captionColumnWidth = fResizeCaptionWidth;
    in.charWidth = QFontMetrics(fPopup->TextFont()).horizontalAdvance(QLatin1Char('w'));
    in.maxCaptionLength = fPopup->MaxCaptionLength();
    int capMax = 0;
    for (TExMenuItem* c = NextShownChild(fItem, nullptr); c; c = NextShownChild(fItem, c))
        capMax = std::max(capMax, int(c->MainCaption().size()));
    in.capMax = capMax;
    const TResizeResult r = ResizeStep(in);
    // Until the distance makes a whole row or character more or less, nothing happens; this also
    // keeps the window from being laid out at every move.
    if (r.maxItems == fPopup->MaxItems && r.maxCaptionLength == fPopup->MaxCaptionLength())
        return;
    fResizeWidth = r.width;
    fResizeCaptionWidth = r.captionColumnWidth;
    fPopup->MaxItems = r.maxItems;
    fPopup->SetMaxCaptionLength(r.maxCaptionLength);
    fSizeChanged = true;
    Layout(false);
    // The edge the user holds follows the pointer; the opposite one stays.
    QRect g = fForm->geometry();
    if (EdgeHasTop(fTrackEdge))
        g.moveBottom(fTrackRect.bottom());
    if (EdgeHasLeft(fTrackEdge))
        g.moveRight(fTrackRect.right());
    fForm->move(g.topLeft());
    Plan(g.topLeft());

    const QString hint = ResizeHintText(fTrackEdge, r, fPopup->ResizeHintV, fPopup->ResizeHintVmax,
                                        fPopup->ResizeHintH, fPopup->ResizeHintHmax);
    if (hint.isEmpty())
        return;
    if (!fResizeHint) {
        fResizeHint = new QLabel(nullptr, Qt::ToolTip | Qt::WindowDoesNotAcceptFocus);
        fResizeHint->setObjectName(QStringLiteral("ResizeHint"));
        fResizeHint->setMaximumWidth(300);
        fResizeHint->setWordWrap(true);
    }
    QString shown = hint;
    fResizeHint->setText(shown.replace(QLatin1Char('\r'), QLatin1Char('\n')));
    fResizeHint->adjustSize();
    // The label stands 16 pixels below and to the right of the pointer, or on the outer side when
    // the left or top edge is dragged, so it does not cover the window.
    QPoint at = global + QPoint(16, 16);
    if (fTrackEdge == teLeft)
        at = QPoint(global.x() - 16 - fResizeHint->width(), global.y() + 16);
    else if (fTrackEdge == teTop || fTrackEdge == teTopLeft)
        at = QPoint(global.x() + 16, global.y() - 16 - fResizeHint->height());
    fResizeHint->move(at);
    fResizeHint->show();
}

// Ends the tracking before any handler runs. EndMove follows only a real change: a click on the
// caption or a resize that altered nothing is not reported.
void TExPopupLevel::TrackRelease(const QPoint& global)
{
    const TTrack track = fTrack;
    fTrack = TTrack::None;
    if (fResizeHint)
        fResizeHint->hide();
    if (!fForm)
        return;
    if (track == TTrack::Drag) {
        // Copied and cleared before the handler is called, so that no drag state is left behind. A
        // folder let go over its own window is no drag and is not reported.
        TExMenuItem* item = fDragItem;
        const TExPopupDragType type = fDragType;
        fDragItem = nullptr;
        fDragType = TExPopupDragType::pdtNone;
        fForm->unsetCursor();
        fPopup->SetOLEDragStarted(false);
        TExPopupDragType result = type;
        if (item && fPopup->OnDragEnd && !fForm->geometry().contains(global))
            fPopup->OnDragEnd(fPopup, item, global.x(), global.y(), result);
        return;
    }
    if (track == TTrack::Move && fForm->geometry().topLeft() == fTrackRect.topLeft())
        return;
    if (track == TTrack::Resize && !fSizeChanged)
        return;
    fPopup->EndMove(true, track == TTrack::Resize);
}

void TExPopupLevel::Drop(const QPoint& pos, const QMimeData* data, Qt::KeyboardModifiers mods,
                         Qt::DropAction& effect)
{
    if (!fPopup->OnDrop) {
        effect = Qt::IgnoreAction;
        return;
    }
    // The drop goes to the selected row, so the selection is first offered the drop point. Without
    // a selected row the handler gets a null item.
    MouseMove(pos);
    TExMenuItem* row = SelectedItem();
    fPopup->OnDrop(fPopup, row ? Original(row) : nullptr, data, mods, fForm ? fForm->mapToGlobal(pos) : pos,
                   effect);
}
