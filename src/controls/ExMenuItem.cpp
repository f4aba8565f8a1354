/*
 * Keeps the menu tree: children hang on a doubly linked sibling list, static items in a separate
 * list, and a parent frees both. A setter stores its value and reports up to the parent, because
 * the parent's level window is what draws the row; with no window open, nothing is drawn. Adding
 * an item links it first, then passes level, parent and popup down its subtree. Removal runs the
 * other way: the window drops its references while the item still exists, then the item is
 * unlinked and freed. Walks over whole trees use a heap stack, as depth follows the data shown.
 */
#include "controls/ExMenuItem.h"

#include "core/Exception.h"

#include <QCollator>
#include <algorithm>
#include <vector>

namespace {

// "R&B" becomes "R&&B". GetFullCaption undoes this, so text read back from Caption must not go
// through SetCaption again: it would come out as "R&&&&B".
QString DoubleAmpersands(const QString& text)
{
    QString result = text;
    result.replace(QLatin1Char('&'), QLatin1String("&&"));
    return result;
}

// Guards the fixed arrays, which have no bounds check of their own: 0 to 4 pass, -1 and 5 do not.
bool ValidColumn(int index)
{
    return index >= 0 && index < TExMenuItem::ColumnCount;
}

} // namespace

TExMenuItem::TExMenuItem()
{
    fFont.Font = QFont(QStringLiteral("Tahoma"), 8);
    fFont.Color = vdkcolor::clBlack;
    fSelectionFont.Font = QFont(QStringLiteral("Tahoma"), 8);
    fSelectionFont.Color = vdkcolor::clWhite;
    fTextColors.fill(vdkcolor::clMenuText);
    fHighlightTextColors.fill(vdkcolor::clHighlightText);
}

// Delete, Clear and StaticDelete set fParent to null before freeing, so the parent's links and
// count are corrected here only for an item deleted from outside. Otherwise the count would drop
// twice.
TExMenuItem::~TExMenuItem()
{
    // An item freed directly, not through its level, leaves no dangling link behind.
    if (fParent) {
        if (fIsStatic) {
            fParent->fStatics.removeOne(this);
        } else {
            // The window hears of it while the item is still linked, so it can still look at the
            // item's neighbours.
            if (fParent->fWindow)
                fParent->fWindow->ChildRemoved(this);
            if (fParent->TopItem == this)
                fParent->TopItem = nullptr;
            if (fParent->BottomItem == this)
                fParent->BottomItem = nullptr;
            fParent->Unlink(this);
            --fParent->fChildCount;
        }
        fParent = nullptr;
    }
    // The window goes before the children, so Clear and StaticClear find none and send it no
    // further calls.
    DestroyLevelWindow();
    TopItem = nullptr;
    BottomItem = nullptr;
    Clear();
    StaticClear();
}

// Without a popup, column 0 counts as the menu text. The column can therefore change once the item
// joins a popup.
int TExMenuItem::CapColumn() const
{
    return fPopup ? fPopup->CapIndex() : 0;
}

// The row is drawn by the parent's window, not by the item's own, which shows the item's children.
// A root has no parent, so its changes ask for nothing.
void TExMenuItem::RequestUpdate(bool redraw)
{
    if (fParent)
        fParent->UpdateItem(this, redraw);
}

void TExMenuItem::SetMenuEnabled(bool value)
{
    if (fMenuEnabled == value)
        return;
    fMenuEnabled = value;
    // Update refreshes the parent's whole list and ignores its update count, unlike RequestUpdate,
    // which is silent between BeginUpdate and EndUpdate.
    if (fParent && fParent->fWindow)
        fParent->Update();
}

QString TExMenuItem::MenuText() const
{
    const int column = CapColumn();
    return ValidColumn(column) ? fCaptions[column] : QString();
}

// Stores the text as given, without doubling "&" as SetCaption does; the caller passes it already
// doubled where a literal "&" is meant.
void TExMenuItem::SetMenuText(const QString& value)
{
    const int column = CapColumn();
    if (!ValidColumn(column) || fCaptions[column] == value)
        return;
    fCaptions[column] = value;
    RequestUpdate(false);
}

void TExMenuItem::SetMenuColor(TColor value)
{
    if (fMenuColor == value)
        return;
    fMenuColor = value;
    if (fParent && fParent->fWindow)
        fParent->Update();
}

void TExMenuItem::SetItemVisible(bool value)
{
    if (fItemVisible == value)
        return;
    fItemVisible = value;
    // Showing or hiding a row changes the layout, so this asks for the full measure and not just a
    // repaint of the row.
    RequestUpdate(true);
}

void TExMenuItem::SetChecked(bool value)
{
    if (fChecked == value)
        return;
    fChecked = value;
    RequestUpdate(false);
    // Runs after fChecked is stored, because the group rule acts only for a checked item. The
    // unchecking of siblings comes back through SetChecked(false) and stops there, so the calls do
    // not chase each other.
    ApplyRadioGroup();
}

void TExMenuItem::SetCheckable(bool value)
{
    if (fCheckable == value)
        return;
    fCheckable = value;
    RequestUpdate(false);
}

void TExMenuItem::SetGroupIndex(int value)
{
    if (fGroupIndex == value)
        return;
    fGroupIndex = value;
    // Joining a group makes the item checkable; leaving it with a negative index does not take
    // that back.
    if (value >= 0)
        SetCheckable(true);
    // An item already checked when it joins a group unchecks the group's other members at once.
    ApplyRadioGroup();
}

// Keeps at most one checked item per group among the parent's children. Index -1 means no group,
// and an item without a parent is left alone, so a subtree can be built with its checks in place.
void TExMenuItem::ApplyRadioGroup()
{
    if (!fChecked || fGroupIndex < 0 || !fParent)
        return;
    for (TExMenuItem* sibling = fParent->fFirstChild; sibling; sibling = sibling->fNext) {
        if (sibling != this && sibling->fGroupIndex == fGroupIndex)
            sibling->SetChecked(false);
    }
}

void TExMenuItem::SetFont(const TExMenuFont& value)
{
    fFont = value;
    RequestUpdate(true);
}

void TExMenuItem::SetSelectionFont(const TExMenuFont& value)
{
    fSelectionFont = value;
    RequestUpdate(true);
}

void TExMenuItem::SetImageType(TMenuImageType value)
{
    if (fImageType == value)
        return;
    fImageType = value;
    RequestUpdate(true);
}

void TExMenuItem::SetTransparent(bool value)
{
    fTransparent = value;
    RequestUpdate(false);
}

void TExMenuItem::SetImageIndexNormal(int value)
{
    if (fImageIndexNormal == value)
        return;
    fImageIndexNormal = value;
    RequestUpdate(true);
}

void TExMenuItem::SetImageIndexSelected(int value)
{
    if (fImageIndexSelected == value)
        return;
    fImageIndexSelected = value;
    RequestUpdate(true);
}

void TExMenuItem::SetOwnTextColor(bool value)
{
    if (fOwnTextColor == value)
        return;
    fOwnTextColor = value;
    // Both switching on and switching off overwrite the item's colours with the popup's. Own
    // colours must therefore be set after SetOwnTextColor(true), or they are lost.
    if (fPopup) {
        for (int i = 0; i < ColumnCount; ++i) {
            fTextColors[i] = fPopup->TextColor(i);
            fHighlightTextColors[i] = fPopup->HighlightTextColor(i);
        }
    }
}

void TExMenuItem::SetParentPopup(TExMenuPopupBase* popup)
{
    // A menu may be as deep as the folder tree it shows: a stack of its own.
    std::vector<TExMenuItem*> pending{this};
    while (!pending.empty()) {
        TExMenuItem* item = pending.back();
        pending.pop_back();
        item->fPopup = popup;
        // Only a real popup is announced to an open window; taking the popup away with null is
        // not.
        if (item->fWindow && popup)
            item->fWindow->PopupAssigned(popup);
        for (TExMenuItem* child = item->fFirstChild; child; child = child->fNext)
            pending.push_back(child);
        for (TExMenuItem* stat : std::as_const(item->fStatics))
            pending.push_back(stat);
    }
}

void TExMenuItem::SetCollapsed(bool value)
{
    if (fCollapsed == value)
        return;
    fCollapsed = value;
    if (fWindow)
        fWindow->CollapsedChanged(value);
}

// Counts neither separators nor static items, so it can be less than the number of rows shown.
int TExMenuItem::VisibleCount() const
{
    int count = 0;
    for (const TExMenuItem* child = fFirstChild; child; child = child->fNext)
        if (child->fItemVisible && !IsSeparatorItem(child))
            ++count;
    return count;
}

TExMenuItem* TExMenuItem::FirstVisibleItem() const
{
    for (TExMenuItem* child = fFirstChild; child; child = child->fNext)
        if (child->fItemVisible && !IsSeparatorItem(child))
            return child;
    return nullptr;
}

TExMenuItem* TExMenuItem::LastVisibleItem() const
{
    for (TExMenuItem* child = fLastChild; child; child = child->fPrev)
        if (child->fItemVisible && !IsSeparatorItem(child))
            return child;
    return nullptr;
}

TExMenuItem* TExMenuItem::StaticItem(int index) const
{
    if (index < 0 || index >= fStatics.size())
        throw EVdkError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return fStatics.at(index);
}

// A separator is shown only between other children. The ends are those of the full list, hidden
// items included.
bool TExMenuItem::IsShownChild(const TExMenuItem* child) const
{
    if (!child || child->fParent != this || !child->fItemVisible)
        return false;
    if (!IsSeparatorItem(child))
        return true;
    return child != fFirstChild && child != fLastChild;
}

// The raw text, without the quick key or the length limit that Caption applies. IsSeparatorItem
// relies on that.
QString TExMenuItem::StoredCaption(int index) const
{
    return ValidColumn(index) ? fCaptions[index] : QString();
}

QString TExMenuItem::Caption(int index) const
{
    if (!ValidColumn(index))
        return {};
    QString text = fCaptions[index];
    // An empty column shows the row's quick key, if the popup has one for it.
    if (text.isEmpty() && fPopup)
        text = fPopup->StaticHotkeyText(this, index);
    // In toolbar mode only level 1 is shortened. With a limit of 10, a text of 12 characters
    // becomes its first 10 plus "...", 13 in all; a negative limit leaves the text whole.
    if (fPopup && (!fPopup->ToolbarMode() || fLevel == 1)) {
        const int max = fPopup->MaxCaptionLength();
        if (max >= 0 && text.length() > max)
            text = text.left(max) + QStringLiteral("...");
    }
    return text;
}

// Counts the characters kept of the text and leaves out the "...": 12 characters under a limit of
// 10 give 10, while Caption returns 13.
int TExMenuItem::CaptionLength(int index) const
{
    if (!ValidColumn(index))
        return 0;
    QString text = fCaptions[index];
    if (text.isEmpty() && fPopup)
        text = fPopup->StaticHotkeyText(this, index);
    int length = static_cast<int>(text.length());
    if (fPopup && (!fPopup->ToolbarMode() || fLevel == 1))
        length = std::min(length, std::max(0, fPopup->MaxCaptionLength()));
    return length;
}

void TExMenuItem::SetCaption(int index, const QString& value)
{
    if (!ValidColumn(index))
        return;
    fCaptions[index] = DoubleAmpersands(value);
    RequestUpdate(false);
}

QString TExMenuItem::MainCaption() const
{
    return Caption(CapColumn());
}

// Gives the caption as it was passed to SetCaption, with "&&" turned back into "&", never
// shortened and without the quick key.
QString TExMenuItem::GetFullCaption(int index) const
{
    if (!ValidColumn(index))
        return {};
    QString text = fCaptions[index];
    text.replace(QLatin1String("&&"), QLatin1String("&"));
    return text;
}

TColor TExMenuItem::GetTextColor(int index) const
{
    if (!ValidColumn(index))
        return vdkcolor::clMenuText;
    if (!fOwnTextColor)
        return fPopup ? fPopup->TextColor(index) : vdkcolor::clMenuText;
    return fTextColors[index];
}

TColor TExMenuItem::GetHighlightTextColor(int index) const
{
    if (!ValidColumn(index))
        return vdkcolor::clHighlightText;
    if (!fOwnTextColor)
        return fPopup ? fPopup->HighlightTextColor(index) : vdkcolor::clHighlightText;
    return fHighlightTextColors[index];
}

// The colour is stored at once but shows only while OwnTextColor is on, and no redraw is asked
// for.
void TExMenuItem::SetTextColor(int index, TColor color)
{
    if (!ValidColumn(index))
        return;
    fTextColors[index] = color;
    // The last column, 4, follows the colour of the menu text column.
    if (fPopup && index == fPopup->CapIndex())
        fTextColors[ColumnCount - 1] = color;
}

void TExMenuItem::SetHighlightTextColor(int index, TColor color)
{
    if (!ValidColumn(index))
        return;
    fHighlightTextColors[index] = color;
    if (fPopup && index == fPopup->CapIndex())
        fHighlightTextColors[ColumnCount - 1] = color;
}

// -1 when the item has no parent or the parent's level has no window.
int TExMenuItem::CurrentPosition() const
{
    if (!fParent || !fParent->fWindow)
        return -1;
    return fParent->fWindow->RowOf(this);
}

// The old window is destroyed before the new one is taken over, so a level never owns two.
void TExMenuItem::SetLevelWindow(std::unique_ptr<TExMenuLevelWindow> window)
{
    DestroyLevelWindow();
    fWindow = std::move(window);
}

void TExMenuItem::DestroyLevelWindow()
{
    // Reset before the window's destructor runs, so nothing reaches a half-destroyed window.
    std::unique_ptr<TExMenuLevelWindow> window = std::move(fWindow);
    window.reset();
}

// With level 0 here, children get 1 and grandchildren 2. Static items are not visited and keep
// their level.
void TExMenuItem::SetLevelDeep(int level)
{
    std::vector<std::pair<TExMenuItem*, int>> pending{{this, level}};
    while (!pending.empty()) {
        auto [item, itemLevel] = pending.back();
        pending.pop_back();
        item->fLevel = itemLevel;
        for (TExMenuItem* child = item->fFirstChild; child; child = child->fNext)
            pending.emplace_back(child, itemLevel + 1);
    }
}

// Second half of adding, after Link. The popup is told last, when count, level and parent are
// already right for it to read.
void TExMenuItem::Adopt(TExMenuItem* item)
{
    ++fChildCount;
    // Levels of a subtree built before it was added follow too, so depth-based rules hold.
    item->SetLevelDeep(fLevel + 1);
    item->fParent = this;
    item->SetParentPopup(fPopup);
    if (fPopup)
        fPopup->ChildCountChanged(this);
}

// Puts item behind prev, or first when prev is null. With A and B in the list, linking X behind A
// sets X between them and points B back to X; without a successor X becomes fLastChild. Old
// sibling pointers are overwritten, so item must not be in another list. Parent and count are left
// to the caller.
void TExMenuItem::Link(TExMenuItem* prev, TExMenuItem* item)
{
    item->fPrev = prev;
    item->fNext = prev ? prev->fNext : fFirstChild;
    if (item->fNext)
        item->fNext->fPrev = item;
    else
        fLastChild = item;
    if (prev)
        prev->fNext = item;
    else
        fFirstChild = item;
}

// Closes the gap and moves the list's ends if the item was one. fParent and fChildCount stay as
// they are; the caller adjusts them.
void TExMenuItem::Unlink(TExMenuItem* item)
{
    if (item->fPrev)
        item->fPrev->fNext = item->fNext;
    else
        fFirstChild = item->fNext;
    if (item->fNext)
        item->fNext->fPrev = item->fPrev;
    else
        fLastChild = item->fPrev;
    item->fPrev = item->fNext = nullptr;
}

void TExMenuItem::Add(TExMenuItem* newMenu)
{
    if (!newMenu || newMenu == this)
        return;
    Link(fLastChild, newMenu);
    Adopt(newMenu);
}

// A null prevMenu puts the item first, while a foreign one puts it last.
void TExMenuItem::InsertAfter(TExMenuItem* prevMenu, TExMenuItem* newMenu)
{
    if (!newMenu || newMenu == this)
        return;
    // A foreign predecessor would link the item into another level's list: append instead.
    if (prevMenu && prevMenu->fParent != this)
        prevMenu = fLastChild;
    Link(prevMenu, newMenu);
    Adopt(newMenu);
}

void TExMenuItem::Delete(TExMenuItem* item)
{
    if (!item || item->fParent != this || item->fIsStatic)
        return;
    // The scroll anchors move to a neighbour while the item's links are still intact: the top one
    // prefers the next row, the bottom one the previous. For an only child both become null.
    if (TopItem == item)
        TopItem = item->fNext ? item->fNext : item->fPrev;
    if (BottomItem == item)
        BottomItem = item->fPrev ? item->fPrev : item->fNext;
    if (fWindow)
        fWindow->ChildRemoved(item);
    Unlink(item);
    // Makes the destructor skip its own unlinking, which has already been done here.
    item->fParent = nullptr;
    delete item;
    --fChildCount;
    if (fPopup)
        fPopup->ChildCountChanged(this);
}

void TExMenuItem::Clear()
{
    // Must come before anything is freed, since the window may hold pointers to the children.
    if (fWindow)
        fWindow->ChildrenCleared();
    TopItem = nullptr;
    BottomItem = nullptr;
    std::vector<TExMenuItem*> doomed;
    for (TExMenuItem* child = fFirstChild; child; child = child->fNext)
        doomed.push_back(child);
    fFirstChild = fLastChild = nullptr;
    fChildCount = 0;
    // Each item's children are taken off it before it goes, so that no
    // destructor reaches further down than its own statics.
    while (!doomed.empty()) {
        TExMenuItem* item = doomed.back();
        doomed.pop_back();
        item->fParent = nullptr;
        item->DestroyLevelWindow();
        item->TopItem = item->BottomItem = nullptr;
        // The children are collected before the item is freed, as their links are reachable only
        // through it.
        for (TExMenuItem* child = item->fFirstChild; child; child = child->fNext)
            doomed.push_back(child);
        item->fFirstChild = item->fLastChild = nullptr;
        item->fChildCount = 0;
        delete item;
    }
}

void TExMenuItem::StaticAdd(TExMenuItem* newMenu)
{
    StaticInsert(-1, newMenu);
}

// A negative index or one past the end appends. The item's level is not set here, unlike with Add.
void TExMenuItem::StaticInsert(int index, TExMenuItem* newMenu)
{
    if (!newMenu || newMenu == this)
        return;
    if (index < 0 || index > fStatics.size())
        index = static_cast<int>(fStatics.size());
    fStatics.insert(index, newMenu);
    newMenu->fIsStatic = true;
    newMenu->fParent = this;
    newMenu->SetParentPopup(fPopup);
}

void TExMenuItem::StaticInsert(TExMenuItem* prevMenu, TExMenuItem* newMenu)
{
    // Behind index 2 means index 3. A null or unknown prevMenu gives -1, so the new item goes
    // first.
    const int at = prevMenu ? static_cast<int>(fStatics.indexOf(prevMenu)) : -1;
    StaticInsert(at + 1, newMenu);
}

void TExMenuItem::StaticDelete(int index)
{
    if (index < 0 || index >= fStatics.size())
        return;
    TExMenuItem* item = fStatics.takeAt(index);
    if (fWindow)
        fWindow->ChildRemoved(item);
    item->fParent = nullptr;
    delete item;
}

void TExMenuItem::StaticDelete(TExMenuItem* item)
{
    // For an item not in the list indexOf gives -1, which the index overload ignores.
    if (item)
        StaticDelete(static_cast<int>(fStatics.indexOf(item)));
}

void TExMenuItem::StaticClear()
{
    while (!fStatics.isEmpty())
        StaticDelete(static_cast<int>(fStatics.size()) - 1);
}

// Copies the settings and appends deep copies of the children behind those already here. Static
// items, level, popup and window are not copied.
void TExMenuItem::Assign(const TExMenuItem* menu)
{
    if (!menu || menu == this)
        return;
    SetItemVisible(menu->fItemVisible);
    SetMenuEnabled(menu->fMenuEnabled);
    SetMenuColor(menu->fMenuColor);
    Data = menu->Data;
    SetChecked(menu->fChecked);
    SetCheckable(menu->fCheckable);
    SetGroupIndex(menu->fGroupIndex);
    Hint = menu->Hint;
    SetImageType(menu->fImageType);
    SetTransparent(menu->fTransparent);
    SetImageIndexNormal(menu->fImageIndexNormal);
    SetImageIndexSelected(menu->fImageIndexSelected);
    Tag = menu->Tag;
    SetOwnTextColor(menu->fOwnTextColor);
    SetFont(menu->fFont);
    SetSelectionFont(menu->fSelectionFont);
    // Copied directly and not through SetCaption, as the stored text already has its "&" doubled.
    fCaptions = menu->fCaptions;
    RequestUpdate(false);
    // Comes after SetOwnTextColor, which may have filled both arrays with the popup's colours.
    fTextColors = menu->fTextColors;
    fHighlightTextColors = menu->fHighlightTextColors;
    OnClick = menu->OnClick;
    OnMouse = menu->OnMouse;
    for (const TExMenuItem* child = menu->fFirstChild; child; child = child->fNext) {
        auto* copy = new TExMenuItem;
        // The copy is filled before it is added: without a parent it asks for no redraws and
        // unchecks no siblings. Add then gives the whole copied subtree its levels and popup.
        copy->Assign(child);
        Add(copy);
    }
}

void TExMenuItem::MoveChildrenTo(TExMenuItem* target)
{
    if (!target || target == this)
        return;
    // The children live on, but this window must drop its references to them just as if they were
    // freed.
    if (fWindow)
        fWindow->ChildrenCleared();
    TopItem = BottomItem = nullptr;
    TExMenuItem* child = fFirstChild;
    fFirstChild = fLastChild = nullptr;
    fChildCount = 0;
    while (child) {
        // Link overwrites fNext, so the next child is read first.
        TExMenuItem* next = child->fNext;
        target->Link(target->fLastChild, child);
        ++target->fChildCount;
        child->fParent = target;
        child->SetParentPopup(target->fPopup);
        child = next;
    }
    // The popup is told once, after the last child has arrived, and not for each one.
    if (target->fPopup)
        target->fPopup->ChildCountChanged(target);
}

void TExMenuItem::Sort(quint8 type, int column, TVdkSortDirection direction, bool recurse)
{
    // Our own stack: a menu as deep as the library it shows must not overflow the thread's.
    std::vector<TExMenuItem*> pending{this};
    while (!pending.empty()) {
        TExMenuItem* item = pending.back();
        pending.pop_back();
        item->SortChildren(type, column, direction);
        if (recurse)
            for (TExMenuItem* child = item->fFirstChild; child; child = child->fNext)
                pending.push_back(child);
    }
}

void TExMenuItem::SortChildren(quint8 type, int column, TVdkSortDirection direction)
{
    if (column < 0)
        column = CapColumn();
    std::vector<TExMenuItem*> items;
    for (TExMenuItem* child = fFirstChild; child; child = child->fNext)
        items.push_back(child);

    QCollator collator;
    // Upper and lower case compare as equal, so "abc" and "ABC" keep their previous order.
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Adjacent swaps only when strictly out of order: a stable sort gives the same order.
    auto before = [&](const TExMenuItem* a, const TExMenuItem* b) {
        const bool aFolder = a->fChildCount > 0;
        const bool bFolder = b->fChildCount > 0;
        // Items with children come first in either direction: descending by text, folder "A" still
        // stands before plain items "Z" and "B".
        if (aFolder != bFolder)
            return aFolder;
        if (type == 1) {
            // Compares the text as shown, shortened included. With a limit of 5, "Album one" and
            // "Album two" are both "Album..." and keep their order.
            const int cmp = collator.compare(a->Caption(column), b->Caption(column));
            return direction == 0 ? cmp < 0 : cmp > 0;
        }
        if (type == 2) {
            const auto la = a->Caption(column).length();
            const auto lb = b->Caption(column).length();
            return direction == 0 ? la < lb : la > lb;
        }
        // Equal items must give false both ways, as std::stable_sort demands; any other type thus
        // only moves the folders up.
        return false;
    };
    std::stable_sort(items.begin(), items.end(), before);

    // Rebuilds both link directions from the sorted order; the set of children and their count do
    // not change.
    TExMenuItem* prev = nullptr;
    for (TExMenuItem* item : items) {
        item->fPrev = prev;
        item->fNext = nullptr;
        if (prev)
            prev->fNext = item;
        prev = item;
    }
    fFirstChild = items.empty() ? nullptr : items.front();
    fLastChild = items.empty() ? nullptr : items.back();

    // The level is scrolled back to its start, as the old top row may now be anywhere.
    TopItem = fFirstChild;
    if (fWindow && fWindow->IsShown() && fUpdateCount == 0)
        fWindow->Relayout();
}

// Changes made while the update count is above 0 are dropped, not queued. EndUpdate replays
// nothing, so the caller refreshes the level itself after a batch.
void TExMenuItem::UpdateItem(TExMenuItem* menuItem, bool redrawMenu)
{
    if (!menuItem || fUpdateCount > 0 || !fWindow)
        return;
    fWindow->ItemChanged(menuItem, redrawMenu);
}

void TExMenuItem::Update()
{
    if (fWindow)
        fWindow->RefreshMainList();
}

void TExMenuItem::Repaint()
{
    if (fWindow)
        fWindow->Repaint();
}

void TExMenuItem::RedrawAll()
{
    if (fWindow)
        fWindow->RedrawAll();
}

void TExMenuItem::UpdateWidths()
{
    if (fWindow && fWindow->IsShown())
        fWindow->UpdateWidths();
}

// The item has no parent yet, so the setters cause no redraw. The caller owns it until it is added
// to a level. A capIndex outside 0 to 4 leaves it without a caption, which makes it a separator.
TExMenuItem* NewExMenuItem(int capIndex, const QString& caption, bool checkable, bool checked,
                           bool menuEnabled, TColor menuColor, TExNotifyEvent onClick, void* data,
                           TExPopupMouseEvent onMouse, TExPopupHintEvent onItemHint)
{
    auto* item = new TExMenuItem;
    item->SetCaption(capIndex, caption);
    item->SetMenuEnabled(menuEnabled);
    item->SetMenuColor(menuColor);
    item->SetCheckable(checkable);
    item->SetChecked(checked);
    item->OnClick = std::move(onClick);
    item->OnMouse = std::move(onMouse);
    item->OnItemHint = std::move(onItemHint);
    item->Data = data;
    return item;
}

// Reads the stored captions because Caption would fill empty columns with the quick key. "-" with
// four empty columns is a separator, and so is a new item with no text; "-" next to any other text
// is not.
bool IsSeparatorItem(const TExMenuItem* item)
{
    if (!item)
        return false;
    for (int i = 0; i < TExMenuItem::ColumnCount; ++i) {
        const QString caption = item->StoredCaption(i);
        if (!caption.isEmpty() && caption != QLatin1String("-"))
            return false;
    }
    return true;
}
