#include "shell/FileCommands.h"

#include "storage/StorageKinds.h"

#include "TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

// The phrase a path becomes: programs, dictionaries, shortcuts and folders
// open, any other file is inserted; the name comes from the path's last part.
TEST(FileCommands, PathsBecomePhrasesByTheirKind)
{
    vdktest::TempDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Projects"));
    const QString folder = dir.file(QStringLiteral("Projects"));
    const auto url = [](const QString&) { return QStringLiteral("https://example.org/"); };
    struct TCase {
        QString path;
        QString macro;
        QString description;
    };
    const TCase cases[] = {
        {folder, "{#openfolder " + folder + "}", "Projects"},
        {folder + "/", "{#openfolder " + folder + "/}", "Projects"},
        {"/opt/tools/setup.EXE", "{#run /opt/tools/setup.EXE}", "setup.EXE"},
        {"/home/u/words.wdq", "{#dictionary /home/u/words.wdq}", "words.wdq"},
        {"/home/u/site.url", "{#url https://example.org/}", "site.url"},
        {"/home/u/notes.txt", "{#insertfile /home/u/notes.txt}", "notes.txt"},
        {"C:\\Texts\\letter.rtf", "{#insertfile C:\\Texts\\letter.rtf}", "letter.rtf"},
        {"/", "{#openfolder /}", ""},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(vdkfilecmd::GetFileMacro(c.path, url), c.macro) << c.path.toStdString();
        EXPECT_EQ(vdkfilecmd::FileNameForDescription(c.path), c.description) << c.path.toStdString();
    }
}

// A file added without a name of its own is named after where it is.
TEST(FileCommands, AnAddedFileIsNamedAfterItsLocation)
{
    const struct {
        const char* location;
        int kind;
        const char* name;
    } rows[] = {
        {"/home/ann/Team phrases.vkp", vdkft::Local, "Team phrases"},
        {"C:\\Texts\\sales.vkp", vdkft::Local, "sales"},
        {"phrases.example.org:1026", vdkft::Network, "phrases.example.org:1026"},
        {"https://example.org/shared/support.vkp?v=2#top", vdkft::URL, "support"},
        {"PASV ftp://ann@ftp.example.org/team/dev.vkp", vdkft::FTP, "dev"},
        {"dbserver/3051:/srv/db/phrases.vdksql", vdkft::SQL, "phrases"},
        {"dbserver:phrases", vdkft::SQL, "phrases"},
        {"Team/mine.vkp", vdkft::Dropbox, "mine"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(vdkfilecmd::FileNameForLocation(QString::fromUtf8(r.location), r.kind), QString::fromUtf8(r.name))
            << r.location;
}

// A backup is listed with its date and time, and with who saved it and how
// many items it holds only when its comment has those lines.
TEST(FileCommands, BackupLinesShowWriterAndCountWhenKnown)
{
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    QStringList comment;
    for (int i = 0; i < 11; ++i)
        comment << QString::number(i + 1);
    comment[8] = QStringLiteral("ann");
    comment[9] = QStringLiteral("42");
    const QString full = vdkfilecmd::BackupLine(when, comment);
    const QString bare = vdkfilecmd::BackupLine(when, comment.mid(0, 10));
    EXPECT_TRUE(full.startsWith(bare)) << full.toStdString();
    EXPECT_TRUE(full.contains(QLatin1String("ann")) && full.contains(QLatin1String("42"))) << full.toStdString();
    EXPECT_FALSE(bare.contains(QLatin1String("ann"))) << bare.toStdString();
    EXPECT_TRUE(bare.contains(QLatin1String("  |  "))) << bare.toStdString();
}
