// The program in a real system tray (trayer, an XEmbed tray host): its icon
// appears, a right click opens the command menu and its Exit entry ends the
// program in order.
#include "TestSupport.h"
#include "X11Harness.h"

#include "core/VirtualKeys.h"
#include "platform/x11/X11InputSink.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

QString DebugLogText(const vdktest::TProgramHome& home)
{
    const QString folder = home.DataFolder() + QStringLiteral("/Debug_Vondraskellin");
    const QStringList logs = QDir(folder).entryList(QDir::Files);
    if (logs.isEmpty())
        return {};
    QFile log(folder + QLatin1Char('/') + logs.first());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// A key as a person presses it: held for a moment, then released.
// The program's question window (a mapped top-level window of its own that is
// no menu) is given the keyboard, as a window manager gives it to a new
// dialog; false while there is none.
bool FocusQuestionOf(const QByteArray& display, qint64 pid)
{
    Display* d = XOpenDisplay(display.constData());
    if (!d)
        return false;
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    bool found = false;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i) {
            XWindowAttributes attrs;
            if (!XGetWindowAttributes(d, children[i], &attrs) || attrs.map_state != IsViewable || attrs.override_redirect)
                continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                                   &data) == Success
                && data && items == 1 && format == 32 && qint64(*reinterpret_cast<unsigned long*>(data)) == pid) {
                XSetInputFocus(d, children[i], RevertToParent, CurrentTime);
                XSync(d, False);
                found = true;
            }
            if (data)
                XFree(data);
        }
        if (children)
            XFree(children);
    }
    XCloseDisplay(d);
    return found;
}

void PressHeld(vdktest::TTypist& typist, quint8 vk)
{
    typist.Sink().KeyEvent(vk, true, false, 0);
    typist.Sink().Flush();
    QThread::msleep(60);
    typist.Sink().KeyEvent(vk, false, false, 0);
    typist.Sink().Flush();
}

TEST(TrayX11, IconInARealTrayOpensItsMenuAndExitEndsTheProgram)
{
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
        GTEST_SKIP() << "needs the tray host trayer (scripts/install-deps)";
    vdktest::TXServer server(false);
    ASSERT_TRUE(server.Ok()) << server.Error().toStdString();

    QProcess trayer;
    ASSERT_TRUE(vdktest::StartTrayHost(trayer, server.Display()));

    vdktest::TProgramHome home(VDK_PROGRAM);
    home.Env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(server.Display()));
    QProcess program;
    QByteArray output;
    home.Start(program, {QStringLiteral("-debug")}, &output);
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(vdktest::X11WaitFor([&] { return output.contains("started"); }, std::chrono::seconds(20)))
        << output.constData();

    QRect icon;
    ASSERT_TRUE(vdktest::X11WaitFor([&] { return (icon = vdktest::FindTrayIcon(server.Display())).isValid(); },
                                    std::chrono::seconds(15)))
        << "the icon never appeared in the tray";
    EXPECT_FALSE(DebugLogText(home).contains("No system tray")) << "a tray was there";

    vdktest::TTypist typist(server.Display());
    typist.ClickAt(icon.center().x(), icon.center().y(), Qt::RightButton);
    ASSERT_TRUE(vdktest::X11WaitFor([&] { return DebugLogText(home).contains("Tray command menu opened"); },
                                    std::chrono::seconds(10)))
        << DebugLogText(home).toStdString();

    // The last entry of the menu is Exit.
    PressHeld(typist, vdk::VK_UP);
    PressHeld(typist, vdk::VK_RETURN);
    // Started with -debug, the program asks at close whether to mail its log;
    // the user declines.
    ASSERT_TRUE(vdktest::X11WaitFor(
        [&] { return program.state() == QProcess::NotRunning || FocusQuestionOf(server.Display(), program.processId()); },
        std::chrono::seconds(20)));
    if (program.state() != QProcess::NotRunning)
        PressHeld(typist, vdk::VK_ESCAPE);
    ASSERT_TRUE(vdktest::X11WaitFor([&] { return program.state() == QProcess::NotRunning; }, std::chrono::seconds(20)))
        << "the program did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(output.contains("closed"));
    EXPECT_TRUE(DebugLogText(home).contains("Tray menu: exit"));

    trayer.terminate();
    trayer.waitForFinished(5000);
}

} // namespace
