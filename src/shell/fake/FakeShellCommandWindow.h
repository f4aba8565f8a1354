// The window the shell's commands act in, for tests: what it was asked goes
// into the given list ("log:...", "openmain", "n/a:..."), beside a host's calls.
#pragma once

#include "shell/ShellCommands.h"

#include <QStringList>

class TFakeShellCommandWindow : public IShellCommandWindow {
public:
    explicit TFakeShellCommandWindow(QStringList& calls) : fCalls(calls) {}
    bool Locked = false; // the "-nosettings" lock

    void Log(const QString& text, int, bool) override { fCalls << QStringLiteral("log:") + text; }
    void OpenMain() override { fCalls << QStringLiteral("openmain"); }
    void Close() override { fCalls << QStringLiteral("close"); }
    bool SettingsLocked() override { return Locked; }
    void NotAvailable(const QString& what) override { fCalls << QStringLiteral("n/a:") + what; }
    void ShowInformation(const QString& text) override { fCalls << QStringLiteral("info:") + text; }

private:
    QStringList& fCalls;
};
