// The programs behind the desktop's windows, over a fake desktop and real processes.
#include "platform/WindowPrograms.h"
#include "core/ScopedInstance.h"
#include "platform/fake/FakeDesktopWindows.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

using namespace vdk;

TEST(WindowPrograms, WindowListsOfTheDesktop)
{
    // A real child process supplies a pid whose executable path the system can report; it has to
    // stay alive until the last lookup below.
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(sleeper.waitForStarted());
    const qint64 pid = sleeper.processId();
    const QString sleepPath = GetProcessExePath(pid);
    ASSERT_FALSE(sleepPath.isEmpty());

    TFakeDesktopWindows desktop;
    std::optional<TScopedInstance<TDesktopWindows>> desktopScope(std::in_place, SetDesktopWindows, &desktop);
    desktop.AddWindow(QStringLiteral("Our own window"), ::getpid());
    desktop.AddWindow(QStringLiteral("  First  "), pid);
    desktop.AddWindow(QStringLiteral("first"), pid);
    desktop.AddWindow(QString(), pid);
    desktop.AddWindow(QStringLiteral("Second"), pid);
    desktop.AddWindow(QStringLiteral("Remote client"), 0);
    desktop.AddWindow(QStringLiteral("Long ") + QString(300, QLatin1Char('x')), 999999999);

    TWindowAppList apps;
    ListWindowApps(apps);
    ASSERT_EQ(apps.size(), 1) << "each program once; own, unknown and vanished processes left out";
    EXPECT_EQ(apps[0].first, sleepPath.toLower());
    // The program keeps the title of its first window, blanks included, whereas the title lists
    // below are trimmed.
    EXPECT_EQ(apps[0].second, QStringLiteral("  First  "));

    struct Case { const char* filter; QStringList titles; };
    // An empty filter also takes windows of unknown (0) or vanished processes, but not our own or
    // the untitled one; "first" falls out as a repeat of "First", since case does not count. With
    // a filter the windows without a program path drop out, and "sleep.exe" still finds sleep.
    const Case cases[] = {
        {"", {"First", "Second", "Remote client", "Long " + QString(300, QLatin1Char('x'))}},
        {"SLEEP", {"First", "Second"}},
        {"sleep.exe", {"First", "Second"}},
        {"nothing-like-it", {}},
    };
    for (const Case& c : cases) {
        QStringList titles;
        ListWindowTitles(titles, QString::fromLatin1(c.filter));
        EXPECT_EQ(titles, c.titles) << c.filter;
    }
    // The list passed in is extended, not replaced: SECOND already blocks Second, so only First is
    // appended.
    QStringList kept{QStringLiteral("SECOND")};
    ListWindowTitles(kept, QStringLiteral("sleep"));
    EXPECT_EQ(kept, QStringList({"SECOND", "First"})) << "titles already listed are not added again";

    // Index 1 is past our own window at 0 and belongs to the sleeper.
    const TWindowId wnd = desktop.TopLevelWindows().at(1);
    EXPECT_EQ(GetWindowExePath(wnd), sleepPath);
    EXPECT_EQ(GetWindowExePath(wnd, QFileInfo(sleepPath).fileName().toUpper()), sleepPath);
    EXPECT_TRUE(GetWindowExePath(wnd, QStringLiteral("no-such-module.so")).isEmpty());
    EXPECT_TRUE(GetWindowExePath(0).isEmpty());

    desktopScope.reset();
    sleeper.kill();
    sleeper.waitForFinished();
}
