// Reads and writes config.xml for the settings object: where the file is, how
// each key is encoded, what a bad value or a damaged or read-only file does.
// Loading never stops at a bad value and saving never writes defaults or an
// empty list of phrase files over what the user had.
#pragma once

#include "shell/Settings.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TXMLConfigFile;

// The file the configuration is read from: ConfigPath (-configfile=) when
// given, else the user's, else the common one, else the user's name (nothing
// exists yet). Makes no Qt object, so start-up's read-ahead worker may ask it.
QString ConfigLoadPath(const QString& configPath, const QString& userDataFolder, const QString& commonDataFolder);

class TConfigFile {
public:
    // Becomes the settings' save request unless one is set already.
    explicit TConfigFile(TVdkSettings& settings);
    ~TConfigFile();
    TConfigFile(const TConfigFile&) = delete;
    TConfigFile& operator=(const TConfigFile&) = delete;

    // Set at start-up (command line and data folders).
    QString ConfigPath;       // -configfile=
    QString UserDataFolder;   // read from first, always written to
    QString CommonDataFolder; // read when the user has no file; may be empty
    QString ProgramFolder;    // sound files are stored relative to it
    // Key of the values bound to this computer: by default the identifier of
    // the drive holding the program (see ComputerIdentifier).
    QString ComputerId;
    // While set nothing is written (the drive holding the program was removed).
    bool DriveRemoved = false;

    // Exactly Shift + Ctrl + Alt held at start: offer to reset the settings.
    // Unset: the keyboard state Qt reports.
    std::function<bool()> ResetKeysHeld;
    // The list of open phrase files ("Data"): once read, each listener gets it
    // in the order they were added (the phrase library opens the files, others
    // prepare for that or tidy up after it); asked of the provider when saving.
    // Without a provider the element read is written back as it was.
    void AddDataListener(std::function<void(const QString& xml)> listener);
    std::function<QString()> DataProvider;

    // The file the loader reads: -configfile=, else the user's, else the common one,
    // else the user's name (nothing exists yet).
    QString LoadFileName() const;
    QString SaveFileName() const;
    // The file "Show configuration file" opens: the loader's choice without
    // -configfile=; empty when neither exists.
    QString ShownFileName() const;

    void LoadConfiguration(bool fullLoad);
    // False when nothing was written (settings locked, drive removed, nothing
    // loaded yet, an error).
    bool SaveConfiguration();
    // Whether the file was read (until then a save writes nothing).
    bool Loaded() const { return fLoaded; }

    // Keys that took their default at the last load because their value was bad.
    const QStringList& BadKeys() const { return fBadKeys; }
    // The "Data" element's content as last read (empty when there was none).
    const QString& DataXml() const { return fDataXml; }

    // Base64 of the scrambled value, a CR LF after every 76 characters, and back.
    static QString EncodeScrambled(const QString& value, const QString& key);
    // Raises EVdkError when the stored text is damaged.
    static QString DecodeScrambled(const QString& stored, const QString& key);

private:
    void ReadKey(const TXMLConfigFile& store, const TConfigKey& key, bool fullLoad);
    void WriteKey(TXMLConfigFile& store, const TConfigKey& key);
    void NoteBadKey(const TConfigKey& key, const QString& reason);
    QString SoundFileToStore(const QString& fileName) const;
    QString SoundFileFromStore(const QString& stored) const;

    TVdkSettings& fSettings;
    QString fDataXml;
    QStringList fBadKeys;
    std::vector<std::function<void(const QString& xml)>> fDataListeners;
    bool fOwnsSaveRequest = false;
    bool fLoaded = false;
};

namespace vdkcfg {

// The 8-character identifier that binds some stored values to this computer and
// drive: the U3 device serial's characters 9 to 16 when that variable holds
// them, else VolumeSerial, joined with the salt (a built-in key setting), MD5,
// the first 8 lower-case hex digits. It hides values from other machines' eyes and protects nothing
// against anyone who can run the program here.
// VolumeSerial is vdk::GetVolumeSerialStr of the program's drive.
QString ComputerIdentifier(const QString& volumeSerial);

} // namespace vdkcfg
