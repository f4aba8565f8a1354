/*
 * Turns the macro table of configuration keys into data that the settings code can walk: a vector
 * of key descriptions indexed by id, a separate list giving the order of writing, and a lookup by
 * section and name. The vector is built on first use and is constant from then on, so references
 * and pointers into it stay valid until static objects are destroyed. Sets of changed keys hold
 * ids alone; to tell whether a set concerns a subsystem, each key's target is looked up in the
 * vector. Loading order and writing order are independent, and the second is kept up by hand.
 */
#include "core/ConfigKeys.h"

namespace vdkcfg {

const std::vector<TConfigKey>& ConfigKeys()
{
    // A function-local static is initialised once even when several threads make the first call,
    // and it is ready for a static object elsewhere that asks for a key during start-up. Each row
    // fills TConfigKey by position, so the macro must follow the order of the fields. The cast
    // gives the QVariant the exact type of its kind: a Date default is held as a double, a Colour
    // as a quint32.
    static const std::vector<TConfigKey> keys = {
#define VDK_CFG_ROW(Prop, Kind, Section, Name, Default, Min, Max, Flags, Target)                            \
    TConfigKey{TCfgId::Prop, #Prop, TCfgKind::Kind, QStringLiteral(Section), QStringLiteral(Name),           \
               QVariant::fromValue(Value<TCfgKind::Kind>(Default)), Min, Max, unsigned(Flags),               \
               TSettingsTarget::Target},
        VDK_CONFIG_KEYS(VDK_CFG_ROW)
#undef VDK_CFG_ROW
    };
    return keys;
}

const QList<TCfgId>& SaveOrder()
{
    using I = TCfgId;
    // Keys are listed by id, so moving a table row does not disturb this order. The compiler does
    // not check that the list is complete: a new key that is to be saved needs an entry here
    // besides its row. PhraseFileData shows how far the orders differ, last in the table and first
    // here.
    static const QList<TCfgId> order = {
        I::PhraseFileData, I::SessionPassword, I::DoSyncFiles, I::Touched, I::DropboxToken,
        I::DropboxTokenSecret, I::BackupCount, I::BackupPath, I::RemoteCheckMinutes, I::CacheSQLData,
        I::AutoLearnActive, I::DoBigSentence, I::DoLetterSentence, I::DoNumSentence, I::DoSpecSentence,
        I::AutoLearnInsideWords, I::AutoLearnPrecisionSetting, I::MaximumAutolearnResults,
        I::WordVsSentecesProportion, I::UsageVsLengthProportion, I::MaximumWordLife, I::AutoLearnMaxSize,
        I::AutoLearnDoNumbers, I::AutoLearnIgnoreList, I::AutoLearnSingleBlockList, I::lastDate,
        I::DoAutoPrecison, I::DoSingleContext, I::MinimumAutolearnLength, I::WordResLength,
        I::AutoLearnAllowedApps, I::AutolearnDeclinedApps, I::PartExecKey, I::BigPartExecKey,
        I::SentMailFolder,
        I::ToolbarLeft, I::ToolbarTop, I::ToolbarWidth, I::ToolbarHeight,
        I::MonitorLeft, I::MonitorTop, I::MonitorWidth, I::MonitorHeight,
        I::PopupDisplayMode, I::PopupPositionMode, I::PopupFixedPositionX, I::PopupFixedPositionY,
        I::MaxPopupItems, I::SimpleMode, I::doAutoSkip, I::DoStatistics, I::doNetwork, I::doIgnoreCaps,
        I::DoSound0, I::SoundFile0, I::DoSound1, I::SoundFile1, I::DoSound2, I::SoundFile2,
        I::DoSound3, I::SoundFile3, I::DoSound4, I::SoundFile4,
        I::NewPhraseHotkey, I::LastPhraseHotkey, I::OpenSetHotkey, I::EnDisHotkey, I::TrayPopupHotkey,
        I::doUpdates, I::NextUpdate, I::lUDPPort, I::sUDPPort,
        I::ProxyMode, I::ProxyServer, I::ProxyPort, I::ProxyUsername, I::ProxyPassword,
        I::ClipPlain, I::ClipTrim, I::AcMinLength, I::AcMinCount, I::MinLastSentenceLength,
        I::ShowInsertDlg, I::ShowDeleteDlg, I::ShowDatalossDlg, I::ShowMacroErrorDlg, I::ShowExpertDlg,
        I::ShowHotkeyCheckDlg, I::ShowCharsNullDlg, I::ShowExtendedConfirmation, I::ShowFunDlg,
        I::ShowAppPhrase, I::ShowDetailsDlg, I::ShowBadAutotextDlg, I::ShowUpdateDialog,
        I::ShowOptsChangeDlg, I::ShowUSBDlg, I::ShowNoneDelimDlg, I::ShowSearchInserts, I::ShowAsianCheck,
        I::ServerFoundCheck, I::ShowMultiEditDlg, I::FirstStart, I::ShowAllAppDlg, I::ShowToolCloseDlg,
        I::ShowExportPassDlg, I::ShowDropBoxFilesDlg, I::ShowDelimBalloon, I::ShowDDDlg, I::ShowPhraseWiz,
        I::ShowLastUsedBubble, I::NoWarnings, I::doMinOnClose, I::doCancelOnEsc, I::doImportWiz,
        I::Language, I::frWidth, I::frHeight, I::InputDlgLeft, I::InputDlgTop, I::FormularLeft,
        I::FormularTop, I::InputOnTop, I::FormOnTop, I::DoBubbles, I::CaretPositionMode,
        I::CaretPositionX, I::CaretPositionY,
        I::AllowedGlobalApps, I::DeclinedGlobalApps, I::AppMethods, I::CharsBefore, I::CharsAfter,
        I::SentenceDelimiters, I::glbAutotextPrefix, I::maxCharsAfterPopup, I::PopupHideTimeout,
        I::doRndDelay, I::doCheckHotkeys, I::maxDescLength, I::ClipboardBackup, I::ForceFocus,
        I::SaveMeta, I::TakeClbFrom, I::PopupPasteDelay, I::RichClbDelay, I::GlobalTimingInterval,
        I::ExecKey, I::PopupModifier, I::PopupShortcutType,
        I::PopupSearchCount, I::PopupSearchInline, I::PopupSearchInlineExt, I::PopupSearchCase,
        I::PopupSearchRecurse, I::PopupSearchText, I::PopupSearchExtended,
        I::BlockEnter, I::WatchClipboard, I::MinRefineLength, I::KeyOutputMode, I::UTFMail, I::MailMode,
        I::MailTransport, I::ShortenerUrl, I::ShortenerToken, I::StatusUrl, I::StatusConsumerKey,
        I::StatusConsumerSecret, I::StatusAccessToken, I::StatusAccessSecret, I::TranslatorKind, I::TranslatorUrl,
        I::TranslatorKey, I::WebTimeout, I::LongestMacroWait,
        I::ExpandFileMacros, I::DirectoryUri,
        I::maxUnwantedChars, I::DoACC, I::autoCapsCount,
        I::VistaStyle, I::AutoLearnColor, I::AutoLearnTextColor, I::VistaSelRectColor,
        I::VistaSelRectBackColor, I::VistaSelBackColor,
        I::PopupBackgroundColor, I::PopupHighlightColor, I::PopupAutotextBackgroundColor,
        I::PopupAutotextHighlightColor, I::PopupHotkeyBackgroundColor, I::PopupHotkeyHighlightColor,
        I::PopupHotBackgroundColor, I::PopupHotHighlightColor,
        I::PopupTextColor, I::PopupTextColorSelected, I::PopupAutoTextColor, I::PopupAutoTextColorSelected,
        I::PopupHotkeyTextColor, I::PopupHotkeyTextColorSelected, I::PopupHotTextColor,
        I::PopupHotTextColorSelected,
        I::PopupDelay, I::HintDelay, I::maxPopupDescLength, I::PopupHintLength, I::ShowPopupHints,
        I::InfoBackgroundColor, I::InfoTextColor, I::DoFloatingHints, I::SortPopupMode, I::SortPopupCol,
        I::SortPopupDir, I::AlPopupShowDelay, I::QsRectColor, I::PopupFontText,
        I::doWrap, I::doGutter, I::doSyn, I::doShowChars, I::FitMode, I::LastFormat, I::lastDDAct,
        I::DoLastUsedFormat, I::ShowDetails, I::LastNewPhraseFocusedControl,
        I::MainLeft, I::MainTop, I::MainWidth, I::MainHeight, I::SplX, I::doMaximize,
        I::EditorFontSize,
        I::searchVisible, I::MinCharSearch, I::SearchThresold, I::SearchWhere, I::SearchCase,
        I::SearchWhole, I::SearchExact,
        I::StatsDate, I::todayPhrases, I::totalPhrases, I::todayChars, I::totalChars, I::uSpeed, I::uLoan,
        I::TypingMeasured,
        I::DoNewBitmap, I::MSAutocorrectDisabled, I::updateOldVer, I::doSaveWordsDaz,
        I::ConnectTimeout, I::ReadTimeout, I::WaitTimeout, I::RetryRegister, I::RetryConnect, I::RetryPass,
        I::RetryPassCancel, I::SuspendTimeout, I::UdpTimeout, I::UdpBroadcast, I::WaitThreadsTerminate,
        I::InstallationId,
    };
    return order;
}

// Scans the table from the start and returns the first match; upper and lower case count as
// different. The result points into the shared vector, so the caller must not delete it and has to
// test for nullptr.
const TConfigKey* FindKey(const QString& section, const QString& name)
{
    // Copies, because remove works in place and the parameters are const.
    QString s = section, n = name;
    s.remove(QLatin1Char(' '));
    n.remove(QLatin1Char(' '));
    for (const TConfigKey& key : ConfigKeys()) {
        // The table's section is stripped as well: "PhraseFile" and "Phrase File" both become
        // "PhraseFile" and match. The table's name is compared as it stands, so a row whose name
        // held a blank could not be found.
        if (QString(key.Section).remove(QLatin1Char(' ')) == s && key.Name == n)
            return &key;
    }
    return nullptr;
}

} // namespace vdkcfg

// Walks the table rather than the set and stops at the first hit; an empty set costs a full scan
// and gives false.
bool TCfgIdSet::Touches(TSettingsTarget target) const
{
    for (const TConfigKey& key : vdkcfg::ConfigKeys())
        if (key.Target == target && Contains(key.Id))
            return true;
    return false;
}

TCfgIdSet TCfgIdSet::All()
{
    TCfgIdSet set;
    // The bitset has exactly one bit per key and none for Count, so this adds no stray id.
    set.fBits.set();
    return set;
}
