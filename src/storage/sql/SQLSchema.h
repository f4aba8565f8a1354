// The shared phrase database: its tables, their creation and upgrade, and the
// row routines every client uses the same way (other clients read and write
// the same rows, so names, types and values stay as they are).
#pragma once

#include "storage/sql/FbClient.h"

#include <QHash>
#include <QStringList>

namespace vdksql {

// The schema version this program writes and requires.
constexpr int SchemaVersion = 9000121;
// Databases below it lack "lastmoduser" and its foreign key.
constexpr int LastModUserVersion = 9000121;
constexpr int PageSize = 4096;

// Creates every table, index, key, generator, the trigger and the grants,
// one group per transaction, then the options row and the file's own row
// (id 1, kind 2, owner the user, storage kind 4).
void CreateSchema(TFbConnection& db, const QString& userName);

// Lets every account use the generators of a database made before they were
// shared, when the account connected is theirs (only it may grant).
void ShareGenerators(TFbConnection& db);

// The stored version (the required one when the options row is missing).
int StoredVersion(TFbConnection& db);
// Raises an older database to the required version.
void UpgradeSchema(TFbConnection& db, int from);

// A new row of table data and its kind row (and for files and folders the
// rights row that lets everybody write), committed in the transaction given.
// Pid, owner: negative means NULL. Returns the new id.
int InsertDataRow(TFbTransaction& tx, const QString& desc, int owner, int pid, int pos, int dataType);

// The id of a user, workgroup or domain name, added when missing; -1 for an
// empty name.
enum class TRightsKind { User = 0, Workgroup = 1, Domain = 2 };
int NameID(TFbTransaction& tx, TRightsKind kind, const QString& name);
// Sets or removes the rights of a name on a node.
void SetRightsRow(TFbTransaction& tx, TRightsKind kind, int nameId, int nodeId, int rights);

// The kinds of rows of table embfiles.
enum class TEmbeddedKind { Picture = 0, Document = 1, HTMLImage = 2 };
// Stores a file of a node under its name: a new row, or, with update, new bytes
// for the row there. Returns the row's fid.
int StoreEmbeddedFile(TFbTransaction& tx, int nodeId, TEmbeddedKind kind, const QString& fileName,
                      const QByteArray& bytes, bool update);

// Removes the row of a name on a node only while it still has that rights value.
void DeleteRightsRow(TFbTransaction& tx, TRightsKind kind, int nameId, int nodeId, int rights);

// What the database says about the rights of one folder or file: the owner's
// name and, per kind (user, workgroup, domain), the names that may read and
// those that may write. A write row makes a reader too.
struct TStoredRights {
    QString Owner;
    QStringList Read[3];
    QStringList Write[3];
};
// The rights of one node, or of every folder and file for nodeId < 0.
QHash<int, TStoredRights> ReadRights(TFbTransaction& tx, int nodeId);

// The kind table of a node's data type code; empty when it has none.
QString KindTable(int dataType);

} // namespace vdksql
