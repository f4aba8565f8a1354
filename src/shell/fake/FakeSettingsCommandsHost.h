// The settings commands' host for tests: every call is written into Calls
// ("toolbars hidden", "sound:beep"); the list dialogs answer from fields and
// Num Lock is as a test sets it.
#pragma once

#include "shell/SettingsCommands.h"

#include <QStringList>

// Lets a test read back, in order, what the settings commands asked for, and choose the answers
// beforehand through public fields. Actions append a line to Calls, while the queries for the
// network count, the SQL file and the Num Lock state just return their field. The list dialogs
// leave the strings passed to them unchanged, even when ListsAccepted makes them answer true.
class TFakeSettingsCommandsHost : public ISettingsCommandsHost {
public:
    QStringList Calls;
    bool ListsAccepted = false;
    int NumLock = 1;
    bool UpdateCheckBuilt = false;
    int NetworkFiles = 0;
    bool SQLFile = false;

    bool EditAppLists(QString&, QString&) override
    {
        Calls << QStringLiteral("app lists");
        return ListsAccepted;
    }
    bool EditAppMethods(QString&) override
    {
        Calls << QStringLiteral("app methods");
        return ListsAccepted;
    }
    void HideFloatingPopups() override { Calls << QStringLiteral("toolbars hidden"); }
    void ShowFloatingPopups() override { Calls << QStringLiteral("toolbars shown"); }
    void RebuildPopups() override { Calls << QStringLiteral("popups rebuilt"); }
    void RestartServerDiscovery() override { Calls << QStringLiteral("discovery"); }
    int NetworkCount() override { return NetworkFiles; }
    bool HasSQL() override { return SQLFile; }
    void RemoveMetadata() override { Calls << QStringLiteral("metadata removed"); }
    TShellAnswer CheckForUpdates() override
    {
        // An update check that is not built returns before the line is written, so Calls stays as
        // it was.
        if (!UpdateCheckBuilt)
            return TShellAnswer::NotAvailable;
        Calls << QStringLiteral("update check");
        return TShellAnswer::Done;
    }
    int NumLockState() override { return NumLock; }
    void PressNumLock() override
    {
        Calls << QStringLiteral("num lock pressed");
        // Turns 1 into 0 and 0 into 1. A negative state stays as it is, though the press has been
        // recorded.
        if (NumLock >= 0)
            NumLock = 1 - NumLock;
    }
    bool PlaySound(const QString& fileName) override
    {
        Calls << QStringLiteral("sound:") + fileName;
        return true;
    }
};
