/*
 * Runs the options dialog around the settings object and serves as the dialog's access to the
 * program. The opening commands share one dialog, created on first use. They prepare it and then
 * go through SettingsActExecute, which runs it modally inside a change batch and acts on the
 * result only after OK. Value and SetValue translate property names into table keys or into
 * switches outside the table, while most remaining calls are passed on to the window, its settings
 * or the host. SetSetting takes another route: it edits the saved file and reloads it, so the
 * settings in memory must be written out first.
 */
#include "shell/SettingsCommands.h"

#include "controls/DialogService.h"
#include "controls/VdkDialogs.h"
#include "core/DesktopFolders.h"
#include "core/Exception.h"
#include "core/Translator.h"
#include "core/XMLConfigFile.h"
#include "options/OptionsRules.h"
#include "options/ExpertPages.h"
#include "options/SettingsForm.h"
#include "shell/VdkMWnd4.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPushButton>
#include <QUrl>

namespace {

// The key table's property names; a name the table lacks is no key.
const QHash<QString, TCfgId>& PropertyIds()
{
    // Built on the first call and shared by later ones, so a lookup by name does not walk the key
    // table again.
    static const QHash<QString, TCfgId> ids = [] {
        QHash<QString, TCfgId> h;
        for (const TConfigKey& key : vdkcfg::ConfigKeys())
            h.insert(QLatin1String(key.Property), key.Id);
        return h;
    }();
    return ids;
}

// Returns whether the text can be read as a Boolean; the caller's value is left untouched when it
// cannot. "Yes" gives true, "0" false, "-3" true, while "maybe" and an empty text return false.
bool IsBool(const QString& text, bool& value)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("yes")) {
        value = true;
        return true;
    }
    if (t == QLatin1String("false") || t == QLatin1String("no")) {
        value = false;
        return true;
    }
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    if (ok)
        value = n != 0;
    return ok;
}

} // namespace

TSettingsCommands::TSettingsCommands(TvdkMWnd4& window, ISettingsCommandsHost& host)
    : fWindow(window), fHost(host)
{
}

// Defined here because the header only forward-declares TSettingsForm, and the unique_ptr needs
// the complete type to delete it.
TSettingsCommands::~TSettingsCommands() = default;

TSettingsForm& TSettingsCommands::Form()
{
    if (!fForm)
        fForm = std::make_unique<TSettingsForm>(*this, &fWindow);
    return *fForm;
}

bool TSettingsCommands::FormVisible() const
{
    // Tests fForm directly, since going through Form() would create the dialog just to ask about
    // it. A dialog that is executing counts as open even if it is not visible at that moment.
    return fForm && (fForm->Executing() || fForm->isVisible());
}

// False covers three cases: settings are locked, the dialog was already open and only came to the
// front, or it ended without OK.
bool TSettingsCommands::SettingsActExecute()
{
    TVdkSettings& s = fWindow.Settings();
    if (s.doNoSettings())
        return false;
    TSettingsForm& form = Form();
    if (FormVisible()) {
        form.raise();
        form.activateWindow();
        return false;
    }
    fHost.HideFloatingPopups();
    // Remembered before the dialog can change it, because the clean-up below depends on the switch
    // going from on to off.
    const bool saveMeta = s.SaveMeta();

    // What the dialog changed reaches the program as one set when it closes.
    TSettingsChangeBatch batch(s);
    const bool ok = form.Execute();
    // Ended explicitly so that subscribers have the new values before the steps below run, also
    // after a cancel. Inside an outer batch this set is empty, and then only ColorsChanged can
    // trigger the popup rebuild.
    const TCfgIdSet changed = batch.End();
    if (ok) {
        fWindow.Config().SaveConfiguration();
        fHost.RestartServerDiscovery();
        // Only on to off removes metadata; off to on, or no change, leaves the phrases alone.
        if (saveMeta && !s.SaveMeta())
            fHost.RemoveMetadata();
        if (form.ColorsChanged || changed.Touches(TSettingsTarget::Popups))
            fHost.RebuildPopups();
        fWindow.UpdateStatusBar();
    }
    // Runs after a cancel too. With the main window visible the popups hidden above stay hidden.
    if (!fWindow.isVisible())
        fHost.ShowFloatingPopups();
    return ok;
}

void TSettingsCommands::OpenSettings(int bubbleHelp, int switchToTab)
{
    TSettingsForm& form = Form();
    // Prepared before the visibility test because both paths need it: an open dialog shows the
    // hint at once, a closed one is about to be run.
    form.PrepareBubbleHelp(bubbleHelp, switchToTab);
    if (FormVisible()) {
        form.raise();
        form.activateWindow();
        form.ShowHelpHint();
        return;
    }
    SettingsActExecute();
}

void TSettingsCommands::OpenALSettings()
{
    TSettingsForm& form = Form();
    if (FormVisible()) {
        form.raise();
        form.activateWindow();
        return;
    }
    // Must precede the next call, which returns only once the modal dialog has closed. An already
    // open dialog keeps its current tab.
    form.SetSwitchToTabIndex(9);
    SettingsActExecute();
}

void TSettingsCommands::OpenALDictSettings()
{
    if (!fWindow.Settings().ShowHidden())
        return;
    TSettingsForm& form = Form();
    // The action is set only for a dialog about to open; one already open is just raised by
    // OpenALSettings. The captured reference stays valid because fForm keeps the dialog for the
    // life of this object.
    if (!FormVisible())
        form.DoAct = [&form] {
            if (QPushButton* button = form.AutolearnExpert().RemwordsBtn; button->isEnabled())
                button->click();
        };
    OpenALSettings();
}

void TSettingsCommands::OpenExpertSettings()
{
    TSettingsForm& form = Form();
    if (FormVisible()) {
        form.raise();
        form.activateWindow();
        return;
    }
    // The Expert options page.
    form.SetSwitchToTabIndex(11);
    SettingsActExecute();
}

void TSettingsCommands::SetSetting(const QString& section, const QString& key, int kind, const QString& value)
{
    // Edits in an open dialog go into the settings first, then the settings into the file. Without
    // both steps the reload below would replace them with older stored values.
    if (FormVisible())
        Form().SaveSettings();
    TConfigFile& config = fWindow.Config();
    config.SaveConfiguration();
    try {
        TXMLConfigFile store(config.SaveFileName(), TXMLConfigFile::ConfigHeader);
        bool written = true;
        switch (kind) {
        case 0:
            store.WriteString(section, key, value);
            break;
        case 1: {
            bool ok = false;
            const int n = value.trimmed().toInt(&ok);
            // Text that is no int is written as 0: " 12 " gives 12, "abc" and "3000000000" give 0.
            store.WriteInteger(section, key, ok ? n : 0);
            break;
        }
        case 2: {
            bool b = true;
            // Unreadable text counts as true, so "maybe" writes true while "no" and "0" write
            // false.
            if (!IsBool(value, b))
                b = true;
            store.WriteBool(section, key, b);
            break;
        }
        default:
            // An unknown kind leaves the file as it is; the reload still follows.
            written = false;
            break;
        }
        if (written)
            store.UpdateFile();
    } catch (const EVdkException& e) {
        fWindow.DoLog(QStringLiteral("setsetting: ") + e.Message(), 8, true);
    }
    // The store has gone out of scope by now, and the open dialog is refilled only after the
    // settings hold the new values.
    config.LoadConfiguration(false);
    if (FormVisible())
        Form().LoadSettings();
    fPendingHelp = vdkopt::SettingHelpBalloon(key);
    if (TVdkTray* tray = fWindow.Tray())
        tray->BalloonHelp = fPendingHelp;
    if (fPendingHelp >= 0)
        fWindow.ShowBalloon(Translator().TranslateStr(2826), 16, 2000);
    else
        fWindow.ShowBalloon(Translator().TranslateStr(2249), 0, 2000);
}

// Table keys are looked up first, then the host's and window's answers, then the extra switches.
// An unknown name gives an invalid QVariant.
QVariant TSettingsCommands::Value(const QString& property) const
{
    TVdkSettings& s = fWindow.Settings();
    const auto id = PropertyIds().constFind(property);
    if (id != PropertyIds().cend())
        return s.Value(*id);
    // The map outlives this call, so its functions take the settings as a parameter instead of
    // capturing them. Answers that need the host or the window are handled separately below.
    static const QHash<QString, std::function<QVariant(TVdkSettings&)>> extra = {
        {QStringLiteral("doClipCache"), [](TVdkSettings& v) { return QVariant(v.doClipCache()); }},
        {QStringLiteral("DoLastUsed"), [](TVdkSettings& v) { return QVariant(v.DoLastUsed()); }},
        {QStringLiteral("DoCorrectFolder"), [](TVdkSettings& v) { return QVariant(v.DoCorrectFolder()); }},
        {QStringLiteral("DoLastSentence"), [](TVdkSettings& v) { return QVariant(v.DoLastSentence()); }},
        {QStringLiteral("ShowHidden"), [](TVdkSettings& v) { return QVariant(v.ShowHidden()); }},
        {QStringLiteral("ShowPopupQuickSearch"), [](TVdkSettings& v) { return QVariant(v.ShowPopupQuickSearch()); }},
        {QStringLiteral("DoPortable"), [](TVdkSettings& v) { return QVariant(v.DoPortable()); }},
        {QStringLiteral("DefaultLanguage"), [](TVdkSettings& v) { return QVariant(v.DefaultLanguage()); }},
        {QStringLiteral("PopupFont"), [](TVdkSettings& v) { return QVariant::fromValue(v.PopupFont()); }},
        {QStringLiteral("PhraseDataFolder"), [](TVdkSettings& v) { return QVariant(v.Environment().PhraseDataFolder); }},
        {QStringLiteral("IsOutlookInstalled"), [](TVdkSettings&) { return QVariant(vdk::IsOutlookInstalled()); }},
        // This build is no beta.
        {QStringLiteral("IsBetaBuild"), [](TVdkSettings&) { return QVariant(false); }},
    };
    if (property == QLatin1String("NetworkCount"))
        return fHost.NetworkCount();
    if (property == QLatin1String("HasSQL"))
        return fHost.HasSQL();
    // Started with "-editdictionary" (or in the hidden mode): the word list can be edited.
    if (property == QLatin1String("CanEditDictionary"))
        return QVariant(fWindow.Options().canEditDict);
    const auto f = extra.constFind(property);
    return f == extra.cend() ? QVariant() : (*f)(s);
}

bool TSettingsCommands::SetValue(const QString& property, const QVariant& value)
{
    TVdkSettings& s = fWindow.Settings();
    const auto id = PropertyIds().constFind(property);
    if (id != PropertyIds().cend()) {
        // The proxy password stays in config.xml (0600, scrambled as its format
        // has it) until the desktop's secret store is wired in; it never reaches the log.
        QVariant converted;
        if (!TVdkSettings::Fits(*id, value, &converted))
            return false;
        // An unchanged value counts as success but skips the setter, so neither its side effect
        // nor a notification runs. The comparison uses the converted value, as the stored one has
        // the key's type.
        if (converted == s.Value(*id))
            return true;
        return s.SetValue(*id, converted);
    }
    // Only the names listed here can be set outside the key table. Others that Value can read,
    // such as ShowHidden, return false.
    const bool on = value.toBool();
    if (property == QLatin1String("doClipCache"))
        s.SetdoClipCache(on);
    else if (property == QLatin1String("DoLastUsed"))
        s.SetDoLastUsed(on);
    else if (property == QLatin1String("DoCorrectFolder"))
        s.SetDoCorrectFolder(on);
    else if (property == QLatin1String("DoLastSentence"))
        s.SetDoLastSentence(on);
    else if (property == QLatin1String("PopupFont"))
        s.SetPopupFont(value.value<QFont>());
    else
        return false;
    return true;
}

void TSettingsCommands::TranslateUI(int languageIndex, bool defaultLanguage)
{
    // Index 0 stands in for the default language and for negative indexes: 3 stays 3, -1 becomes
    // 0, and 3 with defaultLanguage set becomes 0.
    Translator().SetCurrentLanguage(defaultLanguage ? 0 : std::max(0, languageIndex));
    fWindow.TranslateUI(defaultLanguage);
}

bool TSettingsCommands::CheckForUpdates()
{
    // Any answer other than Done shows the notice and returns false.
    if (fHost.CheckForUpdates() == TShellAnswer::Done)
        return true;
    fWindow.NotAvailable(Translator().TranslateStr(6407));
    return false;
}

void TSettingsCommands::SetPopupFont(const QFont& font)
{
    fWindow.Settings().SetPopupFont(font);
}

QFont TSettingsCommands::SystemMenuFont() const
{
    // Qt falls back to the application's general font when none is set for menus.
    return QApplication::font("QMenu");
}

bool TSettingsCommands::EditAppLists(QString& allowed, QString& declined)
{
    return fHost.EditAppLists(allowed, declined);
}

bool TSettingsCommands::EditAppMethods(QString& appMethods)
{
    return fHost.EditAppMethods(appMethods);
}

bool TSettingsCommands::NumLockOn() const
{
    // An unknown state is taken as on: the question would otherwise offer to
    // press a key that might switch Num Lock off.
    return fHost.NumLockState() != 0;
}

void TSettingsCommands::PressNumLock()
{
    fHost.PressNumLock();
}

bool TSettingsCommands::PlaySound(const QString& fileName)
{
    return fHost.PlaySound(fileName);
}

std::optional<QString> TSettingsCommands::ChooseFolder(const QString& title, const QString& start)
{
    return DialogService().SelectFolder(title, start);
}

void TSettingsCommands::ChangePrecision(int position)
{
    // Goes through the by-name setter for its range check; a position that does not fit leaves the
    // setting unchanged.
    SetValue(QStringLiteral("AutoLearnPrecisionSetting"), position);
}

QList<QPair<QString, int>> TSettingsCommands::AutoLearnBlockLists() const
{
    return fWindow.Settings().GetAutoLearnBlockLists();
}

void TSettingsCommands::SetAutoLearnBlockLists(const QList<QPair<QString, int>>& list)
{
    fWindow.Settings().SetAutoLearnBlockLists(list);
}

void TSettingsCommands::ShowInFileManager(const QString& path)
{
    if (path.isEmpty())
        return;
    const QUrl url(path);
    // A one-letter scheme is a drive, as in "C:/Data", not a link. The existence test keeps a real
    // file whose name contains a colon, such as "notes:a.txt", from being opened as a link.
    if (!url.scheme().isEmpty() && url.scheme().size() > 1 && !QFileInfo::exists(path)) {
        QDesktopServices::openUrl(url);
        return;
    }
    const QFileInfo info(path);
    // A folder is opened itself, anything else through its parent: "/data/a.txt" opens "/data",
    // even if the file does not exist.
    QDesktopServices::openUrl(QUrl::fromLocalFile(info.isDir() ? info.absoluteFilePath() : info.absolutePath()));
}
