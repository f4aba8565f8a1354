// Where the import wizard finds other programs' phrases in a user's home:
// inside Wine prefixes by their profile folders and registry files, and in
// the configuration folders of espanso and AutoKey.
#include "importexport/ImportSources.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

void Put(const vdktest::TempDir& dir, const QString& name, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(dir.file(name)).absolutePath());
    dir.write(name, bytes);
}

std::string S(const QString& s)
{
    return s.toStdString();
}

} // namespace

TEST(ImportSources, WineRegistryValuesAndPaths)
{
    const QByteArray reg = "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21\n\n"
                           "[Software\\\\GhostTyperXML\\\\MRU] 1700000000\n#time=1d9\n"
                           "\"MRU0\"=\"C:\\\\users\\\\ann\\\\Documents\\\\caf\\xe9.gtx\"\n"
                           "\"mru1\"=str(2):\"D:\\\\lists\\\\b.gtx\"\n\"Size\"=dword:00000002\n"
                           "\"Q\"=\"say \\\"hi\\\"\"\n@=\"default\"\n\n"
                           "[Software\\\\Other] 1\n\"MRU0\"=\"elsewhere\"\n";
    const TWineRegistryValues values = ReadWineRegistry(reg, {QStringLiteral("software\\\\ghosttyperxml\\\\mru")});
    const QString key = QStringLiteral("Software\\\\GhostTyperXML\\\\MRU");
    EXPECT_EQ(S(WineRegistryValue(values, key, QStringLiteral("MRU0"))), "C:\\users\\ann\\Documents\\caf\xc3\xa9.gtx");
    EXPECT_EQ(S(WineRegistryValue(values, key, QStringLiteral("MRU1"))), "D:\\lists\\b.gtx");
    EXPECT_EQ(S(WineRegistryValue(values, key, QStringLiteral("Q"))), "say \"hi\"");
    EXPECT_EQ(S(WineRegistryValue(values, key, QStringLiteral("@"))), "default");
    EXPECT_TRUE(WineRegistryValue(values, key, QStringLiteral("Size")).isEmpty());
    EXPECT_TRUE(WineRegistryValue(values, QStringLiteral("Software\\\\Other"), QStringLiteral("MRU0")).isEmpty());

    vdktest::TempDir dir;
    const QString prefix = dir.file(QStringLiteral("wine"));
    Put(dir, QStringLiteral("wine/drive_c/users/ann/Documents/List.gtx"));
    Put(dir, QStringLiteral("lists/b.gtx"));
    QDir().mkpath(prefix + QStringLiteral("/dosdevices"));
    QFile::link(dir.file(QStringLiteral("lists")), prefix + QStringLiteral("/dosdevices/d:"));
    struct TRow {
        const char* windows;
        const char* local; // below the temporary folder; "" for none
    };
    const TRow rows[] = {
        {"C:\\users\\ann\\Documents\\List.gtx", "wine/drive_c/users/ann/Documents/List.gtx"},
        {"c:\\USERS\\Ann\\documents\\list.GTX", "wine/drive_c/users/ann/Documents/List.gtx"}, // names in any case
        {"D:\\b.gtx", "wine/dosdevices/d:/b.gtx"},
        {"C:\\users\\ann\\..\\..\\..\\lists\\b.gtx", ""}, // no way out of the drive
        {"E:\\b.gtx", ""},
        {"relative\\b.gtx", ""},
    };
    for (const TRow& row : rows) {
        const QString local = WinePathToLocal(prefix, QString::fromUtf8(row.windows));
        EXPECT_EQ(S(local), *row.local ? S(dir.file(QLatin1String(row.local))) : std::string()) << row.windows;
    }
}

TEST(ImportSources, EverySourceIsFoundInAHome)
{
    vdktest::TempDir dir;
    const QString home = dir.path();
    THomeSourceFinder finder(home);
    // Nothing there: nothing found.
    const TImportSources none = finder.Find();
    EXPECT_FALSE(none.WordOK);
    EXPECT_TRUE(none.AHKPath.isEmpty() && none.GTXPath.isEmpty() && none.DAPath.isEmpty()
                && none.EspansoPath.isEmpty() && none.AutoKeyPath.isEmpty());

    // ~/.wine: the word processor's template, GhostTyper's recent list (one
    // entry gone), Direct Access by its registry value, AutoHotkey installed
    // as a 32-bit program with its script beside it.
    Put(dir, QStringLiteral(".wine/drive_c/users/ann/AppData/Roaming/Microsoft/Templates/Normal.dotm"));
    Put(dir, QStringLiteral(".wine/drive_c/users/ann/Documents/a.gtx"));
    Put(dir, QStringLiteral(".wine/drive_c/users/ann/Documents/b.gtx"));
    Put(dir, QStringLiteral(".wine/drive_c/users/ann/Documents/phrases.da"));
    Put(dir, QStringLiteral(".wine/drive_c/Program Files (x86)/AutoHotkey/AutoHotkey.ahk"));
    Put(dir, QStringLiteral(".wine/user.reg"),
        "WINE REGISTRY Version 2\n[Software\\\\GhostTyperXML\\\\MRU] 1\n"
        "\"MRU0\"=\"C:\\\\users\\\\ann\\\\Documents\\\\b.gtx\"\n\"MRU1\"=\"C:\\\\gone.gtx\"\n"
        "\"MRU2\"=\"C:\\\\users\\\\ann\\\\Documents\\\\a.gtx\"\n"
        "[Software\\\\Nagarsoft\\\\Direct Access] 1\n\"Data\"=\"C:\\\\users\\\\ann\\\\Documents\\\\phrases.da\"\n");
    Put(dir, QStringLiteral(".wine/system.reg"),
        "WINE REGISTRY Version 2\n[Software\\\\Wow6432Node\\\\AutoHotkey] 1\n"
        "\"InstallDir\"=\"C:\\\\Program Files (x86)\\\\AutoHotkey\"\n");
    // A Bottles prefix with a script in the older profile layout: the first found counts.
    Put(dir, QStringLiteral(".local/share/bottles/bottles/Office/drive_c/users/bob/My Documents/autohotkey.ahk"));
    // espanso's match files, packages included; AutoKey's phrase folders.
    Put(dir, QStringLiteral(".config/espanso/match/base.yml"));
    Put(dir, QStringLiteral(".config/espanso/match/_shared.yaml"));
    Put(dir, QStringLiteral(".config/espanso/match/packages/emoji/package.yml"));
    Put(dir, QStringLiteral(".config/espanso/match/notes.txt"));
    Put(dir, QStringLiteral(".config/autokey/data/My Phrases/a.txt"));
    Put(dir, QStringLiteral(".config/autokey/data/Work/b.txt"));
    Put(dir, QStringLiteral(".config/autokey/autokey.json"));

    EXPECT_EQ(finder.WinePrefixes(),
              QStringList({QFileInfo(home + QStringLiteral("/.wine")).canonicalFilePath(),
                           QFileInfo(home + QStringLiteral("/.local/share/bottles/bottles/Office")).canonicalFilePath()}));
    const TImportSources found = finder.Find();
    const QString wine = QFileInfo(home + QStringLiteral("/.wine")).canonicalFilePath();
    const QString config = home + QStringLiteral("/.config");
    EXPECT_TRUE(found.WordOK);
    EXPECT_EQ(S(found.WordTemplate), S(wine + QStringLiteral("/drive_c/users/ann/AppData/Roaming/Microsoft/Templates/Normal.dotm")));
    EXPECT_EQ(S(found.AHKPath), S(wine + QStringLiteral("/drive_c/Program Files (x86)/AutoHotkey/AutoHotkey.ahk")));
    EXPECT_EQ(S(found.GTXPath), S(wine + QStringLiteral("/drive_c/users/ann/Documents/b.gtx|") + wine
                                  + QStringLiteral("/drive_c/users/ann/Documents/a.gtx|")));
    EXPECT_EQ(S(found.DAPath), S(wine + QStringLiteral("/drive_c/users/ann/Documents/phrases.da")));
    EXPECT_EQ(S(found.EspansoPath), S(QStringList({config + QStringLiteral("/espanso/match/_shared.yaml"),
                                                   config + QStringLiteral("/espanso/match/base.yml"),
                                                   config + QStringLiteral("/espanso/match/packages/emoji/package.yml")})
                                          .join(QLatin1Char('|'))));
    EXPECT_EQ(S(found.AutoKeyPath), S(config + QStringLiteral("/autokey/data/My Phrases|") + config
                                      + QStringLiteral("/autokey/data/Work")));

    // Without the registry entries: the script in the documents of the other
    // prefix, the GhostTyper files kept in the documents, the Direct Access
    // file in its folder of the profile.
    QFile::remove(home + QStringLiteral("/.wine/user.reg"));
    QFile::remove(home + QStringLiteral("/.wine/system.reg"));
    Put(dir, QStringLiteral(".wine/drive_c/users/ann/Application Data/Nagarsoft/Direct Access/old.dat"));
    QFile::remove(home + QStringLiteral("/.wine/drive_c/users/ann/Documents/phrases.da"));
    const TImportSources again = finder.Find();
    EXPECT_EQ(S(again.AHKPath), S(QFileInfo(home + QStringLiteral("/.local/share/bottles/bottles/Office")).canonicalFilePath()
                                  + QStringLiteral("/drive_c/users/bob/My Documents/autohotkey.ahk")));
    EXPECT_EQ(S(again.GTXPath), S(wine + QStringLiteral("/drive_c/users/ann/Documents/a.gtx|") + wine
                                  + QStringLiteral("/drive_c/users/ann/Documents/b.gtx|")));
    EXPECT_EQ(S(again.DAPath), S(wine + QStringLiteral("/drive_c/users/ann/Application Data/Nagarsoft/Direct Access/old.dat")));

    // An older word processor keeps its normal template as Normal.dot, in the
    // binary format this program does not read: it is never offered.
    const QString templates = QStringLiteral(".wine/drive_c/users/ann/AppData/Roaming/Microsoft/Templates/");
    Put(dir, templates + QStringLiteral("Normal.dot"));
    EXPECT_EQ(S(finder.Find().WordTemplate), S(wine + QLatin1Char('/') + templates.mid(6) + QStringLiteral("Normal.dotm")));
    QFile::remove(home + QLatin1Char('/') + templates + QStringLiteral("Normal.dotm"));
    EXPECT_TRUE(finder.Find().WordTemplate.isEmpty());
}
