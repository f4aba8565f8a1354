// The New and Open commands' pages of the remote storage kinds: a phrase file
// at a web address, on an FTP server, in the cloud store.
#pragma once

#include "shell/FileCommands.h"

#include <functional>

// A web address, asked for in one line; a plain http address only after the user's yes.
class TURLFilePage : public TFileKindPage {
public:
    int Kind() const override;
    const char* NewActionName() const override { return "NewURLFileAct"; }
    const char* OpenActionName() const override { return "OpenURLFileAct"; }
    int Caption() const override { return 6443; }
    int Description() const override { return 2978; }
    QString NewLocation(const QString& folder, const QString& fileName) override;
    QString OpenLocation(const TCustomVdkFile& file, const QString& folder, const QString& fileName) override;

private:
    QString Ask(const QString& preset);
};

// The FTP file dialog; an existing file that is not on the server is created after the user's yes.
class TFTPFilePage : public TFileKindPage {
public:
    int Kind() const override;
    const char* NewActionName() const override { return "NewFTPFileAct"; }
    const char* OpenActionName() const override { return "OpenFTPFileAct"; }
    int Caption() const override { return 6444; }
    int Description() const override { return 2979; }
    QString NewLocation(const QString& folder, const QString& fileName) override;
    QString OpenLocation(const TCustomVdkFile& file, const QString& folder, const QString& fileName) override;
};

// A file of the cloud store's application folder, by its path there.
class TDropBoxFilePage : public TFileKindPage {
public:
    // Log: where the failures to list the store's folder are noted.
    explicit TDropBoxFilePage(std::function<void(const QString& line)>& log) : fLog(log) {}
    int Kind() const override;
    const char* NewActionName() const override { return "NewDropBoxFileAct"; }
    const char* OpenActionName() const override { return "OpenDropBoxFileAct"; }
    int Caption() const override { return 6445; }
    int Description() const override { return 2981; }
    QString NewLocation(const QString& folder, const QString& fileName) override;
    QString OpenLocation(const TCustomVdkFile& file, const QString& folder, const QString& fileName) override;

private:
    // The store's files offered, Current shown; Confirm: a name not found there is asked about.
    QString Ask(const QString& current, bool confirm);
    std::function<void(const QString& line)>& fLog;
};
