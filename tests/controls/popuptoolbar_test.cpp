// A popup shown as a floating toolbar: its title menu, moving and resizing by
// the user, and row drags; the decisions as tables, the window offscreen.
#include "controls/ExPopupLevel.h"
#include "controls/ExPopupMenu.h"
#include "controls/ExPopupToolbar.h"
#include "core/Exception.h"
#include "TestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace vdkpopup;

// Tests the toolbar form of a popup in two layers. The first tests pass literal tables to free
// functions and compare the decisions: menu order, edge under a point, resize step and hint text.
// The later ones show a popup of three rows on one fixed monitor, feed mouse input straight into
// its root level and read back geometry, limits and callbacks. A press (or, for a row, enough
// movement after it) starts tracking; TrackMove then applies the gesture and TrackRelease ends it.
// MousePress takes window coordinates, while the Track calls take screen coordinates.
TEST(PopupToolbarDecisions, TitleMenuOrder)
{
    struct Row {
        const char* name;
        QList<int> visible;  // entries 52..56 made visible
        QList<int> hidden;   // entries made hidden
        bool quickSearch;
        // The order is not numeric. 47, 48 and 49 each lead a group and vanish with it: 47 stands
        // before 56, 48 before 54, and 49 before 52, 53 and 55. With 56 and 55 hidden just 51 and
        // 50 remain.
        QList<int> expected;
    };
    const Row rows[] = {
        {"defaults", {}, {}, false, {51, 50, 47, 56, 49, 55}},
        {"no edit, no restrictions", {}, {56, 55}, false, {51, 50}},
        {"application entries in their order", {52, 53}, {56}, false, {51, 50, 49, 52, 53, 55}},
        {"quick-search text adds its reset", {}, {55}, true, {51, 50, 47, 56, 48, 54}},
    };
    for (const Row& row : rows) {
        TToolTitleMenu menu = DefaultToolTitleMenu();
        // Entries are stored by id, so the index is the id minus ToolTitleFirst. An id below
        // ToolTitleFirst would wrap to a huge size_t.
        for (int id : row.visible)
            menu[size_t(id - ToolTitleFirst)].visible = true;
        // Applied after the visible list, so an id named in both would end up hidden.
        for (int id : row.hidden)
            menu[size_t(id - ToolTitleFirst)].visible = false;
        EXPECT_EQ(ToolTitleMenuOrder(menu, row.quickSearch), row.expected) << row.name;
    }
}

TEST(PopupToolbarDecisions, EdgeUnderThePointer)
{
    const QSize size(200, 100);
    struct Row {
        QPoint pos;
        TToolEdge edge;
    };
    // With a depth of 4 in a 200 by 100 window, x = 196 (200 - 4) already counts as the right edge
    // and y = 98 as the bottom. Where two bands meet, the corner wins. A point outside, such as x
    // = -1, has no edge although it is below 4.
    const Row rows[] = {
        {{1, 1}, teTopLeft},     {{100, 1}, teTop},        {{198, 1}, teTopRight},  {{1, 98}, teBottomLeft},
        {{100, 98}, teBottom},   {{196, 98}, teBottomRight}, {{1, 50}, teLeft},      {{196, 50}, teRight},
        {{100, 50}, teNone},     {{-1, 50}, teNone},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ToolEdgeAt(row.pos, size, 4), row.edge) << row.pos.x() << "," << row.pos.y();
}

// Height gives rows: 95 - 30 leaves 65 pixels, and 65 / 20 gives 3 whole rows. Width gives
// characters: 530 - 450 is 80 pixels, 80 / 8 is 10, so 50 becomes 60. At 90 pixels the sum would
// be 50 - 45 = 5, below the minimum of 8, so the old 50 is kept.
TEST(PopupToolbarDecisions, ResizeGivesRowsAndCaptionLength)
{
    struct Row {
        const char* name;
        QSize requested;
        int maxCaptionLength;
        // The longest caption, in characters. With 55, the requested 60 passes it, and the result
        // becomes WidestMaxCaptionLength with widthExceeded set. The rows with 0 run without such
        // a cap.
        int capMax;
        int maxItems;
        int expectedLength;
        bool allFit;
        bool widthExceeded;
    };
    // Ten rows of 20 pixels below 30 pixels of frame; the caption column is 400
    // pixels (50 characters of 8) in a window 450 wide.
    const Row rows[] = {
        {"three rows fit", {450, 95}, 50, 0, 3, 50, false, false},
        {"all rows fit", {450, 400}, 50, 0, AllRowsMaxItems, 50, true, false},
        {"never fewer than one row", {450, 10}, 50, 0, 1, 50, false, false},
        {"wider by 80 pixels gives 60 characters", {530, 95}, 50, 0, 3, 60, false, false},
        {"narrower by 80 pixels gives 40 characters", {370, 95}, 50, 0, 3, 40, false, false},
        {"a step under one character changes nothing", {455, 95}, 50, 0, 3, 50, false, false},
        {"below 8 characters is refused", {90, 95}, 50, 0, 3, 50, false, false},
        {"the longest caption reached", {530, 95}, 50, 55, 3, WidestMaxCaptionLength, false, true},
    };
    for (const Row& row : rows) {
        TResizeInput in;
        in.requested = row.requested;
        in.frameHeight = 30;
        // The rows add up to 200 pixels, so with the frame they need 230; the request for 400 has
        // room for them all.
        for (int i = 0; i < 10; ++i)
            in.rowHeights << 20;
        in.oldWidth = 450;
        in.captionColumnWidth = 400;
        in.charWidth = 8;
        in.maxCaptionLength = row.maxCaptionLength;
        in.capMax = row.capMax;
        const TResizeResult r = ResizeStep(in);
        EXPECT_EQ(r.maxItems, row.maxItems) << row.name;
        EXPECT_EQ(r.maxCaptionLength, row.expectedLength) << row.name;
        EXPECT_EQ(r.allRowsFit, row.allFit) << row.name;
        EXPECT_EQ(r.widthExceeded, row.widthExceeded) << row.name;
    }
}

// A side edge reports the width, the bottom edge the rows, and a corner both, rows first, joined
// by a carriage return.
TEST(PopupToolbarDecisions, ResizeHint)
{
    TResizeResult r;
    r.maxItems = 7;
    r.maxCaptionLength = 40;
    const QString v = QStringLiteral("width %d"), vmax = QStringLiteral("widest %d"), h = QStringLiteral("rows %d"),
                  hmax = QStringLiteral("all %d");
    EXPECT_EQ(ResizeHintText(teLeft, r, v, vmax, h, hmax), QStringLiteral("width 40"));
    EXPECT_EQ(ResizeHintText(teBottom, r, v, vmax, h, hmax), QStringLiteral("rows 7"));
    EXPECT_EQ(ResizeHintText(teBottomRight, r, v, vmax, h, hmax), QStringLiteral("rows 7\rwidth 40"));
    // The two flags switch to the other pair of templates, while the numbers 7 and 40 stay the
    // same.
    r.allRowsFit = true;
    r.widthExceeded = true;
    EXPECT_EQ(ResizeHintText(teTopLeft, r, v, vmax, h, hmax), QStringLiteral("all 7\rwidest 40"));
    // widthExceeded is still set, so the empty widest template is the one chosen. The hint is then
    // empty; it does not fall back to the plain width text.
    EXPECT_TRUE(ResizeHintText(teRight, r, v, QString(), h, hmax).isEmpty());
}

namespace {

// googletest builds a new fixture for each test, so the popup is shown afresh and the counter and
// event list start empty.
struct ToolbarFixture : ::testing::Test {
    TExPopupMenu popup;
    int moves = 0;
    QStringList events;

    ToolbarFixture()
    {
        // One fixed screen keeps placement independent of the machine that runs the tests.
        popup.Monitors = [] { return QList<QRect>{QRect(0, 0, 1280, 1024)}; };
        for (const char* text : {"alpha", "beta", "gamma"}) {
            auto* row = new TExMenuItem;
            row->SetCaption(0, QString::fromLatin1(text));
            popup.Items()->Add(row);
        }
        popup.SetToolbarMode(true);
        popup.ToolCaption = QStringLiteral("  Folder");
        popup.CanResize = true;
        // Both off, so that neither a lost activation nor a chosen row closes the popup in the
        // middle of a test.
        popup.HideOnDeactivate = false;
        popup.HideOnSelect = false;
        // Well above the three rows, so all of them show at first and a resize has a limit to
        // lower.
        popup.MaxItems = 20;
        popup.OnToolbarMove = [this](TExMenuItem*) { ++moves; };
        popup.OnEditMenuClick = [this](TExPopupMenu*) { events << QStringLiteral("edit"); };
        // The reason is written as its number, which is why a test looks for a text such as "hide
        // 2".
        popup.OnHide = [this](TExPopupMenu*, THideReason reason) { events << QStringLiteral("hide %1").arg(reason); };
        // Comes last, so the mode, the limits and the callbacks are in place before the window
        // appears.
        popup.Popup(300, 200);
    }
    TExPopupLevel* Root() { return popup.LevelOf(popup.Items()); }
};

} // namespace

TEST_F(ToolbarFixture, CaptionMovesTheWindowAndReportsTheNewPlace)
{
    TExPopupLevel* root = Root();
    ASSERT_TRUE(root && root->Form());
    EXPECT_FALSE(popup.TakesKeyboard()) << "a toolbar leaves the keyboard to the program in front";
    const int ch = root->CaptionHeight();
    ASSERT_GT(ch, 0);
    EXPECT_GE(root->RowTop(TExPopupLevel::TList::Main, 0), ch) << "rows start below the caption strip";

    const QPoint start = root->Form()->geometry().topLeft();
    // The press is at (40, ch / 2) in the window. The pointer then goes to that point plus (100,
    // 50) on the screen, so the window must shift by exactly (100, 50).
    root->MousePress(QPoint(40, ch / 2), Qt::LeftButton, {});
    ASSERT_TRUE(root->Tracking());
    root->TrackMove(start + QPoint(40 + 100, ch / 2 + 50));
    root->TrackRelease(start + QPoint(40 + 100, ch / 2 + 50));
    EXPECT_EQ(root->Form()->geometry().topLeft(), start + QPoint(100, 50));
    EXPECT_EQ(popup.PopupPosition(), start + QPoint(100, 50));
    // One report for the whole drag, although both the move and the release carried a position.
    EXPECT_EQ(moves, 1);
    EXPECT_TRUE(popup.PopupVisible());
}

TEST_F(ToolbarFixture, BottomEdgeResizesTheRowLimit)
{
    TExPopupLevel* root = Root();
    const QRect g = root->Form()->geometry();
    const int rowHeight = root->RowHeightAt(TExPopupLevel::TList::Main, 0);
    // Two pixels above the bottom is inside the resize band, and the middle of the width keeps
    // clear of the corners.
    root->MousePress(QPoint(g.width() / 2, g.height() - 2), Qt::LeftButton, {});
    ASSERT_TRUE(root->Tracking());
    const QPoint from = g.topLeft() + QPoint(g.width() / 2, g.height() - 2);
    root->TrackMove(from - QPoint(0, rowHeight));
    // The limit follows the pointer during the move, before the button is released: one row height
    // up turns three rows into two.
    EXPECT_EQ(popup.MaxItems, 2);
    EXPECT_EQ(root->Rows().size(), 2);
    root->TrackRelease(from - QPoint(0, rowHeight));
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(root->Form()->geometry().top(), g.top()) << "the top stays where it was";

    // Revert restores both limits at once and reports one more move, so the owner hears of the
    // change as it does after a drag.
    popup.ToolTitleCommand(ttRevert);
    EXPECT_EQ(popup.MaxItems, DefaultMaxItems);
    EXPECT_EQ(popup.MaxCaptionLength(), DefaultMaxCaptionLength);
    EXPECT_EQ(root->Rows().size(), 3);
    EXPECT_EQ(moves, 2);
}

TEST_F(ToolbarFixture, TitleMenuCommandsAndClose)
{
    TExPopupLevel* root = Root();
    // The hook replaces the menu on screen and answers with the chosen command, so the press below
    // runs ttEdit at once.
    popup.ShowToolTitleMenu = [](TExPopupMenu*, QPoint) { return int(ttEdit); };
    root->MousePress(root->CaptionMenuButton().center(), Qt::LeftButton, {});
    EXPECT_EQ(events, QStringList{QStringLiteral("edit")});

    popup.ToolTitleCommand(ttCollapse);
    EXPECT_TRUE(popup.Items()->Collapsed());
    EXPECT_LE(root->Form()->height(), root->CaptionHeight() + 2);
    root->MouseDoubleClick(QPoint(60, 3));
    EXPECT_FALSE(popup.Items()->Collapsed()) << "a double-click on the caption unfolds";

    // 46 and 57 lie just outside 47 to 56, the range of ids the order table uses. Such ids throw
    // instead of being ignored.
    EXPECT_THROW(popup.SetToolTitleMenuText(46, QString()), EVdkError);
    EXPECT_THROW((void)popup.ToolTitleMenuChecked(57), EVdkError);
    popup.SetToolTitleMenuVisible(ttEdit, false);
    EXPECT_FALSE(popup.ToolTitleMenuOrder().contains(ttEdit));

    bool allow = false;
    popup.OnToolbarCanClose = [&allow](TExMenuItem*, bool& canClose) { canClose = allow; };
    root->MousePress(root->CaptionCloseButton().center(), Qt::LeftButton, {});
    EXPECT_TRUE(popup.PopupVisible()) << "the owner refused";
    allow = true;
    root->MousePress(root->CaptionCloseButton().center(), Qt::LeftButton, {});
    EXPECT_FALSE(popup.PopupVisible());
    EXPECT_EQ(events.last(), QStringLiteral("hide 2"));
}

TEST_F(ToolbarFixture, RowDraggedOutEndsOutsideTheWindow)
{
    TExPopupLevel* root = Root();
    TExMenuItem* started = nullptr;
    QPoint endedAt;
    popup.OnDragStart = [&](TExPopupMenu*, TExMenuItem* item, int, int, TExPopupDragType& type) {
        started = item;
        // With this type the drag is tracked by the popup itself, so OLEDragStarted() stays false
        // to the end.
        type = TExPopupDragType::pdtFolder;
    };
    popup.OnDragEnd = [&](TExPopupMenu*, TExMenuItem*, int x, int y, TExPopupDragType&) { endedAt = QPoint(x, y); };
    // Index 1 is the second row, "beta"; three pixels down is inside it.
    const int y = root->RowTop(TExPopupLevel::TList::Main, 1) + 3;
    root->MousePress(QPoint(30, y), Qt::LeftButton, {});
    root->MouseMove(QPoint(30, y));  // the first move only records the point
    root->MouseMove(QPoint(30, y + 2));
    EXPECT_EQ(started, nullptr) << "a small move is no drag";
    // Now 6 pixels sideways from the recorded point, where the 2 pixels down before were too few
    // to start a drag.
    root->MouseMove(QPoint(36, y + 2));
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->MainCaption(), QStringLiteral("beta"));
    ASSERT_TRUE(root->Tracking());
    const QPoint outside = root->Form()->geometry().bottomRight() + QPoint(200, 200);
    root->TrackRelease(outside);
    EXPECT_EQ(endedAt, outside);
    EXPECT_FALSE(popup.OLEDragStarted());
}

TEST(PopupRootMoves, AnOrdinaryRootMovesBySeparatorAndItsFrameAnswersARightClick)
{
    TExPopupMenu popup;
    popup.Monitors = [] { return QList<QRect>{QRect(0, 0, 1280, 1024)}; };
    for (const char* text : {"alpha", "-", "beta"}) {
        auto* row = new TExMenuItem;
        row->SetCaption(0, QString::fromLatin1(text));
        popup.Items()->Add(row);
    }
    popup.CanResize = true;
    popup.CanMove = true;
    popup.HideOnDeactivate = false;
    QList<TExMenuItem*> rightClicked;
    // The sender tells what was hit: the root item stands for the frame, a child item for its own
    // row.
    popup.OnMouse = [&](TExMenuItem* sender, Qt::MouseButton button, Qt::KeyboardModifiers, int, int, bool& handled) {
        if (button == Qt::RightButton)
            rightClicked << sender;
        handled = true;
    };
    int moves = 0;
    popup.OnPopupMove = [&](TExPopupMenu*) { ++moves; };
    popup.Popup(300, 200);
    TExPopupLevel* root = popup.LevelOf(popup.Items());
    ASSERT_TRUE(root && root->Form());

    // Half way down the first row, so that x = 1 meets the left frame and not a corner.
    const int rowY =
        root->RowTop(TExPopupLevel::TList::Main, 0) + root->RowHeightAt(TExPopupLevel::TList::Main, 0) / 2;
    const QPoint global = root->Form()->geometry().topLeft();
    root->MouseRelease(QPoint(1, rowY), global, Qt::RightButton, {});
    root->MouseRelease(QPoint(root->Form()->width() / 2, rowY), global, Qt::RightButton, {});
    EXPECT_EQ(rightClicked, (QList<TExMenuItem*>{popup.Items(), popup.Items()->FirstChildMenu()}))
        << "the frame is the popup's, a row its own";

    // Moved by its separator: the owner hears of it; resized: it does not.
    const int sepY = root->RowTop(TExPopupLevel::TList::Main, 1) + 1;
    root->MousePress(QPoint(root->Form()->width() / 2, sepY), Qt::LeftButton, {});
    ASSERT_TRUE(root->Tracking());
    const QPoint from = global + QPoint(root->Form()->width() / 2, sepY);
    root->TrackMove(from + QPoint(30, 40));
    root->TrackRelease(from + QPoint(30, 40));
    EXPECT_EQ(popup.PopupPosition(), global + QPoint(30, 40));
    EXPECT_EQ(moves, 1);
    const QRect g = root->Form()->geometry();
    root->MousePress(QPoint(g.width() / 2, g.height() - 2), Qt::LeftButton, {});
    ASSERT_TRUE(root->Tracking());
    const QPoint edge = g.topLeft() + QPoint(g.width() / 2, g.height() - 2);
    root->TrackMove(edge - QPoint(0, root->RowHeightAt(TExPopupLevel::TList::Main, 0)));
    root->TrackRelease(edge - QPoint(0, root->RowHeightAt(TExPopupLevel::TList::Main, 0)));
    EXPECT_EQ(moves, 1);
}
