#include "platform/x11/X11InputSink.h"

#include "core/VirtualKeys.h"
#include "platform/OwnInput.h"
#include "platform/x11/KeyboardBlocker.h"
#include "platform/x11/SyntheticKeyGuard.h"
#include "platform/x11/X11Display.h"

#include <QSet>
#include <QThread>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XTest.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>

namespace vdk {

namespace {

// Spare keycodes wanted before a full layout is asked to lend some.
constexpr qsizetype kLentPool = 8;

unsigned long keysymForChar(char32_t ch)
{
    if ((ch >= 0x20 && ch <= 0x7e) || (ch >= 0xa0 && ch <= 0xff))
        return ch;
    return 0x01000000 | ch;
}

// The lower- and upper-case forms of a keysym (the same twice when it has no case).
std::pair<KeySym, KeySym> casePair(unsigned long keysym)
{
    KeySym lower = 0, upper = 0;
    XConvertCase(KeySym(keysym), &lower, &upper);
    if (lower == 0 || upper == 0)
        return {KeySym(keysym), KeySym(keysym)};
    return {lower, upper};
}

} // namespace

TX11InputSink::TX11InputSink(const QByteArray& display)
    : fDisplay(OpenX11Display(display))
{
    if (!fDisplay)
        return;
    // Keys this sink holds down must not stay held if the process is killed.
    StartSyntheticKeyGuard();
    // The hook tells this connection's holds of the server from other clients' requests.
    fOutputId = quint32(XAllocID(fDisplay));
    int error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (XkbQueryExtension(fDisplay, nullptr, &fXkbEvent, &error, &major, &minor)) {
        XkbSelectEvents(fDisplay, XkbUseCoreKbd, XkbMapNotifyMask | XkbNewKeyboardNotifyMask,
                        XkbMapNotifyMask | XkbNewKeyboardNotifyMask);
        // Lock and group changes come as events, read when a run begins, so that
        // a run costs no round trip for them.
        XkbSelectEventDetails(fDisplay, XkbUseCoreKbd, XkbStateNotify, XkbModifierLockMask | XkbGroupStateMask,
                              XkbModifierLockMask | XkbGroupStateMask);
    } else {
        fXkbEvent = -1;
    }
    loadLayout();
}

TX11InputSink::~TX11InputSink()
{
    if (!fDisplay)
        return;
    HoldOtherClients(std::chrono::milliseconds(0));
    TOwnInput::Instance().ForgetOutputClient(fOutputId);
    if (fHoldWatch.joinable()) {
        {
            std::lock_guard lock(fHoldMutex);
            fHoldWatchStop = true;
        }
        fHoldWake.notify_all();
        fHoldWatch.join();
    }
    RestoreSpareKeys();
    XCloseDisplay(fDisplay);
}

void TX11InputSink::loadLayout()
{
    fPlaces.clear();
    fCodes.clear();
    fSpare.clear();
    fLayoutStale = false;
    XkbDescPtr xkb = XkbGetMap(fDisplay, XkbAllClientInfoMask, XkbUseCoreKbd);
    if (!xkb)
        return;
    XkbStateRec state;
    XkbGetState(fDisplay, XkbUseCoreKbd, &state);
    fGroup = state.group;
    fCapsLocked = state.locked_mods & LockMask;
    for (auto& codes : fModifierCodes)
        codes.reset();
    if (XModifierKeymap* mods = XGetModifierMapping(fDisplay)) {
        for (int m = 0; m < 8; ++m)
            for (int i = 0; i < mods->max_keypermod; ++i)
                if (const KeyCode kc = mods->modifiermap[m * mods->max_keypermod + i])
                    fModifierCodes[m].set(kc);
        XFreeModifiermap(mods);
    }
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
            if (level < 2 && !fCodes.contains(ks))
                fCodes.insert(ks, quint8(kc));
            const char32_t cp = xkb_keysym_to_utf32(xkb_keysym_t(ks));
            if (cp != 0 && !fPlaces.contains(cp))
                fPlaces.insert(cp, KeyPlace{quint8(kc), level});
        }
    }
    // Keep our borrowed keys usable as spares: they carry our symbols.
    for (auto it = fBorrowed.cbegin(); it != fBorrowed.cend(); ++it)
        if (!fSpare.contains(it.key()))
            fSpare << it.key();
    // A layout that fills every keycode lends a few of its last ones that type
    // no character and are no modifier; their own symbols are put back with the
    // others. Several, so that a run of new characters never has to remap a key
    // whose press the target may not have read yet.
    if (fSpare.size() < kLentPool && xkb->max_key_code > 8) {
        XModifierKeymap* mods = XGetModifierMapping(fDisplay);
        const auto isModifier = [mods](int kc) {
            if (!mods)
                return true;
            for (int i = 0; i < 8 * mods->max_keypermod; ++i)
                if (mods->modifiermap[i] == kc)
                    return true;
            return false;
        };
        for (int kc = xkb->max_key_code; kc > 8 && kc >= xkb->min_key_code && fSpare.size() < kLentPool; --kc) {
            if (fSpare.contains(quint8(kc)) || fBorrowed.contains(quint8(kc)) || isModifier(kc)
                || kc == fShiftKey || kc == fLevel3Key)
                continue;
            bool typesCharacter = false;
            const int groups = XkbKeyNumGroups(xkb, kc);
            for (int g = 0; g < groups && !typesCharacter; ++g)
                for (int level = 0; level < XkbKeyGroupWidth(xkb, kc, g); ++level)
                    typesCharacter = typesCharacter
                                     || xkb_keysym_to_utf32(xkb_keysym_t(XkbKeySymEntry(xkb, kc, level, g))) != 0;
            if (typesCharacter)
                continue;
            int perCode = 0;
            KeySym* syms = XGetKeyboardMapping(fDisplay, KeyCode(kc), 1, &perCode);
            if (syms) {
                fOriginal.insert(quint8(kc), QList<unsigned long>(syms, syms + perCode));
                XFree(syms);
            }
            fSpare << quint8(kc);
        }
        if (mods)
            XFreeModifiermap(mods);
    }
    std::sort(fSpare.begin(), fSpare.end());
    XkbFreeKeyboard(xkb, 0, True);
}

void TX11InputSink::takeEvents()
{
    // A change is ours when every key it touches is one of our spares.
    const auto ours = [this](int first, int count) {
        for (int kc = first; kc < first + count; ++kc)
            if (kc < 0 || kc > 255 || !fSpare.contains(quint8(kc)))
                return false;
        return true;
    };
    while (XPending(fDisplay) > 0) {
        XEvent ev;
        XNextEvent(fDisplay, &ev);
        if (ev.type == MappingNotify) {
            if (ev.xmapping.request != MappingKeyboard || !ours(ev.xmapping.first_keycode, ev.xmapping.count))
                fLayoutStale = true;
            XRefreshKeyboardMapping(&ev.xmapping);
        } else if (fXkbEvent >= 0 && ev.type == fXkbEvent) {
            const auto* any = reinterpret_cast<const XkbAnyEvent*>(&ev);
            if (any->xkb_type == XkbMapNotify) {
                const auto* m = reinterpret_cast<const XkbMapNotifyEvent*>(&ev);
                if (m->num_types > 0 || !ours(m->first_key_sym, m->num_key_syms)
                    || !ours(m->first_key_act, m->num_key_acts)
                    || !ours(m->first_key_behavior, m->num_key_behaviors)
                    || !ours(m->first_key_explicit, m->num_key_explicit)
                    || !ours(m->first_modmap_key, m->num_modmap_keys)
                    || !ours(m->first_vmodmap_key, m->num_vmodmap_keys))
                    fLayoutStale = true;
            } else if (any->xkb_type == XkbNewKeyboardNotify) {
                fLayoutStale = true;
            } else if (any->xkb_type == XkbStateNotify) {
                const auto* st = reinterpret_cast<const XkbStateNotifyEvent*>(&ev);
                fCapsLocked = st->locked_mods & LockMask;
                if (st->group != fGroup)
                    fLayoutStale = true;
            }
        }
    }
}

void TX11InputSink::readHeldKeys()
{
    const quint64 generation = TKeyboardBlocker::Instance().FloatGeneration();
    if (generation == 0 || generation != fHeldGeneration) {
        char keys[32];
        if (!TKeyboardBlocker::Instance().KeysAtFloat(generation, keys))
            XQueryKeymap(fDisplay, keys);
        fHeldKeys.reset();
        for (int kc = 0; kc < 256; ++kc)
            if ((keys[kc / 8] & (1 << (kc % 8))) && !fOwnDown.test(size_t(kc)))
                fHeldKeys.set(size_t(kc));
        fHeldGeneration = generation;
    }
    fShiftHeld = (fHeldKeys & fModifierCodes[ShiftMapIndex]).any();
}

quint8 TX11InputSink::codeForKeysym(unsigned long keysym)
{
    const auto it = fCodes.constFind(keysym);
    if (it != fCodes.cend())
        return *it;
    return quint8(XKeysymToKeycode(fDisplay, KeySym(keysym)));
}

quint8 TX11InputSink::borrowedFor(unsigned long keysym) const
{
    const unsigned long lower = casePair(keysym).first;
    for (auto it = fBorrowed.cbegin(); it != fBorrowed.cend(); ++it)
        if (it.value() == lower)
            return it.key();
    return 0;
}

bool TX11InputSink::mapSpares(const QList<unsigned long>& keysyms)
{
    if (fSpare.isEmpty())
        return false;
    QList<quint8> taken; // keycodes given a new symbol by this call
    QHash<quint8, unsigned long> assigned;
    for (unsigned long keysym : keysyms) {
        const unsigned long lower = casePair(keysym).first;
        if (borrowedFor(lower) != 0 && !taken.contains(borrowedFor(lower)))
            continue;
        bool known = false;
        for (auto it = assigned.cbegin(); it != assigned.cend(); ++it)
            known = known || it.value() == lower;
        if (known)
            continue;
        // A keycode never lent, else the one whose last key went out longest ago.
        quint8 pick = 0;
        quint64 oldest = ~quint64(0);
        for (quint8 kc : std::as_const(fSpare)) {
            if (taken.contains(kc))
                continue;
            if (!fBorrowed.contains(kc)) {
                pick = kc;
                break;
            }
            const quint64 used = fLastUsed.value(kc, 0);
            if (used < oldest) {
                oldest = used;
                pick = kc;
            }
        }
        if (pick == 0)
            break; // more new characters than spare keys: the rest waits for a later call
        if (fBorrowed.contains(pick) && fLastUsed.value(pick, 0) == fRun) {
            // Every spare carries a character of this very run: the keys sent on
            // this one must be read with its old map before it changes, which
            // the target can only ask for while the server serves it too.
            std::chrono::milliseconds heldFor{0};
            if (HoldingOtherClients()) {
                std::lock_guard lock(fHoldMutex);
                heldFor = std::chrono::duration_cast<std::chrono::milliseconds>(fHoldDeadline
                                                                                - std::chrono::steady_clock::now());
            }
            if (heldFor.count() > 0)
                HoldOtherClients(std::chrono::milliseconds(0));
            XSync(fDisplay, False);
            QThread::msleep(ulong(fSettle.count()));
            if (heldFor.count() > 0)
                HoldOtherClients(heldFor);
        }
        taken << pick;
        assigned.insert(pick, lower);
        fBorrowed.insert(pick, lower);
        NoteBorrowedKeycode(pick);
    }
    if (taken.isEmpty())
        return false;
    // One request per run of neighbouring keycodes: every request makes each
    // client read the keyboard map again.
    std::sort(taken.begin(), taken.end());
    for (qsizetype i = 0; i < taken.size();) {
        qsizetype j = i + 1;
        while (j < taken.size() && taken[j] == taken[j - 1] + 1)
            ++j;
        QList<KeySym> syms;
        for (qsizetype k = i; k < j; ++k) {
            // Both cases on a letter, so that Shift and Caps Lock work as on any
            // letter key; the same symbol twice on anything else.
            const auto [lower, upper] = casePair(assigned.value(taken[k]));
            syms << lower << upper;
        }
        changeMapping(taken[i], 2, syms.data(), int(j - i));
        ++fRemaps;
        i = j;
    }
    return true;
}

bool TX11InputSink::placeFor(char32_t ch, KeyPlace& place)
{
    const auto it = fPlaces.constFind(ch);
    // Levels past Shift need AltGr; a layout without it cannot reach them. A key
    // the user still holds would not give a fresh press.
    if (it != fPlaces.cend() && (it->level < 2 || fLevel3Key != 0) && !heldByUser(it->keycode)) {
        place = *it;
        return true;
    }
    const unsigned long keysym = keysymForChar(ch);
    quint8 kc = borrowedFor(keysym);
    if (kc == 0 && mapSpares({keysym}))
        kc = borrowedFor(keysym);
    if (kc == 0)
        return false;
    const auto [lower, upper] = casePair(keysym);
    place = KeyPlace{kc, (lower != upper && KeySym(keysym) == upper) ? 1 : 0};
    return true;
}

void TX11InputSink::BeginRun(QStringView upcoming)
{
    if (!fDisplay)
        return;
    if (fRunDepth++ == 0) {
        ++fRun;
        fSentInRun = false;
        takeEvents();
        if (fLayoutStale)
            loadLayout();
        readHeldKeys();
        fUserDown = fHeldKeys;
    }
    // Everything the text needs from spare keys is mapped before its first key.
    QList<unsigned long> needed;
    const QList<uint> points = upcoming.toUcs4();
    for (uint cp : points) {
        unsigned long keysym = 0;
        if (cp == '\r' || cp == '\n' || cp == '\t' || cp == 8) {
            keysym = cp == '\t' ? XK_Tab : cp == 8 ? XK_BackSpace : XK_Return;
            if (!heldByUser(codeForKeysym(keysym)))
                continue;
        } else if (cp < 0x20) {
            continue;
        } else {
            const auto it = fPlaces.constFind(char32_t(cp));
            if (it != fPlaces.cend() && (it->level < 2 || fLevel3Key != 0) && !heldByUser(it->keycode))
                continue;
            keysym = keysymForChar(char32_t(cp));
        }
        if (borrowedFor(keysym) == 0 && !needed.contains(casePair(keysym).first))
            needed << casePair(keysym).first;
    }
    if (!needed.isEmpty())
        mapSpares(needed);
}

void TX11InputSink::EndRun(bool wait)
{
    if (!fDisplay || fRunDepth == 0)
        return;
    if (--fRunDepth == 0) {
        // A run that sent nothing (releases of keys nobody held) has nothing to wait for.
        if (fSentInRun && wait) {
            XSync(fDisplay, False);
            fUnsettled = false;
        } else {
            XFlush(fDisplay);
            fUnsettled = fUnsettled || fSentInRun;
        }
        fUserDown.reset();
    }
}

void TX11InputSink::Settle()
{
    if (fUnsettled)
        Flush();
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
        changeMapping(it.key(), int(original.size()), original.data(), 1);
    }
    XSync(fDisplay, False);
    fBorrowed.clear();
    NoteBorrowedKeycodesRestored();
    fLastUsed.clear();
}

void TX11InputSink::changeMapping(quint8 first, int perCode, unsigned long* keysyms, int count)
{
    XChangeKeyboardMapping(fDisplay, first, perCode, keysyms, count);
    // A change reaches the keyboards attached to the master, not those a block
    // floated. On its first key once attached again, a floated keyboard gives
    // the master its own map: without the change, a target reading the map
    // then would find nothing on the spare keycode it is about to get.
    for (int id : TKeyboardBlocker::Instance().FloatedDevices()) {
        XDevice device{}; // the request names the device by id only
        device.device_id = XID(id);
        XChangeDeviceKeyMapping(fDisplay, &device, first, perCode, keysyms, count);
    }
}

void TX11InputSink::fakeKey(quint8 keycode, bool down, bool own)
{
    if (own)
        TOwnInput::Instance().Expect(keycode, down);
    XTestFakeKeyEvent(fDisplay, keycode, down ? True : False, CurrentTime);
    fSentInRun = true;
    fOwnDown.set(keycode, down);
    if (fBorrowed.contains(keycode))
        fLastUsed.insert(keycode, fRun);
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
    quint8 kc = codeForKeysym(ks);
    if (kc == 0 && vk == VK_RMENU)
        kc = codeForKeysym(XK_ISO_Level3_Shift);
    if (kc == 0 && extended && vk == VK_RETURN)
        kc = codeForKeysym(XK_Return);
    if (kc == 0)
        return false;
    const bool inRun = fRunDepth > 0;
    if (!down) {
        // The release goes where the press went.
        const auto it = fPressedAs.constFind(vk);
        if (it != fPressedAs.cend()) {
            kc = *it;
            fPressedAs.erase(it);
        }
        // Releasing a modifier that is not held would only confuse applications.
        if (IsModifierVk(vk)) {
            bool held = fOwnDown.test(kc);
            if (!held && inRun) {
                held = fUserDown.test(kc);
            } else if (!held) {
                char keys[32];
                XQueryKeymap(fDisplay, keys);
                held = keys[kc / 8] & (1 << (kc % 8));
            }
            if (!held)
                return true;
            fUserDown.reset(kc);
            fHeldKeys.reset(kc);
        }
    } else if (inRun && !IsModifierVk(vk) && heldByUser(kc)) {
        // The user still holds this key (the trigger, a withheld Enter): a second
        // press of it would be taken as a repeat or lost. A spare key carries it.
        quint8 spare = borrowedFor(ks);
        if (spare == 0 && mapSpares({ks}))
            spare = borrowedFor(ks);
        if (spare != 0)
            kc = spare;
    }
    if (down)
        fPressedAs.insert(vk, kc);
    if (down && vk == VK_CAPITAL)
        fCapsLocked = !fCapsLocked;
    fakeKey(kc, down, extraInfo == SyntheticInputMarker);
    return true;
}

bool TX11InputSink::PasteChord(quint32 extraInfo)
{
    if (!fDisplay)
        return false;
    // The V goes out on a spare keycode that carries v: the user's V key may
    // be down or go down meanwhile, and a press of a key already down is a
    // repeat to the server, or the user's press one of ours.
    quint8 v = borrowedFor(XK_v);
    if (v == 0 && mapSpares({XK_v}))
        v = borrowedFor(XK_v);
    if (v == 0)
        v = codeForKeysym(XK_v);
    if (v == 0 || !KeyEvent(VK_CONTROL, true, false, extraInfo))
        return false;
    const bool own = extraInfo == SyntheticInputMarker;
    fakeKey(v, true, own);
    fakeKey(v, false, own);
    return KeyEvent(VK_CONTROL, false, false, extraInfo);
}

bool TX11InputSink::UnicodeChar(char32_t ch, quint32 extraInfo)
{
    if (!fDisplay)
        return false;
    const bool own = extraInfo == SyntheticInputMarker;
    if (fRunDepth == 0) {
        takeEvents();
        if (fLayoutStale)
            loadLayout();
        readHeldKeys();
    }
    if (!fHeldReadInHold)
        readHeldKeysInHold();
    KeyPlace place;
    if (!placeFor(ch, place))
        return false;
    bool shift = place.level & 1;
    const bool level3 = place.level & 2;
    // Caps Lock flips letters; Shift flips them back. Borrowed keys carry both
    // cases like any letter key, so the same holds for them.
    if (fCapsLocked) {
        const auto [lower, upper] = casePair(keysymForChar(ch));
        if (lower != upper)
            shift = !shift;
    }
    // A Shift already down (the user's, or one of a macro's chord) stays as it is.
    const bool shiftHeld = fShiftHeld || (fOwnDown & fModifierCodes[ShiftMapIndex]).any();
    const bool pressShift = shift && !shiftHeld && fShiftKey;
    if (pressShift)
        fakeKey(fShiftKey, true, own);
    if (level3 && fLevel3Key)
        fakeKey(fLevel3Key, true, own);
    fakeKey(place.keycode, true, own);
    fakeKey(place.keycode, false, own);
    if (level3 && fLevel3Key)
        fakeKey(fLevel3Key, false, own);
    if (pressShift)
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
    fSentInRun = true;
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
    // Under a keyboard block the keys held are known without a round trip.
    if (fRunDepth == 0 && TKeyboardBlocker::Instance().FloatGeneration() != 0) {
        takeEvents();
        if (fLayoutStale)
            loadLayout();
        readHeldKeys();
    }
    if (fHeldGeneration != 0 && fHeldGeneration == TKeyboardBlocker::Instance().FloatGeneration()) {
        const std::bitset<256> down = fHeldKeys | fOwnDown;
        quint8 result = fCapsLocked ? ssCaps : 0;
        const std::pair<int, quint8> bits[] = {
            {ShiftMapIndex, ssShift}, {ControlMapIndex, ssCtrl}, {Mod1MapIndex, ssAlt}, {Mod4MapIndex, ssWin}};
        for (const auto& [index, bit] : bits)
            if ((down & fModifierCodes[index]).any())
                result |= bit;
        return result;
    }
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

int TX11InputSink::NumLockState()
{
    if (!fDisplay)
        return -1;
    // Num Lock is whichever real modifier the keymap gives its key, most often Mod2.
    const unsigned mask = XkbKeysymToModifiers(fDisplay, XK_Num_Lock);
    XkbStateRec state;
    if (mask == 0 || XkbGetState(fDisplay, XkbUseCoreKbd, &state) != Success)
        return -1;
    return (state.locked_mods & mask) ? 1 : 0;
}

bool TX11InputSink::BlockInput(bool on)
{
    if (on)
        return TKeyboardBlocker::Instance().Acquire();
    TKeyboardBlocker::Instance().ReleaseOne();
    return true;
}

bool TX11InputSink::HoldOtherClients(std::chrono::milliseconds span)
{
    if (!fDisplay)
        return false;
    const bool on = span.count() > 0;
    bool change = false;
    {
        std::lock_guard order(fHoldOrder);
        {
            std::lock_guard lock(fHoldMutex);
            if (on)
                fHoldDeadline = std::chrono::steady_clock::now() + span;
            change = on != fServerHeld;
            fServerHeld = on;
            if (change && on && !fHoldWatch.joinable())
                fHoldWatch = std::thread([this] { holdWatch(); });
        }
        fHoldWake.notify_all();
        // A server gone away holds nothing, and its connection is not touched.
        if (change && !on && X11DisplayLost(fDisplay))
            TOwnInput::Instance().ServerHoldEnded();
        if (change && !X11DisplayLost(fDisplay)) {
            if (on) {
                TOwnInput::Instance().ServerHoldTaken(fOutputId);
                XGrabServer(fDisplay);
            } else {
                XUngrabServer(fDisplay);
                XFlush(fDisplay);
                TOwnInput::Instance().ServerHoldEnded();
            }
        }
    }
    if (change && on)
        fHeldReadInHold = false;
    else if (!on)
        fHeldGeneration = 0;
    return true;
}

void TX11InputSink::readHeldKeysInHold()
{
    // Another program's synthesised keys share our keyboard device: a key it
    // holds down now would swallow our press of the same key. Read while the
    // server serves us alone, the held keys stay as they are for as long as
    // the hold lasts; the reading after it is a new one. Read for the first
    // text, not for the Backspaces before it, which must not wait for it.
    fHeldReadInHold = true;
    if (!HoldingOtherClients())
        return;
    char keys[32];
    XQueryKeymap(fDisplay, keys);
    for (int kc = 0; kc < 256; ++kc) {
        if ((keys[kc / 8] & (1 << (kc % 8))) && !fOwnDown.test(size_t(kc))) {
            fHeldKeys.set(size_t(kc));
            fUserDown.set(size_t(kc));
        }
    }
    fShiftHeld = (fHeldKeys & fModifierCodes[ShiftMapIndex]).any();
}

bool TX11InputSink::HoldingOtherClients()
{
    std::lock_guard lock(fHoldMutex);
    return fServerHeld;
}

void TX11InputSink::holdWatch()
{
    std::unique_lock lock(fHoldMutex);
    while (!fHoldWatchStop) {
        if (!fServerHeld) {
            fHoldWake.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < fHoldDeadline) {
            fHoldWake.wait_until(lock, fHoldDeadline);
            continue;
        }
        lock.unlock();
        {
            // Decided again in order with the holder's own requests: the hold
            // may have been renewed or ended meanwhile.
            std::lock_guard order(fHoldOrder);
            bool due = false;
            {
                std::lock_guard again(fHoldMutex);
                due = fServerHeld && std::chrono::steady_clock::now() >= fHoldDeadline;
                if (due)
                    fServerHeld = false;
            }
            // The display is thread-safe (XInitThreads): the holding thread
            // may be waiting on another connection the server does not serve.
            // One whose server went away is left alone: the thread that met
            // the loss keeps it locked.
            if (due && !X11DisplayLost(fDisplay)) {
                XUngrabServer(fDisplay);
                XFlush(fDisplay);
            }
            if (due)
                TOwnInput::Instance().ServerHoldEnded();
        }
        lock.lock();
    }
}

bool TX11InputSink::PostCharToWindow(quint64 window, char32_t ch)
{
    if (!fDisplay || window == 0)
        return false;
    KeyPlace place;
    if (ch == '\r' || ch == '\t' || ch == 8) {
        const KeySym ks = ch == '\r' ? XK_Return : ch == '\t' ? XK_Tab : XK_BackSpace;
        place.keycode = quint8(XKeysymToKeycode(fDisplay, ks));
    } else if (!placeFor(ch, place)) {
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
    fUnsettled = false;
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
