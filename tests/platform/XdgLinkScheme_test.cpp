// The desktop entry that makes "vdk://" links open the program: a path with
// characters the entry format gives a meaning to still names that path, and
// registering writes the entry and makes it the scheme's default.
#include "platform/linux/XdgLinkScheme.h"

#include "platform/fake/FakeShellLauncher.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <utility>
#include <vector>

using namespace vdk;

TEST(XdgLinkScheme, ExecQuotesEveryCharacterTheEntryFormatReads)
{
    const struct {
        const char* path;
        // The value as it stands in the file, where two layers of escaping meet. Quoting turns "
        // into \", and the entry's string format then doubles that backslash, giving \\". A
        // backslash in the path therefore ends up as four, while % is only doubled, as it would
        // otherwise start a field code. A path without such characters stays unquoted.
        const char* exec;
    } rows[] = {
        {"/opt/vdk/vondraskellin", "/opt/vdk/vondraskellin"},
        {"/home/me/.local/vdk-2.1/vondraskellin", "/home/me/.local/vdk-2.1/vondraskellin"},
        {"/home/a b/vondraskellin", R"("/home/a b/vondraskellin")"},
        {"/x/100%/v", R"("/x/100%%/v")"},
        {R"(/x/"q"/v)", R"("/x/\\"q\\"/v")"},
        {"/x/$HOME/`v`", R"("/x/\\$HOME/\\`v\\`")"},
        {R"(/x/a\b)", R"("/x/a\\\\b")"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(QuoteDesktopExec(QString::fromUtf8(row.path)), QString::fromUtf8(row.exec)) << row.path;
}

TEST(XdgLinkScheme, RegisteringWritesTheEntryAndMakesItTheDefault)
{
    vdktest::TempDir dir;
    // The launcher is not handed to anyone, yet the call made by Register lands in its Calls, so
    // it has to exist before Register runs.
    TFakeShellLauncher launcher;
    // The applications folder does not exist yet; Register has to make it.
    TXdgLinkSchemes schemes(dir.path() + QStringLiteral("/applications"));
    ASSERT_TRUE(schemes.Register(QStringLiteral("vdk"), QStringLiteral("/opt/vdk/vondraskellin")));
    QFile entry(dir.path() + QStringLiteral("/applications/vondraskellin-vdk.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    // The newlines on both sides pin the whole line, so nothing may precede or follow the value.
    // The opener puts the link in place of %u.
    EXPECT_TRUE(text.contains("\nExec=/opt/vdk/vondraskellin %u\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nMimeType=x-scheme-handler/vdk;\n")) << text.constData();
    ASSERT_FALSE(launcher.Calls.isEmpty());
    // Only the last call is looked at: Register may start other programs earlier, but has to end
    // with this one.
    EXPECT_EQ(launcher.Calls.last().Program, QStringLiteral("xdg-mime"));
    EXPECT_EQ(launcher.Calls.last().Args, (QStringList{QStringLiteral("default"), QStringLiteral("vondraskellin-vdk.desktop"),
                                                       QStringLiteral("x-scheme-handler/vdk")}));
}

// The entry as the desktop's own openers read it: xdg-open (which takes the
// first word of Exec as it stands) and gio both start the program with the link.
TEST(XdgLinkScheme, XdgOpenAndGioStartTheRegisteredProgramWithTheLink)
{
    vdktest::TempDir dir;
    const QString handler = dir.file(QStringLiteral("vondraskellin"));
    // The handler script appends its first argument here, one line per start, so the number of
    // lines is the number of starts.
    const QString ran = dir.file(QStringLiteral("ran"));
    dir.write(QStringLiteral("vondraskellin"), QStringLiteral("#!/bin/sh\necho \"$1\" >> %1\n").arg(ran).toUtf8());
    // Without the execute bit neither opener could start the script.
    QFile::setPermissions(handler, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir(dir.path()).mkpath(QStringLiteral("data/applications"));
    // The entry text is written directly rather than through Register, so this test depends only
    // on what the entry says.
    dir.write(QStringLiteral("data/applications/vondraskellin-vdk.desktop"),
              LinkSchemeDesktopEntry(QStringLiteral("vdk"), handler));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both data variables point into the temporary folder, so the openers find this entry and not
    // those installed on the machine; the list of defaults goes to the config folder beside it.
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.file(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_DATA_DIRS"), dir.file(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.file(QStringLiteral("config")));
    // xdg-open hands links to desktop entries only in a graphical session.
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    // True only if the program ended within 20 seconds with exit code 0. That tells nothing about
    // the handler, which may still be running, hence the waits on its output below.
    const auto run = [&](const QString& program, const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        return p.waitForFinished(20000) && p.exitCode() == 0;
    };
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
        GTEST_SKIP() << "xdg-utils or gio is not installed";
    // The default has to be recorded before either opener runs, since both look up the handler
    // through it.
    ASSERT_TRUE(run(QStringLiteral("xdg-mime"),
                    {QStringLiteral("default"), QStringLiteral("vondraskellin-vdk.desktop"), QStringLiteral("x-scheme-handler/vdk")}));
    // A file that is not there yet counts as no lines, so this can be polled before the handler
    // has first run.
    const auto lines = [&] {
        QFile f(ran);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts) : QStringList();
    };
    EXPECT_TRUE(run(QStringLiteral("xdg-open"), {QStringLiteral("vdk://execphrase:one")}));
    ASSERT_TRUE(vdktest::waitFor([&] { return lines().size() == 1; })) << "xdg-open did not start it";
    EXPECT_TRUE(run(QStringLiteral("gio"), {QStringLiteral("open"), QStringLiteral("vdk://execphrase:two")}));
    ASSERT_TRUE(vdktest::waitFor([&] { return lines().size() == 2; })) << "gio did not start it";
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("vdk://execphrase:one"), QStringLiteral("vdk://execphrase:two")}));
}

// Under umask 000 the entry, the folders made for it and the desktop's list of
// defaults (written by the real xdg-mime) are the user's alone.
TEST(XdgLinkScheme, RegisteringUnderAnOpenUmaskWritesPrivateFiles)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
        GTEST_SKIP() << "xdg-mime is not installed";
    vdktest::TempDir dir;
    // xdg-mime's plain desktop: the list goes to XDG_CONFIG_HOME/mimeapps.list.
    const struct {
        const char* name;
        // An empty value means the variable is removed for the test, not set to an empty string.
        QByteArray value;
    } environment[] = {
        {"XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/config"))},
        {"XDG_DATA_HOME", QFile::encodeName(dir.path() + QStringLiteral("/data"))},
        {"XDG_CURRENT_DESKTOP", "X-Generic"},
        {"KDE_FULL_SESSION", {}},
        {"DESKTOP_SESSION", {}},
        {"GNOME_DESKTOP_SESSION_ID", {}},
    };
    // qgetenv returns an empty array both for an unset variable and for an empty one; the optional
    // keeps the two apart, so that each is put back as it was.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved;
    for (const auto& e : environment) {
        saved.emplace_back(e.name, qEnvironmentVariableIsSet(e.name) ? std::optional(qgetenv(e.name)) : std::nullopt);
        if (e.value.isEmpty())
            qunsetenv(e.name);
        else
            qputenv(e.name, e.value);
    }
    // A mask of 0 takes no permission bits away, so a file created with the usual 0666 would stay
    // open to everyone and show up below. The mask belongs to the whole process and is inherited
    // by the programs it starts.
    const mode_t umaskBefore = ::umask(0);
    TProcessLauncher launcher;
    TShellLauncher* previous = SetShellLauncher(&launcher);
    // The result is only stored here and asserted after the clean-up: a failing ASSERT returns
    // from the test at once and would leave the mask, the launcher and the environment changed for
    // the tests that follow.
    const bool registered = TXdgLinkSchemes(dir.path() + QStringLiteral("/data/applications"))
                                .Register(QStringLiteral("vdk"), QStringLiteral("/opt/vdk/vondraskellin"));
    // The previous launcher goes back in before the local one is destroyed, or the global pointer
    // would dangle.
    SetShellLauncher(previous);
    ::umask(umaskBefore);
    for (const auto& [name, value] : saved) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ASSERT_TRUE(registered);

    // The folders made on the way, such as data above data/applications, are checked as well as
    // the files in them.
    const struct {
        const char* path;
        mode_t mode;
    } rows[] = {
        {"data", 0700},
        {"data/applications", 0700},
        {"data/applications/vondraskellin-vdk.desktop", 0600},
        {"config", 0700},
        {"config/mimeapps.list", 0600},
    };
    for (const auto& row : rows) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(dir.path() + QLatin1Char('/') + QLatin1String(row.path)).constData(), &st), 0)
            << row.path;
        // st_mode also carries the file type; the mask leaves the permission bits, so a regular
        // file's 0100600 compares as 0600.
        EXPECT_EQ(st.st_mode & 07777, row.mode) << row.path << std::oct << " is " << (st.st_mode & 07777);
    }
    // Shows that the real xdg-mime did write the list, so the mode checked above belongs to its
    // output.
    EXPECT_TRUE(dir.read(QStringLiteral("config/mimeapps.list")).contains("x-scheme-handler/vdk=vondraskellin-vdk.desktop"));
}
