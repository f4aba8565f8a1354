// The popup at the text cursor of a program that tells its caret through the
// desktop's accessibility bus, with the mouse pointer far away: the popup
// opens at the caret, not at the pointer.
#include "X11Harness.h"

#include "data/VdkPhrase.h"
#include "core/VirtualKeys.h"
#include "platform/x11/X11InputSink.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace std::chrono_literals;
using namespace vdktest;

namespace {

bool WritePhrases(const QString& path)
{
    TVdkMainFile writer(vdkdata::TUserIdentity{QStringLiteral("ann"), {}, {}});
    auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("Caret"), QString(), true));
    file->SetLocation(path, vdkft::Local, true);
    for (const char* text : {"First choice", "Second choice"}) {
        auto* p = static_cast<TVdkPhrase*>(
            file->RootFolder()->InsertNew(file->RootFolder()->LastChild(), vdkdt::Phrase, QString::fromLatin1(text), QString(), true));
        p->SetDataStream(QString::fromLatin1(text), QString(), QString(), nullptr, nullptr, QString(), QString());
        p->SetAutotext(QStringLiteral("zdup"));
    }
    return file->AcceptChanges(false, true);
}

// While it lives, the X root window names no accessibility bus (AT_SPI_BUS), as on
// a desktop where only the user's own login has named one. The programs of earlier
// tests on this display start D-Bus sessions of their own, whose accessibility
// launchers name their buses there and outlive those tests: the program and the
// editor of this test's session would then not meet on one bus. Put back afterwards.
class TNoForeignAccessibilityBus {
public:
    explicit TNoForeignAccessibilityBus(const QByteArray& display)
        : fDisplay(XOpenDisplay(display.constData()))
    {
        if (!fDisplay)
            return;
        fAtom = XInternAtom(fDisplay, "AT_SPI_BUS", False);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(fDisplay, DefaultRootWindow(fDisplay), fAtom, 0, 4096, False, XA_STRING, &type, &format,
                               &items, &after, &data) == Success
            && data && format == 8) {
            fBefore = QByteArray(reinterpret_cast<const char*>(data), int(items));
            fHadOne = true;
        }
        if (data)
            XFree(data);
        XDeleteProperty(fDisplay, DefaultRootWindow(fDisplay), fAtom);
        XSync(fDisplay, False);
    }
    ~TNoForeignAccessibilityBus()
    {
        if (!fDisplay)
            return;
        if (fHadOne)
            XChangeProperty(fDisplay, DefaultRootWindow(fDisplay), fAtom, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(fBefore.constData()), int(fBefore.size()));
        XCloseDisplay(fDisplay);
    }
    TNoForeignAccessibilityBus(const TNoForeignAccessibilityBus&) = delete;
    TNoForeignAccessibilityBus& operator=(const TNoForeignAccessibilityBus&) = delete;

private:
    Display* fDisplay = nullptr;
    Atom fAtom = 0;
    QByteArray fBefore;
    bool fHadOne = false;
};

} // namespace

TEST(CaretE2E, ThePopupOpensAtTheCaretAnAccessibleProgramReports)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    TSessionBus bus;
    if (bus.Address.isEmpty())
        GTEST_SKIP() << "no D-Bus session could be started";
    // The target is a Qt program as users start it: accessible once a listener
    // switches the desktop's accessibility on.
    TNoForeignAccessibilityBus ownDisplay(display);
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.Address);
    qputenv("QT_ACCESSIBILITY", "1");
    qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");

    vdkstorage::RegisterFileClasses();
    TProgramHome home(QStringLiteral(VDK_PROGRAM));
    const QString phrases = home.File(QStringLiteral("phrases/caret.vkp"));
    QDir().mkpath(home.File(QStringLiteral("phrases")));
    ASSERT_TRUE(WritePhrases(phrases));
    ASSERT_TRUE(writeProgramConfig(home.DataFolder(), "", phrases));

    QProcess program;
    QByteArray output;
    home.Start(program, {}, &output);
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(X11WaitFor([&] { return output.contains("hook ready") && output.contains("started"); }, 30s))
        << output.constData();
    // The program switches the desktop's accessibility on shortly after its start;
    // the editor started after that exposes its text.
    QDBusConnection session = QDBusConnection::connectToBus(QString::fromLatin1(bus.Address), QStringLiteral("caret-test"));
    const auto accessibilityOn = [&] {
        QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
        const QDBusMessage reply = session.call(get, QDBus::Block, 1000);
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            && qvariant_cast<QDBusVariant>(reply.arguments().at(0)).variant().toBool();
    };
    const bool switched = X11WaitFor(accessibilityOn, 15s);
    QDBusConnection::disconnectFromBus(QStringLiteral("caret-test"));
    ASSERT_TRUE(switched) << "the desktop's accessibility was never switched on\n" << output.constData();

    TTargetApp target(display);
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    TTypist user(display);
    // The pointer stays in a far corner: a popup there would be at the mouse.
    user.Sink().MoveMouse(1200, 900, false);
    user.Sink().Flush();

    user.TypeHeld(QStringLiteral("some words "), 30ms);
    ASSERT_TRUE(target.WaitForText(QStringLiteral("some words "))) << target.Text().toStdString();
    // The accessibility side comes up a little after the start.
    QRect popup;
    QPoint caret;
    const bool atCaret = X11WaitFor(
        [&] {
            const qsizetype shown = output.count("popup shown");
            // The program shows other windows of its own meanwhile (the notice that
            // the desktop has no tray stays for seconds): the popup is the one that came.
            const QList<QRect> before = ShownWindowsOf(display, program.processId());
            user.TypeHeld(QStringLiteral("zdup "), 30ms);
            if (!X11WaitFor([&] { return output.count("popup shown") > shown; }, 5s))
                return false;
            const QList<QRect> windows = ShownWindowsOf(display, program.processId());
            const auto came = std::find_if(windows.cbegin(), windows.cend(),
                                           [&](const QRect& w) { return !before.contains(w); });
            popup = came == windows.cend() ? QRect() : *came;
            user.Press(vdk::VK_ESCAPE);
            X11WaitFor([&] { return output.count("popup hidden") >= output.count("popup shown"); }, 5s);
            if (!target.CaretPos(caret) || popup.isNull())
                return false;
            return std::hypot(popup.left() - caret.x(), popup.top() - caret.y()) <= 40.0;
        },
        30s);
    EXPECT_TRUE(atCaret) << "popup at " << popup.left() << "," << popup.top() << ", caret at " << caret.x() << ","
                         << caret.y() << "\n"
                         << output.constData();

    program.terminate();
    if (!program.waitForFinished(20000))
        program.kill();
}
