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
    virtual bool DictExists() const = 0;
    virtual int AutoLearnWordsCount() const = 0;
    virtual bool AutolearnReadonly() const = 0;
    virtual QString AutolearnPath() const = 0;
    virtual void ClearDictionary() = 0;
    // 0 mail, 1 a text file, 2 every phrase of the library.
    virtual void LearnSource(int source) = 0;
    virtual bool AutoCorrectHasEntries() const = 0;
    // The precision bar moved: the engine re-ranks its words and stores the setting.
    virtual void ChangePrecision(int position) = 0;
    // Ignore-list entries tagged 0, then single-word block-list entries tagged 1.
    virtual QList<QPair<QString, int>> AutoLearnBlockLists() const = 0;
    virtual void SetAutoLearnBlockLists(const QList<QPair<QString, int>>& list) = 0;
    // The word-list editor; true on OK with the edited list.
    virtual bool EditWordList(QList<QPair<QString, int>>& list) = 0;

    // The application list and paste-method dialogs: true on OK with the edited lists.
    virtual bool EditAppLists(QString& allowed, QString& declined) = 0;
    virtual bool EditAppMethods(QString& appMethods) = 0;

    // The cloud-folder scan; false when there is none.
    virtual bool StartDropBoxScan() = 0;
    // Num Lock's state and a press of it through the program's own input.
    virtual bool NumLockOn() const = 0;
    virtual void PressNumLock() = 0;
    // Plays a sound file asynchronously ("beep": the warning beep); stops one playing on empty.
    // False when the file cannot be heard (no audio output device).
    virtual bool PlaySound(const QString& fileName) = 0;
    // The folder chooser; nullopt when cancelled.
    virtual std::optional<QString> ChooseFolder(const QString& title, const QString& start) = 0;
    // Shows a file in the file manager (or opens a web page).
    virtual void ShowInFileManager(const QString& path) = 0;
};
