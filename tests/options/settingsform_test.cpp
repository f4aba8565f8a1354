// The options dialog over a table of settings in memory: which pages it shows,
// that opening and confirming it changes nothing, what Defaults, Cancel and
// the pages' handlers change, and the start-up entry and elevation stand-ins.
#include "options/Elevation.h"
#include "options/OptionsHost.h"
#include "options/OptionsRules.h"
#include "options/CharListEdit.h"
#include "options/ExpertPages.h"
#include "options/GeneralPages.h"
#include "options/PopupPages.h"
#include "options/SettingsForm.h"

#include "controls/FakeDialogService.h"
#include "controls/ControlTexts.h"
#include "controls/StdSpinEdit.h"
#include "controls/VdkDialogs.h"
#include "core/FileHelpers.h"

#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QRadioButton>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace vdkopt;

namespace {

// The settings as a table; every change is recorded.
class TFakeOptionsHost : public IOptionsHost {
public:
    TFakeOptionsHost()
    {
        const QList<QPair<QString, QVariant>> defaults = {
            {"doClipCache", true}, {"DoLastUsed", true}, {"AutoLearnActive", true}, {"doIgnoreCaps", false},
            {"DoCorrectFolder", true}, {"DoStatistics", true}, {"doAutoSkip", true}, {"DoLastSentence", false},
            {"NewPhraseHotkey", 3139}, {"LastPhraseHotkey", 0}, {"OpenSetHotkey", 0}, {"EnDisHotkey", 0},
            {"TrayPopupHotkey", 0}, {"DoBubbles", true}, {"doMinOnClose", true}, {"doCancelOnEsc", true},
            {"DoSyncFiles", -1}, {"CacheSQLData", false}, {"BackupCount", 99}, {"BackupPath", QString()},
            {"doNetwork", true}, {"lUDPPort", 1036}, {"sUDPPort", 1037}, {"ProxyMode", 0}, {"ProxyServer", QString()},
            {"ProxyPort", -1}, {"ProxyUsername", QString()}, {"ProxyPassword", QString()}, {"doUpdates", 1},
            {"PopupDisplayMode", 0}, {"SortPopupMode", 0}, {"SortPopupCol", 0}, {"SortPopupDir", 0},
            {"MinRefineLength", 3}, {"maxCharsAfterPopup", 3}, {"PopupHintLength", 1024}, {"PopupPositionMode", 0},
            {"CaretPositionMode", 4}, {"DoACC", false}, {"VistaStyle", true}, {"ExecKey", 9}, {"PopupModifier", 0},
            {"PopupShortcutType", 2}, {"PartExecKey", 0}, {"BigPartExecKey", 0}, {"PopupSearchInline", true},
            {"PopupSearchCase", false}, {"PopupSearchRecurse", true}, {"PopupSearchExtended", false},
            {"PopupSearchText", true}, {"PopupSearchInlineExt", true}, {"PopupSearchCount", 0},
            {"AutoLearnPrecisionSetting", 1}, {"DoAutoPrecison", true}, {"WordVsSentecesProportion", 2},
            {"DoSingleContext", true}, {"MinimumAutolearnLength", 15}, {"WordResLength", 5}, {"MaximumWordLife", 14},
            {"DoBigSentence", true}, {"DoLetterSentence", true}, {"DoNumSentence", true}, {"DoSpecSentence", false},
            {"AutoLearnAllowedApps", QString()}, {"AutolearnDeclinedApps", QString()},
            {"AllowedGlobalApps", QString()}, {"DeclinedGlobalApps", QString()}, {"AppMethods", QString()},
            {"CharsBefore", QStringLiteral("#0#10#9#13 \"'<{([/\\-_")},
            {"CharsAfter", QStringLiteral("#9#10#13 \"'>}]).,?!/\\:;-_ ")}, {"BlockEnter", true},
            {"TakeClbFrom", 750}, {"KeyOutputMode", 0}, {"ClipboardBackup", true}, {"PopupPasteDelay", 70},
            {"RichClbDelay", 100}, {"ForceFocus", true}, {"LastFormat", 0}, {"DoLastUsedFormat", false},
            {"MailMode", 1}, {"UTFMail", false}, {"AlPopupShowDelay", 200}, {"UsageVsLengthProportion", 4},
            {"glbAutotextPrefix", QString()}, {"WatchClipboard", false}, {"NoWarnings", false},
            {"ShowHidden", false}, {"ShowPopupQuickSearch", false}, {"DefaultLanguage", true},
            {"PhraseDataFolder", QStringLiteral("/data/")},
        };
        for (const auto& d : defaults)
            Values.insert(d.first, d.second);
        for (int i = 0; i < 5; ++i) {
            Values.insert(QStringLiteral("DoSound%1").arg(i), false);
            Values.insert(QStringLiteral("SoundFile%1").arg(i), QString());
        }
        for (const char* slot : {"PopupBackgroundColor", "PopupAutotextBackgroundColor", "PopupHotkeyBackgroundColor",
                                    "PopupHotBackgroundColor", "AutoLearnColor"})
            Values.insert(slot, 0xFF000004u);
        for (const char* slot : {"PopupHighlightColor", "PopupAutotextHighlightColor",
                                    "PopupHotkeyHighlightColor", "PopupHotHighlightColor"})
            Values.insert(slot, 0xFF00001Du);
        for (const char* slot : {"PopupTextColor", "PopupTextColorSelected", "PopupAutoTextColor",
                                    "PopupAutoTextColorSelected", "PopupHotkeyTextColor",
                                    "PopupHotkeyTextColorSelected", "PopupHotTextColor", "PopupHotTextColorSelected",
                                    "AutoLearnTextColor"})
            Values.insert(slot, 0xFF000007u);
        Values.insert("VistaSelRectColor", 0xEBD8A8u);
        Values.insert("VistaSelRectBackColor", 0xF3EDE0u);
        Values.insert("VistaSelBackColor", 0xF0F0F0u);
    }

    QVariant Value(const QString& property) const override
    {
        if (property == QLatin1String("PopupFont"))
            return QVariant::fromValue(Font);
        return Values.value(property);
    }
    bool SetValue(const QString& property, const QVariant& value) override
    {
        Changes.append({property, value});
        Values[property] = value;
        return true;
    }
    void TranslateUI(int, bool) override {}
    bool CheckForUpdates() override { return false; }
    void SetPopupFont(const QFont& font) override { Font = font; }
    QFont SystemMenuFont() const override { return QFont(); }
    bool EditAppLists(QString& allowed, QString& declined) override
    {
        ++AppListEdits;
        if (!AppListAnswer)
            return false;
        allowed = *AppListAnswer;
        declined.clear();
        return true;
    }
    bool EditAppMethods(QString&) override { return false; }
    bool NumLockOn() const override { return NumLock; }
    void PressNumLock() override { ++NumLockPresses; }
    bool PlaySound(const QString& file) override
    {
        Played << file;
        return SoundHeard;
    }
    QStringList Played;
    bool SoundHeard = true;
    std::optional<QString> ChooseFolder(const QString&, const QString&) override { return std::nullopt; }
    void ShowInFileManager(const QString& path) override { Shown << path; }
    bool DictExists() const override { return DictWords > 0; }
    int AutoLearnWordsCount() const override { return DictWords; }
    bool AutolearnReadonly() const override { return false; }
    void ClearDictionary() override { DictWords = 0; }
    QString AutolearnPath() const override { return {}; }
    QList<int> Learned;
    void LearnSource(int source) override { Learned << source; }
    bool AutoCorrectHasEntries() const override { return false; }
    void ChangePrecision(int position) override { SetValue(QStringLiteral("AutoLearnPrecisionSetting"), position); }
    QList<QPair<QString, int>> AutoLearnBlockLists() const override { return {}; }
    void SetAutoLearnBlockLists(const QList<QPair<QString, int>>&) override {}
    bool EditWordList(QList<QPair<QString, int>>&) override { return false; }
    bool StartDropBoxScan() override { return false; }

    QHash<QString, QVariant> Values;
    QList<QPair<QString, QVariant>> Changes;
    QFont Font;
    std::optional<QString> AppListAnswer;
    int AppListEdits = 0;
    bool NumLock = true;
    int NumLockPresses = 0;
    int DictWords = 0;
    QStringList Shown;
};

struct TFormFixture {
    vdktest::TempDir Dir;
    TFakeDialogService Dialogs;
    TFakeOptionsHost Host;
    TSettingsForm Form{Host};

    TFormFixture()
    {
        Form.Autostart = TAutostart(Dir.path() + "/user", Dir.path() + "/all", "/usr/bin/vondraskellin");
        DialogState().HintFlags.fill(true);
    }
    // One opening: fill changes the controls as the user would, then OK or Cancel.
    // Questions: the answers to what the pages ask meanwhile, in order.
    bool Open(std::function<void(TSettingsForm&)> fill = {}, int result = vdkdlg::mrOk,
              std::initializer_list<TFakeDialogAnswer> questions = {})
    {
        TFakeDialogAnswer answer = TFakeDialogAnswer::Button(result);
        answer.Fill = [this, fill](QDialog*) {
            if (fill)
                fill(Form);
        };
        Dialogs.Script(answer);
        for (const TFakeDialogAnswer& q : questions)
            Dialogs.Script(q);
        return Form.Execute();
    }
    QStringList TreePages() const
    {
        QStringList pages;
        QTreeWidgetItemIterator it(Form.OptionsTree);
        for (; *it; ++it)
        {
            int depth = 0;
            for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
                ++depth;
            pages << QString(2 * depth, QLatin1Char(' ')) + PageName((*it)->data(0, Qt::UserRole).toInt());
        }
        return pages;
    }
};

QStringList Names(const QList<TPageNode>& nodes)
{
    QStringList names;
    for (const TPageNode& n : nodes)
        names << (n.Parent < 0 ? QStringLiteral("root") : QString::fromLatin1(PageName(n.Page)))
                     + QStringLiteral("<") + QString::number(n.Parent);
    return names;
}

} // namespace

TEST(OptionsRules, PageTreeShowsTheConditionalPagesOnlyWhenSwitchedOn)
{
    const QStringList always = QStringList{"root<-1", "FeaturesTab<0", "HotkeysTab<0", "DialogsTab<0", "SoundsTab<0",
                                "SyncTab<0", "NetworkTab<0", "PopupTab<0", "PopupColorsTab<7", "PopupHotkeysTab<7"};
    const QStringList plain = always + QStringList{"ExpertTab<0", "ExpertOutputTab<10", "ExpertMiscTab<10"};
    EXPECT_EQ(Names(BuildPageTree(false, false, false)), plain);
    const QStringList all = always + QStringList{"QuickSearchTab<7", "AutolearnTab<0", "AutolearnExpertTab<11",
                                                 "ExpertTab<0", "ExpertOutputTab<13", "ExpertMiscTab<13", "HiddenTab<0"};
    EXPECT_EQ(Names(BuildPageTree(true, true, true)), all);
}

TEST(OptionsRules, TabNumbersAndHelpBalloonsPointAtTheirPagesAndControls)
{
    const struct {
        int Tab, Page;
    } tabs[] = {{0, pgFeatures}, {9, pgAutolearn}, {10, pgAutolearnExpert}, {11, pgExpert}, {14, pgQuickSearch},
                {15, pgHidden}, {6, -1}, {1, -1}, {-1, -1}};
    for (const auto& t : tabs)
        EXPECT_EQ(PageOfTabIndex(t.Tab), t.Page) << t.Tab;
    const struct {
        int Balloon;
        bool AutoLearn;
        const char* Control;
        int Text;
    } balloons[] = {{0, false, "BeforeCharsEdit", 2517},    {6, true, "AppsGroup", 2523},
                    {6, false, "DoAutoLearnCheck", 2529},   {12, false, "", -1},
                    {19, false, "DefBtn", 2536},            {40, false, "BackupGroup", 2557},
                    {41, false, "", -1},                    {-1, false, "", -1}};
    for (const auto& b : balloons) {
        const TBubbleTarget t = BubbleTarget(b.Balloon, b.AutoLearn);
        EXPECT_EQ(t.Control, QLatin1String(b.Control)) << b.Balloon;
        EXPECT_EQ(t.Text, b.Text) << b.Balloon;
    }
}

TEST(OptionsRules, PasteMethodControlsCombineIntoOneThreshold)
{
    struct TCase {
        int Stored;
        std::function<void(TPasteMethodState&)> Act;
        int Result;
        bool Kbk, Auto, MethodEnabled;
    };
    const TCase cases[] = {
        {750, [](TPasteMethodState&) {}, 750, true, true, true},
        {0, [](TPasteMethodState&) {}, 0, false, false, false},
        {kAlwaysKeyByKey, [](TPasteMethodState&) {}, kAlwaysKeyByKey, true, false, true},
        {750, [](TPasteMethodState& s) { ClbLenEditChange(s, 99999); }, kAlwaysKeyByKey, true, false, true},
        {750, [](TPasteMethodState& s) { ClbLenEditChange(s, 0); }, 0, false, false, false},
        {0, [](TPasteMethodState& s) { ClbLenEditChange(s, 500); }, 500, true, true, true},
        // Unchecking the box types everything; checking it again brings the length back.
        {500, [](TPasteMethodState& s) { s.AutoChecked = false; KbkRadioClick(s, TPasteSender::Auto); },
         kAlwaysKeyByKey, true, false, true},
        {kAlwaysKeyByKey,
         [](TPasteMethodState& s) { s.EditValue = 300; s.AutoChecked = true; KbkRadioClick(s, TPasteSender::Auto); },
         300, true, true, true},
        {750, [](TPasteMethodState& s) { s.KbkChecked = false; KbkRadioClick(s, TPasteSender::Clb); }, 0, false, true,
         false},
        // Stored "always the clipboard": key by key, then the box, gives the usual length, not 0.
        {0,
         [](TPasteMethodState& s) {
             s.KbkChecked = true;
             KbkRadioClick(s, TPasteSender::Kbk);
             s.AutoChecked = true;
             KbkRadioClick(s, TPasteSender::Auto);
         },
         750, true, true, true},
    };
    int i = 0;
    for (const TCase& c : cases) {
        TPasteMethodState s = LoadPasteMethod(c.Stored, 750);
        // The field shows a length also while the stored value holds none.
        EXPECT_EQ(s.EditValue, c.Stored > 0 && c.Stored < kAlwaysKeyByKey ? c.Stored : 750) << "case " << i;
        c.Act(s);
        EXPECT_EQ(s.NewUseClbLength, c.Result) << "case " << i;
        EXPECT_EQ(s.KbkChecked, c.Kbk) << "case " << i;
        EXPECT_EQ(s.AutoChecked, c.Auto) << "case " << i;
        EXPECT_EQ(s.MethodEnabled, c.MethodEnabled) << "case " << i;
        ++i;
    }
}

TEST(OptionsRules, ColourSlotsBackupPathsProxyAndSettingNotices)
{
    // The frame is darker per channel and never borrows into the next one.
    EXPECT_EQ(VistaFrameColour(0xF3EDE0), 0xEBD8A8u);
    EXPECT_EQ(VistaFrameColour(0x000000), 0x000000u);
    EXPECT_EQ(VistaFrameColour(0x101010), 0x080000u);
    EXPECT_EQ(SlotProperty(1, true), "VistaSelRectBackColor");
    EXPECT_EQ(SlotProperty(4, true), "VistaSelBackColor");
    EXPECT_EQ(SlotProperty(6, true), "PopupAutoTextColor");
    EXPECT_EQ(SlotProperty(13, false), "PopupHotHighlightColor");
    EXPECT_EQ(SlotProperty(17, true), "AutoLearnTextColor");
    EXPECT_FALSE(SlotEditable(1, true));
    EXPECT_TRUE(SlotEditable(1, false));
    EXPECT_TRUE(SlotEditable(17, true));
    EXPECT_EQ(PreviewSlot(0, 0, false), 1);
    EXPECT_EQ(PreviewSlot(2, 0, true), 17);
    EXPECT_EQ(PreviewSlot(1, 3, true), 14);

    EXPECT_EQ(BackupPathToStore("/home/u/Saves"), "/home/u/Saves/");
    EXPECT_EQ(BackupPathToStore("/home/u/Saves/"), "/home/u/Saves/");
    EXPECT_EQ(BackupPathToStore(""), "");
    EXPECT_EQ(BackupPathFromChooser("/home/u/Saves/VondraskellinBackup/2013"), "/home/u/Saves/");

    EXPECT_EQ(ProxyModeToStore(true, false, "proxy", 8080), 1);
    EXPECT_EQ(ProxyModeToStore(true, false, "", 8080), 0);
    EXPECT_EQ(ProxyModeToStore(false, true, "", -1), 2);
    EXPECT_EQ(ProxyModeToStore(false, false, "proxy", 8080), 0);

    EXPECT_EQ(SettingHelpBalloon("popupsearchCASE"), 26);
    EXPECT_EQ(SettingHelpBalloon("BackupCount"), 40);
    EXPECT_EQ(SettingHelpBalloon("NoSuchKey"), -1);
}

TEST(SettingsForm, OpeningAndConfirmingChangesNoSetting)
{
    TFormFixture f;
    // Values the controls cannot show as they are stay untouched too.
    f.Host.Values["ProxyMode"] = 0;
    f.Host.Values["maxCharsAfterPopup"] = 50;
    f.Host.Values["DoSyncFiles"] = 2;
    f.Host.Values["MailMode"] = 2;
    f.Host.Values["CaretPositionMode"] = -1;
    ASSERT_TRUE(f.Open());
    EXPECT_TRUE(f.Host.Changes.isEmpty()) << qPrintable(f.Host.Changes.value(0).first);
    EXPECT_FALSE(f.Open({}, vdkdlg::mrCancel));
    EXPECT_TRUE(f.Host.Changes.isEmpty());
}

TEST(SettingsForm, OkWritesWhatTheUserChanged)
{
    TFormFixture f;
    ASSERT_TRUE(f.Open([](TSettingsForm& form) {
        form.Expert().AfterCharsEdit->setText(".");
        form.ExpertOutput().clbLenEdit->SetPosition(0);
        form.Network().ManualProxyRadio->setChecked(true);
        form.Network().ProxyServEdit->setText("proxy.example");
        form.Network().ProxyPortEdit->SetPosition(3128);
        form.Sync().BackupEdit->setText("/tmp/saves");
        form.Popup().SortCheck->setChecked(true);
        form.Popup().SortTypeCombo->setCurrentIndex(1);
    }));
    EXPECT_EQ(f.Host.Values["CharsAfter"], ".");
    EXPECT_EQ(f.Host.Values["TakeClbFrom"], 0);
    EXPECT_EQ(f.Host.Values["ProxyMode"], 1);
    EXPECT_EQ(f.Host.Values["ProxyServer"], "proxy.example");
    EXPECT_EQ(f.Host.Values["ProxyPort"], 3128);
    EXPECT_EQ(f.Host.Values["BackupPath"], "/tmp/saves/");
    EXPECT_EQ(f.Host.Values["SortPopupMode"], 2);
}

// The system-settings proxy shows the environment's proxy in the disabled
// fields; the user's own values come back with the manual choice and are the
// ones kept.
TEST(SettingsForm, SystemProxyShowsTheEnvironmentsProxyAndKeepsTheUsersOwn)
{
    struct TEnv {
        QByteArray Saved = qgetenv("http_proxy");
        bool Had = qEnvironmentVariableIsSet("http_proxy");
        ~TEnv() { Had ? qputenv("http_proxy", Saved) : qunsetenv("http_proxy"); }
    } env;
    struct Row {
        const char* name;
        int mode;            // stored ProxyMode
        const char* proxy;   // http_proxy, null: unset
        const char* systemServer;
        int systemPort;      // -1: blank
    };
    const Row rows[] = {
        {"system, set", 2, "http://proxy.example:3128/", "proxy.example", 3128},
        {"system, no scheme nor port", 2, "cache.lan", "cache.lan", -1},
        {"system, unset", 2, nullptr, "", -1},
        {"manual", 1, "http://proxy.example:3128/", "proxy.example", 3128},
    };
    for (const Row& r : rows) {
        r.proxy ? qputenv("http_proxy", r.proxy) : qunsetenv("http_proxy");
        TFormFixture f;
        f.Host.Values["ProxyMode"] = r.mode;
        f.Host.Values["ProxyServer"] = "mine.example";
        f.Host.Values["ProxyPort"] = 8080;
        ASSERT_TRUE(f.Open([&](TSettingsForm& form) {
            auto* server = form.Network().ProxyServEdit;
            auto* port = form.Network().ProxyPortEdit;
            const bool system = r.mode == 2;
            EXPECT_EQ(server->text(), system ? r.systemServer : "mine.example") << r.name;
            EXPECT_EQ(port->Position(), system ? r.systemPort : 8080) << r.name;
            EXPECT_EQ(server->isEnabled(), !system) << r.name;
            // Through manual and back: the user's values, then the system's again.
            form.Network().ManualProxyRadio->setChecked(true);
            EXPECT_EQ(server->text(), "mine.example") << r.name;
            EXPECT_EQ(port->Position(), 8080) << r.name;
            form.Network().IEProxyRadio->setChecked(true);
            EXPECT_EQ(server->text(), r.systemServer) << r.name;
            EXPECT_EQ(port->Position(), r.systemPort) << r.name;
        })) << r.name;
        EXPECT_EQ(f.Host.Values["ProxyMode"], 2) << r.name;
        EXPECT_EQ(f.Host.Values["ProxyServer"], "mine.example") << r.name;
        EXPECT_EQ(f.Host.Values["ProxyPort"], 8080) << r.name;
    }
}

TEST(SettingsForm, TheColourPreviewShowsTheChosenPopupFont)
{
    TFormFixture f;
    QFont font(QStringLiteral("DejaVu Sans"), 16);
    font.setItalic(true);
    f.Host.Font = font;
    QFont shown;
    f.Open([&](TSettingsForm& form) { shown = form.PopupColors().MenuBox->MenuFont; });
    EXPECT_TRUE(shown.italic());
    EXPECT_EQ(shown.pointSize(), 16);
}

TEST(SettingsForm, CancelAndTheCloseBoxTakeBackTheUpdateModeButKeepColours)
{
    TFormFixture f;
    f.Host.Values["UpdateServer"] = QStringLiteral("https://updates.example/");
    EXPECT_FALSE(f.Open([](TSettingsForm& form) {
        auto* updates = form.Network().UpdatesCombo;
        updates->setCurrentIndex(0);
        emit updates->activated(0);
        form.PopupColors().CustomStyleCheck->setChecked(true);
    }, vdkdlg::mrCancel));
    EXPECT_EQ(f.Host.Values["doUpdates"], 1);
    EXPECT_EQ(f.Host.Values["VistaStyle"], false);
    EXPECT_TRUE(f.Form.ColorsChanged);
}

// Without an update service nothing ever checks: the box shows that, greyed,
// with the reason, and OK and Defaults leave the user's mode for later.
TEST(SettingsForm, TheUpdateModeIsOnlyOfferedWhileAServiceIsSetUp)
{
    const struct {
        const char* name;
        const char* server;
        bool defaults; // press Defaults on the page before OK
        int shown;
        bool enabled;
        int stored;
    } rows[] = {
        {"no service", "", false, 0, false, 2},
        {"no service, only blanks", "  ", false, 0, false, 2},
        {"no service, defaults", "", true, 0, false, 2},
        {"a service", "https://updates.example/", false, 2, true, 2},
        {"a service, defaults", "https://updates.example/", true, 1, true, 1},
    };
    for (const auto& r : rows) {
        TFormFixture f;
        f.Host.Values["UpdateServer"] = QString::fromLatin1(r.server);
        f.Host.Values["doUpdates"] = 2;
        const auto fill = [&](TSettingsForm& form) {
            if (r.defaults) {
                form.SelectPageNode(pgNetwork);
                form.DefBtnClick();
            }
            EXPECT_EQ(form.Network().UpdatesCombo->currentIndex(), r.shown) << r.name;
            EXPECT_EQ(form.Network().UpdatesCombo->isEnabled(), r.enabled) << r.name;
            EXPECT_EQ(form.Network().CheckBtn->isEnabled(), r.enabled) << r.name;
            EXPECT_EQ(form.Network().NoUpdateServiceLbl->isHidden(), r.enabled) << r.name;
        };
        // Defaults asks first whether all pages are meant: this page only.
        ASSERT_TRUE(r.defaults ? f.Open(fill, vdkdlg::mrOk, {TFakeDialogAnswer::Button(vdkdlg::mrYes, false)})
                               : f.Open(fill))
            << r.name;
        EXPECT_EQ(f.Host.Values["doUpdates"], r.stored) << r.name;
    }
}

TEST(SettingsForm, DefaultsResetTheActivePageOrAllPages)
{
    TFormFixture f;
    f.Host.Values["DoSound1"] = true;
    f.Host.Values["glbAutotextPrefix"] = "!";
    f.Host.Values["NewPhraseHotkey"] = 0;
    // This page only: the Sounds page, nothing on the Hidden page.
    ASSERT_TRUE(f.Open([](TSettingsForm& form) {
        form.SelectPageNode(pgSounds);
        form.DefBtnClick();
    }, vdkdlg::mrOk, {TFakeDialogAnswer::Button(vdkdlg::mrYes, false)}));
    EXPECT_EQ(f.Host.Values["DoSound1"], false);
    EXPECT_EQ(f.Host.Values["glbAutotextPrefix"], "!");
    // All pages, including the Hidden page the tree does not show; the
    // program hotkeys return at once, before OK.
    EXPECT_FALSE(f.Open([](TSettingsForm& form) { form.DefBtnClick(); }, vdkdlg::mrCancel,
                        {TFakeDialogAnswer::Button(vdkdlg::mrYes, true)}));
    EXPECT_EQ(f.Host.Values["NewPhraseHotkey"], 3139);
    EXPECT_EQ(f.Host.Values["glbAutotextPrefix"], "!");
    ASSERT_TRUE(f.Open([](TSettingsForm& form) { form.DefBtnClick(); }, vdkdlg::mrOk,
                       {TFakeDialogAnswer::Button(vdkdlg::mrYes, true)}));
    EXPECT_EQ(f.Host.Values["glbAutotextPrefix"], "");
    // No: nothing resets.
    f.Host.Values["DoSound1"] = true;
    ASSERT_TRUE(f.Open([](TSettingsForm& form) { form.DefBtnClick(); }, vdkdlg::mrOk,
                       {TFakeDialogAnswer::Button(vdkdlg::mrNo, true)}));
    EXPECT_EQ(f.Host.Values["DoSound1"], true);
}

// The file dialog for a sound is opened once per click: Enter that accepts it
// does not press the button again. ▶ says so when the sound cannot be heard.
TEST(SettingsForm, SoundsPageOpensTheFileDialogOnceAndSaysWhenASoundCannotBeHeard)
{
    TFormFixture f;
    const QString wav = f.Dir.file("ding.wav");
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
    file.close();
    // Cancelled: only what the page does while open counts.
    EXPECT_FALSE(f.Open(
        [&](TSettingsForm& form) {
            form.SelectPageNode(pgSounds);
            TSoundsTab& page = form.Sounds();
            QPushButton* browse = page.BrowseSoundBtn[0];
            browse->setFocus();
            browse->click();
            QTest::keyClick(browse, Qt::Key_Return);
            QTest::keyClick(browse, Qt::Key_Enter);
            EXPECT_EQ(page.SoundFileLbl[0]->text(), QStringLiteral("ding.wav"));

            struct Row {
                const char* name;
                bool heard;
            };
            for (const Row& r : {Row{"no audio device", false}, Row{"heard", true}}) {
                SCOPED_TRACE(r.name);
                f.Host.SoundHeard = r.heard;
                page.PlayBtn[0]->click();
                EXPECT_EQ(f.Host.Played.last(), wav);
                EXPECT_EQ(page.SoundStatusLbl->isHidden(), r.heard);
                EXPECT_EQ(page.SoundStatusLbl->text(), r.heard ? QString() : vdkctl::TranslateStr(4450));
            }
        },
        vdkdlg::mrCancel, {TFakeDialogAnswer::Ok(wav)}));
    int fileDialogs = 0;
    for (const TFakeDialogCall& call : f.Dialogs.Calls())
        fileDialogs += call.Kind == QLatin1String("OpenFileName");
    EXPECT_EQ(fileDialogs, 1);
}

TEST(SettingsForm, TreeFollowsAutoLearnAndReopensOnTheLastPage)
{
    TFormFixture f;
    f.Host.DictWords = 10;
    ASSERT_TRUE(f.Open([&f](TSettingsForm& form) {
        EXPECT_TRUE(f.TreePages().contains("  AutolearnTab"));
        form.SelectPageNode(pgExpertOutput);
        form.Features().DoAutoLearnCheck->setChecked(false);
        EXPECT_FALSE(f.TreePages().contains("  AutolearnTab"));
        EXPECT_FALSE(form.Features().CorrectCheck->isChecked());
    }, vdkdlg::mrOk, {TFakeDialogAnswer::Button(vdkdlg::mrYes)})); // clear the dictionary
    EXPECT_EQ(f.Host.DictWords, 0);
    EXPECT_EQ(f.Host.Values["AutoLearnActive"], false);
    EXPECT_EQ(f.Host.Values["DoCorrectFolder"], false);
    EXPECT_EQ(f.Form.SwitchToTab(), pgExpertOutput);
    ASSERT_TRUE(f.Open([](TSettingsForm& form) { EXPECT_EQ(form.ActivePage(), pgExpertOutput); }));
}

TEST(SettingsForm, HelpBalloonChoosesItsPage)
{
    TFormFixture f;
    f.Host.Values["AutoLearnActive"] = false;
    f.Form.PrepareBubbleHelp(6, -1);
    EXPECT_EQ(f.Form.BubbleControl(), "DoAutoLearnCheck");
    EXPECT_EQ(f.Form.BubbleTextInd(), 2529);
    EXPECT_EQ(f.Form.SwitchToTab(), pgFeatures);
    f.Form.PrepareBubbleHelp(19, 11);
    EXPECT_EQ(f.Form.BubbleControl(), "DefBtn");
    EXPECT_EQ(f.Form.SwitchToTab(), pgExpert);
    f.Host.Values["AutoLearnActive"] = true;
    f.Form.PrepareBubbleHelp(12, 9);
    EXPECT_EQ(f.Form.BubbleTextInd(), -1);
    EXPECT_EQ(f.Form.SwitchToTab(), pgAutolearn);
    ASSERT_TRUE(f.Open([](TSettingsForm& form) { EXPECT_EQ(form.ActivePage(), pgAutolearn); }));
}

TEST(SettingsForm, PageHandlersAskBeforeTheyAct)
{
    TFormFixture f;
    f.Host.NumLock = false;
    // Zero characters after a popup warns once per opening: No puts the value
    // back. Numpad keys with Num Lock off: Yes presses it.
    ASSERT_TRUE(f.Open([](TSettingsForm& form) {
        auto* chars = form.Popup().MaxCharsEdit;
        chars->SetPosition(0);
        EXPECT_EQ(chars->Position(), 3);
        chars->SetPosition(0);
        EXPECT_EQ(chars->Position(), 0) << "asked once per opening";
        EXPECT_FALSE(form.QuickSearch().qsGroup->isEnabled());
        auto* range = form.PopupHotkeys().PopRangeCombo;
        range->setCurrentIndex(2);
        emit range->activated(2);
        // Two letters in the prefix leave one.
        form.Hidden().PrefixEdit->setText("ab");
        // "Fixed" popups do not look for the caret.
        form.Popup().PopupPosCombo->setCurrentIndex(3);
        EXPECT_FALSE(form.Popup().PosCombo->isEnabled());
    }, vdkdlg::mrOk, {TFakeDialogAnswer::Button(vdkdlg::mrNo), TFakeDialogAnswer::Button(vdkdlg::mrYes)}));
    EXPECT_EQ(f.Host.NumLockPresses, 1);
    EXPECT_EQ(f.Host.Values["glbAutotextPrefix"], "a");
    EXPECT_EQ(f.Host.Values["maxCharsAfterPopup"], 0);
    EXPECT_EQ(f.Dialogs.UnansweredCount(), 0);
}

TEST(SettingsForm, ApplicationListsApplyAtOnce)
{
    TFormFixture f;
    f.Host.Values["AllowedGlobalApps"] = "gedit";
    f.Host.Values["AutoLearnAllowedApps"] = "gedit";
    EXPECT_FALSE(f.Open([&f](TSettingsForm& form) {
        auto* global = form.Expert().AppsRow.Check;
        EXPECT_TRUE(global->isChecked());
        global->setChecked(false);
        EXPECT_EQ(f.Host.Values["AllowedGlobalApps"], "");
        EXPECT_EQ(f.Host.Values["AutoLearnAllowedApps"], "");
        // Checking opens the list; its OK sets both the global and the auto-learn lists.
        f.Host.AppListAnswer = QStringLiteral("kate");
        global->setChecked(true);
    }, vdkdlg::mrCancel));
    EXPECT_EQ(f.Host.AppListEdits, 1);
    EXPECT_EQ(f.Host.Values["AllowedGlobalApps"], "kate");
    EXPECT_EQ(f.Host.Values["AutoLearnAllowedApps"], "kate");
}

// The Sent folder typed on the advanced auto-learn page counts for learning
// at once; sent mail is offered as a source only when the folder exists.
TEST(SettingsForm, TheSentMailFolderCountsForLearningAtOnce)
{
    QTemporaryDir sent;
    ASSERT_TRUE(sent.isValid());
    const struct {
        const char* name;
        QString folder;
        bool offered;
    } rows[] = {
        {"no folder", QString(), false},
        {"a folder that is not there", sent.filePath(QStringLiteral("gone")), false},
        {"an existing folder", sent.path(), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TFormFixture f;
        f.Host.Values["DoAutoLearnCheck"] = true;
        f.Host.Values["AutoLearnActive"] = true;
        f.Open([&](TSettingsForm& form) {
            form.AutolearnExpert().MailFolderEdit->setText(row.folder);
            f.Dialogs.Script(TFakeDialogAnswer::Choice(row.offered ? 0 : 1));
            form.AutolearnExpert().LearnBtn->click();
        }, vdkdlg::mrCancel);
        QList<TFakeDialogCall> asked;
        for (const TFakeDialogCall& call : f.Dialogs.Calls())
            if (call.Kind == QLatin1String("LearnSource"))
                asked << call;
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked.front().Checked, row.offered);
        EXPECT_EQ(f.Host.Learned, QList<int>{row.offered ? 0 : 1});
        EXPECT_EQ(f.Host.Values["SentMailFolder"].toString(), row.folder);
    }
}

TEST(SettingsForm, StartWithTheDesktopCreatesAndRemovesTheAutostartEntry)
{
    TFormFixture f;
    TAutostart& entry = f.Form.Autostart;
    // Nothing happens before OK, and Cancel takes the box back.
    EXPECT_FALSE(f.Open([&](TSettingsForm& form) {
        form.Features().StartCheck->setChecked(true);
        EXPECT_FALSE(entry.Exists());
    }, vdkdlg::mrCancel));
    EXPECT_FALSE(entry.Exists());
    ASSERT_TRUE(f.Open([](TSettingsForm& form) { form.Features().StartCheck->setChecked(true); }));
    ASSERT_TRUE(QFile::exists(entry.UserEntry()));
    EXPECT_FALSE(f.Open([&](TSettingsForm& form) {
        form.Features().StartCheck->setChecked(false);
        EXPECT_TRUE(entry.Exists());
    }, vdkdlg::mrCancel));
    EXPECT_TRUE(entry.Exists());
    QFile file(entry.UserEntry());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Exec=\"/usr/bin/vondraskellin\""));
    file.close();
    ASSERT_TRUE(f.Open([](TSettingsForm& form) {
        EXPECT_TRUE(form.Features().StartCheck->isChecked());
        form.Features().StartCheck->setChecked(false);
    }));
    EXPECT_FALSE(entry.Exists());

    // An entry in the shared folder that cannot be removed (here: a folder of
    // that name, which not even an administrator removes as a file): asked, and shown on Yes.
    ASSERT_TRUE(QDir().mkpath(entry.CommonEntry() + "/keep"));
    ASSERT_TRUE(f.Open([](TSettingsForm& form) {
        EXPECT_TRUE(form.Features().StartCheck->isChecked());
        form.Features().StartCheck->setChecked(false);
    }, vdkdlg::mrOk, {TFakeDialogAnswer::Button(vdkdlg::mrYes)}));
    ASSERT_EQ(f.Dialogs.Calls().size(), 6);
    EXPECT_EQ(f.Dialogs.Calls().at(5).Text, vdkctl::TranslateStr(2237));
    EXPECT_EQ(f.Host.Shown, QStringList{entry.CommonEntry()});
}

// A label's "&" marks the key that reaches its field: shown as it stands it
// would be a stray character, so every such label names its field.
TEST(SettingsForm, EveryLabelWithAnAccessKeyLeadsToItsField)
{
    TFormFixture f;
    QStringList labels;
    for (QLabel* label : f.Form.findChildren<QLabel*>()) {
        if (!QString(label->text()).remove(QStringLiteral("&&")).contains(QLatin1Char('&')))
            continue;
        labels << label->objectName();
        EXPECT_NE(label->buddy(), nullptr) << qPrintable(label->objectName());
    }
    labels.sort();
    EXPECT_EQ(labels.join(u' '), "AfterCharsLbl BeforeCharsLbl MaxCharsLbl ShortenerTokenLbl StatusAccessSecretLbl "
                                  "StatusAccessTokenLbl StatusConsumerKeyLbl StatusConsumerSecretLbl TranslatorKeyLbl "
                                  "TranslatorLbl TranslatorUrlLbl glPrefixLbl");
}

TEST(Elevation, FailuresAreReportedWithTheirTexts)
{
    class TServer : public vdkelev::IElevationServer {
    public:
        explicit TServer(quint32 result) : fResult(result) {}
        quint32 AddShortcut(bool, const QString&) override { return fResult; }
        quint32 DeleteShortcut(bool, const QString&) override { return fResult; }

    private:
        quint32 fResult;
    };
    const auto factory = [](quint32 result) {
        return [result](bool) { return std::unique_ptr<vdkelev::IElevationServer>(new TServer(result)); };
    };
    TFakeDialogService dialogs;
    vdkelev::DeleteShortcutElevated(nullptr, true, false, factory(vdkelev::kFail));
    vdkelev::AddShortcutElevated(nullptr, true, false, factory(vdkelev::kFail));
    vdkelev::AddShortcutElevated(nullptr, true, false, factory(0x80070005u));
    vdkelev::AddShortcutElevated(nullptr, true, false, factory(vdkelev::kOk));
    ASSERT_EQ(dialogs.Calls().size(), 3);
    EXPECT_EQ(dialogs.Calls().at(0).Text, vdkctl::TranslateStr(922));
    EXPECT_EQ(dialogs.Calls().at(1).Text, vdkctl::TranslateStr(920));
    EXPECT_EQ(dialogs.Calls().at(2).Text, vdkctl::TranslateStr(921) + "80070005");

    // Without an administrator's rights the shared entry is not available, said as an error.
    if (vdkelev::IsProcessElevated())
        return;
    vdkelev::AddShortcutElevated(nullptr, true, false);
    ASSERT_EQ(dialogs.Calls().size(), 4);
    EXPECT_TRUE(dialogs.Calls().at(3).Caption.startsWith(vdkctl::TranslateStr(919)));
    EXPECT_TRUE(dialogs.Calls().at(3).Text.contains("not available"));
}

// The characters allowed around an abbreviation are shown with the invisible
// ones named, and the setting keeps its own codes: what the user did not touch
// is written back as it was, what the user typed reaches the setting.
TEST(SettingsForm, CharactersAroundAnAbbreviationAreShownByName)
{
    const struct {
        const char* stored;
        const char* shown;
    } rows[] = {
        {"#0#10#9#13 \"'<{([/\\-_", "[Start of text][Line feed][Tab][Enter][Space]\"'<{([/\\-_"},
        {"#9#10#13 .,? ", "[Tab][Line feed][Enter][Space].,?[Space]"},
        {".", "."},
        {"#1#", "#1#"},                   // no code: left as typed
        {"[x] #13", "[x][Space][Enter]"}, // brackets that name nothing stay characters
        {"", ""},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(vdkopt::CharListShown(QString::fromUtf8(r.stored)), QString::fromUtf8(r.shown)) << r.stored;
        EXPECT_EQ(vdkopt::CharListStored(QString::fromUtf8(r.shown)), QString::fromUtf8(r.stored)) << r.stored;
    }
    EXPECT_EQ(vdkopt::CharListStored(QStringLiteral("[tab] (")), QStringLiteral("#9 (")) << "names in any case";

    TFormFixture f;
    f.Host.Values["CharsBefore"] = QString::fromUtf8(rows[0].stored);
    QString shownBefore;
    ASSERT_TRUE(f.Open([&](TSettingsForm& form) {
        shownBefore = form.Expert().BeforeCharsEdit->text();
        form.Expert().AfterCharsEdit->setText(QStringLiteral("[Enter][Space]."));
    }));
    EXPECT_EQ(shownBefore, QString::fromUtf8(rows[0].shown));
    for (const auto& change : f.Host.Changes)
        EXPECT_NE(change.first, QStringLiteral("CharsBefore")) << "untouched, not written";
    EXPECT_EQ(f.Host.Values["CharsAfter"], QStringLiteral("#13 ."));
}
