// A real popup with a submenu on the X server: keys typed like a user reach the
// menu through its grab, the chosen row is executed, and neither the popup nor its
// submenu ever takes the input focus from the program the user works in.
#include "X11Harness.h"
#include "controls/ExPopupLevel.h"
#include "controls/ExPopupMenu.h"
#include "core/VirtualKeys.h"
#include "platform/x11/X11InputSink.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSet>
#include <QTimer>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

using namespace vdktest;

namespace {

// Keys are held for a while, as fingers do.
void PressLikeAUser(vdk::TX11InputSink& sink, quint8 vk)
{
    sink.KeyEvent(vk, true, false, 0);
    sink.Flush();
    QElapsedTimer held;
    held.start();
    X11WaitFor([&] { return held.elapsed() >= 40; });
    sink.KeyEvent(vk, false, false, 0);
    sink.Flush();
    X11WaitFor([&] { return held.elapsed() >= 80; });
}

TExMenuItem* Row(const QString& text)
{
    auto* item = new TExMenuItem;
    item->SetCaption(0, text);
    return item;
}

} // namespace

TEST(PopupX11, ChoosesFromASubmenuByKeysWithoutTakingTheFocus)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test X server";
    TTargetApp target(display);
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    Display* dpy = XOpenDisplay(display.constData());
    ASSERT_NE(dpy, nullptr);
    auto focus = [dpy] {
        Window window = 0;
        int revert = 0;
        XGetInputFocus(dpy, &window, &revert);
        return static_cast<quint64>(window);
    };
    const quint64 focusBefore = focus();

    TExPopupMenu popup;
    QString chosen;
    auto click = [&chosen](TExMenuItem* item) { chosen = item->GetFullCaption(0); };
    popup.Items()->Add(NewExMenuItem(0, QStringLiteral("first"), false, false, true, vdkcolor::clMenu, click,
                                     nullptr, {}, {}));
    TExMenuItem* folder = Row(QStringLiteral("folder"));
    for (const char* text : {"inner one", "inner two"})
        folder->Add(NewExMenuItem(0, QString::fromLatin1(text), false, false, true, vdkcolor::clMenu, click,
                                  nullptr, {}, {}));
    popup.Items()->Add(folder);
    popup.Items()->Add(Row(QStringLiteral("last")));

    // Every popup window seen, and every focus seen while the popup is open.
    QSet<quint64> popupWindows;
    QSet<quint64> focusSeen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (TExMenuItem* level : {popup.Items(), folder})
            if (level->WndHandle())
                popupWindows.insert(level->WndHandle());
        focusSeen.insert(focus());
    });
    watch.start(5);

    popup.Popup(200, 150);
    TExPopupLevel* root = popup.LevelOf(popup.Items());
    ASSERT_TRUE(X11WaitFor([&] { return root->Form() && root->Form()->InputGrabbed(); }))
        << "the menu never got the keyboard";

    vdk::TX11InputSink sink(display);
    for (quint8 vk : {vdk::VK_DOWN, vdk::VK_DOWN, vdk::VK_RIGHT})
        PressLikeAUser(sink, vk);
    ASSERT_TRUE(X11WaitFor([&] { return folder->MenuVisible(); })) << "the submenu did not open";
    ASSERT_TRUE(X11WaitFor([&] { return folder->LevelWindow() && folder->WndHandle(); }));
    PressLikeAUser(sink, vdk::VK_DOWN);
    PressLikeAUser(sink, vdk::VK_RETURN);

    EXPECT_TRUE(X11WaitFor([&] { return !chosen.isEmpty(); }));
    EXPECT_EQ(chosen, QStringLiteral("inner two"));
    EXPECT_FALSE(popup.PopupVisible());
    watch.stop();
    sink.RestoreSpareKeys();

    EXPECT_GE(popupWindows.size(), 2);
    for (quint64 window : std::as_const(popupWindows))
        EXPECT_FALSE(focusSeen.contains(window)) << "a popup window took the input focus";
    EXPECT_EQ(focus(), focusBefore);
    // The keys went to the menu, not to the program under it.
    EXPECT_EQ(target.Text(), QString());
    XCloseDisplay(dpy);
}
