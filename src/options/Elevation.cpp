/*
 * Adds or deletes the shared start-up entry and reports failures in message boxes. Run gets a
 * server from the caller's factory, or from CreateElevatedServer when there is none, calls one
 * operation on it with the running program's path and turns the result code into a text.
 */
#include "options/Elevation.h"

#include "controls/ControlTexts.h"
#include "controls/DialogService.h"
#include "core/Exception.h"
#include "core/PathHelpers.h"
#include "core/ProgramFolders.h"
#include "options/Autostart.h"

#include <unistd.h>

using vdkctl::TranslateStr;

namespace vdkelev {

bool IsProcessElevated()
{
    return geteuid() == 0;
}

TAutostartServer::TAutostartServer(QString commonFolder) : fFolder(std::move(commonFolder)) {}

quint32 TAutostartServer::AddShortcut(bool, const QString& programFile)
{
    // The shared folder takes the place of the user folder, the only one Create writes to; the
    // empty second folder gives Remove nothing more to look for.
    TAutostart entry(fFolder, QString(), programFile);
    return entry.Create() ? kOk : kFail;
}

quint32 TAutostartServer::DeleteShortcut(bool, const QString& programFile)
{
    TAutostart entry(fFolder, QString(), programFile);
    QString failed;
    return entry.Remove(failed) == 0 ? kOk : kFail;
}

std::unique_ptr<IElevationServer> CreateElevatedServer(bool useElevation)
{
    // Without useElevation an ordinary user gets a server too; if the folder cannot be made, the
    // failure then comes back as kFail.
    if (useElevation && !IsProcessElevated())
        throw EVdkError(QStringLiteral("Changing the start-up entry of all users needs an administrator: "
                                       "it is not available to this user."));
    return std::make_unique<TAutostartServer>(vdk::ProgramFolders().CommonStartupFolder);
}

namespace {

void Run(QWidget* owner, bool useElevation, bool add, bool variant, const TServerFactory& factory)
{
    std::unique_ptr<IElevationServer> server;
    try {
        server = factory ? factory(useElevation) : CreateElevatedServer(useElevation);
    } catch (const EVdkException& e) {
        DialogService().MessageBox(owner, e.Message(), TranslateStr(919) + QStringLiteral(" EVdkError"),
                                   vdkdlg::MB_OK | vdkdlg::MB_ICONERROR);
        return;
    }
    // A factory may return null to end the operation without a message.
    if (!server)
        return;
    const QString program = vdk::ProgramFile();
    const quint32 result = add ? server->AddShortcut(variant, program) : server->DeleteShortcut(variant, program);
    if (result == kOk)
        return;
    // Codes other than kFail are shown as eight hex digits: 5 becomes 00000005.
    const QString text = result == kFail
        ? TranslateStr(add ? 920 : 922)
        : TranslateStr(921) + QStringLiteral("%1").arg(result, 8, 16, QLatin1Char('0')).toUpper();
    DialogService().MessageBox(owner, text, TranslateStr(825), vdkdlg::MB_OK | vdkdlg::MB_ICONERROR);
}

} // namespace

void AddShortcutElevated(QWidget* owner, bool useElevation, bool variant, const TServerFactory& factory)
{
    Run(owner, useElevation, true, variant, factory);
}

void DeleteShortcutElevated(QWidget* owner, bool useElevation, bool variant, const TServerFactory& factory)
{
    Run(owner, useElevation, false, variant, factory);
}

} // namespace vdkelev
