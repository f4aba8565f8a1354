#include "X11Harness.h"
#include "platform/CaretLocation.h"
#include "platform/x11/X11DesktopWindows.h"
#include "platform/x11/X11WindowWatcher.h"

#include <gtest/gtest.h>
#include <mutex>

using namespace vdk;
using namespace vdktest;

class WindowWatcherX11 : public ::testing::TestWithParam<bool> {};

TEST_P(WindowWatcherX11, ReportsEachActivationOnce)
{
    TXServer server(GetParam());
    ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
    TTargetApp first(server.Display()), second(server.Display());
    ASSERT_TRUE(first.Start());
    std::mutex mutex;
    QList<QPair<TWindowId, int>> seen;
    TX11WindowWatcher watcher([&](TWindowId w, int event) {
        std::lock_guard lock(mutex);
        seen << qMakePair(w, event);
    }, server.Display());
    ASSERT_TRUE(second.Start());
    TX11DesktopWindows windows(server.Display());
    const TWindowId a = windows.TopLevel(first.WindowId());
    const TWindowId b = windows.TopLevel(second.WindowId());
    const int event = GetParam() ? EVENT_SYSTEM_FOREGROUND : EVENT_OBJECT_FOCUS;
    auto reportsSince = [&](qsizetype from, TWindowId w) {
        std::lock_guard lock(mutex);
        return seen.mid(from).count(qMakePair(w, event));
    };
    // The watcher hears what changes once its thread runs, which may be after
    // the second window came up: that first report is not waited for.
    X11WaitFor([&] { return reportsSince(0, b) > 0; }, std::chrono::seconds(2));
    // Switching back and forth, as a user does: every switch is told once.
    for (int round = 0; round < 6; ++round) {
        const TWindowId to = round % 2 ? b : a;
        qsizetype from = 0;
        {
            std::lock_guard lock(mutex);
            from = seen.size();
        }
        ASSERT_TRUE(windows.Activate(to)) << "round " << round;
        EXPECT_TRUE(X11WaitFor([&] { return reportsSince(from, to) > 0; })) << "round " << round;
        // A second report would come with the next look at the server.
        X11WaitFor([] { return false; }, std::chrono::milliseconds(150));
        EXPECT_EQ(reportsSince(from, to), 1) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManager, WindowWatcherX11, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithWm" : "NoWm"; });
