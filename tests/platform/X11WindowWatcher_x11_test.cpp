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
    auto has = [&](TWindowId w) {
        std::lock_guard lock(mutex);
        return seen.contains(qMakePair(w, event));
    };
    EXPECT_TRUE(X11WaitFor([&] { return has(b); }));
    ASSERT_TRUE(windows.Activate(a));
    EXPECT_TRUE(X11WaitFor([&] { return has(a); }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen.count(qMakePair(a, event)), 1);
}

INSTANTIATE_TEST_SUITE_P(WindowManager, WindowWatcherX11, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithWm" : "NoWm"; });
