// vondraskellin-keyguard: undoes what the program's synthesised input and
// pastes left on the desktop when the program that started it ends, in
// whatever way it ends (SIGKILL included). It reads the socket the program
// holds on descriptor 3 until the program's end closes: each byte 8-255 names
// a spare keycode the program gave borrowed symbols, a 0 says all have their
// own back, a 1 comes with a descriptor of sealed memory holding the user's
// clipboard content (the program took the clipboard over), a 2 says the
// clipboard needs nothing of it. Then it releases every key the server still
// has down (the server acts on a release only for a key the sending device
// holds, so keys held on a real keyboard stay held), takes the borrowed
// symbols off the spare keycodes and, when the clipboard went with the
// program, serves the user's content on it until another program copies.
#include "platform/x11/guard/ClipboardOwner.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <bitset>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kProgramSocket = 3;

struct TProgramState {
    std::bitset<256> Borrowed;
    int Clipboard = -1; // the user's clipboard content, while the program holds the clipboard
    void keepClipboard(int fd)
    {
        if (Clipboard >= 0)
            ::close(Clipboard);
        Clipboard = fd;
    }
};

// One read of the program's socket; false when the program's end is gone.
bool readProgram(TProgramState& state)
{
    unsigned char buf[256];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    iovec iov{buf, sizeof buf};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(kProgramSocket, &msg, MSG_CMSG_CLOEXEC);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
        return false;
    int passed = -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len >= CMSG_LEN(sizeof(int)))
            std::memcpy(&passed, CMSG_DATA(c), sizeof passed);
    for (ssize_t i = 0; i < n; ++i) {
        if (buf[i] == 0) {
            state.Borrowed.reset();
        } else if (buf[i] == 1) {
            // A descriptor comes with the byte it was sent with, never apart from it.
            state.keepClipboard(passed);
            passed = -1;
        } else if (buf[i] == 2) {
            state.keepClipboard(-1);
        } else if (buf[i] >= 8) {
            state.Borrowed.set(buf[i]);
        }
    }
    if (passed >= 0)
        ::close(passed);
    return true;
}

// True when the program's end of the socket is gone; false when the X server is.
bool waitForProgramEnd(Display* dpy, TProgramState& state)
{
    pollfd fds[2] = {{kProgramSocket, POLLIN, 0}, {ConnectionNumber(dpy), POLLIN, 0}};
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
        if (fds[0].revents && !readProgram(state))
            return true;
    }
}

int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// The program's clipboard window goes with its connection, a moment after its
// process: the clipboard is the program's to give back while its owner is, or
// once it is, gone. A window of another program that copied meanwhile stays.
bool clipboardLeftWithProgram(Display* dpy, Atom clipboard)
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(3);
    while (XGetSelectionOwner(dpy, clipboard) != None) {
        if (steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
}

void serveClipboard(Display* dpy, int contentFd)
{
    vdkguard::TKeptClipboard content;
    if (!vdkguard::ReadKeptClipboard(contentFd, content) || content.empty())
        return;
    XSetErrorHandler(ignoreXError);
    const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
    if (!clipboardLeftWithProgram(dpy, clipboard))
        return;
    const Window window =
        XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(dpy, clipboard, window, CurrentTime);
    if (XGetSelectionOwner(dpy, clipboard) != window)
        return;
    vdkguard::TClipboardOwner owner(dpy, window, clipboard, std::move(content));
    for (;;) {
        XEvent ev;
        XNextEvent(dpy, &ev); // returns through the I/O error handler's exit when the server ends
        if (ev.type == SelectionClear && ev.xselectionclear.selection == clipboard)
            return; // another program copied: the clipboard is the user's again
        if (ev.type == SelectionRequest)
            owner.Answer(ev.xselectionrequest);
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
    std::signal(SIGPIPE, SIG_IGN);
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 1;
    int ev = 0, err = 0, major = 0, minor = 0;
    TProgramState state;
    if (!XTestQueryExtension(dpy, &ev, &err, &major, &minor) || !waitForProgramEnd(dpy, state)) {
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
        if (!state.Borrowed.test(size_t(kc)))
            continue;
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(dpy, kc, 1, &none, 1);
    }
    XSync(dpy, False);
    if (state.Clipboard >= 0)
        serveClipboard(dpy, state.Clipboard);
    XCloseDisplay(dpy);
    return 0;
}
