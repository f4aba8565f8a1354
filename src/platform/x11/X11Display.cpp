#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace vdk {

namespace {

std::mutex gLostMutex;
std::set<Display*> gLost;
thread_local int tLastError = 0;

int onXError(Display*, XErrorEvent* ev)
{
    tLastError = ev->error_code;
    return 0;
}

// Without this Xlib ends the whole process when a connection breaks; the hook
// reports the failure instead and the program decides.
void onIoErrorExit(Display* dpy, void*)
{
    std::lock_guard lock(gLostMutex);
    gLost.insert(dpy);
}

// Xlib's own handler ends the process; ours only marks the connection lost and
// lets the exit handler above decide (it returns too).
int onIoError(Display* dpy)
{
    onIoErrorExit(dpy, nullptr);
    return 0;
}

} // namespace

bool X11DisplayLost(Display* dpy)
{
    std::lock_guard lock(gLostMutex);
    return gLost.count(dpy) > 0;
}

int TakeLastX11Error()
{
    const int e = tLastError;
    tLastError = 0;
    return e;
}

void WatchX11Errors()
{
    // Errors of other connections are dropped by ours as by the toolkit's.
    XSetErrorHandler(onXError);
}

QByteArray X11DisplayName()
{
    const QByteArray own = qgetenv("VDK_DISPLAY");
    return own.isEmpty() ? qgetenv("DISPLAY") : own;
}

namespace {

Display* OpenNewX11Display(const QByteArray& name)
{
    static const bool threads = XInitThreads() != 0;
    Q_UNUSED(threads);
    if (name.isEmpty())
        return nullptr;
    Display* dpy = XOpenDisplay(name.constData());
    if (dpy) {
        static std::once_flag handlerSet;
        std::call_once(handlerSet, [] {
            XSetErrorHandler(onXError);
            XSetIOErrorHandler(onIoError);
        });
        XSetIOErrorExitHandler(dpy, onIoErrorExit, nullptr);
        std::lock_guard lock(gLostMutex);
        gLost.erase(dpy);
    }
    return dpy;
}

struct TPrepared {
    std::mutex Mutex;
    std::condition_variable Changed;
    QByteArray Name;
    std::deque<Display*> Ready;
    int Coming = 0; // still being opened
    std::thread Opener;
    // A program that ends at once does not leave the opener behind.
    ~TPrepared()
    {
        if (Opener.joinable())
            Opener.join();
    }
};

TPrepared& Prepared()
{
    static TPrepared prepared;
    return prepared;
}

// A connection opened ahead for Name, waiting for one still being opened;
// null when none is or will be there.
Display* TakePrepared(const QByteArray& name)
{
    TPrepared& p = Prepared();
    std::unique_lock lock(p.Mutex);
    if (name != p.Name)
        return nullptr;
    p.Changed.wait(lock, [&p] { return !p.Ready.empty() || p.Coming == 0; });
    if (p.Ready.empty())
        return nullptr;
    Display* dpy = p.Ready.front();
    p.Ready.pop_front();
    return dpy;
}

} // namespace

Display* OpenX11Display(const QByteArray& wanted)
{
    const QByteArray name = wanted.isEmpty() ? X11DisplayName() : wanted;
    if (Display* dpy = TakePrepared(name))
        return dpy;
    return OpenNewX11Display(name);
}

void PrepareX11Displays(int count)
{
    const QByteArray name = X11DisplayName();
    if (count <= 0 || name.isEmpty())
        return;
    // Thread support is switched on before any other thread can reach Xlib.
    XInitThreads();
    TPrepared& p = Prepared();
    std::lock_guard lock(p.Mutex);
    // Once a process: what is opened ahead is what its start-up opens.
    if (p.Opener.joinable())
        return;
    p.Name = name;
    p.Coming = count;
    p.Opener = std::thread([name, count] {
        TPrepared& p = Prepared();
        for (int i = 0; i < count; ++i) {
            Display* dpy = OpenNewX11Display(name);
            std::lock_guard lock(p.Mutex);
            if (dpy)
                p.Ready.push_back(dpy);
            // A display that does not open now will not for the next ones either.
            p.Coming = dpy ? p.Coming - 1 : 0;
            p.Changed.notify_all();
            if (!dpy)
                break;
        }
    });
}

QString X11SessionProblem()
{
    const QByteArray name = X11DisplayName();
    if (name.isEmpty()) {
        if (!qgetenv("WAYLAND_DISPLAY").isEmpty())
            return QStringLiteral("a Wayland session without an X11 display: keystrokes of "
                                  "other programs cannot be observed there");
        return QStringLiteral("no X11 display (DISPLAY is not set)");
    }
    Display* dpy = OpenX11Display();
    if (!dpy)
        return QStringLiteral("the X11 display %1 cannot be opened").arg(QString::fromLocal8Bit(name));
    const QString problem = X11MissingExtension(dpy);
    XCloseDisplay(dpy);
    return problem;
}

QString X11MissingExtension(Display* dpy)
{
    int major = 0, minor = 0, ev = 0, err = 0, opcode = 0;
    if (!XTestQueryExtension(dpy, &ev, &err, &major, &minor))
        return QStringLiteral("the X server lacks the XTEST extension");
    if (!XRecordQueryVersion(dpy, &major, &minor))
        return QStringLiteral("the X server lacks the RECORD extension");
    if (!XQueryExtension(dpy, "XInputExtension", &opcode, &ev, &err))
        return QStringLiteral("the X server lacks the XInput extension");
    // The connection stays at the version first asked for. From 2.1 on, raw
    // events of a device another client has grabbed still arrive, and the
    // keyboard block is such a grab: the hook must see the keys it holds back.
    major = 2;
    minor = 2;
    if (XIQueryVersion(dpy, &major, &minor) != Success)
        return QStringLiteral("the X server lacks XInput 2");
    return {};
}

unsigned X11ModifierMask(TExShortcut code)
{
    unsigned mask = 0;
    if (code & hkShift)
        mask |= ShiftMask;
    if (code & hkCtrl)
        mask |= ControlMask;
    if (code & hkAlt)
        mask |= Mod1Mask;
    if (code & hkWin)
        mask |= Mod4Mask;
    return mask;
}

const std::array<unsigned, 4> kX11LockCombinations = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

} // namespace vdk
