/*
 * Sets up a desktop session in which the program and a target editor meet on one accessibility
 * bus, and drives popups in it. The order matters: the foreign bus name leaves the root window
 * first, then the program starts on its own session bus, and the editor follows only once
 * accessibility is reported as on. After that, tests place the caret with StartOnLine, measure a
 * popup with PopupOpenedBy and compare the two with OnCaretLine. The program's collected output
 * tells when it is ready and when popups come and go.
 */
#include "AccessibleDesktop.h"

#include "core/VirtualKeys.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace std::chrono_literals;

namespace vdktest {

// HadOne is kept apart from the bytes, so that a property that was present but empty is told from
// one that was not there.
struct TNoForeignAccessibilityBus::TState {
    Display* Connection = nullptr;
    Atom BusAtom = 0;
    QByteArray Before;
    bool HadOne = false;
};

TNoForeignAccessibilityBus::TNoForeignAccessibilityBus(const QByteArray& display)
    : fState(std::make_unique<TState>())
{
    TState& s = *fState;
    s.Connection = XOpenDisplay(display.constData());
    // Without a connection nothing was changed, and the destructor checks the same pointer before
    // it restores anything.
    if (!s.Connection)
        return;
    s.BusAtom = XInternAtom(s.Connection, "AT_SPI_BUS", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so up to 16,384 bytes are read. A missing property comes
    // back with format 0 and leaves HadOne false.
    if (XGetWindowProperty(s.Connection, DefaultRootWindow(s.Connection), s.BusAtom, 0, 4096, False, XA_STRING, &type,
                           &format, &items, &after, &data) == Success
        && data && format == 8) {
        s.Before = QByteArray(reinterpret_cast<const char*>(data), int(items));
        s.HadOne = true;
    }
    if (data)
        XFree(data);
    XDeleteProperty(s.Connection, DefaultRootWindow(s.Connection), s.BusAtom);
    // Waits until the server has carried out the deletion; otherwise a program connecting right
    // afterwards could still read the old name.
    XSync(s.Connection, False);
}

TNoForeignAccessibilityBus::~TNoForeignAccessibilityBus()
{
    TState& s = *fState;
    if (!s.Connection)
        return;
    if (s.HadOne)
        XChangeProperty(s.Connection, DefaultRootWindow(s.Connection), s.BusAtom, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(s.Before.constData()), int(s.Before.size()));
    // Closing also sends the requests still queued, so the restored name needs no sync of its own.
    XCloseDisplay(s.Connection);
}

TAccessibleDesktop::TAccessibleDesktop(const QByteArray& display, const QString& program)
    : fDisplay(display), fOwnDisplay(display), fHome(program)
{
    fHome.Env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
}

// The editor goes first, then the program is asked to quit and killed only after 20 seconds. All
// this happens before the members are destroyed, so the session bus and home folder outlast both.
TAccessibleDesktop::~TAccessibleDesktop()
{
    fTarget.reset();
    Program.terminate();
    if (!Program.waitForFinished(20000))
        Program.kill();
}

QString TAccessibleDesktop::Start(const QByteArray& configSections, const TPhraseWriter& writePhrases)
{
    if (fBus.Address.isEmpty())
        return QString::fromLatin1(NoBus);
    // The editor started later takes these from this process, the program from its home.
    qputenv("DBUS_SESSION_BUS_ADDRESS", fBus.Address);
    qputenv("QT_ACCESSIBILITY", "1");
    // This variable would make Qt accessible without any listener, and the wait for the program to
    // switch accessibility on would lose its point.
    qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    fHome.Env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(fBus.Address));
    fHome.Env.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
    fHome.Env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    const QString phrases = fHome.File(QStringLiteral("phrases/caret.vkp"));
    QDir().mkpath(fHome.File(QStringLiteral("phrases")));
    QDir().mkpath(fHome.DataFolder());
    QFile config(fHome.DataFolder() + QStringLiteral("/config.xml"));
    if (!writePhrases(phrases) || !config.open(QIODevice::WriteOnly))
        return QStringLiteral("no phrase file or settings");
    // The sections go in as raw XML and must be well formed. The path is escaped, so an ampersand
    // in a folder name cannot break the settings.
    config.write("<xml><vdkconfig>" + configSections
                 + "<PhraseFile><Data><phrases><version>4.0.21</version><file><location>"
                 + phrases.toHtmlEscaped().toUtf8() + "</location></file></phrases></Data></PhraseFile></vdkconfig></xml>");
    config.close();
    fHome.Start(Program, {}, &Output);
    if (!Program.waitForStarted()
        || !X11WaitFor([&] { return Output.contains("hook ready") && Output.contains("started"); }, 30s))
        return QStringLiteral("the program did not start");
    // The program switches the desktop's accessibility on shortly after its start.
    QDBusConnection session = QDBusConnection::connectToBus(QString::fromLatin1(fBus.Address), QStringLiteral("caret-test"));
    // Get wraps the property in a variant, hence the double unpacking. An error or empty reply
    // counts as not yet on, so the polling simply goes on.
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
    if (!switched)
        return QStringLiteral("the desktop's accessibility was never switched on");
    // Target() dereferences this pointer, so it may be used only after Start has succeeded.
    fTarget = std::make_unique<TTargetApp>(fDisplay);
    if (!fTarget->Start())
        return fTarget->Error();
    return {};
}

QRect TAccessibleDesktop::PopupOpenedBy(const std::function<void()>& open, TTypist& user)
{
    // The output keeps growing and still holds the lines of earlier popups, so the count before
    // opening is compared, not the mere presence of the line.
    const qsizetype shown = Output.count("popup shown");
    // The program shows other windows of its own meanwhile (the notice that
    // the desktop has no tray stays for seconds): the popup is the one that came.
    const QList<QRect> before = ShownWindowsOf(fDisplay, Program.processId());
    open();
    if (!X11WaitFor([&] { return Output.count("popup shown") > shown; }, 5s))
        return {};
    QRect popup;
    // The line in the output may come before the window can be seen, so the window list is polled
    // as well.
    X11WaitFor([&] {
        const QList<QRect> windows = ShownWindowsOf(fDisplay, Program.processId());
        const auto came = std::find_if(windows.cbegin(), windows.cend(), [&](const QRect& w) { return !before.contains(w); });
        popup = came == windows.cend() ? QRect() : *came;
        return !popup.isNull();
    }, 5s);
    // Sent even if no window was found, so that the popup does not stay open into the next
    // measurement. The wait then lets the hidden count catch up with the shown count.
    user.Press(vdk::VK_ESCAPE);
    X11WaitFor([&] { return Output.count("popup hidden") >= Output.count("popup shown"); }, 5s);
    return popup;
}

bool TAccessibleDesktop::StartOnLine(TTypist& user, const QStringList& lines, int line)
{
    user.Press(quint8('A'), {vdk::VK_CONTROL});
    user.Press(vdk::VK_DELETE);
    // Typing starts only once the editor is empty, or old text could mix with the new lines.
    if (!fTarget->WaitForText(QString()))
        return false;
    user.TypeHeld(lines.join(QLatin1Char('\n')), 15ms, 10ms);
    if (!fTarget->WaitForText(lines.join(QLatin1Char('\n'))))
        return false;
    user.Press(vdk::VK_HOME, {vdk::VK_CONTROL});
    for (int down = 1; down < line; ++down)
        user.Press(vdk::VK_DOWN);
    user.Press(vdk::VK_END);
    user.TypeHeld(QStringLiteral(" "), 30ms);
    return true;
}

// With the caret at (100, 200), a popup at (110, 220) is 10 aside and 20 below and passes; one at
// (110, 190) starts above the caret and fails. The null check matters because a null rectangle
// lies at (0, 0) and could pass for a caret near that corner.
bool TAccessibleDesktop::OnCaretLine(const QRect& popup, const QPoint& caret)
{
    const int below = popup.top() - caret.y();
    return !popup.isNull() && std::abs(popup.left() - caret.x()) <= 40 && below >= 0 && below <= 40;
}

} // namespace vdktest
