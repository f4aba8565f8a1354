// The main window's settings commands: the options dialog opened from the
// tray, the hotkey, other instances and links, with what happens around it
// (saving, restarting the server discovery, rebuilding the popups), and the
// single key another program writes into config.xml. It is also what the
// options dialog reads and changes of the program.
#pragma once

#include "options/OptionsHost.h"
#include "shell/ShellHost.h"

#include <QString>

#include <functional>
#include <memory>

class TSettingsForm;
class TvdkMWnd4;

// What the commands need of the parts around the main window.
class ISettingsCommandsHost {
public:
    virtual ~ISettingsCommandsHost() = default;
    // The program-wide application lists and paste methods, each in its own
    // dialog; true after OK.
    virtual bool EditAppLists(QString& allowed, QString& declined) = 0;
    virtual bool EditAppMethods(QString& appMethods) = 0;
    // The library's floating popups and toolbars while the dialog is open.
    virtual void HideFloatingPopups() = 0;
    virtual void ShowFloatingPopups() = 0;
    // The popups take new colours, columns or keys.
    virtual void RebuildPopups() = 0;
    // The phrase servers of the network are looked for again, with the settings as they are now.
    virtual void RestartServerDiscovery() = 0;
    // The phrase-server files and SQL files open in the library.
    virtual int NetworkCount() = 0;
    virtual bool HasSQL() = 0;
    // Keeping metadata was switched off: it leaves every phrase.
    virtual void RemoveMetadata() = 0;
    // Starts the update check the user asked for.
    virtual TShellAnswer CheckForUpdates() = 0;
    virtual int NumLockState() = 0; // 1 on, 0 off, -1 unknown
    virtual void PressNumLock() = 0;
    // False when the file cannot be heard.
    virtual bool PlaySound(const QString& fileName) = 0;
};

// The program's auto-learn dictionary as the options dialog works on it.
class IDictionaryCommands {
public:
    virtual ~IDictionaryCommands() = default;
    virtual int WordCount() const = 0;
    virtual bool ReadOnly() const = 0;
    virtual QString Path() const = 0;
    virtual void Clear() = 0;
    // 0 sent mail, 1 files, 2 all phrases, 3 the clipboard.
    virtual void Learn(int source) = 0;
    // The word-list editor over the blocked entries; true after OK.
    virtual bool EditWordList(QList<QPair<QString, int>>& blocked) = 0;
    virtual bool AutoCorrectHasEntries() const = 0;
};

class TSettingsCommands : public IOptionsHost {
public:
    TSettingsCommands(TvdkMWnd4& window, ISettingsCommandsHost& host);
    ~TSettingsCommands() override;
    TSettingsCommands(const TSettingsCommands&) = delete;
    TSettingsCommands& operator=(const TSettingsCommands&) = delete;

    // The dialog, made on first use and kept for the run.
    TSettingsForm& Form();
    bool FormVisible() const;
    // The dialog was made (it reports the update check's results from then on).
    bool FormExists() const { return fForm != nullptr; }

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
    bool PlaySound(const QString& fileName) override;
    std::optional<QString> ChooseFolder(const QString& title, const QString& start) override;
    void ShowInFileManager(const QString& path) override;
    // Without a dictionary (none plugged in) it is an empty, read-only one.
    IDictionaryCommands* Dictionary = nullptr;
    bool DictExists() const override { return Dictionary != nullptr; }
    int AutoLearnWordsCount() const override { return Dictionary ? Dictionary->WordCount() : 0; }
    bool AutolearnReadonly() const override { return !Dictionary || Dictionary->ReadOnly(); }
    QString AutolearnPath() const override { return Dictionary ? Dictionary->Path() : QString(); }
    void ClearDictionary() override
    {
        if (Dictionary)
            Dictionary->Clear();
    }
    void LearnSource(int source) override
    {
        if (Dictionary)
            Dictionary->Learn(source);
    }
    bool AutoCorrectHasEntries() const override { return Dictionary && Dictionary->AutoCorrectHasEntries(); }
    void ChangePrecision(int position) override;
    QList<QPair<QString, int>> AutoLearnBlockLists() const override;
    void SetAutoLearnBlockLists(const QList<QPair<QString, int>>& list) override;
    bool EditWordList(QList<QPair<QString, int>>& list) override
    {
        return Dictionary && Dictionary->EditWordList(list);
    }
    // The cloud-folder scan of the options' button; unset: no scan.
    std::function<bool()> StartScan;
    bool StartDropBoxScan() override { return StartScan && StartScan(); }

private:
    TvdkMWnd4& fWindow;
    ISettingsCommandsHost& fHost;
    std::unique_ptr<TSettingsForm> fForm;
    int fPendingHelp = -1;
};
