// Acts on the commands other processes send to the running program: forwarded
// arguments of a later instance, "vdk://" command strings and the mail add-in's
// data. Everything a link can reach is limited to harmless commands.
#pragma once

#include "shell/IpcChannel.h"
#include "shell/ShellHost.h"

#include <QHash>
#include <QString>

class QObject;
struct TCommandLineOptions;

// What the commands need of the main window they act in.
class IShellCommandWindow {
public:
    virtual ~IShellCommandWindow() = default;
    // Log lines (category, with or without time).
    virtual void Log(const QString& text, int category, bool stamp) = 0;
    // Shows the main window before "execctrl" acts.
    virtual void OpenMain() = 0;
    // Closes the program in order.
    virtual void Close() = 0;
    // The "-nosettings" lock: no setting may change.
    virtual bool SettingsLocked() = 0;
    // Tells the user that a part of the program is not built yet.
    virtual void NotAvailable(const QString& what) = 0;
    // The information box of an unknown command string.
    virtual void ShowInformation(const QString& text) = 0;
};

class TShellCommands {
public:
    // Where a command string came from. A link (a "vdk://" argument, which any
    // web page can make the browser start) may only show things and switch
    // expansion on; the program's own callers may do everything.
    enum class TSource { Link, Program };

    // Owner: the main window; "execctrl" paths name objects below it, each
    // looked up among the descendants of the one before.
    TShellCommands(IShellHost& host, IShellCommandWindow& window, QObject* owner);

    void WMCopyData(const vdkipc::TIpcMessage& message);
    // The files the first instance's command line names, once the phrase
    // files are open: one to open (else one to import), one to make a phrase
    // of, one to embed.
    void RunStartupRequests(const TCommandLineOptions& options);
    void ExecuteCommandString(const QString& text, TSource source);
    void ExecuteControl(const QString& text);
    void ReadMailData(const QString& xmlText);

private:
    void Refuse(const QString& word);
    // Tells the user when the host has no such part.
    void Answered(TShellAnswer answer, const QString& what);

    IShellHost& fHost;
    IShellCommandWindow& fWindow;
    QObject* fOwner;
    QHash<QString, QString> fMailData;
};
