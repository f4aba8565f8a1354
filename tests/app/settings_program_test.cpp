// Every key of the configuration table whose consumer runs in the program: a
// value written to config.xml is the value that consumer holds after start-up.
// A key nobody classified (no check, no reason to skip) fails, so a new key
// with a consumer cannot go unchecked.
#include "app/ProgramWiring.h"

#include "controls/FakeDialogService.h"
#include "controls/StdSpinEdit.h"
#include "core/TextDelimiters.h"
#include "data/DataSettings.h"
#include "expansion/ClipboardUtils.h"
#include "expansion/ExpansionEngine.h"
#include "expansion/KeyboardHookLink.h"
#include "macros/MacroEngine.h"
#include "macros/runtime/MacroRuntimeWindows.h"
#include "options/ExpertPages.h"
#include "options/GeneralPages.h"
#include "options/SettingsForm.h"
#include "platform/CaretLocation.h"
#include "platform/fake/FakePlatform.h"
#include "server/PhraseClient.h"
#include "server/ServerDiscovery.h"
#include "shell/ConfigKeys.h"
#include "shell/NetworkDiscovery.h"
#include "shell/SettingsCommands.h"
#include "shell/VdkMWnd4.h"
#include "data/VdkLibrary.h"
#include "storage/DropBox.h"
#include "storage/FileServices.h"
#include "storage/NetworkPhraseStore.h"
#include "storage/PhraseFileFormat.h"

#include "ProgramFixture.h"
#include "TestSupport.h"

#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMap>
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
        return p.Discovery() ? QVariant(int(p.Discovery()->Scanner()->Settings().*port)) : QVariant();
    };
    const auto timing = [](int vdknet::TClientTiming::*value) {
        return [value](TProgramWiring&) { return QVariant(CurrentClientTiming().*value); };
    };
    using I = TCfgId;
    return {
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
        {I::CacheSQLData, {{}, [](TProgramWiring&) { return QVariant(vdkdata::DataSettings().CacheSQLData()); }}},
        {I::PopupHintLength, {{}, [](TProgramWiring&) { return QVariant(vdkdata::DataSettings().PopupHintLength()); }}},
        {I::MaxPhraseDocumentMB, {{}, [](TProgramWiring&) { return QVariant(int(vdkpf::MaxDocumentBytes() >> 20)); }}},
        {I::BackupCount, {{}, [](TProgramWiring&) { return QVariant(vdkstorage::FileServices().BackupSettings().BackupCount); }}},
        {I::BackupPath,
         {QStringLiteral("/backups/"),
          [](TProgramWiring&) { return QVariant(vdkstorage::FileServices().BackupSettings().BackupPath); }}},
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
             return p.Discovery() ? QVariant(p.Discovery()->Scanner()->Settings().SearchInterval) : QVariant();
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
    };
}

// Subsystems the wiring does not build yet: their keys have no consumer to ask.
// The main window and the keys of no subsystem read the settings object where
// they use a value, so the settings are their consumer.
const QSet<TSettingsTarget> kNotRunning = {
    TSettingsTarget::None,     TSettingsTarget::MainWindow, TSettingsTarget::Popups,  TSettingsTarget::AutoLearn,
    TSettingsTarget::Statistics, TSettingsTarget::Editors,  TSettingsTarget::Macros,
    TSettingsTarget::Search,   TSettingsTarget::Updates,    TSettingsTarget::Sounds,
};

// Keys of running subsystems whose consumer is not built yet or cannot be asked here.
const QSet<TCfgId> kPending = {
    TCfgId::DoSyncFiles, TCfgId::DropboxToken, TCfgId::DropboxTokenSecret, // file synchronisation
    TCfgId::sqlPingInterval,                                               // SQL phrase files
    TCfgId::ClipPlain, TCfgId::ClipTrim,                                   // the clipboard cache
    TCfgId::MinLastSentenceLength,                                         // the last-sentences file
    // Their Hidden overrides win when both are written; the overrides are checked.
    TCfgId::ClipCacheHK, TCfgId::LastUsedHK,
    // Handled by the configuration file itself: the session password and the open-file list.
    TCfgId::SessionPassword, TCfgId::PhraseFileData,
    // Off, the search is gone with what the other network keys would show: the
    // server program test switches it in the options and watches the search end.
    TCfgId::doNetwork,
    // A test's program searches only its own loopback network, whatever the setting.
    TCfgId::UdpBroadcast,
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
    default:
        return {};
    }
}

QString ElementText(const TConfigKey& key, const QVariant& value)
{
    if (key.Kind == TCfgKind::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return value.toString().toHtmlEscaped();
}

QString KeyName(const TConfigKey& key) { return key.Section + u'/' + key.Name; }

TEST(ProgramSettings, EveryKeyIsCheckedOrSkippedForAReason)
{
    const QMap<TCfgId, TConsumer> consumers = Consumers();
    for (const TConfigKey& key : vdkcfg::ConfigKeys()) {
        const bool checked = consumers.contains(key.Id);
        const bool skipped = kNotRunning.contains(key.Target) || kPending.contains(key.Id);
        EXPECT_TRUE(checked || skipped) << qPrintable(KeyName(key)) << ": no check of its consumer";
        EXPECT_FALSE(checked && kPending.contains(key.Id)) << qPrintable(KeyName(key)) << ": checked and pending";
    }
}

TEST(ProgramSettings, EveryKeyWrittenToTheConfigurationReachesItsConsumer)
{
    vdktest::TempDir dir;
    TFakeDialogService dialogs;
    const QMap<TCfgId, TConsumer> consumers = Consumers();
    QMap<TCfgId, QVariant> written;
    QMap<QString, QString> sections;
    for (auto it = consumers.begin(); it != consumers.end(); ++it) {
        const TConfigKey& key = vdkcfg::Key(it.key());
        const QVariant value = it->Written.isNull() ? Neighbour(key) : it->Written;
        ASSERT_FALSE(value.isNull()) << qPrintable(KeyName(key));
        ASSERT_NE(value.toString(), key.Default.toString()) << qPrintable(KeyName(key));
        written[key.Id] = value;
        sections[QString(key.Section).remove(QLatin1Char(' '))] +=
            QStringLiteral("<%1>%2</%1>").arg(key.Name, ElementText(key, value));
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
    input.ExeFolder = dir.path() + "/exe/";
    input.Environment = [](const char* name) {
        return qstrcmp(name, "VDK_DISCOVERY_BROADCAST") == 0 ? QStringLiteral("127.0.0.1") : QString();
    };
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
        EXPECT_EQ(seen.toString(), it.value().toString()) << qPrintable(KeyName(vdkcfg::Key(it.key())));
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

    // Settings no single control holds: the controls that make them, and the value.
    struct TCombined {
        TCfgId Id;
        QVariant Value;
        std::function<void(TSettingsForm&)> Set;
    };
    const TCombined combined[] = {
        // Key by key up to 200 characters, the clipboard above.
        {TCfgId::TakeClbFrom, 200, [](TSettingsForm& form) { form.ExpertOutput().clbLenEdit->SetPosition(200); }},
        {TCfgId::BackupPath, QStringLiteral("/backups/"),
         [](TSettingsForm& form) { form.Sync().BackupEdit->setText(QStringLiteral("/backups")); }},
    };

    QMap<TCfgId, QVariant> changed;
    TFakeDialogAnswer ok = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    ok.Fill = [&](QDialog*) {
        TSettingsForm& form = f.Program.SettingsCommands().Form();
        for (int page = 0; page < vdkopt::pgCount; ++page)
            for (const TSettingsPage::TBoundControl& b : form.Page(page)->BoundControls()) {
                const auto id = ids.constFind(b.Property);
                if (id == ids.cend() || !consumers.contains(*id))
                    continue;
                TSettingsPage::SetControlValue(b.Control, valueFor(*id));
                changed[*id] = TSettingsPage::ControlValue(b.Control);
            }
        for (const TCombined& c : combined) {
            c.Set(form);
            changed[c.Id] = c.Value;
        }
    };
    f.Dialogs.Script(ok);
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrYes)); // the caret from the accessibility layer
    f.Program.MainWindow().OpenSettings(-1, -1);
    ASSERT_EQ(f.Dialogs.UnansweredCount(), 0);
    EXPECT_EQ(f.Dialogs.Calls().size(), 2) << "OK asks nothing more, a restart least of all";
    EXPECT_GE(changed.size(), 20) << "the walk reached the pages' controls";
    for (auto it = changed.begin(); it != changed.end(); ++it) {
        const QString name = KeyName(vdkcfg::Key(it.key()));
        EXPECT_EQ(f.Program.MainWindow().Settings().Value(it.key()).toString(), it.value().toString())
            << qPrintable(name) << ": stored";
        EXPECT_EQ(consumers[it.key()].Seen(f.Program).toString(), it.value().toString())
            << qPrintable(name) << ": its consumer";
    }
    f.Program.Stop();
}

} // namespace

