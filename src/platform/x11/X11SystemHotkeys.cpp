/*
 * Turns shortcuts into passive grabs on the root window and reports their presses through
 * OnHotkey. While the watch is on, raw XInput2 key events also reveal presses of combinations that
 * another client holds, found by trying to grab them. The socket notifier and the public calls
 * that talk to the server lead into dispatch(), which empties the event queue. Errors of grab
 * requests arrive later, so callers of grab() sync and then collect them.
 */
#include "platform/x11/X11SystemHotkeys.h"

#include "core/VirtualKeys.h"
#include "platform/x11/X11Display.h"

#include <QSocketNotifier>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace vdk {
namespace {

// Lock and pointer button bits are left out, so they don't count when a press is compared with a
// grab.
constexpr unsigned kModifierMasks = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

} // namespace

TX11SystemHotkeys::TX11SystemHotkeys(const QByteArray& displayName) : fDpy(OpenX11Display(displayName))
{
    if (!fDpy)
        return;
    fNotifier = std::make_unique<QSocketNotifier>(ConnectionNumber(fDpy), QSocketNotifier::Read);
    QObject::connect(fNotifier.get(), &QSocketNotifier::activated, fNotifier.get(), [this] { dispatch(); });
}

TX11SystemHotkeys::~TX11SystemHotkeys()
{
    if (!fDpy)
        return;
    // The notifier watches the connection's socket, so it has to go before XCloseDisplay closes
    // that descriptor.
    fNotifier.reset();
    if (!X11DisplayLost(fDpy))
        for (const Grab& g : fGrabs)
            grab(g, false);
    XCloseDisplay(fDpy);
}

// The server matches a grab's modifiers exactly, so one request goes out per lock combination;
// with a single one, Caps Lock would silence the shortcut. Nothing is synced here.
void TX11SystemHotkeys::grab(const Grab& g, bool on)
{
    const Window root = DefaultRootWindow(fDpy);
    for (unsigned lock : kX11LockCombinations) {
        if (g.button) {
            if (on)
                XGrabButton(fDpy, g.detail, g.mods | lock, root, False, ButtonPressMask, GrabModeAsync,
                            GrabModeAsync, None, None);
            else
                XUngrabButton(fDpy, g.detail, g.mods | lock, root);
        } else if (on) {
            XGrabKey(fDpy, int(g.detail), g.mods | lock, root, False, GrabModeAsync, GrabModeAsync);
        } else {
            XUngrabKey(fDpy, int(g.detail), g.mods | lock, root);
        }
    }
}

bool TX11SystemHotkeys::grabFor(TExShortcut code, Grab& g) const
{
    if (code == 0 || !fDpy || X11DisplayLost(fDpy))
        return false;
    const quint8 vk = quint8(code & 0xFF);
    g = Grab{code, vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON, 0, X11ModifierMask(code)};
    if (g.button) {
        // X numbers the buttons 1 left, 2 middle, 3 right.
        g.detail = vk == VK_LBUTTON ? 1 : vk == VK_RBUTTON ? 3 : 2;
        return true;
    }
    const Keysym keysym = KeysymFromVk(vk);
    // Keycode 0 means AnyKey in a grab request, so a key the layout lacks must be turned down here
    // rather than grabbed.
    g.detail = keysym ? XKeysymToKeycode(fDpy, keysym) : 0;
    return g.detail != 0;
}

bool TX11SystemHotkeys::HeldElsewhere(TExShortcut code)
{
    // probe() syncs, which can pull events into the queue, so they are dispatched afterwards. It
    // doesn't do so itself because rawKey() calls it from inside the dispatch loop.
    const bool held = probe(code);
    dispatch();
    return held;
}

bool TX11SystemHotkeys::probe(TExShortcut code)
{
    Grab g;
    if (!grabFor(code, g))
        return false;
    // Our own grab would not be refused, and the release below would drop it. This also keeps the
    // watch from reporting our own shortcuts as held elsewhere.
    for (const Grab& own : fGrabs)
        if (own.code == code)
            return false;
    WatchX11Errors();
    // Brings in errors of earlier requests and discards them, so that what is read after the grab
    // belongs to the grab.
    XSync(fDpy, False);
    TakeLastX11Error();
    grab(g, true);
    XSync(fDpy, False);
    const bool refused = TakeLastX11Error() != 0;
    // Let go at once: the question must not take the key from anyone.
    grab(g, false);
    XSync(fDpy, False);
    TakeLastX11Error();
    return refused;
}

bool TX11SystemHotkeys::RegisterShortcutHotkey(TExShortcut code)
{
    Grab g;
    if (!grabFor(code, g))
        return false;
    // A second registration succeeds without another entry, so one removal is enough to undo it.
    for (const Grab& other : fGrabs)
        if (other.code == code)
            return true;
    WatchX11Errors();
    TakeLastX11Error();
    grab(g, true);
    XSync(fDpy, False);
    // Another program holding the combination answers BadAccess.
    if (TakeLastX11Error() != 0) {
        // The refusal may concern just some of the lock combinations; those that were granted must
        // not stay grabbed.
        grab(g, false);
        XSync(fDpy, False);
        TakeLastX11Error();
        dispatch();
        return false;
    }
    fGrabs.append(g);
    dispatch();
    return true;
}

void TX11SystemHotkeys::UnregisterShortcutHotkey(TExShortcut code)
{
    if (!fDpy)
        return;
    for (qsizetype i = 0; i < fGrabs.size(); ++i) {
        if (fGrabs[i].code == code) {
            grab(fGrabs[i], false);
            fGrabs.removeAt(i);
            XSync(fDpy, False);
            TakeLastX11Error();
            break;
        }
    }
    dispatch();
}

void TX11SystemHotkeys::WatchPresses(bool on)
{
    if (!fDpy || X11DisplayLost(fDpy) || on == fWatching)
        return;
    if (fInputOpcode < 0) {
        // From XInput 2.1 on, raw events arrive even while another client has the key grabbed,
        // which the watch depends on.
        int event = 0, error = 0, major = 2, minor = 2;
        if (!XQueryExtension(fDpy, "XInputExtension", &fInputOpcode, &event, &error)
            || XIQueryVersion(fDpy, &major, &minor) != Success) {
            // XQueryExtension may already have filled in the opcode; setting it back lets a later
            // call try again.
            fInputOpcode = -1;
            return;
        }
    }
    // Left empty when switching off, which ends the selection.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) {
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
    }
    // Master devices only: with the slave devices included, one press would come in more than
    // once.
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(fDpy, DefaultRootWindow(fDpy), &mask, 1);
    XSync(fDpy, False);
    fWatching = on;
    // Modifiers held before the watch began are not known; they count from their next press.
    fHeldModifiers = 0;
    // After switching off, raw events still queued are dropped here because fWatching is already
    // false.
    dispatch();
}

TExShortcut TX11SystemHotkeys::rawKey(unsigned keycode, bool down)
{
    // Group 0, level 0 gives the key's unshifted symbol, so Shift+1 is looked up as 1 and not as
    // the shifted character.
    const quint8 vk = VkFromKeysym(XkbKeycodeToKeysym(fDpy, KeyCode(keycode), 0, 0));
    if (vk == 0)
        return 0;
    if (IsModifierVk(vk)) {
        // Releases count here as well as presses, or a modifier would seem held for good.
        UpdateShiftKeys(fHeldModifiers, vk, down);
        return 0;
    }
    if (!down)
        return 0;
    const TExShortcut code = ShiftKeysToHotkey(vk, fHeldModifiers);
    // A plain key typed into a field is ours to see; asking the server about
    // it would cost a round trip a key.
    if (code == vk && !(vk >= VK_F1 && vk <= VK_F24))
        return 0;
    // Events the question meets wait in the queue for the loop that called us.
    return probe(code) ? code : 0;
}

// Shortcuts are kept by virtual key but grabbed by keycode, so a new keyboard map can move them: a
// key going from keycode 52 to 29 is released on 52 and grabbed on 29. Buttons don't depend on the
// map.
void TX11SystemHotkeys::regrabKeys()
{
    for (Grab& g : fGrabs) {
        if (g.button)
            continue;
        const unsigned keycode = XKeysymToKeycode(fDpy, KeysymFromVk(quint8(g.code & 0xFF)));
        if (keycode == g.detail)
            continue;
        grab(g, false);
        g.detail = keycode;
        if (keycode != 0)
            grab(g, true);
    }
    XSync(fDpy, False);
    TakeLastX11Error();
}

void TX11SystemHotkeys::dispatch()
{
    if (!fDpy || X11DisplayLost(fDpy))
        return;
    // Events can wait in Xlib's queue after any call; the notifier only sees the socket.
    while (XPending(fDpy) > 0) {
        XEvent ev;
        XNextEvent(fDpy, &ev);
        if (ev.type == GenericEvent && ev.xcookie.extension == fInputOpcode && XGetEventData(fDpy, &ev.xcookie)) {
            const auto* raw = static_cast<const XIRawEvent*>(ev.xcookie.data);
            const bool key = ev.xcookie.evtype == XI_RawKeyPress || ev.xcookie.evtype == XI_RawKeyRelease;
            const unsigned keycode = key ? unsigned(raw->detail) : 0;
            const bool down = ev.xcookie.evtype == XI_RawKeyPress;
            // The keycode and direction are copied out first, as raw points into data that is
            // freed here.
            XFreeEventData(fDpy, &ev.xcookie);
            if (!key || !fWatching)
                continue;
            const TExShortcut held = rawKey(keycode, down);
            if (held != 0 && OnPressedHeldElsewhere)
                OnPressedHeldElsewhere(held);
            continue;
        }
        bool button = false;
        unsigned detail = 0, state = 0;
        if (ev.type == MappingNotify) {
            // Xlib's cached map must be refreshed before regrabKeys(), whose XKeysymToKeycode
            // lookups would otherwise give the old keycodes.
            XRefreshKeyboardMapping(&ev.xmapping);
            if (ev.xmapping.request == MappingKeyboard)
                regrabKeys();
            continue;
        }
        if (ev.type == KeyPress) {
            detail = ev.xkey.keycode;
            state = ev.xkey.state;
        } else if (ev.type == ButtonPress) {
            button = true;
            detail = ev.xbutton.button;
            state = ev.xbutton.state;
        } else {
            continue;
        }
        for (const Grab& g : fGrabs) {
            // Control with Caps Lock on arrives as state 6 (4 + 2) and is masked to 4, which
            // equals the mods of a Control shortcut.
            if (g.button == button && g.detail == detail && g.mods == (state & kModifierMasks)) {
                if (OnHotkey)
                    OnHotkey(g.code);
                // The callback may register or remove shortcuts and so change fGrabs; the loop
                // must not go on over the list after it.
                break;
            }
        }
    }
}

} // namespace vdk
