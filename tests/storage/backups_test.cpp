/*
 * Checks how backups are named, pruned, moved, copied and restored. PhraseArchive builds a small
 * phrase file in memory, MakeBackupFolder writes several into a folder with rising times, and
 * Names cuts a listing down to file names. Naming is tested on fixed inputs; the other tests work
 * in a temporary directory and look at the files left there, since several cases expect that
 * nothing happens.
 */
#include "storage/Backups.h"
#include "storage/LocalPhraseStore.h"

#include "core/Exception.h"
#include "core/InternetHelpers.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace {

// The order of the calls matters: the archive is begun, finished with the document, and then
// turned into bytes. The description enters the XML unescaped, so callers pass text without markup
// characters.
QByteArray PhraseArchive(const QString& description)
{
    TArchive zip;
    BeginPhraseArchive(zip, GetZipComment(TZipCommentInfo()), {});
    FinishPhraseArchive(zip, GenHeaderXML() + QStringLiteral("<description>") + description
                                 + QStringLiteral("</description>\r\n") + GenFooterXML());
    return zip.ToBytes();
}

// A backup folder of one file with Count backups whose times grow with their number.
QString MakeBackupFolder(const vdktest::TempDir& dir, int count)
{
    // This is the shape GetBackupName gives the folder of a local file, with ABCDEF where six
    // characters of the hash would be.
    const QString folder = dir.file(QStringLiteral("VondraskellinBackup/My Phrases_ABCDEF_Local"));
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/b%1.vkp").arg(i);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(PhraseArchive(QString::number(i)));
        f.close();
        // Files written in one go could share a time, so each gets its own: b0 1000000, b1
        // 1000100, b2 1000200 seconds. The file is closed first, as a late flush would change the
        // time again.
        struct utimbuf times{1000000 + i * 100, 1000000 + i * 100};
        ::utime(QFile::encodeName(path).constData(), &times);
    }
    return folder;
}

QStringList Names(const std::vector<TBackupFile>& files)
{
    QStringList names;
    for (const TBackupFile& f : files)
        names << f.FileName;
    return names;
}

} // namespace

TEST(Backups, NamesByKind)
{
    TBackupSettings settings;
    settings.BackupPath = QStringLiteral("/home/ann/backups/");
    settings.DocumentsFolder = QStringLiteral("/home/ann/Documents");
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QString location = QStringLiteral("/home/ann/My Phrases.vkp");
    const TBackupName local = GetBackupName({0, location, QStringLiteral("WG"), QStringLiteral("ann")}, settings, false, now);
    // Six characters from the MD5 of the whole location keep files of the same name from different
    // directories apart. The slash at the end of BackupPath is not doubled.
    EXPECT_EQ(local.Folder, QStringLiteral("/home/ann/backups/VondraskellinBackup/My Phrases_") + vdk::MD5Hex(location).left(6)
                                + QStringLiteral("_Local"));
    EXPECT_TRUE(local.FileName.startsWith(QStringLiteral("My Phrases_WG_"))) << local.FileName.toStdString();
    EXPECT_TRUE(local.FileName.endsWith(QStringLiteral(".vkp")));
    EXPECT_FALSE(local.FileName.contains(QLatin1Char('/')));
    EXPECT_EQ(local.FullPath, local.Folder + QLatin1Char('/') + local.FileName);

    // With the flag set, the folder lies under DocumentsFolder although BackupPath is given.
    const TBackupName old = GetBackupName({0, location, QStringLiteral("WG"), QStringLiteral("ann")}, settings, true, now);
    EXPECT_TRUE(old.Folder.startsWith(QStringLiteral("/home/ann/Documents/VondraskellinBackup/")));
    const TBackupName ftp = GetBackupName({3, QStringLiteral("ftp://u:p@host/dir/list.vkp"), {}, {}}, settings, false, now);
    EXPECT_TRUE(ftp.Folder.endsWith(QStringLiteral("_FTP")));
    EXPECT_TRUE(ftp.FileName.startsWith(QStringLiteral("list_")));
    EXPECT_TRUE(GetBackupName({5, QStringLiteral("/x/y.vkp"), {}, {}}, settings, false, now).Folder.endsWith(QStringLiteral("_DropBox")));
    // Network, URL and SQL files have no backup folder here: nothing is named, so nothing is pruned or moved.
    for (int kind : {1, 2, 4})
        EXPECT_TRUE(GetBackupName({kind, location, {}, {}}, settings, false, now).IsEmpty()) << kind;
    // Two backups in the same second get the same name.
    EXPECT_EQ(GetBackupName({0, location, {}, {}}, settings, false, now).FullPath,
              GetBackupName({0, location, {}, {}}, settings, false, now).FullPath);
}

TEST(Backups, RemoveOldBackupsKeepsRoomForTheNextOne)
{
    struct Row {
        int count;
        int existing;
        QStringList kept;
    };
    // A count of 3 leaves 2 files, so that the next backup is the third. By the same sum a count
    // of 1 leaves none, while 99 is more than there are.
    const std::vector<Row> rows = {
        {3, 5, {"b3.vkp", "b4.vkp"}},
        {99, 5, {"b0.vkp", "b1.vkp", "b2.vkp", "b3.vkp", "b4.vkp"}},
        {1, 2, {}},
        {0, 2, {"b0.vkp", "b1.vkp"}},  // no backups kept: nothing is deleted either
    };
    for (const Row& row : rows) {
        vdktest::TempDir dir;
        const QString folder = MakeBackupFolder(dir, row.existing);
        RemoveOldBackups(folder, row.count);
        EXPECT_EQ(Names(ListBackups(folder)), row.kept) << "count " << row.count;
    }
}

TEST(Backups, PruningAndMovingStayInsideBackupFolders)
{
    vdktest::TempDir dir;
    // Phrase files of the user in a folder that is no backup folder.
    dir.write("a.vkp", PhraseArchive("a"));
    dir.write("b.vkp", PhraseArchive("b"));
    // In a backup folder a count of 1 would remove both files; here none goes and the result is 0.
    EXPECT_EQ(RemoveOldBackups(dir.path(), 1), 0);
    // Leaving such a source alone is no error: the call returns true.
    EXPECT_TRUE(MoveOldBackups(dir.file("VondraskellinBackup/x_1_Local"), dir.path()));
    EXPECT_TRUE(QFileInfo::exists(dir.file("a.vkp")));
    EXPECT_TRUE(QFileInfo::exists(dir.file("b.vkp")));

    // Between two backup folders the backups move and the old folder goes.
    const QString oldFolder = MakeBackupFolder(dir, 2);
    const QString newFolder = dir.file(QStringLiteral("new/VondraskellinBackup/My Phrases_ABCDEF_Local"));
    EXPECT_TRUE(MoveOldBackups(newFolder, oldFolder));
    EXPECT_EQ(Names(ListBackups(newFolder)), (QStringList{"b0.vkp", "b1.vkp"}));
    EXPECT_FALSE(QFileInfo::exists(oldFolder));
}

TEST(Backups, RestoreAcceptsOnlyFilesOfTheBackupFolder)
{
    vdktest::TempDir dir;
    const QString folder = MakeBackupFolder(dir, 1);
    dir.write("secret.vkp", PhraseArchive("outside"));
    // The name link.vkp is a plain one inside the folder, but it leads to a file outside, so the
    // name alone does not decide.
    QFile::link(dir.file("secret.vkp"), folder + QStringLiteral("/link.vkp"));
    dir.write("target.vkp", PhraseArchive("current"));
    const QByteArray current = dir.read("target.vkp");
    const QString target = dir.file("target.vkp");

    for (const QString& name : {QStringLiteral("../../secret.vkp"), dir.file("secret.vkp"), QStringLiteral(".."),
                                QStringLiteral("sub/b0.vkp"), QStringLiteral("..\\secret.vkp"), QStringLiteral("link.vkp"),
                                QStringLiteral("missing.vkp"), QString()}) {
        EXPECT_THROW(RestoreLocalBackup(folder, name, target), EVdkFileError) << name.toStdString();
        // Throwing is half of the rule: the target must also keep its bytes, so a refusal has to
        // come before the target is touched.
        EXPECT_EQ(dir.read("target.vkp"), current) << name.toStdString();
    }

    // A damaged backup would replace a good file by a broken one.
    QFile broken(folder + QStringLiteral("/broken.vkp"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // A zip archive has its directory at the end, so the first 60 bytes cannot be opened as one.
    broken.write(PhraseArchive("x").left(60));
    broken.close();
    EXPECT_THROW(RestoreLocalBackup(folder, QStringLiteral("broken.vkp"), target), EVdkFileError);
    EXPECT_EQ(dir.read("target.vkp"), current);

    RestoreLocalBackup(folder, QStringLiteral("b0.vkp"), target);
    // The document is UTF-16, low byte first: the 0 that MakeBackupFolder gave b0 and the start of
    // the closing tag are six characters, so 12 bytes, the last one being the terminator of the
    // literal.
    EXPECT_TRUE(ReadLocalPhraseFile(target).Document.contains(QByteArray("0\0<\0/\0d\0e\0s", 12)));
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    // The mask drops the file type bits; 0600 lets only the owner read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Backups, CopyToBackupIsPrivate)
{
    vdktest::TempDir dir;
    dir.write("f.vkp", PhraseArchive("f"));
    const QString backup = dir.file("VondraskellinBackup/f_1_Local/f_x.vkp");
    QDir().mkpath(QFileInfo(backup).absolutePath());
    EXPECT_TRUE(CopyToBackup(dir.file("f.vkp"), backup));
    EXPECT_EQ(dir.read("VondraskellinBackup/f_1_Local/f_x.vkp"), dir.read("f.vkp"));
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(backup).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A missing source counts as success, since there is nothing to back up.
    EXPECT_TRUE(CopyToBackup(dir.file("missing.vkp"), dir.file("VondraskellinBackup/f_1_Local/m.vkp")));
    QString error;
    EXPECT_FALSE(CopyToBackup(dir.file("f.vkp"), dir.file("no/such/folder/x.vkp"), &error));
    EXPECT_FALSE(error.isEmpty());
}
