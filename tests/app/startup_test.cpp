#include "TestSupport.h"
#include "app/LibraryPreread.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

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

// The read-ahead inflates phrase files under the user's size limit: it reads
// that from the configuration file before it reads any phrase file.
TEST(ProgramStartup, ReadAheadTakesTheDocumentSizeLimitFromTheConfiguration)
{
    vdktest::TempDir dir;
    const QByteArray list = "<PhraseFile><Data><phrases><file><location>/p/main.vkp</location></file>"
                            "</phrases></Data></PhraseFile>";
    struct TCase {
        const char* what;
        QByteArray content;
        std::optional<int> limit;
    };
    const TCase cases[] = {
        {"after the list", "<xml><vdkconfig>" + list + "<Hidden><MaxPhraseDocumentMB>32</MaxPhraseDocumentMB>"
                           "</Hidden></vdkconfig></xml>", 32},
        {"before the list", "<xml><vdkconfig><Hidden><MaxPhraseDocumentMB> 2047 </MaxPhraseDocumentMB></Hidden>"
                            + list + "</vdkconfig></xml>", 2047},
        {"below the range", "<xml><vdkconfig><Hidden><MaxPhraseDocumentMB>15</MaxPhraseDocumentMB></Hidden>"
                            + list + "</vdkconfig></xml>", std::nullopt},
        {"not a number", "<xml><vdkconfig><Hidden><MaxPhraseDocumentMB>lots</MaxPhraseDocumentMB></Hidden>"
                         + list + "</vdkconfig></xml>", std::nullopt},
        {"in another section", "<xml><vdkconfig><Other><MaxPhraseDocumentMB>32</MaxPhraseDocumentMB></Other>"
                               + list + "</vdkconfig></xml>", std::nullopt},
        {"none", "<xml><vdkconfig>" + list + "</vdkconfig></xml>", std::nullopt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("config.xml", c.content);
        const TPrereadSettings found = ReadPrereadSettings(dir.file("config.xml"));
        EXPECT_EQ(found.MaxDocumentMB, c.limit);
        EXPECT_EQ(found.Files, QStringList{"/p/main.vkp"});
    }
}

namespace {

// The program as a start from a desktop session would run it, without an X
// server: its own home, the given runtime and temporary folders.
QProcessEnvironment ProgramEnvironment(const vdktest::TempDir& home, const QString& runtime, const QString& temp)
{
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.file("config"));
    env.insert("XDG_DATA_HOME", home.file("data"));
    if (runtime.isEmpty())
        env.remove("XDG_RUNTIME_DIR");
    else
        env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("TMPDIR", temp);
    return env;
}

struct TStarted {
    QProcess process;
    QByteArray output;
};

void Start(TStarted& program, const QProcessEnvironment& env, const QStringList& args = {"-nohook"})
{
    program.process.setProcessEnvironment(env);
    QObject::connect(&program.process, &QProcess::readyReadStandardError,
                     [&program] { program.output += program.process.readAllStandardError(); });
    program.process.start(VDK_PROGRAM, args);
}

bool Terminated(TStarted& program)
{
    ::kill(program.process.processId(), SIGTERM);
    return program.process.waitForFinished(30000) && program.process.exitStatus() == QProcess::NormalExit
        && program.process.exitCode() == 0;
}

} // namespace

// Two starts on the same data are one instance, whatever runtime folder each
// is given, even when another user has taken the usual one; the folders made
// in its stead go with the instance.
TEST(ProgramStartup, OneInstancePerDataFolderWhateverTheRuntimeFolder)
{
    struct TCase {
        const char* what;
        QString firstRuntime, secondRuntime; // relative to the home; empty: unset
        bool foreignTemp;                    // the usual folders in /tmp belong to another user
    };
    const TCase cases[] = {
        {"different runtime folders", "run1", "run2", false},
        {"no runtime folder, the usual ones taken", "", "", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.foreignTemp && ::geteuid() != 0) {
            std::fprintf(stderr, "skipped \"%s\": only root can make another user's folder\n", c.what);
            continue;
        }
        vdktest::TempDir home;
        const QString temp = home.file("tmp");
        ASSERT_TRUE(QDir().mkpath(temp));
        QStringList foreign;
        if (c.foreignTemp) {
            for (const QString& name : {QStringLiteral("vondraskellin-session-%1").arg(::getuid()),
                                        QStringLiteral("vondraskellin-%1").arg(::geteuid())}) {
                const QByteArray path = QFile::encodeName(temp + "/" + name);
                ASSERT_EQ(::mkdir(path.constData(), 0777), 0);
                ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
                foreign << name;
            }
        }
        const auto runtime = [&](const QString& name) {
            if (name.isEmpty())
                return QString();
            QDir().mkpath(home.file(name));
            return home.file(name);
        };
        TStarted first;
        Start(first, ProgramEnvironment(home, runtime(c.firstRuntime), temp));
        ASSERT_TRUE(vdktest::waitFor([&] { return first.output.contains("started"); }, std::chrono::seconds(60)))
            << first.output.constData();

        TStarted second;
        Start(second, ProgramEnvironment(home, runtime(c.secondRuntime), temp), {});
        ASSERT_TRUE(second.process.waitForFinished(20000)) << "a second instance runs";
        EXPECT_EQ(second.process.exitCode(), 0) << second.output.constData();
        EXPECT_EQ(first.process.state(), QProcess::Running);

        EXPECT_TRUE(Terminated(first)) << first.output.constData();
        QStringList left = QDir(temp).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        left.removeIf([](const QString& name) { return !name.startsWith("vondraskellin"); });
        left.sort();
        foreign.sort();
        EXPECT_EQ(left, foreign) << qPrintable(left.join(", "));
    }
}

// A library of folders nested 200,000 deep, in a file of the old format that
// hands abbreviation settings and program lists down the tree, goes through
// the whole start-up: no walk over it needs a stack as deep as the tree, nor
// time that grows with the square of its depth.
TEST(ProgramStartup, LibraryNestedDeepStartsAndQuits)
{
    constexpr int kDepth = 200000;
    vdktest::TempDir home;
    const QString file = home.file("phrases/deep.vkp");
    ASSERT_TRUE(QDir().mkpath(home.file("phrases")));
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>4.0.21</min_ver>\r\n";
    doc.reserve(kDepth * 128);
    for (int i = 0; i < kDepth; ++i)
        doc += "<folder><description>RA==</description><inheritao>1</inheritao><inheritsubs>1</inheritsubs>"
               "<inheritapps>1</inheritapps>\r\n";
    doc += "<phrase><description>QQ==</description><autotext>zdeep</autotext></phrase>\r\n";
    for (int i = 0; i < kDepth; ++i)
        doc += "</folder>\r\n";
    doc += "</phrases>\r\n";
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(doc), doc.size());
    out.close();
    ASSERT_TRUE(vdktest::writeProgramConfig(home.file("data/vondraskellin"), "", file));

    TStarted program;
    Start(program, ProgramEnvironment(home, home.path(), home.path()));
    ASSERT_TRUE(program.process.waitForStarted());
    EXPECT_TRUE(vdktest::waitFor(
        [&] { return program.output.contains("started") || program.process.state() == QProcess::NotRunning; },
        std::chrono::seconds(240)));
    ASSERT_TRUE(program.output.contains("started")) << program.output.right(2000).constData();
    EXPECT_TRUE(Terminated(program)) << program.output.right(2000).constData();
}
