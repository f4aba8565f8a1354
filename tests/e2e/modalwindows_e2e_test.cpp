// The program's modal windows under small window managers, as a user meets
// them with the program in the tray: the options' question and the font
// dialog opened over the options are drawn, take keys and close; and while
// one is open, "-shutdown" and SIGTERM still end the program in seconds.
#include "X11Harness.h"

#include "core/VirtualKeys.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using vdktest::TProgramHome;
using vdktest::TTypist;
using vdktest::TWindowManager;
using vdktest::X11WaitFor;

namespace {

constexpr int kOpenSettingsHotkey = 'O' | 0x400 | 0x800; // Ctrl+Alt+O

// Shown, drawn and with the keyboard: a user can read and answer it. What
// was missing at the deadline, else empty.
QString WaitAnswerable(const QByteArray& display, qint64 pid, const QString& title)
{
    quint64 window = 0;
    bool painted = false, focused = false;
    const bool ok = X11WaitFor(
        [&] {
            window = vdktest::ShownWindowTitled(display, pid, title);
            painted = window != 0 && vdktest::WindowPainted(display, window);
            focused = window != 0 && vdktest::HasInputFocus(display, window);
            return painted && focused;
        },
        10s);
    return ok ? QString()
              : QStringLiteral("%1: shown %2, drawn %3, focused %4").arg(title).arg(window != 0).arg(painted).arg(focused);
}

bool WaitGone(const QByteArray& display, qint64 pid, const QString& title)
{
    return X11WaitFor([&] { return vdktest::ShownWindowTitled(display, pid, title) == 0; }, 10s);
}

// From the page tree back over the dialog's four buttons onto the last
// control of the page shown, which is pressed.
void PressLastControlOfPage(TTypist& typist)
{
    for (int i = 0; i < 5; ++i)
        typist.Press(vdk::VK_TAB, {vdk::VK_SHIFT}, 30ms);
    typist.Press(vdk::VK_SPACE, {}, 40ms);
}

} // namespace

TEST(ModalWindowsE2E, QuestionsAndTheFontDialogOverTheOptionsAnswerAndTheProgramStillEnds)
{
    if (qgetenv("DISPLAY").isEmpty())
        GTEST_SKIP() << "runs with the X11 tests (VDK_TEST_DISPLAY)";
    const struct {
        const char* name;
        TWindowManager wm;
        bool bySwitch; // "-shutdown", else SIGTERM
    } rows[] = {
        {"matchbox, -shutdown", TWindowManager::Matchbox, true},
        {"openbox, SIGTERM", TWindowManager::Openbox, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        vdktest::TXServer server(row.wm);
        ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
        const QByteArray display = server.Display();
        // A desktop with a tray: the main window stays hidden, the options have no shown owner.
        vdktest::TTrayStandIn tray(display);
        ASSERT_TRUE(tray.Ok());
        TProgramHome home(QStringLiteral(VDK_PROGRAM));
        home.Env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        // No phrase file yet: the program starts with its own new one.
        ASSERT_TRUE(QDir().mkpath(home.DataFolder()));
        QFile config(home.DataFolder() + QStringLiteral("/config.xml"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("<xml><vdkconfig><General><OpenSetShortcut>" + QByteArray::number(kOpenSettingsHotkey)
                     + "</OpenSetShortcut></General></vdkconfig></xml>");
        config.close();
        QProcess program;
        QByteArray output;
        home.Start(program, {}, &output);
        const auto kill = qScopeGuard([&program] {
            if (program.state() != QProcess::NotRunning) {
                program.kill();
                program.waitForFinished(5000);
            }
        });
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_TRUE(X11WaitFor([&] { return output.contains("hook ready") && output.contains("started"); }, 30s))
            << output.constData();
        const qint64 pid = program.processId();
        TTypist typist(display);

        // Options > Popups (the tree's eighth node), the accessibility check: its question.
        typist.Press('O', {vdk::VK_CONTROL, vdk::VK_MENU}, 60ms);
        ASSERT_EQ("", WaitAnswerable(display, pid, QStringLiteral("Options")).toStdString()) << output.constData();
        typist.Press(vdk::VK_HOME, {}, 30ms);
        for (int i = 0; i < 7; ++i)
            typist.Press(vdk::VK_DOWN, {}, 30ms);
        PressLastControlOfPage(typist);
        ASSERT_EQ("", WaitAnswerable(display, pid, QStringLiteral("Warning")).toStdString()) << "the question is drawn and has the keys";
        typist.Press(vdk::VK_RETURN, {}, 40ms);
        ASSERT_TRUE(WaitGone(display, pid, QStringLiteral("Warning"))) << "Return answers it";
        typist.Press(vdk::VK_ESCAPE, {}, 40ms);
        ASSERT_TRUE(WaitGone(display, pid, QStringLiteral("Options")));

        // Opened again on Popups: Colors is the next node, "Change font" its
        // last control. The font dialog, twice.
        typist.Press('O', {vdk::VK_CONTROL, vdk::VK_MENU}, 60ms);
        ASSERT_EQ("", WaitAnswerable(display, pid, QStringLiteral("Options")).toStdString());
        typist.Press(vdk::VK_DOWN, {}, 30ms);
        PressLastControlOfPage(typist);
        ASSERT_EQ("", WaitAnswerable(display, pid, QStringLiteral("Select Font")).toStdString()) << "the font dialog is drawn";
        typist.Press(vdk::VK_ESCAPE, {}, 40ms);
        ASSERT_TRUE(WaitGone(display, pid, QStringLiteral("Select Font"))) << "Escape closes it";
        typist.Press(vdk::VK_SPACE, {}, 40ms);
        ASSERT_EQ("", WaitAnswerable(display, pid, QStringLiteral("Select Font")).toStdString());

        // The end asked for while it is open.
        QElapsedTimer ending;
        ending.start();
        QProcess stopper;
        if (row.bySwitch)
            home.Start(stopper, {QStringLiteral("-shutdown")});
        else
            program.terminate();
        EXPECT_TRUE(program.waitForFinished(10000)) << "the program ended";
        EXPECT_LT(ending.elapsed(), 10000);
        std::printf("[ modal ] %s: ended %lld ms after the request\n", row.name, static_cast<long long>(ending.elapsed()));
        if (row.bySwitch) {
            EXPECT_TRUE(stopper.waitForFinished(10000));
            EXPECT_EQ(stopper.exitCode(), 0) << "-shutdown says it was done";
        }
    }
}
