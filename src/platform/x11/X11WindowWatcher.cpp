#include "platform/x11/X11WindowWatcher.h"

#include "platform/CaretLocation.h"
#include "platform/x11/X11DesktopWindows.h"
#include "platform/x11/X11Display.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <X11/Xlib.h>

namespace vdk {

TX11WindowWatcher::TX11WindowWatcher(std::function<void(TWindowId, int)> onActivated,
                                     const QByteArray& display)
    : fOnActivated(std::move(onActivated))
    , fWakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    fThread = std::thread([this, display] { run(display); });
}

TX11WindowWatcher::~TX11WindowWatcher()
{
    fStop = true;
    const quint64 one = 1;
    if (fWakeFd >= 0 && ::write(fWakeFd, &one, sizeof one) < 0) {
        // The thread also looks at fStop on its poll time-out.
    }
    if (fThread.joinable())
        fThread.join();
    if (fWakeFd >= 0)
        ::close(fWakeFd);
}

void TX11WindowWatcher::run(QByteArray display)
{
    TX11DesktopWindows windows(display);
    Display* dpy = OpenX11Display(display);
    if (!dpy || !windows.IsOpen())
        return;
    XSelectInput(dpy, DefaultRootWindow(dpy), PropertyChangeMask);
    const Atom activeAtom = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    XSync(dpy, False);
    const qint64 ownPid = ::getpid();
    TWindowId last = windows.ActiveWindow();
    pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {fWakeFd, POLLIN, 0}};
    while (!fStop && !X11DisplayLost(dpy)) {
        // Without a window manager nothing announces focus changes to a
        // bystander: look again every 100 ms.
        ::poll(fds, 2, 100);
        bool changed = false;
        while (XPending(dpy) > 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == PropertyNotify && ev.xproperty.atom == activeAtom)
                changed = true;
        }
        const bool wm = windows.HasWindowManager();
        if (!changed && wm)
            continue;
        // The server writes the notice to each connection on its own: the
        // windows' connection may not have its own yet and would answer with
        // the window before, and this change would never be told.
        if (changed)
            windows.ForgetActive();
        const TWindowId now = windows.ActiveWindow();
        if (now == last || now == 0)
            continue;
        last = now;
        if (windows.WindowPid(now) == ownPid)
            continue;
        if (fOnActivated)
            fOnActivated(now, wm ? EVENT_SYSTEM_FOREGROUND : EVENT_OBJECT_FOCUS);
    }
    XCloseDisplay(dpy);
}

} // namespace vdk
