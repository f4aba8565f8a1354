// Acts on the commands other processes send to the running program: forwarded
// arguments of a later instance, "vdk://" command strings and the mail add-in's
// data. Everything a link can reach is limited to harmless commands.
#pragma once

#include "shell/IpcChannel.h"
#include "shell/ShellServices.h"

#include <QHash>
#include <QString>
#include <functional>

class QObject;

class TShellCommands {
public:
    // Where a command string came from. A link (a "vdk://" argument, which any
    // web page can make the browser start) may only show things and switch
    // expansion on; the program's own callers may do everything.
    enum class TSource { Link, Program };

    // Owner: the main window; "execctrl" paths name objects below it, each
    // looked up among the descendants of the one before.
    TShellCommands(TShellServices& services, QObject* owner);

    // Log lines (category, with or without time).
    std::function<void(const QString& text, int category, bool stamp)> Log;
    // Shows the main window before "execctrl" acts.
    std::function<void()> OpenMain;
    // Closes the program in order.
    std::function<void()> Close;
    // The "-nosettings" lock: no setting may change.
    std::function<bool()> SettingsLocked;
    // Tells the user that a part of the program is not built yet.
    std::function<void(const QString& what)> NotAvailable;
    // The information box of an unknown command string.
    std::function<void(const QString& text)> ShowInformation;

    void WMCopyData(const vdkipc::TIpcMessage& message);
    void ExecuteCommandString(const QString& text, TSource source);
    void ExecuteControl(const QString& text);
    void ReadMailData(const QString& xmlText);

    // The mail-data fields by the names the mail-data macro reads.
    const QHash<QString, QString>& MailData() const { return fMailData; }

private:
    void Refuse(const QString& word);
    bool Call(const std::function<void(const QString&)>& action, const QString& value, const QString& what);

    TShellServices& fServices;
    QObject* fOwner;
    QHash<QString, QString> fMailData;
};
