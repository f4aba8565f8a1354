// Program hotkeys grabbed on an X server of the test's own, pressed by a typist.
#include "X11Harness.h"
#include "core/VirtualKeys.h"
#include "platform/x11/X11SystemHotkeys.h"

#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace vdk;
using namespace vdktest;

TEST(SystemHotkeysX11, GrabbedHotkeysArriveAndTakenOnesAreRefused)
{
    TXServer server(false);
    ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
    TX11SystemHotkeys hotkeys(server.Display());
    ASSERT_TRUE(hotkeys.IsOpen());
    QList<TExShortcut> caught;
    hotkeys.OnHotkey = [&](TExShortcut code) { caught << code; };

    EXPECT_FALSE(hotkeys.RegisterShortcutHotkey(0));
    ASSERT_TRUE(hotkeys.RegisterShortcutHotkey(3139)); // Ctrl-Alt-C
    ASSERT_TRUE(hotkeys.RegisterShortcutHotkey(0x0200 | VK_F5));

    TTypist typist(server.Display());
    typist.Press('C', {VK_CONTROL, VK_MENU});
    typist.Press(VK_F5, {VK_SHIFT});
    EXPECT_TRUE(X11WaitFor([&] { return caught.size() >= 2; }));
    EXPECT_EQ(caught, (QList<TExShortcut>{3139, 0x0200 | VK_F5}));

    // Another program cannot take what we hold, and can once we let it go.
    TX11SystemHotkeys other(server.Display());
    EXPECT_FALSE(other.RegisterShortcutHotkey(3139));
    hotkeys.UnregisterShortcutHotkey(3139);
    EXPECT_TRUE(other.RegisterShortcutHotkey(3139));
}

// Qt's xcb plugin puts in an Xlib error handler of its own that drops every
// error, after our connections were opened: a key another program holds must
// still be refused, or the program would type into that program's grab.
TEST(SystemHotkeysX11, AKeyHeldElsewhereIsRefusedAfterAToolkitReplacedTheErrorHandler)
{
    TXServer server(false);
    ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
    TX11SystemHotkeys hotkeys(server.Display());
    ASSERT_TRUE(hotkeys.IsOpen());
    TShortcutHolder holder(server.Display(), 'P', {VK_CONTROL, VK_MENU});
    ASSERT_TRUE(holder.Ok());
    const XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    EXPECT_FALSE(hotkeys.RegisterShortcutHotkey(0x0C00 | 'P'));
    EXPECT_TRUE(hotkeys.RegisterShortcutHotkey(0x0C00 | 'Q')) << "a free key is still taken";
    XSetErrorHandler(before);
}

TEST(SystemHotkeysX11, HotkeyFollowsItsKeyToAnotherKeycode)
{
    TXServer server(false);
    ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
    TX11SystemHotkeys hotkeys(server.Display());
    QList<TExShortcut> caught;
    hotkeys.OnHotkey = [&](TExShortcut code) { caught << code; };
    ASSERT_TRUE(hotkeys.RegisterShortcutHotkey(0x0400 | 'Q'));

    Display* dpy = XOpenDisplay(server.Display().constData());
    ASSERT_NE(dpy, nullptr);
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(dpy, &minCode, &maxCode);
    const KeyCode oldCode = XKeysymToKeycode(dpy, XK_q);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(dpy, KeyCode(minCode), maxCode - minCode + 1, &perCode);
    int freeCode = 0;
    for (int kc = maxCode; kc >= minCode && freeCode == 0; --kc) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && map[(kc - minCode) * perCode + i] == NoSymbol;
        if (empty)
            freeCode = kc;
    }
    XFree(map);
    ASSERT_NE(freeCode, 0);
    KeySym moved[2] = {XK_q, XK_Q};
    KeySym none[2] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(dpy, oldCode, 2, none, 1);
    XChangeKeyboardMapping(dpy, freeCode, 2, moved, 1);
    XSync(dpy, False);

    // Pressed until the hotkey has followed the key to its new place.
    const KeyCode ctrl = XKeysymToKeycode(dpy, XK_Control_L);
    EXPECT_TRUE(X11WaitFor([&] {
        XTestFakeKeyEvent(dpy, ctrl, True, 0);
        XTestFakeKeyEvent(dpy, freeCode, True, 0);
        XTestFakeKeyEvent(dpy, freeCode, False, 0);
        XTestFakeKeyEvent(dpy, ctrl, False, 0);
        XSync(dpy, False);
        return !caught.isEmpty();
    }));
    EXPECT_EQ(caught.value(0), 0x0400 | 'Q');
    XCloseDisplay(dpy);
}

// A combination another program holds goes to that program, not to the
// window in front: while presses are watched, the press is told all the same,
// and the holder still gets its key. Free combinations, plain typing and the
// time after the watch tell nothing.
TEST(SystemHotkeysX11, WatchedPressesOfAKeyHeldElsewhereAreToldAndStillReachTheirHolder)
{
    TXServer server(false);
    ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
    TX11SystemHotkeys hotkeys(server.Display());
    ASSERT_TRUE(hotkeys.IsOpen());
    TShortcutHolder holder(server.Display(), 'P', {VK_CONTROL, VK_MENU});
    ASSERT_TRUE(holder.Ok());
    QList<TExShortcut> told;
    hotkeys.OnPressedHeldElsewhere = [&](TExShortcut code) { told << code; };
    TTypist typist(server.Display());
    constexpr TExShortcut kCtrlAltP = 0x0C00 | 'P';
    const struct {
        const char* name;
        bool watched;
        quint8 vk;
        QList<quint8> modifiers;
        bool told;
    } rows[] = {
        {"held elsewhere", true, 'P', {VK_CONTROL, VK_MENU}, true},
        {"free", true, 'Q', {VK_CONTROL, VK_MENU}, false},
        {"a plain key", true, 'P', {}, false},
        {"held elsewhere, right Ctrl", true, 'P', {VK_RCONTROL, VK_MENU}, true},
        {"held elsewhere, not watched", false, 'P', {VK_CONTROL, VK_MENU}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        hotkeys.WatchPresses(row.watched);
        told.clear();
        const int before = holder.KeyEvents();
        typist.Press(row.vk, row.modifiers, std::chrono::milliseconds(40));
        // Nothing told is shown by a marker press told after it: the events come in order.
        if (!row.told) {
            hotkeys.WatchPresses(true);
            typist.Press('P', {VK_CONTROL, VK_MENU}, std::chrono::milliseconds(40));
        }
        ASSERT_TRUE(X11WaitFor([&] { return !told.isEmpty(); }, std::chrono::seconds(5)));
        EXPECT_EQ(told, QList<TExShortcut>{kCtrlAltP});
        // Its key's press and release, from the row or from the marker.
        EXPECT_TRUE(X11WaitFor([&] { return holder.KeyEvents() >= before + 2; }, std::chrono::seconds(5)))
            << "the holder got its key";
    }
}
