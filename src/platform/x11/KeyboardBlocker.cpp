#include "platform/x11/KeyboardBlocker.h"

#include "platform/OwnInput.h"
#include "platform/x11/X11Display.h"

#include <QSet>
#include <QString>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace vdk {

namespace {

// How long a caller waits for the blocker's thread. A block is made or ended
// in a few round trips; the server holds them back while another connection
// of ours has it to itself, which lasts half a second at most.
constexpr std::chrono::seconds kAnswerWithin{3};
// How long the object's end waits for its thread to give the keyboards back
// and close the connection.
constexpr std::chrono::seconds kEndWithin{5};
// How often a key the synthetic keyboard holds for the user is looked at
// again, to be let go once the user has released it.
constexpr std::chrono::milliseconds kHeldOverPoll{10};

enum class TJob { Acquire, ReleaseOne, ReleaseAll, Reattach };

struct TRequest {
    TJob Job;
    int Result = 0;
    bool Done = false;
    bool Abandoned = false; // the caller stopped waiting
};

struct TKeptKey {
    quint8 Keycode;
    bool Down;
};

} // namespace

bool KeyboardToFloat(const QString& deviceName)
{
    // The XTEST keyboards carry synthesised input, ours among it. The nested
    // Xephyr server dies when a client floats its keyboard: its keys are left
    // to arrive like another program's synthesised ones, which the insertion
    // takes back and types again behind the phrase.
    return !deviceName.contains(QLatin1String("XTEST")) && !deviceName.startsWith(QLatin1String("Xephyr virtual keyboard"));
}

// Xlib keeps a connection whose server went away locked for the thread that
// met the loss, when the loss handler returns (ours does: the program decides
// what a lost server means): any other thread that touches it, closing it
// included, waits for ever. So the connection has a single user, this
// thread, which also closes it; and no lock is held while it talks to the
// server, so the callers' bounded waits and the readers below never wait on X.
struct TKeyboardBlocker::TWorker {
    // Shared with the callers, under Mutex.
    mutable std::mutex Mutex;
    std::condition_variable Wake; // the thread: a request, the watchdog's deadline, the end
    std::condition_variable Answered; // the callers, and the end
    std::deque<std::shared_ptr<TRequest>> Queue;
    int Count = 0;
    QList<int> Floated; // the grabbed devices
    char KeysAtFloat[32] = {};
    quint64 Generation = 0;
    std::function<void()> OnWatchdog;
    int EscapesTaken = 0; // in the floating Generation
    std::chrono::milliseconds Max{30000};
    std::chrono::steady_clock::time_point Deadline;
    bool Stopping = false;
    bool Finished = false;
    bool Running = false; // the thread is carrying out a job
    std::thread Thread;
    std::thread::id ThreadId;

    // The thread's own.
    Display* Dpy = nullptr;
    int XiOpcode = 0;
    QList<int> Grabbed;
    // The slave keyboards to grab, known until the device hierarchy changes.
    QList<int> Keyboards;
    bool KeyboardsKnown = false;
    QList<TKeptKey> Kept; // typed on the grabbed keyboards meanwhile, in order
    QSet<quint8> KeptDown; // pressed by the keys given on, not yet released
    // Given on pressed, and still down as the keyboards were attached again:
    // their release comes from the attached keyboard, which leaves the
    // synthetic keyboard holding them until it lets go here.
    QSet<quint8> HeldOver;
    char HeldAtFloat[32] = {}; // down as the keyboards floated, not yet given up
    quint64 LastGeneration = 0;

    int Call(TJob job, int failed);
    void Loop();
    int Run(TJob job);
    bool Lost() const;
    bool EnsureDisplay();
    bool Detach();
    void Attach();
    void TakeKept();
    bool HierarchyChanged(const XEvent& ev);
    void GiveKept();
    void LetGoHeldOver();
    int Reattach();
};

TKeyboardBlocker& TKeyboardBlocker::Instance()
{
    static TKeyboardBlocker* instance = new TKeyboardBlocker; // lives until exit
    return *instance;
}

TKeyboardBlocker::TKeyboardBlocker() : f(std::make_shared<TWorker>())
{
    std::lock_guard lock(f->Mutex);
    f->Thread = std::thread([worker = f] { worker->Loop(); });
    f->ThreadId = f->Thread.get_id();
}

TKeyboardBlocker::~TKeyboardBlocker()
{
    std::unique_lock lock(f->Mutex);
    f->Stopping = true;
    f->Wake.notify_all();
    // A server that stopped answering keeps the thread in Xlib: it is left to
    // finish with the state it shares, rather than hold up the program's end.
    const bool ended = f->Answered.wait_for(lock, kEndWithin, [this] { return f->Finished; });
    lock.unlock();
    if (ended)
        f->Thread.join();
    else
        f->Thread.detach();
}

void TKeyboardBlocker::SetOnWatchdog(std::function<void()> onWatchdog)
{
    std::lock_guard lock(f->Mutex);
    f->OnWatchdog = std::move(onWatchdog);
}

void TKeyboardBlocker::SetMaxDuration(std::chrono::milliseconds limit)
{
    std::lock_guard lock(f->Mutex);
    f->Max = limit;
}

bool TKeyboardBlocker::Acquire()
{
    return f->Call(TJob::Acquire, 0) != 0;
}

void TKeyboardBlocker::ReleaseOne()
{
    f->Call(TJob::ReleaseOne, 0);
}

void TKeyboardBlocker::ReleaseAll()
{
    f->Call(TJob::ReleaseAll, 0);
}

int TKeyboardBlocker::ReattachLeftFloating()
{
    return f->Call(TJob::Reattach, 0);
}

bool TKeyboardBlocker::IsBlocked() const
{
    std::lock_guard lock(f->Mutex);
    return f->Count > 0;
}

void TKeyboardBlocker::EscapeTaken(quint64 generation)
{
    std::lock_guard lock(f->Mutex);
    if (generation != 0 && generation == f->Generation)
        ++f->EscapesTaken;
}

QList<int> TKeyboardBlocker::FloatedDevices() const
{
    std::lock_guard lock(f->Mutex);
    return f->Floated;
}

quint64 TKeyboardBlocker::FloatGeneration() const
{
    std::lock_guard lock(f->Mutex);
    return f->Generation;
}

bool TKeyboardBlocker::KeysAtFloat(quint64 generation, char keys[32]) const
{
    std::lock_guard lock(f->Mutex);
    if (generation == 0 || generation != f->Generation)
        return false;
    std::memcpy(keys, f->KeysAtFloat, sizeof f->KeysAtFloat);
    return true;
}

int TKeyboardBlocker::TWorker::Call(TJob job, int failed)
{
    // Asked from the thread itself (a watchdog notice that answers at once).
    if (std::this_thread::get_id() == ThreadId)
        return Run(job);
    auto request = std::make_shared<TRequest>(TRequest{job});
    std::unique_lock lock(Mutex);
    if (Stopping)
        return failed;
    // A block already made only changes its count: no round trip to the thread
    // for the modifier releases and other short holds inside an insertion.
    if (Queue.empty() && !Running && Count > 0) {
        if (job == TJob::Acquire) {
            ++Count;
            Deadline = std::chrono::steady_clock::now() + Max;
            return 1;
        }
        if (job == TJob::ReleaseOne && Count > 1) {
            --Count;
            return 1;
        }
    }
    Queue.push_back(request);
    Wake.notify_all();
    if (Answered.wait_for(lock, kAnswerWithin, [&] { return request->Done; }))
        return request->Result;
    // Still done later: a block made then is ended at once, as nobody holds it.
    request->Abandoned = true;
    return failed;
}

void TKeyboardBlocker::TWorker::Loop()
{
    std::unique_lock lock(Mutex);
    for (;;) {
        if (!Queue.empty()) {
            const std::shared_ptr<TRequest> request = Queue.front();
            Queue.pop_front();
            Running = true;
            lock.unlock();
            const int result = Run(request->Job);
            lock.lock();
            Running = false;
            request->Result = result;
            request->Done = true;
            Answered.notify_all();
            if (request->Abandoned && request->Job == TJob::Acquire && result) {
                Running = true;
                lock.unlock();
                Run(TJob::ReleaseOne);
                lock.lock();
                Running = false;
            }
            continue;
        }
        if (Stopping)
            break;
        if (Count == 0 && !HeldOver.isEmpty()) {
            // Only while the user holds a key past a block's end: a short time.
            if (Wake.wait_for(lock, kHeldOverPoll) == std::cv_status::no_timeout)
                continue;
            Running = true;
            lock.unlock();
            LetGoHeldOver();
            lock.lock();
            Running = false;
            continue;
        }
        if (Count == 0) {
            Wake.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < Deadline) {
            Wake.wait_until(lock, Deadline);
            continue;
        }
        auto notify = OnWatchdog;
        Running = true;
        lock.unlock();
        Run(TJob::ReleaseAll);
        if (notify)
            notify();
        lock.lock();
        Running = false;
    }
    lock.unlock();
    Run(TJob::ReleaseAll);
    LetGoHeldOver();
    if (Dpy)
        XCloseDisplay(Dpy);
    Dpy = nullptr;
    lock.lock();
    Finished = true;
    Answered.notify_all();
}

int TKeyboardBlocker::TWorker::Run(TJob job)
{
    switch (job) {
    case TJob::Acquire: {
        {
            std::lock_guard lock(Mutex);
            Deadline = std::chrono::steady_clock::now() + Max;
            if (Count > 0) {
                ++Count;
                return 1;
            }
        }
        // A block that could not be made is not counted: the caller holds
        // nothing to release, and a count left behind would keep every later
        // release from attaching the keyboards.
        const bool ok = Detach() || (Lost() && Detach());
        std::lock_guard lock(Mutex);
        Count = ok ? 1 : 0;
        Wake.notify_all();
        return ok ? 1 : 0;
    }
    case TJob::ReleaseOne: {
        {
            std::lock_guard lock(Mutex);
            if (Count == 0 || --Count > 0)
                return 1;
        }
        Attach();
        return 1;
    }
    case TJob::ReleaseAll: {
        {
            std::lock_guard lock(Mutex);
            Count = 0;
        }
        Attach();
        return 1;
    }
    case TJob::Reattach: {
        const int attached = Reattach();
        return attached == 0 && Lost() ? Reattach() : attached;
    }
    }
    return 0;
}

bool TKeyboardBlocker::TWorker::Lost() const
{
    // Found out only by the first request after the server went away (in
    // tests, the next test's server): that request is made again on a new
    // connection.
    return Dpy && X11DisplayLost(Dpy);
}

bool TKeyboardBlocker::TWorker::EnsureDisplay()
{
    // A connection whose server went away can grab nothing: the next block
    // opens one to the server we are on now (in one test process, a new one).
    if (Dpy && X11DisplayLost(Dpy)) {
        XCloseDisplay(Dpy);
        Dpy = nullptr;
        Grabbed.clear();
    }
    if (Dpy)
        return true;
    Dpy = OpenX11Display();
    if (!Dpy)
        return false;
    int ev = 0, err = 0;
    if (!XQueryExtension(Dpy, "XInputExtension", &XiOpcode, &ev, &err)) {
        XCloseDisplay(Dpy);
        Dpy = nullptr;
        return false;
    }
    // Told of keyboards plugged in or out, a block need not list the devices first.
    unsigned char hierarchy[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(hierarchy, XI_HierarchyChanged);
    XIEventMask mask{XIAllDevices, int(sizeof hierarchy), hierarchy};
    XISelectEvents(Dpy, DefaultRootWindow(Dpy), &mask, 1);
    KeyboardsKnown = false;
    return true;
}

bool TKeyboardBlocker::TWorker::HierarchyChanged(const XEvent& ev)
{
    if (ev.type == GenericEvent && ev.xcookie.extension == XiOpcode && ev.xcookie.evtype == XI_HierarchyChanged) {
        KeyboardsKnown = false;
        return true;
    }
    return false;
}

bool TKeyboardBlocker::TWorker::Detach()
{
    if (!EnsureDisplay())
        return false;
    // Nothing is grabbed between blocks: what waits here is a hierarchy notice or nothing.
    while (XPending(Dpy) > 0) {
        XEvent ev;
        XNextEvent(Dpy, &ev);
        HierarchyChanged(ev);
    }
    LetGoHeldOver();
    if (!KeyboardsKnown) {
        int count = 0;
        XIDeviceInfo* devices = XIQueryDevice(Dpy, XIAllDevices, &count);
        if (!devices)
            return false;
        Keyboards.clear();
        for (int i = 0; i < count; ++i) {
            const XIDeviceInfo& d = devices[i];
            if (d.use == XISlaveKeyboard && KeyboardToFloat(QString::fromUtf8(d.name)))
                Keyboards << d.deviceid;
        }
        XIFreeDeviceInfo(devices);
        KeyboardsKnown = true;
    }
    // Every slave keyboard but the XTEST ones, which carry synthesised input
    // (ours included). A device grab on a slave floats it for as long as the
    // grab lasts, and the server ends the grab when this connection closes: a
    // process that dies in any way, SIGKILL included, gives the keyboards back.
    // The held-back keys come to this connection, to be given on at the end.
    unsigned char keys[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(keys, XI_KeyPress);
    XISetMask(keys, XI_KeyRelease);
    QList<int> grabbed;
    for (int device : std::as_const(Keyboards)) {
        XIEventMask mask{device, int(sizeof keys), keys};
        if (XIGrabDevice(Dpy, device, DefaultRootWindow(Dpy), CurrentTime, None, XIGrabModeAsync,
                         XIGrabModeAsync, False, &mask)
            == GrabSuccess)
            grabbed << device;
    }
    // The grabs' replies came before this round trip, which reads the keys held
    // at them too: no key of the held-back keyboards can change that any more,
    // so the output that follows needs no reading of its own.
    XQueryKeymap(Dpy, HeldAtFloat);
    Grabbed = grabbed;
    Kept.clear();
    KeptDown.clear();
    std::lock_guard lock(Mutex);
    std::memcpy(KeysAtFloat, HeldAtFloat, sizeof KeysAtFloat);
    Floated = grabbed;
    Generation = grabbed.isEmpty() ? 0 : ++LastGeneration;
    EscapesTaken = 0;
    return true;
}

void TKeyboardBlocker::TWorker::Attach()
{
    const auto published = [this] {
        std::lock_guard lock(Mutex);
        Generation = 0;
        Floated.clear();
    };
    {
        std::lock_guard lock(Mutex);
        Generation = 0;
    }
    if (Dpy && X11DisplayLost(Dpy))
        Grabbed.clear(); // the server ended the grabs with the connection
    if (Grabbed.isEmpty() || !Dpy) {
        Kept.clear();
        Grabbed.clear();
        published();
        return;
    }
    // The keys typed so far go out while the keyboards are still held, behind
    // everything the program has sent; those typed until the ungrab reached the
    // server follow them, before any key of the attached keyboards.
    XSync(Dpy, False);
    TakeKept();
    GiveKept();
    for (int device : std::as_const(Grabbed))
        XIUngrabDevice(Dpy, device, CurrentTime);
    XSync(Dpy, False);
    TakeKept();
    GiveKept();
    HeldOver.unite(KeptDown);
    KeptDown.clear();
    XSync(Dpy, False);
    Grabbed.clear();
    published();
}

void TKeyboardBlocker::TWorker::LetGoHeldOver()
{
    if (HeldOver.isEmpty())
        return;
    if (!Dpy || X11DisplayLost(Dpy)) {
        HeldOver.clear();
        return;
    }
    // Up on the master keyboard means the user's release has reached it: the
    // synthetic keyboard's own release then changes nothing for any window,
    // and its next press of the key is a press again.
    char keys[32];
    XQueryKeymap(Dpy, keys);
    for (auto it = HeldOver.begin(); it != HeldOver.end();) {
        if (keys[*it / 8] & (1 << (*it % 8))) {
            ++it;
            continue;
        }
        XTestFakeKeyEvent(Dpy, *it, False, CurrentTime);
        it = HeldOver.erase(it);
    }
    XFlush(Dpy);
}

void TKeyboardBlocker::TWorker::TakeKept()
{
    while (XPending(Dpy) > 0) {
        XEvent ev;
        XNextEvent(Dpy, &ev);
        if (HierarchyChanged(ev))
            continue;
        if (ev.type != GenericEvent || ev.xcookie.extension != XiOpcode || !XGetEventData(Dpy, &ev.xcookie))
            continue;
        const auto* key = static_cast<const XIDeviceEvent*>(ev.xcookie.data);
        if ((key->evtype == XI_KeyPress || key->evtype == XI_KeyRelease) && Grabbed.contains(key->deviceid)
            && key->detail > 0 && key->detail < 256)
            Kept << TKeptKey{quint8(key->detail), key->evtype == XI_KeyPress};
        XFreeEventData(Dpy, &ev.xcookie);
    }
}

void TKeyboardBlocker::TWorker::GiveKept()
{
    if (Kept.isEmpty())
        return;
    // An Esc typed under a block that stopped the insertion is the program's;
    // the others are the user's (in an editor that uses Esc, say).
    const KeyCode escape = XKeysymToKeycode(Dpy, XK_Escape);
    for (const TKeptKey& k : std::as_const(Kept)) {
        if (k.Keycode == escape && k.Down) {
            std::lock_guard lock(Mutex);
            if (EscapesTaken > 0) {
                --EscapesTaken;
                continue;
            }
        }
        const bool heldAtFloat = HeldAtFloat[k.Keycode / 8] & (1 << (k.Keycode % 8));
        if (!k.Down && heldAtFloat) {
            // Held since before the block (the key that ended an abbreviation),
            // released meanwhile: the master keyboard still has it down, and
            // would drop its next press. A press of a key it has down changes
            // nothing; the release that follows lets it go, as the user did.
            HeldAtFloat[k.Keycode / 8] &= char(~(1 << (k.Keycode % 8)));
            // Held over from the last block, the synthetic keyboard has it
            // down itself: a press would be taken for a repeat.
            if (!HeldOver.remove(k.Keycode)) {
                TOwnInput::Instance().Expect(k.Keycode, true);
                XTestFakeKeyEvent(Dpy, k.Keycode, True, CurrentTime);
            }
            TOwnInput::Instance().Expect(k.Keycode, false);
            XTestFakeKeyEvent(Dpy, k.Keycode, False, CurrentTime);
            continue;
        }
        // A release only for a press given here: the synthetic keyboard never
        // had the others down.
        if (k.Down)
            KeptDown.insert(k.Keycode);
        else if (!KeptDown.remove(k.Keycode))
            continue;
        XTestFakeKeyEvent(Dpy, k.Keycode, k.Down ? True : False, CurrentTime);
    }
    Kept.clear();
    XFlush(Dpy);
}

int TKeyboardBlocker::TWorker::Reattach()
{
    if (!EnsureDisplay())
        return 0;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(Dpy, XIAllDevices, &count);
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
        if (XIGrabDevice(Dpy, device, DefaultRootWindow(Dpy), CurrentTime, None, XIGrabModeAsync,
                         XIGrabModeAsync, False, &mask)
            != GrabSuccess)
            continue;
        XIUngrabDevice(Dpy, device, CurrentTime);
        XIAnyHierarchyChangeInfo c;
        std::memset(&c, 0, sizeof c);
        c.attach.type = XIAttachSlave;
        c.attach.deviceid = device;
        c.attach.new_master = master;
        changes << c;
    }
    if (master == 0 || changes.isEmpty())
        return 0;
    XIChangeHierarchy(Dpy, changes.data(), int(changes.size()));
    XSync(Dpy, False);
    return int(changes.size());
}

} // namespace vdk
