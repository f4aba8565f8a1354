#include "hook/X11KeyboardHook.h"

#include "core/VirtualKeys.h"
#include "hook/HookCore.h"
#include "platform/OwnInput.h"
#include "platform/x11/KeyboardBlocker.h"
#include "platform/x11/X11Display.h"

#include <QSet>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <thread>
#include <utility>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace vdk {

namespace {

// Messages of our own between the output side and the hook thread.
enum : quint32 {
    kLiftGrabs = 0x7F01, kRestoreGrabs = 0x7F02, kWatchdog = 0x7F03, kLookAgain = 0x7F04, kKeysBeforeHold = 0x7F05,
};

// Grabs are taken back this long after our own output at the latest, even
// while some of its keys have not come back through recording.
constexpr auto kRestoreLimit = std::chrono::milliseconds(300);

bool isExtendedKeysym(xkb_keysym_t ks)
{
    switch (ks) {
    case XK_Control_R: case XK_Alt_R: case XK_ISO_Level3_Shift: case XK_Super_L:
    case XK_Super_R: case XK_Menu: case XK_Home: case XK_End: case XK_Left: case XK_Right:
    case XK_Up: case XK_Down: case XK_Prior: case XK_Next: case XK_Insert: case XK_Delete:
    case XK_KP_Enter: case XK_KP_Divide: case XK_Num_Lock: case XK_Break: case XK_Print:
        return true;
    default:
        return false;
    }
}

} // namespace

class THookThread : public std::enable_shared_from_this<THookThread> {
public:
    // The reports go to the receiver handed to Start; none is made before it.
    THookThread() : fCore([this](const THookEvent& event) { fPost(event); }) {}
    ~THookThread()
    {
        if (fThread.joinable())
            fThread.detach();
        if (fWakeFd >= 0)
            ::close(fWakeFd);
    }

    // Opens the connections and makes the recording context on the thread,
    // while the program goes on; nothing is recorded before Start.
    bool Prepare();
    // Starts recording to post once the set-up is done; false with the reason
    // when it failed.
    bool Start(THookPost post, QString& failure);
    // A prepared thread that is never started closes its connections and ends.
    void Abandon();
    bool Post(quint32 msg, quint64 wParam, qint64 lParam);
    bool WaitFinished(int ms);
    quint32 Id() const { return fId; }
    bool Running() const { return fRunning; }
    // Lifts the grabs for our own output and waits until they are gone; soon:
    // more output follows, for which they stay lifted a little longer.
    void Bracket(bool begin, bool soon);
    bool KeysBeforeHold(QList<THookLateKey>& keys, int ms);

private:
    void run(std::shared_ptr<THookThread> self);
    bool setUp(QString& failure);
    bool startRecording(QString& failure);
    void loadCompose();
    void tearDown();
    void loadKeymap();
    void reloadStaleKeymap();
    void onKeymapEvent(XEvent& ev);
    void takeKeymapNotices();
    void applyGrabs(bool lifted);
    void liftGrabs();
    void restoreSoon(std::chrono::steady_clock::time_point notBefore);
    bool restoreDue(std::chrono::steady_clock::time_point now) const;
    void restoreIfDue();
    void selectRawEvents();
    void reportKeysBeforeBlock();
    void answerKeysBeforeHold(quint64 holds);
    bool grabWholeKeyboard();
    bool setPopupGrab(bool on);
    void replay(const QList<quint32>& keycodes);
    void onRecorded(int type, quint32 detail, Time time);
    void rememberCaught(const XEvent& ev);
    bool pressCaught(quint32 keycode, Time time);
    void onRaw(XIRawEvent* raw);
    THookKeyEvent translate(quint32 keycode, bool down);
    bool processMessages();
    static void recordCallback(XPointer self, XRecordInterceptData* data);

    THookPost fPost;
    THookCore fCore;
    std::thread fThread;
    std::atomic<quint32> fId{0};
    std::atomic<bool> fRunning{false};

    std::mutex fMutex;
    std::condition_variable fCond;
    std::deque<std::tuple<quint32, quint64, qint64>> fQueue;
    int fWakeFd = -1;
    bool fGo = false;
    bool fAbandoned = false;
    bool fSetupDone = false;
    bool fSetupOk = false;
    QString fSetupFailure;
    quint64 fLiftRequests = 0;
    quint64 fLiftsDone = 0;
    // Our own output is running: the grabs stay lifted until it ends.
    bool fOutputActive = false;
    // The grabs are lifted and no restore has begun: output may start at once.
    bool fGrabsLifted = false;
    bool fFinished = false;

    Display* fCtrl = nullptr;
    Display* fData = nullptr;
    XRecordContext fContext = 0;
    // The control connection's no-op requests the recording carries: sent and
    // seen. The context's ID is one of that connection's, which tells its
    // requests from other clients'.
    quint64 fMarkersSent = 0;
    quint64 fMarkersSeen = 0;
    static constexpr int kMarkerPatienceMs = 100;
    bool ownRequest(XID idBase) const;
    // The output connection's holds of the server seen in the recording,
    // counted on from those taken before this hook started (a hook started
    // again after the session was locked, say).
    quint64 fOutputHoldsSeen = 0;
    // KeysBeforeHold's requests and answers (under fMutex).
    quint64 fLateAsked = 0;
    quint64 fLateAnswered = 0;
    // The latest request whose caller stopped waiting: its keys stay with the
    // core for the next request, not lost with an answer nobody reads.
    quint64 fLateGivenUp = 0;
    bool fLateSure = false;
    QList<THookLateKey> fLateKeys;
    int fXiOpcode = 0;
    int fXkbEvent = 0;
    xcb_connection_t* fXcb = nullptr;
    xkb_context* fXkbContext = nullptr;
    xkb_keymap* fKeymap = nullptr;
    xkb_state* fState = nullptr;
    xkb_compose_table* fComposeTable = nullptr;
    xkb_compose_state* fCompose = nullptr;
    QSet<quint32> fDown;

    struct ActiveGrab {
        bool button;
        unsigned code; // keycode or button
        unsigned mods;
        bool hold = false; // freezes the keyboard on its press (GrabModeSync)
    };
    bool freezes(quint32 keycode, unsigned state) const;
    // Presses a grab of ours caught, as the server handed them to us on the
    // control connection: keycode and time.
    std::deque<std::pair<quint32, Time>> fCaught;
    void endHold(bool give);
    QList<ActiveGrab> fGrabs;
    bool fLifted = false;
    bool fRestorePending = false;
    bool fKeymapStale = false;
    bool fEscapeTaken = false; // the held-back Esc pressed last stopped an insertion // a keyboard switch's map, put off while the output held the server
    std::chrono::steady_clock::time_point fRestoreDeadline;
    std::chrono::steady_clock::time_point fRestoreNotBefore;
    bool fHoldingBlock = false;
    bool fLiftAfterBlock = false; // lifted once the program has been told of the block
    // The popup at the caret wants the whole keyboard, and holds it now.
    bool fPopupGrabWanted = false;
    bool fPopupGrabHeld = false;
};

bool THookThread::Prepare()
{
    if (fThread.joinable())
        return true;
    fWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fWakeFd < 0)
        return false;
    fThread = std::thread([this, self = shared_from_this()] { run(self); });
    return true;
}

bool THookThread::Start(THookPost post, QString& failure)
{
    if (!Prepare()) {
        failure = QStringLiteral("no event descriptor for the hook thread");
        return false;
    }
    std::unique_lock lock(fMutex);
    fPost = std::move(post);
    // The output's holds are taken on this thread, which waits here until the
    // recording runs: none falls between the two.
    fOutputHoldsSeen = TOwnInput::Instance().ServerHoldsTaken();
    fGo = true;
    fCond.notify_all();
    fCond.wait(lock, [this] { return fSetupDone; });
    if (!fSetupOk) {
        failure = fSetupFailure;
        lock.unlock();
        fThread.join();
        return false;
    }
    return true;
}

void THookThread::Abandon()
{
    {
        std::lock_guard lock(fMutex);
        fAbandoned = true;
        fCond.notify_all();
    }
    if (fThread.joinable())
        fThread.join();
}

bool THookThread::Post(quint32 msg, quint64 wParam, qint64 lParam)
{
    {
        std::lock_guard lock(fMutex);
        if (!fRunning)
            return false;
        fQueue.emplace_back(msg, wParam, lParam);
    }
    const quint64 one = 1;
    return ::write(fWakeFd, &one, sizeof one) == sizeof one;
}

bool THookThread::WaitFinished(int ms)
{
    std::unique_lock lock(fMutex);
    const bool done = fCond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return fFinished; });
    if (done && fThread.joinable() && fThread.get_id() != std::this_thread::get_id()) {
        lock.unlock();
        fThread.join();
    }
    return done;
}

void THookThread::Bracket(bool begin, bool soon)
{
    if (!begin) {
        {
            std::lock_guard lock(fMutex);
            fOutputActive = false;
        }
        Post(kRestoreGrabs, soon ? 1 : 0, 0);
        return;
    }
    quint64 ticket;
    {
        std::lock_guard lock(fMutex);
        fOutputActive = true;
        // Runs of one insertion follow each other closely: the grabs the first
        // lifted are most often still off, and asking this thread again would
        // only cost a wake-up each way.
        if (fGrabsLifted)
            return;
        ticket = ++fLiftRequests;
    }
    if (!Post(kLiftGrabs, 0, 0))
        return;
    std::unique_lock lock(fMutex);
    fCond.wait_for(lock, std::chrono::milliseconds(500),
                   [&] { return fLiftsDone >= ticket || fFinished; });
}

void THookThread::liftGrabs()
{
    fRestorePending = false;
    if (!fLifted) {
        // A key a grab holds frozen that we have not looked at yet would be
        // dropped with the grab: it is looked at, and given, first. Only a
        // grab that freezes can hold one, so without such a grab the lift
        // costs no round trip.
        if (std::any_of(fGrabs.cbegin(), fGrabs.cend(), [](const ActiveGrab& g) { return g.hold; })) {
            XSync(fCtrl, False);
            XRecordProcessReplies(fData);
        }
        applyGrabs(true);
    }
    std::lock_guard lock(fMutex);
    fGrabsLifted = true;
}

void THookThread::restoreSoon(std::chrono::steady_clock::time_point notBefore)
{
    fRestorePending = true;
    fRestoreNotBefore = notBefore;
    fRestoreDeadline = std::chrono::steady_clock::now() + kRestoreLimit;
}

bool THookThread::restoreDue(std::chrono::steady_clock::time_point now) const
{
    if (!fRestorePending)
        return false;
    if (now >= fRestoreDeadline)
        return true;
    // Our own keys come back first, and a paste's target fetches the data
    // before the grabs compete with its requests, unless a popup wants the
    // keyboard: the keys typed at it must reach it.
    return TOwnInput::Instance().Pending() == 0 && now >= fRestoreNotBefore
           && (fPopupGrabWanted || now >= TOwnInput::Instance().HeldUntil());
}

void THookThread::restoreIfDue()
{
    if (!restoreDue(std::chrono::steady_clock::now()))
        return;
    fRestorePending = false;
    // Output that began meanwhile keeps the grabs off; its end asks again.
    {
        std::lock_guard lock(fMutex);
        if (fOutputActive)
            return;
        fGrabsLifted = false;
    }
    applyGrabs(false);
}

void THookThread::reloadStaleKeymap()
{
    if (fKeymapStale)
        TOwnInput::Instance().RunUnlessServerHeld([this] { loadKeymap(); });
}

void THookThread::loadKeymap()
{
    fKeymapStale = false;
    if (fCompose) {
        xkb_compose_state_reset(fCompose);
    }
    const int32_t device = xkb_x11_get_core_keyboard_device_id(fXcb);
    xkb_keymap* keymap = device >= 0
        ? xkb_x11_keymap_new_from_device(fXkbContext, fXcb, device, XKB_KEYMAP_COMPILE_NO_FLAGS)
        : nullptr;
    if (!keymap)
        return;
    xkb_state* state = xkb_x11_state_new_from_device(keymap, fXcb, device);
    if (!state) {
        xkb_keymap_unref(keymap);
        return;
    }
    if (fState)
        xkb_state_unref(fState);
    if (fKeymap)
        xkb_keymap_unref(fKeymap);
    fKeymap = keymap;
    fState = state;
}

bool THookThread::setUp(QString& failure)
{
    // The hook runs while the program's other threads use X: it checks the
    // server on its own connection rather than on one it would close again.
    if (X11DisplayName().isEmpty()) {
        failure = X11SessionProblem();
        return false;
    }
    fCtrl = OpenX11Display();
    fData = OpenX11Display();
    fXcb = xcb_connect(X11DisplayName().constData(), nullptr);
    if (!fCtrl || !fData || !fXcb || xcb_connection_has_error(fXcb)) {
        failure = QStringLiteral("cannot open the X11 display");
        return false;
    }
    failure = X11MissingExtension(fCtrl);
    if (!failure.isEmpty())
        return false;
    int ev = 0, err = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(fCtrl, nullptr, &fXkbEvent, &err, &major, &minor)
        || !xkb_x11_setup_xkb_extension(fXcb, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                        XKB_X11_MIN_MINOR_XKB_VERSION,
                                        XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr,
                                        nullptr, nullptr, nullptr)) {
        failure = QStringLiteral("the X server lacks the XKEYBOARD extension");
        return false;
    }
    fXkbContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    loadKeymap();
    if (!fState) {
        failure = QStringLiteral("the keyboard map cannot be read");
        return false;
    }
    XkbSelectEvents(fCtrl, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
    XkbSelectEventDetails(fCtrl, XkbUseCoreKbd, XkbStateNotify, XkbAllStateComponentsMask,
                          XkbGroupLockMask | XkbModifierLockMask);

    if (!XQueryExtension(fCtrl, "XInputExtension", &fXiOpcode, &ev, &err)) {
        failure = QStringLiteral("the X server lacks the XInput extension");
        return false;
    }

    XRecordClientSpec clients = XRecordAllClients;
    // Freed once the context holds them, on every path.
    using TRange = std::unique_ptr<XRecordRange, decltype(&XFree)>;
    TRange range(XRecordAllocRange(), &XFree), marker(XRecordAllocRange(), &XFree), hold(XRecordAllocRange(), &XFree);
    if (!range || !marker || !hold) {
        failure = QStringLiteral("out of memory");
        return false;
    }
    // Device events only: presses and releases of keys and buttons. The server
    // records them before any grab decides where they go, so grabbed keys and
    // other clients' XTest input are seen too.
    range->device_events.first = KeyPress;
    range->device_events.last = ButtonRelease;
    // No-op requests too: one the control connection sends after the keyboards
    // are held back comes out of the recording behind every key the server
    // handled before, which tells when all of them are in. Registered for this
    // connection alone, its requests were not recorded at all: every client's
    // no-ops are, and ours are told apart by their IDs.
    marker->core_requests.first = X_NoOperation;
    marker->core_requests.last = X_NoOperation;
    // The output connection's holds of the server: keys other clients
    // synthesise reach windows until the first, and wait for its end.
    hold->core_requests.first = X_GrabServer;
    hold->core_requests.last = X_UngrabServer;
    XRecordRange* ranges[] = {range.get(), marker.get(), hold.get()};
    fContext = XRecordCreateContext(fCtrl, 0, &clients, 1, ranges, 3);
    XSync(fCtrl, False);
    if (!fContext) {
        failure = QStringLiteral("the X server refused a RECORD context");
        return false;
    }
    return true;
}

bool THookThread::startRecording(QString& failure)
{
    selectRawEvents();
    // Every client is told of keymap changes. Such a notice waiting on the data
    // connection when recording starts leaves Xlib's reader of the recorded
    // data stuck, so that no key is reported: the queue is emptied first.
    XSync(fData, True);
    if (!XRecordEnableContextAsync(fData, fContext, recordCallback, reinterpret_cast<XPointer>(this))) {
        failure = QStringLiteral("the X server refused to record input");
        return false;
    }
    return true;
}

void THookThread::loadCompose()
{
    const char* locale = std::getenv("LC_ALL");
    if (!locale || !*locale) locale = std::getenv("LC_CTYPE");
    if (!locale || !*locale) locale = std::getenv("LANG");
    if (!locale || !*locale) locale = "C";
    fComposeTable = xkb_compose_table_new_from_locale(fXkbContext, locale,
                                                      XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (fComposeTable)
        fCompose = xkb_compose_state_new(fComposeTable, XKB_COMPOSE_STATE_NO_FLAGS);
}

void THookThread::tearDown()
{
    if (fHoldingBlock) {
        TKeyboardBlocker::Instance().ReleaseOne();
        fHoldingBlock = false;
    }
    if (fCtrl && !X11DisplayLost(fCtrl)) {
        for (const ActiveGrab& g : fGrabs) {
            if (g.button)
                XUngrabButton(fCtrl, g.code, g.mods, DefaultRootWindow(fCtrl));
            else
                XUngrabKey(fCtrl, int(g.code), g.mods, DefaultRootWindow(fCtrl));
        }
        if (fContext) {
            XRecordDisableContext(fCtrl, fContext);
            XRecordFreeContext(fCtrl, fContext);
        }
        XSync(fCtrl, False);
    }
    fGrabs.clear();
    if (fData)
        XCloseDisplay(fData);
    if (fCtrl)
        XCloseDisplay(fCtrl);
    fData = fCtrl = nullptr;
    if (fXcb)
        xcb_disconnect(fXcb);
    fXcb = nullptr;
    if (fCompose) xkb_compose_state_unref(fCompose);
    if (fComposeTable) xkb_compose_table_unref(fComposeTable);
    if (fState) xkb_state_unref(fState);
    if (fKeymap) xkb_keymap_unref(fKeymap);
    if (fXkbContext) xkb_context_unref(fXkbContext);
    fCompose = nullptr;
    fComposeTable = nullptr;
    fState = nullptr;
    fKeymap = nullptr;
    fXkbContext = nullptr;
}

void THookThread::applyGrabs(bool lifted)
{
    const Window root = DefaultRootWindow(fCtrl);
    for (const ActiveGrab& g : fGrabs) {
        if (g.button)
            XUngrabButton(fCtrl, g.code, g.mods, root);
        else
            XUngrabKey(fCtrl, int(g.code), g.mods, root);
    }
    fGrabs.clear();
    fLifted = lifted;
    // A grabbed key the user still holds keeps the whole keyboard grabbed until
    // its release; our own output must reach the focused window meanwhile. A
    // held-back key still frozen goes first, or the ungrab would drop it.
    if (lifted) {
        fCore.GiveHeldKeys();
        XUngrabKeyboard(fCtrl, CurrentTime);
        fPopupGrabHeld = false;
    }
    QSet<quint16> refused;
    if (!lifted) {
        WatchX11Errors();
        XSync(fCtrl, False);
        TakeLastX11Error();
        for (const THookGrab& g : fCore.WantedGrabs()) {
            const qsizetype first = fGrabs.size();
            const quint8 vk = quint8(g.code & 0xFF);
            const bool any = (g.code & AnyModifiers) == AnyModifiers;
            const unsigned mods = any ? unsigned(AnyModifier) : X11ModifierMask(g.code);
            if (vk == 1 || vk == 2 || vk == 4) {
                const unsigned button = vk == 1 ? 1 : vk == 2 ? 3 : 2;
                for (unsigned lock : kX11LockCombinations) {
                    XGrabButton(fCtrl, button, mods | lock, root, False,
                                ButtonPressMask | ButtonReleaseMask, GrabModeAsync, GrabModeAsync,
                                None, None);
                    fGrabs << ActiveGrab{true, button, mods | lock};
                    if (any)
                        break;
                }
            } else {
                QList<KeyCode> codes;
                if (const KeyCode kc = XKeysymToKeycode(fCtrl, KeysymFromVk(vk)))
                    codes << kc;
                if (vk == VK_RETURN)
                    if (const KeyCode kc = XKeysymToKeycode(fCtrl, XK_KP_Enter))
                        codes << kc;
                // A held-back key freezes the keyboard until the program decides:
                // the keys typed behind it wait in the server, in order.
                const int keyboardMode = g.hold && !any ? GrabModeSync : GrabModeAsync;
                for (KeyCode kc : codes) {
                    for (unsigned lock : kX11LockCombinations) {
                        XGrabKey(fCtrl, kc, mods | lock, root, False, GrabModeAsync, keyboardMode);
                        fGrabs << ActiveGrab{false, kc, mods | lock, keyboardMode == GrabModeSync};
                        if (any)
                            break;
                    }
                }
            }
            // A key another program holds cannot be caught: it stays that program's,
            // and the program is told which one.
            XSync(fCtrl, False);
            if (TakeLastX11Error() == BadAccess) {
                refused.insert(g.code);
                for (qsizetype i = first; i < fGrabs.size(); ++i) {
                    const ActiveGrab& a = fGrabs.at(i);
                    if (a.button)
                        XUngrabButton(fCtrl, a.code, a.mods, root);
                    else
                        XUngrabKey(fCtrl, int(a.code), a.mods, root);
                }
                fGrabs.resize(first);
            }
        }
    }
    XSync(fCtrl, False);
    TakeLastX11Error();
    if (!lifted)
        fCore.GrabsTaken(refused);
    if (!lifted && fPopupGrabWanted && !fPopupGrabHeld)
        fPopupGrabHeld = grabWholeKeyboard();
}

void THookThread::selectRawEvents()
{
    // Raw keys of the physical keyboards only, which the keyboard block floats.
    // The XTEST devices carry every synthesised key, the program's own output
    // included: a raw event for each of those would cost the server and this
    // thread time on every key we type.
    unsigned char keys[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(keys, XI_RawKeyPress);
    XISetMask(keys, XI_RawKeyRelease);
    unsigned char hierarchy[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(hierarchy, XI_HierarchyChanged);
    QList<XIEventMask> masks{XIEventMask{XIAllDevices, int(sizeof hierarchy), hierarchy}};
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(fCtrl, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo& d = devices[i];
        if ((d.use == XISlaveKeyboard || d.use == XIFloatingSlave) && !std::strstr(d.name, "XTEST"))
            masks << XIEventMask{d.deviceid, int(sizeof keys), keys};
    }
    if (devices)
        XIFreeDeviceInfo(devices);
    XISelectEvents(fCtrl, DefaultRootWindow(fCtrl), masks.data(), int(masks.size()));
}

void THookThread::reportKeysBeforeBlock()
{
    // A key the server handled before the keyboards were held back reached the
    // target, and the program must hear of it before the block's answer.
    // The server keeps recorded requests until it next writes to some client:
    // the round trip's reply makes it write the marker out as well.
    const quint64 wanted = ++fMarkersSent;
    XNoOp(fCtrl);
    XSync(fCtrl, False);
    pollfd data{ConnectionNumber(fData), POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMarkerPatienceMs);
    for (;;) {
        XRecordProcessReplies(fData);
        if (fMarkersSeen >= wanted)
            return;
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A lost connection stays readable: the main loop notices it.
        if (left.count() <= 0 || ::poll(&data, 1, int(left.count()) + 1) <= 0 || data.revents != POLLIN) {
            fCore.Log(18, kMarkerPatienceMs);
            return;
        }
    }
}

bool THookThread::KeysBeforeHold(QList<THookLateKey>& keys, int ms)
{
    keys.clear();
    quint64 ticket;
    {
        std::lock_guard lock(fMutex);
        ticket = ++fLateAsked;
    }
    // Read now, the count includes the hold the caller took.
    if (!Post(kKeysBeforeHold, TOwnInput::Instance().ServerHoldsTaken(), 0))
        return false;
    std::unique_lock lock(fMutex);
    if (!fCond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return fLateAnswered >= ticket || fFinished; })
        || fLateAnswered < ticket) {
        fLateGivenUp = std::max(fLateGivenUp, ticket);
        return false;
    }
    keys = fLateKeys;
    return fLateSure;
}

void THookThread::answerKeysBeforeHold(quint64 holds)
{
    // The server wrote the hold's recorded copy out, at the latest, with its
    // answer to the caller's round trip after it: every key before it is on
    // its way here, and no key of another client comes between it and the
    // caller's output.
    pollfd data{ConnectionNumber(fData), POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMarkerPatienceMs);
    bool seen = false;
    for (;;) {
        XRecordProcessReplies(fData);
        seen = fOutputHoldsSeen >= holds;
        if (seen)
            break;
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A lost connection stays readable: the main loop notices it.
        if (left.count() <= 0 || ::poll(&data, 1, int(left.count()) + 1) <= 0 || data.revents != POLLIN) {
            fCore.Log(19, kMarkerPatienceMs);
            break;
        }
    }
    bool wanted;
    {
        std::lock_guard lock(fMutex);
        wanted = fLateAnswered + 1 > fLateGivenUp;
    }
    QList<THookLateKey> keys;
    if (wanted)
        keys = fCore.TakeLateKeys();
    std::lock_guard lock(fMutex);
    fLateKeys = std::move(keys);
    fLateSure = seen;
    ++fLateAnswered;
    fCond.notify_all();
}

bool THookThread::grabWholeKeyboard()
{
    // Another client's grab (an open menu, a key held in a passive grab) may
    // end in a moment: a few short tries before the popup goes without.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (XGrabKeyboard(fCtrl, DefaultRootWindow(fCtrl), False, GrabModeAsync, GrabModeAsync, CurrentTime)
            == GrabSuccess) {
            XFlush(fCtrl);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    return false;
}

bool THookThread::setPopupGrab(bool on)
{
    fPopupGrabWanted = on;
    if (!on) {
        if (fPopupGrabHeld) {
            XUngrabKeyboard(fCtrl, CurrentTime);
            XFlush(fCtrl);
        }
        fPopupGrabHeld = false;
        return false;
    }
    // While our own output runs the grab waits for its end (applyGrabs takes it).
    if (fLifted)
        return true;
    if (!fPopupGrabHeld)
        fPopupGrabHeld = grabWholeKeyboard();
    // Refused now (another client holds the keyboard), the popup goes without:
    // a wish left standing would take the keyboard at the next restore of the
    // grabs and keep it, with keys reported as the target's.
    fPopupGrabWanted = fPopupGrabHeld;
    return fPopupGrabHeld;
}

bool THookThread::freezes(quint32 keycode, unsigned state) const
{
    // The server activates a passive grab only when no grab holds the keyboard
    // and the modifiers match exactly; pointer buttons in the state do not count.
    if (fLifted || fPopupGrabHeld)
        return false;
    const unsigned mods = state & 0xFF;
    for (const ActiveGrab& g : fGrabs)
        if (g.hold && !g.button && g.code == keycode && g.mods == mods)
            return true;
    return false;
}

void THookThread::endHold(bool give)
{
    // Given: the server delivers the press as if no grab had been there, with
    // the modifiers it was pressed with, then the keys queued behind it. Dropped:
    // ending the grab thaws the keyboard and the press stays ours.
    if (give)
        XAllowEvents(fCtrl, ReplayKeyboard, CurrentTime);
    else
        XUngrabKeyboard(fCtrl, CurrentTime);
    XFlush(fCtrl);
}

void THookThread::replay(const QList<quint32>& keycodes)
{
    // The grab is gone: the keys reach the focused window as the user typed them.
    for (quint32 keycode : keycodes) {
        XTestFakeKeyEvent(fCtrl, keycode, True, CurrentTime);
        XTestFakeKeyEvent(fCtrl, keycode, False, CurrentTime);
    }
    XFlush(fCtrl);
}

THookKeyEvent THookThread::translate(quint32 keycode, bool down)
{
    THookKeyEvent ev;
    ev.keycode = keycode;
    ev.down = down;
    // XRecord sees the server's autorepeat as further presses without releases;
    // each one types its character again, as a held key does everywhere.
    ev.repeat = down && fDown.contains(keycode);
    if (down)
        fDown.insert(keycode);
    else
        fDown.remove(keycode);
    if (!fState)
        return ev;
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(fState, keycode);
    const xkb_layout_index_t layout = xkb_state_key_get_layout(fState, keycode);
    const xkb_keysym_t* syms = nullptr;
    xkb_keysym_t base = XKB_KEY_NoSymbol;
    if (xkb_keymap_key_get_syms_by_level(fKeymap, keycode, layout == XKB_LAYOUT_INVALID ? 0 : layout,
                                         0, &syms) > 0)
        base = syms[0];
    // The keypad follows Num Lock; other keys are named by their plain symbol,
    // and keys of other scripts by their position, as Windows does.
    const bool keypad = base >= XK_KP_Space && base <= XK_KP_9;
    ev.vk = VkFromKeysym(keypad ? sym : base);
    if (ev.vk == 0)
        ev.vk = VkFromKeysym(sym);
    if (ev.vk == 0 && keycode >= 8)
        ev.vk = VkFromScanCode(quint16(keycode - 8));
    ev.extended = isExtendedKeysym(base);
    if (down) {
        QByteArray utf8;
        bool plain = true;
        if (fCompose && !ev.repeat && xkb_compose_state_feed(fCompose, sym) == XKB_COMPOSE_FEED_ACCEPTED) {
            switch (xkb_compose_state_get_status(fCompose)) {
            case XKB_COMPOSE_COMPOSING:
                plain = false;
                break;
            case XKB_COMPOSE_COMPOSED: {
                char buf[64];
                const int n = xkb_compose_state_get_utf8(fCompose, buf, sizeof buf);
                utf8 = QByteArray(buf, qMin(n, int(sizeof buf) - 1));
                xkb_compose_state_reset(fCompose);
                plain = false;
                break;
            }
            case XKB_COMPOSE_CANCELLED:
                xkb_compose_state_reset(fCompose);
                plain = false;
                break;
            case XKB_COMPOSE_NOTHING:
                break;
            }
        }
        if (plain) {
            char buf[64];
            const int n = xkb_state_key_get_utf8(fState, keycode, buf, sizeof buf);
            utf8 = QByteArray(buf, qMin(n, int(sizeof buf) - 1));
        }
        ev.text = QString::fromUtf8(utf8);
        // Backspace, Enter, Tab and Esc produce their control characters, as on Windows.
        if (ev.text.isEmpty()) {
            if (sym == XK_BackSpace) ev.text = QStringLiteral("\b");
            else if (sym == XK_Return || sym == XK_KP_Enter) ev.text = QStringLiteral("\r");
            // Shift+Tab is ISO_Left_Tab, which has no character of its own: a
            // held-back Tab without one would never be given back.
            else if (sym == XK_Tab || sym == XK_ISO_Left_Tab || sym == XK_KP_Tab) ev.text = QStringLiteral("\t");
        }
        if (ev.text == QLatin1String("\x7f")) // Delete is a key, not a character
            ev.text.clear();
    }
    if (!ev.repeat)
        xkb_state_update_key(fState, keycode, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    return ev;
}

void THookThread::onKeymapEvent(XEvent& ev)
{
    if (ev.type == MappingNotify) {
        XRefreshKeyboardMapping(&ev.xmapping);
        loadKeymap();
    } else if (ev.type == fXkbEvent) {
        const auto* xkbEv = reinterpret_cast<XkbAnyEvent*>(&ev);
        if (xkbEv->xkb_type == XkbStateNotify) {
            const auto* s = reinterpret_cast<XkbStateNotifyEvent*>(&ev);
            // Keep lock and group in step with the server (another client
            // may have switched them); pressed modifiers we follow ourselves.
            xkb_state_update_mask(fState, xkb_state_serialize_mods(fState, XKB_STATE_MODS_DEPRESSED),
                                  xkb_state_serialize_mods(fState, XKB_STATE_MODS_LATCHED),
                                  xkb_mod_mask_t(s->locked_mods), 0, 0, xkb_layout_index_t(s->locked_group));
        } else if (xkbEv->xkb_type == XkbNewKeyboardNotify) {
            // Each switch between a keyboard device and the XTEST one sends
            // this. Read under the output's hold of the server, the map would
            // wait for the hold's end, and hold the hook's answers to the
            // output with it: our own keys need no new map and the user's are
            // held back meanwhile, so it is read once the hold is over.
            fKeymapStale = true;
            reloadStaleKeymap();
        } else {
            loadKeymap();
        }
    }
}

void THookThread::takeKeymapNotices()
{
    // A keymap change reaches us on the control connection, the key that uses
    // it on the recording one: the notice was sent first but may not have
    // been read yet. Other events keep their place in the queue.
    XEvent ev;
    while (XCheckTypedEvent(fCtrl, MappingNotify, &ev) || (fXkbEvent != 0 && XCheckTypedEvent(fCtrl, fXkbEvent, &ev)))
        onKeymapEvent(ev);
}

void THookThread::rememberCaught(const XEvent& ev)
{
    // The popup's grab hands us every key: only the latest few can still be
    // waiting for their recorded copy.
    if (fCaught.size() >= 64)
        fCaught.pop_front();
    fCaught.emplace_back(ev.xkey.keycode, ev.xkey.time);
}

bool THookThread::pressCaught(quint32 keycode, Time time)
{
    // A grab that was taken, or taken back, a moment after the key reached the
    // server looks in place here but did not hold the key: the window has it.
    // A caught press comes to us as well, before the server's reply to a
    // request sent after it was recorded.
    const auto take = [&] {
        XEvent ev;
        while (XCheckTypedEvent(fCtrl, KeyPress, &ev))
            rememberCaught(ev);
        for (auto it = fCaught.begin(); it != fCaught.end(); ++it) {
            if (it->first == keycode && it->second == time) {
                fCaught.erase(fCaught.begin(), it + 1);
                return true;
            }
        }
        return false;
    };
    if (take())
        return true;
    XSync(fCtrl, False);
    return take();
}

void THookThread::onRecorded(int type, quint32 detail, Time time)
{
    if (type == KeyPress || type == KeyRelease) {
        takeKeymapNotices();
        const bool down = type == KeyPress;
        // The modifiers as the server matched grabs against them: before this
        // key changes them. The real modifiers are xkbcommon's first eight.
        const unsigned state = fState ? unsigned(xkb_state_serialize_mods(fState, XKB_STATE_MODS_EFFECTIVE)) : 0;
        THookKeyEvent ev = translate(detail, down);
        ev.own = TOwnInput::Instance().Claim(detail, down);
        // Keys behind a held one wait in the server, seen here before it hands
        // them on: such a key is frozen in its turn, as the grab says.
        ev.frozen = down && freezes(detail, state) && (fCore.HoldsPending() || pressCaught(detail, time));
        fCore.Key(ev);
        // The press of a grabbed key (a caught hotkey) grabs the whole keyboard
        // until its release: end that now, so that the next keys and the
        // program's output reach the focused window, not us. A held-back key
        // ends its grab when its hold ends; the popup's grab stays until the
        // popup gives the keyboard back. A hotkey that keeps the keyboard has
        // just made that grab its own (the core's OnPopupGrab): it outlives the
        // hotkey's release, and no key slips past it to the target.
        if (down && !ev.own && !ev.repeat && !ev.frozen && !fPopupGrabHeld) {
            for (const ActiveGrab& g : std::as_const(fGrabs)) {
                if (!g.button && !g.hold && g.code == detail) {
                    XUngrabKeyboard(fCtrl, CurrentTime);
                    XFlush(fCtrl);
                    break;
                }
            }
        }
        // A grab withholds the key but the server has already toggled the lock by
        // the time the release is seen: toggle it back, so that an ignored Caps
        // Lock changes nothing.
        if (ev.vk == VK_CAPITAL && !ev.own && !down && fCore.IgnoreCaps()) {
            XkbStateRec state;
            if (XkbGetState(fCtrl, XkbUseCoreKbd, &state) == Success) {
                XkbLockModifiers(fCtrl, XkbUseCoreKbd, LockMask,
                                 (state.locked_mods & LockMask) ? 0 : LockMask);
                XFlush(fCtrl);
            }
        }
    } else if (type == ButtonPress || type == ButtonRelease) {
        const int button = detail == 1 ? 1 : detail == 3 ? 2 : detail == 2 ? 4 : 0;
        if (button)
            fCore.Button(button, type == ButtonPress);
    }
}

void THookThread::onRaw(XIRawEvent* raw)
{
    // Floated keyboards make no core events, so RECORD misses them. Esc must
    // reach the program while the keyboard is blocked, to cancel an insertion;
    // every other key is given to the window when the block ends, and is seen
    // then.
    TKeyboardBlocker& blocker = TKeyboardBlocker::Instance();
    if (!blocker.FloatedDevices().contains(raw->sourceid) || !fState
        || xkb_state_key_get_one_sym(fState, xkb_keycode_t(raw->detail)) != XKB_KEY_Escape)
        return;
    const bool press = raw->evtype == XI_RawKeyPress;
    if (press) {
        // With nothing left to stop, it is the user's key for the window.
        fEscapeTaken = TOwnInput::Instance().OutputStoppable();
        if (!fEscapeTaken)
            return;
        blocker.EscapeTaken(blocker.FloatGeneration());
    } else if (!std::exchange(fEscapeTaken, false)) {
        return;
    }
    THookKeyEvent ev = translate(quint32(raw->detail), press);
    ev.text.clear();
    fCore.Key(ev);
}

bool THookThread::ownRequest(XID idBase) const
{
    // Every client's IDs lie above its base, and bases lie at least 2^18
    // apart (the server's limit of 2,048 clients); the connection's own IDs
    // are its first few.
    return idBase <= fContext && fContext - idBase < (XID(1) << 18);
}

void THookThread::recordCallback(XPointer self, XRecordInterceptData* data)
{
    auto* me = reinterpret_cast<THookThread*>(self);
    if (data->category == XRecordFromServer && data->data_len > 0) {
        const auto* ev = reinterpret_cast<const xEvent*>(data->data);
        me->onRecorded(ev->u.u.type & 0x7F, ev->u.u.detail, ev->u.keyButtonPointer.time);
    } else if (data->category == XRecordFromClient && data->data_len > 0 && data->data[0] == X_NoOperation
               && me->ownRequest(data->id_base)) {
        ++me->fMarkersSeen;
    } else if (data->category == XRecordFromClient && data->data_len > 0
               && (data->data[0] == X_GrabServer || data->data[0] == X_UngrabServer)
               && TOwnInput::Instance().IsOutputClient(quint32(data->id_base))) {
        const bool held = data->data[0] == X_GrabServer;
        if (held)
            ++me->fOutputHoldsSeen;
        me->fCore.OutputHold(held);
    }
    XRecordFreeData(data);
}

bool THookThread::processMessages()
{
    quint64 counter = 0;
    while (::read(fWakeFd, &counter, sizeof counter) > 0) {
    }
    for (;;) {
        std::tuple<quint32, quint64, qint64> m;
        {
            std::lock_guard lock(fMutex);
            if (fQueue.empty())
                return true;
            m = fQueue.front();
            fQueue.pop_front();
        }
        const auto [msg, wParam, lParam] = m;
        if (msg == kLiftGrabs) {
            liftGrabs();
            std::lock_guard lock(fMutex);
            ++fLiftsDone;
            fCond.notify_all();
            continue;
        }
        if (msg == kRestoreGrabs) {
            // While the keyboards are held back no key of the user's reaches a
            // grab: the grabs come back when the block ends, not between the
            // runs of one insertion.
            if (fHoldingBlock)
                continue;
            // The insertion's next run (its paste keys or text after the
            // Backspaces) would otherwise wait for every grab to be taken and
            // lifted again; the keyboard block keeps the user's keys meanwhile.
            const auto now = std::chrono::steady_clock::now();
            restoreSoon(wParam != 0 ? now + std::chrono::milliseconds(50) : now);
            continue;
        }
        if (msg == kWatchdog) {
            fHoldingBlock = false;
            fCore.BlockEndedExternally();
            if (fLifted)
                restoreSoon(std::chrono::steady_clock::now());
            continue;
        }
        if (msg == kLookAgain)
            continue; // the loop has looked at the restore before the messages
        if (msg == kKeysBeforeHold) {
            answerKeysBeforeHold(wParam);
            continue;
        }
        if (!fCore.ThreadMessage(msg, wParam, lParam))
            return false;
        if (std::exchange(fLiftAfterBlock, false) && fHoldingBlock)
            liftGrabs();
    }
}

void THookThread::run(std::shared_ptr<THookThread> self)
{
    fId = quint32(gettid());
    QString failure;
    bool ok = setUp(failure);
    // A keyboard an earlier run left floating would type nowhere, the hook's
    // own keys included.
    if (ok)
        TKeyboardBlocker::Instance().ReattachLeftFloating();
    bool composeRead = false;
    {
        std::unique_lock lock(fMutex);
        // Prepared early, the thread has time for the compose table before it is wanted.
        if (ok && !fGo) {
            lock.unlock();
            loadCompose();
            composeRead = true;
            lock.lock();
        }
        fCond.wait(lock, [this] { return fGo || fAbandoned; });
        if (!fGo) {
            lock.unlock();
            tearDown();
            return;
        }
    }
    ok = ok && startRecording(failure);
    fCore.OnGrabsChanged = [this] {
        if (!fLifted)
            applyGrabs(false);
    };
    fCore.OnPopupGrab = [this](bool on) { return setPopupGrab(on); };
    // While the grabs are off for our own output the hotkey reached the window:
    // nothing is held for it.
    fCore.OnHotkeyGrab = [this] { return !fLifted && setPopupGrab(true); };
    fCore.OnReplay = [this](const QList<quint32>& keycodes) { replay(keycodes); };
    fCore.OnHoldEnd = [this](bool give) { endHold(give); };
    fCore.OnBlock = [this](bool on) {
        if (on && !fHoldingBlock) {
            fHoldingBlock = TKeyboardBlocker::Instance().Acquire();
            reportKeysBeforeBlock();
            // No key of the held-back keyboards can reach a grab now: lifted
            // while the program hears of the block, the grabs are most often
            // off when the insertion's first output starts; output that comes
            // sooner asks for the lift and waits for it. A held-back key waits
            // for the program's answer, which lifting the grabs would pre-empt.
            fLiftAfterBlock = fHoldingBlock && !fCore.HoldsPending();
        } else if (!on && fHoldingBlock) {
            TKeyboardBlocker::Instance().ReleaseOne();
            fHoldingBlock = false;
            if (fLifted)
                restoreSoon(std::chrono::steady_clock::now());
        }
    };
    {
        std::lock_guard lock(fMutex);
        fSetupDone = true;
        fSetupOk = ok;
        fSetupFailure = failure;
        fRunning = ok;
        fCond.notify_all();
    }
    if (!ok) {
        tearDown();
        return;
    }
    std::weak_ptr<THookThread> weak = self;
    TOwnInput::Instance().SetOutputBracket([weak](bool begin, bool soon) {
        if (auto t = weak.lock())
            t->Bracket(begin, soon);
    });
    TKeyboardBlocker::Instance().SetOnWatchdog([weak] {
        if (auto t = weak.lock())
            t->Post(kWatchdog, 0, 0);
    });
    TOwnInput::Instance().SetHoldWake([weak] {
        if (auto t = weak.lock())
            t->Post(kLookAgain, 0, 0);
    });
    fCore.Ready();
    // The locale's compose table takes milliseconds to read: it is read once
    // the program goes on, before the first recorded key is looked at.
    if (!composeRead)
        loadCompose();

    bool failed = false;
    pollfd fds[3] = {{ConnectionNumber(fCtrl), POLLIN, 0},
                     {ConnectionNumber(fData), POLLIN, 0},
                     {fWakeFd, POLLIN, 0}};
    for (;;) {
        const int timeout = fRestorePending                                                          ? 5
                            : fCore.GiveBackPending() || fCore.HoldsPending() || fCore.HotkeyHoldPending() ? 20
                                                                                                         : 250;
        const int n = ::poll(fds, 3, timeout);
        if (n < 0 && errno != EINTR) {
            failed = true;
            break;
        }
        if ((fds[0].revents | fds[1].revents) & (POLLHUP | POLLERR)) {
            failed = true;
            break;
        }
        // Keymap changes first: a key of a just-borrowed keycode must be read with
        // the new map.
        while (XPending(fCtrl) > 0) {
            XEvent ev;
            XNextEvent(fCtrl, &ev);
            if (ev.type == GenericEvent && ev.xcookie.extension == fXiOpcode
                && XGetEventData(fCtrl, &ev.xcookie)) {
                bool added = false;
                if (ev.xcookie.evtype == XI_RawKeyPress || ev.xcookie.evtype == XI_RawKeyRelease)
                    onRaw(static_cast<XIRawEvent*>(ev.xcookie.data));
                else if (ev.xcookie.evtype == XI_HierarchyChanged)
                    added = static_cast<XIHierarchyEvent*>(ev.xcookie.data)->flags
                            & (XISlaveAdded | XIDeviceEnabled);
                XFreeEventData(fCtrl, &ev.xcookie);
                // A keyboard plugged in later is a physical one too.
                if (added)
                    selectRawEvents();
            } else if (ev.type == KeyPress) {
                rememberCaught(ev);
            } else {
                onKeymapEvent(ev);
            }
        }
        reloadStaleKeymap();
        XRecordProcessReplies(fData);
        fCore.Tick();
        restoreIfDue();
        if (X11DisplayLost(fCtrl) || X11DisplayLost(fData)) {
            failed = true;
            break;
        }
        if (fds[2].revents & POLLIN) {
            if (!processMessages())
                break;
            // A block that ended or a popup that wants the keyboard brings
            // the grabs back now, not after the next wait.
            restoreIfDue();
        }
    }
    {
        std::lock_guard lock(fMutex);
        fRunning = false;
        fQueue.clear();
    }
    tearDown();
    if (failed)
        fCore.Failed();
    {
        std::lock_guard lock(fMutex);
        fFinished = true;
        fCond.notify_all();
    }
    Q_UNUSED(self);
}

TX11KeyboardHook::TX11KeyboardHook() = default;

TX11KeyboardHook::~TX11KeyboardHook()
{
    std::shared_ptr<THookThread> thread;
    std::shared_ptr<THookThread> prepared;
    {
        std::lock_guard lock(fMutex);
        thread = fThread;
        prepared = std::exchange(fPrepared, nullptr);
    }
    if (prepared)
        prepared->Abandon();
    if (thread && thread->Post(WM_QUIT, 0, 0))
        thread->WaitFinished(2000);
}

void TX11KeyboardHook::Prepare()
{
    std::lock_guard lock(fMutex);
    if (fPrepared || fThread)
        return;
    auto thread = std::make_shared<THookThread>();
    if (thread->Prepare())
        fPrepared = thread;
}

quint32 TX11KeyboardHook::SetHook(THookPost post)
{
    std::shared_ptr<THookThread> thread;
    {
        std::lock_guard lock(fMutex);
        thread = std::exchange(fPrepared, nullptr);
    }
    if (!thread)
        thread = std::make_shared<THookThread>();
    QString failure;
    if (!thread->Start(std::move(post), failure)) {
        std::lock_guard lock(fMutex);
        fFailure = failure;
        return 0;
    }
    std::lock_guard lock(fMutex);
    fFailure.clear();
    fThread = thread;
    return thread->Id();
}

bool TX11KeyboardHook::PostThreadMessage(quint32 threadId, quint32 msg, quint64 wParam, qint64 lParam)
{
    std::shared_ptr<THookThread> thread;
    {
        std::lock_guard lock(fMutex);
        thread = fThread;
    }
    if (!thread || threadId == 0 || thread->Id() != threadId)
        return false;
    return thread->Post(msg, wParam, lParam);
}

bool TX11KeyboardHook::KeysBeforeHold(QList<THookLateKey>& keys, int milliseconds)
{
    std::shared_ptr<THookThread> thread;
    {
        std::lock_guard lock(fMutex);
        thread = fThread;
    }
    keys.clear();
    return thread && thread->KeysBeforeHold(keys, milliseconds);
}

QString TX11KeyboardHook::FailureReason() const
{
    std::lock_guard lock(fMutex);
    return fFailure;
}

bool TX11KeyboardHook::WaitFinished(int milliseconds)
{
    std::shared_ptr<THookThread> thread;
    {
        std::lock_guard lock(fMutex);
        thread = fThread;
    }
    return !thread || thread->WaitFinished(milliseconds);
}

} // namespace vdk
