/*
 * Gives tests X servers, window managers, a target editor, simulated typing and clicks, and probes
 * that ask a display about its windows. A server reports its display name, and the other parts are
 * built on that name. In device mode the server runs as a window on an outer server; a map shared
 * by the process leads typists from the inner display to the outer one, so the server must be up
 * before a typist is built for it. Started programs are awaited by polling files or window
 * properties through X11WaitFor, and the probes open a connection per call.
 */
#include "X11Harness.h"
#include "LiveText.h"

#include "core/VirtualKeys.h"
#include "platform/x11/X11DesktopWindows.h"
#include "platform/x11/X11InputSink.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <cstring>
#include <functional>
#include <thread>

#include <signal.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace vdktest {

// Polls the condition on the calling thread with event processing between the tries, so handlers
// of the test may run inside the wait. A condition that holds at once returns without processing
// any event.
bool X11WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (condition())
            return true;
        // One last try after the deadline, so that a state reached during the final sleep still
        // counts.
        if (timer.elapsed() > deadline.count())
            return condition();
        // Works without an application object too; then the loop only sleeps between the tries.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
}

namespace {

QByteArray readFile(const QString& path)
{
    // A missing file and an empty one look the same, which suits the polls: both mean that nothing
    // has been written yet.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool windowManagerRunning(const QByteArray& display)
{
    Display* dpy = XOpenDisplay(display.constData());
    if (!dpy)
        return false;
    // Asked for existing atoms only: None means that no client of this server has used the name
    // yet, so no window manager has announced itself.
    const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", True);
    bool found = false;
    if (check != None) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success) {
            // The request also succeeds when the property is missing, with a count of 0; one item
            // is the window the manager announces itself with.
            found = count == 1;
            XFree(data);
        }
    }
    XCloseDisplay(dpy);
    return found;
}

} // namespace

TKeySource KeySourceFromEnv()
{
    // Unset or any value other than exactly "device" means XTest.
    return qgetenv("VDK_TEST_KEYS") == "device" ? TKeySource::Device : TKeySource::XTest;
}

const char* KeySourceName(TKeySource source)
{
    return source == TKeySource::Device ? "device" : "xtest";
}

namespace {

// The nested servers this process started, each with its outer server.
QHash<QByteArray, QByteArray>& nestedServers()
{
    // Built at first use, so it does not depend on the order in which static objects are set up.
    // TXServer adds its entry after a complete start and removes it in Kill and in the destructor.
    // No lock guards it, so servers and typists belong on one thread.
    static QHash<QByteArray, QByteArray> servers;
    return servers;
}

// Starts an X server that picks a free display number itself (-displayfd), so
// that parallel runs never clash; the number, or empty with error set.
QByteArray startServer(QProcess& process, const QString& command, const QString& name, QString& error)
{
    // The folder goes when the function returns, as the file is needed for the number alone.
    QTemporaryDir dir;
    const QString displayFile = dir.filePath(QStringLiteral("display"));
    // The shell opens descriptor 3 on the file, and exec then puts the server in the shell's
    // place, so ending the QProcess ends the server itself. Without -noreset the server would
    // reset whenever its last client leaves, and the helpers here connect and disconnect all the
    // time.
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("exec %1 -displayfd 3 -nolisten tcp -noreset 3>'%2' 2>/dev/null")
                                             .arg(command, displayFile)});
    if (!process.waitForStarted(5000)) {
        error = name + QStringLiteral(" does not start");
        return {};
    }
    // The shell creates the file empty before the server runs, so its content is awaited and not
    // its existence. A content of "7" becomes the display name ":7".
    if (!X11WaitFor([&] { return readFile(displayFile).trimmed().size() > 0; })) {
        error = name + QStringLiteral(" gave no display number");
        return {};
    }
    return ":" + readFile(displayFile).trimmed();
}

// The nested server's window on the outer server has the keyboard and the
// pointer, as the window a person types into: the outer server has no window
// manager to give it them.
bool focusNestedWindow(Display* outer)
{
    // Children are listed from bottom to top, so the last viewable one is the topmost. False until
    // a window is mapped, which lets a caller poll this.
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window nested = None;
    if (XQueryTree(outer, DefaultRootWindow(outer), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attrs;
            if (XGetWindowAttributes(outer, children[i], &attrs) && attrs.map_state == IsViewable)
                nested = children[i];
        }
        if (children)
            XFree(children);
    }
    if (nested == None)
        return false;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(outer, &focus, &revert);
    if (focus != nested)
        XSetInputFocus(outer, nested, RevertToPointerRoot, CurrentTime);
    // The round trip makes sure that the server has handled the focus request before the caller
    // sends keys or closes the connection.
    XSync(outer, False);
    return true;
}

} // namespace

QByteArray KeyboardServerOf(const QByteArray& display)
{
    // Servers of this process come first, then a nested server started elsewhere and named by two
    // environment variables. Empty means that the display takes its keys itself.
    const auto it = nestedServers().constFind(display);
    if (it != nestedServers().constEnd())
        return *it;
    if (KeySourceFromEnv() == TKeySource::Device && !display.isEmpty()
        && display == qgetenv("VDK_TEST_DEVICE_DISPLAY"))
        return qgetenv("VDK_TEST_DEVICE_KEYS");
    return {};
}

void AutoRepeatOff(const QByteArray& display)
{
    // A key held longer than the repeat delay would arrive several times. Both servers are told,
    // as a key from the outer one passes through the nested one; without an outer server the
    // second name is empty and skipped.
    for (const QByteArray& server : {display, KeyboardServerOf(display)}) {
        if (server.isEmpty())
            continue;
        if (Display* d = XOpenDisplay(server.constData())) {
            XAutoRepeatOff(d);
            XCloseDisplay(d);
        }
    }
}

TXServer::TXServer(bool withWindowManager)
    : TXServer(withWindowManager ? TWindowManager::Matchbox : TWindowManager::Bare)
{
}

// Starts the server or the nested pair, then the window manager. Failures end in fError and not in
// an exception; when only the window manager fails, fDisplay is already set and its server keeps
// running.
TXServer::TXServer(TWindowManager windowManager, TKeySource source)
{
    if (source == TKeySource::Device) {
        // Xnest, not Xephyr: Xephyr dies when a client floats its keyboard.
        fKeysDisplay = startServer(fOuter, QStringLiteral("Xvfb -screen 0 1280x800x24"), QStringLiteral("Xvfb"), fError);
        if (fKeysDisplay.isEmpty())
            return;
        // Xnest is itself a client: DISPLAY tells it on which server to open its window.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(fKeysDisplay));
        fServer.setProcessEnvironment(env);
        fDisplay = startServer(fServer, QStringLiteral("Xnest -geometry 1280x800+0+0 -bw 0"), QStringLiteral("Xnest"),
                               fError);
        if (fDisplay.isEmpty())
            return;
        ::Display* outer = XOpenDisplay(fKeysDisplay.constData());
        // Retried because the Xnest window may be mapped some time after the server has given its
        // number; until it has the focus, keys sent to the outer server would not reach it.
        const bool focused = outer && X11WaitFor([&] { return focusNestedWindow(outer); }, std::chrono::seconds(5));
        if (outer)
            XCloseDisplay(outer);
        if (!focused) {
            fError = QStringLiteral("the Xnest window never showed on its outer server");
            return;
        }
        // Registered after the focus has been given, so that a failed start is not offered to
        // typists.
        nestedServers().insert(fDisplay, fKeysDisplay);
    } else {
        fDisplay = startServer(fServer, QStringLiteral("Xvfb -screen 0 1280x800x24"), QStringLiteral("Xvfb"), fError);
        if (fDisplay.isEmpty())
            return;
    }
    if (windowManager == TWindowManager::Bare)
        return;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(fDisplay));
    // Keeps the window manager from joining the session of the desktop the tests are started from.
    env.remove(QStringLiteral("SESSION_MANAGER"));
    fWm.setProcessEnvironment(env);
    const bool matchbox = windowManager == TWindowManager::Matchbox;
    const QString program = matchbox ? QStringLiteral("matchbox-window-manager") : QStringLiteral("openbox");
    fWm.start(program, matchbox ? QStringList{QStringLiteral("-use_titlebar"), QStringLiteral("no")}
                                : QStringList{QStringLiteral("--sm-disable")});
    // A running process need not manage windows yet; the property on the root window tells when it
    // does.
    if (!fWm.waitForStarted(5000)
        || !X11WaitFor([&] { return windowManagerRunning(fDisplay); })) {
        fError = program + QStringLiteral(" does not start");
    }
}

// Programs find a tray by the owner of a selection named after the screen, _NET_SYSTEM_TRAY_S0 for
// screen 0. Owner window and selection last as long as the connection, so it is kept in fDisplay
// and closing it takes the tray away.
TTrayStandIn::TTrayStandIn(const QByteArray& display)
{
    Display* dpy = XOpenDisplay(display.constData());
    if (!dpy)
        return;
    const int screen = DefaultScreen(dpy);
    const Window owner = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, 1, 1, 0, 0, 0);
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
    const Atom selection = XInternAtom(dpy, name.constData(), False);
    XSetSelectionOwner(dpy, selection, owner, CurrentTime);
    // Setting the owner reports no failure of its own, so the result is read back.
    if (XGetSelectionOwner(dpy, selection) != owner) {
        XCloseDisplay(dpy);
        return;
    }
    // Clients that started before the tray learn of it from this message.
    XClientMessageEvent manager = {};
    // Fields as the selection manager convention lays them down: time, selection, owner window.
    manager.type = ClientMessage;
    manager.window = RootWindow(dpy, screen);
    manager.message_type = XInternAtom(dpy, "MANAGER", False);
    manager.format = 32;
    manager.data.l[0] = CurrentTime;
    manager.data.l[1] = long(selection);
    manager.data.l[2] = long(owner);
    XSendEvent(dpy, RootWindow(dpy, screen), False, StructureNotifyMask, reinterpret_cast<XEvent*>(&manager));
    XSync(dpy, False);
    fDisplay = dpy;
}

TTrayStandIn::~TTrayStandIn()
{
    if (fDisplay)
        XCloseDisplay(fDisplay);
}

void TXServer::Kill()
{
    // Ends the processes with no chance to tidy up, as a crash would. The processes that depend on
    // another go first: window manager, server, outer server. The destructor later finds them not
    // running and leaves them alone.
    nestedServers().remove(fDisplay);
    for (QProcess* p : {&fWm, &fServer, &fOuter}) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(3000);
        }
    }
}

TXServer::~TXServer()
{
    // The same order as in Kill, but with a polite request first and force after three seconds, so
    // each process can remove its lock files and sockets.
    nestedServers().remove(fDisplay);
    for (QProcess* p : {&fWm, &fServer, &fOuter}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(3000)) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
    }
}

namespace {

// The editor's file is rewritten after its changes: in memory where the system
// offers a folder for that, so that a disk's journal is not part of every timing.
QString targetFolderTemplate()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isDir() && shm.isWritable())
        return QStringLiteral("/dev/shm/vdk-target-XXXXXX");
    return QDir::tempPath() + QStringLiteral("/vdk-target-XXXXXX");
}

} // namespace

// fFile is made from the path of fDir, so fDir has to be declared before it in the class. The
// other files shared with the target are fFile with a suffix such as ".ready" or ".caret".
TTargetApp::TTargetApp(const QByteArray& display, TKind kind)
    : fDisplay(display)
    , fKind(kind)
    , fDir(targetFolderTemplate())
    , fFile(fDir.filePath(QStringLiteral("text")))
{
}

TTargetApp::~TTargetApp()
{
    if (fProcess.state() != QProcess::NotRunning) {
        fProcess.terminate();
        if (!fProcess.waitForFinished(3000)) {
            fProcess.kill();
            fProcess.waitForFinished(3000);
        }
    }
}

// Prepares the environment, then either hands over to StartTerminal or maps the live text and
// launches the editor. A terminal gets no map, so its text and caret are read from files.
bool TTargetApp::Start(std::chrono::milliseconds deadline)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(fDisplay));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("VDK_DISPLAY"));
    // Applied last, so a test can replace any value set above, the display included.
    for (const QString& name : ExtraEnv.keys())
        env.insert(name, ExtraEnv.value(name));
    fProcess.setProcessEnvironment(env);
    // The target's error output joins that of the test, where its messages can be read beside a
    // failure.
    fProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (fKind == TKind::Terminal)
        return StartTerminal(env, deadline);
    QStringList args{fFile};
    if (fKind == TKind::Rich)
        args << QStringLiteral("--rich");
    else if (fKind == TKind::KeyLogger)
        args << QStringLiteral("--keys");
    else if (fKind == TKind::Rereading)
        args << QStringLiteral("--rich") << QStringLiteral("--reread=%1").arg(RereadGapMs);
    else if (fKind == TKind::LineEdit)
        args << QStringLiteral("--line");
    else if (fKind == TKind::ChatLine)
        args << QStringLiteral("--chat");
    // Zeroed, the map holds an empty text, as the editor's file does before it is written.
    fLiveFile = std::make_unique<QFile>(fFile + QStringLiteral(".live"));
    // The file needs its full size before the editor maps it, since touching pages beyond a file's
    // end raises a bus error. The mapping belongs to fLiveFile, so fLive may be used only as long
    // as that object lives. Where opening or mapping fails, the readers fall back to the text
    // file.
    if (fLiveFile->open(QIODevice::ReadWrite) && fLiveFile->resize(TLiveText::kMapSize))
        if (uchar* map = fLiveFile->map(0, TLiveText::kMapSize))
            fLive = reinterpret_cast<const TLiveText*>(map);
    return launch(QStringLiteral(VDK_X11TARGET_PATH), args, QStringLiteral("the target does not start"),
                  QStringLiteral("the target window never got the focus"), deadline);
}

bool TTargetApp::launch(const QString& program, const QStringList& args, const QString& notStarted,
                        const QString& notReady, std::chrono::milliseconds deadline)
{
    // Common to the editor and the terminal, which differ in program, arguments and error texts.
    fProcess.start(program, args);
    if (!fProcess.waitForStarted(5000)) {
        fError = notStarted;
        return false;
    }
    // The target writes its window's id there once it is ready.
    const QString ready = fFile + QStringLiteral(".ready");
    // A ready file that exists but is still empty does not count, so an id is there to be read
    // below.
    if (!X11WaitFor([&] { return !readFile(ready).isEmpty(); }, deadline)) {
        fError = notReady;
        return false;
    }
    fWindow = readFile(ready).toULongLong();
    return true;
}

bool TTargetApp::StartTerminal(QProcessEnvironment env, std::chrono::milliseconds deadline)
{
    // UTF-8 whatever the tests' locale: characters outside ASCII reach the
    // program as they do in any desktop's terminal. The font is a scalable
    // one every machine with fontconfig has.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Set again because Start has already given the process an environment without the locale.
    fProcess.setProcessEnvironment(env);
    QStringList args{QStringLiteral("-u8"), QStringLiteral("-fa"), QStringLiteral("Monospace"),
                     QStringLiteral("-T"), QStringLiteral("vdk-x11-target"), QStringLiteral("-geometry"),
                     QStringLiteral("80x20+100+100")};
    // By default xterm ignores keys another client sends with XSendEvent; this resource makes it
    // take them.
    if (TerminalTakesSentKeys)
        args << QStringLiteral("-xrm") << QStringLiteral("*allowSendEvents: true");
    // Has to come last: xterm takes everything after -e as the command to run.
    args << QStringLiteral("-e") << QStringLiteral(VDK_X11TARGET_PATH) << fFile << QStringLiteral("--tty");
    // The terminal tells its program its window (WINDOWID).
    if (!launch(QStringLiteral("xterm"), args, QStringLiteral("xterm does not start (scripts/install-deps installs it)"),
                QStringLiteral("the program in the terminal never started"), deadline))
        return false;
    // Without a window manager nobody gives a new window the focus, and xterm
    // does not take it: it is asked for, as a launcher would.
    vdk::TX11DesktopWindows windows(fDisplay);
    // Looks before it asks, so a window that has the focus is not activated again, and repeats the
    // request on each poll until the focus has arrived.
    const auto focused = [&] {
        if (HasInputFocus(fDisplay, fWindow))
            return true;
        windows.Activate(fWindow);
        return false;
    };
    if (!X11WaitFor(focused, deadline)) {
        fError = QStringLiteral("the terminal window never got the focus");
        return false;
    }
    return true;
}

QString TTargetApp::Text() const
{
    // The map is refused when the text is too large for it; then, as without a map, the file is
    // read.
    QByteArray text;
    if (fLive && fLive->Read(text))
        return QString::fromUtf8(text);
    return QString::fromUtf8(readFile(fFile));
}

bool TTargetApp::WaitForText(const QString& expected, std::chrono::milliseconds deadline) const
{
    // The whole text has to be equal at the moment of a poll. An intermediate text that lasts a
    // few milliseconds can be missed, so wait for one that stays.
    return X11WaitFor([&] { return Text() == expected; }, deadline);
}

QStringList TTargetApp::Sent() const
{
    // One entry per line, empty lines dropped; before the target has written the file the list is
    // empty.
    return QString::fromUtf8(readFile(fFile + QStringLiteral(".sent"))).split(u'\n', Qt::SkipEmptyParts);
}

QList<int> TTargetApp::Clicks() const
{
    QList<int> clicks;
    // The text ends up split at line breaks, so the empty piece behind the last one is skipped
    // instead of being read as a click 0.
    for (const QByteArray& line : readFile(fFile + QStringLiteral(".clicks")).split('\n'))
        if (!line.isEmpty())
            clicks << line.toInt();
    return clicks;
}

QStringList TTargetApp::BoldRuns() const
{
    return QString::fromUtf8(readFile(fFile + QStringLiteral(".bold"))).split(u'\n', Qt::SkipEmptyParts);
}

bool TTargetApp::CaretPos(QPoint& at) const
{
    // With a map the file is not consulted, even while the caret is still unknown. On false, at
    // keeps the value the caller gave it.
    if (fLive) {
        qint32 x = 0, y = 0;
        if (!fLive->ReadCaret(x, y))
            return false;
        at = QPoint(x, y);
        return true;
    }
    // "120 45 17" gives the point 120, 45 and the rest is ignored. A missing file splits into a
    // single empty part, which is too few.
    const QList<QByteArray> parts = readFile(fFile + QStringLiteral(".caret")).split(' ');
    if (parts.size() < 2)
        return false;
    at = QPoint(parts.at(0).toInt(), parts.at(1).toInt());
    return true;
}

TSessionBus::TSessionBus()
{
    // dbus-launch starts the bus daemon, prints its address and process id as shell assignments
    // and exits, while the daemon stays. The id is therefore the only handle for ending it later.
    QProcess launch;
    launch.start(QStringLiteral("dbus-launch"), {QStringLiteral("--sh-syntax")});
    if (!launch.waitForFinished(10000))
        return;
    const QString out = QString::fromLocal8Bit(launch.readAllStandardOutput());
    const auto addr = QRegularExpression(QStringLiteral("DBUS_SESSION_BUS_ADDRESS='([^']*)'")).match(out);
    const auto pid = QRegularExpression(QStringLiteral("DBUS_SESSION_BUS_PID=(\\d+)")).match(out);
    // Both or neither: an address without a process id would leave a daemon that nobody ends.
    if (addr.hasMatch() && pid.hasMatch()) {
        Address = addr.captured(1).toLocal8Bit();
        fPid = pid.captured(1).toLongLong();
    }
}

TSessionBus::~TSessionBus()
{
    // The check on fPid matters: kill with 0 would signal the test's own process group.
    if (fPid > 0)
        ::kill(pid_t(fPid), SIGTERM);
}

namespace {

// The key of keysym on the keyboard: its keycode and whether Shift gives it;
// keycode 0 where the keyboard has none.
std::pair<KeyCode, bool> keyOf(Display* d, KeySym keysym)
{
    // The lookup may find a symbol on any level of a key, but only the plain and the Shift level
    // of the first layout can be typed here. On a US keyboard "a" gives its key without Shift and
    // "A" the same key with it; a symbol that needs another modifier gives keycode 0.
    const KeyCode code = XKeysymToKeycode(d, keysym);
    if (code == 0)
        return {0, false};
    if (XkbKeycodeToKeysym(d, code, 0, 0) == keysym)
        return {code, false};
    if (XkbKeycodeToKeysym(d, code, 0, 1) == keysym)
        return {code, true};
    return {0, false};
}

KeySym keysymOfChar(char32_t cp)
{
    // Printable Latin-1 characters are their own keysyms, the others carry the Unicode flag:
    // U+00E9 stays 0xE9, U+20AC becomes 0x010020AC.
    if ((cp >= 0x20 && cp < 0x7f) || (cp >= 0xa0 && cp <= 0xff))
        return KeySym(cp);
    return KeySym(0x01000000 | cp);
}

void fakeKey(Display* d, KeyCode code, bool down)
{
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
}

} // namespace

TTypist::TTypist(const QByteArray& display)
    : fSink(std::make_unique<vdk::TX11InputSink>(display))
{
    // fKeys is opened for a nested server only and then carries keys and clicks; the sink remains
    // for characters that have no key. The focus is given here as well, since a nested server
    // named by the environment has not been through TXServer.
    const QByteArray outer = KeyboardServerOf(display);
    if (!outer.isEmpty() && (fKeys = XOpenDisplay(outer.constData())))
        focusNestedWindow(fKeys);
}

TTypist::~TTypist()
{
    if (fKeys)
        XCloseDisplay(fKeys);
}

void TTypist::key(quint8 vk, bool down)
{
    if (!fKeys) {
        fSink->KeyEvent(vk, down, false, 0);
        return;
    }
    // A key the outer keyboard does not have is left out silently.
    if (const KeyCode code = XKeysymToKeycode(fKeys, vdk::KeysymFromVk(vk)))
        fakeKey(fKeys, code, down);
}

void TTypist::flush()
{
    // Xlib buffers the events until this call. Without it a key's hold time would pass before the
    // press had left the process.
    if (fKeys)
        XSync(fKeys, False);
    else
        fSink->Flush();
}

void TTypist::Type(const QString& text)
{
    // Goes by code points and not by QChar, so a character outside the basic plane stays one
    // character instead of two surrogates.
    for (char32_t cp : text.toUcs4()) {
        if (cp == '\n' || cp == '\r') {
            Press(vdk::VK_RETURN);
            continue;
        }
        if (cp == '\t') {
            Press(vdk::VK_TAB);
            continue;
        }
        if (cp == '\b') {
            Press(vdk::VK_BACK);
            continue;
        }
        // Without an outer server the keycode is 0, so all but the control characters above go
        // through the sink.
        const auto [code, shift] = fKeys ? keyOf(fKeys, keysymOfChar(cp)) : std::pair<KeyCode, bool>{0, false};
        if (code != 0) {
            // Shift goes down and up around this one character, so the next starts without a
            // modifier.
            const KeyCode shiftCode = XKeysymToKeycode(fKeys, XK_Shift_L);
            if (shift)
                fakeKey(fKeys, shiftCode, true);
            fakeKey(fKeys, code, true);
            fakeKey(fKeys, code, false);
            if (shift)
                fakeKey(fKeys, shiftCode, false);
            XSync(fKeys, False);
            continue;
        }
        // On a nested server this sends the character to the inner display directly, past the
        // outer keyboard.
        fSink->UnicodeChar(cp, 0);
        fSink->Flush();
    }
    // The lent keys keep their symbols until the typist goes (its sink puts
    // them back): a client may read a key press after a later map change.
}

// Modifiers go down in the given order and up in reverse: Ctrl+Alt+F is Ctrl, Alt, F down, then F,
// Alt, Ctrl up. The key is released before them, so its release still carries the modifiers.
void TTypist::Press(quint8 vk, const QList<quint8>& modifiers, std::chrono::milliseconds hold)
{
    for (quint8 m : modifiers)
        key(m, true);
    key(vk, true);
    // With no hold the whole chord goes out in one batch; with one, the press has to be flushed
    // before the sleep or it would arrive together with the release.
    if (hold.count() > 0) {
        flush();
        std::this_thread::sleep_for(hold);
    }
    key(vk, false);
    for (auto it = modifiers.crbegin(); it != modifiers.crend(); ++it)
        key(*it, false);
    flush();
}

// Types through virtual keys, for letters and digits the ASCII code of the upper-case character:
// "a" is 0x41, "7" is 0x37. It blocks the thread and runs no event loop, so output from a QProcess
// waits until the caller polls.
void TTypist::TypeHeld(const QString& text, std::chrono::milliseconds hold, std::chrono::milliseconds gap)
{
    for (QChar c : text) {
        quint8 vk = 0;
        bool shift = false;
        if (c.isLetter() && c.unicode() < 128) {
            vk = quint8(c.toUpper().unicode());
            shift = c.isUpper();
        } else if (c.isDigit() && c.unicode() < 128) {
            vk = quint8(c.unicode());
        } else if (c == QLatin1Char(' ')) {
            vk = vdk::VK_SPACE;
        } else if (c == QLatin1Char('.')) {
            vk = vdk::VK_OEM_PERIOD;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            vk = vdk::VK_RETURN;
        } else if (c == QLatin1Char('\t')) {
            vk = vdk::VK_TAB;
        } else {
            // A character without a key here is skipped, with neither hold nor gap; text meant to
            // arrive complete has to keep to the cases above.
            continue;
        }
        if (shift)
            key(vdk::VK_SHIFT, true);
        key(vk, true);
        flush();
        std::this_thread::sleep_for(hold);
        key(vk, false);
        if (shift)
            key(vdk::VK_SHIFT, false);
        flush();
        std::this_thread::sleep_for(gap);
    }
}

// One pair of screen coordinates fits both servers, because Xnest's window is started at 0,0
// without a border. The pointer moves first, since a button event acts where the pointer is.
void TTypist::ClickAt(int x, int y, int button)
{
    if (fKeys) {
        // The nested server's window covers the outer screen from its corner.
        XTestFakeMotionEvent(fKeys, DefaultScreen(fKeys), x, y, CurrentTime);
        XSync(fKeys, False);
    } else {
        fSink->MoveMouse(x, y, false);
    }
    Click(button);
}

void TTypist::Click(int button)
{
    if (fKeys) {
        XTestFakeButtonEvent(fKeys, unsigned(button), True, CurrentTime);
        XTestFakeButtonEvent(fKeys, unsigned(button), False, CurrentTime);
        XSync(fKeys, False);
        return;
    }
    // Press and release go out together, so the click has no duration.
    fSink->MouseButton(button, true);
    fSink->MouseButton(button, false);
    fSink->Flush();
}

// Types as a keyboard device instead of as the XTest device a typing tool uses. With an outer
// server its keys already reach the nested one as device input; otherwise a keyboard of the
// display itself is looked up and opened.
TKeyboardTypist::TKeyboardTypist(const QByteArray& display)
{
    const QByteArray outer = KeyboardServerOf(display);
    fOuter = !outer.isEmpty();
    fDisplay = XOpenDisplay(fOuter ? outer.constData() : display.constData());
    if (!fDisplay)
        return;
    if (fOuter) {
        focusNestedWindow(fDisplay);
        return;
    }
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(fDisplay, XIAllDevices, &count);
    int keyboard = 0;
    for (int i = 0; i < count && keyboard == 0; ++i) {
        const XIDeviceInfo& d = devices[i];
        // A floating keyboard, one detached from its master, counts too, so a keyboard that a
        // program has set apart is still found. XTEST devices are left out, as their keys are the
        // synthesised kind.
        if ((d.use == XISlaveKeyboard || d.use == XIFloatingSlave) && !std::strstr(d.name, "XTEST")) {
            for (int c = 0; c < d.num_classes; ++c)
                if (d.classes[c]->type == XIKeyClass)
                    keyboard = d.deviceid;
        }
    }
    if (devices)
        XIFreeDeviceInfo(devices);
    // Opened through the older XInput interface, which XTestFakeDeviceKeyEvent needs; both
    // interfaces use the same device ids. Without a fitting keyboard nothing is opened and later
    // keys do nothing.
    if (keyboard != 0)
        fDevice = XOpenDevice(fDisplay, XID(keyboard));
}

TKeyboardTypist::~TKeyboardTypist()
{
    // The device goes before the connection it was opened on.
    if (fDevice)
        XCloseDevice(fDisplay, static_cast<XDevice*>(fDevice));
    if (fDisplay)
        XCloseDisplay(fDisplay);
}

void TKeyboardTypist::TypeHeld(const QString& text, std::chrono::milliseconds hold, std::chrono::milliseconds gap)
{
    for (QChar c : text) {
        Key(c, true);
        std::this_thread::sleep_for(hold);
        Key(c, false);
        std::this_thread::sleep_for(gap);
    }
}

void TKeyboardTypist::Key(QChar c, bool down)
{
    // No Shift is ever pressed, so "X" types x. The character code serves as keysym, which fits
    // Latin-1 characters such as letters, digits and the full stop.
    const KeySym ks = c == QLatin1Char(' ') ? KeySym(XK_space) : KeySym(c.toLower().unicode());
    KeyOfSym(ks, down);
}

void TKeyboardTypist::KeyOfSym(unsigned long keysym, bool down)
{
    // With neither device nor outer server the keycode is 0 and the call ends before it touches
    // the display.
    const unsigned keycode = fDevice || fOuter ? XKeysymToKeycode(fDisplay, KeySym(keysym)) : 0;
    if (keycode == 0)
        return;
    if (fOuter) {
        XTestFakeKeyEvent(fDisplay, keycode, down ? True : False, CurrentTime);
        XSync(fDisplay, False);
        return;
    }
    // Sent as the opened device's own event, so a program that listens to this keyboard sees the
    // key come from there.
    XTestFakeDeviceKeyEvent(fDisplay, static_cast<XDevice*>(fDevice), keycode, down ? True : False, nullptr, 0,
                            CurrentTime);
    XSync(fDisplay, False);
}

TProgramHome::TProgramHome(const QString& program)
    : Env(QProcessEnvironment::systemEnvironment())
    , fProgram(program)
{
    // Starts from the tests' own environment and points home, settings, data and runtime folder
    // elsewhere, so a run does not mix with the files of the person running it. DISPLAY stays as
    // inherited, so a test with its own server has to put that into Env before Start.
    Env.insert(QStringLiteral("HOME"), fHome.path());
    Env.insert(QStringLiteral("XDG_CONFIG_HOME"), File(QStringLiteral("config")));
    Env.insert(QStringLiteral("XDG_DATA_HOME"), File(QStringLiteral("data")));
    Env.insert(QStringLiteral("XDG_RUNTIME_DIR"), fHome.path());
    // The program's search for phrase servers stays on this machine.
    Env.insert(QStringLiteral("VDK_DISCOVERY_BROADCAST"), QStringLiteral("127.0.0.1"));
    // The lines the tests wait for (a popup shown, where the focus went).
    Env.insert(QStringLiteral("VDK_TEST_TRACE"), QStringLiteral("1"));
    // Values from the surrounding shell that would otherwise be passed on to the program.
    Env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    Env.remove(QStringLiteral("VDK_DISPLAY"));
}

// The focus often sits on a child of the window asked about, so the search climbs from the focused
// window through its parents and answers true if it meets the window.
bool HasInputFocus(const QByteArray& display, quint64 window)
{
    Display* d = XOpenDisplay(display.constData());
    if (!d)
        return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    bool inside = false;
    const Window rootWindow = DefaultRootWindow(d);
    // None and PointerRoot are special values and not windows, so they must not be queried;
    // reaching the root means that the focus is outside.
    while (focus != None && focus != PointerRoot && focus != rootWindow) {
        if (focus == Window(window)) {
            inside = true;
            break;
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, focus, &root, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        focus = parent;
    }
    XCloseDisplay(d);
    return inside;
}

// Tries the grab and gives it back at once; while another client holds one, the server refuses.
// For that moment this connection would receive any key, so call it when no typing is under way.
// An unreachable display also gives false.
bool KeyboardGrabbable(const QByteArray& display)
{
    Display* d = XOpenDisplay(display.constData());
    if (!d)
        return false;
    const int status = XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (status == GrabSuccess)
        XUngrabKeyboard(d, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
    return status == GrabSuccess;
}

namespace {
int ignoreXError(Display*, XErrorEvent*)
{
    // Replaces Xlib's default handler, which ends the process on an error.
    return 0;
}
} // namespace

TShortcutHolder::TShortcutHolder(const QByteArray& display, quint8 vk, const QList<quint8>& modifiers)
    : fDisplay(XOpenDisplay(display.constData()))
{
    if (!fDisplay)
        return;
    unsigned mods = 0;
    // Ctrl and Alt give ControlMask | Mod1Mask, 4 | 8 = 12. Modifiers other than Shift, Ctrl and
    // Alt add nothing.
    for (quint8 m : modifiers)
        mods |= m == vdk::VK_SHIFT ? ShiftMask : m == vdk::VK_CONTROL ? ControlMask : m == vdk::VK_MENU ? Mod1Mask : 0;
    const KeyCode code = XKeysymToKeycode(fDisplay, vdk::KeysymFromVk(vk));
    // A combination another client already holds is refused with an error that arrives later. The
    // XSync below collects it while the ignoring handler is in place; the handler is shared by the
    // whole process, so the old one is put back right after.
    XErrorHandler old = XSetErrorHandler(ignoreXError);
    // Num Lock (Mod2) on or off, as a shortcut daemon grabs.
    XGrabKey(fDisplay, code, mods, DefaultRootWindow(fDisplay), False, GrabModeAsync, GrabModeAsync);
    XGrabKey(fDisplay, code, mods | Mod2Mask, DefaultRootWindow(fDisplay), False, GrabModeAsync, GrabModeAsync);
    XSync(fDisplay, False);
    XSetErrorHandler(old);
    fOk = code != 0;
}

TShortcutHolder::~TShortcutHolder()
{
    // Closing the connection also releases the grabs.
    if (fDisplay)
        XCloseDisplay(fDisplay);
}

int TShortcutHolder::KeyEvents()
{
    if (!fDisplay)
        return 0;
    // XPending guards XNextEvent, which would block on an empty queue. Presses and releases both
    // count, and the total runs from construction, not from the last call: compare two readings.
    while (XPending(fDisplay) > 0) {
        XEvent ev;
        XNextEvent(fDisplay, &ev);
        if (ev.type == KeyPress || ev.type == KeyRelease)
            ++fEvents;
    }
    return fEvents;
}

quint64 ShownWindowTitled(const QByteArray& display, qint64 pid, const QString& title)
{
    Display* d = XOpenDisplay(display.constData());
    if (!d)
        return 0;
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    const Atom nameAtom = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    // Items of format 32 arrive as C longs, 8 bytes each on 64-bit Linux, so the byte count goes
    // by sizeof(long) and not by 4. The length is asked for in units of 4 bytes: 256 for the title
    // means up to 1024 bytes.
    const auto property = [&](Window w, Atom name, Atom type, long length) {
        Atom actual = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        QByteArray bytes;
        if (XGetWindowProperty(d, w, name, 0, length, False, type, &actual, &format, &items, &after, &data) == Success
            && data)
            bytes = QByteArray(reinterpret_cast<const char*>(data),
                               format == 32 ? int(items * sizeof(long)) : int(items));
        if (data)
            XFree(data);
        return bytes;
    };
    // The program's windows, or the frames a window manager put them in.
    const std::function<quint64(Window, int)> search = [&](Window under, int depth) -> quint64 {
        quint64 found = 0;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, under, &root, &parent, &children, &count))
            return 0;
        // Windows come from bottom to top, and the first match ends the search.
        for (unsigned int i = 0; i < count && !found; ++i) {
            XWindowAttributes attrs;
            // An unmapped window is passed over together with everything inside it.
            if (!XGetWindowAttributes(d, children[i], &attrs) || attrs.map_state != IsViewable)
                continue;
            const QByteArray owner = property(children[i], pidAtom, XA_CARDINAL, 1);
            // A window without this process id may be a window manager's frame, so its children
            // are searched as well, down to three levels below the root.
            if (owner.size() < int(sizeof(long)) || qint64(*reinterpret_cast<const long*>(owner.constData())) != pid) {
                if (depth < 2)
                    found = search(children[i], depth + 1);
                continue;
            }
            // The beginning of the title is enough, so a title with something appended still
            // matches.
            if (QString::fromUtf8(property(children[i], nameAtom, utf8, 256)).startsWith(title))
                found = children[i];
        }
        if (children)
            XFree(children);
        return found;
    };
    const quint64 found = search(DefaultRootWindow(d), 0);
    XCloseDisplay(d);
    return found;
}

bool WindowPainted(const QByteArray& display, quint64 window)
{
    Display* d = XOpenDisplay(display.constData());
    if (!d)
        return false;
    // Three different colours are the sign of real content: a window showing just its background,
    // or background and one frame colour, has fewer.
    XWindowAttributes attrs;
    QSet<unsigned long> colours;
    if (XGetWindowAttributes(d, Window(window), &attrs) && attrs.map_state == IsViewable) {
        // X gives the image of a viewable window only if it lies fully on the screen, so place the
        // window inside it before asking.
        XImage* image = XGetImage(d, Window(window), 0, 0, unsigned(attrs.width), unsigned(attrs.height), AllPlanes,
                                  ZPixmap);
        if (image) {
            // Looks at every second pixel in both directions and stops at the third colour, which
            // keeps polling cheap on a painted window.
            for (int y = 0; y < attrs.height && colours.size() < 3; y += 2)
                for (int x = 0; x < attrs.width && colours.size() < 3; x += 2)
                    colours.insert(XGetPixel(image, x, y));
            XDestroyImage(image);
        }
    }
    XCloseDisplay(d);
    return colours.size() >= 3;
}

// Lists the direct children of the root that bypass the window manager, as popups and menus do;
// ordinary windows of the program are left out. The order is from bottom to top.
QList<QRect> ShownWindowsOf(const QByteArray& display, qint64 pid)
{
    QList<QRect> shown;
    Display* d = XOpenDisplay(display.constData());
    if (!d)
        return shown;
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attrs;
            // Being a child of the root, a window has its x and y in screen coordinates already,
            // and no translation is needed.
            if (!XGetWindowAttributes(d, children[i], &attrs) || attrs.map_state != IsViewable
                || !attrs.override_redirect)
                continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                                   &data) == Success
                && data && items == 1 && format == 32 && qint64(*reinterpret_cast<unsigned long*>(data)) == pid)
                shown << QRect(attrs.x, attrs.y, attrs.width, attrs.height);
            if (data)
                XFree(data);
        }
        if (children)
            XFree(children);
    }
    XCloseDisplay(d);
    return shown;
}

void TProgramHome::Start(QProcess& process, const QStringList& args, QByteArray* output)
{
    process.setProcessEnvironment(Env);
    // The output grows only while events are processed, as in X11WaitFor; after a plain sleep it
    // can be behind. The array has to outlive the process, since the handler keeps the pointer.
    if (output)
        QObject::connect(&process, &QProcess::readyReadStandardError,
                         [&process, output] { *output += process.readAllStandardError(); });
    process.start(fProgram, args);
}

bool StartTrayHost(QProcess& trayer, const QByteArray& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    trayer.setProcessEnvironment(env);
    trayer.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                                            QStringLiteral("right"), QStringLiteral("--widthtype"),
                                            QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24")});
    // True means that the process runs, not that the tray is ready; wait for the icon with
    // FindTrayIcon.
    return trayer.waitForStarted();
}

QRect FindTrayIcon(const QByteArray& display)
{
    QProcess info;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    info.setProcessEnvironment(env);
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    if (!info.waitForFinished(5000))
        return {};
    // Each line of the tree ends in a size with the offset inside the parent, then the position on
    // the screen. "24x24+2+0  +1200+776" gives the rectangle at 1200, 776 of 24 by 24; the first
    // offset is matched but not kept.
    static const QRegularExpression line(
        QStringLiteral(R"(\("vondraskellin" "Vondraskellin"\)\s+(\d+)x(\d+)[+-]\d+[+-]\d+\s+\+(-?\d+)\+(-?\d+))"));
    const QString tree = QString::fromLocal8Bit(info.readAllStandardOutput());
    auto it = line.globalMatch(tree);
    while (it.hasNext()) {
        const auto m = it.next();
        const QRect r(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
        // The icon is small and sits inside the tray at the bottom of the screen.
        if (r.width() <= 64 && r.height() <= 64 && r.y() > 0)
            return r;
    }
    // A null rectangle while no icon is docked, so a caller can poll for one.
    return {};
}

QByteArray ClipboardText(const QByteArray& display)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xclip"), {"-o", "-selection", "clipboard"});
    // xclip waits for the clipboard's owner to answer, hence the limit. No event loop runs during
    // this wait, so a Qt clipboard owned by the calling thread could not answer: the owner has to
    // be another process.
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    return p.readAllStandardOutput();
}

} // namespace vdktest
