// The physical-keyboard block never outlives its reason: released on request,
// by the watchdog, and when the process dies, even of SIGKILL. Xvfb's own
// keyboard device stands in for the physical one (XTEST devices cannot be floated).
#include "X11Harness.h"
#include "platform/x11/KeyboardBlocker.h"

#include <QCoreApplication>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace vdk;
using namespace vdktest;

namespace {

const QString kSlave = QStringLiteral("Xvfb keyboard");

struct DeviceState {
    int use = 0;
    int attachment = 0;
    int masterId = 0;
};

DeviceState stateOf(Display* dpy)
{
    DeviceState s;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(dpy, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        if (QString::fromUtf8(devices[i].name) == kSlave) {
            s.use = devices[i].use;
            s.attachment = devices[i].attachment;
        }
        if (QString::fromUtf8(devices[i].name) == QLatin1String("Virtual core keyboard"))
            s.masterId = devices[i].deviceid;
    }
    XIFreeDeviceInfo(devices);
    return s;
}

class KeyboardBlockerX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fServer.Ok()) << fServer.Error().toStdString();
        qputenv("VDK_DISPLAY", fServer.Display());
        fDpy = XOpenDisplay(fServer.Display().constData());
        ASSERT_NE(fDpy, nullptr);
        ASSERT_TRUE(Attached());
    }
    void TearDown() override
    {
        if (fDpy)
            XCloseDisplay(fDpy);
    }
    bool Floating() { return stateOf(fDpy).use == XIFloatingSlave; }
    bool Attached()
    {
        const DeviceState s = stateOf(fDpy);
        return s.use == XISlaveKeyboard && s.attachment == s.masterId;
    }
    // Floats the keyboard or attaches it again, as another client may.
    void SetAttached(bool attach)
    {
        int count = 0, device = 0;
        XIDeviceInfo* devices = XIQueryDevice(fDpy, XIAllDevices, &count);
        for (int i = 0; i < count; ++i)
            if (QString::fromUtf8(devices[i].name) == kSlave)
                device = devices[i].deviceid;
        XIFreeDeviceInfo(devices);
        XIAnyHierarchyChangeInfo change;
        if (attach)
            change.attach = XIAttachSlaveInfo{XIAttachSlave, device, stateOf(fDpy).masterId};
        else
            change.detach = XIDetachSlaveInfo{XIDetachSlave, device};
        XIChangeHierarchy(fDpy, &change, 1);
        XSync(fDpy, False);
    }

    bool DownOnMaster(KeyCode kc)
    {
        char keys[32];
        XQueryKeymap(fDpy, keys);
        return keys[kc / 8] & (1 << (kc % 8));
    }
    bool DownOnSyntheticKeyboard(KeyCode kc)
    {
        int count = 0, device = 0;
        XIDeviceInfo* devices = XIQueryDevice(fDpy, XIAllDevices, &count);
        for (int i = 0; i < count; ++i)
            if (devices[i].use == XISlaveKeyboard && QString::fromUtf8(devices[i].name).contains(QLatin1String("XTEST")))
                device = devices[i].deviceid;
        XIFreeDeviceInfo(devices);
        XDevice* dev = XOpenDevice(fDpy, XID(device));
        if (!dev)
            return false;
        bool down = false;
        if (XDeviceState* state = XQueryDeviceState(fDpy, dev)) {
            XInputClass* c = state->data;
            for (int i = 0; i < state->num_classes; ++i) {
                if (c->c_class == KeyClass)
                    down = reinterpret_cast<XKeyState*>(c)->keys[kc / 8] & (1 << (kc % 8));
                c = reinterpret_cast<XInputClass*>(reinterpret_cast<char*>(c) + c->length);
            }
            XFreeDeviceState(state);
        }
        XCloseDevice(fDpy, dev);
        return down;
    }

    TXServer fServer{false};
    Display* fDpy = nullptr;
};

} // namespace

TEST_F(KeyboardBlockerX11, NestedBlocksFloatTheKeyboardUntilTheLastRelease)
{
    TKeyboardBlocker blocker;
    ASSERT_TRUE(blocker.Acquire());
    EXPECT_TRUE(X11WaitFor([&] { return Floating(); }));
    ASSERT_TRUE(blocker.Acquire());
    blocker.ReleaseOne();
    EXPECT_TRUE(Floating());
    blocker.ReleaseOne();
    EXPECT_TRUE(X11WaitFor([&] { return Attached(); }));
    EXPECT_FALSE(blocker.IsBlocked());
}

TEST_F(KeyboardBlockerX11, WatchdogReleasesAForgottenBlock)
{
    TKeyboardBlocker blocker;
    std::atomic<bool> fired{false};
    blocker.SetOnWatchdog([&] { fired = true; });
    blocker.SetMaxDuration(std::chrono::milliseconds(300));
    ASSERT_TRUE(blocker.Acquire());
    ASSERT_TRUE(X11WaitFor([&] { return Floating(); }));
    EXPECT_TRUE(X11WaitFor([&] { return Attached(); }, std::chrono::seconds(5)));
    // The watchdog thread reports only after the keyboard is back.
    EXPECT_TRUE(X11WaitFor([&] { return fired.load(); }, std::chrono::seconds(5)));
    EXPECT_FALSE(blocker.IsBlocked());
}

// The blocker keeps its list of keyboards between blocks: one that joined the
// core keyboard since the last block is held back by the next.
TEST_F(KeyboardBlockerX11, AKeyboardAttachedBetweenBlocksIsHeldByTheNext)
{
    TKeyboardBlocker blocker;
    SetAttached(false);
    ASSERT_TRUE(X11WaitFor([&] { return Floating(); }));
    ASSERT_TRUE(blocker.Acquire()); // nothing to hold back: the keyboard types nowhere
    blocker.ReleaseOne();
    SetAttached(true);
    ASSERT_TRUE(X11WaitFor([&] { return Attached(); }));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(blocker.Acquire());
        EXPECT_TRUE(X11WaitFor([&] { return Floating(); }));
        blocker.ReleaseOne();
        EXPECT_TRUE(X11WaitFor([&] { return Attached(); }));
    }
}

// A keyboard floated the way earlier builds floated it is attached again; one
// floating because another client's block holds it is left to that block.
TEST_F(KeyboardBlockerX11, KeyboardLeftFloatingIsAttachedAgainUnlessABlockHoldsIt)
{
    const auto floatIt = [&] {
        XIDetachSlaveInfo detach{XIDetachSlave, 0};
        int count = 0;
        XIDeviceInfo* devices = XIQueryDevice(fDpy, XIAllDevices, &count);
        for (int i = 0; i < count; ++i)
            if (QString::fromUtf8(devices[i].name) == kSlave)
                detach.deviceid = devices[i].deviceid;
        XIFreeDeviceInfo(devices);
        XIAnyHierarchyChangeInfo change;
        change.detach = detach;
        XIChangeHierarchy(fDpy, &change, 1);
        XSync(fDpy, False);
    };
    struct Row {
        const char* what;
        bool otherBlock;
        int attached;
    };
    const Row rows[] = {{"left floating", false, 1}, {"held by another block", true, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TKeyboardBlocker other;
        if (r.otherBlock)
            ASSERT_TRUE(other.Acquire());
        else
            floatIt();
        ASSERT_TRUE(X11WaitFor([&] { return Floating(); }));
        TKeyboardBlocker blocker;
        EXPECT_EQ(blocker.ReattachLeftFloating(), r.attached);
        EXPECT_EQ(Floating(), r.otherBlock);
        other.ReleaseAll();
        EXPECT_TRUE(X11WaitFor([&] { return Attached(); }));
    }
}

// What the user types on a held-back keyboard reaches the window after the
// block, in order; the key still down as the block began (the one that ended
// an abbreviation), released meanwhile, is up again afterwards: its next press
// is not lost.
// A key pressed under a block goes to the window through the synthetic
// keyboard; released once the block has ended, it comes up on the attached
// keyboard. The synthetic keyboard must not go on holding it: its next press
// there would be dropped (a modifier: a Shift lost) or taken for a repeat.
TEST_F(KeyboardBlockerX11, AKeyHeldPastTheBlockIsNotLeftDownOnTheSyntheticKeyboard)
{
    TKeyboardTypist keyboard(fServer.Display());
    ASSERT_TRUE(keyboard.Ok());
    TKeyboardBlocker blocker;
    for (const KeySym sym : {KeySym(XK_Shift_L), KeySym(XK_n)}) {
        SCOPED_TRACE(XKeysymToString(sym));
        const KeyCode kc = XKeysymToKeycode(fDpy, sym);
        ASSERT_TRUE(blocker.Acquire());
        keyboard.KeyOfSym(sym, true);
        blocker.ReleaseOne();
        EXPECT_TRUE(DownOnMaster(kc)) << "the press was given on";
        keyboard.KeyOfSym(sym, false);
        EXPECT_FALSE(DownOnMaster(kc));
        EXPECT_TRUE(X11WaitFor([&] { return !DownOnSyntheticKeyboard(kc); }));
        XTestFakeKeyEvent(fDpy, kc, True, CurrentTime);
        XSync(fDpy, False);
        EXPECT_TRUE(DownOnMaster(kc)) << "the next synthesised press counts";
        XTestFakeKeyEvent(fDpy, kc, False, CurrentTime);
        XSync(fDpy, False);
    }
}

TEST(KeyboardBlockerKeys, KeysTypedDuringABlockFollowItInOrder)
{
    TXServer server(true);
    ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
    qputenv("VDK_DISPLAY", server.Display());
    TTargetApp target(server.Display());
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    TKeyboardTypist keyboard(server.Display());
    ASSERT_TRUE(keyboard.Ok());
    TKeyboardBlocker blocker;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QString before = target.Text();
        keyboard.Key(QLatin1Char(' '), true);
        ASSERT_TRUE(target.WaitForText(before + QLatin1Char(' ')));
        ASSERT_TRUE(blocker.Acquire());
        keyboard.Key(QLatin1Char(' '), false);
        keyboard.TypeHeld(QStringLiteral("so on"), std::chrono::milliseconds(10), std::chrono::milliseconds(5));
        EXPECT_EQ(target.Text(), before + QLatin1Char(' ')) << "nothing passes the block";
        blocker.ReleaseOne();
        keyboard.TypeHeld(QStringLiteral(" x"), std::chrono::milliseconds(10), std::chrono::milliseconds(5));
        EXPECT_TRUE(target.WaitForText(before + QStringLiteral(" so on x"))) << target.Text().toStdString();
    }
}

// An Esc typed while the keyboard is held is the user's key for the window
// (an editor leaving its insert mode) unless it stopped an insertion.
TEST(KeyboardBlockerKeys, AnEscHeldBackGoesToTheWindowUnlessItStoppedAnInsertion)
{
    TXServer server(false);
    ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
    qputenv("VDK_DISPLAY", server.Display());
    Display* dpy = XOpenDisplay(server.Display().constData());
    ASSERT_NE(dpy, nullptr);
    const Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 100, 100, 0, 0, 0);
    XSelectInput(dpy, window, KeyPressMask);
    XMapWindow(dpy, window);
    XSync(dpy, False);
    XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
    XSync(dpy, False);
    TKeyboardTypist keyboard(server.Display());
    ASSERT_TRUE(keyboard.Ok());
    TKeyboardBlocker blocker;
    const KeyCode escape = XKeysymToKeycode(dpy, XK_Escape);
    for (const bool stopped : {false, true, false}) {
        SCOPED_TRACE(stopped ? "stopped an insertion" : "nothing to stop");
        ASSERT_TRUE(blocker.Acquire());
        keyboard.KeyOfSym(XK_Escape, true);
        keyboard.KeyOfSym(XK_Escape, false);
        if (stopped)
            blocker.EscapeTaken(blocker.FloatGeneration());
        blocker.ReleaseOne();
        keyboard.Key(QLatin1Char('x'), true);
        keyboard.Key(QLatin1Char('x'), false);
        QList<KeyCode> pressed;
        const KeyCode x = XKeysymToKeycode(dpy, XK_x);
        ASSERT_TRUE(X11WaitFor([&] {
            while (XPending(dpy) > 0) {
                XEvent ev;
                XNextEvent(dpy, &ev);
                if (ev.type == KeyPress)
                    pressed << KeyCode(ev.xkey.keycode);
            }
            return pressed.contains(x);
        }));
        const QList<KeyCode> expected = stopped ? QList<KeyCode>{x} : QList<KeyCode>{escape, x};
        EXPECT_EQ(pressed, expected);
    }
    XCloseDisplay(dpy);
}

// The names of the keyboards a block floats: never an XTEST one, and never
// the keyboard of a nested server known to die of it.
TEST(KeyboardBlockerKeys, KeyboardsToFloat)
{
    const struct {
        const char* name;
        bool floated;
    } rows[] = {
        {"Xvfb keyboard", true},
        {"AT Translated Set 2 keyboard", true},
        {"xnest-keyboard", true},
        {"Virtual core XTEST keyboard", false},
        {"Xephyr virtual keyboard", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(KeyboardToFloat(QString::fromLatin1(r.name)), r.floated) << r.name;
}

// The server goes away under a block (in tests, between two tests of one
// process). Whichever threads met the loss and asked next, every call comes
// back, and the next block works on the new server.
TEST(KeyboardBlockerLost, CallsComeBackAndTheNextServerIsBlockedWhicheverThreadAsks)
{
    // Left behind, not destroyed, should a call never come back.
    auto* blocker = new TKeyboardBlocker;
    // Each call on a thread of its own, which lives on until the end of the
    // test: a new thread must not be taken for one that met the loss.
    struct TParked {
        std::mutex Mutex;
        std::condition_variable Wake;
        bool End = false;
    };
    auto parked = std::make_shared<TParked>();
    const auto onOwnThread = [parked](auto call) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread([call, done, parked] {
            call();
            *done = true;
            std::unique_lock lock(parked->Mutex);
            parked->Wake.wait(lock, [&] { return parked->End; });
        }).detach();
        return X11WaitFor([&] { return done->load(); }, std::chrono::seconds(10));
    };
    struct TEnd {
        std::shared_ptr<TParked> Parked;
        ~TEnd()
        {
            std::lock_guard lock(Parked->Mutex);
            Parked->End = true;
            Parked->Wake.notify_all();
        }
    } end{parked};
    {
        TXServer first(false);
        ASSERT_TRUE(first.Ok()) << first.Error().toStdString();
        qputenv("VDK_DISPLAY", first.Display());
        ASSERT_TRUE(onOwnThread([blocker] { EXPECT_TRUE(blocker->Acquire()); }));
        first.Kill();
        ASSERT_TRUE(onOwnThread([blocker] { blocker->ReattachLeftFloating(); })) << "meeting the loss";
        ASSERT_TRUE(onOwnThread([blocker] { blocker->ReleaseOne(); })) << "ending the lost block";
        EXPECT_FALSE(blocker->IsBlocked());
    }
    TXServer second(false);
    ASSERT_TRUE(second.Ok()) << second.Error().toStdString();
    qputenv("VDK_DISPLAY", second.Display());
    Display* dpy = XOpenDisplay(second.Display().constData());
    ASSERT_NE(dpy, nullptr);
    ASSERT_TRUE(onOwnThread([blocker] { EXPECT_TRUE(blocker->Acquire()); })) << "blocking the new server";
    EXPECT_TRUE(X11WaitFor([&] { return stateOf(dpy).use == XIFloatingSlave; }));
    ASSERT_TRUE(onOwnThread([blocker] { blocker->ReleaseOne(); }));
    EXPECT_TRUE(X11WaitFor([&] { return stateOf(dpy).use == XISlaveKeyboard; }));
    XCloseDisplay(dpy);
    delete blocker;
}

TEST_F(KeyboardBlockerX11, KeyboardComesBackWhenTheProcessDies)
{
    struct Row {
        const char* how;
    };
    const Row rows[] = {{"segv"}, {"abort"}, {"term"}, {"kill"}, {"exit"}};
    for (const Row& r : rows) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VDK_BLOCKER_CHILD"), QString::fromLatin1(r.how));
        env.insert(QStringLiteral("VDK_DISPLAY"), QString::fromLatin1(fServer.Display()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // In the sanitizer build the segfault must stay a crash, not a report and exit 1.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":handle_segv=0:detect_leaks=0"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=KeyboardBlockerChild.BlockThenDie")});
        ASSERT_TRUE(child.waitForStarted(5000)) << r.how;
        ASSERT_TRUE(child.waitForFinished(20000)) << r.how;
        // Dying the intended way proves the keyboard was floating first.
        if (QByteArray(r.how) == "exit")
            EXPECT_EQ(child.exitCode(), 3) << r.how;
        else
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << r.how;
        EXPECT_TRUE(X11WaitFor([&] { return Attached(); }, std::chrono::seconds(5)))
            << r.how << ": keyboard left floating";
    }
}

// Run only as the child of the test above.
TEST(KeyboardBlockerChild, BlockThenDie)
{
    const QByteArray how = qgetenv("VDK_BLOCKER_CHILD");
    if (how.isEmpty())
        GTEST_SKIP() << "only as a child process";
    TKeyboardBlocker& blocker = TKeyboardBlocker::Instance();
    ASSERT_TRUE(blocker.Acquire());
    Display* dpy = XOpenDisplay(qgetenv("VDK_DISPLAY").constData());
    ASSERT_TRUE(X11WaitFor([&] { return stateOf(dpy).use == XIFloatingSlave; }));
    if (how == "segv")
        raise(SIGSEGV);
    else if (how == "abort")
        abort();
    else if (how == "term")
        raise(SIGTERM);
    else if (how == "kill")
        raise(SIGKILL);
    else
        std::exit(3);
}
