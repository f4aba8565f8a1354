/*
 * Checks where TCaretLocator places the caret, the tray corner and the popup, without a real
 * desktop. The fixture installs a fake desktop with one window, a fake pointer and a caret source
 * whose answer each test switches on or off. A request goes to the source first; when that fails,
 * a remembered or delivered caret can stand in, and after that the fallback chosen by the kind
 * number. The locator keeps state between calls, so the order of calls within a test matters.
 */
#include "core/ScopedInstance.h"
#include "platform/CaretLocation.h"
#include "platform/InputSink.h"
#include "platform/fake/FakeDesktopWindows.h"
#include "platform/fake/FakeInputSink.h"

#include <gtest/gtest.h>

using namespace vdk;

namespace vdk {
// Found by argument lookup, so gtest prints rectangles readably.
static std::ostream& operator<<(std::ostream& os, const TRect& r)
{
    return os << "(" << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom << ")";
}
} // namespace vdk

namespace {

class FakeCaretSource : public TCaretSource {
public:
    bool Answer = false;
    TRect Caret;
    bool CaretOf(TWindowId, TRect& rect) override
    {
        // On failure rect is left as it was, so whatever the locator returns then comes from the
        // locator itself.
        if (Answer)
            rect = Caret;
        return Answer;
    }
    bool FocusIsPassword() override { return false; }
};

class CaretLocationTest : public ::testing::Test {
protected:
    // Window 7 covers 100,100 to 500,400, and the pointer stands at 640,20, outside it, so a
    // result shows which of the two it came from.
    void SetUp() override
    {
        fWindows.Windows.insert(7, {1, true, false, QRect(100, 100, 400, 300)});
        fSink.Pointer = QPoint(640, 20);
        fLocator.Source = &fSource;
    }
    TFakeDesktopWindows fWindows;
    TFakeInputSink fSink;
    // Declared after the fakes they refer to, so the scopes are destroyed first and neither
    // outlives its fake.
    TScopedInstance<TInputSink> fSinkScope{SetInputSink, &fSink};
    TScopedInstance<TDesktopWindows> fWindowsScope{SetDesktopWindows, &fWindows};
    FakeCaretSource fSource;
    TCaretLocator fLocator;
};

} // namespace

TEST_F(CaretLocationTest, FallbackKinds)
{
    // The centre of this work area is 640,380, the answer for kinds 2 and 3.
    fWindows.Work = QRect(0, 0, 1280, 760);
    struct Row {
        int kind;
        TRect expected;
    };
    const Row rows[] = {
        {1, TRect::Point(300, 250)},  // centre of the target's top-level window
        {2, TRect::Point(640, 380)},  // work area
        {3, TRect::Point(640, 380)},  // its monitor's work area
        {4, TRect::Point(640, 20)},   // the mouse pointer (the default)
        {5, TRect::Point(1268, 0)},   // no saved position: the tray corner
        {0, TRect::Point(1268, 0)},
    };
    for (const Row& r : rows) {
        // Starts with values no row expects, so a kind that left the rectangle untouched would
        // fail.
        TRect rect{1, 2, 3, 4};
        fLocator.GetCaretRect(7, r.kind, rect);
        EXPECT_EQ(rect, r.expected) << "kind " << r.kind;
    }
    // Kind 5 gave the tray corner above only because no position was saved; with one it returns
    // that position.
    fLocator.SavedCaretPosition = TRect::Point(50, 60);
    TRect rect;
    fLocator.GetCaretRect(7, 5, rect);
    EXPECT_EQ(rect, TRect::Point(50, 60));
}

TEST_F(CaretLocationTest, AccessibleCaretRememberedOnceThenFallback)
{
    fLocator.DoACC = true;
    fSource.Answer = true;
    fSource.Caret = {150, 120, 151, 136};
    TRect rect;
    // A successful answer is returned and also remembered for the next failure.
    fLocator.GetCaretRect(7, 4, rect);
    EXPECT_EQ(rect, fSource.Caret);

    fSource.Answer = false;
    fLocator.GetCaretRect(7, 4, rect);
    EXPECT_EQ(rect, fSource.Caret) << "the remembered caret once";
    // The call before used up the remembered caret, so a second failure in a row reaches kind 4,
    // the pointer.
    fLocator.GetCaretRect(7, 4, rect);
    EXPECT_EQ(rect, TRect::Point(640, 20)) << "then the fallback";

    // The accessibility layer is the desktop's caret: asked without the expert switch too.
    fLocator.DoACC = false;
    fSource.Answer = true;
    fSource.Caret = {160, 130, 161, 146};
    fLocator.GetCaretRect(7, 4, rect);
    EXPECT_EQ(rect, fSource.Caret);
    fSource.Answer = false;
    // The first of the two calls may still use the caret remembered above, so only the result of
    // the second is checked.
    fLocator.GetCaretRect(7, 4, rect);
    fLocator.GetCaretRect(7, 4, rect);
    EXPECT_EQ(rect, TRect::Point(640, 20)) << "a target that does not answer: the mouse";

    // The caret delivered by the caret thread stands in when the source fails.
    fLocator.DoACC = true;
    fSource.Answer = false;
    fLocator.AccessibleCaret = {200, 200, 201, 215};
    fLocator.GetCaretRect(7, 4, rect);
    EXPECT_EQ(rect, fLocator.AccessibleCaret);
    fLocator.ClearAccessibleCaret();
    EXPECT_TRUE(fLocator.AccessibleCaret.IsClear());
}

TEST_F(CaretLocationTest, ValidCaretRectangles)
{
    const TRect window{0, 0, 400, 300};
    struct Row {
        TRect caret;
        bool valid;
    };
    // The bounds themselves count as inside: 400,300 is valid in a window of 400 by 300, while a
    // right edge of 401 is not.
    const Row rows[] = {
        {{10, 10, 11, 26}, true},
        {{0, 10, 1, 26}, true},       // at the desktop's left edge
        {{}, false},                  // cleared
        {{390, 290, 401, 306}, false}, // past the window
        {{-5, 10, -4, 26}, false},    // off the desktop
        {{400, 300, 400, 300}, true},  // bounds included
    };
    for (const Row& r : rows)
        EXPECT_EQ(fLocator.IsValidCaretRect(r.caret, window), r.valid) << r.caret;
}

TEST_F(CaretLocationTest, TrayCornerByTaskbarEdge)
{
    fWindows.Desktop = QRect(0, 0, 1000, 800);
    struct Row {
        QRect tray;
        TRect rect;
        TRect corner;
    };
    // A tray that touches the left or top edge is cut down to a strip or a line. At the left
    // bottom the left side becomes 40 - 12 = 28; at the top right the left becomes 1000 - 12 = 988
    // and the top moves to the tray's lower edge, 30. The corner is the left and top of the
    // resulting rectangle in each row.
    const Row rows[] = {
        {QRect(900, 770, 100, 30), {900, 770, 1000, 800}, TRect::Point(900, 770)},     // bottom, right side
        {QRect(0, 700, 40, 100), {28, 700, 40, 800}, TRect::Point(28, 700)},          // left edge, bottom
        {QRect(900, 0, 100, 30), {988, 30, 1000, 30}, TRect::Point(988, 30)},         // top right
        {QRect(0, 0, 40, 100), {40, 12, 40, 100}, TRect::Point(40, 12)},              // left edge, top
        {QRect(500, 0, 100, 30), {500, 12, 600, 30}, TRect::Point(500, 12)},          // top, middle
    };
    for (const Row& r : rows) {
        fLocator.TrayGeometry = [&] { return r.tray; };
        TRect rect;
        // With false the whole rectangle is returned, with true only its corner as a point.
        fLocator.GetTrayNotifyRect(false, rect);
        EXPECT_EQ(rect, r.rect) << r.tray.x() << "," << r.tray.y();
        fLocator.GetTrayNotifyRect(true, rect);
        EXPECT_EQ(rect, r.corner) << r.tray.x() << "," << r.tray.y();
    }
}

TEST_F(CaretLocationTest, CaretNearTrayAndPopupPlace)
{
    fLocator.DoACC = true;
    fSource.Answer = true;
    fLocator.TrayGeometry = [] { return QRect(480, 380, 20, 20); };
    // Enlarged so that both carets below lie inside the window; 10,10 would be outside the
    // fixture's.
    fWindows.Windows[7].rect = QRect(0, 0, 1280, 800);
    // 30 pixels left of the tray and 80 above it still counts as near; the caret at 10,10 does
    // not.
    fSource.Caret = {450, 300, 451, 316};
    EXPECT_TRUE(fLocator.IsCaretNearTray(7));
    fSource.Caret = {10, 10, 11, 26};
    EXPECT_FALSE(fLocator.IsCaretNearTray(7));

    TRect rect;
    // With true the popup goes to the pointer although the source has a caret to offer; with false
    // it goes to that caret.
    fLocator.GetPopupRect(true, 7, rect);
    EXPECT_EQ(rect, TRect::Point(640, 20));
    fLocator.GetPopupRect(false, 7, rect);
    EXPECT_EQ(rect, fSource.Caret);
}
