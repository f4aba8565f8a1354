/*
 * Moves the program's settings between config.xml and TVdkSettings, one row of a key table at a
 * time; a row's kind and flags decide how its value is converted and when it is left out.
 * LoadConfiguration passes each row to ReadKey, SaveConfiguration goes through the save order and
 * WriteKey. Loading has to come first, since fLoaded guards the save. The list of phrase files
 * travels as a piece of XML: loading hands it to the listeners, saving takes it from DataProvider
 * or, without one, from the copy kept at loading.
 */
#include "shell/ConfigFile.h"

#include "controls/VdkDialogs.h"
#include "core/Accounts.h"
#include "core/BuiltInKeys.h"
#include "core/Exception.h"
#include "core/ProgramFolders.h"
#include "core/FloatText.h"
#include "core/InternetHelpers.h"
#include "core/Logger.h"
#include "core/Scrambler.h"
#include "core/Translator.h"
#include "core/XMLConfigFile.h"

#include <QBuffer>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

namespace {

const QString kConfigName = QStringLiteral("config.xml");

// The key for ScrFixed values, the same on every computer, whereas ScrHw and HexHw values use
// ComputerId.
QString PhraseFileKey()
{
    return vdk::BuiltInKey(TBuiltInKey::PhraseFilePassword);
}

// The whole part of a date counts days and the fraction is the time: 45000.1 and 45000.9 are one
// day, 45001.0 is the next.
bool SameDay(TDateTime a, TDateTime b)
{
    return std::floor(a) == std::floor(b);
}

// The owner's write bit stands for the read-only attribute: a file only some
// other user may not write (a shared one under /etc) must not lock everybody.
bool IsReadOnlyFile(const QString& fileName)
{
    // A missing file has no permissions at all and would count as read-only, so the caller checks
    // first that it exists.
    return !(QFileInfo(fileName).permissions() & QFileDevice::WriteOwner);
}

void ShowError(const QString& text)
{
    SystemModalMessageBox(nullptr, text, QStringLiteral("Error"), vdkdlg::MB_OK | vdkdlg::MB_ICONERROR);
}

// The child element of the "Data" key as XML text.
QString DataElementXml(const TXMLConfigFile& store)
{
    const QString wrapped = store.ReadXML(QStringLiteral("Phrase File"), QStringLiteral("Data"), QString());
    if (wrapped.isEmpty())
        return QString();
    // The stored text has the "Data" element as its root, and just the first element inside it is
    // wanted. Missing, unreadable and childless data all give an empty string, which
    // SaveConfiguration takes as nothing to write.
    QDomDocument doc;
    if (!doc.setContent(wrapped))
        return QString();
    const QDomElement child = doc.documentElement().firstChildElement();
    if (child.isNull())
        return QString();
    QString text;
    QTextStream stream(&text);
    child.save(stream, -1);
    return text;
}

} // namespace

TConfigFile::TConfigFile(TVdkSettings& settings)
    : ComputerId(vdkcfg::ComputerIdentifier(vdk::GetVolumeSerialStr(QString()))), fSettings(settings)
{
    // Only the first object takes the save request; one made while it is taken leaves it alone.
    // fOwnsSaveRequest remembers this for the destructor.
    if (!fSettings.Environment().SaveRequested) {
        fSettings.Environment().SaveRequested = [this] { SaveConfiguration(); };
        fOwnsSaveRequest = true;
    }
}

TConfigFile::~TConfigFile()
{
    // The request holds a pointer to this object and must not outlive it. This also means that the
    // settings must live longer than the object.
    if (fOwnsSaveRequest)
        fSettings.Environment().SaveRequested = nullptr;
}

// Listeners are called while LoadConfiguration runs, so one added later hears nothing before the
// next load.
void TConfigFile::AddDataListener(std::function<void(const QString& xml)> listener)
{
    fDataListeners.push_back(std::move(listener));
}

namespace {

// The user's own file comes before the common one. An empty folder name is skipped, because QDir
// would take it for the current folder. The result is empty when neither folder has the file.
QString ExistingConfig(const QString& userDataFolder, const QString& commonDataFolder)
{
    for (const QString& folder : {userDataFolder, commonDataFolder}) {
        if (folder.isEmpty())
            continue;
        const QString name = QDir(folder).filePath(kConfigName);
        if (QFileInfo::exists(name))
            return name;
    }
    return QString();
}

} // namespace

// A path given explicitly is returned even when no such file exists, so no other file is read in
// its place without notice. If neither folder has a file, the answer is the user's path, where a
// first save creates it.
QString ConfigLoadPath(const QString& configPath, const QString& userDataFolder, const QString& commonDataFolder)
{
    if (!configPath.isEmpty())
        return configPath;
    const QString existing = ExistingConfig(userDataFolder, commonDataFolder);
    return existing.isEmpty() ? QDir(userDataFolder).filePath(kConfigName) : existing;
}

// Names the user's folder even when the settings were read from the common one; from then on
// ExistingConfig finds the user's copy first.
QString TConfigFile::SaveFileName() const
{
    return QDir(UserDataFolder).filePath(kConfigName);
}

QString TConfigFile::ShownFileName() const
{
    return ExistingConfig(UserDataFolder, CommonDataFolder);
}

QString TConfigFile::LoadFileName() const
{
    return ConfigLoadPath(ConfigPath, UserDataFolder, CommonDataFolder);
}

// Scrambles, then writes the UTF-8 bytes as Base64 in lines of 76: 100 characters become 76, a
// line break and 24. An empty value stays empty, and DecodeScrambled gives it back as empty.
QString TConfigFile::EncodeScrambled(const QString& value, const QString& key)
{
    if (value.isEmpty())
        return QString();
    const QByteArray plain = vdk::ScrambleStr(value, key).toUtf8().toBase64();
    QString text;
    for (qsizetype i = 0; i < plain.size(); i += 76) {
        if (i > 0)
            text += QLatin1String("\r\n");
        text += QLatin1String(plain.mid(i, 76));
    }
    return text;
}

QString TConfigFile::DecodeScrambled(const QString& stored, const QString& key)
{
    if (stored.trimmed().isEmpty())
        return QString();
    QByteArray clean;
    // Line breaks and blanks are dropped, but any other foreign character is an error.
    // QByteArray::fromBase64 would skip it by default and return a wrong value without a word.
    for (QChar c : stored) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/'
            || u == '=')
            clean += char(u);
        else if (u > ' ')
            throw EVdkError(QStringLiteral("The stored value is not Base64"));
    }
    const QByteArray bytes = QByteArray::fromBase64(clean);
    // Text that is there but yields no bytes, such as a lone "=", is damage and not a value the
    // user emptied.
    if (bytes.isEmpty())
        throw EVdkError(QStringLiteral("The stored value is empty"));
    return vdk::UnscrambleStr(QString::fromUtf8(bytes), key);
}

// Stores a path relative to the program's folder, so it still holds when that folder moves: with
// /opt/app as the folder, /opt/app/sounds/a.wav becomes sounds/a.wav, and SoundFileFromStore turns
// it back. Names that are already relative stay as they are.
QString TConfigFile::SoundFileToStore(const QString& fileName) const
{
    if (fileName.isEmpty() || ProgramFolder.isEmpty() || !QDir::isAbsolutePath(fileName))
        return fileName;
    return QDir(ProgramFolder).relativeFilePath(fileName);
}

// Resolved explicitly against the program's folder; the process's current
// folder is never changed for it.
QString TConfigFile::SoundFileFromStore(const QString& stored) const
{
    if (stored.isEmpty() || ProgramFolder.isEmpty() || QDir::isAbsolutePath(stored))
        return stored;
    return QDir::cleanPath(QDir(ProgramFolder).filePath(stored));
}

void TConfigFile::NoteBadKey(const TConfigKey& key, const QString& reason)
{
    // LoadConfiguration looks entries up in this "Section/Name" form, so the two must agree.
    fBadKeys << key.Section + QLatin1Char('/') + key.Name;
    // The value itself is not logged: some keys hold passwords or tokens.
    DebugLog().Add(QStringLiteral("Setting %1/%2: %3; %4\r\nErrorCode: #22")
                       .arg(key.Section, key.Name, reason,
                            (key.Kind == TCfgKind::ScrFixed || key.Kind == TCfgKind::ScrHw
                             || key.Kind == TCfgKind::HexHw)
                                ? QStringLiteral("the value is left as it was")
                                : QStringLiteral("the default is used")),
                   true, TLogger::Exceptions);
}

// Reads one key, converts it by its kind and checks its range before it reaches the settings. A
// bad number, date or text is noted and replaced by the default; a scrambled value that cannot be
// read is noted and leaves the setting alone. An empty text means the default too, except for the
// Str kind.
void TConfigFile::ReadKey(const TXMLConfigFile& store, const TConfigKey& key, bool fullLoad)
{
    if ((key.Flags & cfWriteOnly) || ((key.Flags & cfFullLoad) && !fullLoad))
        return;
    // Outside hidden mode these keys are not read. Three of them are set to off instead, and the
    // others keep what they have.
    if ((key.Flags & cfQuickSearch) && !fSettings.ShowHidden()) {
        if (key.Id == TCfgId::PopupSearchCount)
            fSettings.SetValue(key.Id, -1);
        else if (key.Id == TCfgId::PopupSearchText || key.Id == TCfgId::PopupSearchExtended)
            fSettings.SetValue(key.Id, false);
        return;
    }
    auto apply = [&](const QVariant& value) {
        if (key.Flags & cfNoSetter)
            return fSettings.StoreValue(key.Id, value);
        return fSettings.SetValue(key.Id, value);
    };
    const QVariant defaultValue = fSettings.DefaultValue(key.Id);
    const QString text = store.ReadString(key.Section, key.Name, QString());
    if (text.isEmpty() && key.Kind != TCfgKind::Str) {
        apply(defaultValue);
        return;
    }

    QVariant value;
    QString problem;
    switch (key.Kind) {
    case TCfgKind::Bool: {
        // Just "0" is false; "1", "-1" or any other word is true. For a negated key the file holds
        // the opposite, so "0" there means true.
        const bool b = text != QLatin1String("0");
        value = (key.Flags & cfNegated) ? !b : b;
        break;
    }
    case TCfgKind::Int:
    case TCfgKind::Hotkey:
    case TCfgKind::Colour: {
        bool ok = false;
        // Read with 64 bits, so a number too large for int still parses here and is judged by Fits
        // after the switch, as out of range rather than as no number.
        const qint64 n = text.trimmed().toLongLong(&ok, 10);
        if (!ok)
            problem = QStringLiteral("not a valid integer value");
        else
            value = n;
        break;
    }
    case TCfgKind::Float:
    case TCfgKind::Date: {
        const auto d = vdk::TextToFloat(text.trimmed(), QLatin1Char(','));
        if (!d)
            problem = QStringLiteral("not a valid floating point value");
        else
            value = *d;
        break;
    }
    case TCfgKind::Str:
        // An element without text is a value the user emptied, not a missing key.
        if (!store.ValueExists(key.Section, key.Name)) {
            apply(defaultValue);
            return;
        }
        value = text;
        // Counts on SoundFile0 to SoundFile4 standing next to each other in the enumeration.
        if (key.Id >= TCfgId::SoundFile0 && key.Id <= TCfgId::SoundFile4)
            value = SoundFileFromStore(text);
        break;
    case TCfgKind::ScrFixed:
    case TCfgKind::ScrHw:
    case TCfgKind::HexHw:
        try {
            const QString scrambleKey = key.Kind == TCfgKind::ScrFixed ? PhraseFileKey() : ComputerId;
            if (key.Kind == TCfgKind::HexHw) {
                QBuffer buffer;
                buffer.open(QIODevice::ReadWrite);
                store.ReadBinaryStream(key.Section, key.Name, buffer);
                value = vdk::UnscrambleStr(QString::fromUtf8(buffer.data()), scrambleKey);
            } else {
                value = DecodeScrambled(text, scrambleKey);
            }
        } catch (const EVdkException& e) {
            // Returns without applying anything, unlike the other kinds, which fall back to the
            // default.
            NoteBadKey(key, e.Message());
            return;
        }
        break;
    case TCfgKind::Xml:
        return;
    }
    if (problem.isEmpty() && !TVdkSettings::Fits(key.Id, value))
        problem = QStringLiteral("value out of range");
    if (!problem.isEmpty()) {
        NoteBadKey(key, problem);
        apply(defaultValue);
        return;
    }
    apply(value);
}

// Reads the file, or the defaults when there is none, between BeginLoading and EndLoading. Errors
// in single keys are caught inside the loop, so one bad entry neither stops the rest nor skips
// EndLoading.
void TConfigFile::LoadConfiguration(bool fullLoad)
{
    fBadKeys.clear();
    const QString fileName = LoadFileName();
    bool exists = QFileInfo::exists(fileName);
    // Exactly Shift, Ctrl and Alt together ask for a reset; a further modifier makes the
    // comparison fail. When the user agrees, the file is deleted before it is opened below, so the
    // keys find no text and take their defaults.
    const bool resetHeld = ResetKeysHeld ? ResetKeysHeld()
                                         : QGuiApplication::queryKeyboardModifiers()
                                               == (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (exists && resetHeld
        && SystemModalMessageBox(nullptr, Translator().TranslateStr(2998), Translator().TranslateStr(823),
                                 vdkdlg::MB_YESNO | vdkdlg::MB_ICONQUESTION)
               == vdkdlg::IDYES) {
        if (QFile::remove(fileName))
            exists = false;
        else
            DebugLog().Add(QStringLiteral("Could not delete %1").arg(fileName), true, TLogger::Exceptions);
    }

    fSettings.BeginLoading();
    // Every key is tried on its own: one that fails keeps its value, the others
    // and the list of phrase files are still read, so a later save loses nothing.
    QString firstError;
    // Each failure is logged, but only the first is shown, in one message after the loop.
    auto noteError = [&firstError](const QString& message) {
        DebugLog().Add(message + QStringLiteral("\r\nErrorCode: #22"), true, TLogger::Exceptions);
        if (firstError.isEmpty())
            firstError = message;
    };
    const TXMLConfigFile store(fileName, TXMLConfigFile::ConfigHeader);
    // The star stands for damage to the file as a whole and not to one key.
    if (!store.DamagedFileName().isEmpty())
        fBadKeys << QStringLiteral("*");
    const QString ignoreBefore = fSettings.AutoLearnIgnoreList();
    for (const TConfigKey& key : vdkcfg::ConfigKeys()) {
        try {
            ReadKey(store, key, fullLoad);
            // These follow-up steps hang on a key's place in the table: each uses values read by
            // earlier rows, so the rows it depends on must stay above it. For example, the
            // statistics date and today's counters must come before TypingMeasured.
            switch (key.Id) {
            case TCfgId::AutoLearnSingleBlockList:
                // The two lists are edited together: a damaged one leaves both as they were.
                if (fBadKeys.contains(QStringLiteral("AutoLearn/IgnoreList"))
                    || fBadKeys.contains(QStringLiteral("AutoLearn/SingleBlockList")))
                    fSettings.StoreValue(TCfgId::AutoLearnIgnoreList, ignoreBefore);
                break;
            case TCfgId::TypingMeasured:
                // Today's counters belong to the day they were saved on.
                if (!SameDay(fSettings.StatsDate(), fSettings.Environment().Now ? fSettings.Environment().Now()
                                                                               : vdk::NowLocal())) {
                    // Counters saved at 45000.9 and read at 45001.1 start again at 0; read at
                    // 45000.95 they go on.
                    fSettings.StoreValue(TCfgId::todayPhrases, 0);
                    fSettings.StoreValue(TCfgId::todayChars, 0);
                }
                break;
            case TCfgId::EditDisabled:
                // Restrictions are only switched on here, so one set before loading is not lifted
                // by a file that does not ask for it.
                if (fSettings.ConfigDisabled())
                    fSettings.SetdoNoSettings(true);
                if (fSettings.EditDisabled())
                    fSettings.SetdoNoEdit(true);
                break;
            case TCfgId::SearchExact:
                fSettings.StoreValue(TCfgId::DoNewBitmap, true);
                break;
            default:
                break;
            }
        } catch (const EVdkException& e) {
            noteError(e.Message());
        } catch (const std::exception& e) {
            noteError(QString::fromUtf8(e.what()));
        }
    }
    try {
        // Without the element the listeners are not called and the kept copy stays. An element
        // with nothing in it does reach them, as an empty string. A listener that throws ends the
        // round for those after it, and the error is reported like that of a key.
        if (store.ValueExists(QStringLiteral("Phrase File"), QStringLiteral("Data"))) {
            fDataXml = DataElementXml(store);
            for (const auto& listener : fDataListeners)
                listener(fDataXml);
        }
    } catch (const EVdkException& e) {
        noteError(e.Message());
    } catch (const std::exception& e) {
        noteError(QString::fromUtf8(e.what()));
    }
    if (!firstError.isEmpty())
        ShowError(QStringLiteral("Could not load Settings:\r") + firstError);

    // From here on SaveConfiguration refuses to write, as the user could not keep the changes. The
    // file is looked for again because a missing one would pass for read-only.
    if (exists && QFileInfo::exists(fileName) && IsReadOnlyFile(fileName))
        fSettings.SetdoNoSettings(true);
    // Set even when some keys failed: each still has a usable value, so saving is allowed from now
    // on.
    fLoaded = true;
    // Passes the mode through its own setter once more, now that all the other keys are in place.
    fSettings.SetSimpleMode(fSettings.SimpleMode());
    fSettings.SearchTypes(); // logs characters of SearchWhere that are no number
    fSettings.EndLoading();
}

void TConfigFile::WriteKey(TXMLConfigFile& store, const TConfigKey& key)
{
    const QVariant value = fSettings.Value(key.Id);
    switch (key.Kind) {
    case TCfgKind::Bool:
        // Reverses what ReadKey does: a negated key whose setting is true is written as false.
        store.WriteBool(key.Section, key.Name, (key.Flags & cfNegated) ? !value.toBool() : value.toBool());
        break;
    case TCfgKind::Int:
    case TCfgKind::Hotkey:
        store.WriteInteger(key.Section, key.Name, value.toInt());
        break;
    case TCfgKind::Colour:
        // A colour of 4294967295 is written as -1.
        store.WriteInteger(key.Section, key.Name, int(value.toUInt())); // the file's signed form
        break;
    case TCfgKind::Float:
    case TCfgKind::Date:
        store.WriteFloat(key.Section, key.Name, value.toDouble());
        break;
    case TCfgKind::Str:
        if (key.Id >= TCfgId::SoundFile0 && key.Id <= TCfgId::SoundFile4)
            store.WriteString(key.Section, key.Name, SoundFileToStore(value.toString()));
        else
            store.WriteString(key.Section, key.Name, value.toString());
        break;
    case TCfgKind::ScrFixed:
        // The format's fixed key: this hides the proxy account from a glance at
        // the file and protects nothing; the file being private (0600) does.
        store.WriteString(key.Section, key.Name, EncodeScrambled(value.toString(), PhraseFileKey()));
        break;
    case TCfgKind::ScrHw:
        store.WriteString(key.Section, key.Name, EncodeScrambled(value.toString(), ComputerId));
        break;
    case TCfgKind::HexHw: {
        // The scrambled text's UTF-8 bytes become two capital hex digits each, so a byte of 10 is
        // "0A". An empty value is not scrambled, which leaves an empty text that the next load
        // reads as the default.
        const QString scrambled = value.toString().isEmpty() ? QString() : vdk::ScrambleStr(value.toString(), ComputerId);
        store.WriteString(key.Section, key.Name, QString::fromLatin1(scrambled.toUtf8().toHex().toUpper()));
        break;
    }
    case TCfgKind::Xml:
        break;
    }
}

// True only when the file was written. Errors are logged and shown here, so a caller need not
// report them again.
bool TConfigFile::SaveConfiguration()
{
    if (fSettings.doNoSettings() || DriveRemoved)
        return false;
    // Before the file was read the settings hold only defaults; writing them
    // would replace what the user had (a run that ends before loading).
    if (!fLoaded) {
        DebugLog().Add(QStringLiteral("Settings not saved: they were never loaded"), true, TLogger::Exceptions);
        return false;
    }
    // Has to run before the loop, which writes what the settings hold at that moment.
    fSettings.CollectRuntimeValues();
    try {
        // An empty name would mean the current folder, and the settings would land wherever the
        // program was started.
        if (UserDataFolder.isEmpty())
            throw EVdkFileError(QStringLiteral("No data folder to save the settings in"));
        if (!vdk::MakeFolderPath(UserDataFolder))
            throw EVdkFileError(QStringLiteral("Could not create %1").arg(UserDataFolder));
        TXMLConfigFile store(SaveFileName(), TXMLConfigFile::ConfigHeader);
        // Taken once, so that both dates written below carry the same moment.
        const TDateTime now = fSettings.Environment().Now ? fSettings.Environment().Now() : vdk::NowLocal();
        const bool quickSearch = fSettings.ShowHidden() || fSettings.ShowPopupQuickSearch();
        const bool manualProxy = fSettings.ProxyMode() == vdk::ProxyModeManual;
        for (TCfgId id : vdkcfg::SaveOrder()) {
            const TConfigKey& key = vdkcfg::Key(id);
            // A skipped key keeps what the file has. Otherwise a run outside hidden mode would
            // overwrite the user's choices with the "off" values that ReadKey put in.
            if ((key.Flags & cfQuickSearch) && !quickSearch)
                continue;
            switch (id) {
            case TCfgId::PhraseFileData: {
                const QString xml = DataProvider ? DataProvider() : fDataXml;
                // Without a list to write the element stays as the file has it.
                if (!xml.isEmpty())
                    store.WriteXML(key.Section, key.Name, xml);
                continue;
            }
            case TCfgId::SessionPassword:
                // The password remembered for a session is not written to disk;
                // one an older version stored is removed.
                store.DeleteNode(QStringLiteral("*/PhraseFile"), key.Name);
                continue;
            case TCfgId::lastDate:
            case TCfgId::StatsDate:
                // Updates the setting first; the break then leads on to WriteKey, which writes the
                // new date.
                fSettings.StoreValue(id, now);
                break;
            default:
                break;
            }
            // Unless the proxy is set by hand, its details are written as empty and the port as
            // 80, so no old account stays in the file. The mode itself is still written, and the
            // values in memory do not change.
            if ((key.Flags & cfProxy) && id != TCfgId::ProxyMode && !manualProxy) {
                if (id == TCfgId::ProxyPort)
                    store.WriteInteger(key.Section, key.Name, 80);
                else
                    store.WriteString(key.Section, key.Name, QString());
                continue;
            }
            WriteKey(store, key);
        }
        store.UpdateFile();
        return true;
    } catch (const EVdkException& e) {
        DebugLog().Add(e.Message() + QStringLiteral("\r\nErrorCode: #33"), true, TLogger::Exceptions);
        ShowError(QStringLiteral("Could not save Settings:\r") + e.Message());
    } catch (const std::exception& e) {
        DebugLog().Add(QString::fromUtf8(e.what()) + QStringLiteral("\r\nErrorCode: #33"), true, TLogger::Exceptions);
        ShowError(QStringLiteral("Could not save Settings:\r") + QString::fromUtf8(e.what()));
    }
    return false;
}

namespace vdkcfg {

// Makes the key for values bound to this computer: the first eight hex digits of an MD5 over a
// serial number and a salt. Characters 9 to 16 of the U3 serial are used if all eight are there,
// so "0123456789ABCDEF" gives "89ABCDEF"; a serial of 12 characters leaves only four, and the
// volume's serial is taken. Any change to this calculation makes values already stored unreadable.
QString ComputerIdentifier(const QString& volumeSerial)
{
    const QString u3 = qEnvironmentVariable("U3_DEVICE_SERIAL");
    const QString base = u3.mid(8, 8).size() == 8 ? u3.mid(8, 8) : volumeSerial;
    return vdk::MD5Hex(base + vdk::BuiltInKey(TBuiltInKey::ComputerIdSalt)).toLower().left(8);
}

} // namespace vdkcfg
