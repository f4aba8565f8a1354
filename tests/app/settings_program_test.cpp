// Every key of the configuration table and its consumer in the running
// program: a value written to config.xml is the value that consumer holds
// after start-up, or what it does when it is used (a sound it plays, a dialog
// it opens, an address it opens). A key nobody classified (no check, no
// reason to skip) fails, so a new key with a consumer cannot go unchecked.
#include "app/ProgramWiring.h"

#include "controls/FakeDialogService.h"
#include "controls/StdSpinEdit.h"
#include "app/AutoLearnWiring.h"
#include "app/PopupWiring.h"
#include "app/UpdateWiring.h"
#include "autolearn/AutoLearnCenter.h"
#include "autolearn/AutoLearnEngine.h"
#include "autolearn/AutoLearnLink.h"
#include "controls/ExHotkeyEdit.h"
#include "controls/ExPopupMenu.h"
#include "controls/ExPopupSettings.h"
#include "controls/VdkDialogs.h"
#include "core/Accounts.h"
#include "core/BuiltInKeys.h"
#include "core/DateTime.h"
#include "core/FileMacros.h"
#include "core/InternetHelpers.h"
#include "core/TextDelimiters.h"
#include "core/Translator.h"
#include "core/Versions.h"
#include "lang/LangTexts.h"
#include "data/FolderToolbars.h"
#include "data/PopupLayout.h"
#include "data/CustomVdkFolder.h"
#include "data/VdkPhrase.h"
#include "storage/VdkMainFile.h"
#include "importexport/DroppedFiles.h"
#include "editors/DataFrames.h"
#include "editors/PhraseFrame.h"
#include "editors/HtmlSourceSyn.h"
#include "editors/ViewCommands.h"
#include "expansion/CursorPopup.h"
#include "macros/LdapDirectory.h"
#include "macros/MacroFunctions.h"
#include "options/SoundPlayer.h"
#include "shell/ConfigFile.h"
#include "shell/VdkTray.h"
#include "app/CaptureWiring.h"
#include "tree/NewPhraseCapture.h"
#include "tree/NewPhraseDesc.h"
#include "autolearn/RemWordsDlg.h"
#include "platform/fake/FakeShellLauncher.h"
#include "tree/PhraseEditor.h"
#include "tree/QuickSearchPanel.h"
#include "data/DataSettings.h"
#include "expansion/ClipboardUtils.h"
#include "expansion/ExpansionEngine.h"
#include "expansion/KeyboardHookLink.h"
#include "macros/MacroEngine.h"
#include "macros/runtime/MacroRuntimeWindows.h"
#include "options/ExpertPages.h"
#include "options/GeneralPages.h"
#include "options/OptionsRules.h"
#include "options/PopupPages.h"
#include "options/SettingsForm.h"
#include "platform/CaretLocation.h"
#include "platform/fake/FakePlatform.h"
#include "server/PhraseClient.h"
#include "server/ServerDiscovery.h"
#include "core/ConfigKeys.h"
#include "shell/NetworkDiscovery.h"
#include "shell/SettingsCommands.h"
#include "shell/VdkMWnd4.h"
#include "data/VdkLibrary.h"
#include "storage/DropBox.h"
#include "storage/FileServices.h"
#include "storage/PhraseFileWatcher.h"
#include "storage/NetworkPhraseStore.h"
#include "storage/PhraseFileFormat.h"

#include "ProgramFixture.h"
#include "TestSupport.h"

#include <QDialog>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QDir>
#include <QLineEdit>
#include <QAction>
#include <QApplication>
#include <QSplitter>
#include <QUrl>
#include <QMap>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QTreeView>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QSet>
#include <gtest/gtest.h>

using namespace vdk;

namespace {

using TSeen = std::function<QVariant(TProgramWiring&)>;

struct TConsumer {
    QVariant Written; // null: the default's neighbour
    TSeen Seen;
};

const vdkmacro::TMacroSettings& MacroSettings()
{
    return vdkmacro::MacroEngine().System().Settings;
}

// Networking switched on or off in the options, as the user does it.
void SwitchNetworking(TProgramWiring& p, bool on)
{
    TFakeDialogAnswer ok = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    ok.Fill = [&p, on](QDialog*) { p.SettingsCommands().Form().Network().DoNetworkCheck->setChecked(on); };
    dynamic_cast<TFakeDialogService&>(DialogService()).Script(ok);
    p.MainWindow().OpenSettings(-1, -1);
}

// What the search for phrase servers runs with; switched off, networking is
// switched on for the look and off again.
QVariant WithNetwork(TProgramWiring& p, const std::function<QVariant(const vdknet::TDiscoverySettings&)>& get)
{
    const bool off = !p.MainWindow().Settings().doNetwork();
    if (off)
        SwitchNetworking(p, true);
    const QVariant seen = p.Discovery() ? get(p.Discovery()->Scanner()->Settings()) : QVariant();
    if (off)
        SwitchNetworking(p, false);
    return seen;
}

using TChecks = QMap<TCfgId, TConsumer>;

// Escape pressed where the user's focus is in the window, as a person presses it.
void PressEscape(TvdkMWnd4& window, QWidget* fallback)
{
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && window.isAncestorOf(focus) ? focus : fallback, Qt::Key_Escape);
}

// The main window as the user opens it: the editor's frames and panels are made then.
TvdkMWnd4& ShownWindow(TProgramWiring& p)
{
    if (!p.MainWindow().isVisible())
        p.MainWindow().OpenMain();
    return p.MainWindow();
}

// What every popup shows: the caret popup, the tray's phrase menu and the
// floating toolbars. Popups that disagree give a value no key holds.
QVariant EveryPopup(TProgramWiring& p, const std::function<QVariant(const TExPopupMenu&)>& get)
{
    QList<const TExPopupMenu*> menus{&p.Popups().CursorPopup().Menu()};
    if (TVdkTray* tray = p.MainWindow().Tray(); tray && tray->TrayPopup())
        menus << tray->TrayPopup();
    if (TFolderToolbars* toolbars = p.Popups().Toolbars())
        toolbars->ForEachToolPopup([&menus](TExPopupMenu& menu) { menus << &menu; });
    QStringList seen;
    for (const TExPopupMenu* menu : std::as_const(menus))
        seen << get(*menu).toString();
    seen.removeDuplicates();
    return seen.size() == 1 ? QVariant(seen.first()) : QVariant(QStringLiteral("popups differ: ") + seen.join(u','));
}

// The popups: the caret popup's settings as it opens, the look of every popup,
// and the row style all popups share.
TChecks PopupChecks()
{
    using I = TCfgId;
    using C = vdkdata::TPopupColumns;
    const auto caret = [](auto field) -> TSeen {
        return [field](TProgramWiring& p) { return QVariant(field(p.Popups().CursorPopup().Settings)); };
    };
    // The look the caret popup opens with.
    const auto caretLook = [](auto field) -> TSeen {
        return [field](TProgramWiring& p) { return QVariant(field(p.Popups().CursorPopup().Look())); };
    };
    const auto look = [](auto get) -> TSeen {
        return [get](TProgramWiring& p) { return EveryPopup(p, [&](const TExPopupMenu& m) { return QVariant(get(m)); }); };
    };
    // Each kind of row keeps its colours in the column the layout gives it.
    const auto colour = [](int C::*column, TColor (TExPopupMenu::*get)(int) const) -> TSeen {
        return [column, get](TProgramWiring& p) {
            const int at = vdkdata::PopupColumns().*column;
            return EveryPopup(p, [&](const TExPopupMenu& m) { return QVariant((m.*get)(at)); });
        };
    };
    const auto shared = [](TColor TExPopupSettings::*field) -> TSeen {
        return [field](TProgramWiring&) { return QVariant(PopupSettings().*field); };
    };
    using S = vdk::TCursorPopupSettings;
    using L = TPopupAppearance;
    using M = TExPopupMenu;
    return {
        // Layout 7 puts all four kinds of text in columns other than their own.
        {I::PopupDisplayMode, {7, [](TProgramWiring&) { return QVariant(vdkdata::PopupColumns().Layout); }}},
        {I::PopupPositionMode, {{}, caret([](const S& s) { return s.PopupPositionMode; })}},
        {I::PopupFixedPositionX, {{}, caret([](const S& s) { return s.PopupFixedX; })}},
        {I::PopupFixedPositionY, {{}, caret([](const S& s) { return s.PopupFixedY; })}},
        {I::MaxPopupItems, {{}, caret([](const S& s) { return s.MaxItems; })}},
        {I::maxPopupDescLength,
         {{}, [](TProgramWiring& p) {
              const int caretLength = p.Popups().CursorPopup().Settings.MaxCaptionLength;
              const TVdkTray* tray = p.MainWindow().Tray();
              return !tray || tray->TrayPopup()->MaxCaptionLength() == caretLength ? QVariant(caretLength) : QVariant();
          }}},
        {I::ExecKey, {{}, caret([](const S& s) { return int(s.ExecKey); })}},
        {I::PopupModifier, {{}, caretLook([](const L& s) {
             for (int setting = 0; setting <= 5; ++setting)
                 if (!s.RowKeys.isEmpty() && (s.RowKeys.first() & 0xFF00) == vdk::PopupModifierBits(setting))
                     return setting;
             return -1;
         })}},
        {I::PopupShortcutType, {{}, caretLook([](const L& s) {
             for (int type = 0; type <= 4; ++type)
                 if (s.RowKeys.size() == vdk::GetPopupShortcutCount(type)
                     && (type == 0 || (s.RowKeys.first() & 0xFF) == vdk::GetPopupShortcutKey(type, 1)))
                     return type;
             return -1;
         })}},
        {I::PartExecKey, {0x0C4A, caret([](const S& s) { return int(s.PartExecKey); })}},
        {I::BigPartExecKey, {0x0C4B, caret([](const S& s) { return int(s.BigPartExecKey); })}},
        {I::PopupHideTimeout, {{}, caret([](const S& s) { return s.PopupHideTimeout; })}},
        {I::SortPopupMode, {{}, caret([](const S& s) { return s.SortPopupMode; })}},
        {I::SortPopupCol, {{}, caret([](const S& s) { return s.SortPopupCol; })}},
        {I::SortPopupDir, {{}, caret([](const S& s) { return s.SortPopupDir; })}},
        {I::PopupSearchCount, {{}, caretLook([](const L& s) { return s.QuickSearchCount; })}},
        {I::PopupSearchInline, {{}, caretLook([](const L& s) { return s.SearchInline; })}},
        {I::PopupSearchInlineExt, {{}, caretLook([](const L& s) { return s.SearchInlineExt; })}},
        {I::PopupSearchCase, {{}, caretLook([](const L& s) { return s.SearchCase; })}},
        {I::PopupSearchRecurse, {{}, caretLook([](const L& s) { return s.SearchRecurse; })}},
        {I::PopupSearchText, {{}, caretLook([](const L& s) { return s.SearchMenuText; })}},
        {I::PopupSearchExtended, {{}, caretLook([](const L& s) { return s.SearchExtended; })}},
        {I::ShowPopupHints, {{}, caretLook([](const L& s) { return s.ShowHints; })}},
        {I::HintDelay, {{}, caretLook([](const L& s) { return s.HintDelay; })}},
        {I::AutoLearnColor, {{}, caretLook([](const L& s) { return s.SuggestionColour; })}},
        {I::AutoLearnTextColor, {{}, caretLook([](const L& s) { return s.SuggestionTextColour; })}},
        {I::PopupTextColor, {{}, colour(&C::DescColumn, &M::TextColor)}},
        {I::PopupTextColorSelected, {{}, colour(&C::DescColumn, &M::HighlightTextColor)}},
        {I::PopupBackgroundColor, {{}, colour(&C::DescColumn, &M::BackgroundColor)}},
        {I::PopupHighlightColor, {{}, colour(&C::DescColumn, &M::HighlightColor)}},
        {I::PopupAutoTextColor, {{}, colour(&C::AutotextColumn, &M::TextColor)}},
        {I::PopupAutoTextColorSelected, {{}, colour(&C::AutotextColumn, &M::HighlightTextColor)}},
        {I::PopupAutotextBackgroundColor, {{}, colour(&C::AutotextColumn, &M::BackgroundColor)}},
        {I::PopupAutotextHighlightColor, {{}, colour(&C::AutotextColumn, &M::HighlightColor)}},
        {I::PopupHotkeyTextColor, {{}, colour(&C::HotkeyColumn, &M::TextColor)}},
        {I::PopupHotkeyTextColorSelected, {{}, colour(&C::HotkeyColumn, &M::HighlightTextColor)}},
        {I::PopupHotkeyBackgroundColor, {{}, colour(&C::HotkeyColumn, &M::BackgroundColor)}},
        {I::PopupHotkeyHighlightColor, {{}, colour(&C::HotkeyColumn, &M::HighlightColor)}},
        {I::PopupHotTextColor, {{}, colour(&C::StaticHotkeyColumn, &M::TextColor)}},
        {I::PopupHotTextColorSelected, {{}, colour(&C::StaticHotkeyColumn, &M::HighlightTextColor)}},
        {I::PopupHotBackgroundColor, {{}, colour(&C::StaticHotkeyColumn, &M::BackgroundColor)}},
        {I::PopupHotHighlightColor, {{}, colour(&C::StaticHotkeyColumn, &M::HighlightColor)}},
        {I::PopupFontText,
         {QStringLiteral("Serif|13|010"),
          look([](const M& m) { return m.CustomFont ? vdkmacro::FontToText(m.TextFont()) : QString(); })}},
        {I::DoFloatingHints, {{}, look([](const M& m) { return m.ShowInfo(); })}},
        {I::InfoBackgroundColor, {{}, look([](const M& m) { return m.InfoBackground(); })}},
        {I::InfoTextColor, {{}, look([](const M& m) { return m.InfoTextColor(); })}},
        {I::PopupDelay, {{}, look([](const M& m) { return m.SubPopupDelay(); })}},
        {I::VistaStyle, {{}, [](TProgramWiring&) { return QVariant(PopupSettings().VistaStyle); }}},
        {I::VistaSelRectColor, {{}, shared(&TExPopupSettings::VistaSelRectColor)}},
        {I::VistaSelRectBackColor, {{}, shared(&TExPopupSettings::VistaSelRectBackColor)}},
        {I::VistaSelBackColor, {{}, shared(&TExPopupSettings::VistaSelBackColor)}},
        {I::QsRectColor, {{}, shared(&TExPopupSettings::QsRectColor)}},
    };
}

// Auto-learn: the engine, its link into the pipeline and the auto-correct centre.
TChecks AutoLearnChecks()
{
    using I = TCfgId;
    using E = vdk::TAutoLearnEngine;
    const auto engine = [](auto field) -> TSeen {
        return [field](TProgramWiring& p) { return QVariant(field(p.AutoLearn()->Engine())); };
    };
    // Three days ago: the dictionary ages once at start.
    const double before = vdk::NowLocal() - 3;
    TChecks checks = {
        {I::AutoLearnActive, {{}, engine([](const E& e) { return e.Active; })}},
        {I::DoBigSentence, {{}, engine([](const E& e) { return e.BigSentence; })}},
        {I::DoLetterSentence, {{}, engine([](const E& e) { return e.SmallSentence; })}},
        {I::DoNumSentence, {{}, engine([](const E& e) { return e.NumberSentence; })}},
        {I::DoSpecSentence, {{}, engine([](const E& e) { return e.SpecSentence; })}},
        {I::AutoLearnInsideWords, {{}, engine([](const E& e) { return !e.WordsOnly; })}},
        {I::AutoLearnPrecisionSetting, {{}, engine([](const E& e) { return e.Precision(); })}},
        {I::WordVsSentecesProportion, {{}, engine([](const E& e) { return e.WordsVsSentences(); })}},
        {I::UsageVsLengthProportion, {3, engine([](const E& e) { return e.UsageVsLength(); })}},
        {I::MaximumAutolearnResults, {{}, engine([](const E& e) { return e.MaximumResultsCount(); })}},
        {I::MaximumWordLife, {{}, engine([](const E& e) { return e.MaximumWordLife(); })}},
        {I::AutoLearnMaxSize, {50000, engine([](const E& e) { return e.MaximumSize(); })}},
        {I::AutoLearnDoNumbers, {{}, engine([](const E& e) { return e.RememberNumbers; })}},
        {I::AutoLearnIgnoreList, {QStringLiteral("alpha"), engine([](const E& e) { return e.IgnoreList.join(u'|'); })}},
        {I::AutoLearnSingleBlockList,
         {QStringLiteral("beta"), engine([](const E& e) { return e.SingleBlockList.join(u'|'); })}},
        {I::MinimumAutolearnLength, {{}, engine([](const E& e) { return e.MinimumResultLength; })}},
        // The shortest sentence the last-sentences file keeps.
        {I::MinLastSentenceLength,
         {{}, [](TProgramWiring& p) { return QVariant(p.AutoLearn()->Center().MinLastSentenceLength); }}},
        {I::WordResLength, {{}, engine([](const E& e) { return e.MinimumWordResultLength; })}},
        {I::DoSingleContext, {{}, engine([](const E& e) { return e.SingleContext; })}},
        {I::AutoLearnAllowedApps, {QStringLiteral("kate"), engine([](const E& e) { return e.AllowedApps(); })}},
        {I::AutolearnDeclinedApps, {QStringLiteral("gedit"), engine([](const E& e) { return e.DeclinedApps(); })}},
        {I::DoAutoPrecison, {{}, [](TProgramWiring& p) { return QVariant(p.AutoLearn()->Link().AutoPrecision); }}},
        {I::lastDate, {before, [before](TProgramWiring& p) { return p.AutoLearn()->NewDay() ? QVariant(before) : QVariant(); }}},
        {I::AcMinLength, {{}, [](TProgramWiring& p) { return QVariant(p.AutoLearn()->Center().AcMinLength); }}},
        {I::AcMinCount, {{}, [](TProgramWiring& p) { return QVariant(p.AutoLearn()->Center().AcMinCount); }}},
        {I::AlPopupShowDelay, {250, [](TProgramWiring& p) { return QVariant(p.Expansion().Matcher().fAlPopupShowDelay); }}},
    };
    // The word-list editor blocks words of this length and longer.
    checks.insert(I::MinBlockLength, {{}, [](TProgramWiring& p) {
        int shortest = -1;
        TFakeDialogAnswer look = TFakeDialogAnswer::Cancel();
        look.Fill = [&shortest](QDialog* dialog) {
            auto* d = dynamic_cast<vdk::TRemWordsDlg*>(dialog);
            for (int length = 1; d && length <= 10 && shortest < 0; ++length) {
                d->FindEdit->setText(QString(length, u'w'));
                if (d->BlockBtn->isEnabled())
                    shortest = length;
            }
        };
        dynamic_cast<TFakeDialogService&>(DialogService()).Script(look);
        QList<QPair<QString, int>> blocked;
        p.AutoLearn()->EditWordList(blocked);
        return QVariant(shortest);
    }});
    // A changed dictionary is written when the program saves it, or kept unwritten.
    checks.insert(I::doSaveWordsDaz, {{}, [](TProgramWiring& p) {
        p.AutoLearn()->Engine().LearnWord(QStringLiteral("dictionary"), 1);
        p.AutoLearn()->SaveDictionary();
        return QVariant(!p.AutoLearn()->Engine().Modified());
    }});
    // The expert windows of "-altoolbar" and "-automon" open where they were left.
    const auto place = [](const char* window, int side) -> TSeen {
        return [window, side](TProgramWiring&) {
            for (const QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String(window)) {
                    const QRect r = w->geometry();
                    return QVariant(std::array{r.x(), r.y(), r.width(), r.height()}[size_t(side)]);
                }
            return QVariant();
        };
    };
    const std::pair<TCfgId, int> bounds[] = {
        {I::ToolbarLeft, 30}, {I::ToolbarTop, 40}, {I::ToolbarWidth, 500}, {I::ToolbarHeight, 300},
        {I::MonitorLeft, 50}, {I::MonitorTop, 60}, {I::MonitorWidth, 400}, {I::MonitorHeight, 350},
    };
    for (int i = 0; i < 8; ++i)
        checks.insert(bounds[i].first, {bounds[i].second, place(i < 4 ? "AutoLearnTool" : "AutoMon", i % 4)});
    return checks;
}

// The statistics: the counters the pipeline counts on, the rates the saved
// time is computed with, and the speedometer while the rate is unmeasured.
TChecks StatisticsChecks()
{
    using I = TCfgId;
    const double today = vdk::NowLocal();
    return {
        {I::DoStatistics, {{}, [](TProgramWiring& p) {
             const bool counting = p.Expansion().Insertion().fDoStats;
             return counting == p.Expansion().Output().doStats ? QVariant(counting) : QVariant();
         }}},
        // Measured: no speedometer, even with statistics switched on.
        {I::TypingMeasured, {{}, [](TProgramWiring& p) {
             TVdkSettings& s = p.MainWindow().Settings();
             const bool on = s.DoStatistics();
             s.SetDoStatistics(true);
             const bool measured = p.AutoLearn()->Speedometer() == nullptr;
             s.SetDoStatistics(on);
             return QVariant(measured);
         }}},
        // Today's counters are kept on the day they were saved on.
        {I::StatsDate, {today, [today](TProgramWiring& p) {
             return p.Expansion().Insertion().todayPhrases != 0 ? QVariant(today) : QVariant();
         }}},
        {I::todayPhrases, {{}, [](TProgramWiring& p) { return QVariant(p.Expansion().Insertion().todayPhrases); }}},
        {I::totalPhrases, {{}, [](TProgramWiring& p) { return QVariant(p.Expansion().Insertion().totalPhrases); }}},
        {I::todayChars, {{}, [](TProgramWiring& p) { return QVariant(p.Expansion().Output().todayChars); }}},
        {I::totalChars, {{}, [](TProgramWiring& p) { return QVariant(p.Expansion().Output().totalChars); }}},
        {I::uSpeed, {{}, [](TProgramWiring& p) { return QVariant(p.AutoLearn()->TypingRate()); }}},
        {I::uLoan, {{}, [](TProgramWiring& p) { return QVariant(p.AutoLearn()->HourlyRate()); }}},
    };
}

// The macro engine's settings, read by its commands at each use.
TChecks MacroChecks()
{
    using I = TCfgId;
    const auto macro = [](auto field) -> TSeen {
        return [field](TProgramWiring&) { return QVariant(field(MacroSettings())); };
    };
    using S = vdkmacro::TMacroSettings;
    return {
        {I::MailMode, {{}, macro([](const S& s) { return s.MailMode; })}},
        {I::MailTransport, {{}, macro([](const S& s) { return s.MailTransport; })}},
        {I::ShortenerToken, {QStringLiteral("t1"), macro([](const S& s) { return s.ShortenerToken; })}},
        {I::StatusConsumerKey, {QStringLiteral("t2"), macro([](const S& s) { return s.StatusConsumerKey; })}},
        {I::StatusConsumerSecret, {QStringLiteral("t3"), macro([](const S& s) { return s.StatusConsumerSecret; })}},
        {I::StatusAccessToken, {QStringLiteral("t4"), macro([](const S& s) { return s.StatusAccessToken; })}},
        {I::StatusAccessSecret, {QStringLiteral("t5"), macro([](const S& s) { return s.StatusAccessSecret; })}},
        {I::TranslatorKey, {QStringLiteral("t6"), macro([](const S& s) { return s.TranslatorKey; })}},
        {I::WebTimeout, {{}, macro([](const S& s) { return s.WebTimeoutMs / 1000; })}},
        {I::LongestMacroWait, {{}, macro([](const S& s) { return s.LongestWaitMs / 1000; })}},
        {I::ExpandFileMacros, {{}, macro([](const S& s) { return s.ExpandFileMacros; })}},
        {I::DirectoryUri, {QStringLiteral("ldap://directory.example"), [](TProgramWiring&) {
             auto* directory = dynamic_cast<vdkmacro::TLdapDirectory*>(vdkmacro::MacroEngine().System().Directory);
             return directory ? QVariant(directory->Uri) : QVariant();
         }}},
    };
}

// The update check asks its host for these at each run.
TChecks UpdateChecks()
{
    using I = TCfgId;
    const auto update = [](auto field) -> TSeen {
        return [field](TProgramWiring& p) { return QVariant(field(p.Updates().UpdateSettings())); };
    };
    using U = vdkupdate::TUpdateSettings;
    // Whole and half days keep their digits through the file's decimal form.
    const double next = std::floor(vdk::NowLocal()) + 5.5;
    return {
        {I::doUpdates, {{}, [](TProgramWiring& p) { return QVariant(p.Updates().UpdateMode()); }}},
        {I::NextUpdate, {next, [](TProgramWiring& p) { return QVariant(p.Updates().NextUpdate()); }}},
        {I::UpdateServer, {QStringLiteral("https://updates.example"), update([](const U& u) { return u.ServiceUrl; })}},
        {I::UpdatePublicKey, {QStringLiteral("key"), update([](const U& u) { return u.PublicKey; })}},
        {I::UpdateConstant, {QStringLiteral("constant"), update([](const U& u) { return u.Constant; })}},
        {I::InstallationId, {QStringLiteral("install-1"), update([](const U& u) { return u.InstallationId; })}},
        // The update the user declined for this version: the title says so.
        {I::updateOldVer, {vdk::ProgramVersion(), [](TProgramWiring& p) {
             return p.MainWindow().windowTitle().contains(vdklang::Text(1024)) ? QVariant(p.MainWindow().updateOldVer)
                                                                              : QVariant();
         }}},
    };
}

// A tenth of a second of silence, 8 kHz mono 16-bit: the event sounds' file.
const QString& SoundFile()
{
    static vdktest::TempDir dir;
    static const QString file = [] {
        dir.write(QStringLiteral("ding.wav"), vdktest::silentWav());
        return dir.file(QStringLiteral("ding.wav"));
    }();
    return file;
}

// The event sounds, played as the pipeline plays them.
TChecks SoundChecks()
{
    TChecks checks;
    for (int event = 0; event < 5; ++event) {
        const auto played = [event](TProgramWiring& p) {
            p.Sounds().Play(QString());
            p.Expansion().Insertion().PlayEventSound(event);
            return p.Sounds().Playing();
        };
        checks.insert(TCfgId(int(TCfgId::DoSound0) + 2 * event),
                      {true, [played](TProgramWiring& p) { return QVariant(!played(p).isEmpty()); }});
        checks.insert(TCfgId(int(TCfgId::SoundFile0) + 2 * event),
                      {SoundFile(), [played](TProgramWiring& p) { return QVariant(played(p)); }});
    }
    return checks;
}

// The editor's quick search, as its panel holds them once the window shows.
TChecks SearchChecks()
{
    using I = TCfgId;
    const auto panel = [](auto field) -> TSeen {
        return [field](TProgramWiring& p) {
            ShownWindow(p);
            return QVariant(field(p.PhraseEditor()->SearchPanel->Settings()));
        };
    };
    using Q = TQuickSearchSettings;
    return {
        {I::MinCharSearch, {{}, panel([](const Q& q) { return q.MinCharSearch; })}},
        {I::SearchThresold, {{}, panel([](const Q& q) { return q.SearchThresold; })}},
        {I::SearchWhere, {QStringLiteral("0110"), panel([](const Q& q) {
             QString where;
             for (bool kind : q.Kinds)
                 where += kind ? u'1' : u'0';
             return where;
         })}},
        {I::searchVisible, {{}, panel([](const Q& q) { return q.Visible; })}},
        {I::SearchCase, {{}, panel([](const Q& q) { return q.Case; })}},
        {I::SearchWhole, {{}, panel([](const Q& q) { return q.Whole; })}},
        {I::SearchExact, {{}, panel([](const Q& q) { return q.Exact; })}},
        {I::frWidth, {{}, panel([](const Q& q) { return q.FindDlgWidth; })}},
        {I::frHeight, {{}, panel([](const Q& q) { return q.FindDlgHeight; })}},
    };
}

// The new-phrase dialog, as a selection in another program brings it up:
// looked at by fill, then answered; the question is let show for it.
void NewPhraseDialog(TProgramWiring& p, const std::function<void(TNewPhraseDesc&)>& fill, int answer)
{
    auto& asks = DialogState().HintFlags[0];
    const bool asked = std::exchange(asks, true);
    TFakeDialogAnswer a = TFakeDialogAnswer::Button(answer);
    a.Fill = [&fill](QDialog* dialog) {
        if (auto* d = dynamic_cast<TNewPhraseDesc*>(dialog))
            fill(*d);
    };
    dynamic_cast<TFakeDialogService&>(DialogService()).Script(a);
    TCapturedContent content;
    content.Plain = QStringLiteral("Kind regards");
    content.RTF = QStringLiteral("{\\rtf1 Kind regards}");
    content.HTML = QStringLiteral("<b>Kind</b> regards");
    p.CaptureWiring().Capture().NewPhraseFromSelection(nullptr, nullptr, content);
    asks = asked;
}

// The phrase editor's view options, on its text editors.
TChecks EditorChecks()
{
    using I = TCfgId;
    const auto frame = [](auto get) -> TSeen {
        return [get](TProgramWiring& p) {
            ShownWindow(p);
            return QVariant(get(*static_cast<TPhraseFrame*>(p.DataFrames()->Frame(vdkdt::Phrase))));
        };
    };
    using F = TPhraseFrame;
    return {
        {I::doWrap, {{}, frame([](const F& f) { return f.Memo->lineWrapMode() == QPlainTextEdit::WidgetWidth; })}},
        {I::doGutter, {{}, frame([](const F& f) { return f.Memo->GutterVisible(); })}},
        {I::doSyn, {{}, frame([](const F& f) { return f.HTMLSyn->document() != nullptr; })}},
        {I::doShowChars, {{}, frame([](const F& f) {
             return f.Memo->document()->defaultTextOption().flags().testFlag(QTextOption::ShowTabsAndSpaces);
         })}},
        {I::EditorFontSize, {{}, frame([](const F& f) { return f.Memo->font().pointSize(); })}},
        {I::FitMode, {int(smScale), frame([](const F& f) { return int(f.DocumentFit() ? smScale : smClip); })}},
        // Escape runs OK, which keeps a new phrase, or Cancel, which takes it back.
        {I::doCancelOnEsc, {{}, [](TProgramWiring& p) {
             TvdkMWnd4& window = ShownWindow(p);
             TPhraseEditor* editor = p.PhraseEditor();
             const auto count = [&p] { return p.Library().MainFile()->AsFolder()->Count(); };
             const int before = count();
             editor->SelectItem(p.Library().MainFile());
             editor->NewItem(vdkdt::Phrase, 1001);
             editor->SelectItem(p.Library().MainFile());
             editor->PhraseTree->setFocus();
             PressEscape(window, editor->PhraseTree);
             if (window.isVisible())
                 return QVariant();
             return count() == before ? QVariant(true) : count() == before + 1 ? QVariant(false) : QVariant();
         }}},
        // With the drop question switched off, a file dropped on a phrase's
        // text gets the action the user chose last.
        {I::lastDDAct, {vdkdrop::Insert, [](TProgramWiring& p) {
             ShownWindow(p);
             TCustomVdkFolder* file = p.Library().MainFile()->AsFolder();
             auto* phrase = static_cast<TVdkPhrase*>(
                 file->InsertNew(file->LastChild(), vdkdt::Phrase, QStringLiteral("Drop"), QString(), true));
             phrase->SetDataStream(QStringLiteral("See "), QString(), QString(), nullptr, nullptr, QString(), QString());
             p.PhraseEditor()->SelectItem(phrase);
             auto* frame = static_cast<TPhraseFrame*>(p.DataFrames()->Frame(vdkdt::Phrase));
             vdktest::TempDir dir;
             dir.write(QStringLiteral("notes.txt"), "notes");
             const QString notes = dir.path() + QStringLiteral("/notes.txt");
             bool& ask = DialogState().HintFlags[26];
             const bool asked = std::exchange(ask, false);
             QMimeData files;
             files.setUrls({QUrl::fromLocalFile(notes)});
             frame->Memo->moveCursor(QTextCursor::End);
             const QPoint at = frame->Memo->cursorRect().center();
             QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(frame->Memo->viewport(), &enter);
             QDropEvent drop(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(frame->Memo->viewport(), &drop);
             vdktest::waitFor([&] { return phrase->PlainText() != QStringLiteral("See "); });
             ask = asked;
             const QString text = phrase->PlainText();
             if (text.contains(vdk::GetFileInsertMacro(notes)))
                 return QVariant(vdkdrop::Insert);
             if (text.contains(vdk::GetFileOpenMacro(notes)))
                 return QVariant(vdkdrop::Open);
             return QVariant(text);
         }}},
        // The new-phrase dialog opens on the format and the field of last time.
        {I::LastFormat, {{}, [](TProgramWiring& p) {
             int format = -1;
             NewPhraseDialog(p, [&format](TNewPhraseDesc& d) { format = d.SelectedFormat(); }, vdkdlg::mrCancel);
             return QVariant(format);
         }}},
        {I::LastNewPhraseFocusedControl, {{}, [](TProgramWiring& p) {
             int control = -1;
             NewPhraseDialog(p, [&control](TNewPhraseDesc& d) { control = d.DlgFocusControl(); }, vdkdlg::mrCancel);
             return QVariant(control);
         }}},
        // Switched on, the format the user saves a new phrase in is the next one's.
        {I::DoLastUsedFormat, {{}, [](TProgramWiring& p) {
             TVdkSettings& s = p.MainWindow().Settings();
             const int before = s.LastFormat();
             const int chosen = before == vdknpf::HTML ? vdknpf::Plain : vdknpf::HTML;
             NewPhraseDialog(p, [chosen](TNewPhraseDesc& d) { d.SetSelectedFormat(chosen); }, vdkdlg::mrOk);
             const bool kept = s.LastFormat() == chosen;
             s.SetLastFormat(before);
             return QVariant(kept);
         }}},
    };
}

// The main window and its tray.
TChecks MainWindowChecks()
{
    using I = TCfgId;
    return {
        {I::Language, {{}, [](TProgramWiring&) { return QVariant(Translator().CurrentLanguage() + 1); }}},
        // The tree's share of a window wide enough that the panels' least widths leave it alone.
        {I::SplX, {40.0, [](TProgramWiring& p) {
             TvdkMWnd4& window = ShownWindow(p);
             const int wide = std::max(1600, 3 * window.minimumWidth());
             window.resize(wide, window.height());
             if (!QTest::qWaitFor([&] { return window.width() == wide; }, 5000))
                 return QVariant();
             return QVariant(qRound(window.Panel1->width() * 100.0 / wide));
         }}},
        {I::SimpleMode, {{}, [](TProgramWiring& p) {
             ShownWindow(p);
             return QVariant(!p.EditorViewCommands()->ViewExpertItem->isChecked());
         }}},
        {I::DoBubbles, {{}, [](TProgramWiring& p) { return QVariant(p.MainWindow().Tray()->DoBubbles); }}},
        // A key another program holds, typed into a hotkey field with the focus.
        {I::doCheckHotkeys, {{}, [](TProgramWiring& p) {
             constexpr TExShortcut held = 0x0C4C;
             static_cast<TFakePlatform&>(p.Platform()).SystemHotkeys().Taken.insert(held);
             TExHotkeyEdit field;
             field.show();
             field.activateWindow();
             field.setFocus();
             if (!QTest::qWaitFor([&field] { return QApplication::focusWidget() == &field; }, 5000)
                 || !field.HeldElsewhere)
                 return QVariant();
             return QVariant(field.HeldElsewhere(held));
         }}},
        // The addresses the help menu opens and a debug run's bug report goes to.
        {I::SupportForumUrl, {QStringLiteral("https://forum.example.org/"), [](TProgramWiring& p) {
             vdk::TFakeShellLauncher launcher;
             p.MainWindow().findChild<QAction*>(QStringLiteral("Supportforum1"))->trigger();
             return launcher.Calls.isEmpty() ? QVariant() : QVariant(launcher.Calls.first().Program);
         }}},
        {I::PhraseDownloadUrl, {QStringLiteral("https://phrases.example.org/"), [](TProgramWiring& p) {
             vdk::TFakeShellLauncher launcher;
             p.MainWindow().findChild<QAction*>(QStringLiteral("Downloadphrases1"))->trigger();
             return launcher.Calls.isEmpty() ? QVariant()
                                             : QVariant(launcher.Calls.first().Program.section(QStringLiteral("docs9/"), 0, 0));
         }}},
        {I::BugReportAddress, {QStringLiteral("bugs@example.org"), [](TProgramWiring& p) {
             vdk::TFakeShellLauncher launcher;
             p.MainWindow().SendBugReport();
             const QString to = launcher.Calls.isEmpty() ? QString() : launcher.Calls.first().Args.value(
                                                                          launcher.Calls.first().Args.size() - 1);
             return to.startsWith(QLatin1String("mailto:")) ? QVariant(QUrl::fromPercentEncoding(to.mid(7).toLatin1()))
                                                            : QVariant();
         }}},
    };
}

// The answers the user gave once for all to the program's questions, and the
// proxy every web request goes through.
TChecks DialogChecks()
{
    TChecks checks;
    for (int hint = 0; hint < vdkdlg::HintCount; ++hint)
        checks.insert(TCfgId(int(TCfgId::ShowInsertDlg) + hint),
                      {{}, [hint](TProgramWiring&) { return QVariant(DialogState().HintFlags[size_t(hint)]); }});
    using I = TCfgId;
    checks.insert(I::NoWarnings, {{}, [](TProgramWiring&) { return QVariant(DialogState().NoWarnings); }});
    checks.insert(I::ProxyMode, {vdk::ProxyModeManual, [](TProgramWiring&) { return QVariant(vdk::ProxyMode); }});
    checks.insert(I::ProxyServer, {QStringLiteral("proxy.example"), [](TProgramWiring&) { return QVariant(vdk::ProxyHost); }});
    checks.insert(I::ProxyPort, {8080, [](TProgramWiring&) { return QVariant(vdk::ProxyPort); }});
    checks.insert(I::ProxyUsername, {QStringLiteral("someone"), [](TProgramWiring&) { return QVariant(vdk::ProxyUser); }});
    checks.insert(I::ProxyPassword, {QStringLiteral("secret"), [](TProgramWiring&) { return QVariant(vdk::ProxyPassword); }});
    return checks;
}

// What each consumer holds, by key; a written value where the default's
// neighbour would not show the key arriving (lists, boundary sets, hotkeys).
QMap<TCfgId, TConsumer> Consumers()
{
    const auto matcher = [](TProgramWiring& p) -> auto& { return p.Expansion().Matcher(); };
    const auto output = [](TProgramWiring& p) -> auto& { return p.Expansion().Output(); };
    const auto insertion = [](TProgramWiring& p) -> auto& { return p.Expansion().Insertion(); };
    const auto hotkey = [](THotkeyHandler::TProgramHotkey which) {
        return [which](TProgramWiring& p) { return QVariant(int(p.Expansion().HotkeyHandler().ProgramHotkey(which))); };
    };
    const auto special = [](int exType) {
        return [exType](TProgramWiring&) { return QVariant(int(vdkstorage::FileServices().SpecialFileHotkey(exType))); };
    };
    const auto discovery = [](TProgramWiring& p, quint16 vdknet::TDiscoverySettings::*port) {
        return WithNetwork(p, [port](const vdknet::TDiscoverySettings& d) { return QVariant(int(d.*port)); });
    };
    const auto timing = [](int vdknet::TClientTiming::*value) {
        return [value](TProgramWiring&) { return QVariant(CurrentClientTiming().*value); };
    };
    using I = TCfgId;
    QMap<TCfgId, TConsumer> checks = {
        // The cloud store's client asks for these at every request.
        {I::CloudApiHost, {{}, [](TProgramWiring&) { return QVariant(CloudService().ApiHost); }}},
        {I::CloudContentHost, {{}, [](TProgramWiring&) { return QVariant(CloudService().ContentHost); }}},
        {I::CloudWebHost, {{}, [](TProgramWiring&) { return QVariant(CloudService().WebHost); }}},
        {I::CloudKey, {{}, [](TProgramWiring&) { return QVariant(CloudService().Key); }}},
        {I::CloudCallbackPort, {{}, [](TProgramWiring&) { return QVariant(CloudService().CallbackPort); }}},
        // The web macros read theirs from the macro engine's settings at each use.
        {I::ShortenerUrl, {{}, [](TProgramWiring&) { return QVariant(MacroSettings().ShortenerUrl); }}},
        {I::StatusUrl, {{}, [](TProgramWiring&) { return QVariant(MacroSettings().StatusUrl); }}},
        {I::TranslatorKind, {{}, [](TProgramWiring&) { return QVariant(MacroSettings().TranslatorKind); }}},
        {I::TranslatorUrl, {{}, [](TProgramWiring&) { return QVariant(MacroSettings().TranslatorUrl); }}},
        {I::doAutoSkip, {{}, [=](TProgramWiring& p) { return QVariant(matcher(p).fdoAutoSkip); }}},
        {I::doIgnoreCaps, {{}, [](TProgramWiring& p) { return QVariant(p.HookLink().doIgnoreCaps()); }}},
        {I::CaretPositionMode, {{}, [](TProgramWiring& p) { return QVariant(p.Caret().CaretPositionMode); }}},
        {I::CaretPositionX, {120, [](TProgramWiring& p) { return QVariant(p.Caret().SavedCaretPosition.Left); }}},
        {I::CaretPositionY, {{}, [](TProgramWiring& p) { return QVariant(p.Caret().SavedCaretPosition.Top); }}},
        // The matcher keeps the list parsed: ask it about a listed and an unlisted program.
        {I::AllowedGlobalApps,
         {QStringLiteral("kate"), [=](TProgramWiring& p) {
              auto& m = matcher(p);
              return QVariant(m.IsAppGloballyAllowed(QStringLiteral("kate"), QString())
                                      && !m.IsAppGloballyAllowed(QStringLiteral("gedit"), QString())
                                  ? QStringLiteral("kate")
                                  : QString());
          }}},
        {I::DeclinedGlobalApps,
         {QStringLiteral("gedit"), [=](TProgramWiring& p) {
              return QVariant(matcher(p).IsAppGloballyAllowed(QStringLiteral("gedit"), QString()) ? QString()
                                                                                               : QStringLiteral("gedit"));
          }}},
        {I::AppMethods,
         {QStringLiteral("gedit|1"), [=](TProgramWiring& p) {
              const auto& list = output(p).AppMethodList;
              return QVariant(list.size() == 1 ? list.first().first + u'|' + QString::number(list.first().second)
                                               : QString());
          }}},
        // The phrase nodes read the boundary sets as characters, the file holds their edit form.
        {I::CharsBefore,
         {QStringLiteral("#9("), [](TProgramWiring&) {
              return QVariant(vdkdata::DataSettings().StandardLeftChars() == QStringLiteral("\t(") ? QStringLiteral("#9(")
                                                                                                  : QString());
          }}},
        {I::CharsAfter,
         {QStringLiteral(".,"), [](TProgramWiring&) { return QVariant(vdkdata::DataSettings().StandardRightChars()); }}},
        {I::doRndDelay, {{}, [=](TProgramWiring& p) { return QVariant(output(p).doRndDelay); }}},
        {I::KeyDelay, {{}, [=](TProgramWiring& p) { return QVariant(output(p).KeyDelay); }}},
        {I::glbAutotextPrefix,
         {QStringLiteral("#"), [=](TProgramWiring& p) { return QVariant(QString(matcher(p).glbAutotextPrefix)); }}},
        {I::MinRefineLength, {{}, [=](TProgramWiring& p) { return QVariant(matcher(p).MinRefineLength); }}},
        {I::maxCharsAfterPopup, {{}, [=](TProgramWiring& p) { return QVariant(matcher(p).maxCharsAfterPopup); }}},
        {I::ClipboardBackup, {{}, [](TProgramWiring&) { return QVariant(ClipboardServices()->ClipboardBackup); }}},
        {I::ForceFocus, {{}, [=](TProgramWiring& p) { return QVariant(insertion(p).fForceFocus); }}},
        {I::SaveMeta, {{}, [](TProgramWiring&) { return QVariant(ClipboardServices()->SaveMeta); }}},
        {I::TakeClbFrom, {{}, [=](TProgramWiring& p) { return QVariant(output(p).TakeClbFrom); }}},
        {I::PopupPasteDelay, {{}, [=](TProgramWiring& p) { return QVariant(insertion(p).PopupPasteDelay); }}},
        {I::RichClbDelay, {{}, [=](TProgramWiring& p) { return QVariant(output(p).RichClbDelay); }}},
        {I::GlobalTimingInterval,
         {{}, [](TProgramWiring&) { return QVariant(vdkdata::DataSettings().GlobalTimingInterval()); }}},
        {I::BlockEnter, {{}, [](TProgramWiring& p) { return QVariant(p.HookLink().BlockEnter()); }}},
        {I::WatchClipboard, {{}, [](TProgramWiring& p) { return QVariant(p.Expansion().Mirror().fWatchClipboard); }}},
        // One set for the mirror, auto-learn and bulk learning.
        {I::SentenceDelimiters, {QStringLiteral(".|"), [](TProgramWiring&) { return QVariant(vdk::AlSentenceDelimiters()); }}},
        {I::KeyOutputMode, {{}, [=](TProgramWiring& p) { return QVariant(output(p).KeyOutputMode); }}},
        {I::maxUnwantedChars, {{}, [=](TProgramWiring& p) { return QVariant(matcher(p).maxUnwantedChars); }}},
        {I::DoACC, {{}, [](TProgramWiring& p) { return QVariant(p.Caret().DoACC); }}},
        {I::autoCapsCount, {{}, [=](TProgramWiring& p) { return QVariant(insertion(p).autoCapsCount); }}},
        {I::MaxAutotextLength, {{}, [=](TProgramWiring& p) { return QVariant(matcher(p).MaxAutotextLength); }}},
        {I::CacheSQLData, {{}, [](TProgramWiring&) { return QVariant(vdkdata::DataSettings().KeepReadContent()); }}},
        {I::PopupHintLength, {{}, [](TProgramWiring&) { return QVariant(vdkdata::DataSettings().PopupHintLength()); }}},
        {I::MaxPhraseDocumentMB, {{}, [](TProgramWiring&) { return QVariant(int(vdkpf::MaxDocumentBytes() >> 20)); }}},
        {I::BackupCount, {{}, [](TProgramWiring&) { return QVariant(vdkstorage::FileServices().BackupSettings().BackupCount); }}},
        {I::BackupPath,
         {QStringLiteral("/backups/"),
          [](TProgramWiring&) { return QVariant(vdkstorage::FileServices().BackupSettings().BackupPath); }}},
        {I::RemoteCheckMinutes, {{}, [](TProgramWiring& p) { return QVariant(p.FileWatcher().RemoteInterval() / 60'000); }}},
        // Where the macro windows open and whether they stay on top.
        {I::InputDlgLeft, {{}, [](TProgramWiring& p) { return QVariant(p.MacroWindows().SavedPosition.x()); }}},
        {I::InputDlgTop, {{}, [](TProgramWiring& p) { return QVariant(p.MacroWindows().SavedPosition.y()); }}},
        {I::InputOnTop, {{}, [](TProgramWiring& p) { return QVariant(p.MacroWindows().InputStayOnTop); }}},
        {I::FormularLeft, {{}, [](TProgramWiring& p) { return QVariant(p.MacroWindows().FormPosition.x()); }}},
        {I::FormularTop, {{}, [](TProgramWiring& p) { return QVariant(p.MacroWindows().FormPosition.y()); }}},
        {I::FormOnTop, {{}, [](TProgramWiring& p) { return QVariant(p.MacroWindows().FormStayOnTop); }}},
        {I::CCFolderHK, {0x0C46, special(vdkdata::ExClipboard)}},
        {I::LFFolderHK, {0x0C47, special(vdkdata::ExLastUsed)}},
        {I::AutoCorrectHK, {0x0C48, special(vdkdata::ExAutoCorrect)}},
        {I::LastSentenceHK, {0x0C49, special(vdkdata::ExLastSentence)}},
        {I::NewPhraseHotkey, {0x0C41, hotkey(THotkeyHandler::phNewPhrase)}},
        {I::LastPhraseHotkey, {0x0C42, hotkey(THotkeyHandler::phLastPhrase)}},
        {I::OpenSetHotkey, {0x0C43, hotkey(THotkeyHandler::phOpenSet)}},
        {I::EnDisHotkey, {0x0C44, hotkey(THotkeyHandler::phEnDis)}},
        {I::TrayPopupHotkey, {0x0C45, hotkey(THotkeyHandler::phTrayPopup)}},
        // The search for phrase servers, as it runs after start and after OK.
        {I::lUDPPort, {{}, [=](TProgramWiring& p) { return discovery(p, &vdknet::TDiscoverySettings::ListenPort); }}},
        {I::sUDPPort, {{}, [=](TProgramWiring& p) { return discovery(p, &vdknet::TDiscoverySettings::ServerPort); }}},
        {I::UdpTimeout, {{}, [](TProgramWiring& p) {
             return WithNetwork(p, [](const vdknet::TDiscoverySettings& d) { return QVariant(d.SearchInterval); });
         }}},
        // Off, the search ends; on, it starts again.
        {I::doNetwork, {{}, [](TProgramWiring& p) { return QVariant(p.Discovery() != nullptr); }}},
        // The loopback network's broadcast: the search stays on this machine.
        {I::UdpBroadcast, {QStringLiteral("127.255.255.255"), [](TProgramWiring& p) {
             return WithNetwork(p, [](const vdknet::TDiscoverySettings& d) { return QVariant(d.Broadcast.toString()); });
         }}},
        // A phrase-server file asks for these at each connection.
        {I::ConnectTimeout, {{}, timing(&vdknet::TClientTiming::ConnectTimeout)}},
        {I::ReadTimeout, {{}, timing(&vdknet::TClientTiming::ReadTimeout)}},
        {I::WaitTimeout, {{}, timing(&vdknet::TClientTiming::WaitTimeout)}},
        {I::RetryRegister, {{}, timing(&vdknet::TClientTiming::RetryRegister)}},
        {I::RetryConnect, {{}, timing(&vdknet::TClientTiming::RetryConnect)}},
        {I::RetryPass, {{}, timing(&vdknet::TClientTiming::RetryPass)}},
        {I::RetryPassCancel, {{}, timing(&vdknet::TClientTiming::RetryPassCancel)}},
        {I::SuspendTimeout, {{}, timing(&vdknet::TClientTiming::SuspendTimeout)}},
        {I::WaitThreadsTerminate,
         {{}, [](TProgramWiring&) { return QVariant(CurrentClientTiming().WaitThreadsTerminate); }}},
        // The database phrase files' keep-alive, as it beats.
        {I::sqlPingInterval, {{}, [](TProgramWiring& p) { return QVariant(p.SQLKeepAliveInterval()); }}},
    };
    for (const auto& group : {PopupChecks(), AutoLearnChecks(), StatisticsChecks(), MacroChecks(), UpdateChecks(),
                              SoundChecks(), SearchChecks(), EditorChecks(), MainWindowChecks(), DialogChecks()})
        checks.insert(group);
    return checks;
}

// Keys no options page binds and no part of the program reads: kept in the
// file for the installations that write them.
const QSet<TCfgId> kUnread = {
    TCfgId::ShowDetails, TCfgId::DoNewBitmap, // written only, for older versions
    TCfgId::MSAutocorrectDisabled, // another word processor's auto-correct, absent here
    TCfgId::ALFolderHK,            // no special file of auto-learn suggestions exists
    TCfgId::UTFMail,               // a mail link is always UTF-8 (RFC 6068): no page offers a choice
    // The cloud store's OAuth 1 tokens of older versions: the service retired
    // OAuth 1 and signs in with OAuth 2 now, which cannot take them over.
    TCfgId::DropboxToken, TCfgId::DropboxTokenSecret,
    TCfgId::Touched,               // only kept: set once the user saved phrase changes
};

// Keys whose consumer reads them where it uses them, checked by the tests that use it.
const QSet<TCfgId> kCheckedByUse = {
    // Closing the main window (MainWindow.CloseButtonHidesToTheTrayOrCloses):
    // asked here, the other answer would end the program.
    TCfgId::doMinOnClose,
    // The window's place as it opens again (WindowSizes.EditorReopensWhereTheUserLeftIt).
    TCfgId::MainLeft, TCfgId::MainTop, TCfgId::MainWidth, TCfgId::MainHeight, TCfgId::doMaximize,
    // The offer of the import wizard at start (ProgramImport.ImportWizardSwitchOffersTheWizardAtStart).
    TCfgId::doImportWiz,
    // The mail folder learned from (AutoLearnProgram.SentMailIsLearnedFromTheNamedFolderOrItsAbsenceIsReported).
    TCfgId::SentMailFolder,
    // The clipboard history's plain-only and trim switches and the length of
    // descriptions made from text (ProgramClipboard.TheClipboardHistoryKeepsWhatItsOptionsSay).
    TCfgId::ClipPlain, TCfgId::ClipTrim, TCfgId::maxDescLength,
    // Read by the configuration's loader only, which locks the options and
    // editing with them (ConfigFile tests); locked, the checks here could not
    // use the options or make a phrase.
    TCfgId::ConfigDisabled, TCfgId::EditDisabled,
};

// Keys whose consumer cannot be asked here; each is checked where it is used.
const QSet<TCfgId> kAskedElsewhere = {
    // The remembered merge action (ProgramMerge.ARememberedAnswerIsTakenWithoutAskingAgain).
    TCfgId::DoSyncFiles,
    // Their Hidden overrides win when both are written; the overrides are checked.
    TCfgId::ClipCacheHK, TCfgId::LastUsedHK,
    // Handled by the configuration file itself: the session password and the open-file list.
    TCfgId::SessionPassword, TCfgId::PhraseFileData,
};

// A value of the key's kind that differs from its default and fits its range.
QVariant Neighbour(const TConfigKey& key)
{
    const QVariant& def = key.Default;
    switch (key.Kind) {
    case TCfgKind::Bool:
        return !def.toBool();
    case TCfgKind::Int:
    case TCfgKind::Hotkey: {
        const int n = def.toInt() + 1;
        return key.HasRange() && n > key.Max ? def.toInt() - 1 : n;
    }
    case TCfgKind::Str:
        return def.toString() + QStringLiteral("x");
    case TCfgKind::Colour:
        // A colour of its own for each key: two keys that swap show.
        return quint32(0x00100000 + int(key.Id));
    default:
        return {};
    }
}

// The key's stored form, as the program writes it on the computer of computerId.
QString ElementText(const TConfigKey& key, const QVariant& value, const QString& computerId)
{
    switch (key.Kind) {
    case TCfgKind::Bool:
        return value.toBool() != bool(key.Flags & cfNegated) ? QStringLiteral("1") : QStringLiteral("0");
    case TCfgKind::Float:
    case TCfgKind::Date:
        return QString::number(value.toDouble(), 'f', 8).replace(u'.', u',');
    case TCfgKind::ScrHw:
        return TConfigFile::EncodeScrambled(value.toString(), computerId);
    case TCfgKind::ScrFixed:
        return TConfigFile::EncodeScrambled(value.toString(), vdk::BuiltInKey(TBuiltInKey::PhraseFilePassword));
    default:
        return value.toString().toHtmlEscaped();
    }
}

QString KeyName(const TConfigKey& key) { return key.Section + u'/' + key.Name; }

TEST(ProgramSettings, EveryKeyIsCheckedOrSkippedForAReason)
{
    const QMap<TCfgId, TConsumer> consumers = Consumers();
    for (const TConfigKey& key : vdkcfg::ConfigKeys()) {
        const bool checked = consumers.contains(key.Id);
        const bool skipped = kUnread.contains(key.Id) || kCheckedByUse.contains(key.Id) || kAskedElsewhere.contains(key.Id);
        EXPECT_TRUE(checked || skipped) << qPrintable(KeyName(key)) << ": no check of its consumer";
        EXPECT_FALSE(checked && skipped) << qPrintable(KeyName(key)) << ": checked and skipped";
    }
}

TEST(ProgramSettings, EveryKeyWrittenToTheConfigurationReachesItsConsumer)
{
    vdktest::TempDir dir;
    TFakeDialogService dialogs;
    const QMap<TCfgId, TConsumer> consumers = Consumers();
    const QString exeFolder = dir.path() + "/exe/";
    const QString computerId = vdkcfg::ComputerIdentifier(vdk::GetVolumeSerialStr(exeFolder));
    QMap<TCfgId, QVariant> written;
    QMap<QString, QString> sections;
    for (auto it = consumers.begin(); it != consumers.end(); ++it) {
        const TConfigKey& key = vdkcfg::Key(it.key());
        const QVariant value = it->Written.isNull() ? Neighbour(key) : it->Written;
        ASSERT_FALSE(value.isNull()) << qPrintable(KeyName(key));
        ASSERT_NE(value.toString(), key.Default.toString()) << qPrintable(KeyName(key));
        written[key.Id] = value;
        sections[QString(key.Section).remove(QLatin1Char(' '))] +=
            QStringLiteral("<%1>%2</%1>").arg(key.Name, ElementText(key, value, computerId));
    }
    QString xml = QStringLiteral("<xml><vdkconfig>");
    for (auto it = sections.begin(); it != sections.end(); ++it)
        xml += QStringLiteral("<%1>%2</%1>").arg(it.key(), it.value());
    xml += QStringLiteral("</vdkconfig></xml>");
    QDir(dir.path()).mkpath("data");
    QDir(dir.path()).mkpath("run");
    dir.write(QStringLiteral("data/config.xml"), xml.toUtf8());

    TFakePlatform platform;
    TProgramWiring program(platform);
    TStartupInput input;
    input.ExeFolder = exeFolder;
    // The quick-search keys are read from the file in hidden mode only; the
    // expert windows open with their switches.
    input.Arguments = {QStringLiteral("-hidden"), QStringLiteral("-altoolbar"), QStringLiteral("-automon")};
    // No broadcast address forced: the written one keeps the search on this machine.
    input.Environment = [](const char*) { return QString(); };
    input.InstalledFolders = [&dir] {
        TProgramFolders f;
        f.UserDataFolder = dir.path() + "/data/";
        f.DocumentsDataFolder = dir.path() + "/docs/";
        f.TempDataFolder = dir.path() + "/run/";
        return f;
    };
    input.DelayMs = 0;
    ASSERT_TRUE(program.Start(input));
    for (auto it = written.begin(); it != written.end(); ++it) {
        const QVariant seen = consumers[it.key()].Seen(program);
        EXPECT_EQ(seen.toString().toStdString(), it.value().toString().toStdString())
            << qPrintable(KeyName(vdkcfg::Key(it.key())));
    }
    program.Stop();
}

// The options dialog's way in: every setting a page binds to a control, and
// the ones its pages combine, reach their consumer when OK closes the dialog,
// without a restart.
TEST(ProgramSettings, EverySettingChangedInTheOptionsDialogReachesItsConsumerOnOk)
{
    TProgramOnTempFolders f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    const QMap<TCfgId, TConsumer> consumers = Consumers();
    QHash<QString, TCfgId> ids;
    for (const TConfigKey& key : vdkcfg::ConfigKeys())
        ids.insert(QLatin1String(key.Property), key.Id);
    const auto valueFor = [&](TCfgId id) {
        const TConfigKey& key = vdkcfg::Key(id);
        return consumers[id].Written.isNull() ? Neighbour(key) : consumers[id].Written;
    };

    // Settings no single control holds, or whose control asks for more (a
    // file, a font) as it is switched on: the controls as the user works them,
    // and the values they make.
    struct TCombined {
        QList<TCfgId> Ids;
        std::function<QMap<TCfgId, QVariant>(TSettingsForm&)> Set;
    };
    // The colour page: each slot picked in the list, then a colour from the swatch menu.
    const auto pickColour = [](TPopupColorsTab& page, int slot, int swatch) {
        page.MenuColorCombo->setCurrentIndex(slot);
        page.ColorSelector->menu()->actions().at(1 + swatch)->trigger();
    };
    // The swatches' colours, in the menu's order.
    static const quint32 kSwatches[] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080, 0x0000FF, 0x008080,
                                        0x00FFFF, 0x008000, 0x00FF00, 0x808000, 0xFFFF00, 0x800000, 0xFF0000,
                                        0x800080, 0xFF00FF, 0x004080, 0x0080FF, 0x408000, 0xE0C0A0};
    const QFont font(QStringLiteral("Serif"), 13);
    QList<TCfgId> colourIds{TCfgId::VistaStyle, TCfgId::VistaSelBackColor, TCfgId::VistaSelRectBackColor,
                            TCfgId::VistaSelRectColor};
    for (int slot = 0; slot < vdkopt::kColourSlots; ++slot)
        colourIds << ids.value(vdkopt::SlotProperty(slot, false));
    QList<TCfgId> soundIds;
    for (int event = 0; event < 5; ++event)
        soundIds << TCfgId(int(TCfgId::DoSound0) + 2 * event) << TCfgId(int(TCfgId::SoundFile0) + 2 * event);
    const TCombined combined[] = {
        // Key by key up to 200 characters, the clipboard above.
        {{TCfgId::TakeClbFrom}, [](TSettingsForm& form) {
             form.ExpertOutput().clbLenEdit->SetPosition(200);
             return QMap<TCfgId, QVariant>{{TCfgId::TakeClbFrom, 200}};
         }},
        {{TCfgId::BackupPath}, [](TSettingsForm& form) {
             form.Sync().BackupEdit->setText(QStringLiteral("/backups"));
             return QMap<TCfgId, QVariant>{{TCfgId::BackupPath, QStringLiteral("/backups/")}};
         }},
        // Sorted, by the second kind of sort.
        {{TCfgId::SortPopupMode}, [](TSettingsForm& form) {
             form.Popup().SortCheck->setChecked(true);
             form.Popup().SortTypeCombo->setCurrentIndex(1);
             return QMap<TCfgId, QVariant>{{TCfgId::SortPopupMode, 2}};
         }},
        // New phrases in HTML, the format chosen once for all.
        {{TCfgId::LastFormat, TCfgId::DoLastUsedFormat}, [](TSettingsForm& form) {
             form.ExpertMisc().FormatCombo->setCurrentIndex(vdknpf::HTML);
             return QMap<TCfgId, QVariant>{{TCfgId::LastFormat, vdknpf::HTML}, {TCfgId::DoLastUsedFormat, false}};
         }},
        {{TCfgId::ProxyMode}, [](TSettingsForm& form) {
             form.Network().ManualProxyRadio->setChecked(true);
             return QMap<TCfgId, QVariant>{{TCfgId::ProxyMode, vdk::ProxyModeManual}};
         }},
        // The rounded style's two colours and the frame that follows the second,
        // then every slot of the custom style.
        {colourIds, [&](TSettingsForm& form) {
             TPopupColorsTab& page = form.PopupColors();
             QMap<TCfgId, QVariant> values;
             page.VistaBackCheck->setChecked(true);
             pickColour(page, 0, 4);
             pickColour(page, 1, 5);
             values[TCfgId::VistaSelBackColor] = kSwatches[4];
             values[TCfgId::VistaSelRectBackColor] = kSwatches[5];
             values[TCfgId::VistaSelRectColor] = vdkopt::VistaFrameColour(kSwatches[5]);
             page.CustomStyleCheck->setChecked(true);
             values[TCfgId::VistaStyle] = false;
             for (int slot = 0; slot < vdkopt::kColourSlots; ++slot) {
                 pickColour(page, slot, slot + 1);
                 values[ids.value(vdkopt::SlotProperty(slot, false))] = kSwatches[slot + 1];
             }
             return values;
         }},
        {{TCfgId::PopupFontText}, [&](TSettingsForm& form) {
             form.PopupColors().FontBtn->click();
             return QMap<TCfgId, QVariant>{{TCfgId::PopupFontText, vdkmacro::FontToText(font)}};
         }},
        // Each event's sound chosen with its browse button, which switches it on.
        {soundIds, [&](TSettingsForm& form) {
             QMap<TCfgId, QVariant> values;
             for (int event = 0; event < 5; ++event) {
                 form.Sounds().BrowseSoundBtn[size_t(event)]->click();
                 values[TCfgId(int(TCfgId::DoSound0) + 2 * event)] = true;
                 values[TCfgId(int(TCfgId::SoundFile0) + 2 * event)] = SoundFile();
             }
             return values;
         }},
    };
    QSet<TCfgId> combinedIds;
    for (const TCombined& c : combined)
        for (TCfgId id : c.Ids)
            combinedIds.insert(id);

    QMap<TCfgId, QVariant> changed;
    TFakeDialogAnswer ok = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    ok.Fill = [&](QDialog*) {
        TSettingsForm& form = f.Program.SettingsCommands().Form();
        for (int page = 0; page < vdkopt::pgCount; ++page)
            for (const TSettingsPage::TBoundControl& b : form.Page(page)->BoundControls()) {
                const auto id = ids.constFind(b.Property);
                if (id == ids.cend() || !consumers.contains(*id) || combinedIds.contains(*id))
                    continue;
                TSettingsPage::SetControlValue(b.Control, valueFor(*id));
                changed[*id] = TSettingsPage::ControlValue(b.Control);
            }
        for (const TCombined& c : combined)
            changed.insert(c.Set(form));
    };
    f.Dialogs.Script(ok);
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrNo));  // auto-learn off: the dictionary is kept
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrYes)); // the caret from the accessibility layer
    TFakeDialogAnswer fontChosen = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    fontChosen.Fill = [&font](QDialog* dialog) {
        static_cast<QFontDialog*>(dialog)->setCurrentFont(font);
        dialog->done(QDialog::Accepted);
    };
    f.Dialogs.Script(fontChosen);
    for (int event = 0; event < 5; ++event)
        f.Dialogs.Script(TFakeDialogAnswer::Ok(SoundFile()));
    f.Program.MainWindow().OpenSettings(-1, -1);
    ASSERT_EQ(f.Dialogs.UnansweredCount(), 0);
    EXPECT_EQ(f.Dialogs.PendingAnswers(), 0);
    EXPECT_EQ(f.Dialogs.Calls().size(), 9) << "OK asks nothing more, a restart least of all";
    EXPECT_GE(changed.size(), 20) << "the walk reached the pages' controls";
    for (auto it = changed.begin(); it != changed.end(); ++it) {
        const QString name = KeyName(vdkcfg::Key(it.key()));
        EXPECT_EQ(f.Program.MainWindow().Settings().Value(it.key()).toString().toStdString(),
                  it.value().toString().toStdString())
            << qPrintable(name) << ": stored";
        EXPECT_EQ(consumers[it.key()].Seen(f.Program).toString().toStdString(), it.value().toString().toStdString())
            << qPrintable(name) << ": its consumer";
    }
    f.Program.Stop();
}

} // namespace

