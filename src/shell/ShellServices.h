// What the main window drives but other subsystems provide: the keyboard hook,
// expansion, the phrase library and the editors. Each is reached through one
// function here; one left unset is a part that does not exist yet, and the main
// window tells the user so when the user asks for it.
#pragma once

#include <QString>
#include <functional>

struct TShellServices {
    // Keyboard hook. Install: false with the reason when it cannot be set.
    std::function<bool(QString& reason)> InstallKeyboardHook;
    std::function<void()> UninstallKeyboardHook;
    // Expansion on or off, nested: every "off" is matched by an "on".
    std::function<void(bool enabled)> SetExpansionEnabled;
    // The user's switch for expansion ("enable" command).
    std::function<void(bool disabled)> SetIsDisabled;

    // Phrase library: created and loaded at start, its modified files saved on
    // request (session end) and when it is closed.
    std::function<void()> OpenLibrary;
    std::function<void()> SaveModifiedFiles;
    std::function<void(bool forceSave)> CloseLibrary;
    std::function<void(bool connected)> SetClipboardViewerConnected;

    // Commands of other instances, links and the mail add-in.
    std::function<void(const QString& fileName)> ImportIntoRootFile;
    std::function<void(const QString& fileName)> OpenFileByName;
    std::function<void(const QString& path)> NewPhraseFromFile;
    std::function<void(const QString& text)> ExecuteText;
    std::function<void(const QString& autotext)> ExecuteAutotext;
    std::function<void(int bubbleHelp, int switchToTab)> OpenSettings;
    std::function<void(const QString& section, const QString& key, int kind, const QString& value)> SetSetting;
    // The sender's name split into first name, last name and title.
    std::function<void(const QString& sender, QString& first, QString& last, QString& title)> SplitSenderName;

    // Ends the event loop; unset: the application's quit.
    std::function<void()> Quit;
};
