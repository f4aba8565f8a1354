// The rules behind the system events: the error report, which drives went
// away and what lay on them, and the phrase rules the tray stores.
#include "shell/PhraseAppRules.h"
#include "shell/SystemEvents.h"

#include "data/VdkPhrase.h"
#include "data/VdkData.h"

#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

namespace {

TEST(SystemEvents, ErrorReport)
{
    // In the second row a lone \r and a \r\n both become one \r\n. The failure's final \r
    // therefore leaves a blank line before the system version, and an empty main file leaves out
    // its line.
    struct Row {
        const char* failure;
        const char* mainFile;
        const char* report;
    } rows[] = {
        {"Bad XML", "/home/u/phrases.vkp",
         "Error log: \r\nVdk v9\r\nBad XML\r\nSystem Version: Linux 6\r\nPhrase file: /home/u/phrases.vkp"},
        {"line 1\rline 2\r\nline 3\r", "",
         "Error log: \r\nVdk v9\r\nline 1\r\nline 2\r\nline 3\r\n\r\nSystem Version: Linux 6"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(vdkevents::GenerateErrorLog(QString::fromUtf8(r.failure), QStringLiteral("Vdk v9"),
                                              QStringLiteral("Linux 6"), QString::fromUtf8(r.mainFile)),
                  QString::fromUtf8(r.report))
            << r.failure;

    vdktest::TempDir dir;
    // The test does not create this folder, so the first write has to.
    const QString folder = dir.path() + QStringLiteral("/reports/");
    ASSERT_TRUE(vdkevents::WriteErrorReport(folder, QStringLiteral("first")));
    ASSERT_TRUE(vdkevents::WriteErrorReport(folder, QStringLiteral("second")));
    QFile file(folder + QStringLiteral("error.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("second")) << "the last report replaces the one before";
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file.fileName()).constData(), &info), 0);
    // The mask drops the file type bits. Only the owner may read and write the report.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // An empty folder name is refused rather than taken as the working folder.
    EXPECT_FALSE(vdkevents::WriteErrorReport(QString(), QStringLiteral("nowhere")));
}

TEST(SystemEvents, RemovedDrives)
{
    const QStringList before{"/", "/media/u/STICK", "/mnt/share"};
    EXPECT_EQ(vdkevents::RemovedMounts(before, {"/", "/mnt/share"}), QStringList{"/media/u/STICK"});
    EXPECT_TRUE(vdkevents::RemovedMounts(before, before).isEmpty());

    // STICKER shares the first letters of STICK without lying below it, so whole path parts must
    // match. The path with ".." leaves the mount once it is resolved. The root is in the list, yet
    // it does not make /home count as removed.
    struct Row {
        const char* path;
        bool onRemoved;
    } rows[] = {
        {"/media/u/STICK/phrases.vkp", true},
        {"/media/u/STICK", true},
        {"/media/u/STICKER/phrases.vkp", false},
        {"/media/u/STICK/../other/phrases.vkp", false},
        {"/home/u/phrases.vkp", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(vdkevents::OnMounts(QString::fromUtf8(r.path), {"/media/u/STICK", "/"}), r.onRemoved) << r.path;
}

TEST(PhraseAppRules, EntriesOfTheDeclinedList)
{
    EXPECT_EQ(vdkrules::RuleEntry(QStringLiteral("kwrite"), QString()), QStringLiteral("kwrite"));
    // The title part brings its own leading space, so the two strings are simply joined.
    EXPECT_EQ(vdkrules::RuleEntry(QStringLiteral("kwrite"), QStringLiteral(" \"*notes*\"")),
              QStringLiteral("kwrite \"*notes*\""));

    // The node is released through TCustomVdkData::Free, passed as the deleter, instead of delete.
    std::unique_ptr<TVdkPhrase, void (*)(TCustomVdkData*)> node(
        new TVdkPhrase(nullptr, nullptr, nullptr, QStringLiteral("sig"), QString()), TCustomVdkData::Free);
    TVdkPhrase& phrase = *node;
    // A rule for another program, kept to show that later changes leave it alone.
    phrase.SetDeclinedApps(QStringLiteral("gimp"));
    ASSERT_TRUE(vdkrules::DeclineInApp(phrase, QStringLiteral("kwrite \"notes\"")));
    EXPECT_TRUE(phrase.AppsEnabled());
    EXPECT_FALSE(phrase.CanPasteToApp(QStringLiteral("kwrite"), QStringLiteral("notes")));
    EXPECT_TRUE(phrase.CanPasteToApp(QStringLiteral("kwrite"), QStringLiteral("letter")));
    EXPECT_FALSE(vdkrules::DeclineInApp(phrase, QStringLiteral("  "))) << "an empty rule is no rule";
    // Without a program name the entry is a title rule for every program, which is why gedit is
    // refused in the next check.
    ASSERT_TRUE(vdkrules::DeclineInApp(phrase, vdkrules::RuleEntry(QString(), QStringLiteral(" \"*secret*\""))));
    EXPECT_FALSE(phrase.CanPasteToApp(QStringLiteral("gedit"), QStringLiteral("my secret")));
    // Removes the rule for kwrite with the title notes. That title does not match *secret*, so the
    // general title rule is kept.
    ASSERT_TRUE(vdkrules::AllowInApp(phrase, QStringLiteral("kwrite"), QStringLiteral("notes")));
    EXPECT_TRUE(phrase.CanPasteToApp(QStringLiteral("kwrite"), QStringLiteral("notes")));
    EXPECT_FALSE(phrase.CanPasteToApp(QStringLiteral("gedit"), QStringLiteral("my secret")))
        << "a title rule of every program stays for other titles";
    // This title does match *secret*, so allowing it removes the rule for every program, not just
    // for kwrite.
    ASSERT_TRUE(vdkrules::AllowInApp(phrase, QStringLiteral("kwrite"), QStringLiteral("top secret")));
    EXPECT_EQ(phrase.DeclinedApps(), QStringLiteral("gimp")) << "the other programs' rules stay";
    ASSERT_TRUE(vdkrules::AllowInApp(phrase, QStringLiteral("gimp"), QString()));
    // Once the last entry is gone the restriction switches itself off.
    EXPECT_FALSE(phrase.AppsEnabled());
}

} // namespace
