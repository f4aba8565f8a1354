#include "platform/x11/KeyboardBlocker.h"

#include "platform/OwnInput.h"
#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>


#include <cstring>

namespace vdk {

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
    // A connection whose server went away can grab nothing: the next block
    // opens one to the server we are on now (in one test process, a new one).
    if (fDisplay && X11DisplayLost(fDisplay)) {
        XCloseDisplay(fDisplay);
        fDisplay = nullptr;
        fFloated.clear();
    }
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
    return true;
}

bool TKeyboardBlocker::Acquire()
{
    bool ok = true;
    {
        std::lock_guard lock(fMutex);
        fDeadline = std::chrono::steady_clock::now() + fMax;
        // A block that could not be made is not counted: the caller holds
        // nothing to release, and a count left behind would keep every later
        // release from attaching the keyboards.
        if (fCount++ == 0 && !(ok = detachLocked()))
            fCount = 0;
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
    return fFloated;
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
    // Every slave keyboard but the XTEST ones, which carry synthesised input
    // (ours included). A device grab on a slave floats it for as long as the
    // grab lasts, and the server ends the grab when this connection closes: a
    // process that dies in any way, SIGKILL included, gives the keyboards back.
    // The held-back keys come to this connection, to be given on at the end.
    unsigned char keys[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(keys, XI_KeyPress);
    XISetMask(keys, XI_KeyRelease);
    QList<int> grabbed;
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo& d = devices[i];
        if (d.use != XISlaveKeyboard || QString::fromUtf8(d.name).contains(QLatin1String("XTEST")))
            continue;
        XIEventMask mask{d.deviceid, int(sizeof keys), keys};
        if (XIGrabDevice(fDisplay, d.deviceid, DefaultRootWindow(fDisplay), CurrentTime, None, XIGrabModeAsync,
                         XIGrabModeAsync, False, &mask)
            == GrabSuccess)
            grabbed << d.deviceid;
    }
    XIFreeDeviceInfo(devices);
    // The grabs' replies came before this round trip, which reads the keys held
    // at them too: no key of the held-back keyboards can change that any more,
    // so the output that follows needs no reading of its own.
    XQueryKeymap(fDisplay, fKeysAtFloat);
    fFloated = grabbed;
    fKept.clear();
    fKeptDown.clear();
    fGeneration = grabbed.isEmpty() ? 0 : ++fLastGeneration;
    return true;
}

void TKeyboardBlocker::attachLocked()
{
    fGeneration = 0;
    if (fDisplay && X11DisplayLost(fDisplay))
        fFloated.clear(); // the server ended the grabs with the connection
    if (fFloated.isEmpty() || !fDisplay) {
        fKept.clear();
        fFloated.clear();
        return;
    }
    // The keys typed so far go out while the keyboards are still held, behind
    // everything the program has sent; those typed until the ungrab reached the
    // server follow them, before any key of the attached keyboards.
    XSync(fDisplay, False);
    takeKeptLocked();
    giveKeptLocked();
    for (int device : std::as_const(fFloated))
        XIUngrabDevice(fDisplay, device, CurrentTime);
    XSync(fDisplay, False);
    takeKeptLocked();
    giveKeptLocked();
    XSync(fDisplay, False);
    fFloated.clear();
}

void TKeyboardBlocker::takeKeptLocked()
{
    while (XPending(fDisplay) > 0) {
        XEvent ev;
        XNextEvent(fDisplay, &ev);
        if (ev.type != GenericEvent || ev.xcookie.extension != fXiOpcode || !XGetEventData(fDisplay, &ev.xcookie))
            continue;
        const auto* key = static_cast<const XIDeviceEvent*>(ev.xcookie.data);
        if ((key->evtype == XI_KeyPress || key->evtype == XI_KeyRelease) && fFloated.contains(key->deviceid)
            && key->detail > 0 && key->detail < 256)
            fKept << TKeptKey{quint8(key->detail), key->evtype == XI_KeyPress};
        XFreeEventData(fDisplay, &ev.xcookie);
    }
}

void TKeyboardBlocker::giveKeptLocked()
{
    if (fKept.isEmpty())
        return;
    // Esc typed under a block is the program's: it cancels the insertion and
    // has been reported as such.
    const KeyCode escape = XKeysymToKeycode(fDisplay, XK_Escape);
    for (const TKeptKey& k : std::as_const(fKept)) {
        if (k.keycode == escape)
            continue;
        const bool heldAtFloat = fKeysAtFloat[k.keycode / 8] & (1 << (k.keycode % 8));
        if (!k.down && heldAtFloat) {
            // Held since before the block (the key that ended an abbreviation),
            // released meanwhile: the master keyboard still has it down, and
            // would drop its next press. A press of a key it has down changes
            // nothing; the release that follows lets it go, as the user did.
            fKeysAtFloat[k.keycode / 8] &= char(~(1 << (k.keycode % 8)));
            TOwnInput::Instance().Expect(k.keycode, true);
            XTestFakeKeyEvent(fDisplay, k.keycode, True, CurrentTime);
            TOwnInput::Instance().Expect(k.keycode, false);
            XTestFakeKeyEvent(fDisplay, k.keycode, False, CurrentTime);
            continue;
        }
        // A release only for a press given here: the synthetic keyboard never
        // had the others down.
        if (k.down)
            fKeptDown.insert(k.keycode);
        else if (!fKeptDown.remove(k.keycode))
            continue;
        XTestFakeKeyEvent(fDisplay, k.keycode, k.down ? True : False, CurrentTime);
    }
    fKept.clear();
    XFlush(fDisplay);
}

int TKeyboardBlocker::ReattachLeftFloating()
{
    std::lock_guard lock(fMutex);
    if (!ensureDisplayLocked())
        return 0;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(fDisplay, XIAllDevices, &count);
    if (!devices)
        return 0;
    int master = 0;
    QList<int> floating;
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo& d = devices[i];
        if (d.use == XIMasterKeyboard && master == 0)
            master = d.deviceid;
        if (d.use != XIFloatingSlave || QString::fromUtf8(d.name).contains(QLatin1String("XTEST")))
            continue;
        bool keys = false;
        for (int c = 0; c < d.num_classes; ++c)
            keys = keys || d.classes[c]->type == XIKeyClass;
        if (keys)
            floating << d.deviceid;
    }
    XIFreeDeviceInfo(devices);
    QList<XIAnyHierarchyChangeInfo> changes;
    unsigned char nothing[XIMaskLen(XI_LASTEVENT)] = {};
    for (int device : std::as_const(floating)) {
        // A grab that succeeds shows nobody holds it: ended at once, it leaves
        // the device as it found it.
        XIEventMask mask{device, int(sizeof nothing), nothing};
        if (XIGrabDevice(fDisplay, device, DefaultRootWindow(fDisplay), CurrentTime, None, XIGrabModeAsync,
                         XIGrabModeAsync, False, &mask)
            != GrabSuccess)
            continue;
        XIUngrabDevice(fDisplay, device, CurrentTime);
        XIAnyHierarchyChangeInfo c;
        std::memset(&c, 0, sizeof c);
        c.attach.type = XIAttachSlave;
        c.attach.deviceid = device;
        c.attach.new_master = master;
        changes << c;
    }
    if (master == 0 || changes.isEmpty())
        return 0;
    XIChangeHierarchy(fDisplay, changes.data(), int(changes.size()));
    XSync(fDisplay, False);
    return int(changes.size());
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
