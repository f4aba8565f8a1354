// Program hotkeys grabbed on an X server of the test's own, pressed by a typist.
#include "X11Harness.h"
#include "platform/VirtualKeys.h"
#include "platform/x11/X11SystemHotkeys.h"

#include <gtest/gtest.h>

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
