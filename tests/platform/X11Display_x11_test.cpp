// Connections to the X server opened ahead of need, on a real server.
#include "X11Harness.h"
#include "platform/x11/X11Display.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

using namespace vdk;
using namespace vdktest;

namespace {

// The clients the server has, as its resource extension counts them.
int ClientCount(Display* dpy)
{
    int count = 0;
    XResClient* clients = nullptr;
    if (!XResQueryClients(dpy, &count, &clients))
        return -1;
    XFree(clients);
    return count;
}

bool Works(Display* dpy)
{
    return dpy && XNoOp(dpy) && XSync(dpy, False) && !X11DisplayLost(dpy);
}

} // namespace

// What start-up prepares is handed out first, each connection once and
// working; the callers after them get connections of their own, and so does
// a caller that asks for another display.
TEST(X11Display, ConnectionsOpenedAheadAreHandedOutOnceThenNewOnesAreOpened)
{
    TXServer server(false);
    ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
    qputenv("VDK_DISPLAY", server.Display());
    Display* watch = XOpenDisplay(server.Display().constData());
    ASSERT_NE(watch, nullptr);
    const int before = ClientCount(watch);
    ASSERT_GT(before, 0);

    PrepareX11Displays(2);
    EXPECT_TRUE(X11WaitFor([&] { return ClientCount(watch) == before + 2; })) << ClientCount(watch);
    Display* first = OpenX11Display();
    Display* second = OpenX11Display();
    EXPECT_EQ(ClientCount(watch), before + 2) << "a prepared connection was not used";
    EXPECT_TRUE(Works(first));
    EXPECT_TRUE(Works(second));
    EXPECT_NE(first, second);

    Display* third = OpenX11Display();
    EXPECT_TRUE(Works(third));
    EXPECT_EQ(ClientCount(watch), before + 3);
    PrepareX11Displays(2); // once a process
    Display* fourth = OpenX11Display(server.Display());
    EXPECT_TRUE(Works(fourth));
    EXPECT_EQ(ClientCount(watch), before + 4);

    for (Display* dpy : {first, second, third, fourth})
        if (dpy)
            XCloseDisplay(dpy);
    XCloseDisplay(watch);
    qunsetenv("VDK_DISPLAY");
}
