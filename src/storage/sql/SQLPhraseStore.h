// A phrase file kept in a shared Firebird database: every node is a row of
// table data plus a row of its kind's table, read when the file opens and
// written one by one as the nodes change; a node being edited holds a row
// lock so that a second user is refused at once.
//
// The rights rows (datausers, dataworkgroups, datadomains) are enforced by
// this client only: it filters what it reads and what it lets the user
// change. What is really protected is decided by the database account the
// program logs in with, since any client with that account can read and
// write every row.
#pragma once

#include "data/DataTypes.h"
#include "data/NodeRowListener.h"
#include "storage/PhraseStore.h"
#include "storage/sql/FbClient.h"
#include "storage/sql/SQLKind.h"
#include "storage/sql/SQLSchema.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TCustomVdkFolder;
class TVdkPhrase;

class TSQLPhraseStore : public IPhraseStore, public IRowStore, public INodeRowListener {
public:
    TSQLPhraseStore(TStoreLocation where, TSQLFilePrompts prompts);
    ~TSQLPhraseStore() override;

    // IPhraseStore
    int Kind() const override { return fWhere.Kind; }
    QString Describe() const override;
    // Opens the database and reads the owner's tree into it (State Rows).
    // Raises TCustomVdkFile::EVdkSQLLoadError (or the password's error) when
    // it could not: the file is then blocked with that reason.
    TStoreContent Load() override;
    // The nodes write their own rows; a whole container is never written here.
    TDateTime Save(TArchive& zip) override;
    bool CanSave() const override { return NodeStore() != nullptr; }
    TStoreCheck Check() override;
    bool OnThisComputer() const override { return false; }
    // The file asks ChangedByOthers at the start of each edit session.
    bool ReportsChanges() const override { return true; }
    // Each node's row is locked while it is edited; the session has no lock of its own.
    TStoreLock Lock(QString&) override { return TStoreLock::NotNeeded; }
    void Unlock() override { EndSession(); }
    // Rows are locked one by one as they are edited.
    void ChangesMarked(bool) override {}
    bool ChecksEachSave() const override { return false; }
    // Why the database is not open now, for the user; empty while it is.
    QString Problem() const override { return fProblem; }
    // One copy for all: nothing is merged.
    bool MergesOnSave() const override { return false; }
    std::optional<TStoreContent> MergeSource(TDateTime) override { return std::nullopt; }
    IRowStore* Rows() override { return this; }
    const IStoreStatus* StoreStatus() const override { return nullptr; }
    void SetOwner(TCustomVdkFile* file) override { fFile = file; }

    // IRowStore
    INodeRowListener* NodeStore() const override
    {
        return fDb.Connected() && fOpen ? const_cast<TSQLPhraseStore*>(this) : nullptr;
    }
    int InsertRow(TCustomVdkData& node) override;
    bool ChangedByOthers() override;
    void MarkSeen() override;
    bool SaveFileRow(QString& message) override;
    void StartImport() override;
    bool StopImport(QString& message) override;
    bool Backup(const QString& backupPath, QString& message) override;
    bool Restore(const QString& backupPath, QString& message) override;
    QStringList OtherMembers() override;
    int TakeOthersChanges() override;

    // The connection is closed; every lock is given back.
    void Close();
    // One beat of the keep-alive: an open connection is pinged, which is how
    // its loss is noticed; a database that went away is looked for on a
    // thread of its own until it answers, then read anew with the account it
    // had, asking the user nothing.
    void KeepAlive();
    bool Connected() const { return NodeStore() != nullptr; }
    // The database went away, or its server could not be reached: it is looked for again.
    bool Lost() const { return fLost; }
    // An edit session ends: what it wrote and the row locks it held are committed.
    void EndSession();

    // INodeRowListener
    bool LoadMain(TCustomVdkData& node) override;
    bool LoadExtra(TCustomVdkData& node) override;
    bool SaveMain(TCustomVdkData& node) override;
    bool SaveExtra(TCustomVdkData& node) override;
    bool DeleteRow(TCustomVdkData& node, QString& message) override;
    TRowLockResult LockRow(TCustomVdkData& node, TDateTime& modDate, QString& message) override;
    bool UnlockRow(TCustomVdkData& node) override;
    bool SavePositions(TCustomVdkData& folder, QString& message) override;
    bool IncrementCounter(TCustomVdkData& node, qint32 increment, qint32& newValue) override;
    int LockChildren(int folderId, int exceptId) override;
    bool LoadFloat(TCustomVdkData& folder, bool& found, TFloatPlace& place, QString& message) override;
    bool StoreFloat(TCustomVdkData& folder, const TFloatPlace& place, QString& message) override;
    bool DeleteFloat(TCustomVdkData& folder, QString& message) override;
    bool RowUnchanged(const TCustomVdkData& node) const override;
    QString RowHolder(const TCustomVdkData& node) const override;
    QString LastWriteError() const override { return fLastWriteError; }

    int UserID() const { return fUID; }
    // The statement giving the nodes whose children this user may see (beside
    // the rows the user owns), with its values in order.
    QString PermissionCondition() const { return fPermission; }
    const TFbValues& PermissionValues() const { return fPermissionValues; }
    QDateTime LastChanged() const { return fLastChanged; }

private:
    TCustomVdkFile& File() const;
    void Open();
    // The restore itself; Restore adds the log line and the file's reload.
    bool RestoreDatabase(const QString& backupPath, QString& message);
    void ReadIdentity();
    void LoadChildren(TCustomVdkFolder& folder, const QHash<int, vdksql::TStoredRights>& rights);
    struct TDataColumns;
    struct TFolderColumns;
    void ReadDataRow(TCustomVdkData& node, const TFbValues& row, const TDataColumns& columns);
    void ReadFolderRow(TCustomVdkFolder& folder, const TFbValues& row, const TFolderColumns& columns);
    // The transaction a node's writes go to: its row lock's, the import's or
    // a short one of its own (committed by Finish).
    TFbTransaction& WriteTx(TCustomVdkData& node);
    // The owner column and the rights rows where they differ from those last
    // read or written; RightsStored takes the written ones as the new base.
    void SaveRights(TFbTransaction& tx, TCustomVdkFolder& folder);
    static void RightsStored(TCustomVdkFolder& folder);
    // A phrase's picture, document and HTML pictures (rows of embfiles); the
    // names last read or written tell a save which rows to remove.
    void ApplyEmbedded(TVdkPhrase& phrase, const TFbRows& rows, const QList<qsizetype>& which);
    // Reads the phrase's texts and embedded files, with those of the folder's
    // other unread phrases when contents are kept; false when its row is gone.
    bool LoadPhrases(TFbTransaction& tx, TVdkPhrase& asked);
    // The transaction a node is read through.
    TFbTransaction& ReadTx(TCustomVdkData& node);
    void SaveEmbedded(TFbTransaction& tx, TVdkPhrase& phrase);
    void Finish(TFbTransaction& tx);
    void Fail(TFbTransaction& tx, const QString& what, const EVdkException& e);
    void Log(const QString& text) const;
    void LookForServer();
    void Reconnect();
    // The row's columns as the node would write them, and a digest of those
    // last read or written: a node whose columns did not change writes
    // nothing, so that a row another member holds is not needed for it.
    QString MainColumns(TCustomVdkData& node, TFbValues& values) const;
    static TFbValues FolderValues(TCustomVdkFolder& folder);
    void KnowMain(TCustomVdkData& node);
    // The other members learn who holds a row from the attachment's context
    // variables, which the server's monitoring tables show them.
    void Publish(int id, bool held);
    QString HolderOf(int id);

    TStoreLocation fWhere;
    TCustomVdkFile* fFile = nullptr;
    TSQLFilePrompts fPrompts;
    TFbConnection fDb;
    TFbTransaction fTx;     // reads and writes not under a row lock
    TFbTransaction fLockTx; // the row locks of edited nodes and writes of those rows
    TFbTransaction fReader; // reads outside the others: sees what is committed
    bool fOpen = false;
    bool fImporting = false;
    bool fReadingTree = false;
    QSet<int> fLocked;
    int fUID = -1;
    int fDID = -1;
    QList<int> fWIDs;
    QString fPermission;
    TFbValues fPermissionValues;
    QDateTime fLastChanged;
    struct TEmbeddedNames {
        QString Graphic, Document;
        QStringList HTML;
    };
    QHash<int, TEmbeddedNames> fEmbedded;
    // The account the database was last opened with, for reconnecting.
    TFbAccount fAccount;
    QString fProblem;
    bool fLost = false;
    bool fReconnecting = false;
    struct TServerSearch;
    std::shared_ptr<TServerSearch> fSearch;
    // Lives with the store: what was posted to the event loop runs only while it does.
    std::shared_ptr<int> fAlive = std::make_shared<int>(0);
    QHash<int, size_t> fKnownMain, fKnownFolder;
    // Each row's change date as this program last read or wrote it: a row
    // found with another date was changed elsewhere, also by another program
    // of the same user name.
    QHash<int, QDateTime> fStamps;
    // Records the change date a write in tx gave the row.
    void Wrote(TFbTransaction& tx, int id);
    // The rows changed since the last look, with the window a change
    // committed late needs; empty on failure (logged).
    std::optional<TFbRows> ChangedRows(const QString& columns, QDateTime& now);
    // Nodes whose rows another member removed are taken out, unless this
    // program holds or changed them.
    int TakeRemovals();
    // The count and sum of the ids last found in table data.
    QPair<qint64, qint64> fIdPrint;
    QHash<int, QString> fHolders;
    QString fLastWriteError;
};
