// The caret through accessibility, with a session bus of the test's own and the
// target editor's accessibility switched on.
#include "X11Harness.h"
#include "platform/x11/AtspiCaret.h"
#include "platform/x11/X11DesktopWindows.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace vdk;
using namespace vdktest;

namespace {

bool LibraryMapped(const QByteArray& name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

} // namespace

TEST(AtspiCaretX11, FindsTheCaretOfAnAccessibleEditor)
{
    TXServer server(false);
    ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
    TSessionBus bus;
    if (bus.Address.isEmpty())
        GTEST_SKIP() << "no D-Bus session could be started";
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.Address);
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    qputenv("VDK_DISPLAY", server.Display());
    TX11DesktopWindows windows(server.Display());
    SetDesktopWindows(&windows);

    // The accessibility library comes with the first caret asked of it.
    ASSERT_FALSE(LibraryMapped("libatspi")) << "linked into the program instead of loaded";
    TAtspiCaret caret;
    EXPECT_TRUE(LibraryMapped("libatspi"));
    if (!caret.Available()) {
        SetDesktopWindows(nullptr);
        GTEST_SKIP() << "no accessibility bus";
    }
    TTargetApp target(server.Display());
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    TTypist user(server.Display());
    user.Type(QStringLiteral("hello"));
    ASSERT_TRUE(target.WaitForText(QStringLiteral("hello")));
    const TWindowId window = windows.TopLevel(target.WindowId());
    const QRect frame = windows.WindowRect(window);
    TRect rect;
    const bool found = X11WaitFor([&] {
        user.Type(QStringLiteral(" "));
        return caret.CaretOf(window, rect);
    }, std::chrono::seconds(15));
    SetDesktopWindows(nullptr);
    ASSERT_TRUE(found) << "no caret from the accessible editor";
    EXPECT_TRUE(frame.contains(QPoint(rect.Left, rect.Top)))
        << rect.Left << "," << rect.Top << " outside the editor window";
}
