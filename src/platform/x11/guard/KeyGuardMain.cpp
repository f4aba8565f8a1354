// vondraskellin-keyguard: undoes what the program's synthesised input left on
// the desktop when the program that started it ends, in whatever way it ends
// (SIGKILL included). It reads the socket the program holds on descriptor 3
// until the program's end closes: each byte 8-255 names a spare keycode the
// program gave borrowed symbols, a 0 says all have their own back. Then it
// releases every key the server still has down (the server acts on a release
// only for a key the sending device holds, so keys held on a real keyboard
// stay held) and takes the borrowed symbols off the spare keycodes.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <bitset>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int kProgramSocket = 3;

// True when the program's end of the socket is gone; false when the X server is.
bool waitForProgramEnd(Display* dpy, std::bitset<256>& borrowed)
{
    pollfd fds[2] = {{kProgramSocket, POLLIN, 0}, {ConnectionNumber(dpy), POLLIN, 0}};
    unsigned char buf[256];
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return true;
        }
        if (fds[1].revents & (POLLHUP | POLLERR))
            return false;
        if (fds[1].revents & POLLIN) {
            // Nothing is asked of the server; this only notices its end.
            if (XEventsQueued(dpy, QueuedAfterReading) < 0)
                return false;
            while (XPending(dpy) > 0) {
                XEvent ev;
                XNextEvent(dpy, &ev);
            }
        }
        if (fds[0].revents) {
            const ssize_t n = ::read(kProgramSocket, buf, sizeof buf);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                return true;
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] == 0)
                    borrowed.reset();
                else if (buf[i] >= 8)
                    borrowed.set(buf[i]);
            }
        }
    }
}

} // namespace

int main()
{
    // Ctrl+C in a terminal reaches the whole process group: the program ends
    // in order on it, and this must outlive it to do its job.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGQUIT, SIG_IGN);
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 1;
    int ev = 0, err = 0, major = 0, minor = 0;
    std::bitset<256> borrowed;
    if (!XTestQueryExtension(dpy, &ev, &err, &major, &minor) || !waitForProgramEnd(dpy, borrowed)) {
        XCloseDisplay(dpy);
        return 0;
    }
    char keys[32];
    XQueryKeymap(dpy, keys);
    for (int kc = 8; kc < 256; ++kc)
        if (keys[kc / 8] & (1 << (kc % 8)))
            XTestFakeKeyEvent(dpy, unsigned(kc), False, CurrentTime);
    XSync(dpy, False);
    for (int kc = 8; kc < 256; ++kc) {
        if (!borrowed.test(size_t(kc)))
            continue;
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(dpy, kc, 1, &none, 1);
    }
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return 0;
}
