#include "importexport/ImportSources.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// A registry file of a large prefix holds megabytes; anything beyond this is no registry.
constexpr qint64 kMaxRegistryBytes = qint64(64) << 20;

// A quoted string of a registry file from its opening quote; Pos ends after the closing one.
QString RegistryString(const QString& line, qsizetype& pos)
{
    QString out;
    ++pos;
    while (pos < line.size() && line.at(pos) != QLatin1Char('"')) {
        QChar c = line.at(pos++);
        if (c == QLatin1Char('\\') && pos < line.size()) {
            const QChar e = line.at(pos++);
            if (e == QLatin1Char('n'))
                c = QLatin1Char('\n');
            else if (e == QLatin1Char('r'))
                c = QLatin1Char('\r');
            else if (e == QLatin1Char('t'))
                c = QLatin1Char('\t');
            else if (e == QLatin1Char('0'))
                c = QChar(0);
            else if (e == QLatin1Char('x')) {
                // Up to four hex digits: a character outside ASCII.
                qsizetype end = pos;
                while (end < line.size() && end - pos < 4 && isxdigit(line.at(end).toLatin1()))
                    ++end;
                c = QChar(char16_t(line.mid(pos, end - pos).toUShort(nullptr, 16)));
                pos = end;
            } else
                c = e;
        }
        out += c;
    }
    ++pos;
    return out;
}

QString KeyOf(const QString& key)
{
    QString k = key.toLower();
    k.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    return k;
}

// The entry of Folder named Name in any case; empty when there is none.
QString EntryNoCase(const QString& folder, const QString& name)
{
    if (QFileInfo::exists(folder + QLatin1Char('/') + name))
        return folder + QLatin1Char('/') + name;
    const QDir dir(folder);
    for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return {};
}

QString ExistingFile(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile() ? QFileInfo(path).absoluteFilePath() : QString();
}

TWineRegistryValues ReadRegistryFile(const QString& fileName, const QStringList& keys)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxRegistryBytes)
        return {};
    return ReadWineRegistry(file.readAll(), keys);
}

// The user profiles of a prefix, the one named as the user first.
QStringList Profiles(const QString& prefix)
{
    const QDir users(prefix + QStringLiteral("/drive_c/users"));
    QStringList out;
    const QString me = qEnvironmentVariable("USER");
    for (const QString& user : users.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (user.compare(QLatin1String("Public"), Qt::CaseInsensitive) == 0)
            continue;
        if (user == me)
            out.prepend(users.filePath(user));
        else
            out.append(users.filePath(user));
    }
    return out;
}

// Older Wine names the profile's folders as Windows XP did.
QStringList ProfileFolders(const QString& profile, std::initializer_list<const char*> names)
{
    QStringList out;
    for (const char* name : names)
        if (QFileInfo(profile + QLatin1Char('/') + QLatin1String(name)).isDir())
            out << profile + QLatin1Char('/') + QLatin1String(name);
    return out;
}

QStringList Documents(const QString& profile)
{
    return ProfileFolders(profile, {"Documents", "My Documents"});
}

QStringList RoamingData(const QString& profile)
{
    return ProfileFolders(profile, {"AppData/Roaming", "Application Data"});
}

// Files of Folder whose names end in one of the extensions (lower case, with dots), sorted.
QStringList FilesWithExtensions(const QString& folder, const QStringList& extensions)
{
    QStringList out;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        for (const QString& ext : extensions)
            if (name.endsWith(ext, Qt::CaseInsensitive))
                out << dir.filePath(name);
    return out;
}

void AddUnique(QStringList& list, const QString& path)
{
    if (!path.isEmpty() && !list.contains(path))
        list << path;
}

} // namespace

TWineRegistryValues ReadWineRegistry(const QByteArray& bytes, const QStringList& keys)
{
    QSet<QString> wanted;
    for (const QString& key : keys)
        wanted.insert(KeyOf(key));
    TWineRegistryValues values;
    QHash<QString, QString>* section = nullptr;
    // A prefix's system.reg holds megabytes: only the lines of the keys asked
    // for are decoded (the files write everything beyond ASCII as escapes).
    for (qsizetype from = 0; from < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', from);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView raw = QByteArrayView(bytes).sliced(from, end - from).trimmed();
        from = end + 1;
        if (raw.startsWith('[')) {
            const qsizetype close = raw.lastIndexOf(']');
            const QString key = KeyOf(QString::fromUtf8(raw.sliced(1, close > 0 ? close - 1 : raw.size() - 1)));
            section = wanted.contains(key) ? &values[key] : nullptr;
            continue;
        }
        if (!section)
            continue;
        const QString line = QString::fromUtf8(raw);
        if (line.isEmpty())
            continue;
        qsizetype pos = 0;
        QString name;
        if (line.startsWith(QLatin1Char('@'))) {
            name = QStringLiteral("@");
            pos = 1;
        }
        else if (line.startsWith(QLatin1Char('"')))
            name = RegistryString(line, pos);
        else
            continue;
        if (pos >= line.size() || line.at(pos) != QLatin1Char('='))
            continue;
        ++pos;
        // Strings plain or as an expandable string; other kinds are no path.
        if (QStringView(line).mid(pos).startsWith(QLatin1String("str(2):")))
            pos += 7;
        if (pos < line.size() && line.at(pos) == QLatin1Char('"'))
            section->insert(name.toLower(), RegistryString(line, pos));
    }
    return values;
}

QString WineRegistryValue(const TWineRegistryValues& values, const QString& key, const QString& name)
{
    return values.value(KeyOf(key)).value(name.toLower());
}

QString WinePathToLocal(const QString& prefix, const QString& windowsPath)
{
    QString path = windowsPath.trimmed();
    if (path.size() < 3 || path.at(1) != QLatin1Char(':') || !path.at(0).isLetter())
        return {};
    const QString drive = path.left(2).toLower();
    QString folder = prefix + QStringLiteral("/dosdevices/") + drive;
    if (!QFileInfo(folder).isDir()) {
        if (drive != u"c:")
            return {};
        folder = prefix + QStringLiteral("/drive_c");
    }
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QString& part : path.mid(2).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == u"..")
            return {};
        folder = EntryNoCase(folder, part);
        if (folder.isEmpty())
            return {};
    }
    return folder;
}

THomeSourceFinder::THomeSourceFinder(const QString& home, const QString& winePrefix, const QString& configHome)
    : fHome(home.isEmpty() ? QDir::homePath() : home)
    , fWinePrefix(home.isEmpty() && winePrefix.isEmpty() ? qEnvironmentVariable("WINEPREFIX") : winePrefix)
    , fConfigHome(!configHome.isEmpty()                                   ? configHome
                  : home.isEmpty() && qEnvironmentVariableIsSet("XDG_CONFIG_HOME") ? qEnvironmentVariable("XDG_CONFIG_HOME")
                                                                           : fHome + QStringLiteral("/.config"))
{
}

QStringList THomeSourceFinder::WinePrefixes() const
{
    QStringList candidates;
    if (!fWinePrefix.isEmpty())
        candidates << fWinePrefix;
    candidates << fHome + QStringLiteral("/.wine");
    // One level below each of these folders: a prefix per program or bottle.
    static const char* const collections[] = {
        ".local/share/wineprefixes",                          // winetricks
        ".local/share/bottles/bottles",                       // Bottles
        ".var/app/com.usebottles.bottles/data/bottles/bottles", // Bottles from Flathub
        "Games",                                              // Lutris
        ".PlayOnLinux/wineprefix",                            // PlayOnLinux
    };
    for (const char* collection : collections) {
        const QDir dir(fHome + QLatin1Char('/') + QLatin1String(collection));
        for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            candidates << dir.filePath(name);
    }
    QStringList prefixes;
    for (const QString& candidate : std::as_const(candidates)) {
        const QString canonical = QFileInfo(candidate).canonicalFilePath();
        if (!canonical.isEmpty() && QFileInfo(canonical + QStringLiteral("/drive_c")).isDir()
            && !prefixes.contains(canonical))
            prefixes << canonical;
    }
    return prefixes;
}

TImportSources THomeSourceFinder::Find()
{
    TImportSources found;
    QStringList ghostTyper;
    // 32-bit programs in a 64-bit prefix write the machine's keys under Wow6432Node.
    const auto machineKeys = [](const char* key) {
        return QStringList{QStringLiteral("Software\\\\") + QLatin1String(key),
                           QStringLiteral("Software\\\\Wow6432Node\\\\") + QLatin1String(key)};
    };
    for (const QString& prefix : WinePrefixes()) {
        const TWineRegistryValues user = ReadRegistryFile(
            prefix + QStringLiteral("/user.reg"),
            {QStringLiteral("Software\\\\GhostTyperXML\\\\MRU"), QStringLiteral("Software\\\\Nagarsoft\\\\Direct Access")});
        const TWineRegistryValues machine = ReadRegistryFile(
            prefix + QStringLiteral("/system.reg"),
            machineKeys("AutoHotkey") + machineKeys("Nagarsoft\\\\Direct Access"));
        const auto machineValue = [&](const char* key, const char* name) {
            for (const QString& k : machineKeys(key))
                if (const QString v = WineRegistryValue(machine, k, QLatin1String(name)); !v.isEmpty())
                    return v;
            return QString();
        };
        const QStringList profiles = Profiles(prefix);

        // AutoHotkey: the script in the user's documents, else beside the program.
        for (const QString& profile : profiles)
            for (const QString& documents : Documents(profile))
                if (found.AHKPath.isEmpty())
                    found.AHKPath = ExistingFile(EntryNoCase(documents, QStringLiteral("AutoHotkey.ahk")));
        if (found.AHKPath.isEmpty())
            if (const QString dir = WinePathToLocal(prefix, machineValue("AutoHotkey", "InstallDir")); !dir.isEmpty())
                found.AHKPath = ExistingFile(EntryNoCase(dir, QStringLiteral("AutoHotkey.ahk")));

        // GhostTyper: its recent-file list, else the collections kept in the documents.
        QStringList listed;
        for (int i = 0;; ++i) {
            const QString value =
                WineRegistryValue(user, QStringLiteral("Software\\\\GhostTyperXML\\\\MRU"), QStringLiteral("MRU%1").arg(i));
            if (value.isEmpty())
                break;
            AddUnique(listed, ExistingFile(WinePathToLocal(prefix, value)));
        }
        if (listed.isEmpty())
            for (const QString& profile : profiles)
                for (const QString& documents : Documents(profile))
                    for (const QString& file : FilesWithExtensions(documents, {QStringLiteral(".gtx")}))
                        AddUnique(listed, file);
        for (const QString& file : std::as_const(listed))
            AddUnique(ghostTyper, file);

        // Direct Access: the data file the registry names, else the one in its folder of the profile.
        if (found.DAPath.isEmpty()) {
            QString data = WineRegistryValue(user, QStringLiteral("Software\\\\Nagarsoft\\\\Direct Access"), QStringLiteral("Data"));
            if (data.isEmpty())
                data = machineValue("Nagarsoft\\\\Direct Access", "Data");
            found.DAPath = ExistingFile(WinePathToLocal(prefix, data));
        }
        if (found.DAPath.isEmpty())
            for (const QString& profile : profiles)
                for (const QString& roaming : RoamingData(profile))
                    if (found.DAPath.isEmpty())
                        found.DAPath = FilesWithExtensions(roaming + QStringLiteral("/Nagarsoft/Direct Access"),
                                                           {QStringLiteral(".da"), QStringLiteral(".dat")})
                                           .value(0);

        // The word processor: its normal template, whose AutoText this program
        // reads. Older versions keep it as Normal.dot, in the binary format
        // this program does not read: such a template is not offered.
        for (const QString& profile : profiles)
            for (const QString& roaming : RoamingData(profile))
                if (found.WordTemplate.isEmpty())
                    found.WordTemplate = ExistingFile(EntryNoCase(roaming + QStringLiteral("/Microsoft/Templates"),
                                                                  QStringLiteral("Normal.dotm")));
    }
    found.WordOK = !found.WordTemplate.isEmpty();
    found.GTXPath = ghostTyper.isEmpty() ? QString() : ghostTyper.join(QLatin1Char('|')) + QLatin1Char('|');

    // espanso: every match file, packages included, else the older single file.
    // Those starting with "_" espanso loads only where another file imports
    // them: reading each once, none is lost and none comes twice.
    QStringList espanso;
    const QString espansoHome = fConfigHome + QStringLiteral("/espanso");
    QDirIterator matches(espansoHome + QStringLiteral("/match"), QDir::Files, QDirIterator::Subdirectories);
    while (matches.hasNext()) {
        const QFileInfo file(matches.next());
        if (file.suffix().compare(QLatin1String("yml"), Qt::CaseInsensitive) == 0
            || file.suffix().compare(QLatin1String("yaml"), Qt::CaseInsensitive) == 0)
            espanso << file.absoluteFilePath();
    }
    std::sort(espanso.begin(), espanso.end());
    if (espanso.isEmpty())
        AddUnique(espanso, ExistingFile(espansoHome + QStringLiteral("/default.yml")));
    found.EspansoPath = espanso.join(QLatin1Char('|'));

    // AutoKey: each top folder of its data folder holds phrases (and scripts).
    QStringList autoKey;
    const QDir data(fConfigHome + QStringLiteral("/autokey/data"));
    for (const QString& name : data.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        autoKey << data.filePath(name);
    found.AutoKeyPath = autoKey.join(QLatin1Char('|'));
    return found;
}
