// The vocabulary of config.xml: every key with its section, stored form,
// default, range and flags, in the order the loader reads them, and the order
// the writer writes them. The settings object and the config file both work
// from this one table.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <bitset>
#include <climits>
#include <vector>

// How a key's value is stored in the file.
enum class TCfgKind {
    // Text such as "false" or "no" therefore reads as true. The X11 headers define Bool and None
    // as macros; a source that includes them before this header would have the enumerators here
    // and in TSettingsTarget replaced.
    Bool,     // "0" false, any other text true
    // Held as an int, so a row's default has to fit one; INT_MIN, the default of InputDlgLeft, is
    // the lowest possible. Many rows of this kind have no range of their own and carry 1, 0 in the
    // range columns.
    Int,      // decimal
    // The value type is int although the number fits 16 bits. The kind itself sets no limit that
    // HasRange would know of, which is why each row of this kind spells out 0, 65535; a new hotkey
    // row has to do the same.
    Hotkey,   // TExShortcut, 0..65535
    // Red is the low byte, the reverse of the usual RRGGBB: QsRectColor's 0x002371D2 is red D2
    // (210), green 71 (113) and blue 23 (35). QRgb keeps red in bits 16 to 23, so passing the
    // number on unchanged would swap red and blue. System colours lie above INT_MAX, 0xFF000004
    // being 4278190084, hence the unsigned value type.
    Colour,   // 32-bit colour number (0x00BBGGRR, system colours from 0xFF000000)
    Float,    // "," decimal separator
    // The whole part counts days and the fraction is the time of day, so .25 is 06:00 and adding
    // 1.0 moves on by one day. The three rows of this kind, lastDate, StatsDate and NextUpdate,
    // show 0.0 as default but carry cfDynDefault, so the zero is not the value to start from.
    Date,     // TDateTime as a float
    // No key is involved: the property and the file hold the same text. The session and proxy
    // passwords and the access tokens of the table use the scrambled kinds below instead.
    Str,      // the element text
    // The key does not come from the computer, so a config.xml carried to another machine still
    // yields the value there, as long as the phrase-file key is the same in both programs. Only
    // the file holds the scrambled form; the property and the Default column hold the plain value.
    // SessionPassword and the two proxy credentials use this kind.
    ScrFixed, // Base64 of the scrambled value under the phrase-file key
    // The drive serial goes into this key, so text stored on one computer does not give the value
    // back on another. The kind decides which key applies: changing a row from this kind to
    // ScrFixed, or back, makes the text already stored in users' files unreadable.
    ScrHw,    // Base64 of the scrambled value under the computer identifier
    // The same key as ScrHw, but another way of writing the bytes, and the two must not be mixed
    // up. A text can be valid as both: "DEADBEEF" is 4 bytes read as hex and 6 different bytes
    // read as Base64, so a wrong kind in a row need not show up as a decoding error.
    HexHw,    // hex bytes of the value scrambled under the computer identifier
    // The value type is QString, as for the text kinds, although the file holds elements and not
    // text. PhraseFileData is the one row of this kind. It ends the table, so it is loaded after
    // the other keys, while SaveOrder starts with it.
    Xml,      // a copy of an XML document's root element
};

// Each flag is one bit, so a row can join several with |, as MainLeft does: cfFullLoad |
// cfDynDefault is 1 + 32 = 33. The next free bit is 512. Because the enum is unscoped and based on
// unsigned, the joining needs no operators of its own and gives the plain unsigned number that
// TConfigKey::Flags stores.
enum TCfgFlag : unsigned {
    cfNone = 0,
    // Window positions and sizes such as MainLeft and ToolbarWidth carry it, so a reload in the
    // running program leaves alone what the user has moved or resized since the start.
    // SessionPassword and Touched have it too: their values in memory outlast a reload.
    cfFullLoad = 1,    // read only at start-up, not on a reload
    // The flag has a counterpart in SaveOrder: keys with it are absent there, keys without it are
    // listed. Setting or removing it therefore means editing both places. sqlPingInterval and
    // KeyDelay combine it with cfNonNegative, since a number typed into the file by hand can still
    // be out of range.
    cfReadOnly = 2,    // never written: survives saving as the user left it
    // Changing such a value in the file has no effect on the program. The three keys concerned,
    // maxDescLength, ShowDetails and DoNewBitmap, still stand in SaveOrder. Joined with cfReadOnly
    // it would make a key that is neither read nor written.
    cfWriteOnly = 4,   // never read
    // A lower bound without an upper one; zero is in range. The rows that carry it all have 1, 0
    // in the range columns, so HasRange is false for them and the flag has to be tested on its
    // own, or -1 would pass for ConnectTimeout. Language reaches the same effect the other way,
    // with the range 0, INT_MAX and no flag.
    cfNonNegative = 8, // a negative value is out of range
    // doNetwork is the one row with it. Its key is "LocalOnly", so a stored "0" means that
    // doNetwork is true and a "1" that it is false. Reading and writing both have to invert: with
    // only one of them doing so, each save and load would flip the setting.
    cfNegated = 16,    // the file holds the negation of the property
    // The Default column of such a row is 0, 0.0 or an empty string and must not be used for a
    // missing key. MainLeft and MainTop have the flag while MainWidth and MainHeight do not: the
    // size starts at a fixed 750 by 570, the position is worked out.
    cfDynDefault = 32, // the default depends on the moment or the machine
    // The seven PopupSearch keys carry it and no others do. SaveOrder lists them regardless of the
    // switches, so whoever walks that list has to test this flag key by key.
    cfQuickSearch = 64,// read only with -hidden, written with -hidden or the quick-search switch
    // Marks the five keys from ProxyMode to ProxyPassword, which are neighbours in the table and
    // in SaveOrder. Their target is None, so no subsystem's Touches reports a change to them; code
    // that cares has to ask for their ids with Contains.
    cfProxy = 128,     // part of the proxy group
    // DoStatistics and BlockEnter have it. A load changes just the stored value for them, so what
    // their setters do besides has to come about in another way; their targets, Statistics and
    // Hook, still show the change in a TCfgIdSet.
    cfNoSetter = 256,  // loading stores the value without the setter's side effect
};

// The subsystem a key's value feeds; its apply hook runs when the value changes.
enum class TSettingsTarget {
    // For keys that need no apply hook, among them the Show...Dlg switches, the proxy group and
    // ConfigDisabled. To TCfgIdSet::Touches it is a target like the others: asking for None gives
    // true as soon as one of these keys is in the set, so it does not mean "nothing to do".
    None,
    // The five hotkeys from NewPhraseHotkey to TrayPopupHotkey belong here, whereas ExecKey,
    // PartExecKey and BigPartExecKey go to Popups.
    MainWindow, // menus, actions, tray, layout
    // The target does not follow from the section: PartExecKey stands in "AutoLearn" and feeds the
    // popups, while AlPopupShowDelay stands in "Popup" and feeds AutoLearn.
    Popups,     // the tray and cursor popups and their program-wide copies
    // Also takes AcMinLength and AcMinCount from the section "AutoCorrect" and doSaveWordsDaz from
    // "Hidden".
    AutoLearn,  // the auto-learn engine, its toolbar and monitor
    // Gets doIgnoreCaps, doRndDelay, KeyDelay and BlockEnter. Other delays, such as
    // PopupPasteDelay and RichClbDelay, go to Expansion.
    Hook,       // the keyboard hook and output timing
    Expansion,  // matching and insertion
    // Besides most of "Phrase File" this covers the "Cloud" and "ClipCache" sections, and
    // read-only hotkeys from "General" and "Hidden".
    Library,    // the phrase library and its special files
    Statistics, // typing statistics and the speedometer
    Editors,    // editor frames and their view options
    // Takes the positions InputDlgLeft to FormularTop from "Dialogs", besides the mail, shortener,
    // status and translator keys of "Expert".
    Macros,     // values owned by the macro language
    // The section "Network" is no guide here either: lUDPPort and sUDPPort come from "General",
    // and sqlPingInterval, which stands in "Network", feeds Library.
    Network,    // phrase network client and discovery
    Search,     // the quick-search panel
    Updates,    // the update check
    Sounds,
    // The number of targets with None included: 14, for the values 0 to 13. It has to stay last,
    // so a new target goes above it. It is not a target itself, and a row must not name it: an
    // array with one slot per target ends just before this index.
    Count
};

// X(Property, Kind, Section, Key, Default, Min, Max, Flags, Target), in loading order.
// Min > Max (1, 0) means the value has no range.
#define VDK_MENU_BG 0xFF000004u
// The menu colours are system colour numbers counted from 0xFF000000 and not RGB values:
// 0xFF000007 is number 7 and 0xFF00001D number 29. Taken for 0x00BBGGRR they would come out almost
// black, so code that draws with a Colour value has to look at the high byte first.
#define VDK_MENU_TEXT 0xFF000007u
#define VDK_MENU_HIGHLIGHT 0xFF00001Du
#define VDK_CONFIG_KEYS(X)                                                                                              \
    X(doNetwork, Bool, "General", "LocalOnly", true, 1, 0, cfNegated, Network)                                          \
    X(Language, Int, "Dialogs", "Language", 0, 0, INT_MAX, cfNone, MainWindow)                                          \
    X(DoSyncFiles, Int, "Phrase File", "DoSyncFiles", -1, -1, 2, cfNone, Library)                                       \
    X(DropboxToken, HexHw, "Phrase File", "DBT", QString(), 1, 0, cfNone, Library)                                      \
    X(DropboxTokenSecret, HexHw, "Phrase File", "DBTS", QString(), 1, 0, cfNone, Library)                               \
    X(SessionPassword, ScrFixed, "Phrase File", "NP", QString(), 1, 0, cfFullLoad, Library)                             \
    X(Touched, Bool, "Phrase File", "PhrasesTouched", false, 1, 0, cfFullLoad, None)                                    \
    X(BackupCount, Int, "Phrase File", "BackupCount", 99, 1, 0, cfNone, Library)                                        \
    X(BackupPath, Str, "Phrase File", "BackupPath", QString(), 1, 0, cfDynDefault, Library)                             \
    X(RemoteCheckMinutes, Int, "Phrase File", "RemoteCheckMinutes", 5, 1, 1440, cfNone, Library)                       \
    X(CacheSQLData, Bool, "Phrase File", "CacheSQLData", false, 1, 0, cfNone, Library)                                  \
    X(AutoLearnActive, Bool, "AutoLearn", "Active", true, 1, 0, cfNone, AutoLearn)                                      \
    X(DoBigSentence, Bool, "AutoLearn", "BigSentence", true, 1, 0, cfNone, AutoLearn)                                   \
    X(DoLetterSentence, Bool, "AutoLearn", "SmallSentence", true, 1, 0, cfNone, AutoLearn)                              \
    X(DoNumSentence, Bool, "AutoLearn", "NumberSentence", true, 1, 0, cfNone, AutoLearn)                                \
    X(DoSpecSentence, Bool, "AutoLearn", "SpecSentence", false, 1, 0, cfNone, AutoLearn)                                \
    X(AutoLearnInsideWords, Bool, "AutoLearn", "InsideWords", true, 1, 0, cfNone, AutoLearn)                            \
    X(AutoLearnPrecisionSetting, Int, "AutoLearn", "Precision", 1, 1, 0, cfNone, AutoLearn)                             \
    X(WordVsSentecesProportion, Int, "AutoLearn", "WordsVsSentences", 2, 1, 0, cfNone, AutoLearn)                       \
    X(UsageVsLengthProportion, Int, "AutoLearn", "UsageVsLength", 4, 1, 0, cfNone, AutoLearn)                           \
    X(MaximumAutolearnResults, Int, "AutoLearn", "MaxSuggestCount", 5, 1, 0, cfNone, AutoLearn)                         \
    X(MaximumWordLife, Int, "AutoLearn", "MaxLife", 14, 1, 0, cfNone, AutoLearn)                                        \
    X(AutoLearnMaxSize, Int, "AutoLearn", "MaxSize", 100000, 1, 0, cfNone, AutoLearn)                                   \
    X(AutoLearnDoNumbers, Bool, "AutoLearn", "DoNumbers", true, 1, 0, cfNone, AutoLearn)                                \
    X(AutoLearnIgnoreList, ScrHw, "AutoLearn", "IgnoreList", QString(), 1, 0, cfNone, AutoLearn)                        \
    X(AutoLearnSingleBlockList, ScrHw, "AutoLearn", "SingleBlockList", QString(), 1, 0, cfNone, AutoLearn)              \
    X(lastDate, Date, "AutoLearn", "CompareDate", 0.0, 1, 0, cfDynDefault, AutoLearn)                                   \
    X(DoAutoPrecison, Bool, "AutoLearn", "AutoPrecision", true, 1, 0, cfNone, AutoLearn)                                \
    X(MinimumAutolearnLength, Int, "AutoLearn", "SuggestionLength", 15, 1, 0, cfNone, AutoLearn)                        \
    X(WordResLength, Int, "AutoLearn", "WordSuggestionLength", 5, 1, 0, cfNone, AutoLearn)                              \
    X(DoSingleContext, Bool, "AutoLearn", "SingleContext", true, 1, 0, cfNone, AutoLearn)                               \
    X(MinBlockLength, Int, "AutoLearn", "MinBlockLength", 3, 1, 0, cfReadOnly, AutoLearn)                               \
    X(AutoLearnAllowedApps, Str, "AutoLearn", "AllowedApps", QString(), 1, 0, cfNone, AutoLearn)                        \
    X(AutolearnDeclinedApps, Str, "AutoLearn", "DeclinedApps", QString(), 1, 0, cfNone, AutoLearn)                      \
    X(PartExecKey, Hotkey, "AutoLearn", "PartExec", 0, 0, 65535, cfNone, Popups)                                        \
    X(BigPartExecKey, Hotkey, "AutoLearn", "BigPartExec", 0, 0, 65535, cfNone, Popups)                                  \
    X(SentMailFolder, Str, "AutoLearn", "SentMail", QString(), 1, 0, cfNone, AutoLearn)                                 \
    X(ToolbarLeft, Int, "AutoLearnToolbar", "Left", 0, 1, 0, cfFullLoad, AutoLearn)                                     \
    X(ToolbarTop, Int, "AutoLearnToolbar", "Top", 0, 1, 0, cfFullLoad, AutoLearn)                                       \
    X(ToolbarWidth, Int, "AutoLearnToolbar", "Width", 623, 1, 0, cfFullLoad, AutoLearn)                                 \
    X(ToolbarHeight, Int, "AutoLearnToolbar", "Height", 485, 1, 0, cfFullLoad, AutoLearn)                               \
    X(MonitorLeft, Int, "AutoMon", "Left", 0, 1, 0, cfFullLoad, AutoLearn)                                              \
    X(MonitorTop, Int, "AutoMon", "Top", 0, 1, 0, cfFullLoad, AutoLearn)                                                \
    X(MonitorWidth, Int, "AutoMon", "Width", 434, 1, 0, cfFullLoad, AutoLearn)                                          \
    X(MonitorHeight, Int, "AutoMon", "Height", 657, 1, 0, cfFullLoad, AutoLearn)                                        \
    X(DoStatistics, Bool, "General", "DoStats", true, 1, 0, cfNoSetter, Statistics)                                     \
    X(sqlPingInterval, Int, "Network", "SQLPingInterval", 10000, 1, 0, cfReadOnly | cfNonNegative, Library)             \
    X(StatsDate, Date, "Statistics", "StatsDate", 0.0, 1, 0, cfDynDefault, Statistics)                                  \
    X(todayPhrases, Int, "Statistics", "TodayPhrases", 0, 1, 0, cfNone, Statistics)                                     \
    X(todayChars, Int, "Statistics", "TodayChars", 0, 1, 0, cfNone, Statistics)                                         \
    X(totalPhrases, Int, "Statistics", "TotalPhrases9", 0, 1, 0, cfNone, Statistics)                                    \
    X(totalChars, Int, "Statistics", "TotalChars", 0, 1, 0, cfNone, Statistics)                                         \
    X(uSpeed, Int, "Statistics", "UserSpeed", 120, -32768, 32767, cfNone, Statistics)                                   \
    X(uLoan, Int, "Statistics", "UserLoan", 10, 1, 0, cfNone, Statistics)                                               \
    X(TypingMeasured, Bool, "Statistics", "Measured", false, 1, 0, cfNone, Statistics)                                  \
    X(SimpleMode, Bool, "General", "SimpleMode", true, 1, 0, cfNone, MainWindow)                                        \
    X(PopupDisplayMode, Int, "General", "PopupDisplayMode", 0, 1, 0, cfNone, Popups)                                    \
    X(PopupPositionMode, Int, "General", "PopupPositionMode", 0, 0, 4, cfNone, Popups)                                  \
    X(PopupFixedPositionX, Int, "General", "PopupFixedPositionX", 0, 1, 0, cfNone, Popups)                              \
    X(PopupFixedPositionY, Int, "General", "PopupFixedPositionY", 0, 1, 0, cfNone, Popups)                              \
    X(MaxPopupItems, Int, "General", "PopupMaxItems", 20, 1, 0, cfNone, Popups)                                         \
    X(ClipCacheHK, Hotkey, "General", "ClipCacheHK", 0, 0, 65535, cfReadOnly, Library)                                  \
    X(LastUsedHK, Hotkey, "General", "LastUsedHK", 0, 0, 65535, cfReadOnly, Library)                                    \
    X(LastSentenceHK, Hotkey, "General", "LastSentenceHK", 0, 0, 65535, cfReadOnly, Library)                            \
    X(AutoCorrectHK, Hotkey, "General", "AutoCorrectHK", 0, 0, 65535, cfReadOnly, Library)                              \
    X(doAutoSkip, Bool, "General", "AutoSkip", true, 1, 0, cfNone, Expansion)                                           \
    X(DoSound0, Bool, "General", "DoSound0", false, 1, 0, cfNone, Sounds)                                               \
    X(SoundFile0, Str, "General", "SoundFile0", QString(), 1, 0, cfNone, Sounds)                                        \
    X(DoSound1, Bool, "General", "DoSound1", false, 1, 0, cfNone, Sounds)                                               \
    X(SoundFile1, Str, "General", "SoundFile1", QString(), 1, 0, cfNone, Sounds)                                        \
    X(DoSound2, Bool, "General", "DoSound2", false, 1, 0, cfNone, Sounds)                                               \
    X(SoundFile2, Str, "General", "SoundFile2", QString(), 1, 0, cfNone, Sounds)                                        \
    X(DoSound3, Bool, "General", "DoSound3", false, 1, 0, cfNone, Sounds)                                               \
    X(SoundFile3, Str, "General", "SoundFile3", QString(), 1, 0, cfNone, Sounds)                                        \
    X(DoSound4, Bool, "General", "DoSound4", false, 1, 0, cfNone, Sounds)                                               \
    X(SoundFile4, Str, "General", "SoundFile4", QString(), 1, 0, cfNone, Sounds)                                        \
    X(doIgnoreCaps, Bool, "General", "IgnoreCaps", false, 1, 0, cfNone, Hook)                                           \
    X(ExecKey, Hotkey, "General", "ExecKey", 9, 0, 65535, cfNone, Popups)                                               \
    X(PopupModifier, Int, "General", "PopupModifier", 0, 0, 5, cfNone, Popups)                                          \
    X(PopupShortcutType, Int, "General", "PopupShortcutType", 2, 0, 4, cfNone, Popups)                                  \
    X(PopupSearchCount, Int, "General", "PopupSearchCount", 0, 1, 0, cfQuickSearch, Popups)                             \
    X(PopupSearchInline, Bool, "General", "PopupSearchInline", true, 1, 0, cfQuickSearch, Popups)                       \
    X(PopupSearchInlineExt, Bool, "General", "PopupSearchInlineExt", true, 1, 0, cfQuickSearch, Popups)                 \
    X(PopupSearchCase, Bool, "General", "PopupSearchCase", false, 1, 0, cfQuickSearch, Popups)                          \
    X(PopupSearchRecurse, Bool, "General", "PopupSearchRecurse", true, 1, 0, cfQuickSearch, Popups)                     \
    X(PopupSearchText, Bool, "General", "PopupSearchMenuText", true, 1, 0, cfQuickSearch, Popups)                       \
    X(PopupSearchExtended, Bool, "General", "PopupSearchExtended", false, 1, 0, cfQuickSearch, Popups)                  \
    X(NewPhraseHotkey, Hotkey, "General", "NewPhraseShortcut", 3139, 0, 65535, cfNone, MainWindow)                      \
    X(LastPhraseHotkey, Hotkey, "General", "LastUsedShortcut", 0, 0, 65535, cfNone, MainWindow)                         \
    X(OpenSetHotkey, Hotkey, "General", "OpenSetShortcut", 0, 0, 65535, cfNone, MainWindow)                             \
    X(EnDisHotkey, Hotkey, "General", "EnDisAppShortcut", 0, 0, 65535, cfNone, MainWindow)                              \
    X(TrayPopupHotkey, Hotkey, "General", "TrayPopupShortcut", 0, 0, 65535, cfNone, MainWindow)                         \
    X(doUpdates, Int, "General", "CheckUpdates", 1, 0, 4, cfNone, Updates)                                              \
    X(NextUpdate, Date, "General", "NextUpdate", 0.0, 1, 0, cfDynDefault, Updates)                                      \
    X(lUDPPort, Int, "General", "ListenUDPPort", 1036, 1, 0, cfNone, Network)                                           \
    X(sUDPPort, Int, "General", "ServerUDPPort", 1037, 1, 0, cfNone, Network)                                           \
    X(ProxyMode, Int, "General", "DoProxy", 0, 0, 255, cfProxy, None)                                                   \
    X(ProxyServer, Str, "General", "ProxyServer", QString(), 1, 0, cfProxy, None)                                       \
    X(ProxyPort, Int, "General", "ProxyPort", -1, 1, 0, cfProxy, None)                                                  \
    X(ProxyUsername, ScrFixed, "General", "ProxyUsername", QString(), 1, 0, cfProxy, None)                              \
    X(ProxyPassword, ScrFixed, "General", "ProxyPassword", QString(), 1, 0, cfProxy, None)                              \
    X(ConfigDisabled, Bool, "General", "ConfigDisabled", false, 1, 0, cfReadOnly, None)                                 \
    X(EditDisabled, Bool, "General", "EditDisabled", false, 1, 0, cfReadOnly, None)                                     \
    X(ClipPlain, Bool, "ClipCache", "PlainOnly", true, 1, 0, cfNone, Library)                                           \
    X(ClipTrim, Bool, "ClipCache", "TrimSpaces", false, 1, 0, cfNone, Library)                                          \
    X(AcMinLength, Int, "AutoCorrect", "MinLength", 4, 1, 0, cfNone, AutoLearn)                                         \
    X(AcMinCount, Int, "AutoCorrect", "MinCount", 3, 1, 0, cfNone, AutoLearn)                                           \
    X(MinLastSentenceLength, Int, "LastText", "MinLength", 10, 1, 0, cfNone, Library)                                   \
    X(ShowInsertDlg, Bool, "Dialogs", "ShowInsertDlg", true, 1, 0, cfNone, None)                                        \
    X(ShowDeleteDlg, Bool, "Dialogs", "ShowDeleteDlg", true, 1, 0, cfNone, None)                                        \
    X(ShowDatalossDlg, Bool, "Dialogs", "ShowDatalossDlg", true, 1, 0, cfNone, None)                                    \
    X(ShowMacroErrorDlg, Bool, "Dialogs", "ShowMacroErrorDlg", true, 1, 0, cfNone, None)                                \
    X(ShowExpertDlg, Bool, "Dialogs", "ShowExpertDlg", true, 1, 0, cfNone, None)                                        \
    X(ShowHotkeyCheckDlg, Bool, "Dialogs", "ShowHotkeyCheckDlg", true, 1, 0, cfNone, None)                              \
    X(ShowCharsNullDlg, Bool, "Dialogs", "ShowCharsNullDlg", true, 1, 0, cfNone, None)                                  \
    X(ShowExtendedConfirmation, Bool, "Dialogs", "ShowExtendedConfirmation", true, 1, 0, cfNone, None)                  \
    X(ShowFunDlg, Bool, "Dialogs", "ShowFunDlg", true, 1, 0, cfNone, None)                                              \
    X(ShowAppPhrase, Bool, "Dialogs", "ShowAppPhrase", true, 1, 0, cfNone, None)                                        \
    X(ShowDetailsDlg, Bool, "Dialogs", "ShowDetailsDlg", true, 1, 0, cfNone, None)                                      \
    X(ShowBadAutotextDlg, Bool, "Dialogs", "ShowBadAutotextDlg", true, 1, 0, cfNone, None)                              \
    X(ShowUpdateDialog, Bool, "Dialogs", "ShowUpdateDialog", true, 1, 0, cfNone, None)                                  \
    X(ShowOptsChangeDlg, Bool, "Dialogs", "ShowOptsChangeDlg", true, 1, 0, cfNone, None)                                \
    X(ShowUSBDlg, Bool, "Dialogs", "ShowUSBDlg", true, 1, 0, cfNone, None)                                              \
    X(ShowNoneDelimDlg, Bool, "Dialogs", "ShowNoneDelimDlg", true, 1, 0, cfNone, None)                                  \
    X(ShowSearchInserts, Bool, "Dialogs", "ShowSearchInserts", true, 1, 0, cfNone, None)                                \
    X(ShowAsianCheck, Bool, "Dialogs", "ShowAsianCheck", true, 1, 0, cfNone, None)                                      \
    X(ServerFoundCheck, Bool, "Dialogs", "ServerFoundCheck", true, 1, 0, cfNone, None)                                  \
    X(ShowMultiEditDlg, Bool, "Dialogs", "ShowMultiEditDlg", true, 1, 0, cfNone, None)                                  \
    X(FirstStart, Bool, "Dialogs", "FirstStart", true, 1, 0, cfNone, None)                                              \
    X(ShowAllAppDlg, Bool, "Dialogs", "ShowAllAppDlg", true, 1, 0, cfNone, None)                                        \
    X(ShowToolCloseDlg, Bool, "Dialogs", "ShowToolCloseDlg", true, 1, 0, cfNone, None)                                  \
    X(ShowExportPassDlg, Bool, "Dialogs", "ShowExportPassDlg", true, 1, 0, cfNone, None)                                \
    X(ShowDropBoxFilesDlg, Bool, "Dialogs", "ShowDropBoxFilesDlg", true, 1, 0, cfNone, None)                            \
    X(ShowDelimBalloon, Bool, "Dialogs", "ShowDelimBalloon", true, 1, 0, cfNone, None)                                  \
    X(ShowDDDlg, Bool, "Dialogs", "ShowDDDlg", true, 1, 0, cfNone, None)                                                \
    X(ShowPhraseWiz, Bool, "Dialogs", "ShowPhraseWiz", true, 1, 0, cfNone, None)                                        \
    X(ShowLastUsedBubble, Bool, "Dialogs", "ShowLastUsedBubble", true, 1, 0, cfNone, None)                              \
    X(NoWarnings, Bool, "Dialogs", "NoWarnings", false, 1, 0, cfNone, None)                                             \
    X(doMinOnClose, Bool, "Dialogs", "MinOnClose", true, 1, 0, cfNone, MainWindow)                                      \
    X(doCancelOnEsc, Bool, "Dialogs", "CancelOnEscape", true, 1, 0, cfNone, MainWindow)                                 \
    X(frWidth, Int, "Dialogs", "FindDlgWidth", 483, 1, 0, cfNone, Search)                                               \
    X(frHeight, Int, "Dialogs", "FindDlgHeight", 277, 1, 0, cfNone, Search)                                             \
    X(InputDlgLeft, Int, "Dialogs", "InputDlgLeft", INT_MIN, 1, 0, cfNone, Macros)                                      \
    X(InputDlgTop, Int, "Dialogs", "InputDlgTop", INT_MIN, 1, 0, cfNone, Macros)                                        \
    X(FormularLeft, Int, "Dialogs", "FormularLeft", INT_MIN, 1, 0, cfNone, Macros)                                      \
    X(FormularTop, Int, "Dialogs", "FormularTop", INT_MIN, 1, 0, cfNone, Macros)                                        \
    X(doImportWiz, Bool, "Dialogs", "DoImportWizard", false, 1, 0, cfFullLoad, MainWindow)                              \
    X(InputOnTop, Bool, "Dialogs", "InputOnTop", true, 1, 0, cfNone, Macros)                                            \
    X(FormOnTop, Bool, "Dialogs", "FormOnTop", true, 1, 0, cfNone, Macros)                                              \
    X(CaretPositionMode, Int, "Dialogs", "CaretPositionMode", 4, -1, 5, cfNone, Expansion)                              \
    X(CaretPositionX, Int, "Dialogs", "CaretPositionX", -99999999, 1, 0, cfNone, Expansion)                             \
    X(CaretPositionY, Int, "Dialogs", "CaretPositionY", 0, 1, 0, cfNone, Expansion)                                     \
    X(DoBubbles, Bool, "Dialogs", "ShowBubbles", true, 1, 0, cfNone, MainWindow)                                        \
    X(AllowedGlobalApps, Str, "Expert", "AllowedApps", QString(), 1, 0, cfNone, Expansion)                              \
    X(DeclinedGlobalApps, Str, "Expert", "DeclinedApps", QString(), 1, 0, cfNone, Expansion)                            \
    X(AppMethods, Str, "Expert", "AppMethods", QString(), 1, 0, cfNone, Expansion)                                      \
    X(CharsBefore, Str, "Expert", "CharsBefore", QStringLiteral("#0#10#9#13 \"'<{([/\\-_"), 1, 0, cfNone, Expansion)    \
    X(CharsAfter, Str, "Expert", "CharsAfter", QStringLiteral("#9#10#13 \"'>}]).,?!/\\:;-_ "), 1, 0, cfNone, Expansion) \
    X(SentenceDelimiters, Str, "Expert", "SentenceDelimiters", QStringLiteral(".;!?#9#13#10"), 1, 0, cfNone, Expansion) \
    X(doRndDelay, Bool, "Expert", "RndDelay", false, 1, 0, cfNone, Hook)                                                \
    X(KeyDelay, Int, "Expert", "KeyDelay", 0, 1, 0, cfReadOnly | cfNonNegative, Hook)                                   \
    X(glbAutotextPrefix, Str, "Expert", "GlobalPrefix", QString(), 1, 0, cfNone, Expansion)                             \
    X(MinRefineLength, Int, "Expert", "MinRefineLength", 3, 1, 0, cfNone, Expansion)                                    \
    X(maxCharsAfterPopup, Int, "Expert", "MaxCharsAfterPopup", 3, 1, 0, cfNone, Expansion)                              \
    X(PopupHideTimeout, Int, "Expert", "PopupHideTime", 3600, -32768, 32767, cfNone, Popups)                            \
    X(doCheckHotkeys, Bool, "Expert", "HotkeyCheck", true, 1, 0, cfNone, Editors)                                       \
    X(maxDescLength, Int, "Expert", "MaxDescLength", 128, 1, 0, cfWriteOnly, Editors)                                   \
    X(ClipboardBackup, Bool, "Expert", "ClipboardBackup", true, 1, 0, cfNone, Expansion)                                \
    X(ForceFocus, Bool, "Expert", "ForceFocus", true, 1, 0, cfNone, Expansion)                                          \
    X(SaveMeta, Bool, "Expert", "SaveMeta", true, 1, 0, cfNone, Expansion)                                              \
    X(TakeClbFrom, Int, "Expert", "TakeClbFrom", 750, 1, 0, cfNone, Expansion)                                          \
    X(PopupPasteDelay, Int, "Expert", "PopupPasteDelay", 70, 1, 0, cfNone, Expansion)                                   \
    X(RichClbDelay, Int, "Expert", "RichClbDelay", 100, 1, 0, cfNonNegative, Expansion)                                 \
    X(GlobalTimingInterval, Int, "Expert", "GlobalTiming", 750, 1, 0, cfNone, Expansion)                                \
    X(BlockEnter, Bool, "Expert", "DoBlockEnter", true, 1, 0, cfNoSetter, Hook)                                         \
    X(WatchClipboard, Bool, "Expert", "WatchClipboard", false, 1, 0, cfNone, Expansion)                                 \
    X(KeyOutputMode, Int, "Expert", "KeyByKeyPasteMethod", 0, 0, 2, cfNone, Expansion)                                  \
    X(UTFMail, Bool, "Expert", "UTFMail", false, 1, 0, cfNone, Macros)                                                  \
    X(MailMode, Int, "Expert", "MailMode", 1, 0, 255, cfNone, Macros)                                                   \
    X(MailTransport, Str, "Expert", "MailTransport", QStringLiteral("sendmail"), 1, 0, cfNone, Macros)                  \
    X(ShortenerUrl, Str, "Expert", "ShortenerUrl", QStringLiteral("https://api-ssl.bitly.com"), 1, 0, cfNone, Macros)    \
    X(ShortenerToken, ScrHw, "Expert", "ShortenerToken", QString(), 1, 0, cfNone, Macros)                               \
    X(StatusUrl, Str, "Expert", "StatusUrl", QStringLiteral("https://api.x.com"), 1, 0, cfNone, Macros)                 \
    X(StatusConsumerKey, ScrHw, "Expert", "StatusConsumerKey", QString(), 1, 0, cfNone, Macros)                         \
    X(StatusConsumerSecret, ScrHw, "Expert", "StatusConsumerSecret", QString(), 1, 0, cfNone, Macros)                   \
    X(StatusAccessToken, ScrHw, "Expert", "StatusAccessToken", QString(), 1, 0, cfNone, Macros)                         \
    X(StatusAccessSecret, ScrHw, "Expert", "StatusAccessSecret", QString(), 1, 0, cfNone, Macros)                       \
    X(TranslatorKind, Int, "Expert", "TranslatorKind", 0, 0, 1, cfNone, Macros)                                         \
    X(TranslatorUrl, Str, "Expert", "TranslatorUrl", QString(), 1, 0, cfNone, Macros)                                   \
    X(TranslatorKey, ScrHw, "Expert", "TranslatorKey", QString(), 1, 0, cfNone, Macros)                                 \
    X(WebTimeout, Int, "Expert", "WebTimeout", 30, 1, 600, cfNone, Macros)                                              \
    X(LongestMacroWait, Int, "Expert", "LongestMacroWait", 600, 0, 86400, cfNone, Macros)                               \
    X(ExpandFileMacros, Bool, "Expert", "ExpandFileMacros", false, 1, 0, cfNone, Macros)                                \
    X(DirectoryUri, Str, "Expert", "DirectoryUri", QString(), 1, 0, cfNone, Macros)                                     \
    X(maxUnwantedChars, Int, "Expert", "maxUnwantedChars", 10, 1, 0, cfNone, Expansion)                                 \
    X(DoACC, Bool, "Expert", "DoACC", false, 1, 0, cfNone, Expansion)                                                   \
    X(autoCapsCount, Int, "Expert", "AutoCapsCount", 2, 1, 0, cfNone, Expansion)                                        \
    X(SortPopupMode, Int, "Popup", "SortPopupMode", 0, 0, 255, cfNone, Popups)                                          \
    X(SortPopupCol, Int, "Popup", "SortPopupCol", 0, 0, 255, cfNone, Popups)                                            \
    X(SortPopupDir, Int, "Popup", "SortPopupDir", 0, 0, 255, cfNone, Popups)                                            \
    X(AlPopupShowDelay, Int, "Popup", "AlPopupShowDelay", 200, 1, 0, cfNone, AutoLearn)                                 \
    X(QsRectColor, Colour, "Popup", "QsRectColor", 0x002371D2u, 1, 0, cfNone, Popups)                                   \
    X(VistaStyle, Bool, "Popup", "VistaStyle", true, 1, 0, cfNone, Popups)                                              \
    X(AutoLearnColor, Colour, "Popup", "AutolearnColor", VDK_MENU_BG, 1, 0, cfNone, Popups)                             \
    X(AutoLearnTextColor, Colour, "Popup", "AutolearnTextColor", VDK_MENU_TEXT, 1, 0, cfNone, Popups)                   \
    X(VistaSelRectColor, Colour, "Popup", "VistaSelRectColor", 0x00EBD8A8u, 1, 0, cfNone, Popups)                       \
    X(VistaSelRectBackColor, Colour, "Popup", "VistaSelRectBackColor", 0x00F3EDE0u, 1, 0, cfNone, Popups)               \
    X(VistaSelBackColor, Colour, "Popup", "VistaSelBackColor", 0x00F0F0F0u, 1, 0, cfNone, Popups)                       \
    X(PopupBackgroundColor, Colour, "Popup", "PopupBackgroundColor", VDK_MENU_BG, 1, 0, cfNone, Popups)                 \
    X(PopupHighlightColor, Colour, "Popup", "PopupHighlightColor", VDK_MENU_HIGHLIGHT, 1, 0, cfNone, Popups)            \
    X(PopupAutotextBackgroundColor, Colour, "Popup", "PopupAutotextBackgroundColor", VDK_MENU_BG, 1, 0, cfNone, Popups) \
    X(PopupAutotextHighlightColor, Colour, "Popup", "PopupAutotextHighlightColor", VDK_MENU_HIGHLIGHT, 1, 0, cfNone, Popups) \
    X(PopupHotkeyBackgroundColor, Colour, "Popup", "PopupHotkeyBackgroundColor", VDK_MENU_BG, 1, 0, cfNone, Popups)     \
    X(PopupHotkeyHighlightColor, Colour, "Popup", "PopupHotkeyHighlightColor", VDK_MENU_HIGHLIGHT, 1, 0, cfNone, Popups) \
    X(PopupHotBackgroundColor, Colour, "Popup", "PopupHotBackgroundColor", VDK_MENU_BG, 1, 0, cfNone, Popups)           \
    X(PopupHotHighlightColor, Colour, "Popup", "PopupHotHighlightColor", VDK_MENU_HIGHLIGHT, 1, 0, cfNone, Popups)      \
    X(PopupTextColor, Colour, "Popup", "PopupTextColor", VDK_MENU_TEXT, 1, 0, cfNone, Popups)                           \
    X(PopupTextColorSelected, Colour, "Popup", "PopupTextColorSelected", VDK_MENU_TEXT, 1, 0, cfNone, Popups)           \
    X(PopupAutoTextColor, Colour, "Popup", "PopupAutoTextColor", VDK_MENU_TEXT, 1, 0, cfNone, Popups)                   \
    X(PopupAutoTextColorSelected, Colour, "Popup", "PopupAutoTextColorSelected", VDK_MENU_TEXT, 1, 0, cfNone, Popups)   \
    X(PopupHotkeyTextColor, Colour, "Popup", "PopupHotkeyTextColor", VDK_MENU_TEXT, 1, 0, cfNone, Popups)               \
    X(PopupHotkeyTextColorSelected, Colour, "Popup", "PopupHotkeyTextColorSelected", VDK_MENU_TEXT, 1, 0, cfNone, Popups) \
    X(PopupHotTextColor, Colour, "Popup", "PopupHotTextColor", VDK_MENU_TEXT, 1, 0, cfNone, Popups)                     \
    X(PopupHotTextColorSelected, Colour, "Popup", "PopupHotTextColorSelected", VDK_MENU_TEXT, 1, 0, cfNone, Popups)     \
    X(PopupFontText, Str, "Popup", "PopupFont", QString(), 1, 0, cfNone, Popups)                                        \
    X(PopupDelay, Int, "Popup", "PopupDelay", 200, 1, 0, cfNone, Popups)                                                \
    X(HintDelay, Int, "Popup", "HintDelay", 200, 1, 0, cfNone, Popups)                                                  \
    X(PopupHintLength, Int, "Popup", "PopupHintLength", 1024, 1, 0, cfNone, Popups)                                     \
    X(ShowPopupHints, Bool, "Popup", "PopupShowHint", true, 1, 0, cfNone, Popups)                                       \
    X(maxPopupDescLength, Int, "Popup", "MaxCaptionLength", 96, 1, 0, cfNone, Popups)                                   \
    X(InfoBackgroundColor, Colour, "Popup", "InfoBackgroundColor", 0x0047FBFFu, 1, 0, cfNone, Popups)                   \
    X(InfoTextColor, Colour, "Popup", "InfoTextColor", 0x00404040u, 1, 0, cfNone, Popups)                               \
    X(DoFloatingHints, Bool, "Popup", "ShowInfo", false, 1, 0, cfNone, Popups)                                          \
    X(doWrap, Bool, "Edit", "DoWrap", true, 1, 0, cfNone, Editors)                                                      \
    X(doGutter, Bool, "Edit", "DoGutter", false, 1, 0, cfNone, Editors)                                                 \
    X(doSyn, Bool, "Edit", "DoSyn", true, 1, 0, cfNone, Editors)                                                        \
    X(doShowChars, Bool, "Edit", "DoShowSpecialChars", false, 1, 0, cfNone, Editors)                                    \
    X(FitMode, Int, "Edit", "OleFitMode", 0, 1, 0, cfNone, Editors)                                                     \
    X(lastDDAct, Int, "Edit", "LastDDAct", -1, 1, 0, cfNone, Editors)                                                   \
    X(LastNewPhraseFocusedControl, Int, "Edit", "LastNewPhraseFocus", 0, 0, 1, cfNone, Editors)                         \
    X(DoLastUsedFormat, Bool, "Edit", "DoLastUsedFormat", false, 1, 0, cfNone, Editors)                                 \
    X(LastFormat, Int, "Edit", "LastFormat", 0, -1, 5, cfNone, Editors)                                                 \
    X(ShowDetails, Bool, "Edit", "ShowDetails", false, 1, 0, cfWriteOnly, Editors)                                      \
    X(SplX, Float, "Main Window", "MainSplitter", 30.0, 1, 0, cfFullLoad, MainWindow)                                   \
    X(doMaximize, Bool, "Main Window", "Maximized", false, 1, 0, cfFullLoad, MainWindow)                                \
    X(MainLeft, Int, "Main Window", "Left", 0, 1, 0, cfFullLoad | cfDynDefault, MainWindow)                             \
    X(MainTop, Int, "Main Window", "Top", 0, 1, 0, cfFullLoad | cfDynDefault, MainWindow)                               \
    X(MainWidth, Int, "Main Window", "Width", 750, 1, 0, cfFullLoad, MainWindow)                                        \
    X(MainHeight, Int, "Main Window", "Height", 570, 1, 0, cfFullLoad, MainWindow)                                      \
    X(EditorFontSize, Int, "UI", "PlainFontSize", 10, 1, 0, cfNone, Editors)                                            \
    X(MinCharSearch, Int, "Search", "MinCharSearch", 1, 1, 0, cfNone, Search)                                           \
    X(SearchThresold, Int, "Search", "SearchThresold", 100, 1, 0, cfNone, Search)                                       \
    X(SearchWhere, Str, "Search", "SearchWhere", QStringLiteral("1000"), 1, 0, cfNone, Search)                          \
    X(searchVisible, Int, "Search", "SearchVisible", 0, 0, 2, cfNone, Search)                                           \
    X(SearchCase, Bool, "Search", "SearchCase", false, 1, 0, cfNone, Search)                                            \
    X(SearchWhole, Bool, "Search", "SearchWhole", false, 1, 0, cfNone, Search)                                          \
    X(SearchExact, Bool, "Search", "SearchExact", false, 1, 0, cfNone, Search)                                          \
    X(MaxAutotextLength, Int, "Hidden", "MaxAutotextLength", 32, 1, 0, cfReadOnly, Expansion)                           \
    X(MaxPhraseDocumentMB, Int, "Hidden", "MaxPhraseDocumentMB", 256, 16, 2047, cfReadOnly, Library)                   \
    X(CCFolderHK, Hotkey, "Hidden", "CCFolderHK", 0, 0, 65535, cfReadOnly | cfDynDefault, Library)                      \
    X(ALFolderHK, Hotkey, "Hidden", "ALFolderHK", 0, 0, 65535, cfReadOnly, None)                                        \
    X(LFFolderHK, Hotkey, "Hidden", "LFFolderHK", 0, 0, 65535, cfReadOnly | cfDynDefault, Library)                      \
    X(MSAutocorrectDisabled, Bool, "Hidden", "MSAutoCorrectDisabled", false, 1, 0, cfFullLoad, None)                    \
    X(updateOldVer, Int, "Hidden", "oldVersion", 0, 1, 0, cfFullLoad, Updates)                                          \
    X(doSaveWordsDaz, Bool, "Hidden", "SaveDictionary", true, 1, 0, cfNone, AutoLearn)                                  \
    X(DoNewBitmap, Bool, "Hidden", "DoNewBitmap", true, 1, 0, cfWriteOnly, MainWindow)                                  \
    X(ConnectTimeout, Int, "Network", "ConnectTimeout", 1000, 1, 0, cfNonNegative, Network)                             \
    X(ReadTimeout, Int, "Network", "ReadTimeout", 30000, 1, 0, cfNonNegative, Network)                                  \
    X(WaitTimeout, Int, "Network", "WaitTimeout", 1500, 1, 0, cfNonNegative, Network)                                   \
    X(RetryRegister, Int, "Network", "RetryRegister", 5000, 1, 0, cfNonNegative, Network)                               \
    X(RetryConnect, Int, "Network", "RetryConnect", 2000, 1, 0, cfNonNegative, Network)                                 \
    X(RetryPass, Int, "Network", "RetryPass", 500, 1, 0, cfNonNegative, Network)                                        \
    X(RetryPassCancel, Int, "Network", "RetryPassCancel", 5000, 1, 0, cfNonNegative, Network)                           \
    X(SuspendTimeout, Int, "Network", "SuspendTimeout", 1500, 1, 0, cfNonNegative, Network)                             \
    X(UdpTimeout, Int, "Network", "UdpTimeout", 1500, 1, 0, cfNonNegative, Network)                                     \
    X(UdpBroadcast, Str, "Network", "BroadcastAddress", QStringLiteral("255.255.255.255"), 1, 0, cfNone, Network)      \
    X(WaitThreadsTerminate, Bool, "Network", "WaitThreadsTerminate", true, 1, 0, cfNone, Network)                       \
    X(UpdateServer, Str, "Update", "Server", QString(), 1, 0, cfReadOnly, Updates)                                     \
    X(UpdatePublicKey, Str, "Update", "PublicKey", QString(), 1, 0, cfReadOnly, Updates)                               \
    X(UpdateConstant, Str, "Update", "Constant", QString(), 1, 0, cfReadOnly, Updates)                                 \
    X(CloudApiHost, Str, "Cloud", "ApiHost", QStringLiteral("api.dropboxapi.com"), 1, 0, cfReadOnly, Library)         \
    X(CloudContentHost, Str, "Cloud", "ContentHost", QStringLiteral("content.dropboxapi.com"), 1, 0, cfReadOnly, Library) \
    X(CloudWebHost, Str, "Cloud", "WebHost", QStringLiteral("www.dropbox.com"), 1, 0, cfReadOnly, Library)             \
    X(CloudKey, Str, "Cloud", "Key", QString(), 1, 0, cfReadOnly, Library)                                              \
    X(CloudCallbackPort, Int, "Cloud", "CallbackPort", 53682, 0, 65535, cfReadOnly, Library)                            \
    X(SupportForumUrl, Str, "Links", "SupportForum", QString(), 1, 0, cfReadOnly, MainWindow)                          \
    X(PhraseDownloadUrl, Str, "Links", "PhraseDownloads", QString(), 1, 0, cfReadOnly, MainWindow)                     \
    X(BugReportAddress, Str, "Links", "BugReports", QString(), 1, 0, cfReadOnly, MainWindow)                           \
    X(InstallationId, Str, "Update", "InstallationId", QString(), 1, 0, cfNone, Updates)                               \
    X(PhraseFileData, Xml, "Phrase File", "Data", QString(), 1, 0, cfNone, Library)

// The ids are the row numbers of the table: doNetwork is 0, Language 1, DoSyncFiles 2. ConfigKeys
// is filled from the same rows, which is why an id can serve as index there and as bit number in
// TCfgIdSet. Inserting or moving a row renumbers those behind it, so the number means something
// only within one build and cannot replace section and name in stored data.
enum class TCfgId : int {
// Takes the property and drops the other eight columns. The comma belongs to the macro, so Count
// can follow the last row directly.
#define VDK_CFG_ENUM(Prop, Kind, Section, Key, Default, Min, Max, Flags, Target) Prop,
    VDK_CONFIG_KEYS(VDK_CFG_ENUM)
#undef VDK_CFG_ENUM
    Count
};

// Follows the table by itself, since Count comes right after the last id. It has to be a
// compile-time constant because it is the size of the bitset in TCfgIdSet.
constexpr int kConfigKeyCount = int(TCfgId::Count);

// Describes a key; the current value is not in it. ConfigKeys fills it by position, so the order
// of the fields matters: exchanging Section and Name, both QString, would still compile and yield
// wrong keys. A new field belongs at the end together with an addition to VDK_CFG_ROW; left out
// there, it would be value-initialised and not reported as an error.
struct TConfigKey {
    // Equal to the entry's index in ConfigKeys, so an entry reached through FindKey or a scan can
    // go straight into a TCfgIdSet.
    TCfgId Id;
    // The name as spelled in the table, often not the one in the file: AutoLearnActive is stored
    // as "Active". It points to a string literal and is not to be freed.
    const char* Property;
    TCfgKind Kind;
    // "Phrase File" and "Main Window" are the two sections with a blank. A direct comparison with
    // a name that has lost its blanks fails for them, so FindKey strips both sides.
    QString Section; // as the code names it, with blanks ("Phrase File")
    // Unique only together with the section: "Left" exists under "AutoLearnToolbar", "AutoMon" and
    // "Main Window", and "AllowedApps" under "AutoLearn" and "Expert".
    QString Name;
    // Holds exactly the type that ValueOf names for the kind, so reading it back as that type
    // needs no conversion.
    QVariant Default; // the fixed default; cfDynDefault keys compute theirs
    // Wide enough for the bounds of an int as well as a quint32, so a value of either type can be
    // compared after widening without overflow. They mean something only when HasRange is true:
    // with 1, 0 a bare test of Min <= value and value <= Max would refuse every number.
    qint64 Min, Max;  // Min > Max: no range
    // An OR of TCfgFlag bits, unsigned because joining two flags gives a number and no longer a
    // TCfgFlag. Test a flag with &: comparing with == fails as soon as a row carries two.
    unsigned Flags;
    // One target per key, so a value that two subsystems use is reported by Touches for just the
    // one named here.
    TSettingsTarget Target;

    // Equal bounds still count as a range, of one value. MaxPhraseDocumentMB with 16, 2047 has a
    // range. AutoLearnPrecisionSetting reads 1, 1, 0 in the table: the first 1 is the default, Min
    // is 1 and Max 0, so it has none.
    bool HasRange() const { return Min <= Max; }
};

// Keys by id, as the settings' change signal carries them.
class TCfgIdSet {
public:
    // Inserting an id twice changes nothing. bitset::set checks its position and throws
    // std::out_of_range for Count or a number beyond the table, so a bad id ends in an exception
    // and not in a wrong bit.
    void Insert(TCfgId id) { fBits.set(size_t(id)); }
    // test checks the position as set does and throws for Count, which the bitset's operator[]
    // would not.
    bool Contains(TCfgId id) const { return fBits.test(size_t(id)); }
    // True for a new set, since a bitset starts with its bits at 0, and again after Clear.
    bool Empty() const { return fBits.none(); }
    // Needed before a set is used for another round of changes, or the earlier ids would be
    // reported again.
    void Clear() { fBits.reset(); }
    // Whether a key whose value feeds target is in the set.
    bool Touches(TSettingsTarget target) const;
    // Every key, as after a whole load.
    static TCfgIdSet All();

private:
    // Bit n stands for the key with id n. The set keeps neither the order of insertion nor a
    // value, old or new, so a receiver learns which keys changed and has to read the values
    // elsewhere. The bits lie in the object itself: copying it allocates nothing.
    std::bitset<size_t(kConfigKeyCount)> fBits;
};

namespace vdkcfg {

// Every key, in loading order; index = int(Id).
const std::vector<TConfigKey>& ConfigKeys();
// Needs no search, unlike FindKey, because ids and entries come from the same rows. The index is
// not checked: id must be a real key, as Count would reach one past the end. The reference stays
// valid until static objects are destroyed, so callers may keep it.
inline const TConfigKey& Key(TCfgId id) { return ConfigKeys()[size_t(id)]; }
// The order SaveConfiguration writes keys in (read-only keys are not in it).
const QList<TCfgId>& SaveOrder();
// The key named Section/Name (blanks ignored), nullptr when there is none.
const TConfigKey* FindKey(const QString& section, const QString& name);

// Maps a kind to the C++ type of its value in memory. This general case covers Str, ScrFixed,
// ScrHw, HexHw and Xml, which differ only in how the file stores them. A new numeric kind needs a
// specialisation of its own, placed before the first use of Value with that kind, or its rows
// would be given QString.
template <TCfgKind K> struct ValueOf { using type = QString; };
template <> struct ValueOf<TCfgKind::Bool> { using type = bool; };
template <> struct ValueOf<TCfgKind::Int> { using type = int; };
template <> struct ValueOf<TCfgKind::Hotkey> { using type = int; };
// As an int, 0xFF000004 would become -16777212 and no longer equal the same colour held as a
// quint32 and widened to qint64.
template <> struct ValueOf<TCfgKind::Colour> { using type = quint32; };
template <> struct ValueOf<TCfgKind::Float> { using type = double; };
// The same type as Float, so code that formats a value cannot tell the two apart by type and has
// to go by Kind.
template <> struct ValueOf<TCfgKind::Date> { using type = double; };
// The short form that ConfigKeys applies to a row's Default: Value<TCfgKind::Float>(30.0) is a
// double, Value<TCfgKind::Hotkey>(9) an int. Written that way it is a cast, which accepts another
// numeric type without complaint: 2.5 in an Int row would silently become 2.
template <TCfgKind K> using Value = typename ValueOf<K>::type;

} // namespace vdkcfg
