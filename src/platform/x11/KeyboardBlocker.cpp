#include "platform/x11/KeyboardBlocker.h"

#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/extensions/XI2proto.h>
#include <X11/extensions/XInput2.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vdk {

namespace {

// The emergency path writes a prepared XIChangeHierarchy request straight onto a
// connection of its own: write() is async-signal-safe where Xlib is not. A
// request written just before the process dies is not enough: once the peer is
// gone the server may drop the connection on the hang-up without reading what
// is still queued on it. So a GetInputFocus follows the request, and the
// emergency path waits (bounded) for its reply: when it comes, the server has
// acted on the request before it.
constexpr int kMaxEmergencyBytes = 8 + 8 * 32 + 4;
constexpr int kEmergencyReplyWaitMs = 2000;
unsigned char gEmergencyRequest[kMaxEmergencyBytes];
std::atomic<int> gEmergencyLength{0};
std::atomic<int> gEmergencyFd{-1};
Display* gEmergencyDisplay = nullptr;

int elapsedMs(const timespec& since)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int((now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000);
}

// False once the time is up or the connection is unusable.
bool waitFor(int fd, short events, const timespec& start)
{
    for (;;) {
        const int left = kEmergencyReplyWaitMs - elapsedMs(start);
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int r = poll(&p, 1, left);
        if (r > 0)
            return true;
        if (r == 0 || errno != EINTR)
            return false;
    }
}

// Only async-signal-safe calls. xcb keeps the connection's descriptor non-blocking.
bool sendAll(int fd, const unsigned char* data, int len, const timespec& start)
{
    int done = 0;
    while (done < len) {
        // MSG_NOSIGNAL: a server already gone must not turn an exit into SIGPIPE.
        const ssize_t n = ::send(fd, data + done, size_t(len - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLOUT, start))
            continue;
        return false;
    }
    return true;
}

// Reads the connection up to the first reply, the only one that can be pending
// there. Events the server sent to this connection (never read otherwise) and
// an error for the hierarchy change are passed over.
void awaitReply(int fd, const timespec& start)
{
    constexpr unsigned char kReply = 1, kGenericEvent = 35;
    unsigned char unit[32];
    int fill = 0;
    unsigned long skip = 0; // the rest of a long generic event
    unsigned char buf[512];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            return;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLIN, start))
                continue;
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (skip > 0) {
                --skip;
                continue;
            }
            unit[fill++] = buf[i];
            if (fill < 32)
                continue;
            fill = 0;
            if (unit[0] == kReply)
                return;
            if ((unit[0] & 0x7f) == kGenericEvent) {
                quint32 words = 0;
                std::memcpy(&words, unit + 4, 4);
                skip = 4ul * words;
            }
        }
    }
}

struct sigaction gOldActions[NSIG];
std::atomic<bool> gHandlersInstalled{false};

void signalHandler(int sig)
{
    TKeyboardBlocker::EmergencyRelease();
    sigaction(sig, &gOldActions[sig], nullptr);
    raise(sig);
}

void installHandlers()
{
    if (gHandlersInstalled.exchange(true))
        return;
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = signalHandler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;
        sigaction(sig, &sa, &gOldActions[sig]);
    }
    std::atexit([] { TKeyboardBlocker::EmergencyRelease(); });
}

} // namespace

TKeyboardBlocker& TKeyboardBlocker::Instance()
{
    static TKeyboardBlocker* instance = new TKeyboardBlocker; // lives until exit
    return *instance;
}

TKeyboardBlocker::TKeyboardBlocker()
{
    fWatchdog = std::thread([this] { watchdogLoop(); });
}

TKeyboardBlocker::~TKeyboardBlocker()
{
    ReleaseAll();
    {
        std::lock_guard lock(fMutex);
        fStop = true;
    }
    fWake.notify_all();
    fWatchdog.join();
    std::lock_guard lock(fMutex);
    if (fDisplay)
        XCloseDisplay(fDisplay);
}

void TKeyboardBlocker::SetOnWatchdog(std::function<void()> onWatchdog)
{
    std::lock_guard lock(fMutex);
    fOnWatchdog = std::move(onWatchdog);
}

void TKeyboardBlocker::SetMaxDuration(std::chrono::milliseconds limit)
{
    std::lock_guard lock(fMutex);
    fMax = limit;
}

bool TKeyboardBlocker::ensureDisplayLocked()
{
    if (fDisplay)
        return true;
    fDisplay = OpenX11Display();
    if (!fDisplay)
        return false;
    int ev = 0, err = 0;
    if (!XQueryExtension(fDisplay, "XInputExtension", &fXiOpcode, &ev, &err)) {
        XCloseDisplay(fDisplay);
        fDisplay = nullptr;
        return false;
    }
    if (!gEmergencyDisplay) {
        gEmergencyDisplay = OpenX11Display();
        if (gEmergencyDisplay)
            gEmergencyFd = ConnectionNumber(gEmergencyDisplay);
    }
    installHandlers();
    return true;
}

bool TKeyboardBlocker::Acquire()
{
    bool ok = true;
    {
        std::lock_guard lock(fMutex);
        fDeadline = std::chrono::steady_clock::now() + fMax;
        if (fCount++ == 0)
            ok = detachLocked();
    }
    fWake.notify_all();
    return ok;
}

void TKeyboardBlocker::ReleaseOne()
{
    std::lock_guard lock(fMutex);
    if (fCount == 0)
        return;
    if (--fCount == 0)
        attachLocked();
}

void TKeyboardBlocker::ReleaseAll()
{
    std::lock_guard lock(fMutex);
    fCount = 0;
    attachLocked();
}

bool TKeyboardBlocker::IsBlocked() const
{
    std::lock_guard lock(fMutex);
    return fCount > 0;
}

QList<int> TKeyboardBlocker::FloatedDevices() const
{
    std::lock_guard lock(fMutex);
    QList<int> ids;
    for (const Floated& f : fFloated)
        ids << f.device;
    return ids;
}

quint64 TKeyboardBlocker::FloatGeneration() const
{
    std::lock_guard lock(fMutex);
    return fGeneration;
}

bool TKeyboardBlocker::KeysAtFloat(quint64 generation, char keys[32]) const
{
    std::lock_guard lock(fMutex);
    if (generation == 0 || generation != fGeneration)
        return false;
    std::memcpy(keys, fKeysAtFloat, sizeof fKeysAtFloat);
    return true;
}

bool TKeyboardBlocker::detachLocked()
{
    if (!ensureDisplayLocked())
        return false;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(fDisplay, XIAllDevices, &count);
    if (!devices)
        return false;
    QList<Floated> floated;
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo& d = devices[i];
        if (d.use != XISlaveKeyboard)
            continue;
        // Every slave keyboard but the XTEST ones, which carry synthesised input
        // (ours included) and cannot be floated anyway.
        if (!QString::fromUtf8(d.name).contains(QLatin1String("XTEST")))
            floated << Floated{d.deviceid, d.attachment};
    }
    XIFreeDeviceInfo(devices);
    if (floated.size() > 32)
        floated.resize(32);

    // Prepare the way back before the keyboards go.
    unsigned char* p = gEmergencyRequest;
    const int hierarchyLen = 8 + 8 * int(floated.size());
    gEmergencyLength = 0;
    auto put16 = [](unsigned char* at, quint16 v) { std::memcpy(at, &v, 2); };
    p[0] = quint8(fXiOpcode);
    p[1] = X_XIChangeHierarchy;
    put16(p + 2, quint16(hierarchyLen / 4));
    p[4] = quint8(floated.size());
    p[5] = 0;
    put16(p + 6, 0);
    for (int i = 0; i < floated.size(); ++i) {
        unsigned char* c = p + 8 + 8 * i;
        put16(c, XIAttachSlave);
        put16(c + 2, 2);
        put16(c + 4, quint16(floated[i].device));
        put16(c + 6, quint16(floated[i].master));
    }
    // The round trip that tells the hierarchy change was done.
    unsigned char* sync = p + hierarchyLen;
    sync[0] = X_GetInputFocus;
    sync[1] = 0;
    put16(sync + 2, 1);
    if (!floated.isEmpty())
        gEmergencyLength = hierarchyLen + 4;

    QList<XIAnyHierarchyChangeInfo> changes;
    for (const Floated& f : floated) {
        XIAnyHierarchyChangeInfo c;
        std::memset(&c, 0, sizeof c);
        c.detach.type = XIDetachSlave;
        c.detach.deviceid = f.device;
        changes << c;
    }
    if (!changes.isEmpty())
        XIChangeHierarchy(fDisplay, changes.data(), int(changes.size()));
    // The round trip that waits for the change reads the keys held at it too:
    // no key of the floated keyboards can change that any more, so the output
    // that follows needs no reading of its own.
    XQueryKeymap(fDisplay, fKeysAtFloat);
    fFloated = floated;
    fGeneration = floated.isEmpty() ? 0 : ++fLastGeneration;
    return true;
}

void TKeyboardBlocker::attachLocked()
{
    fGeneration = 0;
    if (fFloated.isEmpty() || !fDisplay) {
        gEmergencyLength = 0;
        return;
    }
    QList<XIAnyHierarchyChangeInfo> changes;
    for (const Floated& f : fFloated) {
        XIAnyHierarchyChangeInfo c;
        std::memset(&c, 0, sizeof c);
        c.attach.type = XIAttachSlave;
        c.attach.deviceid = f.device;
        c.attach.new_master = f.master;
        changes << c;
    }
    XIChangeHierarchy(fDisplay, changes.data(), int(changes.size()));
    XSync(fDisplay, False);
    // Only now: a signal while the attach is on its way must still find the
    // emergency request (attaching an attached keyboard again is harmless).
    gEmergencyLength = 0;
    fFloated.clear();
}

void TKeyboardBlocker::EmergencyRelease()
{
    const int len = gEmergencyLength.exchange(0);
    const int fd = gEmergencyFd;
    if (len <= 0 || fd < 0)
        return;
    const int savedErrno = errno; // the handler must leave errno as it was
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    if (sendAll(fd, gEmergencyRequest, len, start))
        awaitReply(fd, start);
    errno = savedErrno;
}

void TKeyboardBlocker::watchdogLoop()
{
    std::unique_lock lock(fMutex);
    while (!fStop) {
        if (fCount == 0) {
            fWake.wait(lock);
            continue;
        }
        if (fWake.wait_until(lock, fDeadline) == std::cv_status::timeout && fCount > 0
            && std::chrono::steady_clock::now() >= fDeadline) {
            fCount = 0;
            attachLocked();
            auto notify = fOnWatchdog;
            lock.unlock();
            if (notify)
                notify();
            lock.lock();
        }
    }
}

} // namespace vdk
