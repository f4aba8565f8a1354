// One row of the program's own popup menu, and at the same time the menu level
// that shows its children. Plain model: the level window and the popup attach
// through the two interfaces below.
#pragma once

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>
#include <array>
#include <functional>
#include <memory>

// A colour as stored by the program: 0x00BBGGRR, or 0xFF0000nn for system colour nn.
using TColor = quint32;

namespace vdkcolor {
constexpr TColor SystemColor(int index) { return 0xFF000000u | static_cast<TColor>(index); }
constexpr bool IsSystemColor(TColor color) { return (color & 0xFF000000u) == 0xFF000000u; }
constexpr TColor clMenu = SystemColor(4);          // COLOR_MENU
constexpr TColor clMenuText = SystemColor(7);      // COLOR_MENUTEXT
constexpr TColor clHighlightText = SystemColor(14); // COLOR_HIGHLIGHTTEXT
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
} // namespace vdkcolor

class TExMenuItem;

// What an item needs of the popup it belongs to; the popup component implements it.
class TExMenuPopupBase {
public:
    virtual ~TExMenuPopupBase() = default;
    // Column (0..3) that holds the items' menu text.
    virtual int CapIndex() const = 0;
    virtual int MaxCaptionLength() const = 0;
    virtual bool ToolbarMode() const = 0;
    // Text shown in an empty caption column (the row's quick key); empty when none.
    virtual QString StaticHotkeyText(const TExMenuItem* item, int column) const = 0;
    virtual TColor TextColor(int column) const = 0;
    virtual TColor HighlightTextColor(int column) const = 0;
    // A level's child count changed; the popup decides whether it gets quick search.
    virtual void ChildCountChanged(TExMenuItem* level) { (void)level; }
};

// The window of one open menu level; the level window implements it.
class TExMenuLevelWindow {
public:
    virtual ~TExMenuLevelWindow() = default;
    virtual bool IsShown() const = 0;
    // A child's look changed; with redraw its widths are measured again and the level laid out.
    virtual void ItemChanged(TExMenuItem* child, bool redraw) = 0;
    virtual void RefreshMainList() = 0;
    virtual void Repaint() = 0;
    virtual void Relayout() = 0;
    virtual void RedrawAll() = 0;
    virtual void UpdateWidths() = 0;
    // The child is about to be freed / all children are about to be freed: drop every reference.
    virtual void ChildRemoved(TExMenuItem* child) = 0;
    virtual void ChildrenCleared() = 0;
    virtual void PopupAssigned(TExMenuPopupBase* popup) = 0;
    virtual void CollapsedChanged(bool collapsed) = 0;
    virtual QRect Geometry() const = 0;
    virtual quintptr Handle() const = 0;
    // Row of the child in the main list, -1 when it is not listed.
    virtual int RowOf(const TExMenuItem* child) const = 0;
    virtual TExMenuItem* SelectedItem() const = 0;
};

// A font as the rows use it: the face and its colour.
struct TExMenuFont {
    QFont Font;
    TColor Color = vdkcolor::clBlack;
};

using TExNotifyEvent = std::function<void(TExMenuItem* sender)>;
using TExPopupMouseEvent = std::function<void(TExMenuItem* sender, Qt::MouseButton button,
                                              Qt::KeyboardModifiers shift, int x, int y, bool& handled)>;
using TExPopupHintEvent = std::function<QString(TExMenuItem* item)>;

// 1 image in front of the texts, 2 image alone, centred.
using TMenuImageType = int;
// 0 ascending, 1 descending.
using TVdkSortDirection = int;

class TExMenuItem {
public:
    static constexpr int ColumnCount = 5;

    TExMenuItem();
    ~TExMenuItem();
    TExMenuItem(const TExMenuItem&) = delete;
    TExMenuItem& operator=(const TExMenuItem&) = delete;

    bool MenuEnabled() const { return fMenuEnabled; }
    void SetMenuEnabled(bool value);
    QString MenuText() const;
    void SetMenuText(const QString& value);
    TColor MenuColor() const { return fMenuColor; }
    void SetMenuColor(TColor value);
    bool ItemVisible() const { return fItemVisible; }
    void SetItemVisible(bool value);
    bool Checked() const { return fChecked; }
    void SetChecked(bool value);
    bool Checkable() const { return fCheckable; }
    void SetCheckable(bool value);
    int GroupIndex() const { return fGroupIndex; }
    void SetGroupIndex(int value);
    QString Hint;
    const TExMenuFont& Font() const { return fFont; }
    void SetFont(const TExMenuFont& value);
    const TExMenuFont& SelectionFont() const { return fSelectionFont; }
    void SetSelectionFont(const TExMenuFont& value);
    TMenuImageType ImageType() const { return fImageType; }
    void SetImageType(TMenuImageType value);
    bool Transparent() const { return fTransparent; }
    void SetTransparent(bool value);
    int ImageIndexNormal() const { return fImageIndexNormal; }
    void SetImageIndexNormal(int value);
    int ImageIndexSelected() const { return fImageIndexSelected; }
    void SetImageIndexSelected(int value);
    int Tag = 0;
    int Level() const { return fLevel; }
    bool OwnTextColor() const { return fOwnTextColor; }
    void SetOwnTextColor(bool value);
    TExNotifyEvent OnClick;
    TExPopupMouseEvent OnMouse;
    TExPopupHintEvent OnItemHint;

    // Tree.
    TExMenuItem* Items() const { return fFirstChild; }
    TExMenuItem* FirstChildMenu() const { return fFirstChild; }
    TExMenuItem* LastChildMenu() const { return fLastChild; }
    TExMenuItem* NextMenu() const { return fNext; }
    TExMenuItem* PrevMenu() const { return fPrev; }
    TExMenuItem* ParentMenu() const { return fParent; }
    TExMenuPopupBase* ParentPopup() const { return fPopup; }
    // Gives this item and its whole subtree to a popup (the popup does this for its root).
    void SetParentPopup(TExMenuPopupBase* popup);
    int ChildCount() const { return fChildCount; }
    int StaticCount() const { return static_cast<int>(fStatics.size()); }
    int Count() const { return ChildCount() + StaticCount(); }
    int VisibleCount() const;
    TExMenuItem* FirstVisibleItem() const;
    TExMenuItem* LastVisibleItem() const;
    // Throws EVdkError for an index outside the static list.
    TExMenuItem* StaticItem(int index) const;
    // A child that the level shows as a row.
    bool IsShownChild(const TExMenuItem* child) const;

    // Columns 0..4.
    QString Caption(int index) const;
    void SetCaption(int index, const QString& value);
    int CaptionLength(int index) const;
    QString MainCaption() const;
    QString GetFullCaption(int index) const;
    QString StoredCaption(int index) const;
    TColor GetTextColor(int index) const;
    TColor GetHighlightTextColor(int index) const;
    void SetTextColor(int index, TColor color);
    void SetHighlightTextColor(int index, TColor color);

    void* Data = nullptr;
    bool IsStatic() const { return fIsStatic; }
    bool Direction = true;
    bool MenuVisible() const { return fWindow && fWindow->IsShown(); }
    bool Collapsed() const { return fCollapsed; }
    void SetCollapsed(bool value);
    // Position last planned for the level's window, used while it has none.
    void SetPlannedPosition(int left, int top) { fPlannedLeft = left; fPlannedTop = top; }
    int Left() const { return fWindow ? fWindow->Geometry().left() : fPlannedLeft; }
    int Top() const { return fWindow ? fWindow->Geometry().top() : fPlannedTop; }
    int Width() const { return fWindow ? fWindow->Geometry().width() : 0; }
    int Height() const { return fWindow ? fWindow->Geometry().height() : 0; }
    quintptr WndHandle() const { return fWindow ? fWindow->Handle() : 0; }
    int CurrentPosition() const;
    TExMenuItem* SelectedItem() const { return fWindow ? fWindow->SelectedItem() : nullptr; }
    bool QuickSearchEnabled = false;
    bool QuickSearchActive = false;

    // The level's window; the item owns it and destroys it with itself.
    TExMenuLevelWindow* LevelWindow() const { return fWindow.get(); }
    void SetLevelWindow(std::unique_ptr<TExMenuLevelWindow> window);
    void DestroyLevelWindow();
    // Scroll anchors of the level's window: the row at its top, and at its bottom.
    TExMenuItem* TopItem = nullptr;
    TExMenuItem* BottomItem = nullptr;

    // Each hands over ownership of NewMenu; nil is ignored.
    void Add(TExMenuItem* newMenu);
    void InsertAfter(TExMenuItem* prevMenu, TExMenuItem* newMenu);
    void Delete(TExMenuItem* item);
    void Clear();
    void StaticAdd(TExMenuItem* newMenu);
    void StaticInsert(int index, TExMenuItem* newMenu);
    void StaticInsert(TExMenuItem* prevMenu, TExMenuItem* newMenu);
    void StaticDelete(int index);
    void StaticDelete(TExMenuItem* item);
    void StaticClear();
    void Assign(const TExMenuItem* menu);
    // Hands every child over to target, after its own children; their Level stays.
    void MoveChildrenTo(TExMenuItem* target);
    // AType 1 text, 2 length, other: folders first only; Column < 0: the popup's CapIndex.
    void Sort(quint8 type, int column, TVdkSortDirection direction, bool recurse);

    void BeginUpdate() { ++fUpdateCount; }
    void EndUpdate() { if (fUpdateCount > 0) --fUpdateCount; }
    int UpdateCount() const { return fUpdateCount; }
    void UpdateItem(TExMenuItem* menuItem, bool redrawMenu);
    void Update();
    void Repaint();
    void RedrawAll();
    void UpdateWidths();

private:
    void SortChildren(quint8 type, int column, TVdkSortDirection direction);
    void Link(TExMenuItem* prev, TExMenuItem* item);
    void Unlink(TExMenuItem* item);
    void Adopt(TExMenuItem* item);
    void SetLevelDeep(int level);
    void ApplyRadioGroup();
    void RequestUpdate(bool redraw);
    int CapColumn() const;

    bool fMenuEnabled = true;
    TColor fMenuColor = vdkcolor::clMenu;
    bool fItemVisible = true;
    bool fChecked = false;
    bool fCheckable = false;
    int fGroupIndex = -1;
    TExMenuFont fFont;
    TExMenuFont fSelectionFont;
    TMenuImageType fImageType = 1;
    bool fTransparent = true;
    int fImageIndexNormal = -1;
    int fImageIndexSelected = -1;
    int fLevel = 0;
    bool fOwnTextColor = false;
    bool fIsStatic = false;
    bool fCollapsed = false;
    int fPlannedLeft = 0;
    int fPlannedTop = 0;
    int fUpdateCount = 0;

    std::array<QString, ColumnCount> fCaptions;
    std::array<TColor, ColumnCount> fTextColors;
    std::array<TColor, ColumnCount> fHighlightTextColors;

    TExMenuItem* fFirstChild = nullptr;
    TExMenuItem* fLastChild = nullptr;
    TExMenuItem* fNext = nullptr;
    TExMenuItem* fPrev = nullptr;
    TExMenuItem* fParent = nullptr;
    TExMenuPopupBase* fPopup = nullptr;
    int fChildCount = 0;
    QList<TExMenuItem*> fStatics;
    std::unique_ptr<TExMenuLevelWindow> fWindow;
};

// A new item with its caption in column capIndex ("&" doubled), flags, colour, events and data.
TExMenuItem* NewExMenuItem(int capIndex, const QString& caption, bool checkable, bool checked,
                           bool menuEnabled, TColor menuColor, TExNotifyEvent onClick, void* data,
                           TExPopupMouseEvent onMouse, TExPopupHintEvent onItemHint);

// True when each of the five stored captions is "-" or empty; false for nil.
bool IsSeparatorItem(const TExMenuItem* item);
