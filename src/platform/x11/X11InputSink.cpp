#include "platform/x11/X11InputSink.h"

#include "platform/OwnInput.h"
#include "platform/VirtualKeys.h"
#include "platform/x11/KeyboardBlocker.h"
#include "platform/x11/X11Display.h"

#include <QThread>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <xkbcommon/xkbcommon.h>

namespace vdk {

namespace {

unsigned long keysymForChar(char32_t ch)
{
    if ((ch >= 0x20 && ch <= 0x7e) || (ch >= 0xa0 && ch <= 0xff))
        return ch;
    return 0x01000000 | ch;
}

} // namespace

TX11InputSink::TX11InputSink(const QByteArray& display)
    : fDisplay(OpenX11Display(display))
{
    if (fDisplay)
        loadLayout();
}

TX11InputSink::~TX11InputSink()
{
    if (!fDisplay)
        return;
    RestoreSpareKeys();
    XCloseDisplay(fDisplay);
}

void TX11InputSink::loadLayout()
{
    fPlaces.clear();
    fSpare.clear();
    XkbDescPtr xkb = XkbGetMap(fDisplay, XkbAllClientInfoMask, XkbUseCoreKbd);
    if (!xkb)
        return;
    XkbStateRec state;
    XkbGetState(fDisplay, XkbUseCoreKbd, &state);
    for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc) {
        const int groups = XkbKeyNumGroups(xkb, kc);
        if (groups == 0 || fBorrowed.contains(quint8(kc))) {
            if (groups == 0 && kc > 8)
                fSpare << quint8(kc);
            continue;
        }
        const int group = state.group < groups ? state.group : 0;
        const int width = XkbKeyGroupWidth(xkb, kc, group);
        for (int level = 0; level < width && level < 4; ++level) {
            const KeySym ks = XkbKeySymEntry(xkb, kc, level, group);
            if (ks == NoSymbol)
                continue;
            if (ks == XK_Shift_L && !fShiftKey)
                fShiftKey = quint8(kc);
            if (ks == XK_ISO_Level3_Shift && !fLevel3Key)
                fLevel3Key = quint8(kc);
            const char32_t cp = xkb_keysym_to_utf32(xkb_keysym_t(ks));
            if (cp != 0 && !fPlaces.contains(cp))
                fPlaces.insert(cp, KeyPlace{quint8(kc), level});
        }
    }
    // Keep our borrowed keys usable as spares even if they still carry a symbol.
    for (auto it = fBorrowed.cbegin(); it != fBorrowed.cend(); ++it)
        if (!fSpare.contains(it.key()))
            fSpare << it.key();
    // A layout that fills every keycode lends its last one; its own symbols are
    // put back with the others.
    if (fSpare.isEmpty() && xkb->max_key_code > 8) {
        const quint8 last = quint8(xkb->max_key_code);
        int perCode = 0;
        KeySym* syms = XGetKeyboardMapping(fDisplay, last, 1, &perCode);
        if (syms) {
            fOriginal.insert(last, QList<unsigned long>(syms, syms + perCode));
            XFree(syms);
        }
        fSpare << last;
    }
    XkbFreeKeyboard(xkb, 0, True);
    fLayoutLoaded = std::chrono::steady_clock::now();
}

bool TX11InputSink::findPlace(char32_t ch, KeyPlace& place)
{
    // Layouts change (group switch, another program's remap): re-read now and then.
    if (std::chrono::steady_clock::now() - fLayoutLoaded > std::chrono::seconds(1))
        loadLayout();
    const auto it = fPlaces.constFind(ch);
    if (it == fPlaces.cend())
        return false;
    place = *it;
    // Levels past Shift need AltGr; a layout without it cannot reach them.
    return place.level < 2 || fLevel3Key != 0;
}

bool TX11InputSink::borrowSpare(unsigned long keysym, KeyPlace& place)
{
    if (fSpare.isEmpty())
        return false;
    for (auto it = fBorrowed.cbegin(); it != fBorrowed.cend(); ++it) {
        if (it.value() == keysym) {
            place = KeyPlace{it.key(), 0};
            return true;
        }
    }
    const quint8 kc = fSpare.at(fNextSpare++ % fSpare.size());
    // A keycode that already carried another borrowed character may still have
    // that key on its way: let the target read it with the old map first.
    if (fBorrowed.contains(kc)) {
        XSync(fDisplay, False);
        QThread::msleep(ulong(fSettle.count()));
    }
    // The same symbol on both levels, so that Shift and Caps Lock change nothing.
    KeySym syms[2] = {KeySym(keysym), KeySym(keysym)};
    XChangeKeyboardMapping(fDisplay, kc, 2, syms, 1);
    XSync(fDisplay, False);
    fBorrowed.insert(kc, keysym);
    // Clients read the new map when they see the mapping change; give them the
    // moment before the key arrives.
    QThread::msleep(ulong(fSettle.count()));
    place = KeyPlace{kc, 0};
    return true;
}

void TX11InputSink::RestoreSpareKeys()
{
    if (!fDisplay || fBorrowed.isEmpty())
        return;
    // The last borrowed keys may still be on their way to the target.
    XSync(fDisplay, False);
    QThread::msleep(ulong(fSettle.count()));
    for (auto it = fBorrowed.cbegin(); it != fBorrowed.cend(); ++it) {
        QList<KeySym> original;
        for (unsigned long ks : fOriginal.value(it.key()))
            original << KeySym(ks);
        if (original.isEmpty())
            original << NoSymbol;
        XChangeKeyboardMapping(fDisplay, it.key(), int(original.size()), original.data(), 1);
    }
    XSync(fDisplay, False);
    fBorrowed.clear();
}

void TX11InputSink::fakeKey(quint8 keycode, bool down, bool own)
{
    if (own)
        TOwnInput::Instance().Expect(keycode, down);
    XTestFakeKeyEvent(fDisplay, keycode, down ? True : False, CurrentTime);
}

bool TX11InputSink::isKeyDown(quint8 keycode)
{
    char keys[32];
    XQueryKeymap(fDisplay, keys);
    return keys[keycode / 8] & (1 << (keycode % 8));
}

bool TX11InputSink::KeyEvent(quint8 vk, bool down, bool extended, quint32 extraInfo)
{
    if (!fDisplay)
        return false;
    Keysym ks = KeysymFromVk(vk);
    // The right-hand modifiers are the extended forms of the generic ones.
    if (extended) {
        if (vk == VK_SHIFT || vk == VK_RSHIFT) ks = XK_Shift_R;
        else if (vk == VK_CONTROL || vk == VK_RCONTROL) ks = XK_Control_R;
        else if (vk == VK_RETURN) ks = XK_KP_Enter;
    }
    if (ks == 0)
        return false;
    KeyCode kc = XKeysymToKeycode(fDisplay, ks);
    if (kc == 0 && vk == VK_RMENU)
        kc = XKeysymToKeycode(fDisplay, XK_ISO_Level3_Shift);
    if (kc == 0 && extended && vk == VK_RETURN)
        kc = XKeysymToKeycode(fDisplay, XK_Return);
    if (kc == 0)
        return false;
    // Releasing a modifier that is not held would only confuse applications.
    if (!down && IsModifierVk(vk) && !isKeyDown(kc))
        return true;
    fakeKey(kc, down, extraInfo == SyntheticInputMarker);
    return true;
}

bool TX11InputSink::UnicodeChar(char32_t ch, quint32 extraInfo)
{
    if (!fDisplay)
        return false;
    const bool own = extraInfo == SyntheticInputMarker;
    KeyPlace place;
    if (!findPlace(ch, place) && !borrowSpare(keysymForChar(ch), place))
        return false;
    bool shift = place.level & 1;
    const bool level3 = place.level & 2;
    // Caps Lock flips letters; Shift flips them back.
    XkbStateRec state;
    XkbGetState(fDisplay, XkbUseCoreKbd, &state);
    if (!fBorrowed.contains(place.keycode) && (state.locked_mods & LockMask)) {
        KeySym lower = 0, upper = 0;
        XConvertCase(keysymForChar(ch), &lower, &upper);
        if (lower != upper)
            shift = !shift;
    }
    // Modifiers the user or an earlier event left down would change the character.
    const bool shiftHeld = state.base_mods & ShiftMask;
    if (shift && !shiftHeld && fShiftKey)
        fakeKey(fShiftKey, true, own);
    if (level3 && fLevel3Key)
        fakeKey(fLevel3Key, true, own);
    fakeKey(place.keycode, true, own);
    fakeKey(place.keycode, false, own);
    if (level3 && fLevel3Key)
        fakeKey(fLevel3Key, false, own);
    if (shift && !shiftHeld && fShiftKey)
        fakeKey(fShiftKey, false, own);
    return true;
}

bool TX11InputSink::MouseButton(int button, bool down)
{
    if (!fDisplay)
        return false;
    const unsigned xButton = button == 1 ? 1 : button == 2 ? 3 : button == 4 ? 2 : 0;
    if (xButton == 0)
        return false;
    return XTestFakeButtonEvent(fDisplay, xButton, down ? True : False, CurrentTime);
}

bool TX11InputSink::MoveMouse(int x, int y, bool relative)
{
    if (!fDisplay)
        return false;
    // XTest moves are not accelerated, so the pointer settings need no juggling.
    const bool ok = relative ? XTestFakeRelativeMotionEvent(fDisplay, x, y, CurrentTime)
                             : XTestFakeMotionEvent(fDisplay, -1, x, y, CurrentTime);
    XSync(fDisplay, False);
    return ok;
}

quint8 TX11InputSink::ShiftState()
{
    if (!fDisplay)
        return 0;
    XkbStateRec state;
    XkbGetState(fDisplay, XkbUseCoreKbd, &state);
    quint8 result = 0;
    if (state.base_mods & ShiftMask) result |= ssShift;
    if (state.base_mods & ControlMask) result |= ssCtrl;
    if (state.base_mods & Mod1Mask) result |= ssAlt;
    if (state.base_mods & Mod4Mask) result |= ssWin;
    if (state.locked_mods & LockMask) result |= ssCaps;
    return result;
}

bool TX11InputSink::BlockInput(bool on)
{
    if (on)
        return TKeyboardBlocker::Instance().Acquire();
    TKeyboardBlocker::Instance().ReleaseOne();
    return true;
}

bool TX11InputSink::PostCharToWindow(quint64 window, char32_t ch)
{
    if (!fDisplay || window == 0)
        return false;
    KeyPlace place;
    if (ch == '\r' || ch == '\t' || ch == 8) {
        const KeySym ks = ch == '\r' ? XK_Return : ch == '\t' ? XK_Tab : XK_BackSpace;
        place.keycode = quint8(XKeysymToKeycode(fDisplay, ks));
    } else if (!findPlace(ch, place) && !borrowSpare(keysymForChar(ch), place)) {
        return false;
    }
    XKeyEvent ev{};
    ev.display = fDisplay;
    ev.window = Window(window);
    ev.root = DefaultRootWindow(fDisplay);
    ev.subwindow = None;
    ev.time = CurrentTime;
    ev.same_screen = True;
    ev.keycode = place.keycode;
    ev.state = ((place.level & 1) ? ShiftMask : 0) | ((place.level & 2) ? Mod5Mask : 0);
    ev.type = KeyPress;
    Status ok = XSendEvent(fDisplay, Window(window), True, KeyPressMask, reinterpret_cast<XEvent*>(&ev));
    ev.type = KeyRelease;
    ok = ok && XSendEvent(fDisplay, Window(window), True, KeyReleaseMask, reinterpret_cast<XEvent*>(&ev));
    return ok;
}

void TX11InputSink::Flush()
{
    if (fDisplay)
        XSync(fDisplay, False);
}

QPoint TX11InputSink::PointerPos()
{
    if (!fDisplay)
        return {};
    Window root, child;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(fDisplay, DefaultRootWindow(fDisplay), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return {rx, ry};
}

} // namespace vdk
