/*
 * Checks the helper functions for checksums, versions, text rules, files, folders, environment
 * variables, accounts and cloud folders, mostly through tables of input and expected result. Tests
 * that touch the disk work in temporary folders, and TEnvGuard points variables such as HOME at
 * them so that the user's real settings do not count. State shared by the whole process, such as
 * the program folders and the umask, is saved, changed and put back within a test.
 */
#include "core/Accounts.h"
#include "core/Checksum.h"
#include "core/DesktopFolders.h"
#include "core/Environment.h"
#include "core/Exception.h"
#include "core/FileHelpers.h"
#include "core/PathHelpers.h"
#include "core/Percent.h"
#include "core/ProgramFolders.h"
#include "core/TextHelpers.h"
#include "core/Versions.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vdk;

namespace {

// Returns 0 when the file cannot be examined, so a missing file never passes for one with mode
// 0600 or 0700. The call follows links.
mode_t ModeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// Sets an environment variable for one scope.
class TEnvGuard {
public:
    // A null value removes the variable, while an empty but non-null one sets it to empty. The old
    // state is read in the initializers, before the body changes anything. Only the pointer to the
    // name is kept, so the name must outlive the guard; the tests pass literals.
    TEnvGuard(const char* name, const QByteArray& value) : fName(name), fSet(qEnvironmentVariableIsSet(name)), fOld(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~TEnvGuard()
    {
        // A variable that was not set before is removed again instead of being left empty.
        if (fSet)
            qputenv(fName, fOld);
        else
            qunsetenv(fName);
    }

private:
    const char* fName;
    // Needed besides fOld, because an unset variable and an empty one both read as empty.
    bool fSet;
    QByteArray fOld;
};

} // namespace

TEST(FileHelpers, Checksums)
{
    EXPECT_EQ(CRC32OfText(QString()), 0u);
    EXPECT_EQ(CRC32OfText(QStringLiteral("abc")), 0xAD957AB0u);  // of 61 00 62 00 63 00

    // UpdateCRC32 works on the running value without the final inversion: it starts at FFFFFFFF,
    // and ~ gives the checksum at the end. That is what lets the parts 1234 and 56789 reach the
    // same value as the whole.
    quint32 whole = 0xFFFFFFFFu, parts = 0xFFFFFFFFu;
    UpdateCRC32("123456789", 9, whole);
    UpdateCRC32("1234", 4, parts);
    UpdateCRC32("56789", 5, parts);
    EXPECT_EQ(~whole, 0xCBF43926u);  // the standard check value
    EXPECT_EQ(parts, whole);

    vdktest::TempDir dir;
    dir.write(QStringLiteral("check.txt"), "123456789");
    dir.write(QStringLiteral("empty.txt"), QByteArray());
    EXPECT_EQ(CRC32OfFile(dir.file(QStringLiteral("check.txt"))), 0xCBF43926u);
    EXPECT_EQ(CRC32OfFile(dir.file(QStringLiteral("empty.txt"))), 0u);
    // A missing file gives 0, as an empty one does, so the result alone does not tell them apart.
    EXPECT_EQ(CRC32OfFile(dir.file(QStringLiteral("missing.txt"))), 0u);
}

// Long runs take a faster path than zlib's table: every length around its
// block sizes, at every alignment, in one piece and split, must agree with zlib.
TEST(FileHelpers, ChecksumOfLongRunsAgreesWithZlib)
{
    // Must hold the longest run at the largest offset: 65536 + 13 + 15 = 65564 bytes.
    QByteArray data(70000, Qt::Uninitialized);
    quint32 seed = 12345;
    for (char& c : data) {
        // The product wraps modulo 2^32, which is well defined for unsigned numbers. The fixed
        // start value makes the data the same on each run, and the top byte is taken below.
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
    }
    const auto zlibCrc = [&](qsizetype at, qsizetype length) {
        return quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData() + at), uInt(length)));
    };
    // Most lengths lie just below, at and just above multiples of 16, 64 and 128, where code that
    // works in blocks changes over to its remainder.
    const qsizetype lengths[] = {0, 1, 15, 16, 17, 63, 64, 65, 79, 80, 127, 128, 129, 191, 1000, 4096, 65536 + 13};
    for (qsizetype length : lengths) {
        for (qsizetype at : {0, 1, 3, 8, 15}) {
            EXPECT_EQ(CRC32(data.constData() + at, length), zlibCrc(at, length)) << length << " at " << at;
            quint32 split = 0xFFFFFFFFu;
            // Splitting at a third puts the seam at uneven places: 1000 becomes 333 and 667 bytes.
            UpdateCRC32(data.constData() + at, length / 3, split);
            UpdateCRC32(data.constData() + at + length / 3, length - length / 3, split);
            EXPECT_EQ(~split, zlibCrc(at, length)) << length << " split, at " << at;
        }
    }
    // A fixed value, so this check does not rest on the zlib call above.
    EXPECT_EQ(CRC32(QByteArray(100, 'a').constData(), 100), 0xAF707A64u);
}

TEST(FileHelpers, VersionNumbers)
{
    struct Case { int number; const char* text; };
    // A number is major * 1000000 + minor * 1000 + build: 9001023 gives 9.1.23. Leading parts that
    // are zero are dropped, so 1000 becomes 1.0 and 84 stays 84; zero and negative numbers give an
    // empty text.
    const Case toText[] = {{9001023, "9.1.23"}, {9001000, "9.1.0"}, {9000084, "9.0.84"}, {9300000, "9.300.0"},
                           {1000, "1.0"},       {84, "84"},         {0, ""},            {-5, ""}};
    for (const auto& c : toText)
        EXPECT_EQ(VersionToStr(c.number), QLatin1String(c.text)) << c.number;

    // The way back gives 0 for text that is empty or has a part that is not a number, such as
    // 9.x.1.
    const Case fromText[] = {{9001023, "9.1.23"}, {9000084, "9.0.84"}, {9000123, "9.0.123"}, {7000068, "7.0.68"},
                             {0, ""},             {0, "abc"},          {0, "9.x.1"},         {12, "12"}};
    for (const auto& c : fromText)
        EXPECT_EQ(StrToVersion(3, QLatin1String(c.text)), c.number) << c.text;

    // These three expectations carry the program's own version and change together with it.
    // /proc/self/exe is the running test, so the last one reads the version out of the test
    // binary.
    EXPECT_EQ(ProgramVersionStr(), QStringLiteral("9.0.84"));
    EXPECT_EQ(ProgramVersion(), 9000084);
    EXPECT_EQ(GetFileVersionStr(QStringLiteral("/proc/self/exe")), QStringLiteral("9.0.84"));
    // A file without such version information gives 0.0.0 instead of an error.
    EXPECT_EQ(GetFileVersionStr(QStringLiteral("/bin/sh")), QStringLiteral("0.0.0"));
    // Folder and extension go, the first letter is raised and the rest lowered.
    EXPECT_EQ(GetProgramDisplayName(QStringLiteral("/usr/bin/FireFox.bin")), QStringLiteral("Firefox"));
    EXPECT_EQ(GetProgramDisplayName(QStringLiteral("/usr/bin/123")), QStringLiteral("123"));
    EXPECT_TRUE(GetDownloadPageURL(7).endsWith(QStringLiteral("/de/download.htm")));
    EXPECT_TRUE(GetDownloadPageURL(9).endsWith(QStringLiteral("/download.htm")));
}

TEST(FileHelpers, TextRules)
{
    struct Case { const char* text; bool ip; bool threeCharExt; bool path; };
    // An address needs exactly four groups of digits with nothing before or after. An extension
    // counts only if it has three characters and a name in front of it, so .txt alone does not.
    // C:a has a drive but no separator and is no path.
    const Case cases[] = {
        {"10.0.0.1", true, false, false},       {"10.0.0", false, false, false},
        {"10..0.1", false, false, false},       {"a.b.c.d", false, false, false},
        {".10.0.0.1", false, false, false},     {"10.0.0.1.", false, false, false},
        {"1.2.3.4.5", false, false, false},     {"file.txt", false, true, false},
        {"a.txt", false, true, false},          {".txt", false, false, false},
        {"file.html", false, false, false},     {"C:\\a\\b", false, false, true},
        {"/home/u", false, false, true},        {"C:a", false, false, false},
    };
    for (const auto& c : cases) {
        const QString text = QLatin1String(c.text);
        EXPECT_EQ(IsIPAddress(text), c.ip) << c.text;
        EXPECT_EQ(HasThreeCharExt(text), c.threeCharExt) << c.text;
        EXPECT_EQ(LooksLikePath(text), c.path) << c.text;
    }
    // Colon and bar become a hyphen and slashes of both kinds an underscore, while ?, * and quotes
    // are dropped.
    EXPECT_EQ(MakeValidFileName(QStringLiteral("a:b|c?d")), QStringLiteral("a-b-cd"));
    EXPECT_EQ(MakeValidFileName(QStringLiteral("x\\y/z*\"w")), QStringLiteral("x_y_zw"));

    struct Strip { const char* path; const char* stripped; };
    // Both separators are understood, and a trailing one is no level of its own: /a/b/ loses b and
    // a, which leaves the root.
    const Strip strips[] = {{"C:\\a\\b\\file.txt", "C:\\a"}, {"/home/u/file.txt", "/home"}, {"/a/b/", "/"},
                            {"C:\\a\\file.txt", "C:"},         {"file.txt", ""}};
    for (const auto& s : strips)
        EXPECT_EQ(StripTwoPathLevels(QLatin1String(s.path)), QLatin1String(s.stripped)) << s.path;

    TWordsAr words;
    EXPECT_EQ(SplitWords(QStringLiteral("one two three"), words, QStringLiteral(" ")), 3);
    // The words come out last first. In the next call each character of the separator text splits
    // by itself, and the empty pieces between separators are not counted.
    EXPECT_EQ(words, (QStringList{"three", "two", "one"}));
    EXPECT_EQ(SplitWords(QStringLiteral("  a,,b "), words, QStringLiteral(" ,")), 2);
    EXPECT_EQ(words, (QStringList{"b", "a"}));
    EXPECT_EQ(SplitWords(QString(), words, QStringLiteral(" ")), 0);

    struct Percent { qint64 part; qint64 total; int percent; };
    // The result stays within 0 to 100: a total of 0 gives 0 rather than a division by zero, 150
    // of 100 gives 100, and a negative part gives 0. The last case needs 64-bit numbers.
    for (const auto& p : {Percent{1, 3, 33}, Percent{5, 0, 0}, Percent{150, 100, 100}, Percent{-1, 10, 0},
                          Percent{5000000000LL, 10000000000LL, 50}})
        EXPECT_EQ(PercentOf(p.part, p.total), p.percent) << p.part << "/" << p.total;
}

TEST(FileHelpers, FilesAndFolders)
{
    vdktest::TempDir dir;
    const QString big = dir.file(QStringLiteral("big.bin"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 5 GiB do not fit in 32 bits, so a size cut down on the way would show; being sparse, the
        // file takes hardly any disk space.
        ASSERT_TRUE(f.resize(5368709120LL));  // sparse
    }
    EXPECT_EQ(FileSizeByName(big), 5368709120LL);
    EXPECT_EQ(FileSizeByName(dir.file(QStringLiteral("missing"))), 0);

    const TDateTime before = NowUTC();
    // A missing file yields the current time, not 0, hence the comparison with a clock read just
    // before.
    EXPECT_GE(GetFileTimeUTC(dir.file(QStringLiteral("missing")), 1), before);
    dir.write(QStringLiteral("old.txt"), "x");
    QFile old(dir.file(QStringLiteral("old.txt")));
    // Qt sets a file time only through an open file.
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    const QDateTime stamp(QDate(2020, 5, 17), QTime(10, 30, 0), Qt::UTC);
    ASSERT_TRUE(old.setFileTime(stamp, QFileDevice::FileModificationTime));
    old.close();
    // TDateTime counts in days, so the tolerance of 1e-6 is about 0.09 seconds.
    EXPECT_NEAR(GetFileTimeUTC(old.fileName(), 1), DateTimeToTDateTime(stamp), 1e-6);

    dir.write(QStringLiteral("a.zip"), "PK\x03\x04");
    dir.write(QStringLiteral("a.xml"), "<?xml?>");
    EXPECT_TRUE(IsZipFile(dir.file(QStringLiteral("a.zip"))));
    EXPECT_FALSE(IsZipFile(dir.file(QStringLiteral("a.xml"))));
    // A file that cannot be read raises; false is kept for files that are there but are no
    // archives.
    EXPECT_THROW(IsZipFile(dir.file(QStringLiteral("missing"))), EVdkFileError);

    SaveTextFile(QStringLiteral("größe"), dir.file(QStringLiteral("t.txt")));
    // The text is written as UTF-8 without a byte order mark and gets a line end added. The
    // literal is split because the e would otherwise be read as a further hex digit of the escape.
    EXPECT_EQ(dir.read(QStringLiteral("t.txt")), QByteArray("gr\xc3\xb6\xc3\x9f" "e\r\n"));
    EXPECT_EQ(ModeOf(dir.file(QStringLiteral("t.txt"))), 0600u);

    QDir(dir.path()).mkdir(QStringLiteral("backup"));
    const QString backup = dir.file(QStringLiteral("backup"));
    EXPECT_TRUE(IsFolderFreeOfExt(backup, QStringLiteral("*")));
    // The upper-case extension must be found when asked for as vkp; * stands for any file at all.
    QFile(backup + QStringLiteral("/Phrases.VKP")).open(QIODevice::WriteOnly);
    EXPECT_FALSE(IsFolderFreeOfExt(backup, QStringLiteral("vkp")));
    EXPECT_TRUE(IsFolderFreeOfExt(backup, QStringLiteral("txt")));
    EXPECT_FALSE(IsFolderFreeOfExt(backup, QStringLiteral("*")));
    EXPECT_TRUE(IsFolderFreeOfExt(dir.file(QStringLiteral("missing")), QStringLiteral("*")));

    EXPECT_EQ(LongPathName(dir.path() + QStringLiteral("/backup/../t.txt")), dir.file(QStringLiteral("t.txt")));
    EXPECT_TRUE(LongPathName(dir.file(QStringLiteral("missing"))).isEmpty());

    const QString link = dir.file(QStringLiteral("autostart/vdk.desktop"));
    // The folder is made first because CreateShellLink does not create it; the call with a missing
    // folder below fails for that reason.
    QDir(dir.path()).mkdir(QStringLiteral("autostart"));
    ASSERT_TRUE(CreateShellLink(QStringLiteral("/opt/my app/vdk"), QStringLiteral("-hidden"), link));
    // The program path has a space and must be quoted in the Exec line, while the arguments stay
    // outside the quotes.
    EXPECT_TRUE(dir.read(QStringLiteral("autostart/vdk.desktop")).contains("\nExec=\"/opt/my app/vdk\" -hidden\n"));
    EXPECT_FALSE(CreateShellLink(QStringLiteral("/opt/vdk"), QString(), dir.file(QStringLiteral("no/such/x.desktop"))));

    struct Net { const char* path; bool network; };
    for (const auto& n : {Net{"\\\\server\\share\\a.vkp", true}, Net{"//server/share", true}, Net{"ftp://host/a", true},
                          Net{"C:\\a.vkp", false}, Net{"/proc/self", false}})
        EXPECT_EQ(IsNetworkPath(QLatin1String(n.path)), n.network) << n.path;
    EXPECT_TRUE(IsOnExeDrive(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()));
    EXPECT_FALSE(IsOnExeDrive(QStringLiteral("C:\\a.vkp")));
}

TEST(FileHelpers, DeleteFolderTreeRefusesWhatItMustNotDelete)
{
    vdktest::TempDir dir;
    const QString base = dir.path();
    QDir(base).mkpath(QStringLiteral("guarded/data"));
    QDir(base).mkpath(QStringLiteral("old/sub"));
    QDir(base).mkpath(QStringLiteral("target"));
    dir.write(QStringLiteral("old/sub/f.txt"), "x");
    dir.write(QStringLiteral("target/keep.txt"), "x");
    QFile::link(base + QStringLiteral("/target"), base + QStringLiteral("/link"));

    const TProgramFolders saved = ProgramFolders();
    TProgramFolders folders;
    // Puts a program folder inside guarded, so both that folder and its parent must be refused:
    // deleting the parent would take it along.
    folders.UserDataFolder = base + QStringLiteral("/guarded/data/");
    SetProgramFolders(folders);

    struct Case { QString path; bool deleted; };
    // The root, /tmp and the home folder are real paths here, so only the refusals in
    // DeleteFolderTree keep them whole; mind that when changing it. For the link, true means that
    // the link itself goes while its target stays.
    const Case cases[] = {
        {QString(), false},
        {QStringLiteral("relative/dir"), false},
        {QStringLiteral("/"), false},
        {QStringLiteral("/tmp"), false},
        {QDir::homePath(), false},
        {base + QStringLiteral("/guarded"), false},
        {base + QStringLiteral("/guarded/data/"), false},
        {base + QStringLiteral("/missing"), false},
        {base + QStringLiteral("/link/"), true},
        {base + QStringLiteral("/old\\"), true},  // a trailing backslash, as Windows-era callers write it
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeleteFolderTree(c.path), c.deleted) << c.path.toStdString();
    // The program folders are global, so they are put back before the remaining checks and for
    // later tests.
    SetProgramFolders(saved);

    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/old")));
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/link")));
    EXPECT_TRUE(QFileInfo::exists(base + QStringLiteral("/target/keep.txt"))) << "a link was followed";
    EXPECT_TRUE(QFileInfo::exists(base + QStringLiteral("/guarded/data")));
}

TEST(FileHelpers, Environment)
{
    TEnvGuard set("VDK_TEST_VAR", "abc");
    TEnvGuard unset("VDK_TEST_UNSET", QByteArray());
    EXPECT_EQ(GetEnvVar(QStringLiteral("VDK_TEST_VAR")), QStringLiteral("abc"));
    EXPECT_TRUE(GetEnvVar(QStringLiteral("VDK_TEST_UNSET")).isEmpty());
    struct Case { const char* text; const char* expanded; };
    // Only a pair of percent signs around the name of a set variable is replaced; other text
    // stays, percent signs included. In the fourth case the unknown %A% is kept and the variable
    // right after it is still expanded.
    for (const auto& c : {Case{"%VDK_TEST_VAR%/x", "abc/x"}, Case{"%VDK_TEST_UNSET%/x", "%VDK_TEST_UNSET%/x"},
                          Case{"100%", "100%"}, Case{"%A%%VDK_TEST_VAR%", "%A%abc"}, Case{"%%", "%%"}})
        EXPECT_EQ(ExpandEnvVars(QLatin1String(c.text)), QLatin1String(c.expanded)) << c.text;

    vdktest::TempDir home;
    TEnvGuard homeGuard("HOME", QFile::encodeName(home.path()));
    EXPECT_TRUE(GetDropboxFolder().isEmpty());
    QDir(home.path()).mkdir(QStringLiteral(".dropbox"));
    // The second line of host.db is the folder's path in Base64.
    home.write(QStringLiteral(".dropbox/host.db"), "1234\n" + QByteArray("/home/u/Dropbox").toBase64() + "\n");
    EXPECT_EQ(GetDropboxFolder(), QStringLiteral("/home/u/Dropbox"));
    home.write(QStringLiteral(".dropbox/info.json"), R"j({"personal": {"path": "/home/u/Dropbox (Personal)"}})j");
    // Both files exist now, so info.json takes precedence over host.db.
    EXPECT_EQ(GetDropboxFolder(), QStringLiteral("/home/u/Dropbox (Personal)"));
}

// The sync folders of the Linux cloud clients: a client's configured folder
// first, then a mount of a remote of that cloud, then the usual folder names.
TEST(FileHelpers, CloudSyncFoldersOfTheLinuxClients)
{
    struct Row {
        const char* what;
        TCloudKind kind;
        QStringList folders;        // made below the home
        const char* onedriveConfig; // text of ~/.config/onedrive/config
        const char* rcloneConfig;   // text of ~/.config/rclone/rclone.conf
        const char* mountPoint;     // below the home; its source and type follow
        const char* mountSource;
        const char* mountType;
        const char* found;          // below the home; empty: none
    };
    // In the mount table a space in a path is written as \040, so the expected folder has a real
    // space where the mount point has the escape. The name before the colon in the mount source,
    // such as work or gd, is looked up in the rclone configuration, whose type decides which cloud
    // it is.
    const Row rows[] = {
        {"the OneDrive client's sync_dir", TCloudKind::OneDrive, {"Cloud/OD", "OneDrive"},
         "# comment\nsync_dir = \"~/Cloud/OD\"\n", "", "", "", "", "Cloud/OD"},
        {"a sync_dir that is gone falls back to the folder name", TCloudKind::OneDrive, {"OneDrive"},
         "sync_dir = \"~/Gone\"\n", "", "", "", "", "OneDrive"},
        {"an rclone mount of a onedrive remote", TCloudKind::OneDrive, {"mnt/work od"}, "",
         "[work]\ntype = onedrive\n[gd]\ntype = drive\n", "mnt/work\\040od", "work:", "fuse.rclone", "mnt/work od"},
        {"an rclone mount of another cloud is not it", TCloudKind::OneDrive, {"mnt/g"}, "",
         "[gd]\ntype = drive\n", "mnt/g", "gd:", "fuse.rclone", ""},
        {"an rclone mount of a drive remote", TCloudKind::GoogleDrive, {"mnt/g"}, "", "[gd]\ntype = drive\n",
         "mnt/g", "gd:Team", "fuse.rclone", "mnt/g"},
        {"google-drive-ocamlfuse's mount", TCloudKind::GoogleDrive, {"gmount"}, "", "", "gmount", "gdfuse",
         "fuse.google-drive-ocamlfuse", "gmount"},
        {"the usual folder name", TCloudKind::GoogleDrive, {"Google Drive"}, "", "", "", "", "", "Google Drive"},
        {"nothing there", TCloudKind::GoogleDrive, {"Documents"}, "", "", "", "", "", ""},
    };
    for (const Row& r : rows) {
        vdktest::TempDir home;
        for (const QString& folder : r.folders)
            ASSERT_TRUE(QDir(home.path()).mkpath(folder));
        QDir(home.path()).mkpath(QStringLiteral(".config/onedrive"));
        QDir(home.path()).mkpath(QStringLiteral(".config/rclone"));
        home.write(QStringLiteral(".config/onedrive/config"), r.onedriveConfig);
        home.write(QStringLiteral(".config/rclone/rclone.conf"), r.rcloneConfig);
        // Home, configuration folder and mount table are all passed in, so the machine's own
        // mounts do not influence the result.
        TCloudPlaces places{home.path(), home.path() + QStringLiteral("/.config"), {}};
        places.MountInfo = "22 1 0:21 / /proc rw,nosuid - proc proc rw\n";
        // Builds a line in the format of /proc/self/mountinfo: the mount point is the fifth field,
        // and file system type and source follow the lone hyphen. The optional field shared:9
        // shifts that hyphen, so a parser cannot count on a fixed position.
        if (*r.mountPoint)
            places.MountInfo += "40 22 0:35 / " + QFile::encodeName(home.path()) + "/" + r.mountPoint
                                + " rw,nosuid shared:9 - " + r.mountType + " " + r.mountSource + " rw,user_id=1000\n";
        const QString expected = *r.found ? home.path() + u'/' + QString::fromUtf8(r.found) : QString();
        EXPECT_EQ(FindCloudFolder(r.kind, places), expected) << r.what;
    }
}

TEST(FileHelpers, AccountsAndMachine)
{
    // Asks the system directly for the effective user, so the expected names fit whatever account
    // runs the tests.
    const struct passwd* pw = ::getpwuid(::geteuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(GetCurrentUserName(), QString::fromLocal8Bit(pw->pw_name));
    const struct group* gr = ::getgrgid(pw->pw_gid);
    ASSERT_NE(gr, nullptr);
    EXPECT_TRUE(GetUserGroups().split(QLatin1Char(',')).contains(QString::fromLocal8Bit(gr->gr_name)));
    EXPECT_TRUE(GetGroupNames().split(QLatin1Char(',')).contains(QString::fromLocal8Bit(gr->gr_name)));

    const QString computer = GetComputerNameStr();
    EXPECT_FALSE(computer.isEmpty());
    EXPECT_LE(computer.size(), 15);
    EXPECT_FALSE(computer.contains(QLatin1Char('.')));
    {
        // The first field is the client's address; the seat is named after it with _TS appended,
        // and after the computer when the variable is unset, as below.
        TEnvGuard ssh("SSH_CONNECTION", "10.1.2.3 50022 10.0.0.1 22");
        EXPECT_EQ(GetSeatName(), QStringLiteral("10.1.2.3_TS"));
    }
    {
        TEnvGuard ssh("SSH_CONNECTION", QByteArray());
        EXPECT_EQ(GetSeatName(), computer);
    }
    vdktest::TempDir dir;
    const QRegularExpression hex8(QStringLiteral("^[0-9A-F]{8}$"));
    EXPECT_TRUE(hex8.match(GetVolumeSerialStr(dir.path())).hasMatch()) << GetVolumeSerialStr(dir.path()).toStdString();
    EXPECT_TRUE(hex8.match(GetVolumeSerialStr(QStringLiteral("C"))).hasMatch());
    EXPECT_THROW(GetUserDN(), EVdkError);
}

TEST(ProgramFolders, InstalledLayoutFollowsXdgAndKeepsTempPrivate)
{
    vdktest::TempDir dir;
    // Only the runtime folder exists beforehand; the data folder has to be created on the way.
    QDir(dir.path()).mkdir(QStringLiteral("run"));
    TEnvGuard data("XDG_DATA_HOME", QFile::encodeName(dir.file(QStringLiteral("data"))));
    TEnvGuard config("XDG_CONFIG_HOME", QFile::encodeName(dir.file(QStringLiteral("config"))));
    TEnvGuard runtime("XDG_RUNTIME_DIR", QFile::encodeName(dir.file(QStringLiteral("run"))));
    // The guards above must be in place before this call, since it takes the folders from the
    // environment.
    const TProgramFolders f = TProgramFolders::Installed();
    EXPECT_EQ(f.UserAppDataFolder, dir.file(QStringLiteral("data")));
    EXPECT_EQ(f.UserDataFolder, dir.file(QStringLiteral("data/vondraskellin/")));
    EXPECT_EQ(ModeOf(f.UserDataFolder), 0700u);
    EXPECT_EQ(f.UserStartupFolder, dir.file(QStringLiteral("config/autostart")));
    EXPECT_EQ(f.TempDataFolder, dir.file(QStringLiteral("run/vondraskellin/")));
    EXPECT_EQ(ModeOf(f.TempDataFolder), 0700u);
    EXPECT_TRUE(f.CommonDataFolder.endsWith(QStringLiteral("/vondraskellin/")));
    EXPECT_TRUE(f.DocumentsDataFolder.endsWith(QStringLiteral("/Vondraskellin/")));

    // A folder planted in the temporary folder under our name is not adopted.
    QFile::link(dir.file(QStringLiteral("data")), dir.file(QStringLiteral("planted")));
    EXPECT_FALSE(EnsurePrivateFolder(dir.file(QStringLiteral("planted"))));
    ::chmod(QFile::encodeName(dir.file(QStringLiteral("run/vondraskellin"))).constData(), 0777);
    // A folder of our own that is open to everyone is accepted, but its mode is brought back to
    // 0700 first.
    EXPECT_TRUE(EnsurePrivateFolder(dir.file(QStringLiteral("run/vondraskellin"))));
    EXPECT_EQ(ModeOf(dir.file(QStringLiteral("run/vondraskellin"))), 0700u);
}

// Whatever the umask, the folders the program creates on the way to its own are
// private; folders that already exist keep their mode.
TEST(ProgramFolders, FoldersWeCreateArePrivateWhateverTheUmask)
{
    vdktest::TempDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("shared"))));
    ::chmod(QFile::encodeName(dir.file(QStringLiteral("shared"))).constData(), 0755);
    // With a umask of 0 nothing is masked, so a mode of 0700 can only come from the code under
    // test.
    const mode_t old = ::umask(0);
    const bool made = MakeFolderPath(dir.file(QStringLiteral("shared/a/b")));
    const bool privateMade = EnsurePrivateFolder(dir.file(QStringLiteral("shared/c/d")));
    ::umask(old);
    // The results are checked only after the umask is restored: a failing ASSERT leaves the test
    // at once, and the umask would stay at 0 for the whole process.
    ASSERT_TRUE(made);
    ASSERT_TRUE(privateMade);
    for (const char* folder : {"shared/a", "shared/a/b", "shared/c", "shared/c/d"})
        EXPECT_EQ(ModeOf(dir.file(QString::fromLatin1(folder))), 0700u) << folder;
    EXPECT_EQ(ModeOf(dir.file(QStringLiteral("shared"))), 0755u);
}

// A helper is found beside the program (a build) first, then in the
// installed layout's private folder; nowhere else.
TEST(FileHelpers, HelperFileInBuildAndInstalledLayouts)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir r(root.path());
    ASSERT_TRUE(r.mkpath(QStringLiteral("usr/bin")) && r.mkpath(QStringLiteral("usr/lib/vondraskellin")));
    // The lambda returns nothing because ASSERT macros work only in functions returning void.
    auto touch = [&](const QString& relative) {
        QFile f(r.filePath(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    touch(QStringLiteral("usr/lib/vondraskellin/installed"));
    touch(QStringLiteral("usr/bin/both"));
    touch(QStringLiteral("usr/lib/vondraskellin/both"));
    const QString bin = r.filePath(QStringLiteral("usr/bin"));
    // A file present in both places is taken from the program's own folder. A trailing slash on
    // the folder must not end up doubled in the result, and an empty folder finds nothing.
    const struct {
        QString folder, name, expected;
    } cases[] = {
        {bin, QStringLiteral("installed"), r.filePath(QStringLiteral("usr/lib/vondraskellin/installed"))},
        {bin, QStringLiteral("both"), r.filePath(QStringLiteral("usr/bin/both"))},
        {bin + QLatin1Char('/'), QStringLiteral("both"), r.filePath(QStringLiteral("usr/bin/both"))},
        {bin, QStringLiteral("missing"), QString()},
        {QString(), QStringLiteral("both"), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HelperFile(c.folder, c.name), c.expected) << qPrintable(c.folder + QLatin1Char('|') + c.name);
}
