// The harness's typists under each key source: what they type arrives whole,
// from the device the source names (the typing extension's keyboard, or the
// nested server's own keyboard device, as a person's keys), and the chat line
// sends its line on Return.
#include "X11Harness.h"

#include "core/VirtualKeys.h"
#include "platform/x11/X11DesktopWindows.h"

#include <QSet>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

using namespace std::chrono_literals;
using vdktest::TKeySource;
using vdktest::TTargetApp;
using vdktest::X11WaitFor;

namespace {

// The names of the devices key presses came from on a server, as a client
// listening to every device's raw events learns them.
class TKeySources {
public:
    explicit TKeySources(const QByteArray& display)
        : fDisplay(XOpenDisplay(display.constData()))
    {
        int opcode = 0, event = 0, error = 0;
        if (!fDisplay || !XQueryExtension(fDisplay, "XInputExtension", &opcode, &event, &error))
            return;
        fOpcode = opcode;
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XIEventMask mask{XIAllDevices, int(sizeof bits), bits};
        XISelectEvents(fDisplay, DefaultRootWindow(fDisplay), &mask, 1);
        XSync(fDisplay, False);
    }
    ~TKeySources()
    {
        if (fDisplay)
            XCloseDisplay(fDisplay);
    }
    QSet<QString> Names()
    {
        while (fDisplay && XPending(fDisplay) > 0) {
            XEvent ev;
            XNextEvent(fDisplay, &ev);
            if (ev.xcookie.type != GenericEvent || ev.xcookie.extension != fOpcode || !XGetEventData(fDisplay, &ev.xcookie))
                continue;
            const int source = static_cast<XIRawEvent*>(ev.xcookie.data)->sourceid;
            XFreeEventData(fDisplay, &ev.xcookie);
            int count = 0;
            if (XIDeviceInfo* info = XIQueryDevice(fDisplay, source, &count)) {
                fNames.insert(QString::fromUtf8(info->name));
                XIFreeDeviceInfo(info);
            }
        }
        return fNames;
    }

private:
    Display* fDisplay = nullptr;
    int fOpcode = -1;
    QSet<QString> fNames;
};

TEST(KeySource, TypedKeysAndClicksArriveWholeFromTheSourcesDevice)
{
    const struct {
        TKeySource source;
        const char* device;
    } rows[] = {{TKeySource::XTest, "Virtual core XTEST keyboard"}, {TKeySource::Device, "Xnest keyboard"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(vdktest::KeySourceName(row.source));
        vdktest::TXServer server(vdktest::TWindowManager::Bare, row.source);
        ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
        EXPECT_EQ(server.Source(), row.source);
        TTargetApp target(server.Display());
        ASSERT_TRUE(target.Start()) << target.Error().toStdString();
        TKeySources sources(server.Display());
        vdktest::TTypist typist(server.Display());
        typist.Type(QStringLiteral("Hello, World!"));
        typist.TypeHeld(QStringLiteral(" Ok."), 15ms, 10ms);
        vdktest::TKeyboardTypist keyboard(server.Display());
        ASSERT_TRUE(keyboard.Ok());
        keyboard.TypeHeld(QStringLiteral(" so"), 15ms, 10ms);
        EXPECT_TRUE(target.WaitForText(QStringLiteral("Hello, World! Ok. so"), 5s)) << target.Text().toStdString();
        EXPECT_TRUE(X11WaitFor([&] { return sources.Names().contains(QString::fromLatin1(row.device)); }, 2s))
            << QStringList(sources.Names().values()).join(QStringLiteral(", ")).toStdString();
        if (row.source == TKeySource::Device) {
            EXPECT_FALSE(sources.Names().contains(QStringLiteral("Virtual core XTEST keyboard")));
        }
        // Characters no key has come as a typing tool sends them.
        typist.Type(QStringLiteral(" Grüße"));
        EXPECT_TRUE(target.WaitForText(QStringLiteral("Hello, World! Ok. so Grüße"), 5s)) << target.Text().toStdString();
        // A click lands where it is aimed, inside the nested server's screen too.
        const QRect r = vdk::TX11DesktopWindows(server.Display()).WindowRect(target.WindowId());
        ASSERT_FALSE(r.isEmpty());
        typist.ClickAt(r.center().x(), r.center().y());
        EXPECT_TRUE(X11WaitFor([&] { return target.Clicks() == QList<int>{1}; }, 5s));
    }
}

TEST(KeySource, TheChatLineSendsItsLineOnReturnAndEmptiesIt)
{
    vdktest::TXServer server(vdktest::TWindowManager::Bare);
    ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
    TTargetApp chat(server.Display(), TTargetApp::TKind::ChatLine);
    ASSERT_TRUE(chat.Start()) << chat.Error().toStdString();
    vdktest::TTypist typist(server.Display());
    typist.TypeHeld(QStringLiteral("hi there\nok\n"), 15ms, 10ms);
    EXPECT_TRUE(X11WaitFor([&] { return chat.Sent() == QStringList{"hi there", "ok"}; }, 5s))
        << chat.Sent().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(chat.Text(), QString());
}

} // namespace
