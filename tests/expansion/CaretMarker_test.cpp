/*
 * Checks how the -drawcaret option is parsed, then where the marker window appears when no caret
 * can be located. Fake desktop windows and a fake input sink replace the real ones, and the timer
 * handler is called directly, so one pass places the marker without waiting for a timer.
 */
#include "core/ScopedInstance.h"
#include "expansion/CaretMarker.h"
#include "platform/InputSink.h"
#include "platform/fake/FakeDesktopWindows.h"
#include "platform/fake/FakeInputSink.h"

#include <gtest/gtest.h>

using namespace vdk;

TEST(CaretMarker, OptionAndPlacementAtTheLocatedCaret)
{
    struct Row {
        QStringList args;
        bool on;
        int style;
    };
    const Row rows[] = {
        {{"-debug"}, false, 0},
        {{"-drawcaret"}, true, 2},
        {{"-DrawCaret=0"}, true, 0},
        {{"-drawcaret=x"}, true, 2},
    };
    for (const Row& r : rows) {
        int style = 0;
        EXPECT_EQ(TCaretMarker::ParseDrawCaretOption(r.args, style), r.on) << r.args.join(' ').toStdString();
        // The style is compared only when the option is present: "=0" gives 0, while a missing or
        // non-numeric value gives 2.
        if (r.on) {
            EXPECT_EQ(style, r.style) << r.args.join(' ').toStdString();
        }
    }

    TFakeDesktopWindows windows;
    TFakeInputSink sink;
    sink.Pointer = QPoint(300, 200);
    // Both scopes are declared after the fakes, so they end before the objects they point to are
    // destroyed.
    TScopedInstance windowsScope(SetDesktopWindows, &windows);
    TScopedInstance sinkScope(SetInputSink, &sink);
    TCaretLocator locator; // no caret anywhere: the mouse pointer
    TCaretMarker marker(&locator);
    marker.WndBeforePopup = [] { return TWindowId(0); };
    marker.Start(1);
    marker.CaretTimerTimer();
    EXPECT_TRUE(marker.isVisible());
    EXPECT_TRUE(marker.geometry().contains(QPoint(300, 200)));
    EXPECT_TRUE(marker.testAttribute(Qt::WA_TransparentForMouseEvents)
                || marker.windowFlags().testFlag(Qt::WindowTransparentForInput));
}
