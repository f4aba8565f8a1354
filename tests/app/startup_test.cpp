#include "TestSupport.h"
#include "app/LibraryPreread.h"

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

// Start-up reads ahead the phrase files config.xml lists as open; what it
// finds there is only a guess the library checks, so anything unclear is left out.
TEST(ProgramStartup, ReadsAheadTheAbsolutePathsOfTheListOfOpenFiles)
{
    vdktest::TempDir dir;
    const auto config = [](const QByteArray& data, const QByteArray& before = {}) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xml><vdkconfig>" + before
             + "<PhraseFile><Data><phrases><version>4.0.21</version>" + data
             + "</phrases></Data><BackupPath>/b/</BackupPath></PhraseFile>"
               "<Other><location>/not/listed.vkp</location></Other></vdkconfig></xml>";
    };
    const QByteArray two = "<file><location>/p/main.vkp</location></file>"
                           "<file><location>relative.vkp</location></file>"
                           "<file><description>x</description><location> /p/b&amp;c.vkp </location></file>"
                           "<file><location>/p/main.vkp</location></file>";
    struct TCase {
        const char* what;
        QByteArray content;
        QStringList expected;
    };
    const TCase cases[] = {
        {"listed files", config(two), {"/p/main.vkp", "/p/b&c.vkp"}},
        {"an empty list", config(""), {}},
        {"a location elsewhere first", config(two, "<X><location>/x.vkp</location></X>"),
         {"/p/main.vkp", "/p/b&c.vkp"}},
        {"damaged before the list", "<xml><vdkconfig><PhraseFile><Data><phrases><file><location>/p/a.vkp"
                                    "</location></file></oops></xml>",
         {}},
        {"not XML", "\xff\xfe\x00garbage", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("config.xml", c.content);
        EXPECT_EQ(ListedPhraseFiles(dir.file("config.xml")), c.expected);
    }
    EXPECT_TRUE(ListedPhraseFiles(dir.file("none.xml")).isEmpty());
    EXPECT_TRUE(ListedPhraseFiles(QString()).isEmpty());
}
