// Phrase files on a phrase server in the New and Open commands: the location
// is the server's host and port, asked in the server dialog, or "auto" for a
// file that waits for the server search to find its server. With networking
// switched off the options open at the network setting instead.
#pragma once

#include "shell/FileCommands.h"

#include <functional>

class TServerFilePage : public TFileKindPage {
public:
    // NetworkOn unset: networking counts as on. NetworkOff runs when it is off.
    TServerFilePage(std::function<bool()>& networkOn, std::function<void(int bubble, int tab)>& openSettings)
        : fNetworkOn(networkOn), fOpenSettings(openSettings)
    {
    }
    int Kind() const override;
    const char* NewActionName() const override { return "NewNetworkFileAct"; }
    const char* OpenActionName() const override { return "OpenNetworkFileAct"; }
    int Caption() const override { return 6448; }
    int Description() const override { return 2977; }
    QString NewLocation(const QString& folder, const QString& fileName) override;
    QString OpenLocation(const TCustomVdkFile& file, const QString& folder, const QString& fileName) override;

private:
    QString Ask(const QString& current, bool autoFind);
    std::function<bool()>& fNetworkOn;
    std::function<void(int, int)>& fOpenSettings;
};
