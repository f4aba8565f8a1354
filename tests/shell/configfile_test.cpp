/*
 * Checks how TConfigFile moves settings between a TVdkSettings object and config.xml: defaults,
 * ranges, file locations, locking, damage and scrambled values. All tests but the one for the
 * computer identifier build a Fixture, which keeps its files in a temporary folder. Renew swaps
 * both objects while the files and the recorded dialog texts stay, so saving, renewing and loading
 * plays a restart of the program. A load must come before a save, because a save of settings that
 * were never loaded is refused. Results are read from the settings, from the file through
 * StoredText or a new TXMLConfigFile, and from the dialog texts.
 */
#include "core/ScopedInstance.h"
#include "shell/ConfigFile.h"

#include "controls/DialogService.h"
#include "core/BuiltInKeys.h"
#include "core/DateTime.h"
#include "core/Exception.h"
#include "core/InternetHelpers.h"
#include "core/XMLConfigFile.h"

#include "MessageBoxDialogs.h"
#include "TestSupport.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QMap>
#include <QRect>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Dates count days, and the fraction is the time of day, so 46000.5 is noon of day 46000. The
// defaults table follows from it: StatsDate is stored as "46000,5" and NextUpdate, five days
// later, as "46005,5".
constexpr TDateTime kNow = 46000.5; // a fixed "now" for dates written at saving

// A user folder, a common folder and settings and a config file wired to them.
struct Fixture {
    // The order of the members matters: dialogScope is given the address of dialogs, and config
    // works on *settings. Destruction runs in reverse, so each of them goes before the object it
    // uses.
    vdktest::TempDir dir;
    TMessageBoxDialogs dialogs;
    // Message boxes end up in dialogs.Texts and take dialogs.Answer as the reply, so a test can
    // count the boxes and choose an answer without a user.
    vdk::TScopedInstance<TVdkDialogService> dialogScope{SetDialogService, &dialogs};
    std::unique_ptr<TVdkSettings> settings;
    std::unique_ptr<TConfigFile> config;

    // The folders are made but no config.xml is, so a test begins with nothing stored until it
    // writes a file or saves.
    Fixture()
    {
        QDir(dir.path()).mkpath(QStringLiteral("user"));
        QDir(dir.path()).mkpath(QStringLiteral("common"));
        Renew();
    }
    // DialogState() is shared by the whole process and is not part of the settings object. Without
    // this reset, values set in one test would still be there in the next.
    ~Fixture() { DialogState() = TVdkDialogState(); }
    // Fresh objects, as at a new start of the program.
    void Renew()
    {
        // config refers to the settings object, so it must go first; replacing settings while
        // config is alive would leave it with a destroyed object.
        config.reset();
        TSettingsEnvironment env;
        // Saved dates and the decision whether counters are from today depend on this clock. With
        // the real time the expected texts would change from run to run.
        env.Now = [] { return kNow; };
        env.PhraseDataFolder = dir.file(QStringLiteral("phrases/"));
        // The size of the screen shows up in the defaults: a main window of 750 x 570 is centred
        // on it, which gives Left (1220 - 750) / 2 = 235 and Top (800 - 570) / 2 = 115.
        env.PrimaryScreen = QRect(0, 0, 1220, 800);
        settings = std::make_unique<TVdkSettings>(env);
        config = std::make_unique<TConfigFile>(*settings);
        // These fields belong to the new object. A test that needs another folder, a ConfigPath, a
        // ProgramFolder or held reset keys must set them again after each Renew and before
        // loading.
        config->UserDataFolder = dir.file(QStringLiteral("user"));
        config->CommonDataFolder = dir.file(QStringLiteral("common"));
        // The same identifier after every Renew, since it is the key for scrambled values such as
        // the auto-learn block lists; with another one, text encoded before a Renew could not be
        // read after it.
        config->ComputerId = QStringLiteral("a1b2c3d4");
        // Held keys make the load ask whether to reset the settings, so they count as released
        // unless a test says otherwise.
        config->ResetKeysHeld = [] { return false; };
    }
    QString UserFile() const { return dir.file(QStringLiteral("user/config.xml")); }
    // Takes the markup inside vdkconfig as it is, without escaping, and replaces the whole file. A
    // test for a broken document writes its bytes directly instead.
    void WriteUser(const QByteArray& sections) const
    {
        dir.write(QStringLiteral("user/config.xml"), "<xml><vdkconfig>" + sections + "</vdkconfig></xml>");
    }
    // The raw bytes show what a parsed view would hide: that a file was left untouched, or that
    // some text occurs nowhere in it.
    QByteArray UserBytes() const { return dir.read(QStringLiteral("user/config.xml")); }
};

// The text of Section/Key in a saved file, or nullopt when the key is missing.
std::optional<QString> StoredText(const QString& fileName, const QString& section, const QString& key)
{
    // The file is parsed anew on each call, so the result is what the last save put on disk and
    // not what the config object holds in memory.
    const TXMLConfigFile store(fileName, TXMLConfigFile::ConfigHeader);
    // ReadString returns its default for a missing key, which would look the same as a stored
    // empty text. Asking first keeps the two apart: nullopt for missing, an empty string for
    // empty.
    if (!store.ValueExists(section, key))
        return std::nullopt;
    return store.ReadString(section, key, QString());
}

} // namespace

// Loads with no file present, saves, and compares the stored text of each listed key. The table
// pins the file format as well as the values, so changing a default or the way it is written needs
// a change here.
TEST(ConfigFile, FirstSaveWritesTheDocumentedDefaults)
{
    struct Row { const char* section; const char* key; const char* stored; };
    // The texts are as stored: booleans are 0 or 1, dates use a comma before the fraction, and
    // colours are signed decimal numbers, so one with its top byte set appears negative. An empty
    // string means that the key is written with no text.
    const Row rows[] = {
        {"General", "LocalOnly", "0"},           {"General", "DoStats", "1"},
        {"General", "SimpleMode", "1"},          {"General", "PopupMaxItems", "20"},
        {"General", "AutoSkip", "1"},            {"General", "ExecKey", "9"},
        {"General", "PopupShortcutType", "2"},   {"General", "NewPhraseShortcut", "3139"},
        {"General", "CheckUpdates", "1"},        {"General", "NextUpdate", "46005,5"},
        {"General", "ListenUDPPort", "1036"},    {"General", "ServerUDPPort", "1037"},
        {"General", "DoProxy", "0"},             {"General", "ProxyPort", "80"},
        {"General", "ProxyServer", ""},          {"Dialogs", "Language", "0"},
        {"Dialogs", "ShowInsertDlg", "1"},       {"Dialogs", "ShowLastUsedBubble", "1"},
        {"Dialogs", "NoWarnings", "0"},          {"Dialogs", "MinOnClose", "1"},
        {"Dialogs", "FindDlgWidth", "483"},      {"Dialogs", "FindDlgHeight", "277"},
        {"Dialogs", "InputDlgLeft", "-2147483648"}, {"Dialogs", "FormularTop", "-2147483648"},
        {"Dialogs", "CaretPositionMode", "4"},   {"Dialogs", "CaretPositionX", "-99999999"},
        {"Dialogs", "ShowBubbles", "1"},         {"PhraseFile", "DoSyncFiles", "-1"},
        {"PhraseFile", "BackupCount", "99"},     {"PhraseFile", "CacheSQLData", "0"},
        {"PhraseFile", "PhrasesTouched", "0"},
        {"AutoLearn", "Active", "1"},            {"AutoLearn", "SpecSentence", "0"},
        {"AutoLearn", "Precision", "1"},         {"AutoLearn", "WordsVsSentences", "2"},
        {"AutoLearn", "UsageVsLength", "4"},     {"AutoLearn", "MaxSuggestCount", "5"},
        {"AutoLearn", "MaxLife", "14"},          {"AutoLearn", "MaxSize", "100000"},
        {"AutoLearn", "SuggestionLength", "15"}, {"AutoLearn", "WordSuggestionLength", "5"},
        {"AutoLearn", "CompareDate", "46000,5"}, {"AutoLearnToolbar", "Width", "623"},
        {"AutoLearnToolbar", "Height", "485"},   {"AutoMon", "Width", "434"},
        {"AutoMon", "Height", "657"},            {"Network", "ConnectTimeout", "1000"},
        {"Network", "ReadTimeout", "30000"},     {"Network", "WaitTimeout", "1500"},
        {"Network", "RetryRegister", "5000"},    {"Network", "RetryConnect", "2000"},
        {"Network", "RetryPass", "500"},         {"Network", "RetryPassCancel", "5000"},
        {"Network", "SuspendTimeout", "1500"},   {"Network", "UdpTimeout", "1500"},
        {"Network", "WaitThreadsTerminate", "1"}, {"Statistics", "StatsDate", "46000,5"},
        {"Statistics", "UserSpeed", "120"},      {"Statistics", "UserLoan", "10"},
        {"Statistics", "TotalPhrases9", "0"},    {"Popup", "QsRectColor", "2322898"},
        {"Popup", "VistaStyle", "1"},            {"Popup", "AutolearnColor", "-16777212"},
        {"Popup", "AutolearnTextColor", "-16777209"}, {"Popup", "VistaSelRectColor", "15456424"},
        {"Popup", "VistaSelRectBackColor", "15986144"}, {"Popup", "VistaSelBackColor", "15790320"},
        {"Popup", "PopupHighlightColor", "-16777187"}, {"Popup", "PopupHotTextColorSelected", "-16777209"},
        {"Popup", "PopupDelay", "200"},          {"Popup", "HintDelay", "200"},
        {"Popup", "PopupHintLength", "1024"},    {"Popup", "MaxCaptionLength", "96"},
        {"Popup", "InfoBackgroundColor", "4717567"}, {"Popup", "InfoTextColor", "4210752"},
        {"Popup", "ShowInfo", "0"},              {"Popup", "AlPopupShowDelay", "200"},
        {"Edit", "DoWrap", "1"},                 {"Edit", "DoGutter", "0"},
        {"Edit", "DoSyn", "1"},                  {"Edit", "LastDDAct", "-1"},
        {"Edit", "ShowDetails", "0"},            {"MainWindow", "MainSplitter", "30"},
        {"MainWindow", "Width", "750"},          {"MainWindow", "Height", "570"},
        {"MainWindow", "Maximized", "0"},        {"UI", "PlainFontSize", "10"},
        {"Search", "MinCharSearch", "1"},        {"Search", "SearchThresold", "100"},
        {"Search", "SearchWhere", "1000"},       {"Hidden", "SaveDictionary", "1"},
        {"Hidden", "DoNewBitmap", "1"},          {"Expert", "CharsBefore", "#0#10#9#13 \"'<{([/\\-_"},
        {"Expert", "CharsAfter", "#9#10#13 \"'>}]).,?!/\\:;-_ "}, {"Expert", "SentenceDelimiters", ".;!?#9#13#10"},
        {"Expert", "MinRefineLength", "3"},      {"Expert", "MaxCharsAfterPopup", "3"},
        {"Expert", "PopupHideTime", "3600"},     {"Expert", "HotkeyCheck", "1"},
        {"Expert", "MaxDescLength", "128"},      {"Expert", "ForceFocus", "1"},
        {"Expert", "SaveMeta", "1"},             {"Expert", "TakeClbFrom", "750"},
        {"Expert", "PopupPasteDelay", "70"},     {"Expert", "RichClbDelay", "100"},
        {"Expert", "GlobalTiming", "750"},       {"Expert", "DoBlockEnter", "1"},
        {"Expert", "MailMode", "1"},             {"Expert", "maxUnwantedChars", "10"},
        {"Expert", "AutoCapsCount", "2"},        {"ClipCache", "PlainOnly", "1"},
        {"ClipCache", "TrimSpaces", "0"},        {"AutoCorrect", "MinLength", "4"},
        {"AutoCorrect", "MinCount", "3"},        {"LastText", "MinLength", "10"},
        {"AutoLearn", "BigSentence", "1"},       {"AutoLearn", "SmallSentence", "1"},
        {"AutoLearn", "NumberSentence", "1"},    {"AutoLearn", "InsideWords", "1"},
        {"AutoLearn", "DoNumbers", "1"},         {"AutoLearn", "AutoPrecision", "1"},
        {"AutoLearn", "SingleContext", "1"},     {"AutoLearn", "PartExec", "0"},
        {"AutoLearn", "IgnoreList", ""},         {"PhraseFile", "DBT", ""},
        {"General", "PopupPositionMode", "0"},   {"General", "IgnoreCaps", "0"},
        {"General", "PopupModifier", "0"},       {"General", "DoSound0", "0"},
        {"General", "SoundFile4", ""},           {"General", "TrayPopupShortcut", "0"},
        {"Dialogs", "CancelOnEscape", "1"},      {"Dialogs", "DoImportWizard", "0"},
        {"Dialogs", "InputOnTop", "1"},          {"Dialogs", "FormOnTop", "1"},
        {"Dialogs", "FirstStart", "1"},          {"Dialogs", "ShowPhraseWiz", "1"},
        {"Expert", "AllowedApps", ""},           {"Expert", "KeyByKeyPasteMethod", "0"},
        {"Expert", "ClipboardBackup", "1"},      {"Expert", "WatchClipboard", "0"},
        {"Expert", "UTFMail", "0"},              {"Expert", "DoACC", "0"},
        {"Popup", "SortPopupMode", "0"},         {"Popup", "PopupShowHint", "1"},
        {"Popup", "PopupFont", ""},              {"Popup", "PopupBackgroundColor", "-16777212"},
        {"Popup", "PopupAutotextBackgroundColor", "-16777212"}, {"Popup", "PopupAutotextHighlightColor", "-16777187"},
        {"Popup", "PopupHotkeyBackgroundColor", "-16777212"}, {"Popup", "PopupHotkeyHighlightColor", "-16777187"},
        {"Popup", "PopupHotBackgroundColor", "-16777212"}, {"Popup", "PopupHotHighlightColor", "-16777187"},
        {"Popup", "PopupTextColor", "-16777209"}, {"Popup", "PopupTextColorSelected", "-16777209"},
        {"Popup", "PopupAutoTextColor", "-16777209"}, {"Popup", "PopupAutoTextColorSelected", "-16777209"},
        {"Popup", "PopupHotkeyTextColor", "-16777209"}, {"Popup", "PopupHotkeyTextColorSelected", "-16777209"},
        {"Popup", "PopupHotTextColor", "-16777209"}, {"Edit", "OleFitMode", "0"},
        {"Edit", "LastFormat", "0"},             {"Edit", "LastNewPhraseFocus", "0"},
        {"MainWindow", "Left", "235"},           {"MainWindow", "Top", "115"},
        {"Search", "SearchVisible", "0"},        {"Hidden", "oldVersion", "0"},
    };
    Fixture f;
    // Nothing is written before the settings were read: defaults would replace the user's file.
    EXPECT_FALSE(f.config->SaveConfiguration());
    EXPECT_FALSE(QFile::exists(f.UserFile()));
    // Having no file is not an error: the load supplies the defaults, reports no bad key and from
    // then on allows saving.
    f.config->LoadConfiguration(true);
    EXPECT_TRUE(f.config->BadKeys().isEmpty());
    EXPECT_EQ(f.settings->NewPhraseHotkey(), 3139);
    ASSERT_TRUE(f.config->SaveConfiguration());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(f.UserFile()).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions. Only the owner may read or
    // write the file, which also holds the scrambled passwords.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const Row& r : rows) {
        // A missing key is turned into "<missing>", so it cannot pass for one of the rows that
        // expect an empty text.
        const auto text = StoredText(f.UserFile(), QString::fromLatin1(r.section), QString::fromLatin1(r.key));
        EXPECT_EQ(text.value_or(QStringLiteral("<missing>")), QString::fromLatin1(r.stored))
            << r.section << "/" << r.key;
    }
    // Kept out of the table because the expected path contains the temporary folder, which is
    // known only at run time.
    EXPECT_EQ(StoredText(f.UserFile(), QStringLiteral("PhraseFile"), QStringLiteral("BackupPath")),
              f.dir.file(QStringLiteral("phrases/")));
    // Keys only the loader reads, and the session password, are never written.
    for (const char* key : {"General/ConfigDisabled", "General/ClipCacheHK", "Expert/KeyDelay",
                            "Hidden/MaxAutotextLength", "AutoLearn/MinBlockLength", "PhraseFile/NP",
                            "General/PopupSearchCount"}) {
        const QStringList parts = QString::fromLatin1(key).split(QLatin1Char('/'));
        EXPECT_FALSE(StoredText(f.UserFile(), parts[0], parts[1])) << key;
    }
}

// A value per key that differs from its default and fits its range.
QVariant OtherValue(const TConfigKey& key, const TVdkSettings& s)
{
    // The current value stands in for the default, so ask for a key's other value before that key
    // has been changed.
    const QVariant d = s.Value(key.Id);
    switch (key.Id) {
    case TCfgId::Language: return 1;
    // Manual is the one mode that keeps the proxy server and account when saving; with any other
    // mode those keys would come back empty and the round trip would fail.
    case TCfgId::ProxyMode: return vdk::ProxyModeManual;
    default: break;
    }
    switch (key.Kind) {
    case TCfgKind::Bool: return !d.toBool();
    case TCfgKind::Int:
        // Takes the upper limit, or the lower one if the default is already the upper.
        // PopupModifier, with the range 0..5 and the default 0, becomes 5, so the limit itself is
        // shown to be accepted.
        if (key.HasRange())
            return d.toLongLong() != key.Max ? key.Max : key.Min;
        // Without a range the value moves by 7, so 120 would become 127. Keys whose default is
        // INT_MIN, such as the dialog positions, get the ordinary number 17 instead of another
        // extreme one.
        return d.toInt() == INT_MIN ? 17 : d.toInt() + 7;
    case TCfgKind::Hotkey: return 0x0641;
    // The top byte is set on purpose: as signed text this is -16777201, so the round trip covers
    // the conversion from unsigned to signed and back.
    case TCfgKind::Colour: return QVariant::fromValue(quint32(0xFF00000Fu));
    // 12.25 here and 45999.75 below have exact binary forms, so they can be compared for equality
    // after the trip through text.
    case TCfgKind::Float: return 12.25;
    case TCfgKind::Date: return 45999.75;
    // The text mixes a non-ASCII letter, characters that XML must escape and quotes. The
    // lower-case key name at its end makes each value unique and is what the search for secrets in
    // the file looks for.
    default: return QStringLiteral("v\u00e9 <&> \"x\" %1").arg(key.Name.toLower());
    }
}

// Gives each key a value other than its default, saves, restarts and compares. The loops run over
// ConfigKeys(), so a new key is covered without a change here, provided that OtherValue can find a
// valid value for it.
TEST(ConfigFile, EveryKeyRoundTrips)
{
    Fixture f;
    f.settings->SetShowHidden(true);
    f.config->LoadConfiguration(true);
    for (const TConfigKey& key : vdkcfg::ConfigKeys()) {
        // The list of phrase files is XML, which the sample text is not. The tests for bad values
        // and for file locations check it instead.
        if (key.Id == TCfgId::PhraseFileData)
            continue;
        ASSERT_TRUE(f.settings->SetValue(key.Id, OtherValue(key, *f.settings))) << key.Property;
    }
    // MaxPopupItems also set the number of suggestions; give it its own value again.
    f.settings->SetMaximumAutolearnResults(33);
    // Indexed by the numeric key id and not by the position in ConfigKeys(), so each id must be
    // below kConfigKeyCount.
    std::vector<QVariant> saved(kConfigKeyCount);
    ASSERT_TRUE(f.config->SaveConfiguration());
    // Read after the save and after all setters have run, so a setter that changes another key, as
    // MaxPopupItems does, is already accounted for.
    for (const TConfigKey& key : vdkcfg::ConfigKeys())
        saved[size_t(key.Id)] = f.settings->Value(key.Id);

    // Renew does not touch this shared state. Values left in it would let the comparison pass even
    // if the load had not read them from the file.
    DialogState() = TVdkDialogState();
    f.Renew();
    // The flag lives in the settings object that Renew has just replaced, so it has to be set
    // again before loading.
    f.settings->SetShowHidden(true);
    f.config->LoadConfiguration(true);
    EXPECT_TRUE(f.config->BadKeys().isEmpty()) << f.config->BadKeys().join(QLatin1Char(' ')).toStdString();
    for (const TConfigKey& key : vdkcfg::ConfigKeys()) {
        // Only keys that are both written by a save and read by a load can come back; a key with
        // either flag goes one way.
        if (key.Flags & (cfReadOnly | cfWriteOnly) || key.Id == TCfgId::PhraseFileData)
            continue;
        // The password was set above but a save leaves it out, so after the restart it must be
        // empty and not equal to the value noted.
        if (key.Id == TCfgId::SessionPassword) {
            EXPECT_TRUE(f.settings->SessionPassword().isEmpty());
            continue;
        }
        EXPECT_EQ(f.settings->Value(key.Id), saved[size_t(key.Id)]) << key.Section.toStdString() << "/"
                                                                     << key.Name.toStdString();
    }
    // Secrets are not in the file as text.
    const QByteArray bytes = f.UserBytes();
    // These are lower-case key names, which OtherValue put at the end of the values. The search
    // minds case, so an element name such as ProxyPassword does not match; a hit would mean that
    // the value was stored readable.
    for (const char* secret : {"proxyusername", "proxypassword", "dbt", "dbts", "ignorelist", "singleblocklist"})
        EXPECT_FALSE(bytes.contains(secret)) << secret;

    // A text the user emptied stays empty; it does not turn back into the default.
    for (const TConfigKey& key : vdkcfg::ConfigKeys())
        if (key.Kind == TCfgKind::Str)
            f.settings->SetValue(key.Id, QString());
    ASSERT_TRUE(f.config->SaveConfiguration());
    // Fresh settings hold no emptied texts of their own, so the empty strings found after this
    // load can only come from the file.
    f.Renew();
    f.config->LoadConfiguration(true);
    for (const TConfigKey& key : vdkcfg::ConfigKeys()) {
        if (key.Kind == TCfgKind::Str && !(key.Flags & cfReadOnly)) {
            EXPECT_EQ(f.settings->Value(key.Id).toString(), QString()) << key.Name.toStdString();
        }
    }
}

// Puts ten bad values and three good ones in one file and loads it once. Each bad value must fall
// back to its own default, without a dialog and without stopping the load.
TEST(ConfigFile, BadValuesTakeTheirDefaultAndLoadingGoesOn)
{
    // The expected value is a QVariant so that one table can hold whole numbers, the floating
    // point 30.0 and an unsigned colour.
    struct Row { const char* section; const char* key; const char* stored; QVariant expected; };
    const Row rows[] = {
        {"General", "PopupModifier", "6", 0},            // out of its range 0..5
        {"General", "ExecKey", "70000", 9},              // a hotkey code is 16 bits
        {"General", "PopupMaxItems", "12a", 20},         // no number
        {"Statistics", "UserSpeed", "40000", 120},       // SmallInt
        {"Network", "ConnectTimeout", "-5", 1000},       // times are not negative
        {"Expert", "RichClbDelay", "-1", 100},
        {"Edit", "LastFormat", "9", 0},
        {"MainWindow", "MainSplitter", "1.5", 30.0},     // "," is the separator
        {"Dialogs", "CaretPositionMode", "-2", 4},
        {"PhraseFile", "DoSyncFiles", "3", -1},
        // Good values after the bad ones are still read.
        {"Expert", "GlobalTiming", "500", 500},
        {"Search", "SearchVisible", "2", 2},
        {"Popup", "QsRectColor", "-16777203", QVariant::fromValue(quint32(0xFF00000Du))},
    };
    // Rows of the same section are joined into one element. The map orders sections by name, not
    // by row, and within Expert the bad RichClbDelay still stands before the good GlobalTiming.
    QMap<QString, QString> sections;
    for (const Row& r : rows)
        sections[QString::fromLatin1(r.section)] += QStringLiteral("<%1>%2</%1>").arg(r.key, r.stored);
    // Added to the section that also holds the bad DoSyncFiles, so a rejected value is shown not
    // to cost the list of phrase files beside it.
    sections[QStringLiteral("PhraseFile")] += QStringLiteral("<Data><files><file name=\"a.vkp\"/></files></Data>");
    QByteArray body;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it)
        body += QStringLiteral("<%1>%2</%1>").arg(it.key(), it.value()).toUtf8();
    Fixture f;
    f.WriteUser(body);
    f.config->LoadConfiguration(true);
    for (const Row& r : rows) {
        const TConfigKey* key = vdkcfg::FindKey(QString::fromLatin1(r.section), QString::fromLatin1(r.key));
        ASSERT_NE(key, nullptr) << r.key;
        EXPECT_EQ(f.settings->Value(key->Id), r.expected) << r.section << "/" << r.key << " = " << r.stored;
    }
    // One entry for each of the first ten rows; the three good rows and the Data element add none.
    EXPECT_EQ(f.config->BadKeys().size(), 10);
    EXPECT_TRUE(f.dialogs.Texts.isEmpty()); // logged, not a box per key
    // The content of Data is handed out as XML text without the Data element itself.
    EXPECT_EQ(f.config->DataXml(), QStringLiteral("<files><file name=\"a.vkp\"/></files>"));

    // The save keeps the list of phrase files and the good values.
    ASSERT_TRUE(f.config->SaveConfiguration());
    const TXMLConfigFile store(f.UserFile(), TXMLConfigFile::ConfigHeader);
    EXPECT_TRUE(store.PathExists(QStringLiteral("vdkconfig/PhraseFile/Data/files/file")));
    EXPECT_EQ(store.ReadInteger(QStringLiteral("Expert"), QStringLiteral("GlobalTiming"), 0), 500);
}

// Follows one user from a shared file to an own one. While the user's folder has no config.xml the
// common file is read; the first save creates the user's file, which is then preferred.
TEST(ConfigFile, LocationsReadFromCommonOrOptionAndSaveToTheUsersFolder)
{
    Fixture f;
    f.dir.write(QStringLiteral("common/config.xml"),
                "<xml><vdkconfig><Expert><GlobalTiming>400</GlobalTiming></Expert>"
                "<PhraseFile><Data><files><file name=\"shared.vkp\"/></files></Data></PhraseFile></vdkconfig></xml>");
    const QByteArray common = f.dir.read(QStringLiteral("common/config.xml"));
    EXPECT_EQ(f.config->LoadFileName(), f.dir.file(QStringLiteral("common/config.xml")));
    f.config->LoadConfiguration(true);
    EXPECT_EQ(f.settings->GlobalTimingInterval(), 400);
    ASSERT_TRUE(f.config->SaveConfiguration());
    // Compared byte for byte, since a save that went back to where the settings were read from
    // would change them for every user of the common folder.
    EXPECT_EQ(f.dir.read(QStringLiteral("common/config.xml")), common);
    const TXMLConfigFile saved(f.UserFile(), TXMLConfigFile::ConfigHeader);
    // The save carries over what was read from the common file, the list of phrase files included,
    // so the user loses nothing when the own file takes over.
    EXPECT_EQ(saved.ReadInteger(QStringLiteral("Expert"), QStringLiteral("GlobalTiming"), 0), 400);
    EXPECT_TRUE(saved.PathExists(QStringLiteral("vdkconfig/PhraseFile/Data/files/file")));
    EXPECT_EQ(f.config->LoadFileName(), f.UserFile());
    EXPECT_EQ(f.config->ShownFileName(), f.UserFile());

    // -configfile= wins for reading; the save still goes to the user's folder.
    f.dir.write(QStringLiteral("elsewhere.xml"),
                "<xml><vdkconfig><Expert><GlobalTiming>300</GlobalTiming></Expert></vdkconfig></xml>");
    f.Renew();
    // Set after Renew, which has made a new config object, and before the load that has to use it.
    f.config->ConfigPath = f.dir.file(QStringLiteral("elsewhere.xml"));
    f.config->LoadConfiguration(true);
    EXPECT_EQ(f.settings->GlobalTimingInterval(), 300);
    // The name shown is where a save goes, even though the values were just read from
    // elsewhere.xml.
    EXPECT_EQ(f.config->ShownFileName(), f.UserFile());
    ASSERT_TRUE(f.config->SaveConfiguration());
    // The user's file held 400 from the first save, so 300 shows that values read through
    // ConfigPath replace it there.
    EXPECT_EQ(StoredText(f.UserFile(), QStringLiteral("Expert"), QStringLiteral("GlobalTiming")), QStringLiteral("300"));
}

// A save must update the existing document and not build a new one from the known keys. Otherwise
// keys that are only read, and sections the program does not know, such as Legacy, would vanish at
// the first save.
TEST(ConfigFile, KeysNoSaveWritesSurviveSaving)
{
    Fixture f;
    f.WriteUser("<General><ConfigDisabled>0</ConfigDisabled><ClipCacheHK>1234</ClipCacheHK></General>"
                "<Expert><KeyDelay>25</KeyDelay></Expert><Hidden><MaxAutotextLength>40</MaxAutotextLength>"
                "<CCFolderHK>777</CCFolderHK></Hidden><Legacy><Old>kept</Old></Legacy>");
    f.config->LoadConfiguration(true);
    EXPECT_EQ(f.settings->KeyDelay(), 25);
    EXPECT_EQ(f.settings->ClipCacheFolderHotkey(), 777);
    // Not present in the file, so it stays 0; this also shows that the 777 of the neighbouring
    // folder hotkey is not given to the wrong setting.
    EXPECT_EQ(f.settings->LastUsedFolderHotkey(), 0);
    ASSERT_TRUE(f.config->SaveConfiguration());
    const struct { const char* section; const char* key; const char* value; } kept[] = {
        {"General", "ConfigDisabled", "0"}, {"General", "ClipCacheHK", "1234"}, {"Expert", "KeyDelay", "25"},
        {"Hidden", "MaxAutotextLength", "40"}, {"Hidden", "CCFolderHK", "777"}, {"Legacy", "Old", "kept"},
    };
    for (const auto& k : kept)
        EXPECT_EQ(StoredText(f.UserFile(), QString::fromLatin1(k.section), QString::fromLatin1(k.key)),
                  QString::fromLatin1(k.value))
            << k.key;
}

// A lock can come from the file's permissions or from keys inside it. In both cases doNoSettings()
// turns true at the load and SaveConfiguration refuses.
TEST(ConfigFile, ReadOnlyFileLocksTheSettingsAndIsNeverWritten)
{
    Fixture f;
    f.WriteUser("<Expert><GlobalTiming>400</GlobalTiming></Expert>");
    ASSERT_EQ(::chmod(QFile::encodeName(f.UserFile()).constData(), 0400), 0);
    const QByteArray before = f.UserBytes();
    f.config->LoadConfiguration(true);
    EXPECT_TRUE(f.settings->doNoSettings());
    // Tries to change a value first, so that the refused save is not simply one with nothing new
    // to write.
    f.settings->SetGlobalTimingInterval(900);
    EXPECT_FALSE(f.config->SaveConfiguration());
    EXPECT_EQ(f.UserBytes(), before);

    // "ConfigDisabled" locks as well; "EditDisabled" locks editing.
    ::chmod(QFile::encodeName(f.UserFile()).constData(), 0600);
    f.WriteUser("<General><ConfigDisabled>1</ConfigDisabled><EditDisabled>1</EditDisabled></General>");
    f.Renew();
    f.config->LoadConfiguration(true);
    EXPECT_TRUE(f.settings->doNoSettings());
    EXPECT_TRUE(f.settings->doNoEdit());
    EXPECT_FALSE(f.config->SaveConfiguration());
}

// A file cut off in the middle of an end tag cannot be parsed. The program goes on with defaults,
// and the next save may write a new file only because the broken one is kept under another name.
TEST(ConfigFile, DamagedFileIsKeptAsideAndNotOverwritten)
{
    Fixture f;
    const QByteArray damaged = "<xml><vdkconfig><General><SimpleMode>0</Simple";
    f.dir.write(QStringLiteral("user/config.xml"), damaged);
    f.config->LoadConfiguration(true);
    EXPECT_TRUE(f.settings->SimpleMode()); // the default
    // The single entry "*" stands for the whole file, as no particular key could be named.
    EXPECT_EQ(f.config->BadKeys(), QStringList{QStringLiteral("*")});
    ASSERT_TRUE(f.config->SaveConfiguration());
    const QStringList aside = QDir(f.dir.file(QStringLiteral("user")))
                                  .entryList({QStringLiteral("config.xml.damaged-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(f.dir.read(QStringLiteral("user/") + aside.first()), damaged);
    // Checks only that the key is there, which shows that a readable document has taken the place
    // of the broken one.
    EXPECT_TRUE(StoredText(f.UserFile(), QStringLiteral("General"), QStringLiteral("SimpleMode")));
    // The user is told once, with the name of the kept copy.
    ASSERT_EQ(f.dialogs.Texts.size(), 1);
    EXPECT_TRUE(f.dialogs.Texts.first().contains(QLatin1String("default settings")));
    EXPECT_TRUE(f.dialogs.Texts.first().contains(f.dir.file(QStringLiteral("user/") + aside.first())));
    f.Renew();
    f.config->LoadConfiguration(true);
    // Texts belongs to the fixture and outlives Renew, so the count still includes the first
    // message; staying at 1 means that the new file loads without another.
    EXPECT_EQ(f.dialogs.Texts.size(), 1);
}

// Three runs of the program: a manual proxy with an account is saved, then overridden from the
// command line for one run, then switched to the system's proxy, which clears the stored account.
TEST(ConfigFile, ProxyValuesSecretsAndCommandLineProxy)
{
    Fixture f;
    f.config->LoadConfiguration(true);
    f.settings->SetProxyMode(vdk::ProxyModeManual);
    f.settings->SetProxyServer(QStringLiteral("proxy.example"));
    f.settings->SetProxyPort(3128);
    f.settings->SetProxyUsername(QStringLiteral("bob"));
    f.settings->SetProxyPassword(QStringLiteral("zq-p\u00e4ssw\u00f6rd"));
    // The setters also update the process-wide proxy values at once, without a save or a reload.
    EXPECT_EQ(vdk::ProxyHost, QStringLiteral("proxy.example"));
    ASSERT_TRUE(f.config->SaveConfiguration());
    // Only the plain ASCII start of the password is searched for, as the umlauts after it could
    // appear in several encodings. For the name, the brackets limit the match to a complete
    // element text.
    EXPECT_FALSE(f.UserBytes().contains("zq-"));
    EXPECT_FALSE(f.UserBytes().contains(">bob<"));

    f.Renew();
    // Set before the load, so the load has to keep the stored proxy for the settings while leaving
    // the command line's in use.
    f.settings->SetCommandLineProxy(vdk::ProxyModeManual, QStringLiteral("cli.example"), 8080, QString(), QString());
    f.config->LoadConfiguration(true);
    EXPECT_EQ(f.settings->ProxyPassword(), QStringLiteral("zq-p\u00e4ssw\u00f6rd"));
    EXPECT_EQ(f.settings->ProxyUsername(), QStringLiteral("bob"));
    EXPECT_EQ(vdk::ProxyHost, QStringLiteral("cli.example")); // the command line wins for this run
    ASSERT_TRUE(f.config->SaveConfiguration());
    EXPECT_FALSE(f.UserBytes().contains("cli.example"));
    EXPECT_EQ(StoredText(f.UserFile(), QStringLiteral("General"), QStringLiteral("ProxyServer")),
              QStringLiteral("proxy.example"));

    // Any mode but manual stores no account.
    f.Renew();
    f.config->LoadConfiguration(true);
    f.settings->SetProxyMode(vdk::ProxyModeSystem);
    ASSERT_TRUE(f.config->SaveConfiguration());
    const QString file = f.UserFile(), g = QStringLiteral("General");
    EXPECT_EQ(StoredText(file, g, QStringLiteral("DoProxy")), QStringLiteral("2"));
    // An empty text is expected, not a missing key: StoredText would return nullopt for that,
    // which is not equal to QString().
    EXPECT_EQ(StoredText(file, g, QStringLiteral("ProxyServer")), QString());
    EXPECT_EQ(StoredText(file, g, QStringLiteral("ProxyPort")), QStringLiteral("80"));
    EXPECT_EQ(StoredText(file, g, QStringLiteral("ProxyUsername")), QString());
    EXPECT_EQ(StoredText(file, g, QStringLiteral("ProxyPassword")), QString());
}

// Scrambled values come with two keys: the password in the file uses a built-in one, the block
// lists use the ComputerId. Text that cannot be decoded must leave the setting alone and not
// replace it with rubbish or an empty string.
TEST(ConfigFile, ScrambledValuesAndTheSessionPassword)
{
    Fixture f;
    const QString np = TConfigFile::EncodeScrambled(QStringLiteral("file-pass"),
                                                    vdk::BuiltInKey(TBuiltInKey::PhraseFilePassword));
    f.WriteUser(("<PhraseFile><NP>" + np + "</NP></PhraseFile>").toUtf8());
    f.config->LoadConfiguration(true);
    EXPECT_EQ(f.settings->SessionPassword(), QStringLiteral("file-pass"));
    ASSERT_TRUE(f.config->SaveConfiguration());
    // Unlike the other keys that are only read, which survive a save, this one is removed, so the
    // password is taken from the file once and does not stay there.
    EXPECT_FALSE(StoredText(f.UserFile(), QStringLiteral("PhraseFile"), QStringLiteral("NP")));

    // A damaged scrambled value leaves the property as it was.
    f.WriteUser("<General><ProxyPassword>@@@</ProxyPassword></General>");
    f.Renew();
    // Set on the new object before loading, to tell "left as it was" from "reset to the default",
    // which would be empty.
    f.settings->SetProxyPassword(QStringLiteral("before"));
    f.config->LoadConfiguration(true);
    EXPECT_EQ(f.settings->ProxyPassword(), QStringLiteral("before"));
    EXPECT_EQ(f.config->BadKeys(), QStringList{QStringLiteral("General/ProxyPassword")});

    // The auto-learn block lists go together: one damaged leaves both as they were.
    const QString ignore = TConfigFile::EncodeScrambled(QStringLiteral("new"), f.config->ComputerId);
    f.WriteUser(("<AutoLearn><IgnoreList>" + ignore + "</IgnoreList><SingleBlockList>@@@</SingleBlockList></AutoLearn>")
                    .toUtf8());
    f.Renew();
    f.settings->SetAutoLearnIgnoreList(QStringLiteral("old"));
    f.settings->SetAutoLearnSingleBlockList(QStringLiteral("old2"));
    f.config->LoadConfiguration(true);
    // The ignore list could be decoded to "new", yet it stays "old" because its partner failed.
    EXPECT_EQ(f.settings->AutoLearnIgnoreList(), QStringLiteral("old"));
    EXPECT_EQ(f.settings->AutoLearnSingleBlockList(), QStringLiteral("old2"));
}

// One sound lies inside the program folder and one beside it, so the stored path must also work
// with "..". Loading turns both back into absolute paths.
TEST(ConfigFile, SoundFilesAreStoredRelativeToTheProgramFolder)
{
    Fixture f;
    const QString program = f.dir.file(QStringLiteral("prog"));
    const QString cwd = QDir::currentPath();
    f.config->ProgramFolder = program;
    f.config->LoadConfiguration(true);
    f.settings->SetSoundFile(0, program + QStringLiteral("/sounds/a.wav"));
    f.settings->SetSoundFile(1, f.dir.file(QStringLiteral("other/b.wav")));
    ASSERT_TRUE(f.config->SaveConfiguration());
    EXPECT_EQ(StoredText(f.UserFile(), QStringLiteral("General"), QStringLiteral("SoundFile0")),
              QStringLiteral("sounds/a.wav"));
    EXPECT_EQ(StoredText(f.UserFile(), QStringLiteral("General"), QStringLiteral("SoundFile1")),
              QStringLiteral("../other/b.wav"));
    f.Renew();
    // Without the same ProgramFolder on the new object the relative paths would be resolved
    // against something else.
    f.config->ProgramFolder = program;
    f.config->LoadConfiguration(true);
    EXPECT_EQ(f.settings->GetSoundFile(0), program + QStringLiteral("/sounds/a.wav"));
    EXPECT_EQ(f.settings->GetSoundFile(1), f.dir.file(QStringLiteral("other/b.wav")));
    // Paths must be converted without changing the working directory, which the whole process
    // shares.
    EXPECT_EQ(QDir::currentPath(), cwd);
}

// Day numbers are compared, not hours. 46000.5 - 0.2 = 46000.3 still falls on day 46000 and keeps
// the counters 5 and 50; 46000.5 - 1.0 = 45999.5 falls on day 45999 and they start at 0. The
// totals stay either way.
TEST(ConfigFile, TodaysCountersBelongToTheDayTheyWereSaved)
{
    for (const double statsDate : {kNow - 0.2, kNow - 1.0}) {
        Fixture f;
        f.WriteUser(QStringLiteral("<Statistics><StatsDate>%1</StatsDate><TodayPhrases>5</TodayPhrases>"
                                   "<TodayChars>50</TodayChars><TotalPhrases9>70</TotalPhrases9>"
                                   "<TotalChars>700</TotalChars></Statistics>")
                        .arg(QString::number(statsDate, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')))
                        .toUtf8());
        f.config->LoadConfiguration(true);
        const bool today = std::floor(statsDate) == std::floor(kNow);
        EXPECT_EQ(f.settings->todayPhrases(), today ? 5 : 0) << statsDate;
        EXPECT_EQ(f.settings->todayChars(), today ? 50 : 0) << statsDate;
        EXPECT_EQ(f.settings->totalPhrases(), 70);
        EXPECT_EQ(f.settings->totalChars(), 700);
    }
}

// LoadConfiguration(false) reads again while the program runs and must not undo what the user has
// since done to the window, so the width stays 1000 although the file says 900.
TEST(ConfigFile, ReloadSkipsFullLoadKeysAndResetQuestionDeletesTheFile)
{
    Fixture f;
    f.WriteUser("<MainWindow><Width>900</Width></MainWindow><Expert><GlobalTiming>400</GlobalTiming></Expert>");
    f.config->LoadConfiguration(true);
    EXPECT_EQ(f.settings->MainWidth(), 900);
    f.settings->SetMainWidth(1000);
    f.config->LoadConfiguration(false);
    EXPECT_EQ(f.settings->MainWidth(), 1000);
    EXPECT_EQ(f.settings->GlobalTimingInterval(), 400);
    // This setter saves the whole configuration at once.
    f.settings->SetLastNewPhraseFocusedControl(1);
    EXPECT_EQ(StoredText(f.UserFile(), QStringLiteral("Edit"), QStringLiteral("LastNewPhraseFocus")), QStringLiteral("1"));
    EXPECT_EQ(StoredText(f.UserFile(), QStringLiteral("MainWindow"), QStringLiteral("Width")), QStringLiteral("1000"));

    // The order counts: "no" leaves the file for the second pass, while "yes" deletes it. The
    // first pass therefore loads the stored 400 and the second the default 750.
    for (const int answer : {vdkdlg::IDNO, vdkdlg::IDYES}) {
        f.Renew();
        f.dialogs.Answer = answer;
        f.dialogs.Texts.clear();
        // Renew has just set this to "not held", so it must be replaced after Renew and before the
        // load, which asks the question.
        f.config->ResetKeysHeld = [] { return true; };
        f.config->LoadConfiguration(true);
        EXPECT_EQ(f.dialogs.Texts.size(), 1);
        EXPECT_EQ(QFile::exists(f.UserFile()), answer == vdkdlg::IDNO);
        EXPECT_EQ(f.settings->GlobalTimingInterval(), answer == vdkdlg::IDNO ? 400 : 750);
    }
}

TEST(ConfigFile, ComputerIdentifierIsEightHexDigitsOfTheSerial)
{
    // The variable takes precedence over the argument, so one left in the environment would make
    // all the results below equal.
    qunsetenv("U3_DEVICE_SERIAL");
    const QString a = vdkcfg::ComputerIdentifier(QStringLiteral("0A1B2C3D"));
    EXPECT_EQ(a.size(), 8);
    EXPECT_EQ(a, a.toLower());
    EXPECT_EQ(a, vdkcfg::ComputerIdentifier(QStringLiteral("0A1B2C3D")));
    EXPECT_NE(a, vdkcfg::ComputerIdentifier(QStringLiteral("0A1B2C3E")));
    // The serial is taken from the middle of the variable: eight characters are skipped and the
    // next eight, 0A1B2C3D, are used. That is the first serial above, so the result equals a, and
    // the argument FFFFFFFF is ignored.
    qputenv("U3_DEVICE_SERIAL", "xxxxxxxx0A1B2C3Dyy");
    EXPECT_EQ(vdkcfg::ComputerIdentifier(QStringLiteral("FFFFFFFF")), a);
    qunsetenv("U3_DEVICE_SERIAL");
}

namespace {
// A hotkey table that fails with an exception, as a broken subsystem would.
class TThrowingHotkeys : public IProgramHotkeys {
public:
    // Code 0, which stands for no hotkey, does not throw, so a hotkey can be cleared while this
    // table is attached.
    bool SetProgramHotkey(TWhich, int code) override
    {
        if (code != 0)
            throw EVdkError(QStringLiteral("hotkey table broken"));
        return false;
    }
};
} // namespace

// Breaks a load in the middle and then a save. Two hotkeys in the file would each make the table
// throw, yet one message is expected, and the values and the Data element must still be read.
TEST(ConfigFile, FailuresAreReportedOnceAndStopNothing)
{
    Fixture f;
    TThrowingHotkeys hotkeys;
    f.WriteUser("<General><NewPhraseShortcut>1090</NewPhraseShortcut><OpenSetShortcut>1091</OpenSetShortcut></General>"
                "<Expert><GlobalTiming>400</GlobalTiming></Expert>"
                "<PhraseFile><Data><files/></Data></PhraseFile>");
    // Cleared before the table is attached, so that the failure comes from the codes 1090 and 1091
    // during the load.
    f.settings->SetNewPhraseHotkey(0);
    f.settings->AttachHotkeys(&hotkeys);
    f.config->LoadConfiguration(true);
    EXPECT_EQ(f.dialogs.Texts, QStringList{QStringLiteral("Could not load Settings:\rhotkey table broken")});
    EXPECT_EQ(f.settings->GlobalTimingInterval(), 400);
    EXPECT_EQ(f.config->DataXml(), QStringLiteral("<files/>"));
    // hotkeys is declared after f and so is destroyed first; detaching it keeps the settings from
    // holding a pointer to a dead table.
    f.settings->AttachHotkeys(nullptr);

    // A folder that cannot be made: the save reports and writes nothing.
    f.dialogs.Texts.clear();
    // A regular file stands where a parent folder would be needed, so creating the folder fails
    // whatever permissions the user running the test has.
    f.dir.write(QStringLiteral("blocker"), "x");
    f.config->UserDataFolder = f.dir.file(QStringLiteral("blocker/sub"));
    EXPECT_FALSE(f.config->SaveConfiguration());
    ASSERT_EQ(f.dialogs.Texts.size(), 1);
    EXPECT_TRUE(f.dialogs.Texts.first().startsWith(QStringLiteral("Could not save Settings:\r")));
}
