// What the options dialog needs of the program: the settings by property name
// (the names of config.xml's key table, plus a few switches that are no keys)
// and the few actions the pages start at once. The main window implements it
// over its settings object; tests use a table in memory.
#pragma once

#include <QFont>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <optional>

class IOptionsHost {
public:
    virtual ~IOptionsHost() = default;

    // The current value; an invalid QVariant for a name the program does not know.
    virtual QVariant Value(const QString& property) const = 0;
    // Stores through the setting's setter, so its side effect applies. False
    // when the value does not fit the setting (nothing changes).
    virtual bool SetValue(const QString& property, const QVariant& value) = 0;

    // Read-only switches of this run: "ShowHidden", "ShowPopupQuickSearch",
    // "DoPortable", "DefaultLanguage", "IsBetaBuild", "CanEditDictionary",
    // "NetworkCount", "HasSQL" come through Value as well.

    // The interface language: entry 0 of the language list is the user's own.
    virtual void TranslateUI(int languageIndex, bool defaultLanguage) = 0;
    // Starts the update check the user asked for; false when the program has none.
    virtual bool CheckForUpdates() = 0;
    virtual void SetPopupFont(const QFont& font) = 0;
    virtual QFont SystemMenuFont() const = 0;

    // The auto-learn dictionary; a program without one answers "none".
    virtual bool DictExists() const { return false; }
    virtual int AutoLearnWordsCount() const { return 0; }
    virtual bool AutolearnReadonly() const { return true; }
    virtual QString AutolearnPath() const { return {}; }
    virtual void ClearDictionary() {}
    virtual void LearnSource(int) {}
    virtual bool AutoCorrectHasEntries() const { return false; }
    virtual void ChangePrecision(int position) { SetValue(QStringLiteral("AutoLearnPrecisionSetting"), position); }
    virtual QList<QPair<QString, int>> AutoLearnBlockLists() const { return {}; }
    virtual void SetAutoLearnBlockLists(const QList<QPair<QString, int>>&) {}
    virtual bool EditWordList(QList<QPair<QString, int>>&) { return false; }

    // The application list and paste-method dialogs: true on OK with the edited lists.
    virtual bool EditAppLists(QString& allowed, QString& declined) = 0;
    virtual bool EditAppMethods(QString& appMethods) = 0;

    // The cloud-folder scan; false when there is none.
    virtual bool StartDropBoxScan() { return false; }
    // Num Lock's state and a press of it through the program's own input.
    virtual bool NumLockOn() const = 0;
    virtual void PressNumLock() = 0;
    // Plays a sound file asynchronously ("beep": the warning beep); stops one playing on empty.
    virtual void PlaySound(const QString& fileName) = 0;
    // The folder chooser; nullopt when cancelled.
    virtual std::optional<QString> ChooseFolder(const QString& title, const QString& start) = 0;
    // Shows a file in the file manager (or opens a web page).
    virtual void ShowInFileManager(const QString& path) = 0;
};
