#include "core/FileHelpers.h"

#include "core/Exception.h"
#include "core/ProgramFolders.h"
#include "core/TextHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStandardPaths>
#include <QWidget>

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

#ifndef VDK_PROGRAM_VERSION
#error "VDK_PROGRAM_VERSION must come from the build (src/core/CMakeLists.txt)"
#endif

namespace vdk {

namespace {

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The own program file: a test program has no QCoreApplication.
QString ProgramFile()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// The path itself or, when it does not exist yet, its nearest existing parent.
QString ExistingPathOf(const QString& path)
{
    QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!p.isEmpty() && !QFileInfo::exists(p)) {
        const QString parent = QFileInfo(p).path();
        if (parent == p)
            return QString();
        p = parent;
    }
    return p;
}

bool IsDrivePath(const QString& text)
{
    return text.size() >= 3 && text[0].isLetter() && text[1] == QLatin1Char(':') && text[2] == QLatin1Char('\\');
}

bool IsSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

TDateTime FileTime(const QString& fileName, int which, bool utc)
{
    const QFileInfo info(fileName);
    QDateTime time;
    if (info.exists() && which == 0)
        time = info.birthTime();
    else if (info.exists() && which == 1)
        time = info.lastModified();
    if (!time.isValid())
        return utc ? NowUTC() : NowLocal();
    return DateTimeToTDateTime(utc ? time.toUTC() : time.toLocalTime());
}

// Characters of a desktop entry's Exec key that must be quoted inside a quoted argument.
QString QuoteExecArgument(const QString& text)
{
    QString quoted = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // Desktop entry values escape backslashes once more.
    return quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('%'), QStringLiteral("%%"));
}

QString ReadFirstSettingOf(const QString& file, const QString& key)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return QString();
}

// getgrent and getpwent walk one process-wide list.
QMutex gAccountsLock;

} // namespace

bool WriteAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

QString FinalLinkTarget(const QString& fileName)
{
    QString at = QFileInfo(fileName).absoluteFilePath();
    // A link to a link is followed to its end; a loop ends with the link itself.
    for (int hops = 0; hops < 40 && QFileInfo(at).isSymLink(); ++hops) {
        const QString target = QFileInfo(at).symLinkTarget();
        if (target.isEmpty())
            break;
        at = QDir::cleanPath(target);
    }
    return at;
}

void RemoveSaveLeftovers(const QString& fileName)
{
    const QFileInfo info(FinalLinkTarget(fileName));
    const QString prefix = QStringLiteral(".%1.").arg(info.fileName());
    QDir dir(info.absolutePath());
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : dir.entryList()) {
        if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat st;
        // Only a plain file of ours: what mkstemp made for a save that never ended.
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlink(path.constData());
    }
}

void SaveFileAtomic(const QString& fileName, const QByteArray& bytes, mode_t mode)
{
    // Through a symbolic link the link stays: the file it points to is replaced.
    const QFileInfo info(FinalLinkTarget(fileName));
    if (fileName.isEmpty() || info.isDir())
        throw EVdkFileError(QStringLiteral("Cannot write %1: not a file name").arg(fileName));
    const QString folder = info.absolutePath();
    QByteArray temp = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    const int fd = ::mkstemp(temp.data());  // created 0600
    if (fd < 0)
        throw EVdkFileError(QStringLiteral("Cannot write %1: %2").arg(fileName, ErrnoText(errno)));
    int error = 0;
    if (!WriteAll(fd, bytes.constData(), bytes.size()) || ::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.constData());
        throw EVdkFileError(QStringLiteral("Cannot write %1: %2").arg(fileName, ErrnoText(error)));
    }
    // The rename itself reaches the disk only with the folder.
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

// ---- Checksums

void UpdateCRC32(const void* data, qsizetype length, quint32& crc)
{
    // zlib inverts the register before and after; the register itself is wanted here.
    const auto* bytes = static_cast<const Bytef*>(data);
    quint32 value = ~crc;
    while (length > 0) {
        const uInt chunk = uInt(std::min<qsizetype>(length, 1 << 30));
        value = quint32(crc32(value, bytes, chunk));
        bytes += chunk;
        length -= chunk;
    }
    crc = ~value;
}

quint32 CRC32OfText(const QString& text)
{
    // The table must be the standard one: its own CRC-32 is 6FCF9E13.
    static const quint32 tableCrc = [] {
        const z_crc_t* table = get_crc_table();
        QByteArray bytes;
        for (int i = 0; i < 256; ++i)
            for (int b = 0; b < 4; ++b)
                bytes.append(char((quint32(table[i]) >> (8 * b)) & 0xFF));
        return quint32(crc32(0L, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
    }();
    if (tableCrc != 0x6FCF9E13u) {
        qWarning("CRC32 Table CRC32 is %08X, expecting $6FCF9E13", tableCrc);
        return 0;
    }
    if (text.isEmpty())
        return 0;
    const QByteArray bytes = TextToUtf16LE(text);
    quint32 crc = 0xFFFFFFFFu;
    UpdateCRC32(bytes.constData(), bytes.size(), crc);
    return ~crc;
}

quint32 CRC32OfFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    quint32 crc = 0xFFFFFFFFu;
    qint64 total = 0;
    char buffer[65536];
    qint64 n;
    while ((n = file.read(buffer, sizeof buffer)) > 0) {
        UpdateCRC32(buffer, n, crc);
        total += n;
    }
    return n < 0 || total == 0 ? 0 : ~crc;
}

// ---- Versions

int ProgramVersion()
{
    return StrToVersion(3, ProgramVersionStr());
}

QString ProgramVersionStr()
{
    return QStringLiteral(VDK_PROGRAM_VERSION);
}

QString VersionToStr(int version)
{
    if (version <= 0)
        return QString();
    const int major = version / 1000000;
    const int minor = version / 1000 % 1000;
    const int build = version % 1000;
    if (major > 0)
        return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(build);
    if (minor > 0)
        return QStringLiteral("%1.%2").arg(minor).arg(build);
    return QString::number(build);
}

int StrToVersion(int groupDigits, const QString& text)
{
    QString s = text;
    qsizetype dot;
    while ((dot = s.lastIndexOf(QLatin1Char('.'))) >= 0) {
        QString tail = s.mid(dot + 1);
        if (groupDigits > 0)
            while (tail.size() % groupDigits != 0)
                tail.prepend(QLatin1Char('0'));
        s = s.left(dot) + tail;
    }
    bool ok = false;
    const int value = s.toInt(&ok, 10);
    return ok ? value : 0;
}

QString GetFileVersionStr(const QString& fileName)
{
    const QString file = QFileInfo(fileName).canonicalFilePath();
    if (!file.isEmpty() && file == QFileInfo(ProgramFile()).canonicalFilePath())
        return ProgramVersionStr();
    return QStringLiteral("0.0.0");
}

QString GetFileDescription(const QString& fileName)
{
    Q_UNUSED(fileName);
    return QString();
}

QString GetProgramDisplayName(const QString& fileName)
{
    const QString description = GetFileDescription(fileName);
    if (!description.isEmpty())
        return description;
    QString name = QFileInfo(fileName).completeBaseName().toLower();
    if (!name.isEmpty() && name != name.toUpper())
        name[0] = name[0].toUpper();
    return name;
}

QString GetDownloadPageURL(int langId)
{
    static const QString host = QStringLiteral("https://www.vondraskellin.com");
    return host + (langId == 7 ? QStringLiteral("/de/download.htm") : QStringLiteral("/download.htm"));
}

// ---- Files and paths

qint64 FileSizeByName(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.exists() ? info.size() : 0;
}

TDateTime GetFileTimeLocal(const QString& fileName, int which)
{
    return FileTime(fileName, which, false);
}

TDateTime GetFileTimeUTC(const QString& fileName, int which)
{
    return FileTime(fileName, which, true);
}

QString LongPathName(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return QString();
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool IsZipFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EVdkFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    return file.read(2) == "PK";
}

void SaveTextFile(const QString& text, const QString& fileName)
{
    SaveFileAtomic(fileName, (text + QStringLiteral("\r\n")).toUtf8());
}

bool IsFolderFreeOfExt(const QString& folder, const QString& ext)
{
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return true;
    const QDir::Filters filters = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    // On Windows "*.*" also matches names without a dot; "*" asks for any entry.
    const QStringList patterns = ext == QLatin1String("*") ? QStringList() : QStringList{QStringLiteral("*.") + ext};
    dir.setNameFilters(patterns);
    dir.setFilter(filters);
    return dir.entryList().isEmpty();
}

bool DeleteFolderTree(const QString& folder)
{
    QString path = folder;
    while (path.size() > 1 && IsSeparator(path.back()))
        path.chop(1);
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QFileInfo info(path);
    if (info.isSymLink())
        return QFile::remove(path);
    if (!info.isDir())
        return false;
    const QString target = info.canonicalFilePath();
    // Computed paths reach this function: a missing or wrong part must not turn
    // it onto the home folder, the root or the program's system folders.
    if (target.count(QLatin1Char('/')) < 2)
        return false;
    const TProgramFolders& f = ProgramFolders();
    QStringList guarded = {QDir::homePath(), f.CommonAppDataFolder, f.UserAppDataFolder, f.CommonDataFolder,
                           f.UserDataFolder, f.CommonStartupFolder, f.UserStartupFolder, f.DesktopFolder,
                           f.DocumentsDataFolder, f.TempFolder, QFileInfo(ProgramFile()).absolutePath()};
    for (const QString& g : guarded) {
        if (g.isEmpty())
            continue;
        QString guard = QFileInfo(g).canonicalFilePath();
        if (guard.isEmpty())
            guard = QDir::cleanPath(g);
        if (guard == target || guard.startsWith(target + QLatin1Char('/')))
            return false;
    }
    return QDir(path).removeRecursively();
}

QString StripTwoPathLevels(const QString& path)
{
    const qsizetype first = IsDrivePath(path) ? 2 : 0;
    qsizetype end = path.size() - 1;
    if (end >= 0 && IsSeparator(path[end]))
        --end;
    int found = 0;
    for (qsizetype i = end; i >= first; --i) {
        if (IsSeparator(path[i]) && ++found == 2)
            return i == 0 ? path.left(1) : path.left(i);
    }
    return QString();
}

bool IsOnExeDrive(const QString& path)
{
    if (path.isEmpty() || IsDrivePath(path))
        return false;
    const QString existing = ExistingPathOf(path);
    struct stat own, other;
    return !existing.isEmpty() && ::stat(QFile::encodeName(ProgramFile()).constData(), &own) == 0
           && ::stat(QFile::encodeName(existing).constData(), &other) == 0 && own.st_dev == other.st_dev;
}

bool IsNetworkPath(const QString& path)
{
    if (path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//"))
        || path.contains(QLatin1String("://")))
        return true;
    if (path.isEmpty() || IsDrivePath(path))
        return false;  // Linux has no drive letters: a drive that is not found
    const QString existing = ExistingPathOf(path);
    struct statfs fs;
    if (existing.isEmpty() || ::statfs(QFile::encodeName(existing).constData(), &fs) != 0)
        return false;
    switch (quint32(fs.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x5346414F:  // AFS
    case 0x73757245:  // Coda
    case 0x01021997:  // 9P
    case 0x00C36400:  // Ceph
    case 0x65735546:  // FUSE (sshfs and the cloud mounts among others)
    case 0x01021994:  // tmpfs: a RAM disk
    case 0x858458F6:  // ramfs
        return true;
    default:
        return false;
    }
}

bool HasThreeCharExt(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return fileName.size() >= 5 && dot >= 0 && fileName.size() - dot - 1 == 3;
}

bool LooksLikePath(const QString& text)
{
    return text.contains(QLatin1Char('/')) || IsDrivePath(text);
}

bool IsIPAddress(const QString& text)
{
    if (text.size() < 7)
        return false;
    int dots = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('.')) {
            if (i == 0 || i == text.size() - 1 || !text[i + 1].isDigit())
                return false;
            ++dots;
        } else if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return dots == 3;
}

QString MakeValidFileName(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char(':') || c == QLatin1Char('|'))
            result += QLatin1Char('-');
        else if (c == QLatin1Char('\\') || c == QLatin1Char('/'))
            result += QLatin1Char('_');
        else if (c != QLatin1Char('?') && c != QLatin1Char('*') && c != QLatin1Char('"'))
            result += c;
    }
    return result;
}

bool CreateShellLink(const QString& target, const QString& arguments, const QString& linkFile)
{
    if (target.isEmpty() || linkFile.isEmpty())
        return false;
    QString exec = QuoteExecArgument(target);
    if (!arguments.isEmpty()) {
        QString args = arguments;
        exec += QLatin1Char(' ') + args.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                                       .replace(QLatin1Char('%'), QStringLiteral("%%"))
                                       .replace(QLatin1Char('\n'), QLatin1Char(' '))
                                       .replace(QLatin1Char('\r'), QLatin1Char(' '));
    }
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n")
                              .arg(QFileInfo(target).completeBaseName().remove(QLatin1Char('\n')), exec);
    try {
        SaveFileAtomic(linkFile, entry.toUtf8(), 0644);
        return true;
    } catch (const EVdkFileError&) {
        return false;
    }
}

bool PointInControl(const QWidget* control, QPoint point, bool onlyDisabled)
{
    if (!control || (onlyDisabled && control->isEnabled()))
        return false;
    return control->geometry().contains(point);
}

int PercentOf(qint64 part, qint64 total)
{
    if (total <= 0)
        return 0;
    return int(std::clamp<qint64>(part * 100 / total, 0, 100));
}

int SplitWords(const QString& text, TWordsAr& words, const QString& separators)
{
    words.clear();
    qsizetype end = text.size();
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (separators.contains(text[i])) {
            if (end - i - 1 > 0)
                words.append(text.mid(i + 1, end - i - 1));
            end = i;
        }
    }
    if (end > 0)
        words.append(text.left(end));
    return int(words.size());
}

// ---- Environment and other programs' settings

QString GetEnvVar(const QString& name)
{
    if (name.isEmpty())
        return QString();
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

QString ExpandEnvVars(const QString& text)
{
    QString result;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('%'), i);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0) {
            result += text.mid(i);
            break;
        }
        const QString name = text.mid(open + 1, close - open - 1);
        if (!name.isEmpty() && qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
            result += text.mid(i, open - i) + GetEnvVar(name);
            i = close + 1;
        } else {
            // Not a variable: keep the first "%" and look again from the second.
            result += text.mid(i, close - i);
            i = close;
        }
    }
    return result;
}

bool GetBalloonTipsEnabled()
{
    return true;
}

bool SetBalloonTipsEnabled(bool value)
{
    Q_UNUSED(value);
    return false;
}

int GetWordVersion()
{
    return 0;
}

int GetOutlookVersion()
{
    return 0;
}

bool IsWordVersionAtLeast(int major)
{
    return GetWordVersion() >= major;
}

bool IsOutlookInstalled()
{
    return GetOutlookVersion() > 0;
}

QString GetAutoHotkeyScript()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString script = documents + QStringLiteral("/autohotkey.ahk");
    return !documents.isEmpty() && QFileInfo::exists(script) ? script : QString();
}

QString GetDirectAccessDataPath()
{
    return QString();
}

QString GetGhostTyperFiles(bool firstOnly)
{
    Q_UNUSED(firstOnly);
    return QString();
}

QString GetSkyDriveFolder()
{
    return QString();
}

QString GetGoogleDriveFolder()
{
    return QString();
}

QString GetDropboxFolder()
{
    const QString settings = QDir::homePath() + QStringLiteral("/.dropbox");
    QFile info(settings + QStringLiteral("/info.json"));
    if (info.open(QIODevice::ReadOnly)) {
        const QJsonObject root = QJsonDocument::fromJson(info.read(1 << 20)).object();
        for (const char* kind : {"personal", "business"}) {
            const QString path = root.value(QLatin1String(kind)).toObject().value(QLatin1String("path")).toString();
            if (!path.isEmpty())
                return path;
        }
    }
    // Older clients: the second line of host.db is the folder in Base64.
    QFile host(settings + QStringLiteral("/host.db"));
    if (!host.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    host.readLine(1 << 16);
    const QByteArray second = host.readLine(1 << 16).trimmed();
    return second.isEmpty() ? QString() : QString::fromUtf8(QByteArray::fromBase64(second));
}

// ---- Accounts and machine identity

QString GetWorkgroupName()
{
    const QString workgroup = ReadFirstSettingOf(QStringLiteral("/etc/samba/smb.conf"), QStringLiteral("workgroup"));
    return !workgroup.isEmpty() ? workgroup : QHostInfo::localDomainName();
}

QString GetDomainControllerName()
{
    return QString();
}

QString GetGroupNames()
{
    QMutexLocker lock(&gAccountsLock);
    QStringList names;
    ::setgrent();
    while (const struct group* g = ::getgrent())
        names.append(QString::fromLocal8Bit(g->gr_name));
    ::endgrent();
    return names.join(QLatin1Char(','));
}

QString GetUserNames()
{
    QMutexLocker lock(&gAccountsLock);
    QStringList names;
    ::setpwent();
    while (const struct passwd* p = ::getpwent())
        if (p->pw_uid >= 1000 && p->pw_uid < 65534)
            names.append(QString::fromLocal8Bit(p->pw_name));
    ::endpwent();
    return names.join(QLatin1Char(','));
}

QString GetDomainNames()
{
    return GetWorkgroupName();
}

QString GetServerNames()
{
    return QString();
}

QString GetUserGroups()
{
    struct passwd pw;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) != 0 || !found)
        return QString();
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count), gid_t(0));
    if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) {
        groups.resize(size_t(count));
        if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0)
            return QString();
    }
    QStringList names;
    std::vector<char> groupBuffer(65536);
    for (int i = 0; i < count; ++i) {
        struct group gr;
        struct group* g = nullptr;
        if (::getgrgid_r(groups[size_t(i)], &gr, groupBuffer.data(), groupBuffer.size(), &g) == 0 && g)
            names.append(QString::fromLocal8Bit(g->gr_name));
    }
    if (names == QStringList{QStringLiteral("None")})
        names.clear();
    return names.join(QLatin1Char(','));
}

QString GetCurrentUserName()
{
    struct passwd pw;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    QString name;
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found)
        name = QString::fromLocal8Bit(pw.pw_name);
    else
        name = qEnvironmentVariable("USER");
    return name.left(256);
}

QString GetComputerNameStr()
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        return QString();
    QString name = QString::fromLocal8Bit(host);
    name = name.left(name.indexOf(QLatin1Char('.')) >= 0 ? name.indexOf(QLatin1Char('.')) : name.size());
    return name.left(15);
}

QString GetSeatName()
{
    // SSH_CONNECTION is "client-address client-port server-address server-port".
    const QString ssh = qEnvironmentVariable("SSH_CONNECTION").trimmed();
    if (!ssh.isEmpty())
        return ssh.section(QLatin1Char(' '), 0, 0) + QStringLiteral("_TS");
    return GetComputerNameStr();
}

QString GetVolumeSerialStr(const QString& path)
{
    const QString where = path.size() <= 2 ? ProgramFile() : ExistingPathOf(path);
    struct statfs fs;
    if (where.isEmpty() || ::statfs(QFile::encodeName(where).constData(), &fs) != 0)
        return QString();
    int halves[2];
    static_assert(sizeof halves == sizeof fs.f_fsid);
    std::memcpy(halves, &fs.f_fsid, sizeof halves);
    quint32 id = quint32(halves[0]) ^ quint32(halves[1]);
    if (id == 0)
        id = quint32(quint64(fs.f_blocks) * quint64(fs.f_frsize) / (1024 * 1024));
    return QStringLiteral("%1").arg(id, 8, 16, QLatin1Char('0')).toUpper();
}

QString GetUserDN()
{
    throw EVdkError(QStringLiteral("No directory service is available on this computer"));
}

QString GetLDAPUserAttribute(const QString& attribute, const QString& dn)
{
    Q_UNUSED(attribute);
    Q_UNUSED(dn);
    throw EVdkError(QStringLiteral("No directory service is available on this computer"));
}

} // namespace vdk
