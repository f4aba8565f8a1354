// The caret through accessibility, with a session bus of the test's own and the
// target editor's accessibility switched on.
#include "X11Harness.h"
#include "platform/x11/AtspiCaret.h"
#include "core/VirtualKeys.h"
#include "platform/x11/X11DesktopWindows.h"

#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>
#include <mutex>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace vdk;
using namespace vdktest;

namespace {

bool LibraryMapped(const QByteArray& name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

// Whether a thread of this process is asleep (in a wait), not running.
bool ThreadAsleep(pid_t tid)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end > 0 && line.size() > end + 2 && line.at(end + 2) == 'S';
}

// The accessibility library keeps its bus connection for the whole process:
// the tests share one X server and one session bus.
class AtspiCaretX11 : public testing::Test {
protected:
    static void TearDownTestSuite()
    {
        gBus.reset();
        gServer.reset();
    }
    void SetUp() override
    {
        if (!gServer) {
            gServer = std::make_unique<TXServer>(false);
            gBus = std::make_unique<TSessionBus>();
        }
        ASSERT_TRUE(gServer->Ok()) << gServer->Error().toStdString();
    }
    static bool UseSharedSession()
    {
        if (gBus->Address.isEmpty())
            return false;
        qputenv("DBUS_SESSION_BUS_ADDRESS", gBus->Address);
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        qputenv("VDK_DISPLAY", gServer->Display());
        return true;
    }
    static inline std::unique_ptr<TXServer> gServer;
    static inline std::unique_ptr<TSessionBus> gBus;
};

} // namespace

TEST_F(AtspiCaretX11, FindsTheCaretOfAnAccessibleEditor)
{
    if (!UseSharedSession())
        GTEST_SKIP() << "no D-Bus session could be started";
    TXServer& server = *gServer;
    TX11DesktopWindows windows(server.Display());
    SetDesktopWindows(&windows);

    // The accessibility library comes with the first caret asked of it.
    ASSERT_FALSE(LibraryMapped("libatspi")) << "linked into the program instead of loaded";
    TAtspiCaret caret;
    EXPECT_TRUE(LibraryMapped("libatspi"));
    if (!caret.Available()) {
        SetDesktopWindows(nullptr);
        GTEST_SKIP() << "no accessibility bus";
    }
    TTargetApp target(server.Display());
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    TTypist user(server.Display());
    user.Type(QStringLiteral("hello"));
    ASSERT_TRUE(target.WaitForText(QStringLiteral("hello")));
    const TWindowId window = windows.TopLevel(target.WindowId());
    const QRect frame = windows.WindowRect(window);
    TRect rect;
    const bool found = X11WaitFor([&] {
        user.Type(QStringLiteral(" "));
        return caret.CaretOf(window, rect);
    }, std::chrono::seconds(15));
    SetDesktopWindows(nullptr);
    ASSERT_TRUE(found) << "no caret from the accessible editor";
    EXPECT_TRUE(frame.contains(QPoint(rect.Left, rect.Top)))
        << rect.Left << "," << rect.Top << " outside the editor window";
}

// The caret's own line of a text of seven lines, also where the editor (Qt's
// plain-text editor) tells each paragraph's characters at the first one's
// height, at the end of a line, on an empty last line and after a paragraph
// that wraps.
TEST_F(AtspiCaretX11, TheCaretIsOnItsOwnLine)
{
    if (!UseSharedSession())
        GTEST_SKIP() << "no D-Bus session could be started";
    TXServer& server = *gServer;
    TX11DesktopWindows windows(server.Display());
    SetDesktopWindows(&windows);
    TAtspiCaret caret;
    if (!caret.Available()) {
        SetDesktopWindows(nullptr);
        GTEST_SKIP() << "no accessibility bus";
    }
    TTargetApp target(server.Display());
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    TTypist user(server.Display());
    const TWindowId window = windows.TopLevel(target.WindowId());
    const QString seven = QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix\nseven");
    user.TypeHeld(seven, std::chrono::milliseconds(10), std::chrono::milliseconds(5));
    ASSERT_TRUE(target.WaitForText(seven)) << target.Text().toStdString();
    // The editor's accessibility comes up a little after its start.
    TRect rect;
    ASSERT_TRUE(X11WaitFor([&] { return caret.CaretOf(window, rect); }, std::chrono::seconds(15)))
        << "no caret from the accessible editor";
    struct Row {
        const char* name;
        std::function<void()> move;
    };
    const auto toLine = [&](int line) {
        user.Press(vdk::VK_HOME, {vdk::VK_CONTROL});
        for (int down = 1; down < line; ++down)
            user.Press(vdk::VK_DOWN);
    };
    const Row rows[] = {
        {"line 1", [&] { toLine(1); }},
        {"line 4, at its end", [&] { toLine(4); user.Press(vdk::VK_END); }},
        {"line 7, at its end", [&] { toLine(7); user.Press(vdk::VK_END); }},
        {"line 5, inside it", [&] { toLine(5); user.Press(vdk::VK_RIGHT); }},
        {"an empty last line", [&] { toLine(7); user.Press(vdk::VK_END); user.Press(vdk::VK_RETURN); }},
        {"below a paragraph that wraps", [&] {
             toLine(2);
             user.Press(vdk::VK_END);
             user.TypeHeld(QStringLiteral(" and words enough to wrap this paragraph into two lines of the editor, as a long paragraph of a letter"
                                          " wraps when its window is narrower than the paragraph"),
                           std::chrono::milliseconds(5), std::chrono::milliseconds(2));
             user.Press(vdk::VK_DOWN);
             user.Press(vdk::VK_END);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.move();
        QPoint at;
        bool same = false;
        X11WaitFor([&] {
            same = target.CaretPos(at) && caret.CaretOf(window, rect) && std::abs(rect.Top - at.y()) <= 4
                   && std::abs(rect.Left - at.x()) <= 4;
            return same;
        }, std::chrono::seconds(5));
        EXPECT_TRUE(same) << "caret told at " << rect.Left << "," << rect.Top << ", the editor's at " << at.x() << ","
                          << at.y();
    }
    SetDesktopWindows(nullptr);
}

// Caret moves still queued when the watcher closes (a busy target's, a
// backlog of typing) are dropped: following each with calls into its program
// held the program's close for many seconds, and reported carets to an owner
// that was going away. Whether the library still hands a queued move over at
// the close varies with how it reads its connection: run alone, as the suite
// runs each test, without the drop it did in about half of the runs.
TEST_F(AtspiCaretX11, CaretMovesQueuedAtTheCloseAreDropped)
{
    if (!UseSharedSession())
        GTEST_SKIP() << "no D-Bus session could be started";
    TXServer& server = *gServer;
    auto caret = std::make_unique<TAtspiCaret>();
    if (!caret->Available())
        GTEST_SKIP() << "no accessibility bus";
    std::mutex mutex;
    std::condition_variable cond;
    bool released = false;
    int reported = 0, reportedAfterRelease = 0;
    caret->SetOnCaret([&](const TRect&) {
        // The first report stalls the caret thread while the target goes on.
        std::unique_lock lock(mutex);
        if (released)
            ++reportedAfterRelease;
        ++reported;
        cond.wait(lock, [&] { return released; });
    });
    TTargetApp target(server.Display());
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    TTypist user(server.Display());
    ASSERT_TRUE(X11WaitFor([&] {
        user.Type(QStringLiteral("a"));
        std::lock_guard lock(mutex);
        return reported > 0;
    }, std::chrono::seconds(15))) << "no caret event from the accessible editor";
    user.Type(QStringLiteral(" a backlog of caret moves"));
    ASSERT_TRUE(X11WaitFor([&] { return target.Text().endsWith(QStringLiteral(" a backlog of caret moves")); }));

    std::atomic<pid_t> closer{0};
    QElapsedTimer closing;
    closing.start();
    std::thread close([&] {
        closer = pid_t(::syscall(SYS_gettid));
        caret.reset();
    });
    // Asleep only once the close has begun: waiting for the stalled thread.
    const bool closeBegun = X11WaitFor([&] { return closer != 0 && ThreadAsleep(closer); }, std::chrono::seconds(5));
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    cond.notify_all();
    close.join();
    ASSERT_TRUE(closeBegun);
    EXPECT_EQ(reportedAfterRelease, 0);
    EXPECT_LT(closing.elapsed(), 3000);
}

namespace {

// Waits until no caret was reported for a second: the caret thread has read
// everything the editor sent. False when reports kept coming past the deadline.
bool CaretReportsSettle(const std::atomic<int>& reported)
{
    int last = reported;
    QElapsedTimer quiet;
    quiet.start();
    return X11WaitFor([&] {
        if (reported != last) {
            last = reported;
            quiet.restart();
        }
        return quiet.elapsed() >= 1000;
    }, std::chrono::seconds(20));
}

} // namespace

// Only the newest caret counts: the moves an editor reported while the caret
// thread was busy are followed by one lookup, not by round trips for each of
// them, which let the queue of unread events grow as fast as phrases were typed.
TEST_F(AtspiCaretX11, ABacklogOfCaretMovesCostsOneLookup)
{
    if (!UseSharedSession())
        GTEST_SKIP() << "no D-Bus session could be started";
    TXServer& server = *gServer;
    std::mutex mutex;
    std::condition_variable cond;
    bool stalled = true;
    std::atomic<int> reported{0};
    TAtspiCaret caret;
    if (!caret.Available())
        GTEST_SKIP() << "no accessibility bus";
    caret.SetOnCaret([&](const TRect&) {
        ++reported;
        std::unique_lock lock(mutex);
        cond.wait(lock, [&] { return !stalled; });
    });
    TTargetApp target(server.Display());
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    TTypist user(server.Display());
    ASSERT_TRUE(X11WaitFor([&] {
        user.Type(QStringLiteral("a"));
        return reported > 0;
    }, std::chrono::seconds(15))) << "no caret event from the accessible editor";
    const QString backlog = QStringLiteral(" thirty moves of the caret, queued");
    user.Type(backlog);
    ASSERT_TRUE(X11WaitFor([&] { return target.Text().endsWith(backlog); }));
    const int before = reported;
    {
        std::lock_guard lock(mutex);
        stalled = false;
    }
    cond.notify_all();
    ASSERT_TRUE(CaretReportsSettle(reported));
    EXPECT_GE(reported - before, 1) << "the newest caret is reported";
    EXPECT_LE(reported - before, 2) << "one lookup for " << backlog.size() << " queued moves";
}

// Each caret move an editor reports is handed to the watcher, which owns it:
// typing on leaves no memory behind (each move kept about 110 bytes more,
// among them a reference to the editor's text object).
TEST_F(AtspiCaretX11, CaretMovesLeaveNoMemoryBehind)
{
    if (!UseSharedSession())
        GTEST_SKIP() << "no D-Bus session could be started";
    TXServer& server = *gServer;
    std::atomic<int> reported{0};
    TAtspiCaret caret;
    if (!caret.Available())
        GTEST_SKIP() << "no accessibility bus";
    caret.SetOnCaret([&](const TRect&) { ++reported; });
    TTargetApp target(server.Display());
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    TTypist user(server.Display());
    QString typed;
    const auto typeOn = [&](const QString& text) {
        typed += text;
        user.Type(text);
        return X11WaitFor([&] { return target.Text() == typed; }) && CaretReportsSettle(reported);
    };
    ASSERT_TRUE(X11WaitFor([&] { return typeOn(QStringLiteral("a")) && reported > 0; }, std::chrono::seconds(15)))
        << "no caret event from the accessible editor";
    ASSERT_TRUE(typeOn(QStringLiteral(" warming up the caret")));
    const size_t before = mallinfo2().uordblks;
    constexpr int kRounds = 4;
    const QString round = QStringLiteral(" fifty more moves of the caret, typed as one burst");
    for (int i = 0; i < kRounds; ++i)
        ASSERT_TRUE(typeOn(round)) << "round " << i;
    const size_t after = mallinfo2().uordblks;
    const double perMove = after > before ? double(after - before) / (kRounds * round.size()) : 0;
    // The test's own typing and waiting, and the caret line's lookups, keep
    // up to about 90 bytes a character; an event kept per move is 140 more.
    EXPECT_LT(perMove, 120) << "bytes kept per caret move";
}
