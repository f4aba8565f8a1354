// Row layout and window placement of popup levels, as tables over the pure engines.
#include "controls/ExMenuItem.h"
#include "controls/ExPopupLayout.h"
#include "controls/ExPopupMenu.h"
#include "controls/ExPopupPaint.h"
#include "controls/ExPopupPlacement.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPalette>
#include <gtest/gtest.h>

using namespace vdkpopup;

namespace {

// The caption goes into column 0, the one GetFullCaption(0) reads back in the separator test; a
// caption of "-" makes the item a separator.
TExMenuItem* Row(const QString& text)
{
    auto* item = new TExMenuItem;
    item->SetCaption(0, text);
    return item;
}

// Captions run from "row 0" to "row count-1"; a count of 0 leaves the level empty, which the
// layout table uses as a case.
void Fill(TExMenuItem& level, int count)
{
    for (int i = 0; i < count; ++i)
        level.Add(Row(QStringLiteral("row %1").arg(i)));
}

// Fixed heights stand in for font metrics, so the expected pixel sums are the same on every
// machine.
int Height(const TExMenuItem* item)
{
    return IsSeparatorItem(item) ? 8 : 20;
}

// Walks the sibling chain from the first child, index 0. An index past the end, or an empty level,
// gives null.
TExMenuItem* Child(const TExMenuItem& level, int index)
{
    TExMenuItem* c = level.FirstChildMenu();
    while (c && index-- > 0)
        c = c->NextMenu();
    return c;
}

} // namespace

TEST(PopupLayout, ListsRowsWithinHeightAndRowLimit)
{
    // clientHeight is the static rows, twice the frame, 20 per listed row, 20 for the buttons if
    // they show, and the info panel. With 100 available and 30 static, 100 - 30 - 4 - 20 leaves
    // 46, so two rows fit and the height is 94. With an info panel of 50 in 200, 126 are left for
    // six rows. A rowLimit of 0 sets no limit, and a firstRow of -1 means that there is no top row
    // to compare.
    struct Case {
        const char* name;
        int children, available, rowLimit, staticHeight, infoHeight, frame;
        bool fromBottom;
        int rows, firstRow, clientHeight;
        bool buttons, up, down;
    };
    const Case cases[] = {
        // MaxItems 5 of 20: 4 + 5 rows + 20 for the buttons.
        {"limit 5 of 20", 20, 1000, 5, 0, 0, 2, false, 5, 0, 4 + 100 + 20, true, false, true},
        {"all fit, no buttons", 3, 1000, 0, 0, 0, 2, false, 3, 0, 4 + 60, false, false, false},
        // Far too little room still lists the first row.
        {"minimum one row", 20, 10, 0, 0, 0, 2, false, 1, 0, 4 + 20 + 20, true, false, true},
        {"static rows count", 20, 100, 0, 30, 0, 2, false, 2, 0, 30 + 4 + 40 + 20, true, false, true},
        {"info panel counts", 20, 200, 0, 0, 50, 2, false, 6, 0, 4 + 120 + 20 + 50, true, false, true},
        {"quick-search frame", 3, 1000, 0, 0, 0, 4, false, 3, 0, 8 + 60, false, false, false},
        {"from the bottom", 20, 1000, 5, 0, 0, 2, true, 5, 15, 4 + 100 + 20, true, true, false},
        {"empty level", 0, 1000, 0, 0, 0, 2, false, 0, -1, 4, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExMenuItem level;
        Fill(level, c.children);
        TLevelLayoutInput in;
        in.level = &level;
        // Listing starts at the anchor and runs in the chosen direction. From the bottom, five
        // rows ending at row 19 make row 15 the top one, so only the up button has anywhere to go.
        in.anchor = c.fromBottom ? level.LastChildMenu() : level.FirstChildMenu();
        in.fromBottom = c.fromBottom;
        in.available = c.available;
        in.rowLimit = c.rowLimit;
        in.staticHeight = c.staticHeight;
        in.infoHeight = c.infoHeight;
        in.frame = c.frame;
        // The engine asks this function for each height, which keeps fonts and painting out of the
        // test.
        in.rowHeight = Height;
        const TLevelLayout out = LayoutLevel(in);
        EXPECT_EQ(out.rows.size(), c.rows);
        if (c.firstRow >= 0) {
            EXPECT_EQ(out.top, Child(level, c.firstRow));
        }
        EXPECT_EQ(out.clientHeight, c.clientHeight);
        EXPECT_EQ(out.buttonsVisible, c.buttons);
        EXPECT_EQ(out.upEnabled, c.up);
        EXPECT_EQ(out.downEnabled, c.down);
    }
}

TEST(PopupLayout, SeparatorsShowOnlyBetweenVisibleRowsAndAboveStaticRows)
{
    TExMenuItem level;
    // Has a separator at the start, a doubled one in the middle and one at the end; only one
    // between "a" and "b" may remain visible.
    for (const char* text : {"-", "a", "-", "-", "b", "-"})
        level.Add(Row(QString::fromLatin1(text)));
    level.StaticAdd(Row(QStringLiteral("static 1")));
    level.StaticAdd(Row(QStringLiteral("static 2")));
    // Hides the surplus separators and also puts one of its own above the static rows, which is
    // why two added rows are counted as three below.
    NormalizeSeparators(&level);
    QStringList shown;
    // A null second argument asks for the first shown child; each later call continues after the
    // item it is given.
    for (TExMenuItem* c = NextShownChild(&level, nullptr); c; c = NextShownChild(&level, c))
        shown << c->GetFullCaption(0);
    EXPECT_EQ(shown, QStringList({"a", "-", "b"}));
    ASSERT_EQ(level.StaticCount(), 3);
    EXPECT_TRUE(IsSeparatorItem(level.StaticItem(0)));

    // With every row filtered away the separator above the static rows goes too.
    for (TExMenuItem* c = level.FirstChildMenu(); c; c = c->NextMenu())
        c->SetItemVisible(false);
    // Changing visibility does not update the separators by itself. This second run takes its own
    // static separator out again, so the count falls from 3 to 2.
    NormalizeSeparators(&level);
    EXPECT_EQ(level.StaticCount(), 2);
    EXPECT_FALSE(IsSeparatorItem(level.StaticItem(0)));
}

TEST(PopupPlacement, AvailableHeightAndSideOnEveryMonitorArrangement)
{
    const QRect primary(0, 0, 1280, 1024);
    const QRect above(0, -1024, 1280, 1024);
    // Without a rectangle the whole monitor height counts; with one, the room above or below the
    // caret does. Mode 0 takes the larger side: a caret at 950, 20 high, has 950 above and 54
    // below. Mode 1 stays below while more than 50 pixels are free: 1024 - 973 = 51 is enough,
    // 1024 - 974 = 50 is not. Mode 2 goes above even with 100 there against 904 below. A maxHeight
    // of 0 sets no cap.
    struct Case {
        const char* name;
        QRect monitor;
        bool useRect;
        QRect caret;
        int mode, maxHeight;
        bool root;
        // parentSide matters only when root is false. In the last row there is more room below,
        // 1024 - 520 = 504, than the 500 above, yet the sublevel stays on Top like its parent.
        TRectSide parentSide, side;
        int available;
    };
    const Case cases[] = {
        {"no rectangle: the monitor's height", primary, false, {}, 0, 0, true, TRectSide::Bottom, TRectSide::Bottom, 1024},
        {"no rectangle, monitor above primary", above, false, {}, 0, 0, true, TRectSide::Bottom, TRectSide::Bottom, 1024},
        {"MaxHeight wins", primary, false, {}, 0, 300, true, TRectSide::Bottom, TRectSide::Bottom, 300},
        {"caret near the bottom opens above", primary, true, {100, 950, 5000, 20}, 0, 0, true, TRectSide::Bottom, TRectSide::Top, 950},
        {"caret near the top opens below", primary, true, {100, 100, 5000, 20}, 0, 0, true, TRectSide::Bottom, TRectSide::Bottom, 904},
        {"mode 1 with 51 px below", primary, true, {100, 953, 5000, 20}, 1, 0, true, TRectSide::Bottom, TRectSide::Bottom, 51},
        {"mode 1 with 50 px below falls back", primary, true, {100, 954, 5000, 20}, 1, 0, true, TRectSide::Bottom, TRectSide::Top, 954},
        {"mode 2 with room above", primary, true, {100, 100, 5000, 20}, 2, 0, true, TRectSide::Bottom, TRectSide::Top, 100},
        // On a monitor above the primary one the caret's coordinate is negative:
        // the room above and below is measured from that monitor's own edges.
        {"caret low on the monitor above", above, true, {100, -100, 5000, 20}, 0, 0, true, TRectSide::Bottom, TRectSide::Top, 924},
        {"caret high on the monitor above", above, true, {100, -1000, 5000, 20}, 0, 0, true, TRectSide::Bottom, TRectSide::Bottom, 980},
        {"sublevel keeps the parent's side", primary, true, {100, 500, 5000, 20}, 0, 0, false, TRectSide::Top, TRectSide::Top, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPlacementContext ctx;
        ctx.monitor = c.monitor;
        ctx.useRect = c.useRect;
        ctx.noOverlap = c.caret;
        ctx.positionMode = c.mode;
        ctx.maxHeight = c.maxHeight;
        const TSideHeight got = AvailableHeight(ctx, c.root, c.parentSide);
        EXPECT_EQ(got.side, c.side);
        EXPECT_EQ(got.available, c.available);
    }
}

TEST(PopupPlacement, PlacesLevelsOnScreenWithNegativeOrigins)
{
    const QRect primary(0, 0, 1280, 1024);
    const QRect leftOfPrimary(-1280, 0, 1280, 1024);
    const QRect abovePrimary(0, -1024, 1280, 1024);
    // direction true means opening to the right. A root that passes the right edge flips only from
    // the right half of its monitor: 1200 + 200 is over 1280, so it moves to 1000, while one
    // planned at 600 stays. If it is too low it opens upwards, 900 - 300 = 600, or starts at the
    // top edge when that fails too. With a caret and side Top, the caret's top minus the height
    // counts and the planned y does not: 950 - 300 = 650.
    struct Case {
        const char* name;
        QRect monitor;
        bool useRect;
        QRect caret;
        bool root;
        QPoint planned;
        QSize size;
        TRectSide side;
        bool direction;
        // Sublevels overlap their parent by 6 pixels on either side: 1000 + 200 - 6 = 1194 on the
        // right, 1000 - 200 + 6 = 806 on the left. A cascade that already runs left continues
        // there even though 1000 + 200 would fit on the right, until 100 - 200 + 6 = -94 leaves
        // the monitor and it turns back.
        QRect parent;
        QPoint pos;
        bool newDirection;
    };
    const Case cases[] = {
        {"fits as planned", primary, false, {}, true, {100, 100}, {200, 300}, TRectSide::Bottom, true, {}, {100, 100}, true},
        {"opens upwards from the point", primary, false, {}, true, {100, 900}, {200, 300}, TRectSide::Bottom, true, {}, {100, 600}, true},
        {"too high to open upwards", primary, false, {}, true, {100, 200}, {200, 900}, TRectSide::Bottom, true, {}, {100, 0}, true},
        {"right half flips to the left", primary, false, {}, true, {1200, 100}, {200, 300}, TRectSide::Bottom, true, {}, {1000, 100}, false},
        {"left half stays even past the edge", primary, false, {}, true, {600, 100}, {800, 300}, TRectSide::Bottom, true, {}, {600, 100}, true},
        {"monitor left of primary flips", leftOfPrimary, false, {}, true, {-100, 100}, {200, 300}, TRectSide::Bottom, true, {}, {-300, 100}, false},
        {"monitor left of primary, left half", leftOfPrimary, false, {}, true, {-1200, 100}, {200, 300}, TRectSide::Bottom, true, {}, {-1200, 100}, true},
        {"monitor above opens upwards", abovePrimary, false, {}, true, {100, -200}, {200, 300}, TRectSide::Bottom, true, {}, {100, -500}, true},
        {"above the caret line", primary, true, {100, 950, 5000, 20}, true, {100, 970}, {200, 300}, TRectSide::Top, true, {}, {100, 650}, true},
        {"below the caret line", primary, true, {100, 100, 5000, 20}, true, {100, 120}, {200, 300}, TRectSide::Bottom, true, {}, {100, 120}, true},
        {"above the caret on the monitor above", abovePrimary, true, {100, -100, 5000, 20}, true, {100, -80}, {200, 300}, TRectSide::Top, true, {}, {100, -400}, true},
        // A submenu that does not fit right of its parent opens left, over it by 6 pixels.
        {"sublevel flips left of its parent", primary, false, {}, false, {1194, 120}, {200, 300}, TRectSide::Bottom, true, {1000, 100, 200, 300}, {806, 120}, false},
        {"cascade goes on to the left", primary, false, {}, false, {1000, 140}, {200, 300}, TRectSide::Bottom, false, {806, 120, 200, 300}, {612, 140}, false},
        {"no room left: back to the right", primary, false, {}, false, {294, 160}, {200, 300}, TRectSide::Bottom, false, {100, 140, 200, 300}, {294, 160}, true},
        {"sublevel low on screen aligns with its row", primary, false, {}, false, {300, 900}, {200, 300}, TRectSide::Bottom, true, {100, 880, 206, 100}, {300, 622}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPlacementContext ctx;
        ctx.monitor = c.monitor;
        ctx.useRect = c.useRect;
        ctx.noOverlap = c.caret;
        TLevelPlacement level;
        level.isRoot = c.root;
        level.planned = c.planned;
        level.size = c.size;
        level.side = c.side;
        level.direction = c.direction;
        level.parentShown = !c.root;
        level.parent = c.parent;
        // Offset of the opening row inside the parent, used when a sublevel would run off the
        // bottom. For a parent at 880 the row ends at 880 + 22 + 20 = 922, so a 300 high sublevel
        // is moved up to 622 and ends level with it.
        level.rowTop = 22;
        level.rowHeight = 20;
        const TPlaced placed = PlaceLevel(ctx, level);
        EXPECT_EQ(placed.pos, c.pos);
        EXPECT_EQ(placed.direction, c.newDirection);
        // Caret rows are left out because the caret line, not the monitor's bottom edge, decides
        // their position.
        if (!c.useRect && c.pos.y() >= c.monitor.y()) {
            EXPECT_LE(placed.pos.y() + c.size.height(), c.monitor.y() + c.monitor.height());
        }
    }
}

TEST(PopupPlacement, PicksTheMonitorOfThePoint)
{
    // The second monitor starts at x -1920 and y -200, the third at y -1024, so points with
    // negative coordinates are ordinary positions here.
    const QList<QRect> monitors = {{0, 0, 1280, 1024}, {-1920, -200, 1920, 1080}, {0, -1024, 1280, 1024}};
    EXPECT_EQ(PickMonitor(monitors, {100, 100}), monitors.at(0));
    EXPECT_EQ(PickMonitor(monitors, {-5, 0}), monitors.at(1));
    EXPECT_EQ(PickMonitor(monitors, {50, -50}), monitors.at(2));
    // A point on no monitor falls back to the first in the list; an empty list gives a null
    // rectangle.
    EXPECT_EQ(PickMonitor(monitors, {5000, 100}), monitors.at(0));
    EXPECT_EQ(PickMonitor({}, {1, 1}), QRect());
    // The smallest rectangle around all three: x from -1920 to 1280 is 3200 wide, y from -1024 to
    // 1024 is 2048 high.
    EXPECT_EQ(DesktopRect(monitors), QRect(-1920, -1024, 3200, 2048));
}

// The selected row and the hint panel read well (a contrast of 4.5 or more) with
// the desktop's colours as they come, pale highlights and grey tooltip text included.
TEST(PopupColors, DefaultRowAndHintColoursReachReadableContrast)
{
    // Checks the measure before relying on it: both ends of the scale, then a grey that lies just
    // above the 4.5 limit.
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(ContrastRatio(Qt::white, Qt::white), 1.0, 0.01);
    EXPECT_NEAR(ContrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);

    struct TRow {
        const char* desktop;
        QColor highlight, highlightedText, tipBase, tipText;
    };
    const TRow rows[] = {
        {"white on pale blue, grey on yellow", QColor(0xCC, 0xE8, 0xFF), Qt::white, QColor(0xFF, 0xFF, 0xDC),
         QColor(0xA0, 0xA0, 0xA0)},
        {"white on mid blue", QColor(0x30, 0x8C, 0xC6), Qt::white, QColor(0xFF, 0xFF, 0xE1), Qt::black},
        {"dark theme", QColor(0x2A, 0x82, 0xDA), Qt::white, QColor(0x35, 0x35, 0x35), QColor(0xEE, 0xEE, 0xEE)},
        {"black on yellow highlight", QColor(0xFF, 0xE0, 0x40), Qt::black, QColor(0x20, 0x20, 0x20), Qt::black},
    };
    // The palette belongs to the whole application, so it is put back at the end. The loop uses
    // EXPECT and not ASSERT, because a failed ASSERT would return early and leave the changed
    // colours to later tests.
    const QPalette saved = QApplication::palette();
    for (const TRow& row : rows) {
        QPalette palette = saved;
        palette.setColor(QPalette::Highlight, row.highlight);
        palette.setColor(QPalette::HighlightedText, row.highlightedText);
        palette.setColor(QPalette::ToolTipBase, row.tipBase);
        palette.setColor(QPalette::ToolTipText, row.tipText);
        // ToQColor, HintBackground and HintText take no palette argument, so the row's colours
        // must be installed before they are called.
        QApplication::setPalette(palette);
        const QColor background = ToQColor(vdkcolor::clMenuHighlight);
        const QColor text = ReadableOn(background, ToQColor(vdkcolor::clHighlightText));
        EXPECT_GE(ContrastRatio(background, text), kReadableContrast) << row.desktop << ": selected row";
        EXPECT_GE(ContrastRatio(HintBackground(), HintText()), kReadableContrast) << row.desktop << ": hint";
        // Of these rows only black on yellow passes the limit as it comes, so its text colour must
        // come back unchanged. White on the pale blue and on both darker blues stays under 4.5 and
        // has to be replaced.
        if (ContrastRatio(row.highlight, row.highlightedText) >= kReadableContrast) {
            EXPECT_EQ(text, row.highlightedText) << row.desktop << ": a readable pair stays as it is";
        }
    }
    QApplication::setPalette(saved);
}

// A short hint is one line; a long one wraps at the widest the panel may be.
TEST(PopupColors, HintPanelKeepsAShortHintOnOneLine)
{
    const QFont font = QApplication::font();
    const QFontMetrics fm(font);
    const QString shortHint = QStringLiteral("Kind regards, Ann Example");
    // A width of at least the text's full advance means that the hint needs no second line.
    EXPECT_GE(HintTextWidth(font, shortHint, 400), fm.horizontalAdvance(shortHint));
    // 200 words of five characters, 1000 in all, are far wider than the 400 pixels allowed.
    const QString longHint = QStringLiteral("word ").repeated(200);
    const int width = HintTextWidth(font, longHint, 400);
    EXPECT_LE(width, 400);
    // The lower bound leaves some slack, since lines break between words and may end short of 400.
    EXPECT_GT(width, 300) << "a long hint uses the width it may";
}
