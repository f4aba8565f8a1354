// A library root with no registries for the storage tests: enough for files to
// have a root, a user and a work domain.
#pragma once

#include "data/CustomVdkFolder.h"
#include "data/RootServices.h"

class TFakeRoot : public TCustomVdkFolder, public TVdkRootServices {
public:
    explicit TFakeRoot(const QString& domain = {})
        : TCustomVdkFolder(vdkdt::MainFile, nullptr, nullptr, nullptr, QStringLiteral("root"), QString())
        , fDomain(domain)
    {
    }
    QString UserName() const override { return QStringLiteral("ann"); }
    QString WorkDomain() const override { return fDomain; }
    QString UserGroups() const override { return {}; }
    bool RegisterAutotext(const QString&, TVdkData*) override { return true; }
    void UnRegisterAutotext(const QString&, TVdkData*) override {}
    bool RegisterRegExp(const QString&, TVdkData*) override { return true; }
    void UnRegisterRegExp(const QString&, TVdkData*) override {}
    bool RegisterHotkey(TExShortcut, TVdkData*) override { return true; }
    void UnRegisterHotkey(TExShortcut, TVdkData*) override {}
    void BeginUpdate() override {}
    void EndUpdate() override {}
    bool Updating() const override { return false; }
    bool ToolbarsVisible() const override { return false; }

private:
    QString fDomain;
};
