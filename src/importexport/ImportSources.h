// Where the import wizard finds the phrase collections of other programs. The
// Windows expanders live in Wine prefixes here: their files sit in the user
// profiles under drive_c, their registry entries in the prefix's user.reg and
// system.reg. The expanders written for this system keep their phrases in
// their own configuration folders.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// What was found on this computer.
struct TImportSources {
    bool WordOK = false;       // a word processor whose lists can be read
    QString WordTemplate;      // the word processor's normal template, whose AutoText is read
    QString AHKPath;           // the AutoHotkey script
    QString GTXPath;           // GhostTyper files, several joined by "|"
    QString DAPath;            // the Direct Access data file
    QString EspansoPath;       // espanso match files, several joined by "|"
    QString AutoKeyPath;       // AutoKey phrase folders, several joined by "|"
    bool MailProgram = false;  // a mail program whose sent mail can be learned from
};

// Where the sources are looked for; tests give their own.
class IImportSourceFinder {
public:
    virtual ~IImportSourceFinder() = default;
    virtual TImportSources Find() = 0;
};

// The values of a Wine registry file (user.reg, system.reg) under the keys
// asked for: key and value names compared without case, "@" the default
// value. Keys are written as in the file's section heads, relative to its
// hive ("Software\\AutoHotkey").
using TWineRegistryValues = QHash<QString, QHash<QString, QString>>;
TWineRegistryValues ReadWineRegistry(const QByteArray& bytes, const QStringList& keys);
QString WineRegistryValue(const TWineRegistryValues& values, const QString& key, const QString& name);

// A Windows path ("C:\users\ann\a.gtx") inside a prefix, its names matched
// without case as Windows does; empty when it names nothing there.
QString WinePathToLocal(const QString& prefix, const QString& windowsPath);

// Looks in the user's home: the Wine prefixes (WINEPREFIX, ~/.wine, the
// prefixes of winetricks, Bottles, Lutris and PlayOnLinux), espanso's match
// files and AutoKey's phrase folders.
class THomeSourceFinder : public IImportSourceFinder {
public:
    // Empty arguments: the process's home, WINEPREFIX and XDG_CONFIG_HOME.
    explicit THomeSourceFinder(const QString& home = {}, const QString& winePrefix = {},
                               const QString& configHome = {});
    TImportSources Find() override;
    // The prefixes looked in, each a folder holding drive_c.
    QStringList WinePrefixes() const;

private:
    QString fHome;
    QString fWinePrefix;
    QString fConfigHome;
};
