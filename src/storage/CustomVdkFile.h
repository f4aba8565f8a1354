// A phrase file: a storage location and the state that goes with it (loading,
// saving, modified, why it is read-only, edit sessions, its cache copy), made
// of parts it owns (the index of its node ids, its password, its backups, its
// merging with the stored copy). It sits beside the root folder of its tree,
// which owns the file: the file goes when its root is freed. Local files load
// and save here completely; the remote kinds plug in their transports.
#pragma once

#include "data/CustomVdkFolder.h"
#include "data/PhraseFileSide.h"
#include "storage/FileBackups.h"
#include "storage/FileIDs.h"
#include "storage/FilePassword.h"
#include "storage/PhraseFileFormat.h"
#include "storage/PhraseFileRoot.h"
#include "storage/FileMerge.h"
#include "storage/PhraseStore.h"
#include "storage/StorageKinds.h"

struct TXMLParseResult;

#include <QHash>
#include <QMap>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class TCustomVdkFile;
class TDetachedTree;
struct TOpenedPhraseArchive;

// Why a phrase file is read-only; 0 = not blocked. The numbers are shown and logged.
using TBlockReason = quint8;
namespace vdkbr {
constexpr TBlockReason NotBlocked = 0, NewerVersion = 1, BadDocument = 2, NoPassword = 3, Unreadable = 4,
                       ServerRefused = 5, ServerRefusedVersion = 6, ServerTooOld = 7, SQLLockFailed = 11,
                       NotLoaded = 12, NetworkOff = 14;
} // namespace vdkbr

// What the library root hears from its files; each event fires only when set.
struct TFileEvents {
    std::function<void(TCustomVdkFile*, bool modified)> OnFileModified;
    std::function<void(TCustomVdkFile*)> OnStartLoad;
    std::function<void(TCustomVdkFile*)> OnEndLoad;
    std::function<void(TCustomVdkFile*)> OnStartSave;
    std::function<void(TCustomVdkFile*)> OnEndSave;
    std::function<void(TCustomVdkFile*)> OnPasswordFailed;
    std::function<void(TCustomVdkFile*)> OnFileStateChange;
    std::function<void(TCustomVdkFile*, bool writable)> OnWriteChanged;
    // The document was not well formed, or the file is damaged and has a
    // backup; the main window reports it and offers the restore. A file
    // without its own handler fires the library root's.
    std::function<void(TCustomVdkFile*, const QString& message)> OnXMLError;
    // The user decides whether the content goes to the old location first.
    std::function<void(TCustomVdkFile*, const QString& oldLocation, const QString& newLocation, bool& shouldSave)>
        OnFileLocationChanged;
    // True when another file of the library already uses the location.
    std::function<bool(TCustomVdkFile*, const QString& location, int kind)> IsDuplicateLocation;
    // A save could not reach the stored copy: the changes are kept on the
    // cache copy as not yet sent (Why: the store's reason), sent once it can.
    std::function<void(TCustomVdkFile*, const QString& why)> OnChangesKept;
    // The stored copy of a remote file could not be read (Why, in the user's
    // words), or can be read again (Why empty); told once per change.
    std::function<void(TCustomVdkFile*, const QString& why)> OnReadProblem;
    // A backup made before a save could not be written (Why, in words); the
    // save goes on. Said where no window opens: saves also run in the background.
    std::function<void(TCustomVdkFile*, const QString& why)> OnBackupFailed;
    // Before and after the stored copy is merged into the loaded one.
    std::function<void(TCustomVdkFile*)> OnStartSync;
    std::function<void(TCustomVdkFile*)> OnEndSync;
};

class TCustomVdkFile : public TPhraseFileSide, public IRootedFile {

public:
    // Makes the file with its root node, which owns it: the file goes when
    // its root is freed.
    TCustomVdkFile(TVdkDataType dataType, TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData,
                   const QString& nDesc, const QString& nOwner);
    ~TCustomVdkFile() override;
    TCustomVdkFile(const TCustomVdkFile&) = delete;
    TCustomVdkFile& operator=(const TCustomVdkFile&) = delete;

    TFileEvents Events;

    // The folder node at the top of the file's tree: the one the library's
    // tree holds and every node of the file has as its ParentFile.
    TPhraseFileRoot* RootFolder() { return fRootNode; }
    const TPhraseFileRoot* RootFolder() const { return fRootNode; }

    int FileVersion() const override { return fFileVersion; }
    bool Loading() const override { return fLoading; }
    bool IsReadOnly() const override;
    int VdkFileType() const override { return fFileType; }
    bool Modified() const override { return fModified; }
    void SetModified(bool value) override;
    bool IsTE() const override;
    // A TextExpander file's top-level keys, written back as they were read.
    QString TEHeader;
    int GetNextID(TCustomVdkData* node) override;
    bool KeepsRows() const override { return RowStore() != nullptr; }
    bool KindKeepsRows() const override { return Kind().KeepsRows; }
    INodeRowListener* RowListener() const override;
    // Block reason 11: the file turns read-only and keeps its tree and its
    // changes, so that nothing unsaved is lost with the connection.
    void BlockAfterStoreError() override;
    void RegisterID(int id, TCustomVdkData* node) override;
    void UnregisterID(int id, TCustomVdkData* node) override;
    void SetLoadedWithErrors(bool value) override { fLoadedWithErrors = value; }
    bool LoadedWithErrors() const override { return fLoadedWithErrors; }
    bool ArchiveOpen() const override { return fZipArch != nullptr; }
    // The store's problem, else that changes wait on this computer.
    QString StateNote() const override;
    void SetReadProblem(const QString& why);
    // An entry that is there but does not read raises EVdkFileError: the
    // phrase that owns it is then counted as not read.
    bool ReadArchiveEntry(const QString& name, QByteArray& bytes) override;
    // Raises EVdkFileError, which fails the save: a picture is never dropped quietly.
    bool WriteArchiveEntry(const QString& name, const QByteArray& bytes) override;

    // The index of the file's node ids.
    TFileIDs& IDs() { return fIDs; }
    const TFileIDs& IDs() const { return fIDs; }
    void SetFileVersion(int value) override;
    // Told through the file questions, as for a file of the newer format.
    void RefuseNewerDocument(int version) override;
    TBlockReason BlockReason() const { return fBlockReason; }
    bool BlockWrite() const { return fBlockReason != vdkbr::NotBlocked; }
    void SetBlockWrite(TBlockReason reason);
    bool FileReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool value);
    bool CanWrite() const { return fCanWrite; }
    void SetCanWrite(bool value);
    bool IsSaving() const { return fSaving; }
    bool Editing() const { return fChangeCount > 0; }
    int ChangeCount() const { return fChangeCount; }
    bool CanCache() const { return fCanCache; }
    void SetCanCache(bool value);
    bool CacheLoaded() const { return fCacheLoaded; }
    void SetCacheLoaded(bool value);
    // A network file with it waits, while it has no connection, for the
    // server search to find its server.
    bool DoUDP() const { return fDoUDP; }
    void SetDoUDP(bool value);
    // True while the file is on the library root's wait list for a server.
    bool WaitsForServer() const;
    // Tells the root whether the file waits now.
    void UpdateWaiting();
    bool LocationChanged() const { return fLocationChanged; }
    void SetLocationChanged(bool value);
    TBlockReason LastFileError() const { return fLastFileError; }
    QString LastEditUser() const { return fLastEditUser; }
    TDateTime LastFileDate() const { return lastFileDate; }
    // A merge takes the stored copy's date and last editor.
    void SetLastFileDate(TDateTime value) { lastFileDate = value; }
    void SetLastEditUser(const QString& value) { fLastEditUser = value; }
    TDateTime LastEditDate() const { return lastEditDate; }
    TDateTime LastSessionDate() const { return lastSessionDate; }
    // The days from which and up to which the file is meant to be used, kept
    // in its header; 0 is none.
    TDateTime StartDate() const { return fStartDate; }
    void SetStartDate(TDateTime value);
    TDateTime ExpireDate() const { return fExpireDate; }
    void SetExpireDate(TDateTime value);
    // Why the last load or save failed, for the user; empty after a success.
    QString LastError() const { return fLastError; }
    // Why the stored copy of a remote file cannot be read now (the user's
    // words: a refused login, nothing there, no phrase file, no answer);
    // empty once it was read or checked again.
    QString ReadProblem() const { return fReadProblem; }
    bool SkipSave = false;
    // The user agreed to save over a file that was loaded with errors.
    bool OverwriteConfirmed = false;
    bool IsLibraryRoot() const;
    // Stores a location as the library root's list gives it, without loading.
    void SetStoredLocalLocation(const QString& value) { KeepKindLocation(vdkft::Local, value); }
    bool IsSpecialFile() const { return fRootNode->DataType() == vdkdt::ExtendedFile; }

    // The facts of the file's storage kind.
    const TStorageKind& Kind() const;
    // A kind nobody registered makes the file a local one.
    void SetVdkFileType(int value);
    QString LocalLocation() const;
    QString StoredLocalLocation() const { return KindLocation(vdkft::Local); }
    // The location the file keeps for a kind: its own for the file's kind;
    // for another, the one it had when it was of that kind (the library's
    // list keeps it, and the file takes it again when it returns to the kind).
    QString KindLocation(int kind) const { return kind == fFileType ? fLocation : fOtherLocations.value(kind); }
    QString ServerHWID() const { return fServerHWID; }
    void SetServerHWID(const QString& value) { fServerHWID = value; }
    // 1 done or nothing to do, 0 refused (LastFileError tells why), 2 used by another file.
    int SetLocation(const QString& newPath, int fileType, bool silent);
    QString GetCurrentFile(bool getCache) const;
    QString GetLocation() const;
    bool HasFile() const { return !GetCurrentFile(true).isEmpty(); }

    virtual bool BeginChanges(bool shouldReloadIfChanged);
    virtual void EndChanges();
    virtual bool AcceptChanges(bool doSync, bool saveExtended);
    virtual void CancelChanges();

    virtual void Load();
    virtual void LoadLocalFile();
    // Loads every kind but the local one through its store; a store that
    // cannot reach its copy leaves the file on its cache copy, blocked.
    virtual void LoadRemoteFile();
    // The store of the file's kind and location, made anew when either changed.
    IPhraseStore& Store() const;
    // The store when it was made for the current kind and location; nullptr otherwise.
    const IPhraseStore* StoreIfMade() const;
    // A store whose transport answers later delivers the stored copy here
    // (the file is loaded from it and its cache copy rewritten); true when it
    // was loaded or the file is being cleared.
    bool DeliverStoreContent(TStoreContent content);
    void LoadCacheFile();
    // While a node's database rows are read into it: its setters neither check
    // rights nor mark anything modified, as during a load. Gives the old state.
    bool ReadingRows(bool value)
    {
        const bool old = fLoading;
        fLoading = value;
        return old;
    }
    // A phrase file whose store keeps its nodes as rows: the store opens the
    // database and reads the tree.
    void LoadRowFile();
    // The rows of a file whose kind keeps its nodes as database rows, else
    // nullptr; asked of the store once, when it is made.
    IRowStore* RowStore() const;
    // The same while its database is open, else nullptr.
    IRowStore* OpenRowStore() const;
    // The connection state of a kind a server shares, when its store is
    // made; nullptr otherwise (looking makes none).
    const IStoreStatus* StoreStatus() const;
    // An SQL file's loader raises this with the block reason the failure sets.
    class EVdkSQLLoadError : public EVdkFileError {
    public:
        EVdkSQLLoadError(QString message, TBlockReason reason) : EVdkFileError(std::move(message)), fReason(reason) {}
        TBlockReason Reason() const { return fReason; }
    private:
        TBlockReason fReason;
    };
    // The fetch of a URL, FTP or cloud file delivers its container here; true
    // when it was loaded (or the file is being cleared). Its cache copy follows.
    bool LoadFromURLStream(const QByteArray& content, bool fileReadOnly);
    void Refresh();
    // The background check of the stored copy, at most one at a time: a copy
    // that another program or computer changed is loaded again (merged when
    // this copy has changes of its own).
    void StartFileCheck();
    void ProceedFileCheck(bool exists, TDateTime date);
    void DoFileCheckError(const QString& message);
    bool FileCheckCompleted() const { return fFileCheckCompleted; }
    // Merging with the stored copy, and the base both last agreed on.
    TFileMerge& Merge() { return fMerge; }
    const TFileMerge& Merge() const { return fMerge; }
    // Reads a store's content into this file, which is no file of the
    // library: a merge's look at the stored copy, never saved. False, with
    // Error, when it could not be read.
    bool ReadAside(TStoreContent& content, bool te, QString& error);
    // A kind whose transport uploads on its own takes the container here
    // (reported as a save) with the base the upload carries; false when it
    // could not be built.
    bool BuildUpload(QByteArray& content, vdkmerge::TMergeBase& sent);
    virtual bool Save();
    bool SaveLocalFile();
    // Saves every kind but the local one through its store.
    virtual bool SaveRemoteFile();
    void SaveCacheFile();
    // Writes the file to another local path, which becomes its location. On
    // failure (LastError tells why) the file keeps its old location and its
    // changes; a path another file of the library uses is refused.
    bool SaveAs(const QString& localPath);
    // Writes the container into Bytes; false (with LastError) on any failure.
    bool BuildZipStream(QByteArray& bytes);
    QString GetCacheFileName() const;
    void DeleteCacheFile();
    // The archive being read or written, for the phrases' own entries; nullptr otherwise.
    TArchive* ZipArch() const { return fZipArch; }
    // Points the phrases' entries at another archive while nodes of this file
    // are copied out or pasted in (nullptr ends it).
    void SetTransferArchive(TArchive* zip) { fZipArch = zip; }

    virtual QString GenFileNode();
    // The file's description inside the library root's list of files.
    virtual QString GenListElement(bool IncludePermissions);
    // An element of the file's own: its header, or its description in the
    // library root's list. False leaves the element to the root folder.
    virtual bool ReadFileElement(const QString& TagName, const QString& TagText);
    // Whether the file may be closed (or moved): never the library root.
    bool CheckCanDelete() const;

    TFilePassword& Password() { return fPassword; }
    const TFilePassword& Password() const { return fPassword; }

    TFileBackups& Backups() { return fBackups; }
    const TFileBackups& Backups() const { return fBackups; }

    void LogMessage(const QString& message, int errNum) const;
    // The file's errors and retry questions, through the file-question seam.
    void ShowError(const QString& text, bool systemModal = true) const;
    bool RetryOrCancel(const QString& text) const;
    // A backup before a save failed: logged, and said without a window.
    void BackupFailed(const QString& text) const;

protected:
    void SetLoading(bool value) override;
    // A load or save report: a file without its own handler reports through the library root's.
    void Report(std::function<void(TCustomVdkFile*)> TFileEvents::*event);
    // The file's own handler of an event, else the library root's.
    template <typename F>
    const F& Handler(F TFileEvents::*event) const
    {
        const TCustomVdkFile* root = RootFile();
        return Events.*event || !root ? Events.*event : root->Events.*event;
    }
    // The library root as a phrase file; nullptr when the root is not one.
    const TCustomVdkFile* RootFile() const;
    // The library root hears here that one of its files (or itself) finished loading.
    virtual void FileLoadEnded(TCustomVdkFile* file) { (void)file; }
    // The library root keeps the list of files that wait for a server.
    virtual void FileWaitingChanged(TCustomVdkFile* file, bool waiting)
    {
        (void)file;
        (void)waiting;
    }
    // Runs one load of content: errors become block reasons and messages.
    // Returns false when the load failed.
    bool RunLoadFrame(const std::function<void()>& content, bool fromCache);
    void ReadContainerBytes(const QByteArray& bytes);
    void ReadOpenedArchive(TOpenedPhraseArchive opened);
    void ParseDocument(const QByteArray& document);
    void ParseDocumentText(QStringView text);
    // A tree the read-ahead built from the document: the file reads its own
    // elements and takes the nodes over.
    void JoinDetachedTree(TDetachedTree& tree);
    void ReportParse(const TXMLParseResult& result);
    bool WriteContainer(TArchive& zip);
    QByteArray MainEntryBytes();
    virtual bool SaveContainerTo(const QString& path);
    // For a file kind with a root node of its own, made by the derived class
    // (which must not touch the file before it is built); that root owns the
    // file as well.
    TCustomVdkFile(TPhraseFileRoot* root, TCustomVdkData* pFile);

    bool fLoading = false;
    bool fRealLoading = false;
    bool fSaving = false;
    bool fModified = false;
    // The location: its kind, and the location text as the kind keeps it.
    int fFileType = 0;
    QString fLocation;
    // Sets a kind's location (the file's own, or another kind's it keeps).
    void KeepKindLocation(int kind, const QString& location);
    // The file turns to another kind, taking the location it kept for it.
    void TakeKind(int kind);
    QString fLastConnectedServer, fServerHWID;
    TDateTime lastFileDate = 0;
    TDateTime lastEditDate = 0;
    TDateTime lastSessionDate = 0;

private:
    // The root node's calls.
    void PrepareDestroy() override;
    void TakeModifiedMark(bool modified) override { fModified = modified; }
    void AskSaveBeforeRemoval() override;
    void Init(TCustomVdkData* pFile);
    TVdkRootServices* Services() const { return fRootNode->Root(); }
    TPhraseFileRoot* fRootNode;
    void ReadStoreContent(TStoreContent& content);
    bool SaveRowFile();

    // The locations of the other kinds the file had.
    QMap<int, QString> fOtherLocations;
    mutable std::unique_ptr<IPhraseStore> fStore;
    mutable IRowStore* fRows = nullptr;
    mutable TStoreLocation fStoreKey;
    bool fFileCheckCompleted = true;
    bool fFileCheckAgain = false;
    // Lives as long as the file: a check's late answer finds out whether the file is still there.
    std::shared_ptr<int> fAliveToken = std::make_shared<int>(0);
    TArchive* fZipArch = nullptr;
    TDateTime fStartDate = 0;
    TDateTime fExpireDate = 0;
    int fChangeCount = 0;
    bool fReadOnly = false;
    int fFileVersion = vdkpf::FormatVersion;
    TBlockReason fBlockReason = vdkbr::NotBlocked;
    bool fCanWrite = true;
    bool fCanCache = true;
    bool fCacheLoaded = false;
    TBlockReason fLastFileError = vdkbr::NotBlocked;
    bool fLocationChanged = true;
    bool fDoUDP = true;
    QString fLastEditUser;
    bool fLoadedWithErrors = false;
    QString fLastError;
    QString fReadProblem;
    TFileIDs fIDs;
    TFileBackups fBackups{*this};
    TFilePassword fPassword{*this};
    TFileMerge fMerge{*this};
};

namespace vdk {
// The phrase file whose tree holds the node (for a file's root node, that
// file; for the library's root, the library); nullptr for a node of no file.
TCustomVdkFile* FileOf(TCustomVdkData* node);
const TCustomVdkFile* FileOf(const TCustomVdkData* node);
// The phrase file whose root node this is; nullptr for any other node.
TCustomVdkFile* FileAt(TCustomVdkData* node);
const TCustomVdkFile* FileAt(const TCustomVdkData* node);
// The same for one kind of phrase file; nullptr for a file of another kind.
template <class F> F* FileAt(TCustomVdkData* node) { return dynamic_cast<F*>(FileAt(node)); }
template <class F> const F* FileAt(const TCustomVdkData* node) { return dynamic_cast<const F*>(FileAt(node)); }
} // namespace vdk
