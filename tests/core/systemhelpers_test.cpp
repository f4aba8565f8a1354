#include "core/DriveInfo.h"
#include "core/ProcessFunc.h"
#include "core/ProgramFolders.h"
#include "core/SystemHelpers.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace vdk;

namespace {

// A mount table as the kernel writes it, with a /sys stand-in that marks 8:16 removable.
const QByteArray kMountInfo =
    "21 1 0:20 / / rw,relatime - overlay overlay rw,lowerdir=/x\n"
    "22 21 0:5 / /proc rw - proc proc rw\n"
    "23 21 8:1 / /home rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "24 21 8:17 / /mnt/stick rw shared:2 master:3 - vfat /dev/sdb1 rw\n"
    "25 21 11:0 / /mnt/cd ro - iso9660 /dev/sr0 ro\n"
    "26 21 0:40 / /mnt/share rw - cifs //server/share rw\n"
    "27 21 0:41 / /run/user/1000 rw - tmpfs tmpfs rw\n"
    "28 21 8:33 / /media/u/My\\040Disk rw - exfat /dev/sdc1 rw\n"
    "29 23 8:2 / /home/u/data rw - xfs /dev/sda2 rw\n"
    "broken line\n"
    "30 21 0:44 / relative - ext4 /dev/x rw\n";

struct Fixture {
    vdktest::TempDir sys;
    std::shared_ptr<ILogicalDrives> drives;
    Fixture()
    {
        QDir().mkpath(sys.file("dev/block/8:16"));
        QDir().mkpath(sys.file("dev/block/8:17"));
        sys.write("dev/block/8:16/removable", "1\n");
        sys.write("dev/block/8:17/../removable", "1\n");
        drives = CreateLogicalDrivesFrom(kMountInfo, sys.path());
    }
};

} // namespace

TEST(DriveInfo, MountTableGivesDrivesAndKinds)
{
    Fixture f;
    struct Case { const char* name; TDriveKind kind; };
    const Case cases[] = {
        {"/", dkFixed}, {"/home", dkFixed}, {"/mnt/stick", dkRemovable}, {"/mnt/cd", dkCDRom},
        {"/mnt/share", dkRemote}, {"/run/user/1000", dkRamDisk}, {"/media/u/My Disk", dkRemovable},
        {"/home/u/data", dkFixed},
    };
    ASSERT_EQ(f.drives->Count(), int(std::size(cases))) << "pseudo file systems and broken lines are left out";
    for (int i = 0; i < f.drives->Count(); ++i) {
        EXPECT_EQ(f.drives->Drive(i)->Name(), QString::fromUtf8(cases[i].name)) << i;
        EXPECT_EQ(f.drives->Drive(i)->Kind(), cases[i].kind) << cases[i].name;
    }
    EXPECT_EQ(f.drives->Drive(-1), nullptr);
    EXPECT_EQ(f.drives->Drive(f.drives->Count()), nullptr);
    EXPECT_EQ(CreateLogicalDrivesFrom(QByteArray("\n\n - - -\n\x01\x02"))->Count(), 0);
}

TEST(DriveInfo, PathDriveKindByLongestMountPoint)
{
    Fixture f;
    struct Case { const char* path; int kind; };
    const Case cases[] = {
        {"\\\\server\\share\\phrases.vkp", 3}, {"/mnt/cd/phrases.vkp", 2}, {"/mnt/stick", 2},
        {"/mnt/sticky/x", 1}, {"/home/u/data/a.vkp", 1}, {"/mnt/share/a.vkp", 1},
        {"/media/u/My Disk/a.vkp", 2}, {"/mnt/cd/../home/x", 1}, {"relative/a.vkp", 0}, {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPathDriveKind(QString::fromUtf8(c.path), *f.drives), c.kind) << c.path;
}

TEST(DriveInfo, SizesOfTheRealRootDrive)
{
    const auto drives = CreateLogicalDrives();
    // Inside a chroot the mount table lists no mount for the chroot's own root.
    if (!drives->DriveOfPath(QDir::tempPath()) && !drives->DriveOfPath(QStringLiteral("/")))
        GTEST_SKIP() << "no mount covers / here (chroot)";
    ASSERT_NE(drives->DriveOfPath(QDir::tempPath()), nullptr);
    const auto drive = drives->DriveOfPath(QDir::tempPath());
    const auto size = drive->Size();
    EXPECT_GT(size->TotalBytes(), 0);
    EXPECT_LE(size->FreeBytes(), size->TotalBytes());
    EXPECT_LE(size->AvailableBytes(), size->FreeBytes());
    EXPECT_EQ(GetDriveSizeMB(drive->Name()), size->TotalBytes() / 1024 / 1024);
    EXPECT_EQ(GetDriveSizeMB(QStringLiteral("/no/such/mount")), 0);

    Fixture f; // a listed drive whose folder does not exist here
    EXPECT_EQ(GetDriveSizeMB(QStringLiteral("/media/u/My Disk"), *f.drives), 0);
}

TEST(SystemHelpers, SessionAndSystem)
{
    const QByteArray connection = qgetenv("SSH_CONNECTION"), client = qgetenv("SSH_CLIENT");
    struct Case { const char* connection; const char* client; const char* name; };
    const Case cases[] = {
        {"", "", ""},
        {"192.0.2.7 50022 192.0.2.1 22", "", "192.0.2.7"},
        {"", "2001:db8::5 50022 22", "2001:db8::5"},
        {" ", "", ""},
    };
    for (const Case& c : cases) {
        qputenv("SSH_CONNECTION", c.connection);
        qputenv("SSH_CLIENT", c.client);
        EXPECT_EQ(GetTSClientName(), QString::fromLatin1(c.name)) << c.connection << c.client;
    }
    qputenv("SSH_CONNECTION", connection);
    qputenv("SSH_CLIENT", client);

    EXPECT_FALSE(RegisterSessionNotification(1, 0));
    EXPECT_FALSE(UnregisterSessionNotification(1));
    EXPECT_FALSE(IsServerEdition());
    EXPECT_NE(GetWindowsVersionText(), QStringLiteral("Error"));
}

TEST(SystemHelpers, OsReleaseNames)
{
    struct Case { const char* text; const char* name; };
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "Debian GNU/Linux 12 (bookworm)"},
        {"# comment\nNAME=Fedora\nVERSION=\"39 (Workstation)\"\n", "Fedora 39 (Workstation)"},
        {"PRETTY_NAME='Quoted \\\"inner\\\"'\n", "Quoted \"inner\""},
        {"PRETTY_NAME=\"unterminated\nNAME=x\n", "\"unterminated"},
        {"", ""},
        {"garbage without equals\n=novalue\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OsReleaseName(c.text), QString::fromUtf8(c.name)) << c.text;
}

TEST(ProcessFunc, ProcessesAndTheirExecutables)
{
    const QString own = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    EXPECT_EQ(GetProcessExePath(::getpid()), own);
    EXPECT_EQ(OwnExeName(), QFileInfo(own).fileName().toLower());
    EXPECT_TRUE(GetProcessExePath(0).isEmpty());
    EXPECT_TRUE(GetProcessExePath(999999999).isEmpty());

    QList<TProcessEntry> list{{QStringLiteral("stale"), 1}};
    ListProcesses(list);
    EXPECT_FALSE(std::any_of(list.cbegin(), list.cend(), [](const auto& e) { return e.ExeName == QLatin1String("stale"); }));
    const auto self = std::find_if(list.cbegin(), list.cend(), [](const auto& e) { return e.ProcessId == ::getpid(); });
    ASSERT_NE(self, list.cend());
    EXPECT_EQ(self->ExeName, QFileInfo(own).fileName());
}

TEST(ProcessFunc, JoinWithAnd)
{
    struct Case { QStringList list; const char* joined; };
    const Case cases[] = {
        {{}, ""},
        {{"WINWORD.EXE"}, "Winword"},
        {{"winword.exe", "/usr/bin/gedit"}, "Winword and Gedit"},
        {{"a.exe", "b", "C.Exe"}, "A, B and C"},
    };
    const QString before = AndText();
    SetAndText(QStringLiteral(" and "));
    for (const Case& c : cases)
        EXPECT_EQ(JoinWithAnd(c.list), QString::fromLatin1(c.joined)) << c.joined;
    SetAndText(QStringLiteral(" und "));
    EXPECT_EQ(JoinWithAnd({QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("A und B"));
    SetAndText(before);
}
