/*
 * Runs the built program as separate processes and judges it from outside, by exit codes, printed
 * output and the files it leaves. Processes started from the same TProgramHome share its folders,
 * which is how a later one finds the first. Where a test needs a running instance, it waits for
 * "started" in the output before sending a command or signal.
 */
#include "TestSupport.h"
#include "X11Harness.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <csignal>

namespace {

using vdktest::TProgramHome;

// Three processes share one home: the first stays running while the second and third hand it a
// link and a shutdown. The checks depend on that order, since the configuration file must be
// missing before the shutdown and present after it.
TEST(Program, SecondInstanceForwardsAndShutdownClosesTheFirstInOrder)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    TProgramHome home(VDK_PROGRAM);
    QProcess first;
    QByteArray firstOutput;
    // Started hidden, as at login: a user's -shutdown after -debug would
    // otherwise ask whether to send the log, and wait for the answer.
    home.Start(first, {"-debug", "-hidden"}, &firstOutput);
    ASSERT_TRUE(first.waitForStarted());
    // waitForStarted only proves that the process exists. The printed word shows that the program
    // itself has come up, so the commands below have someone to receive them.
    ASSERT_TRUE(vdktest::waitFor([&] { return firstOutput.contains("started"); }, std::chrono::seconds(20)))
        << firstOutput.constData();

    // The first start tells the desktop that vdk:// links open the program.
    const QString entry = home.File("data/applications/vondraskellin-vdk.desktop");
    EXPECT_TRUE(vdktest::waitFor([&] { return QFile::exists(entry); }, std::chrono::seconds(20)));
    QFile entryFile(entry);
    EXPECT_TRUE(entryFile.open(QIODevice::ReadOnly) && entryFile.readAll().contains("MimeType=x-scheme-handler/vdk;"));

    // A link may not run phrases: the first instance handles the command (the
    // second waits for that) and refuses it.
    QProcess second;
    home.Start(second, {"vdk://execphrase:zq7secret/"});
    ASSERT_TRUE(second.waitForFinished(20000));
    // Exit code 0 means the command was delivered, not that it was accepted; the refusal shows
    // only in the first instance's log, read at the end.
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    // This absence is what lets the later check prove that closing wrote the file.
    EXPECT_FALSE(QFile::exists(home.DataFolder() + "/config.xml")) << "nothing saved yet";

    QProcess third;
    home.Start(third, {"-shutdown"});
    ASSERT_TRUE(third.waitForFinished(20000));
    EXPECT_EQ(third.exitCode(), 0);
    // The third process may end while the first is still closing, so the state is polled.
    ASSERT_TRUE(vdktest::waitFor([&] { return first.state() == QProcess::NotRunning; }, std::chrono::seconds(20)));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_TRUE(firstOutput.contains("closed"));
    EXPECT_TRUE(QFile::exists(home.DataFolder() + "/config.xml"));
    EXPECT_FALSE(QFile::exists(home.File("vondraskellin-session/commands.sock")));

    // Read only after the first process has ended, so that its closing lines are in the file. A
    // single log also shows that the two forwarding processes wrote none here.
    const QStringList logs = QDir(home.DataFolder() + "/Debug_Vondraskellin").entryList(QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    QFile log(home.DataFolder() + "/Debug_Vondraskellin/" + logs[0]);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains("Refused command: execphrase"));
    EXPECT_FALSE(text.contains("zq7secret")) << "the link's argument stays out of the log";
    EXPECT_TRUE(text.contains("Close time: "));
}

// A command that cannot reach the running instance is reported, never taken as done.
TEST(Program, UndeliveredCommandIsReported)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    TProgramHome home(VDK_PROGRAM);
    QProcess first;
    QByteArray firstOutput;
    home.Start(first, {}, &firstOutput);
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(vdktest::waitFor([&] { return firstOutput.contains("started"); }, std::chrono::seconds(20)))
        << firstOutput.constData();
    // Without its socket file the first instance keeps running but can no longer be reached by
    // that path.
    ASSERT_TRUE(QFile::remove(home.File("vondraskellin-session/commands.sock")));

    QProcess second;
    QByteArray output;
    home.Start(second, {"-shutdown"}, &output);
    ASSERT_TRUE(second.waitForFinished(30000));
    // The same -shutdown ends with 0 when no instance runs, so the 1 tells a lost command from one
    // that had nothing to close.
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(vdktest::waitFor([&] { return output.contains("not delivered"); })) << output.constData();
    EXPECT_EQ(first.state(), QProcess::Running);
    ::kill(first.processId(), SIGTERM);
    EXPECT_TRUE(first.waitForFinished(20000));
}

// Without an X display the program says why it cannot start and ends with 1,
// instead of aborting inside the toolkit.
TEST(Program, NoDisplayEndsWithAMessage)
{
    TProgramHome home(VDK_PROGRAM);
    // Both variables go before the start, because with only DISPLAY removed Qt could still turn to
    // a Wayland session.
    home.Env.remove(QStringLiteral("DISPLAY"));
    home.Env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess program;
    QByteArray output;
    home.Start(program, {}, &output);
    ASSERT_TRUE(program.waitForFinished(20000));
    // An abort would be reported as CrashExit, so this separates a deliberate return of 1 from a
    // crash.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(vdktest::waitFor([&] { return output.contains("DISPLAY is not set"); })) << output.constData();
}

TEST(Program, SignalsCloseInOrderAndSaveTheConfiguration)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    // Each signal gets a new home; otherwise the config.xml saved in the SIGTERM pass would
    // satisfy the SIGINT pass too.
    for (int signal : {SIGTERM, SIGINT}) {
        TProgramHome home(VDK_PROGRAM);
        QProcess program;
        QByteArray output;
        home.Start(program, {}, &output);
        ASSERT_TRUE(program.waitForStarted());
        // A signal sent before the program has set up its handling would simply kill it, and the
        // exit would not count as normal.
        ASSERT_TRUE(vdktest::waitFor([&] { return output.contains("started"); }, std::chrono::seconds(20)))
            << output.constData();
        ::kill(program.processId(), signal);
        ASSERT_TRUE(program.waitForFinished(20000)) << signal;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(program.exitCode(), 0) << signal;
        EXPECT_TRUE(QFile::exists(home.DataFolder() + "/config.xml")) << signal;
    }
}

TEST(Program, ShutdownWithoutARunningInstanceWritesNothing)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    TProgramHome home(VDK_PROGRAM);
    QProcess program;
    QByteArray output;
    home.Start(program, {"-shutdown"}, &output);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);
    // Closing a running program by signal does save this file, so its absence shows that this
    // start ended before becoming an ordinary session.
    EXPECT_FALSE(QFile::exists(home.DataFolder() + "/config.xml")) << "a program told to end writes nothing";
}

} // namespace
