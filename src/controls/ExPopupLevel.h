// One open level of a popup menu: its window (a frameless, topmost tool window that
// never takes the focus), the rows it lists, selection, scrolling, submenus, keys
// and quick search. It belongs to the item whose children it shows and outlives the
// window, which exists only while the level is shown.
#pragma once

#include "controls/ExMenuItem.h"
#include "controls/ExPopupLayout.h"
#include "controls/ExPopupPaint.h"
#include "controls/ExPopupPlacement.h"
#include "controls/ExPopupToolbar.h"
#include "controls/ExQuickSearch.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class TExPopupMenu;
class TExPopupLevel;
class QLabel;
class QMimeData;

// The painted window of a level; everything it sees goes to the level or the popup.
class TExForm : public QWidget {
    Q_OBJECT
public:
    TExForm(TExPopupLevel* level, TExPopupMenu* popup);

    // While a menu that takes the keyboard is open, keys and the pointer come to this
    // window without it taking the focus; the server's grab is retried until the
    // window can hold it. Without keyboard, the pointer only.
    void GrabInput(bool keyboard = true);
    void ReleaseInput();
    bool InputGrabbed() const { return fGrabbed; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QPointer<TExPopupLevel> fLevel;
    QPointer<TExPopupMenu> fPopup;
    bool fGrabbed = false;
};

class TExPopupLevel : public QObject, public TExMenuLevelWindow {
    Q_OBJECT
public:
    enum class TList { Main, Static };
    // The calls a level queues for itself, numbered as the window messages they stand for.
    enum TLevelMessage : int { LM_DOSCROLL = 0x800, LM_CLOSE = 0x801, LM_EXECSELECTED = 0x802, LM_DOKEYDOWN = 0x803 };

    TExPopupLevel(TExPopupMenu* popup, TExMenuItem* item);
    ~TExPopupLevel() override;

    TExMenuItem* Item() const { return fItem; }
    TExForm* Form() const { return fForm; }
    bool IsClosing() const { return fClosing; }

    // TExMenuLevelWindow
    bool IsShown() const override { return fShown; }
    void ItemChanged(TExMenuItem* child, bool redraw) override;
    void RefreshMainList() override;
    void Repaint() override;
    void Relayout() override;
    void RedrawAll() override;
    void UpdateWidths() override;
    void ChildRemoved(TExMenuItem* child) override;
    void ChildrenCleared() override;
    void PopupAssigned(TExMenuPopupBase*) override {}
    void CollapsedChanged(bool collapsed) override;
    QRect Geometry() const override;
    quintptr Handle() const override;
    int RowOf(const TExMenuItem* child) const override;
    TExMenuItem* SelectedItem() const override;

    // Showing and hiding (the item's MenuVisible); Show is false when nothing is shown.
    // A window held back stays unmapped until Reveal; one out of sight is mapped
    // where the user cannot see it (a grab needs a viewable window), and Reveal
    // moves it to its place.
    enum class TAppear { Now, HeldBack, OutOfSight };
    bool Show(TAppear appear = TAppear::Now);
    void Reveal();
    bool Concealed() const { return fConcealed; }
    void Hide();
    void Plan(const QPoint& p) { fPlanned = p; fItem->SetPlannedPosition(p.x(), p.y()); }
    QPoint Planned() const { return fPlanned; }
    void LayoutFromTop() { Layout(false); }
    void LayoutFromBottom() { Layout(true); }
    void UpdateInfo();
    TExMenuItem* OpenSublevel() const { return fChildVisible; }
    void CloseSublevel();

    // Selection and navigation; keys are virtual-key codes.
    void Select(TExMenuItem* item, bool openFolder, bool preselectSubItem, bool forceChange);
    bool Select(int index, bool openFolder, bool preselectSubItem);
    bool SelectVisible(int row, bool openFolder, bool preselectSubItem);
    void SelectNext(bool rotate, TList list = TList::Main);
    void SelectPrev(bool rotate, TList list = TList::Main);
    void ScrollToTop();
    void ScrollToBottom();
    void ScrollPageUp();
    void ScrollPageDown();
    void ScrollUpPart();
    void ScrollDownPart();
    void ShowSubitemsFromCurrent();
    void BackToPreviousMenu();
    void ExecuteSelected();
    void DoKey(quint16 vk, Qt::KeyboardModifiers shift = {});
    bool DoChar(QChar ch);
    // A key pressed while the level has the keyboard; true when it was handled.
    bool KeyDown(quint16 vk, Qt::KeyboardModifiers shift);
    void CancelDelayedActions();

    // Quick search.
    QString QuickSearchText() const { return fSearch.text; }
    bool ApplyQuickSearch(const QString& text);
    void ResetQuickSearch();
    // A search typed a moment ago selects its first row now: a choice must not
    // take the row selected before it.
    void FlushQuickSearch();
    void UpdateQuickSearchEligibility();
    // The model item a row stands for: a quick-search copy gives its original.
    TExMenuItem* Original(TExMenuItem* item) const { return fSearch.copies.value(item, item); }

    // Rows as listed, for tests and the painter.
    const QList<TExMenuItem*>& Rows() const { return fRows; }
    const QList<TExMenuItem*>& StaticRows() const { return fStaticRows; }
    int SelectedRow() const { return fLastList == TList::Main ? fSel : -1; }
    int SelectedStaticRow() const { return fLastList == TList::Static ? fStaticSel : -1; }
    bool ScrollButtonsVisible() const { return fButtonsVisible; }
    bool UpEnabled() const { return fUpEnabled; }
    bool DownEnabled() const { return fDownEnabled; }
    QSize ClientSize() const { return fClientSize; }
    const vdkpopup::TRowMetrics& Metrics() const { return fMetrics; }
    // Top of row r of a list in the window.
    int RowTop(TList list, int row) const;
    int RowHeightAt(TList list, int row) const;
    void Paint(QPainter& painter);

    // Mouse in the window's coordinates.
    void MouseMove(const QPoint& pos);
    void MousePress(const QPoint& pos, Qt::MouseButton button, Qt::KeyboardModifiers mods);
    void MouseRelease(const QPoint& pos, const QPoint& global, Qt::MouseButton button, Qt::KeyboardModifiers mods);
    void MouseLeave();
    // Rows scrolled by the wheel: the system's lines per notch.
    void Wheel(int angleDelta);
    void MouseDoubleClick(const QPoint& pos);
    // A move, resize or row drag the level follows outside its window as well.
    bool Tracking() const { return fTrack != TTrack::None; }
    void TrackMove(const QPoint& global);
    void TrackRelease(const QPoint& global);
    // Height of a toolbar's caption strip; 0 for other levels.
    int CaptionHeight() const;
    // The caption strip's buttons, in the window's coordinates.
    QRect CaptionMenuButton() const;
    QRect CaptionCloseButton() const;
    // Files dropped on the row at pos (window coordinates).
    void Drop(const QPoint& pos, const QMimeData* data, Qt::KeyboardModifiers mods, Qt::DropAction& effect);

private:
    enum class THit { None, Row, Static, Up, Down, Info, Caption, CaptionMenu, CaptionClose };
    enum class TTrack { None, Move, Resize, Drag };
    void StartTracking(TTrack kind, vdkpopup::TToolEdge edge, const QPoint& global);
    void ResizeTo(const QPoint& global);
    bool IsToolbarRoot() const;
    THit HitTest(const QPoint& pos, int& row) const;
    void Layout(bool fromBottom);
    void Place();
    void SelectRow(TList list, int index, bool delayed, bool preselect, bool byKey);
    void SubmenuStep();
    bool OpenSubmenu(int row, bool preselect);
    void HintStep();
    void HideHint();
    void QuickSearchStep();
    void ScrollStep();
    bool ScrollOneRow(bool down);
    void DeferredKey(quint16 vk, Qt::KeyboardModifiers shift);
    // Runs the call from the event loop, unless the level is gone by then.
    void Post(TLevelMessage message, std::function<void(TExPopupLevel*)> call);
    bool HandleKey(quint16 vk, Qt::KeyboardModifiers shift, bool deferred);
    bool StaticHotkey(quint16 vk, Qt::KeyboardModifiers shift);
    void FirstLetterJump(QChar ch);
    vdkpopup::TQuickSearchOptions SearchOptions() const;
    TExPopupLevel* ParentLevel() const;
    TExPopupLevel* SubLevel() const;
    bool IsRoot() const;
    int Frame() const { return fQsFrame ? 4 : 2; }
    int ListTop() const
    {
        return Frame() + CaptionHeight() + (fButtonsVisible ? vdkpopup::ScrollButtonHeight : 0);
    }
    int StaticTop() const;
    int InfoTop() const { return StaticTop() + fStaticHeight; }
    int Width() const { return fClientSize.width(); }
    int IndexOfChild(const TExMenuItem* item) const;
    int NextSelectable(TList list, int from) const;
    int PrevSelectable(TList list, int from) const;
    QString InfoText() const;
    int InfoHeightFor(int width) const;

    TExPopupMenu* fPopup;
    TExMenuItem* fItem;
    TExForm* fForm = nullptr;
    QLabel* fHint = nullptr;
    bool fShown = false;
    bool fConcealed = false;
    QPoint fRevealAt;
    bool fClosing = false;

    QList<TExMenuItem*> fRows;
    QList<int> fHeights;
    QList<TExMenuItem*> fStaticRows;
    QList<int> fStaticHeights;
    int fListHeight = 0;
    int fStaticHeight = 0;
    int fInfoHeight = 0;
    bool fInfoVisible = false;
    bool fButtonsVisible = false;
    bool fUpEnabled = false;
    bool fDownEnabled = false;
    bool fStaticVisible = true;
    bool fQsFrame = false;
    QSize fClientSize;
    vdkpopup::TRowMetrics fMetrics;

    int fSel = -1;
    int fStaticSel = -1;
    TList fLastList = TList::Main;
    int fLastSelInd = -1;
    TExMenuItem* fLastSelItem = nullptr;
    bool fLastSelKey = false;
    bool fLastPreselect = false;
    TExMenuItem* fChildVisible = nullptr;

    QPoint fPlanned;
    vdkpopup::TRectSide fSide = vdkpopup::TRectSide::Bottom;

    QTimer fSubTimer;
    QTimer fHintTimer;
    QTimer fQsTimer;
    QTimer fScrollTimer;
    int fScrollSpeed = 24;
    int fScrolling = 0; // 0 none, 1 up, 2 down
    int fWheelRest = 0; // a touchpad's part of a notch, kept for the next event

    vdkpopup::TQuickSearchState fSearch;
    QString fQsPainted;

    QPoint fLastMouse{-1, -1};
    int fSkipMouse = 0;

    TTrack fTrack = TTrack::None;
    vdkpopup::TToolEdge fTrackEdge = vdkpopup::teNone;
    QPoint fTrackStart;
    QRect fTrackRect;
    bool fSizeChanged = false;
    int fResizeWidth = 0;
    int fResizeCaptionWidth = 0;
    // A left press on a row may become a drag of that row.
    int fPressRow = -1;
    QPoint fPressPos;
    TExMenuItem* fDragItem = nullptr;
    TExPopupDragType fDragType = TExPopupDragType::pdtNone;
    QLabel* fResizeHint = nullptr;
};
