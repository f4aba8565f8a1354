// The update check as the running program has it: its settings, schedule and
// notices reach the main window, the options dialog and the desktop.
#pragma once

#include "options/UpdateCheck.h"

class TvdkMWnd4;
class TSettingsCommands;

// Keeps references to the window and the settings commands, so both must outlive it.
class TUpdateWiring : public vdkupdate::IUpdateHost {
public:
    TUpdateWiring(TvdkMWnd4& window, TSettingsCommands& settings);
    ~TUpdateWiring() override;

    // The reference holds only as long as this object lives.
    vdkupdate::TUpdateCheck& Check() { return *fCheck; }

    // Filled afresh at each call: a result already handed out does not follow later changes of the
    // settings.
    vdkupdate::TUpdateSettings UpdateSettings() override;
    void SetInstallationId(const QString& id) override;
    TDateTime Now() override;
    TDateTime NextUpdate() override;
    void SetNextUpdate(TDateTime value) override;
    int UpdateMode() override;
    void SetUpdateMode(int mode) override;
    bool CheckBlocked() override;
    void SaveConfiguration() override;
    void UpdateDeclined() override;
    void ShowBalloon(const QString& text, int timeoutMs) override;
    void SetUpdateActionEnabled(bool enabled) override;
    void OptionsUpdateFailed(int reason) override;
    void OptionsUpdateFinished() override;
    void OpenNetworkOptions() override;
    void OpenWebPage(const QString& url) override;
    void ShowDownloadedFile(const QString& path) override;
    QWidget* DialogOwner() override;
    bool Closing() override;

private:
    TvdkMWnd4& fWindow;
    TSettingsCommands& fSettings;
    // Declared last, so both references are bound before the check is made with this object as its
    // host, and the check is destroyed before they go.
    std::unique_ptr<vdkupdate::TUpdateCheck> fCheck;
};
