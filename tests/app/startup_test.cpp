#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <csignal>

TEST(ProgramStartup, StartsAndQuitsCleanlyOnTerminate)
{
    vdktest::TempDir home;
    QProcess program;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.file("config"));
    env.insert("XDG_DATA_HOME", home.file("data"));
    env.insert("XDG_RUNTIME_DIR", home.path()); // the instance lock is this test's own
    program.setProcessEnvironment(env);
    QByteArray output;
    QObject::connect(&program, &QProcess::readyReadStandardError,
                     [&] { output += program.readAllStandardError(); });
    program.start(VDK_PROGRAM, {"-nohook"}); // no X server here
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(vdktest::waitFor([&] { return output.contains("started"); }));

    // What the first keystroke does not need (sounds, the accessibility
    // caret, web and directory macros) loads on first use.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    for (const char* library : {"libQt6Multimedia", "libpulse", "libatspi", "libgobject", "libcurl", "libldap"})
        EXPECT_FALSE(mapped.contains(library)) << library << " is loaded at start";

    ::kill(program.processId(), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}
