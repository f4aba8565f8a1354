// What the main window drives but other stages provide: the keyboard hook,
// expansion, the phrase library, the options dialog and the macro library.
// A command whose part this program does not have answers NotAvailable, and
// the main window tells the user so.
#pragma once

#include <QHash>
#include <QString>

// What a command handed to another stage came to.
enum class [[nodiscard]] TShellAnswer { Done, NotAvailable };

class IShellHost {
public:
    virtual ~IShellHost() = default;

    // Keyboard hook. Install: false with the reason when it cannot be set.
    virtual bool InstallKeyboardHook(QString& reason) = 0;
    // Begins the hook's set-up while the library loads; Install completes it.
    virtual void PrepareKeyboardHook() = 0;
    virtual void UninstallKeyboardHook() = 0;
    // Expansion on or off, nested: every "off" is matched by an "on".
    virtual void SetExpansionEnabled(bool enabled) = 0;
    // The user's switch for expansion ("enable" command).
    virtual void SetIsDisabled(bool disabled) = 0;

    // Phrase library: created and loaded at start, its modified files saved on
    // request (session end) and when it is closed.
    virtual void OpenLibrary() = 0;
    virtual void SaveModifiedFiles() = 0;
    virtual void CloseLibrary(bool forceSave) = 0;
    virtual void SetClipboardViewerConnected(bool connected) = 0;
    // Back from a locked session: the clipboard is watched anew while the clipboard cache is on.
    virtual void ReconnectClipboardViewer() = 0;

    // Commands of other instances, links and the mail add-in.
    virtual TShellAnswer ImportIntoRootFile(const QString& fileName) = 0;
    virtual TShellAnswer OpenFileByName(const QString& fileName) = 0;
    virtual TShellAnswer NewPhraseFromFile(const QString& path) = 0;
    // A file to embed ("-embfile="): a document becomes a document phrase.
    virtual TShellAnswer NewDocumentPhraseFromFile(const QString& path) = 0;
    virtual TShellAnswer ExecuteText(const QString& text) = 0;
    virtual TShellAnswer ExecuteAutotext(const QString& autotext) = 0;
    virtual TShellAnswer OpenSettings(int bubbleHelp, int switchToTab) = 0;
    virtual TShellAnswer SetSetting(const QString& section, const QString& key, int kind, const QString& value) = 0;
    // The fields of the mail add-in's last message, by the names the mail-data
    // macro reads; the sender's name parts are derived where they are kept.
    virtual void MailDataChanged(const QHash<QString, QString>& fields) = 0;

    // Ends the event loop.
    virtual void Quit() = 0;
};
