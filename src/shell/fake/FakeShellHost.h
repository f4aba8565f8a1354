// The main window's host for tests: every call is written into Calls as a
// short line ("text:Hi", "library open"), in order. A command whose word is
// in NotBuilt answers that its part is missing and writes nothing; OnCall sees
// each line as it is written (a test may throw there to make the call fail).
#pragma once

#include "shell/ShellHost.h"

#include <QSet>
#include <QStringList>
#include <functional>

class TFakeShellHost : public IShellHost {
public:
    QStringList Calls;
    // Command words: import, open, newphrase, text, autotext, settings, setting.
    QSet<QString> NotBuilt;
    std::function<void(const QString& call)> OnCall;
    bool HookInstalls = true;
    QString HookFailure;
    QHash<QString, QString> MailData;

    bool InstallKeyboardHook(QString& reason) override
    {
        Write(QStringLiteral("hook on"));
        reason = HookFailure;
        return HookInstalls;
    }
    void PrepareKeyboardHook() override {}
    void UninstallKeyboardHook() override { Write(QStringLiteral("hook off")); }
    void SetExpansionEnabled(bool enabled) override
    {
        Write(enabled ? QStringLiteral("expansion on") : QStringLiteral("expansion off"));
    }
    void SetIsDisabled(bool disabled) override { Write(QStringLiteral("disabled:%1").arg(disabled)); }
    void OpenLibrary() override { Write(QStringLiteral("library open")); }
    void SaveModifiedFiles() override { Write(QStringLiteral("phrase files saved")); }
    void CloseLibrary(bool forceSave) override { Write(QStringLiteral("library closed, forced: %1").arg(forceSave)); }
    void SetClipboardViewerConnected(bool connected) override
    {
        Write(connected ? QStringLiteral("clipboard viewer on") : QStringLiteral("clipboard viewer off"));
    }
    void ReconnectClipboardViewer() override { Write(QStringLiteral("clipboard viewer rejoined")); }
    TShellAnswer ImportIntoRootFile(const QString& fileName) override { return Command(QStringLiteral("import"), fileName); }
    TShellAnswer OpenFileByName(const QString& fileName) override { return Command(QStringLiteral("open"), fileName); }
    TShellAnswer NewPhraseFromFile(const QString& path) override { return Command(QStringLiteral("newphrase"), path); }
    TShellAnswer NewDocumentPhraseFromFile(const QString& path) override
    {
        return Command(QStringLiteral("embfile"), path);
    }
    TShellAnswer ExecuteText(const QString& text) override { return Command(QStringLiteral("text"), text); }
    TShellAnswer ExecuteAutotext(const QString& autotext) override { return Command(QStringLiteral("autotext"), autotext); }
    TShellAnswer OpenSettings(int bubbleHelp, int switchToTab) override
    {
        return Command(QStringLiteral("settings"), QStringLiteral("%1,%2").arg(bubbleHelp).arg(switchToTab));
    }
    TShellAnswer SetSetting(const QString& section, const QString& key, int kind, const QString& value) override
    {
        return Command(QStringLiteral("setting"), QStringLiteral("%1|%2|%3|%4").arg(section, key).arg(kind).arg(value));
    }
    void MailDataChanged(const QHash<QString, QString>& fields) override
    {
        MailData = fields;
        Write(QStringLiteral("mail data"));
    }
    void Quit() override { Write(QStringLiteral("quit")); }

private:
    void Write(const QString& call)
    {
        Calls << call;
        if (OnCall)
            OnCall(call);
    }
    TShellAnswer Command(const QString& word, const QString& argument)
    {
        if (NotBuilt.contains(word))
            return TShellAnswer::NotAvailable;
        Write(word + QLatin1Char(':') + argument);
        return TShellAnswer::Done;
    }
};
