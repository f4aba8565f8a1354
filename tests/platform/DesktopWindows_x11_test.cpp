// Window information and activation on a real X server, with and without a
// window manager.
#include "X11Harness.h"
#include "platform/InputSink.h"
#include "platform/OwnInput.h"
#include "platform/SyntheticInput.h"
#include "platform/x11/X11DesktopWindows.h"
#include "platform/x11/X11Platform.h"
#include "platform/x11/X11InputSink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <X11/Xlib.h>

using namespace vdk;
using namespace vdktest;

// The parameter says whether the server runs a window manager; each TEST_P here runs once with and
// once without.
class DesktopWindowsX11 : public ::testing::TestWithParam<bool> {};

TEST_P(DesktopWindowsX11, FindsActivatesAndTypesIntoTheRightWindow)
{
    // Declared first and so destroyed last: the programs and connections below end while the
    // server is still there.
    TXServer server(GetParam());
    ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
    TTargetApp first(server.Display()), second(server.Display());
    ASSERT_TRUE(first.Start()) << first.Error().toStdString();
    ASSERT_TRUE(second.Start()) << second.Error().toStdString();
    TX11DesktopWindows windows(server.Display());
    TX11InputSink sink(server.Display());
    // ActivateTargetWindow and TypeTextUnicode below take neither object as an argument; they work
    // through the installed instances.
    SetDesktopWindows(&windows);
    SetInputSink(&sink);

    EXPECT_EQ(windows.HasWindowManager(), GetParam());
    // The programs tell their own window ids. What is compared afterwards is the top-level window
    // that TopLevel names for them.
    const TWindowId a = windows.TopLevel(first.WindowId());
    const TWindowId b = windows.TopLevel(second.WindowId());
    ASSERT_NE(a, 0u);
    // The second program was started last and becomes active. The X server reports this
    // asynchronously, so it is polled.
    EXPECT_TRUE(X11WaitFor([&] { return windows.ActiveWindow() == b; }));
    EXPECT_EQ(windows.WindowPid(a), first.Pid());
    EXPECT_EQ(windows.WindowPid(b), second.Pid());
    EXPECT_EQ(windows.WindowTitle(a), QStringLiteral("vdk-x11-target"));
    EXPECT_FALSE(windows.WindowClass(a).isEmpty());
    EXPECT_TRUE(windows.TopLevelWindows().contains(a));
    EXPECT_TRUE(windows.Stacking().contains(a));
    EXPECT_TRUE(windows.IsActivatable(a));
    // An id that belongs to no window on this server must be refused, not merely give empty data.
    EXPECT_FALSE(windows.IsWindow(0xFFFFFF0));
    EXPECT_TRUE(windows.DesktopRect().contains(windows.WindowRect(a)));

    // The second window was active until now, so this is a real switch. The return value is the
    // window that was activated.
    EXPECT_EQ(ActivateTargetWindow(a, 0, true, true, false), a);
    EXPECT_EQ(windows.ActiveWindow(), a);
    // The text mixes a letter outside ASCII, a space and a capital. It has to arrive whole in the
    // first program while the second stays empty.
    TypeTextUnicode(QStringLiteral("für A"), 0, false, SyntheticInputMarker);
    EXPECT_TRUE(first.WaitForText(QStringLiteral("für A"))) << first.Text().toStdString();
    EXPECT_EQ(second.Text(), QString());
    EXPECT_EQ(GetFocusWindow(a) != 0, true);

    // Both installed objects are locals, so the global pointers are cleared before they end. The
    // spare keys are restored through sink directly, which does not need it to be installed.
    SetDesktopWindows(nullptr);
    SetInputSink(nullptr);
    sink.RestoreSpareKeys();
}

// The window check before an insertion goes by what the server announced:
// another program's activation (with a window manager) and a top-level window
// moved inside another (without one) are seen at the next look.
TEST_P(DesktopWindowsX11, ActiveWindowFollowsOtherClientsChanges)
{
    TXServer server(GetParam());
    ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
    TTargetApp first(server.Display()), second(server.Display());
    ASSERT_TRUE(first.Start()) << first.Error().toStdString();
    ASSERT_TRUE(second.Start()) << second.Error().toStdString();
    // A second connection acts as another program, so "windows" can learn of the change only from
    // the server and not from its own call.
    TX11DesktopWindows windows(server.Display()), other(server.Display());
    const TWindowId a = windows.TopLevel(first.WindowId());
    const TWindowId b = windows.TopLevel(second.WindowId());
    ASSERT_TRUE(X11WaitFor([&] { return windows.ActiveWindow() == b; }));
    // Each round ends with the second window active, as it began. Repeating it shows that later
    // changes are seen too, not just the first.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // With a window manager the activation itself changes hands. Without one the test moves
        // the windows in the tree instead.
        if (GetParam()) {
            ASSERT_TRUE(other.Activate(a));
            EXPECT_TRUE(X11WaitFor([&] { return windows.ActiveWindow() == a; })) << windows.ActiveWindow();
            ASSERT_TRUE(other.Activate(b));
            EXPECT_TRUE(X11WaitFor([&] { return windows.ActiveWindow() == b; })) << windows.ActiveWindow();
            continue;
        }
        Display* dpy = XOpenDisplay(server.Display().constData());
        ASSERT_NE(dpy, nullptr);
        // Unmapped on the way, the window loses the focus: it is given it again.
        XReparentWindow(dpy, Window(b), Window(a), 0, 0);
        XSync(dpy, False);
        // The focus is on b again, but b now lies inside a, so the active top-level window has to
        // be a. An answer kept from before the move would still say b.
        XSetInputFocus(dpy, Window(b), RevertToParent, CurrentTime);
        XSync(dpy, False);
        EXPECT_TRUE(X11WaitFor([&] { return windows.ActiveWindow() == a; })) << windows.ActiveWindow();
        // Back under the root window, b is a top level of its own again and the active one once it
        // has the focus.
        XReparentWindow(dpy, Window(b), DefaultRootWindow(dpy), 0, 0);
        XSync(dpy, False);
        XSetInputFocus(dpy, Window(b), RevertToParent, CurrentTime);
        XSync(dpy, False);
        // The windows belong to the target programs, not to this connection, so closing it does
        // not destroy them.
        XCloseDisplay(dpy);
        EXPECT_TRUE(X11WaitFor([&] { return windows.ActiveWindow() == b; })) << windows.ActiveWindow();
    }
}

// The pointer over a window names that window's top level, whatever child of
// it (or of the window manager's frame around it) is under the pointer.
TEST_P(DesktopWindowsX11, WindowUnderThePointerIsItsTopLevel)
{
    TXServer server(GetParam());
    ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
    TTargetApp target(server.Display());
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    TX11DesktopWindows windows(server.Display());
    TTypist typist(server.Display());
    const TWindowId w = windows.TopLevel(target.WindowId());
    ASSERT_NE(w, 0u);
    // The centre is well inside the window, so it stays over the program's own area even if a
    // window manager adds a frame.
    const QPoint centre = windows.WindowRect(w).center();
    typist.Sink().MoveMouse(centre.x(), centre.y(), false);
    // Sends the queued movement to the server; the check that follows uses another connection and
    // would otherwise wait for a pointer that has not moved.
    typist.Sink().Flush();
    EXPECT_TRUE(X11WaitFor([&] { return windows.WindowAtPointer() == w; })) << windows.WindowAtPointer();
}

// Over a frame's title bar the frame is the innermost window; the window the
// user sees there is the client inside it.
TEST(DesktopWindowsX11Pointer, OverAFramesTitleBarTheClientIsUnderThePointer)
{
    // Without a window manager nothing reframes or moves the windows, so the frame built by hand
    // below stays as it is.
    TXServer server(false);
    ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
    Display* dpy = XOpenDisplay(server.Display().constData());
    ASSERT_NE(dpy, nullptr);
    // The frame covers 100,100 to 300,300 and the client starts 40 pixels below its top. That
    // leaves y from 100 to 139 as the title bar, where only the frame is under the pointer.
    const Window frame = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 100, 100, 200, 200, 0, 0, 0);
    const Window client = XCreateSimpleWindow(dpy, frame, 0, 40, 200, 160, 0, 0, 0);
    // Window managers set WM_STATE on the client window, not on their frame, so the property tells
    // the two apart.
    const Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    // Xlib takes data of format 32 as an array of long, even where long has 64 bits, so the
    // element type must not be narrowed.
    const long state[2] = {1, 0}; // normal, no icon window
    XChangeProperty(dpy, client, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
    // Mapped inside a frame that is still unmapped, the client becomes visible together with the
    // frame.
    XMapWindow(dpy, client);
    XMapWindow(dpy, frame);
    // The windows were created on this connection; the sync makes sure the server has them before
    // other connections look.
    XSync(dpy, False);
    TX11DesktopWindows windows(server.Display());
    TTypist typist(server.Display());

    struct TCase {
        const char* where;
        QPoint at;
        TWindowId expected;
    };
    // At 150,110 the innermost window is the frame, yet the client is expected. Over the bare root
    // there is no window to name, hence 0.
    const TCase cases[] = {
        {"title bar", {150, 110}, client},
        {"client", {150, 200}, client},
        {"bare root", {20, 20}, 0},
    };
    for (const TCase& c : cases) {
        typist.Sink().MoveMouse(c.at.x(), c.at.y(), false);
        typist.Sink().Flush();
        EXPECT_TRUE(X11WaitFor([&] { return windows.WindowAtPointer() == c.expected; }))
            << c.where << ": " << windows.WindowAtPointer();
    }
    XCloseDisplay(dpy);
}

TEST(DesktopWindowsX11Res, ProcessOfAWindowWithoutPidPropertyComesFromTheServer)
{
    TXServer server(false);
    ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
    Display* dpy = XOpenDisplay(server.Display().constData());
    ASSERT_NE(dpy, nullptr);
    // XCreateSimpleWindow sets no properties, so the window carries no process id. The server
    // knows which client created it, and that is this test's own process.
    const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 50, 50, 0, 0, 0);
    // Without the sync the request might still be in this connection's buffer, and the window
    // unknown to the second connection.
    XSync(dpy, False);
    TX11DesktopWindows windows(server.Display());
    EXPECT_EQ(windows.WindowPid(w), qint64(::getpid()));
    XCloseDisplay(dpy);
}

TEST(X11PlatformX11, PutsItsImplementationsInPlaceAndTakesThemBack)
{
    TXServer server(false);
    ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
    // The platform is built without arguments and takes its display from this variable, which
    // therefore has to be set first.
    qputenv("VDK_DISPLAY", server.Display());
    {
        // The inner scope ends the platform; its destructor has to leave both global pointers
        // null, as checked after it.
        TX11Platform platform;
        ASSERT_TRUE(platform.IsOpen());
        EXPECT_EQ(InputSink(), &platform.Sink());
        EXPECT_EQ(DesktopWindows(), &platform.Windows());
    }
    EXPECT_EQ(InputSink(), nullptr);
    EXPECT_EQ(DesktopWindows(), nullptr);
}

// The names replace the plain index, so a failure shows at once which of the two setups it came
// from.
INSTANTIATE_TEST_SUITE_P(WindowManager, DesktopWindowsX11, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithWm" : "NoWm"; });

TEST(DesktopWindowsX11States, WindowsAreMinimisedHiddenShownAndRestored)
{
    using TState = TDesktopWindows::TWindowState;
    // Minimising and restoring are requests that a window manager carries out, so this test needs
    // one.
    TXServer server(true);
    ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
    TTargetApp target(server.Display());
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    TX11DesktopWindows windows(server.Display());
    const TWindowId w = windows.TopLevel(target.WindowId());
    ASSERT_NE(w, 0u);
    // The return value says only that the request was made. The new state comes later, so it is
    // polled before the next step builds on it.
    EXPECT_TRUE(windows.SetWindowState(w, TState::Minimize));
    EXPECT_TRUE(X11WaitFor([&] { return windows.IsMinimized(w); }));
    EXPECT_TRUE(windows.SetWindowState(w, TState::Restore));
    // Both conditions are needed: a window may have stopped being minimised and still not be ready
    // for activation.
    EXPECT_TRUE(X11WaitFor([&] { return !windows.IsMinimized(w) && windows.IsActivatable(w); }));
    EXPECT_TRUE(windows.SetWindowState(w, TState::Hide));
    EXPECT_TRUE(X11WaitFor([&] { return !windows.IsActivatable(w); }));
    EXPECT_TRUE(windows.SetWindowState(w, TState::Show));
    EXPECT_TRUE(X11WaitFor([&] { return windows.IsActivatable(w); }));
    EXPECT_TRUE(windows.SetWindowState(w, TState::Maximize));
    EXPECT_FALSE(windows.SetWindowState(0xFFFFFF0, TState::Show));
}
