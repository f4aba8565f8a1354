/*
 * Works out where the program keeps its files, creates the private folders among them and holds
 * the chosen set for the rest of the program. Installed only builds a set; it takes effect when
 * SetProgramFolders stores it. Folder creation is layered: EnsurePrivateFolder has MakeFolderPath
 * build the parents, then checks the last folder itself. ProcessTempFolder is the fallback when
 * the usual temporary folder cannot be made private.
 */
#include "core/ProgramFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TProgramFolders gFolders;
QString gAndText = QStringLiteral(" and ");

// An empty path stays empty, because a lone "/" would turn "the layout has none" into the root
// folder.
QString WithSlash(const QString& folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The first system-wide entry of an XDG search path (after the user's own).
QString SystemLocation(QStandardPaths::StandardLocation type, const QString& fallback)
{
    const QString own = QStandardPaths::writableLocation(type);
    for (const QString& path : QStandardPaths::standardLocations(type))
        if (path != own)
            return path;
    return fallback;
}

} // namespace

TProgramFolders TProgramFolders::Installed()
{
    // XDG names program folders in lower case; the documents folder is the
    // user's own and keeps the product name as it is written.
    TProgramFolders f;
    f.CommonAppDataFolder = SystemLocation(QStandardPaths::GenericDataLocation, QStringLiteral("/usr/share"));
    f.UserAppDataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The existence test comes first on purpose: EnsurePrivateFolder would set an existing folder
    // to 0700, and this one is shared with the user's other programs. If it cannot be created the
    // path is cleared, which leaves UserDataFolder empty as well.
    if (!f.UserAppDataFolder.isEmpty() && !QDir(f.UserAppDataFolder).exists()
        && !vdk::EnsurePrivateFolder(f.UserAppDataFolder))
        f.UserAppDataFolder.clear();
    f.CommonDataFolder = WithSlash(f.CommonAppDataFolder + QStringLiteral("/vondraskellin"));
    if (!f.UserAppDataFolder.isEmpty()) {
        const QString data = f.UserAppDataFolder + QStringLiteral("/vondraskellin");
        if (vdk::EnsurePrivateFolder(data))
            f.UserDataFolder = WithSlash(data);
    }
    f.CommonStartupFolder = SystemLocation(QStandardPaths::GenericConfigLocation, QStringLiteral("/etc/xdg"))
                            + QStringLiteral("/autostart");
    f.UserStartupFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
    f.DesktopFolder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty())
        f.DocumentsDataFolder = WithSlash(documents + QStringLiteral("/Vondraskellin"));
    f.TempFolder = QDir::tempPath();

    // Phrase pictures and downloads wait here: a folder only this user can enter,
    // never a fixed name in the shared temporary folder that another user could
    // create first.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The user id keeps users apart in the shared folder, for instance "vondraskellin-1000" for
    // user 1000.
    QString temp = !runtime.isEmpty() && QDir(runtime).exists()
                       ? runtime + QStringLiteral("/vondraskellin")
                       : f.TempFolder + QStringLiteral("/vondraskellin-%1").arg(::geteuid());
    // Fails when, say, another user already owns that name; a folder with a random name then takes
    // its place. If that fails too, TempDataFolder stays empty.
    if (!vdk::EnsurePrivateFolder(temp))
        temp = vdk::ProcessTempFolder(f.TempFolder + QStringLiteral("/vondraskellin-XXXXXX"));
    f.TempDataFolder = WithSlash(temp);
    return f;
}

namespace vdk {

const TProgramFolders& ProgramFolders()
{
    return gFolders;
}

void SetProgramFolders(const TProgramFolders& folders)
{
    gFolders = folders;
}

// With only /a present, /a/b/c gives the list /a/b, /a/b/c, and each is created inside the one
// before.
bool MakeFolderPath(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    if (QFileInfo(clean).isDir())
        return true;
    // The missing part, outermost first.
    QStringList missing;
    for (QString at = clean; !at.isEmpty() && !QFileInfo::exists(at); at = QFileInfo(at).absolutePath()) {
        missing.prepend(at);
        // The parent of "/" is "/" again, so without this stop the loop could not end there.
        if (at == QLatin1String("/"))
            break;
    }
    for (const QString& at : missing) {
        const QByteArray path = QFile::encodeName(at);
        if (::mkdir(path.constData(), 0700) == 0)
            ::chmod(path.constData(), 0700); // a umask may have taken bits away
        else if (errno != EEXIST)
            return false;
    }
    // An EEXIST above may come from another process that was quicker, but also from a file or a
    // dangling link; this last look accepts only a folder.
    return QFileInfo(clean).isDir();
}

namespace {

// Plain memory, not Qt containers: the exit handler must not depend on the
// order in which static objects are destroyed.
struct TMadeFolder {
    // The pattern is kept beside the path because mkdtemp overwrites the X's in its argument, and
    // later calls are matched by pattern.
    char pattern[512];
    char path[512];
};
TMadeFolder gMadeFolders[4];
int gMadeCount = 0;
std::mutex gMadeMutex;

void RemoveMadeFolders()
{
    for (int i = 0; i < gMadeCount; ++i)
        QDir(QFile::decodeName(gMadeFolders[i].path)).removeRecursively();
}

} // namespace

// The lock covers lookup and creation together, so two threads asking for the same pattern get one
// folder. The result is empty when all four slots are taken or the pattern does not fit.
QString ProcessTempFolder(const QString& Pattern)
{
    const QByteArray pattern = QFile::encodeName(Pattern);
    std::lock_guard lock(gMadeMutex);
    for (int i = 0; i < gMadeCount; ++i)
        if (pattern == gMadeFolders[i].pattern)
            return QFile::decodeName(gMadeFolders[i].path);
    // A pattern of 511 bytes is the longest accepted, which leaves room for the terminating zero
    // copied below.
    if (gMadeCount == int(std::size(gMadeFolders)) || pattern.size() >= int(sizeof gMadeFolders[0].path))
        return {};
    TMadeFolder& made = gMadeFolders[gMadeCount];
    std::memcpy(made.pattern, pattern.constData(), size_t(pattern.size()) + 1);
    std::memcpy(made.path, pattern.constData(), size_t(pattern.size()) + 1);
    if (!::mkdtemp(made.path))
        return {};
    // Counted only after mkdtemp succeeded, so a failed try leaves its slot free; the first
    // success registers the cleanup, once.
    if (gMadeCount++ == 0)
        std::atexit(RemoveMadeFolders);
    return QFile::decodeName(made.path);
}

bool EnsurePrivateFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(folder);
    const QString parent = QFileInfo(clean).absolutePath();
    if (!MakeFolderPath(parent))
        return false;
    const QByteArray path = QFile::encodeName(clean);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    // lstat does not follow a link, so a link to a folder fails the type test instead of passing
    // as its target. The owner is checked before chmod changes anything.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & 0777) == 0700 || ::chmod(path.constData(), 0700) == 0;
}

QString AndText()
{
    return gAndText;
}

void SetAndText(const QString& text)
{
    gAndText = text;
}

} // namespace vdk
