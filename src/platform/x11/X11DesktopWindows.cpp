/*
 * Answers questions about windows, the desktop and the keyboard layout over one X connection, and
 * activates, restores or resizes windows through the window manager or, where there is none, the
 * server itself. HasWindowManager decides which way several methods go: by the properties a
 * manager keeps on the root window, or by the window tree and the input focus. What is known of
 * the manager, the active window and the last focused top-level window is kept under fKnownMutex,
 * and takeNotices drops it as root window events arrive. The windows belong to clients that can
 * destroy them at any moment, so many methods end by taking the error that a vanished window has
 * left.
 */
#include "platform/x11/X11DesktopWindows.h"

#include "platform/x11/X11Display.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <unistd.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

namespace vdk {

TX11DesktopWindows::TX11DesktopWindows(const QByteArray& display)
    : fDisplay(OpenX11Display(display))
{
    // Without a connection the atoms stay unset and nothing is watched; the methods that test
    // fDisplay then give an empty or false answer.
    if (!fDisplay)
        return;
    fWmCheckAtom = atom("_NET_SUPPORTING_WM_CHECK");
    fActiveAtom = atom("_NET_ACTIVE_WINDOW");
    // Events are selected before any root property is read, so a change made after a reading
    // leaves a notice that makes the kept answer void.
    watchRoot();
}

void TX11DesktopWindows::watchRoot()
{
    // The window check before each insertion reads what is known and the
    // notices queued since, not the server: without a window manager the
    // top-level windows' comings and goings are watched as well, which with
    // one are its frames, moved often, and of no interest.
    XSelectInput(fDisplay, DefaultRootWindow(fDisplay),
                 PropertyChangeMask | (fWmKnown == 1 ? 0 : SubstructureNotifyMask));
    // Sends the request out now; otherwise it would sit in Xlib's buffer until something else
    // flushed it, and changes before that would go unheard.
    XFlush(fDisplay);
}

// Empties the event queue and voids what each event puts in doubt; the next question reads it
// anew. Callers hold fKnownMutex, as the fields changed here are shared.
void TX11DesktopWindows::takeNotices()
{
    // XNextEvent blocks on an empty queue, so it is called only when XPending has counted an
    // event.
    while (XPending(fDisplay) > 0) {
        XEvent ev;
        XNextEvent(fDisplay, &ev);
        if (ev.type == PropertyNotify) {
            if (ev.xproperty.atom == fWmCheckAtom) {
                // -1 stands for not known, 0 for no manager and 1 for one. The active window goes
                // too, since it was read from a property the previous manager kept.
                fWmKnown = -1;
                fActiveKnown = false;
            } else if (ev.xproperty.atom == fActiveAtom) {
                fActiveKnown = false;
            }
        } else {
            // A top-level window created, gone, reparented, mapped or moved.
            fFocusTop = 0;
        }
    }
}

TX11DesktopWindows::~TX11DesktopWindows()
{
    if (fDisplay)
        XCloseDisplay(fDisplay);
}

// False creates the atom if no client has used the name yet, so a property nobody has set can
// still be asked for and simply comes back absent.
unsigned long TX11DesktopWindows::atom(const char* name)
{
    return XInternAtom(fDisplay, name, False);
}

// Reads a property of 32-bit items as a list. An absent property, another type or format, a null
// display and window 0 all give an empty list, so callers cannot tell these apart. At most 4096
// values are read.
QList<quint64> TX11DesktopWindows::cardinals(quint64 window, const char* property, unsigned long type)
{
    QList<quint64> values;
    if (!fDisplay || window == 0)
        return values;
    Atom actual;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(fDisplay, Window(window), atom(property), 0, 4096, False, type, &actual,
                           &format, &count, &after, &data) == Success && data) {
        if (format == 32) {
            // Xlib hands over format 32 items as an array of long, which takes 8 bytes an item on
            // 64-bit Linux; reading them as 32-bit integers would give wrong values.
            const auto* longs = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i)
                values << quint64(longs[i]);
        }
        XFree(data);
    }
    TakeLastX11Error();
    return values;
}

QList<quint64> TX11DesktopWindows::atoms(quint64 window, const char* property)
{
    return cardinals(window, property, XA_ATOM);
}

bool TX11DesktopWindows::HasWindowManager()
{
    if (!fDisplay)
        return false;
    std::lock_guard lock(fKnownMutex);
    // Notices come first, so that a change of manager already queued makes the lines below ask the
    // server again. While nothing has changed the answer costs no round trip.
    takeNotices();
    if (fWmKnown < 0) {
        const QList<quint64> check = cardinals(DefaultRootWindow(fDisplay), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
        const int wm = !check.isEmpty() && check.first() != 0 ? 1 : 0;
        const bool changed = (wm == 1) != (fWmKnown == 1);
        fWmKnown = wm;
        fFocusTop = 0;
        if (changed)
            watchRoot();
    }
    return fWmKnown == 1;
}

// Makes the next ActiveWindow read the property from the server, even if no notice of a change has
// come.
void TX11DesktopWindows::ForgetActive()
{
    std::lock_guard lock(fKnownMutex);
    fActiveKnown = false;
}

// WM_STATE is set by a window manager on the client windows it manages, which tells a client from
// its frame and from its own child windows. The property's type has the same name, and for an
// absent property actual is None.
bool TX11DesktopWindows::hasWmState(quint64 window)
{
    Atom actual;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom wmState = atom("WM_STATE");
    const bool found = XGetWindowProperty(fDisplay, Window(window), wmState, 0, 2, False, wmState,
                                          &actual, &format, &count, &after, &data) == Success
        && actual == wmState;
    if (data)
        XFree(data);
    TakeLastX11Error();
    return found;
}

// Climbs from window towards the root and stops at the first one with WM_STATE. For a button
// inside a client inside a frame, that is the client. If none has it, as without a manager, the
// child of the root on that path is the answer. The root itself comes back unchanged, and a window
// that vanishes on the way gives 0.
TWindowId TX11DesktopWindows::TopLevel(TWindowId window)
{
    if (!fDisplay || window == 0)
        return 0;
    const Window root = DefaultRootWindow(fDisplay);
    Window w = Window(window);
    Window rootChild = w;
    while (w && w != root) {
        if (hasWmState(w))
            return w;
        Window r, parent;
        Window* children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(fDisplay, w, &r, &parent, &children, &n)) {
            TakeLastX11Error();
            return 0;
        }
        if (children)
            XFree(children);
        // Remembers the last window before the step up, so that when w becomes the root this is
        // the root's child.
        rootChild = w;
        w = parent;
    }
    return rootChild;
}

TWindowId TX11DesktopWindows::WindowAtPointer()
{
    if (!fDisplay)
        return 0;
    // Down to the innermost window under the pointer, then up to its top level.
    const Window root = DefaultRootWindow(fDisplay);
    Window w = root;
    // Each round moves to the child that holds the pointer; None means w is the innermost. The
    // limit ends the descent even if windows keep changing meanwhile.
    for (int depth = 0; depth < 64; ++depth) {
        Window r = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        if (!XQueryPointer(fDisplay, w, &r, &child, &rx, &ry, &wx, &wy, &mask) || child == None)
            break;
        w = child;
    }
    TakeLastX11Error();
    if (w == root)
        return 0;
    // Over a frame's title bar or border the frame is the innermost window: the
    // window the user sees there is the client inside it.
    const TWindowId top = TopLevel(w);
    if (top && !hasWmState(top))
        if (const quint64 client = clientInFrame(top, 3))
            return client;
    return top;
}

// Looks for a managed client below a frame, nearest level first: all children are tested before
// any is entered. With depth 3 it reaches children, grandchildren and their children; the call
// with depth 0 gives up.
quint64 TX11DesktopWindows::clientInFrame(quint64 frame, int depth)
{
    Window r = 0, parent = 0;
    Window* children = nullptr;
    unsigned n = 0;
    if (depth <= 0 || !XQueryTree(fDisplay, Window(frame), &r, &parent, &children, &n)) {
        TakeLastX11Error();
        return 0;
    }
    quint64 found = 0;
    for (unsigned i = 0; i < n && !found; ++i)
        if (hasWmState(children[i]))
            found = children[i];
    for (unsigned i = 0; i < n && !found; ++i)
        found = clientInFrame(children[i], depth - 1);
    if (children)
        XFree(children);
    return found;
}

TWindowId TX11DesktopWindows::ActiveWindow()
{
    if (!fDisplay)
        return 0;
    // The lock stays held while HasWindowManager takes it again on the same thread, so fKnownMutex
    // has to be a recursive mutex.
    std::lock_guard lock(fKnownMutex);
    if (HasWindowManager()) {
        if (!fActiveKnown) {
            const QList<quint64> active = cardinals(DefaultRootWindow(fDisplay), "_NET_ACTIVE_WINDOW", XA_WINDOW);
            fActive = active.isEmpty() ? 0 : active.first();
            fActiveKnown = true;
        }
        return fActive;
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(fDisplay, &focus, &revert);
    if (focus == None || focus == PointerRoot)
        return 0;
    // A child of the root is its own top-level window until a notice tells
    // that it went or moved under another window.
    takeNotices();
    if (focus == fFocusTop)
        return focus;
    Window r = 0, parent = 0;
    Window* children = nullptr;
    unsigned n = 0;
    const bool queried = XQueryTree(fDisplay, focus, &r, &parent, &children, &n);
    if (children)
        XFree(children);
    TakeLastX11Error();
    // Only a direct child of the root is remembered. If focus stays on it, the next call returns
    // at the comparison above without querying the tree; a deeper window is climbed from each
    // time.
    if (queried && parent == DefaultRootWindow(fDisplay)) {
        fFocusTop = focus;
        return focus;
    }
    return TopLevel(focus);
}

void TX11DesktopWindows::sendClientMessage(quint64 window, const char* type, const QList<long>& data)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = Window(window);
    ev.xclient.message_type = atom(type);
    ev.xclient.format = 32;
    for (int i = 0; i < data.size() && i < 5; ++i)
        ev.xclient.data.l[i] = data[i];
    // Sent to the root with these masks, the message reaches the client that selected substructure
    // redirection there, which is the window manager. Values beyond the fifth are dropped, and
    // unused ones stay zero from the initialiser.
    XSendEvent(fDisplay, DefaultRootWindow(fDisplay), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

bool TX11DesktopWindows::Activate(TWindowId window)
{
    if (!fDisplay || !IsWindow(window))
        return false;
    if (HasWindowManager()) {
        // Source indication 2: a pager-like request, which managers honour.
        sendClientMessage(window, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0});
        XRaiseWindow(fDisplay, Window(window));
    } else {
        XRaiseWindow(fDisplay, Window(window));
        XSetInputFocus(fDisplay, Window(window), RevertToParent, CurrentTime);
    }
    // The requests above are one-way; only after the server has handled them can their errors have
    // arrived to be taken.
    XSync(fDisplay, False);
    TakeLastX11Error();
    QElapsedTimer timer;
    timer.start();
    // A manager acts on the request in its own time, so the result is polled every 5 ms for up to
    // about 500 ms. The check after the loop decides, which also counts a change that came with
    // the last sleep.
    while (ActiveWindow() != window && timer.elapsed() < 500)
        QThread::msleep(5);
    return ActiveWindow() == window;
}

bool TX11DesktopWindows::IsWindow(TWindowId window)
{
    if (!fDisplay || window == 0)
        return false;
    XWindowAttributes attrs;
    const bool ok = XGetWindowAttributes(fDisplay, Window(window), &attrs) != 0;
    // The error is tested first so that it is taken even when the attributes could not be read.
    return TakeLastX11Error() == 0 && ok;
}

// Topmost window first. Both sources list from bottom to top, so 1, 2, 3 is returned as 3, 2, 1.
// Without a manager every child of the root is included, unmapped ones too.
QList<TWindowId> TX11DesktopWindows::Stacking()
{
    QList<TWindowId> windows;
    if (!fDisplay)
        return windows;
    QList<quint64> bottomUp = cardinals(DefaultRootWindow(fDisplay), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    if (bottomUp.isEmpty() && !HasWindowManager()) {
        Window r, parent;
        Window* children = nullptr;
        unsigned n = 0;
        if (XQueryTree(fDisplay, DefaultRootWindow(fDisplay), &r, &parent, &children, &n)) {
            for (unsigned i = 0; i < n; ++i)
                bottomUp << children[i];
            if (children)
                XFree(children);
        }
    }
    for (auto it = bottomUp.crbegin(); it != bottomUp.crend(); ++it)
        windows << *it;
    return windows;
}

bool TX11DesktopWindows::IsActivatable(TWindowId window)
{
    if (!fDisplay || window == 0)
        return false;
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(fDisplay, Window(window), &attrs) || TakeLastX11Error() != 0)
        return false;
    if (attrs.map_state != IsViewable || attrs.override_redirect || attrs.c_class == InputOnly)
        return false;
    const QList<quint64> types = atoms(window, "_NET_WM_WINDOW_TYPE");
    for (quint64 t : types)
        if (t == atom("_NET_WM_WINDOW_TYPE_DOCK") || t == atom("_NET_WM_WINDOW_TYPE_DESKTOP"))
            return false;
    if (IsMinimized(window))
        return false;
    // Windows of this process are refused. An unknown process id is 0, which differs from getpid,
    // so such a window passes.
    return WindowPid(window) != qint64(::getpid());
}

// Either sign is enough: the hidden state among _NET_WM_STATE, or the iconic value that comes
// first in WM_STATE.
bool TX11DesktopWindows::IsMinimized(TWindowId window)
{
    const quint64 hidden = atom("_NET_WM_STATE_HIDDEN");
    for (quint64 s : atoms(window, "_NET_WM_STATE"))
        if (s == hidden)
            return true;
    const QList<quint64> wmState = cardinals(window, "WM_STATE", atom("WM_STATE"));
    return !wmState.isEmpty() && wmState.first() == IconicState;
}

bool TX11DesktopWindows::Restore(TWindowId window)
{
    if (!fDisplay || !IsWindow(window))
        return false;
    XMapRaised(fDisplay, Window(window));
    XSync(fDisplay, False);
    return TakeLastX11Error() == 0;
}

// True means that the server reported no error, not that the manager has carried out the change,
// which may come later or not at all.
bool TX11DesktopWindows::SetWindowState(TWindowId window, TWindowState state)
{
    if (!fDisplay || !IsWindow(window))
        return false;
    constexpr long kRemove = 0, kAdd = 1;
    const long vert = long(atom("_NET_WM_STATE_MAXIMIZED_VERT"));
    const long horz = long(atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
    switch (state) {
    case TWindowState::Maximize:
        XMapRaised(fDisplay, Window(window));
        // The values are the action, the two properties it applies to, and 2 as the source, as in
        // Activate.
        sendClientMessage(window, "_NET_WM_STATE", {kAdd, vert, horz, 2});
        break;
    case TWindowState::Minimize:
        XIconifyWindow(fDisplay, Window(window), DefaultScreen(fDisplay));
        break;
    case TWindowState::Restore:
        // Undoes maximizing first and iconifying second, so one call covers both states.
        sendClientMessage(window, "_NET_WM_STATE", {kRemove, vert, horz, 2});
        XMapRaised(fDisplay, Window(window));
        // Managers bring an iconified window back when asked to activate it.
        if (HasWindowManager())
            sendClientMessage(window, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0});
        break;
    case TWindowState::Hide:
        XWithdrawWindow(fDisplay, Window(window), DefaultScreen(fDisplay));
        break;
    case TWindowState::Show:
        XMapRaised(fDisplay, Window(window));
        break;
    }
    XSync(fDisplay, False);
    return TakeLastX11Error() == 0;
}

// The property is the client's own statement and is preferred; the server is asked only when it is
// absent. 0 means unknown.
qint64 TX11DesktopWindows::WindowPid(TWindowId window)
{
    const QList<quint64> pid = cardinals(window, "_NET_WM_PID", XA_CARDINAL);
    if (!pid.isEmpty())
        return qint64(pid.first());
    if (!fDisplay || window == 0)
        return 0;
    // Without _NET_WM_PID the server knows the owning client's process (local clients only).
    XResClientIdSpec client{Window(window), XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    qint64 result = 0;
    if (XResQueryClientIds(fDisplay, 1, &client, &count, &values) == Success) {
        for (long i = 0; i < count; ++i) {
            const pid_t p = XResGetClientPid(&values[i]);
            if (p > 0)
                result = p;
        }
        XResClientIdsDestroy(count, values);
    }
    TakeLastX11Error();
    return result;
}

// Finds the inner window that has the keyboard focus, if it lies under the same top level as
// window; otherwise window itself is returned.
TWindowId TX11DesktopWindows::FocusWindow(TWindowId window)
{
    if (!fDisplay || window == 0)
        return 0;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(fDisplay, &focus, &revert);
    if (focus != None && focus != PointerRoot && TopLevel(focus) == TopLevel(window))
        return focus;
    return window;
}

QRect TX11DesktopWindows::WindowRect(TWindowId window)
{
    if (!fDisplay || window == 0)
        return {};
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(fDisplay, Window(window), &attrs) || TakeLastX11Error() != 0)
        return {};
    int x = 0, y = 0;
    Window child;
    // The attributes give a position relative to the parent, which may be a manager's frame, so
    // the origin is translated to root coordinates. The size is the window's own, without the
    // frame.
    XTranslateCoordinates(fDisplay, Window(window), DefaultRootWindow(fDisplay), 0, 0, &x, &y, &child);
    return QRect(x, y, attrs.width, attrs.height);
}

QRect TX11DesktopWindows::DesktopRect()
{
    if (!fDisplay)
        return {};
    const int screen = DefaultScreen(fDisplay);
    return QRect(0, 0, DisplayWidth(fDisplay, screen), DisplayHeight(fDisplay, screen));
}

QRect TX11DesktopWindows::WorkArea()
{
    // The property holds four numbers for each desktop, and the first four are used. Without a
    // display, window 0 makes the list empty and DesktopRect gives an empty rectangle.
    const QList<quint64> area = cardinals(fDisplay ? DefaultRootWindow(fDisplay) : 0, "_NET_WORKAREA", XA_CARDINAL);
    if (area.size() >= 4)
        return QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3]));
    return DesktopRect();
}

QRect TX11DesktopWindows::MonitorWorkArea(TWindowId window)
{
    const QRect rect = WindowRect(window);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        Q_UNUSED(app);
        // A screen at 1920,0 of 1920x1080 and a work area at 0,27 of 3840x1053 give 1920,27 of
        // 1920x1053. A window whose centre is on no screen gets the whole work area.
        if (QScreen* screen = QGuiApplication::screenAt(rect.center()))
            return screen->availableGeometry().intersected(WorkArea());
    }
    return WorkArea();
}

int TX11DesktopWindows::KeyboardGroup()
{
    if (!fDisplay)
        return 0;
    XkbStateRec state;
    return XkbGetState(fDisplay, XkbUseCoreKbd, &state) == Success ? state.group : 0;
}

QStringList TX11DesktopWindows::KeyboardGroupNames()
{
    QStringList names;
    if (!fDisplay)
        return names;
    XkbDescPtr xkb = XkbAllocKeyboard();
    if (!xkb)
        return names;
    if (XkbGetControls(fDisplay, XkbGroupsWrapMask, xkb) == Success
        && XkbGetNames(fDisplay, XkbGroupNamesMask, xkb) == Success) {
        const int groups = xkb->ctrls ? xkb->ctrls->num_groups : 0;
        for (int g = 0; g < groups && g < XkbNumKbdGroups; ++g) {
            char* name = xkb->names->groups[g] ? XGetAtomName(fDisplay, xkb->names->groups[g]) : nullptr;
            // An unnamed group adds an empty string, so that a position in the list stays equal to
            // the group number used by KeyboardGroup and LockKeyboardGroup.
            names << QString::fromUtf8(name ? name : "");
            if (name)
                XFree(name);
        }
    }
    // True frees the description together with the controls and names the two calls attached to
    // it.
    XkbFreeKeyboard(xkb, 0, True);
    return names;
}

bool TX11DesktopWindows::LockKeyboardGroup(int group)
{
    if (!fDisplay || group < 0 || group >= XkbNumKbdGroups)
        return false;
    const bool ok = XkbLockGroup(fDisplay, XkbUseCoreKbd, unsigned(group));
    // Waits until the server has handled the lock, so that keys sent afterwards, even over another
    // connection, meet the new group.
    XSync(fDisplay, False);
    return ok;
}

QList<TWindowId> TX11DesktopWindows::TopLevelWindows()
{
    QList<TWindowId> windows;
    if (!fDisplay)
        return windows;
    QList<quint64> list = cardinals(DefaultRootWindow(fDisplay), "_NET_CLIENT_LIST", XA_WINDOW);
    if (list.isEmpty() && !HasWindowManager()) {
        QList<TWindowId> stack = Stacking();
        // Walks Stacking backwards to restore bottom-to-top order, and keeps only mapped windows
        // that are not override-redirect, such as menus and tooltips often are.
        for (auto it = stack.crbegin(); it != stack.crend(); ++it) {
            XWindowAttributes attrs;
            if (XGetWindowAttributes(fDisplay, Window(*it), &attrs) && attrs.map_state == IsViewable
                && !attrs.override_redirect)
                list << *it;
        }
        TakeLastX11Error();
    }
    for (quint64 w : list)
        windows << w;
    return windows;
}

QString TX11DesktopWindows::WindowTitle(TWindowId window)
{
    if (!fDisplay || window == 0)
        return {};
    Atom actual;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString title;
    // The length counts 32-bit units, so up to 16384 bytes of title are read. Only an empty result
    // falls back to the older WM_NAME, decoded in the locale's encoding.
    if (XGetWindowProperty(fDisplay, Window(window), atom("_NET_WM_NAME"), 0, 4096, False,
                           atom("UTF8_STRING"), &actual, &format, &count, &after, &data) == Success
        && data && format == 8) {
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
    }
    if (data)
        XFree(data);
    if (title.isEmpty()) {
        char* name = nullptr;
        if (XFetchName(fDisplay, Window(window), &name) && name) {
            title = QString::fromLocal8Bit(name);
            XFree(name);
        }
    }
    TakeLastX11Error();
    return title;
}

QString TX11DesktopWindows::WindowClass(TWindowId window)
{
    if (!fDisplay || window == 0)
        return {};
    XClassHint hint{nullptr, nullptr};
    QString cls;
    if (XGetClassHint(fDisplay, Window(window), &hint)) {
        cls = QString::fromLocal8Bit(hint.res_class ? hint.res_class : "");
        // Xlib allocates both strings and leaves them to the caller, so the unused name is freed
        // as well.
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
    }
    TakeLastX11Error();
    return cls;
}

} // namespace vdk
