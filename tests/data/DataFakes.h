// Small real stand-ins for the library root and a phrase file, shared by the
// data tests.
#pragma once

#include "data/CustomVdkFolder.h"
#include "data/DataObserver.h"
#include "data/DataSettings.h"
#include "data/NodeRowListener.h"
#include "data/PhraseFileSide.h"
#include "data/RootServices.h"
#include "data/VdkFolder.h"

#include <QHash>
#include <QSet>
#include <QStringList>

// The storage kind ids a phrase file reports, as the library stores them; the
// model itself knows none.
namespace fakekind {
constexpr int Local = 0, SQL = 4;
}

// The library root: records registrations and answers with a settable user.
class FakeRoot : public TCustomVdkFolder, public TVdkRootServices {
public:
    FakeRoot();
    ~FakeRoot() override;

    QString User = QStringLiteral("alice"), Domain = QStringLiteral("home"), Groups = QStringLiteral("staff");
    QString UserName() const override { return User; }
    QString WorkDomain() const override { return Domain; }
    QString UserGroups() const override { return Groups; }

    QSet<TVdkData*> Autotexts, RegExps, Hotkeys;
    int AutotextRegistrations = 0;
    bool RegisterAutotext(const QString& text, TVdkData* node) override;
    void UnRegisterAutotext(const QString&, TVdkData* node) override { Autotexts.remove(node); }
    bool RegisterRegExp(const QString& pattern, TVdkData* node) override;
    void UnRegisterRegExp(const QString&, TVdkData* node) override { RegExps.remove(node); }
    bool RegisterHotkey(TExShortcut hotkey, TVdkData* node) override;
    void UnRegisterHotkey(TExShortcut, TVdkData* node) override { Hotkeys.remove(node); }

    int UpdateDepth = 0;
    void BeginUpdate() override { ++UpdateDepth; }
    void EndUpdate() override { --UpdateDepth; }
    bool Updating() const override { return UpdateDepth > 0; }
    bool ToolbarsVisible() const override { return true; }
};

// A local phrase file with an id index.
// A database that takes every row as it comes and keeps nothing beside; the
// tests override what they look at.
class FakeRowListener : public INodeRowListener {
public:
    bool LoadMain(TCustomVdkData&) override { return true; }
    bool LoadExtra(TCustomVdkData&) override { return true; }
    bool SaveMain(TCustomVdkData&) override { return true; }
    bool SaveExtra(TCustomVdkData&) override { return true; }
    bool DeleteRow(TCustomVdkData&, QString&) override { return true; }
    TRowLockResult LockRow(TCustomVdkData&, TDateTime&, QString&) override { return TRowLockResult::Locked; }
    bool UnlockRow(TCustomVdkData&) override { return true; }
    QString RowHolder(const TCustomVdkData&) const override { return {}; }
    bool RowUnchanged(const TCustomVdkData&) const override { return false; }
    QString LastWriteError() const override { return {}; }
    bool SavePositions(TCustomVdkData&, QString&) override { return true; }
    int LockChildren(int, int) override { return -1; }
    bool IncrementCounter(TCustomVdkData&, qint32, qint32&) override { return false; }
    bool LoadFloat(TCustomVdkData&, bool& found, TFloatPlace&, QString& message) override
    {
        found = false;
        message = QStringLiteral("this database keeps no toolbars");
        return false;
    }
    bool StoreFloat(TCustomVdkData&, const TFloatPlace&, QString& message) override
    {
        message = QStringLiteral("this database keeps no toolbars");
        return false;
    }
    bool DeleteFloat(TCustomVdkData&, QString& message) override
    {
        message = QStringLiteral("this database keeps no toolbars");
        return false;
    }
};

class FakeFile : public TCustomVdkFolder, public TPhraseFileSide {
public:
    FakeFile(FakeRoot* root, const QString& name = QStringLiteral("file"));

    int Version = CurrentFileVersion;
    bool IsLoading = false, ReadOnly = false, IsModified = false, WithErrors = false;
    int StorageKind = 0;
    INodeRowListener* Store = nullptr;
    int NextID = 2;
    QHash<int, TCustomVdkData*> Ids;

    int FileVersion() const override { return Version; }
    bool Loading() const override { return IsLoading; }
    bool IsReadOnly() const override { return ReadOnly; }
    int VdkFileType() const override { return StorageKind; }
    bool Modified() const override { return IsModified; }
    void SetModified(bool value) override { IsModified = value; }
    bool IsTE() const override { return false; }
    void RefuseNewerDocument(int) override {}
    int GetNextID(TCustomVdkData*) override { return NextID++; }
    void RegisterID(int id, TCustomVdkData* node) override;
    void UnregisterID(int id, TCustomVdkData*) override { Ids.remove(id); }
    void SetLoadedWithErrors(bool value) override { WithErrors = value; }
    bool LoadedWithErrors() const override { return WithErrors; }
    bool KeepsRows() const override { return StorageKind == fakekind::SQL; }
    bool KindKeepsRows() const override { return KeepsRows(); }
    INodeRowListener* RowListener() const override { return Store; }
    void BlockAfterStoreError() override {}
};

// Records what the views are told, one line per call.
class RecordingObserver : public TDataObserver {
public:
    QStringList Calls;
    void RowInserted(TCustomVdkData* node, TCustomVdkData* before) override;
    void RowRemoved(TCustomVdkData* node) override;
    void RowMoved(TCustomVdkData* node, TCustomVdkData* before) override;
    void NodeFreed(TCustomVdkData* node) override;
};

// Points the data settings at fixed values for one test.
class ScopedSettings : public TDefaultDataSettings {
public:
    ScopedSettings() { fPrevious = vdkdata::SetDataSettings(this); }
    ~ScopedSettings() override { vdkdata::SetDataSettings(fPrevious); }
    int Interval = 750;
    int GlobalTimingInterval() const override { return Interval; }

private:
    const TDataSettings* fPrevious;
};

// A folder made through the folder's own factory path.
TVdkFolder* AddFolder(TCustomVdkFolder* parent, const QString& name);

// A leaf node with trigger options standing in for phrases (data type 4)
// until they exist; tests register it with the factory.
class LeafNode : public TVdkData {
public:
    LeafNode(TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData, const QString& nDesc,
             const QString& nOwner)
        : TVdkData(vdkdt::Phrase, pMain, pFile, pData, nDesc, nOwner) {}
    QString GenXMLNode(bool IncludePermissions) override;
};

// Registers LeafNode for code 4 while alive.
class ScopedLeafClass {
public:
    ScopedLeafClass();
    ~ScopedLeafClass();
};
