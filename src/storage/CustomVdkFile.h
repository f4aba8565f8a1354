// A phrase file: a storage location and the state that goes with it (loading,
// saving, modified, why it is read-only, the ids of its nodes, edit sessions,
// its password and its cache copy), beside the root folder of its tree, which
// owns it. Local files load and save here completely; the remote kinds plug in
// their transports.
#pragma once

#include "data/CustomVdkFolder.h"
#include "data/PhraseFileSide.h"
#include "storage/Backups.h"
#include "storage/FilePassword.h"
#include "storage/PhraseFileFormat.h"
#include "storage/PhraseFileRoot.h"
#include "storage/PhraseMerge.h"
#include "storage/PhraseStore.h"

struct TXMLParseResult;

#include <QHash>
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
    // Before and after the stored copy is merged into the loaded one.
    std::function<void(TCustomVdkFile*)> OnStartSync;
    std::function<void(TCustomVdkFile*)> OnEndSync;
};

class TCustomVdkFile : public TPhraseFileSide {
    // The server kind applies its connection's statuses to the file's state.
    friend class TNetworkPhraseStore;
    // The root node speaks for the file in the tree.
    friend class TPhraseFileRoot;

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
    bool KindKeepsRows() const override { return VdkFileType() == vdkft::SQL; }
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

    int NextID() const { return fNextID; }
    TCustomVdkData* FindByID(int id) const
    {
        return id >= 0 && size_t(id) < fIDSlots.size() ? fIDSlots[size_t(id)] : fIDs.value(id, nullptr);
    }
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
    bool LocationChanged() const { return fLocationChanged; }
    void SetLocationChanged(bool value);
    TBlockReason LastFileError() const { return fLastFileError; }
    QString LastEditUser() const { return fLastEditUser; }
    // Items a merge kept in both versions, since both sides changed them, and
    // who changed the other: told in the status line until the editor opens.
    QStringList BothKept() const { return fBothKept; }
    QString BothKeptBy() const { return fBothKeptBy; }
    // The editor opened: the user has the items in front of them.
    void BothKeptSeen() { fBothKept.clear(); }
    TDateTime LastFileDate() const { return lastFileDate; }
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
    void SetStoredLocalLocation(const QString& value) { fLocalLocation = value; }
    bool IsSpecialFile() const { return fRootNode->DataType() == vdkdt::ExtendedFile; }

    void SetVdkFileType(int value);
    QString LocalLocation() const;
    QString StoredLocalLocation() const { return fLocalLocation; }
    QString ServerLocation() const { return fServerLocation; }
    QString URLLocation() const { return fURLLocation; }
    QString FTPLocation() const { return fFTPLocation; }
    QString SQLLocation() const { return fSQLLocation; }
    QString DropBoxLocation() const { return fDropBoxLocation; }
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
    // Reads the stored copy aside and merges it into the tree, keeps this copy
    // or takes the stored one, as the merge choice of the settings says or,
    // when it says ask, as the user answers.
    vdkmerge::TMergeOutcome MergeWithStored(TStoreContent stored);
    // Changes that only the cache copy holds: the stored copy could not be
    // reached when they were saved. They are merged and written once it can.
    bool Unsynced() const { return fUnsynced; }
    // The copy this side and the stored copy last agreed on.
    const vdkmerge::TMergeBase& SyncBase() const { return fSyncBase; }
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

    QString EncryptedPassword() const { return fPwd; }
    QString Password() const { return vdk::DecryptFilePassword(fPwd); }
    bool CheckPwdOnStart() const { return fPwdOnStart; }
    bool CheckPwdOnOpen() const { return fPwdOnOpen; }
    TDateTime PasswordDate() const { return fPwdDate; }
    virtual bool PassEnabled() const { return !fPwd.isEmpty() && (fPwdOnStart || fPwdOnOpen); }
    TPasswordAskModes AskModes;
    bool ProcPWDRead(const QString& prompt, bool canReset);
    // Takes the password read with the content and asks for it when the load
    // must; raises EVdkPassError when the user does not give it. Also for the
    // database files, whose password comes from their row.
    void CheckLoadPassword(const TPasswordEntry& entry);
    bool DoCheckPassWord(const QString& stored, const QString& prompt, const QString& desc, bool canReset,
                         bool& doReset);
    bool ProcWPDWrite(const QString& password, bool onStart, bool onOpen);

    TBackupName GetBackupName(bool useOldLocation) const;
    QString GetBackupPath() const { return GetBackupName(false).Folder; }
    void MakeBackup();
    // Keeps the file as it is now as one more backup; false when that failed
    // and the user gave up (nothing may then be restored over it).
    bool BackupBeforeRestore();
    std::vector<TBackupFile> ListBackups() const;
    // False when the backup could not be restored (the user was told).
    bool RestoreBackupFile(const QString& fileName);

    void LogMessage(const QString& message, int errNum) const;

protected:
    void SetLoading(bool value);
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
    // Tells the root whether the file waits now.
    void UpdateWaiting();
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
    void ShowError(const QString& text, bool systemModal = true) const;
    bool RetryOrCancel(const QString& text) const;
    // Before the root frees the tree: the file leaves the wait list and its
    // pending changes are saved.
    void PrepareDestroy();
    virtual bool SaveContainerTo(const QString& path);
    // For a file kind with a root node of its own, made by the derived class
    // (which must not touch the file before it is built).
    TCustomVdkFile(TPhraseFileRoot* root, TCustomVdkData* pFile);

    bool fLoading = false;
    bool fRealLoading = false;
    bool fSaving = false;
    bool fModified = false;
    int fFileType = 0;
    QString fLocalLocation, fServerLocation, fURLLocation, fFTPLocation, fSQLLocation, fDropBoxLocation;
    QString fLastConnectedServer, fServerHWID;
    TDateTime lastFileDate = 0;
    TDateTime lastEditDate = 0;
    TDateTime lastSessionDate = 0;

private:
    void Init(TCustomVdkData* pFile);
    TVdkRootServices* Services() const { return fRootNode->Root(); }
    TPhraseFileRoot* fRootNode;
    void ReadStoreContent(TStoreContent& content);
    vdkmerge::TKeyKind MergeKeyKind() const { return IsTE() ? vdkmerge::TKeyKind::UUID : vdkmerge::TKeyKind::ID; }
    // The tree as it is now becomes the base of the next merge.
    void TakeSyncBase();
    void SetUnsynced(bool value);
    // Kept beside the cache copy, so that changes made offline still merge
    // correctly after the program restarted.
    QString SyncBaseFileName() const;
    void WriteSyncBase() const;
    void ReadSyncBase();
    // Before a save writes over the stored copy: brings in what changed there
    // (StoredChanged: the store refused the last save for a newer version).
    // False when the choice was to take the stored copy (nothing is left to save).
    bool MergeBeforeSave(bool storedChanged = false);
    // After changes were merged into content that arrived: they go to the store.
    void ScheduleSyncSave();
    // Takes the stored copy's password when this copy did not change its own
    // since it was last in step, asking the user first; 0 nothing to do, 1 the
    // other password taken, 2 its removal taken, 4 the user kept this copy's.
    int ReconcilePasswords(const TCustomVdkFile& stored);
    void TellPasswordMerge(int outcome) const;
    bool SaveRowFile();

    vdkmerge::TMergeBase fSyncBase;
    // The password date when this copy was last in step with the stored one; -1 not known.
    TDateTime fSyncPwdDate = -1;
    bool fUnsynced = false;
    // The merge question is on screen: its event loop must not start a
    // second merge or a save of this file before the user answered.
    bool fMergeAsking = false;
    mutable std::unique_ptr<IPhraseStore> fStore;
    mutable IRowStore* fRows = nullptr;
    mutable TStoreLocation fStoreKey;
    bool fFileCheckCompleted = true;
    bool fFileCheckAgain = false;
    // Lives as long as the file: a check's late answer finds out whether the file is still there.
    std::shared_ptr<int> fAliveToken = std::make_shared<int>(0);
    TArchive* fZipArch = nullptr;
    int fNextID = 2;
    QString fPwd;
    bool fPwdOnStart = false;
    bool fPwdOnOpen = false;
    TDateTime fPwdDate = 0;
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
    QStringList fBothKept;
    QString fBothKeptBy;
    bool fLoadedWithErrors = false;
    QString fLastError;
    QString fReadProblem;
    // The id index. A file's ids run mostly from 1 to its node count: those
    // sit in a table indexed by id (filled at load in one sweep, without
    // hashing); ids far beyond the count, which a file may hold, go to the
    // hash, so that no stored id can make the table large. An id is in one of
    // the two, never both.
    void GrowIDSlots(size_t size);
    std::vector<TCustomVdkData*> fIDSlots;
    QHash<int, TCustomVdkData*> fIDs;
    qsizetype fIDsRegistered = 0;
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
