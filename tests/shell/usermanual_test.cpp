// The user manual against the program: every help keyword a window uses has
// a topic, every topic's page and anchor exist, the pages' links lead
// somewhere, and a help request opens the topic in the browser.
#include "shell/UserManual.h"

#include "platform/fake/FakeShellLauncher.h"

#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

QString ManualDir()
{
    return vdktest::sourceDir() + QStringLiteral("/docs/manual/");
}

QString ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The keywords the sources hand to the help system, in every form they take.
QSet<QString> KeywordsInSources()
{
    static const QRegularExpression forms[] = {
        QRegularExpression(QStringLiteral(R"re(HelpKeyword\s*=\s*QStringLiteral\("([^"]+)"\))re")),
        QRegularExpression(QStringLiteral(R"re("helpKeyword",\s*QStringLiteral\("([^"]+)"\))re")),
        QRegularExpression(QStringLiteral(R"re(SetHelp\("([^"]+)"\))re")),
        QRegularExpression(QStringLiteral(R"re((?:RequestHelp|ShowHelp)\(QStringLiteral\("([^"]+)"\))re")),
        QRegularExpression(QStringLiteral(R"re(TRowsGridDlg\([^;]*QStringLiteral\("([^"]+)"\)\))re")),
    };
    QSet<QString> keys;
    QDirIterator it(vdktest::sourceDir() + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString text = ReadAll(it.next());
        for (const QRegularExpression& form : forms)
            for (auto m = form.globalMatch(text); m.hasNext();)
                keys.insert(m.next().captured(1));
    }
    return keys;
}

TEST(UserManual, EveryKeywordTheProgramUsesHasATopicThatExists)
{
    const QSet<QString> used = KeywordsInSources();
    ASSERT_GT(used.size(), 30) << "the scan found the program's help buttons";
    const QStringList known = vdkhelp::Keywords();
    for (const QString& key : used)
        EXPECT_TRUE(known.contains(key)) << "help keyword without a topic: " << qPrintable(key);
    for (const QString& key : known) {
        const QString topic = vdkhelp::TopicOf(key);
        const QString page = topic.section(QLatin1Char('#'), 0, 0);
        const QString anchor = topic.section(QLatin1Char('#'), 1);
        const QString text = ReadAll(ManualDir() + page);
        ASSERT_FALSE(text.isEmpty()) << qPrintable(key) << ": no page " << qPrintable(page);
        if (!anchor.isEmpty()) {
            EXPECT_TRUE(text.contains(QStringLiteral("id=\"%1\"").arg(anchor)))
                << qPrintable(key) << ": no anchor " << qPrintable(topic);
        }
    }
}

// A link inside the manual that leads nowhere is as bad as a missing topic.
TEST(UserManual, LinksBetweenPagesResolve)
{
    static const QRegularExpression link(QStringLiteral(R"re(href="([a-z0-9-]+\.html)(?:#([a-z0-9-]+))?")re"));
    const QStringList pages = QDir(ManualDir()).entryList({QStringLiteral("*.html")}, QDir::Files);
    ASSERT_GE(pages.size(), 10);
    for (const QString& page : pages) {
        for (auto m = link.globalMatch(ReadAll(ManualDir() + page)); m.hasNext();) {
            const auto match = m.next();
            const QString target = ReadAll(ManualDir() + match.captured(1));
            EXPECT_FALSE(target.isEmpty()) << qPrintable(page) << " links to " << qPrintable(match.captured(1));
            if (!match.captured(2).isEmpty()) {
                EXPECT_TRUE(target.contains(QStringLiteral("id=\"%1\"").arg(match.captured(2))))
                    << qPrintable(page) << " links to " << qPrintable(match.captured(0));
            }
        }
    }
}

// Opened from the program's folder: the topic's anchor survives through a
// small page in the private temporary folder; a page without an anchor opens
// as it is; no manual beside the program says so.
TEST(UserManual, HelpOpensTheTopicInTheBrowser)
{
    vdktest::TempDir dir;
    const QString exe = dir.path() + QStringLiteral("/bin/");
    QDir().mkpath(exe + QStringLiteral("manual"));
    for (const QString& name : QDir(ManualDir()).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(ManualDir() + name, exe + QStringLiteral("manual/") + name));
    const QString temp = dir.path() + QStringLiteral("/run/");

    struct Row {
        const char* keyword;
        const char* opened;   // the file handed to the browser, below dir
        const char* leadsTo;  // what the small page leads to; empty: none written
    } rows[] = {
        {"calendar", "/run/help.html", "manual/macros.html#calendar"},
        {"apps", "/run/help.html", "manual/abbreviations.html#apps"},
        {"settings", "/bin/manual/options.html", ""},
        {"no such keyword", "/bin/manual/index.html", ""},
    };
    for (const Row& r : rows) {
        vdk::TFakeShellLauncher launcher;
        QFile::remove(temp + QStringLiteral("help.html"));
        QString failure;
        ASSERT_TRUE(vdkhelp::OpenHelp(QString::fromUtf8(r.keyword), exe, temp, failure)) << r.keyword;
        ASSERT_EQ(launcher.Calls.size(), 1) << r.keyword;
        EXPECT_EQ(launcher.Calls[0].Kind, QStringLiteral("open"));
        EXPECT_EQ(QDir::cleanPath(launcher.Calls[0].Program), QDir::cleanPath(dir.path() + QString::fromUtf8(r.opened)))
            << r.keyword;
        if (*r.leadsTo) {
            EXPECT_TRUE(ReadAll(temp + QStringLiteral("help.html")).contains(QString::fromUtf8(r.leadsTo)))
                << r.keyword;
        }
    }

    vdk::TFakeShellLauncher launcher;
    QString failure;
    EXPECT_FALSE(vdkhelp::OpenHelp(QStringLiteral("apps"), dir.path() + QStringLiteral("/elsewhere/"), temp, failure));
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_TRUE(launcher.Calls.isEmpty());
}

} // namespace
