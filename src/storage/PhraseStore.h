// Where a phrase file's container lives and how it gets there and back. Each
// storage kind (local, phrase server, SQL, URL, FTP, cloud, TextExpander) is a
// class of its own behind this one interface; the phrase file holds one, made
// by MakePhraseStore from its kind and location, and never switches over kinds
// to load, save, check or lock.
#pragma once

#include "core/DateTime.h"
#include "core/Exception.h"
#include "storage/PhraseFileFormat.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TArchive;
class TCustomVdkData;
class TCustomVdkFile;
class INodeRowListener;

// A save refused because the stored copy is no longer the version the file
// last read: the file merges the newer one in and saves again.
VDK_DECLARE_EXCEPTION(EVdkStoreConflict, EVdkFileError)

// Why a stored copy could not be read, in words the user is told.
enum class TStoreFailure : quint8 { LoginRefused, NotFound, NotPhraseFile, NoAnswer };
// The sentence that says so about Location (never with login data).
QString StoreFailureText(TStoreFailure why, const QString& location);

// What a store hands back from a load.
struct TStoreContent {
    enum class TState : quint8 {
        Loaded,  // Bytes (or Opened) hold the stored copy
        Missing, // nothing is stored there yet: an empty phrase file
        Pending, // the transport delivers later, through the phrase file
                 // (TCustomVdkFile::DeliverStoreContent)
        Rows,    // a kind keeping the nodes as rows read the tree into the
                 // phrase file itself
    };
    TState State = TState::Missing;
    QByteArray Bytes;                           // the container, or a bare document
    std::optional<TOpenedPhraseArchive> Opened; // set when the store opened the archive itself
    TDateTime Stamp = 0;                        // the stored copy's change stamp (UTC)
    bool ReadOnly = false;                      // this user may not write the stored copy
};

// The stored copy as a cheap check sees it, without its content.
struct TStoreCheck {
    bool Exists = false;
    TDateTime Stamp = 0;
};

enum class TStoreLock : quint8 {
    NotNeeded, // the kind has no edit lock
    Locked,    // ours until Unlock
    Busy,      // another user holds it; the message names them when known
    Failed,    // anything else; the message says what
    Offline,   // the stored copy cannot be reached now: edits stay on the
               // cache copy and are merged with it when it can
};

// Where the store finds its copy: the file's kind and its location as the file
// keeps it (with login data, environment variables not yet expanded).
struct TStoreLocation {
    int Kind = 0;
    QString Location;
};

// The rows of a kind that keeps the file's nodes as rows of a shared database
// (the SQL kind): its Load reads the tree into the owner (State Rows), the
// nodes write their own rows as they change through the node store, and the
// file asks the rest here. Only that kind implements it.
class IRowStore {
public:
    virtual ~IRowStore() = default;

    // The database while it is open, else nullptr.
    virtual INodeRowListener* NodeStore() const = 0;
    // A new row for the node: its id, -1 when the database refused.
    virtual int InsertRow(TCustomVdkData& node) = 0;
    // Another user changed the rows since the file last looked (MarkSeen).
    virtual bool ChangedByOthers() = 0;
    virtual void MarkSeen() = 0;
    // Writes the file's own row; false, with the message, when that failed.
    virtual bool SaveFileRow(QString& message) = 0;
    // Many nodes written as one transaction.
    virtual void StartImport() = 0;
    virtual bool StopImport(QString& message) = 0;
    // The database server's own backup and restore of the whole database; a
    // restore that succeeded reloads the owner's tree from it.
    virtual bool Backup(const QString& backupPath, QString& message) = 0;
    virtual bool Restore(const QString& backupPath, QString& message) = 0;
    // The others connected to the database, as the server shows them to this
    // account (a member's name and computer where known).
    virtual QStringList OtherMembers() = 0;
    // What the others wrote since the file last looked is read into the tree
    // (new rows and changed rows this program does not hold or change); the
    // number of nodes that changed. A file being saved or read, or a tree an
    // import or a merge is building, is left alone: its nodes are in use.
    virtual int TakeOthersChanges() = 0;
};

// The state of a kind whose stored copy a server shares among its users:
// the program asks it to show the connection and who edits.
class IStoreStatus {
public:
    virtual ~IStoreStatus() = default;

    virtual bool Connected() const = 0;
    // Trying the server: from the start of a connection until it is made or has failed.
    virtual bool Connecting() const = 0;
    // Connected, and the server's content arrived: the file may be saved.
    virtual bool FullyConnected() const = 0;
    // Another user edits; BusyUser names them when known.
    virtual bool Busy() const = 0;
    virtual QString BusyUser() const = 0;
    // The server refused the last upload: it goes again when the server allows.
    virtual bool UploadWaiting() const = 0;
};

class IPhraseStore {
public:
    virtual ~IPhraseStore() = default;

    virtual int Kind() const = 0;
    // The location as the log and the user may see it: never with login data.
    virtual QString Describe() const = 0;
    // The stored copy is a file on this computer, read and written in place
    // (kept as it is when it cannot be, backed up and restored as a file);
    // every other kind works through a cache copy.
    virtual bool OnThisComputer() const = 0;

    // Reads the stored copy. Raises EVdkFileError (or one of its kinds) when
    // it is there but cannot be read or fetched.
    virtual TStoreContent Load() = 0;
    // Writes the finished container over the stored copy and gives the new
    // stamp. The stored copy stays as it was when anything fails: raises
    // EVdkFileError saying why, EVdkStoreConflict when the kind found another
    // version stored than the one last read.
    virtual TDateTime Save(TArchive& zip) = 0;
    // The user may write the stored copy (or create it, when it is missing).
    virtual bool CanSave() const = 0;
    // The stored copy's stamp now, cheaply (no content); a kind that cannot
    // tell reports it missing.
    virtual TStoreCheck Check() = 0;
    // The kind tells by itself when the stored copy changed (a server that
    // pushes, a database that is asked at each edit): no background check
    // of the stored copy is needed.
    virtual bool ReportsChanges() const = 0;

    // The edit lock of kinds that share one copy with other users; NotNeeded
    // for the others. Unlock ends an edit session.
    virtual TStoreLock Lock(QString& message) = 0;
    virtual void Unlock() = 0;
    // The file's changes-not-yet-saved mark was set or cleared: a kind whose
    // lock tells the other users who edits holds it while there are changes,
    // not while an editor only shows the file.
    virtual void ChangesMarked(bool modified) = 0;
    // A kind whose every save is checked against the stored copy's version it
    // was based on: a save needs no edit lock, and it is confirmed later (the
    // file keeps its changes as not yet sent until then).
    virtual bool ChecksEachSave() const = 0;
    // Why the stored copy cannot be reached now, for the user; empty when it can.
    virtual QString Problem() const = 0;

    // The stored copy may change behind this program's back and is merged
    // before a save over it (MergeSource): a synchronising save runs even
    // when nothing changed here.
    virtual bool MergesOnSave() const = 0;
    // The stored copy as it is now, when it changed since Known and the loaded
    // tree must be merged with it before saving over it (the file's cache copy
    // is the last copy both sides agreed on). None when there is nothing to
    // merge: unchanged, unreadable, or a kind that keeps one copy for all.
    virtual std::optional<TStoreContent> MergeSource(TDateTime known) = 0;

    // The rows of a kind that keeps the nodes as database rows, else nullptr;
    // the file asks once, when the store is made.
    virtual IRowStore* Rows() = 0;
    // The connection state of a kind a server shares, else nullptr.
    virtual const IStoreStatus* StoreStatus() const = 0;

    // The phrase file that holds the store, told once after it is made: a
    // kind whose transport answers on its own (a server pushing changes)
    // delivers to it.
    virtual void SetOwner(TCustomVdkFile* file) = 0;
};

// The kinds whose stored copy is one file that nobody locks for editing (a
// local file, a web address, FTP, the cloud): the last save wins, merged
// first where the kind merges; they keep no rows, push nothing and never
// answer on their own.
class TPlainPhraseStore : public IPhraseStore {
public:
    bool ReportsChanges() const final { return false; }
    TStoreLock Lock(QString&) final { return TStoreLock::NotNeeded; }
    void Unlock() final {}
    void ChangesMarked(bool) final {}
    bool ChecksEachSave() const final { return false; }
    QString Problem() const final { return {}; }
    IRowStore* Rows() final { return nullptr; }
    const IStoreStatus* StoreStatus() const final { return nullptr; }
    void SetOwner(TCustomVdkFile*) final {}
};

using TPhraseStoreMaker = std::function<std::unique_ptr<IPhraseStore>(const TStoreLocation&)>;

// Lets the transport of a storage kind plug in: MakePhraseStore uses the
// maker registered for the kind (the last one wins; see StorageKinds.h for
// the kind's other facts). The local kind is built in.
void RegisterPhraseStore(int kind, TPhraseStoreMaker maker);
// The store of a location. A kind nobody registered gets a store that refuses
// every load and save, saying the kind is not available.
std::unique_ptr<IPhraseStore> MakePhraseStore(const TStoreLocation& location);
