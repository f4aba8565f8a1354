// The main window's settings commands: the options dialog opened from the
// tray, the hotkey, other instances and links, with what happens around it
// (saving, restarting the server discovery, rebuilding the popups), and the
// single key another program writes into config.xml. It is also what the
// options dialog reads and changes of the program.
#pragma once

#include "options/OptionsHost.h"

#include <QString>

#include <functional>
#include <memory>

class TSettingsForm;
class TvdkMWnd4;

// What the commands need of the parts around the main window; each may stay unset.
struct TSettingsCommandServices {
    std::function<bool(QString& allowed, QString& declined)> EditAppLists;
    std::function<bool(QString& appMethods)> EditAppMethods;
    // The library's floating popups and toolbars while the dialog is open.
    std::function<void()> HideFloatingPopups;
    std::function<void()> ShowFloatingPopups;
    // The popups take new colours, columns or keys.
    std::function<void()> RebuildPopups;
    std::function<void()> RestartServerDiscovery;
    // Keeping metadata was switched off: it leaves every phrase.
    std::function<void()> RemoveMetadata;
    std::function<bool()> CheckForUpdates;
    std::function<int()> NumLockState; // 1 on, 0 off, -1 unknown
    std::function<void()> PressNumLock;
    std::function<void(const QString& fileName)> PlaySound;
};

class TSettingsCommands : public IOptionsHost {
public:
    explicit TSettingsCommands(TvdkMWnd4& window, TSettingsCommandServices services = {});
    ~TSettingsCommands() override;
    TSettingsCommands(const TSettingsCommands&) = delete;
    TSettingsCommands& operator=(const TSettingsCommands&) = delete;

    TSettingsCommandServices& Services() { return fServices; }
    // The dialog, made on first use and kept for the run.
    TSettingsForm& Form();
    bool FormVisible() const;

    // Opens the dialog modally and applies what it changed; true after OK.
    bool SettingsActExecute();
    void OpenSettings(int bubbleHelp, int switchToTab);
    void OpenALSettings();
    void OpenALDictSettings();
    void OpenExpertSettings();
    // Writes one key of config.xml (kind 0 text, 1 integer, 2 Boolean) and reloads.
    void SetSetting(const QString& section, const QString& key, int kind, const QString& value);
    // The help balloon a settings notice leads to; -1 none.
    int PendingHelpBalloon() const { return fPendingHelp; }

    // IOptionsHost.
    QVariant Value(const QString& property) const override;
    bool SetValue(const QString& property, const QVariant& value) override;
    void TranslateUI(int languageIndex, bool defaultLanguage) override;
    bool CheckForUpdates() override;
    void SetPopupFont(const QFont& font) override;
    QFont SystemMenuFont() const override;
    bool EditAppLists(QString& allowed, QString& declined) override;
    bool EditAppMethods(QString& appMethods) override;
    bool NumLockOn() const override;
    void PressNumLock() override;
    void PlaySound(const QString& fileName) override;
    std::optional<QString> ChooseFolder(const QString& title, const QString& start) override;
    void ShowInFileManager(const QString& path) override;

private:
    TvdkMWnd4& fWindow;
    TSettingsCommandServices fServices;
    std::unique_ptr<TSettingsForm> fForm;
    int fPendingHelp = -1;
};
