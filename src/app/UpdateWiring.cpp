/*
 * Answers the update check's questions and carries out its requests on the running program. The
 * check is handed this object as its host and calls back through it: settings and schedule are
 * read from and written to the main window's settings, notices go to the window, the about box or
 * the options form, and pages and downloaded files go to the desktop's launcher. No copy of a
 * setting is kept here, so each call sees the current value.
 */
#include "app/UpdateWiring.h"

#include "controls/About.h"
#include "core/ProgramFolders.h"
#include "core/Translator.h"
#include "core/Versions.h"
#include "options/SettingsForm.h"
#include "platform/ShellLauncher.h"
#include "shell/SettingsCommands.h"
#include "shell/VdkMWnd4.h"

#include <QDir>
#include <QPushButton>

TUpdateWiring::TUpdateWiring(TvdkMWnd4& window, TSettingsCommands& settings)
    : fWindow(window), fSettings(settings), fCheck(std::make_unique<vdkupdate::TUpdateCheck>(*this))
{
}

TUpdateWiring::~TUpdateWiring()
{
    // The check calls back into this object, so it is stopped while the members those calls use
    // still exist.
    fCheck->Stop();
}

vdkupdate::TUpdateSettings TUpdateWiring::UpdateSettings()
{
    const TVdkSettings& s = fWindow.Settings();
    vdkupdate::TUpdateSettings u;
    u.ServiceUrl = s.UpdateServer().trimmed();
    u.PublicKey = s.UpdatePublicKey().trimmed();
    u.Constant = s.UpdateConstant();
    u.InstallationId = s.InstallationId().trimmed();
    const QString temp = fWindow.Paths().ProgramTempFolder;
    // A temp folder of /tmp/x gives /tmp/x/updates; with an empty one DownloadFolder keeps its
    // default.
    if (!temp.isEmpty())
        u.DownloadFolder = QDir(temp).filePath(QStringLiteral("updates"));
    u.VersionText = vdk::ProgramVersionStr();
    u.Version = vdk::ProgramVersion();
    u.LangIdHex = Translator().CurLanguageIDStr();
    u.Portable = fWindow.Paths().fDoPortable;
    return u;
}

void TUpdateWiring::SetInstallationId(const QString& id)
{
    fWindow.Settings().SetInstallationId(id);
}

TDateTime TUpdateWiring::Now()
{
    // A clock supplied by the settings' environment goes before the local time, so the schedule
    // can run on another clock.
    const auto& now = fWindow.Settings().Environment().Now;
    return now ? now() : vdk::NowLocal();
}

TDateTime TUpdateWiring::NextUpdate()
{
    return fWindow.Settings().NextUpdate();
}

void TUpdateWiring::SetNextUpdate(TDateTime value)
{
    fWindow.Settings().SetNextUpdate(value);
}

int TUpdateWiring::UpdateMode()
{
    return fWindow.Settings().doUpdates();
}

void TUpdateWiring::SetUpdateMode(int mode)
{
    fWindow.Settings().SetdoUpdates(mode);
}

bool TUpdateWiring::CheckBlocked()
{
    return fWindow.Settings().doNoSettings();
}

void TUpdateWiring::SaveConfiguration()
{
    // Without a handler in the environment the request is dropped.
    if (const auto& save = fWindow.Settings().Environment().SaveRequested)
        save();
}

void TUpdateWiring::UpdateDeclined()
{
    // The window's field is set first: the settings take their value from it, and the title is
    // built after both.
    fWindow.updateOldVer = vdk::ProgramVersion();
    fWindow.Settings().SetupdateOldVer(fWindow.updateOldVer);
    fWindow.setWindowTitle(fWindow.GetProgramTitle());
}

void TUpdateWiring::ShowBalloon(const QString& text, int timeoutMs)
{
    fWindow.ShowBalloon(text, 0, timeoutMs);
}

void TUpdateWiring::SetUpdateActionEnabled(bool enabled)
{
    // With no about box the state is not remembered here.
    if (TAbout* about = fWindow.AboutBox())
        about->UpdateBtn->setEnabled(enabled);
}

void TUpdateWiring::OptionsUpdateFailed(int reason)
{
    // Form() is reached only once the form exists; otherwise the reason is dropped.
    if (fSettings.FormExists())
        fSettings.Form().UpdateCheckFailed(reason);
}

void TUpdateWiring::OptionsUpdateFinished()
{
    if (fSettings.FormExists())
        fSettings.Form().UpdateCheckFinished();
}

void TUpdateWiring::OpenNetworkOptions()
{
    fWindow.OpenSettings(8, -1);
}

void TUpdateWiring::OpenWebPage(const QString& url)
{
    if (vdk::TShellLauncher* launcher = vdk::ShellLauncher())
        launcher->OpenDocument(url);
}

void TUpdateWiring::ShowDownloadedFile(const QString& path)
{
    // The folder that holds it survives the program's end.
    fWindow.needInstallUpdate = true;
    // The flag above is set even when there is no launcher to show the folder.
    if (vdk::TShellLauncher* launcher = vdk::ShellLauncher())
        launcher->ShowInFolder(path);
}

QWidget* TUpdateWiring::DialogOwner()
{
    return &fWindow;
}

bool TUpdateWiring::Closing()
{
    return fWindow.AppClosing();
}
