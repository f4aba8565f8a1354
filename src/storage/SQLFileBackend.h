// What a phrase file of the SQL kind asks of its database. The SQL layer
// (storage/sql) implements it and the program hands its maker to
// SetSQLFileBackendMaker at start; without one, SQL files stay unloaded.
#pragma once

#include "core/DateTime.h"

#include <QString>

#include <functional>
#include <memory>

class TCustomVdkData;
class TCustomVdkFile;
class TNodeSQLStore;

class TSQLFileBackend {
public:
    virtual ~TSQLFileBackend() = default;

    // Opens the database at the file's location and reads the file's tree
    // into it. False when it could not: the file is then blocked, with the
    // reason and its message set by the backend.
    virtual bool Load() = 0;
    // The node routines while the connection is open, else nullptr.
    virtual TNodeSQLStore* Store() = 0;
    // A new row for the node (its id), -1 when the database refused.
    virtual int InsertRow(TCustomVdkData& node) = 0;
    // Another user changed the database since the file last looked.
    virtual bool CheckNeedUpdate() = 0;
    // The file has seen the database as it is now.
    virtual void MarkSeen() = 0;
    // Writes the file's own row; false (with the message) when that failed.
    virtual bool SaveFileRow(QString& message) = 0;
    // An edit session ends: what it wrote and the row locks it held are committed.
    virtual void EndSession() = 0;
    // Many nodes written as one transaction.
    virtual void StartImport() = 0;
    virtual bool StopImport(QString& message) = 0;
    // The server's own backup and restore of the whole database.
    virtual bool Backup(const QString& backupPath, QString& message) = 0;
    virtual bool Restore(const QString& backupPath, QString& message) = 0;
    // The connection is closed; every lock is given back.
    virtual void Close() = 0;
};

using TSQLFileBackendMaker = std::function<std::unique_ptr<TSQLFileBackend>(TCustomVdkFile& file)>;
void SetSQLFileBackendMaker(TSQLFileBackendMaker maker);
std::unique_ptr<TSQLFileBackend> MakeSQLFileBackend(TCustomVdkFile& file);
