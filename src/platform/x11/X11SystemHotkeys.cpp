#include "platform/x11/X11SystemHotkeys.h"

#include "core/VirtualKeys.h"
#include "platform/x11/X11Display.h"

#include <QSocketNotifier>
#include <X11/Xlib.h>

namespace vdk {
namespace {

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
    fNotifier.reset();
    if (!X11DisplayLost(fDpy))
        for (const Grab& g : fGrabs)
            grab(g, false);
    XCloseDisplay(fDpy);
}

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
        g.detail = vk == VK_LBUTTON ? 1 : vk == VK_RBUTTON ? 3 : 2;
        return true;
    }
    const Keysym keysym = KeysymFromVk(vk);
    g.detail = keysym ? XKeysymToKeycode(fDpy, keysym) : 0;
    return g.detail != 0;
}

bool TX11SystemHotkeys::HeldElsewhere(TExShortcut code)
{
    Grab g;
    if (!grabFor(code, g))
        return false;
    for (const Grab& own : fGrabs)
        if (own.code == code)
            return false;
    WatchX11Errors();
    XSync(fDpy, False);
    TakeLastX11Error();
    grab(g, true);
    XSync(fDpy, False);
    const bool refused = TakeLastX11Error() != 0;
    // Let go at once: the question must not take the key from anyone.
    grab(g, false);
    XSync(fDpy, False);
    TakeLastX11Error();
    dispatch();
    return refused;
}

bool TX11SystemHotkeys::RegisterShortcutHotkey(TExShortcut code)
{
    Grab g;
    if (!grabFor(code, g))
        return false;
    for (const Grab& other : fGrabs)
        if (other.code == code)
            return true;
    WatchX11Errors();
    TakeLastX11Error();
    grab(g, true);
    XSync(fDpy, False);
    // Another program holding the combination answers BadAccess.
    if (TakeLastX11Error() != 0) {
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
        bool button = false;
        unsigned detail = 0, state = 0;
        if (ev.type == MappingNotify) {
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
            if (g.button == button && g.detail == detail && g.mods == (state & kModifierMasks)) {
                if (OnHotkey)
                    OnHotkey(g.code);
                break;
            }
        }
    }
}

} // namespace vdk
