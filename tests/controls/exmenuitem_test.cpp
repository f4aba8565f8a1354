/*
 * Checks a tree of menu items: captions, separators, colours, linking, sorting, copying and
 * messages to the window that shows a level. An item is both a row and the level that holds its
 * children, which form a doubly linked list, and it keeps a separate list of static items. Items
 * ask their popup for limits and colours and report changes to the parent's level window, so both
 * are replaced by fakes with fixed answers, a counter and a log. The last test covers the popup
 * settings shared by the whole process.
 */
#include "controls/ExMenuItem.h"
#include "controls/ExPopupSettings.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

namespace {

// Answers with values a test can recognise, and the plain fields can be changed between calls to
// see whether items ask again.
struct FakePopup : TExMenuPopupBase {
    int capIndex = 0;
    int maxCaption = 96;
    bool toolbar = false;
    int countChanges = 0;
    int CapIndex() const override { return capIndex; }
    int MaxCaptionLength() const override { return maxCaption; }
    bool ToolbarMode() const override { return toolbar; }
    QString StaticHotkeyText(const TExMenuItem*, int column) const override
    {
        // Only column 3 has a quick-key text, which an empty caption in that column then shows.
        return column == 3 ? QStringLiteral("7") : QString();
    }
    // The column is part of the colour, so 0x104 proves that column 4 was asked for.
    TColor TextColor(int column) const override { return 0x100 + column; }
    TColor HighlightTextColor(int column) const override { return 0x200 + column; }
    void ChildCountChanged(TExMenuItem*) override { ++countChanges; }
};

// Writes the calls of interest into a list owned by the test. The level owns the window and may
// destroy it at any time, so the list has to outlive both; that is how the destructor can still
// log. Methods with an empty body leave no trace, so a test cannot tell whether they were called.
struct FakeWindow : TExMenuLevelWindow {
    QStringList* log;
    explicit FakeWindow(QStringList* l) : log(l) {}
    ~FakeWindow() override { log->append("destroyed"); }
    bool IsShown() const override { return true; }
    void ItemChanged(TExMenuItem* child, bool redraw) override
    {
        log->append(QStringLiteral("changed %1 %2").arg(child->GetFullCaption(0)).arg(redraw));
    }
    void RefreshMainList() override { log->append("refresh"); }
    void Repaint() override {}
    void Relayout() override { log->append("relayout"); }
    void RedrawAll() override {}
    void UpdateWidths() override {}
    void ChildRemoved(TExMenuItem* child) override { log->append("removed " + child->GetFullCaption(0)); }
    void ChildrenCleared() override { log->append("cleared"); }
    void PopupAssigned(TExMenuPopupBase*) override {}
    void CollapsedChanged(bool) override {}
    QRect Geometry() const override { return {10, 20, 150, 200}; }
    quintptr Handle() const override { return 42; }
    int RowOf(const TExMenuItem*) const override { return 3; }
    TExMenuItem* SelectedItem() const override { return nullptr; }
};

// Returns an item that belongs to no level yet. The tests hand it on to an item's child list or
// static list.
TExMenuItem* Item(const QString& text, int column = 0)
{
    auto* item = new TExMenuItem;
    item->SetCaption(column, text);
    return item;
}

// Follows the forward links from the first child, so it checks order and linking together. Full
// captions are used because Caption may be cut or replaced by a quick-key text.
QStringList Texts(const TExMenuItem& level, int column = 0)
{
    QStringList result;
    for (TExMenuItem* c = level.FirstChildMenu(); c; c = c->NextMenu())
        result << c->GetFullCaption(column);
    return result;
}

} // namespace

// Without a popup or window the queries must still answer: width and handle are 0 and the position
// is -1.
TEST(ExMenuItem, DefaultsMatchAFreshRow)
{
    TExMenuItem item;
    EXPECT_TRUE(item.MenuEnabled());
    EXPECT_TRUE(item.ItemVisible());
    EXPECT_EQ(item.GroupIndex(), -1);
    EXPECT_EQ(item.MenuColor(), vdkcolor::clMenu);
    EXPECT_EQ(item.ImageType(), 1);
    EXPECT_EQ(item.ImageIndexNormal(), -1);
    EXPECT_EQ(item.Font().Font.family(), "Tahoma");
    EXPECT_EQ(item.Font().Font.pointSize(), 8);
    EXPECT_EQ(item.SelectionFont().Color, vdkcolor::clWhite);
    EXPECT_EQ(item.Width(), 0);
    EXPECT_EQ(item.WndHandle(), 0u);
    EXPECT_EQ(item.CurrentPosition(), -1);
}

// An item is a separator when each caption is empty or exactly "-". One other text in any column
// makes it an ordinary row, even "--" in the fifth, and a null pointer is no separator.
TEST(ExMenuItem, SeparatorRule)
{
    struct Row {
        QStringList captions;
        bool separator;
    } rows[] = {
        {{}, true},
        {{"-"}, true},
        {{"-", "", "-", "-", "-"}, true},
        {{"-", "x"}, false},
        {{"", "", "", "", "--"}, false},
    };
    for (const Row& row : rows) {
        TExMenuItem item;
        for (int i = 0; i < row.captions.size(); ++i)
            item.SetCaption(i, row.captions[i]);
        EXPECT_EQ(IsSeparatorItem(&item), row.separator) << row.captions.join('|').toStdString();
    }
    EXPECT_FALSE(IsSeparatorItem(nullptr));
}

TEST(ExMenuItem, SeparatorsAtTheEdgesAreNotShown)
{
    TExMenuItem level;
    TExMenuItem* first = Item("-");
    TExMenuItem* a = Item("a");
    TExMenuItem* middle = Item("-");
    TExMenuItem* hidden = Item("b");
    TExMenuItem* last = Item("");
    for (TExMenuItem* i : {first, a, middle, hidden, last})
        level.Add(i);
    hidden->SetItemVisible(false);
    // Only the separators at the two ends are hidden. The middle one counts as shown although just
    // a hidden row and another separator follow it, yet VisibleCount and LastVisibleItem pass over
    // it, leaving "a" as the single visible item.
    EXPECT_FALSE(level.IsShownChild(first));
    EXPECT_TRUE(level.IsShownChild(a));
    EXPECT_TRUE(level.IsShownChild(middle));
    EXPECT_FALSE(level.IsShownChild(hidden));
    EXPECT_FALSE(level.IsShownChild(last));
    EXPECT_EQ(level.VisibleCount(), 1);
    EXPECT_EQ(level.FirstVisibleItem(), a);
    EXPECT_EQ(level.LastVisibleItem(), a);
}

// SetCaption takes plain text and doubles each ampersand for storage, and GetFullCaption undoes
// that. SetMenuText stores its text as given, in the column named by the popup's CapIndex, here 2.
// Mixing the two up would turn a literal ampersand into a shortcut mark or the reverse.
TEST(ExMenuItem, AmpersandsInCaptionAndMenuText)
{
    FakePopup popup;
    popup.capIndex = 2;
    TExMenuItem item;
    item.SetParentPopup(&popup);
    item.SetCaption(2, "A&B");
    EXPECT_EQ(item.StoredCaption(2), "A&&B");
    EXPECT_EQ(item.GetFullCaption(2), "A&B");
    EXPECT_EQ(item.MenuText(), "A&&B");
    item.SetMenuText("A&B");
    EXPECT_EQ(item.StoredCaption(2), "A&B");
    // A column that holds no caption, even a negative one, reads as empty text.
    EXPECT_EQ(item.GetFullCaption(7), "");
    EXPECT_EQ(item.Caption(-1), "");

    TExMenuItem* row = NewExMenuItem(1, "x&y", true, true, false, 0x123, nullptr, &popup, nullptr, nullptr);
    EXPECT_EQ(row->StoredCaption(1), "x&&y");
    EXPECT_TRUE(row->Checkable());
    EXPECT_TRUE(row->Checked());
    EXPECT_FALSE(row->MenuEnabled());
    EXPECT_EQ(row->MenuColor(), 0x123u);
    EXPECT_EQ(row->Data, &popup);
    // The row was never added to a level, so the test has to free it.
    delete row;
}

TEST(ExMenuItem, LongCaptionsAreCutExceptDeepToolbarLevels)
{
    FakePopup popup;
    TExMenuItem root;
    // The popup is set on the root before anything is added, and the children find it through the
    // tree.
    root.SetParentPopup(&popup);
    TExMenuItem* first = Item(QString(100, 'x'));
    TExMenuItem* second = Item(QString(100, 'y'));
    root.Add(first);
    first->Add(second);
    ASSERT_EQ(first->Level(), 1);
    ASSERT_EQ(second->Level(), 2);

    // A cut caption is 96 characters plus three dots, 99 in all, while CaptionLength gives 96
    // without the dots. In toolbar mode level 1 is still cut, but level 2 keeps its 100
    // characters.
    struct Row {
        bool toolbar;
        TExMenuItem* item;
        int shownLength;
        int captionLength;
    } rows[] = {
        {false, first, 99, 96},
        {false, second, 99, 96},
        {true, first, 99, 96},
        {true, second, 100, 100},
    };
    for (const Row& row : rows) {
        // The flag is changed with no call on the items, so they must ask the popup each time and
        // not keep an earlier answer.
        popup.toolbar = row.toolbar;
        EXPECT_EQ(row.item->Caption(0).length(), row.shownLength) << row.toolbar << " level " << row.item->Level();
        EXPECT_EQ(row.item->CaptionLength(0), row.captionLength) << row.toolbar << " level " << row.item->Level();
    }
    popup.toolbar = false;
    EXPECT_TRUE(first->Caption(0).endsWith("xxx..."));
    EXPECT_EQ(first->GetFullCaption(0).length(), 100);
    // An empty column shows the popup's quick-key text.
    EXPECT_EQ(first->Caption(3), "7");
}

// The tree is built from the bottom up: sub and leaf are linked before folder joins root. Adding
// folder must therefore show in the levels of everything below it, giving 1, 2 and 3.
TEST(ExMenuItem, LevelsFollowASubtreeBuiltBeforeItWasAdded)
{
    TExMenuItem root;
    auto* folder = Item("folder");
    auto* sub = Item("sub");
    auto* leaf = Item("leaf");
    folder->Add(sub);
    sub->Add(leaf);
    root.Add(folder);
    EXPECT_EQ(folder->Level(), 1);
    EXPECT_EQ(sub->Level(), 2);
    EXPECT_EQ(leaf->Level(), 3);
}

TEST(ExMenuItem, InsertAfterAndDelete)
{
    FakePopup popup;
    TExMenuItem level;
    level.SetParentPopup(&popup);
    TExMenuItem* a = Item("a");
    TExMenuItem* c = Item("c");
    level.Add(a);
    level.Add(c);
    // The new item goes behind the given one, and a null position means the front. Inserting
    // behind the last child must also move the tail, which the check of LastChildMenu and its
    // PrevMenu covers.
    level.InsertAfter(a, Item("b"));
    level.InsertAfter(nullptr, Item("0"));
    level.InsertAfter(c, Item("d"));
    EXPECT_EQ(Texts(level), QStringList({"0", "a", "b", "c", "d"}));
    EXPECT_EQ(level.LastChildMenu()->PrevMenu(), c);
    EXPECT_EQ(level.ChildCount(), 5);
    EXPECT_EQ(c->ParentPopup(), &popup);
    // Two calls of Add and three of InsertAfter, each reported to the popup once.
    EXPECT_EQ(popup.countChanges, 5);

    TExMenuItem other;
    TExMenuItem* foreign = Item("f");
    other.Add(foreign);
    // Delete acts on the level's own children only; a child of another level and a null pointer
    // are ignored.
    level.Delete(foreign);
    level.Delete(nullptr);
    EXPECT_EQ(other.ChildCount(), 1);
    EXPECT_EQ(level.ChildCount(), 5);

    level.TopItem = c;
    // c is freed here and must not be used again. TopItem pointed at it and moves on to the next
    // item, "d".
    level.Delete(c);
    EXPECT_EQ(Texts(level), QStringList({"0", "a", "b", "d"}));
    EXPECT_EQ(level.TopItem->GetFullCaption(0), "d");
    level.Delete(level.LastChildMenu());
    EXPECT_EQ(level.LastChildMenu()->GetFullCaption(0), "b");
    EXPECT_EQ(level.ChildCount(), 3);

    level.Clear();
    EXPECT_EQ(level.ChildCount(), 0);
    EXPECT_EQ(level.FirstChildMenu(), nullptr);
    EXPECT_EQ(level.TopItem, nullptr);
}

TEST(ExMenuItem, FreeingAnItemDirectlyUnlinksIt)
{
    TExMenuItem level;
    TExMenuItem* a = Item("a");
    TExMenuItem* b = Item("b");
    TExMenuItem* s = Item("s");
    level.Add(a);
    level.Add(b);
    level.StaticAdd(s);
    level.TopItem = a;
    // Freeing an item directly unlinks it from whichever list holds it, child or static. Unlike
    // Delete, which moves TopItem to the next item, this sets it to null even though "b" follows.
    delete a;
    delete s;
    EXPECT_EQ(level.ChildCount(), 1);
    EXPECT_EQ(level.FirstChildMenu(), b);
    EXPECT_EQ(b->PrevMenu(), nullptr);
    EXPECT_EQ(level.TopItem, nullptr);
    EXPECT_EQ(level.StaticCount(), 0);
}

TEST(ExMenuItem, StaticList)
{
    TExMenuItem level;
    level.StaticAdd(Item("a"));
    level.StaticAdd(Item("c"));
    // An index is the place the new item will take, so "b" lands before "c". Given an item
    // instead, StaticInsert puts the new one behind it, and null means the front.
    level.StaticInsert(1, Item("b"));
    level.StaticInsert(level.StaticItem(2), Item("d"));
    level.StaticInsert(static_cast<TExMenuItem*>(nullptr), Item("0"));
    level.StaticAdd(nullptr);
    QStringList texts;
    for (int i = 0; i < level.StaticCount(); ++i)
        texts << level.StaticItem(i)->GetFullCaption(0);
    EXPECT_EQ(texts, QStringList({"0", "a", "b", "c", "d"}));
    EXPECT_TRUE(level.StaticItem(0)->IsStatic());
    EXPECT_EQ(level.StaticItem(0)->Level(), 0);
    EXPECT_EQ(level.ChildCount(), 0);
    // Count takes in the static items, ChildCount does not.
    EXPECT_EQ(level.Count(), 5);
    // Reading with a bad index throws, while deleting with one, as below, is silently ignored.
    EXPECT_THROW(level.StaticItem(5), EVdkError);
    EXPECT_THROW(level.StaticItem(-1), EVdkError);

    level.StaticDelete(-1);
    level.StaticDelete(9);
    EXPECT_EQ(level.StaticCount(), 5);
    level.Delete(level.StaticItem(0)); // not a child: ignored
    EXPECT_EQ(level.StaticCount(), 5);
    level.StaticDelete(level.StaticItem(1));
    EXPECT_EQ(level.StaticItem(1)->GetFullCaption(0), "b");
    level.StaticClear();
    EXPECT_EQ(level.StaticCount(), 0);
}

TEST(ExMenuItem, SortPutsFoldersFirstInBothDirections)
{
    // Type 1 sorts by name without regard to case, type 2 by caption length, and type 0 keeps the
    // order of adding apart from moving folders to the front. Direction 1 turns the order round
    // within folders and within plain rows, but folders stay on top. Banana and cherry are both 6
    // long and keep their order in both directions, so a descending sort is not simply the
    // ascending list reversed.
    struct Row {
        quint8 type;
        int direction;
        QStringList expected;
    } rows[] = {
        {1, 0, {"f1", "F2", "apple", "Banana", "cherry", "kiwi"}},
        {1, 1, {"F2", "f1", "kiwi", "cherry", "Banana", "apple"}},
        {2, 0, {"f1", "F2", "kiwi", "apple", "Banana", "cherry"}},
        {2, 1, {"f1", "F2", "Banana", "cherry", "apple", "kiwi"}},
        {0, 0, {"f1", "F2", "Banana", "apple", "cherry", "kiwi"}},
    };
    for (const Row& row : rows) {
        TExMenuItem level;
        for (const char* text : {"Banana", "f1", "apple", "cherry", "F2", "kiwi"})
            level.Add(Item(text));
        for (TExMenuItem* c = level.FirstChildMenu(); c; c = c->NextMenu()) {
            // Having children is what makes an item a folder, so the two f items get some. They
            // are added as z, y to show that the sort reaches them too.
            if (c->GetFullCaption(0).startsWith('f', Qt::CaseInsensitive)) {
                c->Add(Item("z"));
                c->Add(Item("y"));
            }
        }
        level.Sort(row.type, -1, row.direction, true);
        EXPECT_EQ(Texts(level), row.expected) << int(row.type) << "/" << row.direction;
        // Sorting relinks the list, so the top item, the end of the chain and the backward link at
        // the tail are checked as well.
        EXPECT_EQ(level.TopItem, level.FirstChildMenu());
        EXPECT_EQ(level.LastChildMenu()->NextMenu(), nullptr);
        EXPECT_EQ(level.LastChildMenu()->PrevMenu()->NextMenu(), level.LastChildMenu());
        if (row.type == 1 && row.direction == 0) {
            EXPECT_EQ(Texts(*level.FirstChildMenu()), QStringList({"y", "z"}));
        }
    }
}

TEST(ExMenuItem, AssignCopiesChildrenDeeplyButNotStatics)
{
    TExMenuItem source;
    source.SetCaption(1, "src");
    source.SetGroupIndex(4);
    source.Tag = 9;
    source.Hint = "hint";
    source.OnItemHint = [](TExMenuItem*) { return QString("x"); };
    source.StaticAdd(Item("static"));
    TExMenuItem* child = Item("child");
    child->Add(Item("grandchild"));
    source.Add(child);

    TExMenuItem copy;
    // Children are cloned level by level, so the copy shares no item with the source. Static items
    // and the hint handler are left behind. Checkable was never set on the source; it follows from
    // the group index.
    copy.Assign(&source);
    EXPECT_EQ(copy.GetFullCaption(1), "src");
    EXPECT_EQ(copy.GroupIndex(), 4);
    EXPECT_TRUE(copy.Checkable());
    EXPECT_EQ(copy.Tag, 9);
    EXPECT_EQ(copy.Hint, "hint");
    EXPECT_FALSE(copy.OnItemHint);
    EXPECT_EQ(copy.StaticCount(), 0);
    ASSERT_EQ(copy.ChildCount(), 1);
    EXPECT_NE(copy.FirstChildMenu(), child);
    EXPECT_EQ(copy.FirstChildMenu()->Level(), copy.Level() + 1);
    ASSERT_EQ(copy.FirstChildMenu()->ChildCount(), 1);
    EXPECT_EQ(copy.FirstChildMenu()->FirstChildMenu()->GetFullCaption(0), "grandchild");
    copy.Assign(&copy); // no endless self-copy
    EXPECT_EQ(copy.ChildCount(), 1);
}

TEST(ExMenuItem, RadioGroupUnchecksSiblingsOfTheSameGroup)
{
    TExMenuItem level;
    TExMenuItem* items[4];
    const int groups[4] = {3, 3, 5, 3};
    // Checking 1 clears 0, and checking 3 clears 1, as all three are in group 3. Item 2 is alone
    // in group 5 and stays checked throughout. The items are added first because the rule works on
    // siblings.
    for (int i = 0; i < 4; ++i) {
        items[i] = Item(QString::number(i));
        level.Add(items[i]);
        items[i]->SetGroupIndex(groups[i]);
        items[i]->SetChecked(true);
    }
    EXPECT_TRUE(items[0]->Checkable());
    EXPECT_FALSE(items[0]->Checked());
    EXPECT_FALSE(items[1]->Checked());
    EXPECT_TRUE(items[2]->Checked());
    EXPECT_TRUE(items[3]->Checked());
    items[0]->SetChecked(true);
    EXPECT_FALSE(items[3]->Checked());
    EXPECT_TRUE(items[2]->Checked());
}

TEST(ExMenuItem, TextColours)
{
    FakePopup popup;
    popup.capIndex = 1;
    TExMenuItem orphan;
    EXPECT_EQ(orphan.GetTextColor(7), vdkcolor::clMenuText);
    EXPECT_EQ(orphan.GetTextColor(2), vdkcolor::clMenuText);
    EXPECT_EQ(orphan.GetHighlightTextColor(2), vdkcolor::clHighlightText);

    TExMenuItem item;
    item.SetParentPopup(&popup);
    EXPECT_EQ(item.GetTextColor(2), 0x102u);
    item.SetOwnTextColor(true);
    EXPECT_EQ(item.GetTextColor(4), 0x104u);
    EXPECT_EQ(item.GetHighlightTextColor(3), 0x203u);
    // Own colours are switched on, but column 4 has none and used the popup's until now. Once
    // column 1, the popup's CapIndex, has a colour, column 4 takes that one, and a later colour
    // for column 2 does not change this.
    item.SetTextColor(1, 0xABC);
    EXPECT_EQ(item.GetTextColor(1), 0xABCu);
    EXPECT_EQ(item.GetTextColor(4), 0xABCu);
    item.SetTextColor(2, 0xDEF);
    EXPECT_EQ(item.GetTextColor(4), 0xABCu);
    EXPECT_EQ(item.GetTextColor(-1), vdkcolor::clMenuText);
}

TEST(ExMenuItem, ChangesReachTheParentWindowOnlyOutsideUpdates)
{
    // Declared before the level so that it is destroyed after it; the window writes to it until
    // the end.
    QStringList log;
    TExMenuItem level;
    TExMenuItem* a = Item("a");
    level.Add(a);
    a->SetChecked(true); // no window yet: nothing to tell
    level.SetLevelWindow(std::make_unique<FakeWindow>(&log));
    // The item has no position of its own: 3 is what the window's RowOf answers, and the bounds
    // come from its Geometry.
    EXPECT_EQ(a->CurrentPosition(), 3);
    EXPECT_EQ(level.Left(), 10);
    EXPECT_EQ(level.Height(), 200);

    a->SetItemVisible(false);
    a->SetItemVisible(false); // unchanged: no request
    a->SetCheckable(true);
    a->SetMenuEnabled(false);
    // Between BeginUpdate and EndUpdate a change sends no message of its own, so the image index
    // leaves no "changed" line in the log.
    level.BeginUpdate();
    a->SetImageIndexNormal(3);
    level.EndUpdate();
    level.Sort(1, 0, 0, false);
    level.Delete(a);
    level.Add(Item("b"));
    level.Clear();
    // The digit is the redraw flag. Adding "b" logs nothing, and Clear sends one "cleared" in
    // place of a "removed" for each child.
    EXPECT_EQ(log, QStringList({"changed a 1", "changed a 0", "refresh", "relayout", "removed a", "cleared"}));
    level.DestroyLevelWindow();
    EXPECT_EQ(log.last(), "destroyed");
}

TEST(ExPopupSettings, MetricsAreReadOnceWithFixedBorder)
{
    InitPopupMenuMetrics();
    TExPopupSettings& s = PopupSettings();
    EXPECT_EQ(s.MenuBorder, 4);
    EXPECT_FALSE(s.MenuFade);
    EXPECT_EQ(s.QsRectColor, 0x2371D2u);
    EXPECT_EQ(s.VistaSelRectColor, 0xEBD8A8u);
    // A second call must leave the 7 alone, which shows that the metrics are read just once. The
    // settings object is shared, so the value is put back for other tests.
    s.MenuBorder = 7;
    InitPopupMenuMetrics();
    EXPECT_EQ(s.MenuBorder, 7);
    s.MenuBorder = 4;
}
