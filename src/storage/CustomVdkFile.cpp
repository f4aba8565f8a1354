#include "storage/CustomVdkFile.h"

#include "core/Accounts.h"
#include "core/AtomicSave.h"
#include "core/Environment.h"
#include "core/Exception.h"
#include "core/ProgramFolders.h"
#include "core/FileHelpers.h"
#include "core/FloatText.h"
#include "core/InternetHelpers.h"
#include "core/Logger.h"
#include "core/PathHelpers.h"
#include "core/PhraseXMLReader.h"
#include "core/PhraseXMLWriter.h"
#include "core/TextHelpers.h"
#include "core/TextFormat.h"
#include "core/Translator.h"
#include "core/Versions.h"
#include "data/DataFactory.h"
#include "data/DataSettings.h"
#include "data/DetachedTree.h"
#include "data/NodeReader.h"
#include "data/RootServices.h"
#include "data/VdkLibrary.h"
#include "data/InflateBudget.h"
#include "data/VdkPhrase.h"
#include "storage/ExtendedFile.h"
#include "storage/FileQuestions.h"
#include "storage/FileServices.h"
#include "storage/LoginSecrets.h"
#include "storage/LocalPhraseStore.h"
#include "storage/NetworkPhraseStore.h"
#include "storage/PhraseFilePreread.h"
#include "storage/RemoteStores.h"
#include "storage/TextExpanderStore.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace {

QString Text(int n) { return Translator().TranslateStr(n); }

QString BoolWord(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

using vdkstorage::LoggableLocation;

} // namespace

TCustomVdkFile::TCustomVdkFile(TVdkDataType dataType, TCustomVdkData* pMain, TCustomVdkData* pFile,
                               TCustomVdkFolder* pData, const QString& nDesc, const QString& nOwner)
    : fRootNode(new TPhraseFileRoot(*this, dataType, pMain, pData, nDesc, nOwner))
{
    Init(pFile);
}

TCustomVdkFile::TCustomVdkFile(TPhraseFileRoot* root, TCustomVdkData* pFile) : fRootNode(root)
{
    Init(pFile);
}

void TCustomVdkFile::Init(TCustomVdkData* pFile)
{
    fRootNode->SetID(1);
    fModified = false;
    fRootNode->DataModified = false;
    if (auto* source = vdk::FileAt(pFile); source && source != this) {
        fChangeCount = source->fChangeCount;
        fPassword.AskModes.AskForPassword = source->fPassword.AskModes.AskForPassword;
        fPassword.AskModes.AskIfOnStart = source->fPassword.AskModes.AskIfOnStart;
    }
}

TCustomVdkFile::~TCustomVdkFile() = default;

void TCustomVdkFile::PrepareDestroy()
{
    if (auto* root = vdk::FileAt(fRootNode->ParentMainFile()); root && root != this)
        root->FileWaitingChanged(this, false);
    // Pending changes are saved before the file goes; a failure is logged
    // and the changes stay on the cache copy, since this runs while the tree
    // is freed, where nothing may throw.
    try {
        if (fModified && !fLoading)
            AcceptChanges(false, true);
        while (fChangeCount > 0)
            EndChanges();
    } catch (const std::exception& e) {
        fChangeCount = 0;
        LogMessage(QStringLiteral("Closing: the changes could not be saved: ") + QString::fromUtf8(e.what()), 39);
    }
}

void TCustomVdkFile::AskSaveBeforeRemoval()
{
    const auto& locationChanged = Handler(&TFileEvents::OnFileLocationChanged);
    if (!GetLocation().isEmpty() && !IsSpecialFile() && locationChanged) {
        bool shouldSave = true;
        locationChanged(this, GetLocation(), QString(), shouldSave);
        SkipSave = !shouldSave;
    }
}

void TCustomVdkFile::SetReadProblem(const QString& why)
{
    if (why == fReadProblem)
        return;
    fReadProblem = why;
    fRootNode->RepaintNode();
    if (const auto& told = Handler(&TFileEvents::OnReadProblem))
        told(this, why);
}

QString TCustomVdkFile::StateNote() const
{
    // Why the stored copy is out of reach comes first, with what waits here for it.
    if (!fReadProblem.isEmpty())
        return fMerge.Unsynced() ? fReadProblem + u' ' + FormatS(Text(5881), {Text(5882)}) : fReadProblem;
    const IPhraseStore* store = StoreIfMade();
    const QString problem = store ? store->Problem() : QString();
    if (!problem.isEmpty() || !fMerge.Unsynced() || !store || store->ChecksEachSave())
        return problem;
    return FormatS(Text(5881), {fLastError.isEmpty() ? Text(5882) : fLastError});
}

bool TCustomVdkFile::IsReadOnly() const
{
    return fReadOnly || !fCanWrite || BlockWrite() || vdkstorage::FileServices().NoEdit();
}

void TCustomVdkFile::SetModified(bool value)
{
    // Also an SQL file keeps its mark: without the database code nothing writes its changes.
    if (value && (fLoading || IsReadOnly()))
        return;
    if (value == fModified)
        return;
    fModified = value;
    // Only a store already made hears it: a mark alone makes none.
    if (!IsLibraryRoot() && !IsSpecialFile() && StoreIfMade())
        Store().ChangesMarked(value);
    if (const auto& modified = Handler(&TFileEvents::OnFileModified))
        modified(this, value);
}

bool TCustomVdkFile::IsTE() const
{
    return fFileType == vdkft::Local && LocalLocation().endsWith(QLatin1String(".textexpander"));
}

int TCustomVdkFile::GetNextID(TCustomVdkData* node)
{
    // A node of a database file gets its id from the row the database adds.
    if (IRowStore* rows = node ? OpenRowStore() : nullptr)
        return rows->InsertRow(*node);
    return fIDs.NextFree();
}

void TCustomVdkFile::RegisterID(int id, TCustomVdkData* node)
{
    fIDs.Register(id, node);
}

void TCustomVdkFile::UnregisterID(int id, TCustomVdkData* node)
{
    fIDs.Unregister(id, node);
}

bool TCustomVdkFile::ReadArchiveEntry(const QString& name, QByteArray& bytes)
{
    if (!fZipArch)
        return false;
    for (const QByteArray& form : EntryNameForms(name)) {
        if (!fZipArch->Contains(form))
            continue;
        try {
            bytes = fZipArch->Read(form);
        } catch (const EVdkArchiveError& e) {
            throw EVdkFileError(e.Message());
        }
        return true;
    }
    return false;
}

bool TCustomVdkFile::WriteArchiveEntry(const QString& name, const QByteArray& bytes)
{
    if (!fZipArch)
        return false;
    try {
        fZipArch->Add(EntryNameForms(name).first(), bytes);
    } catch (const EVdkArchiveError& e) {
        throw EVdkFileError(e.Message());
    }
    return true;
}

void TCustomVdkFile::SetFileVersion(int value)
{
    if (!fLoading)
        fFileVersion = value;
}

void TCustomVdkFile::RefuseNewerDocument(int version)
{
    vdkstorage::FileQuestions().Tell(TFileNotice::Information, FormatS(Text(975), {vdk::VersionToStr(version)}),
                                     Text(823));
}

void TCustomVdkFile::SetBlockWrite(TBlockReason reason)
{
    if (reason == fBlockReason)
        return;
    const bool wasReadOnly = IsReadOnly();
    // A database file that lost its connection keeps its tree: the node whose
    // write failed is still being worked on, and its unsaved change must not go.
    fBlockReason = reason;
    if (wasReadOnly != IsReadOnly() && Events.OnFileStateChange)
        Events.OnFileStateChange(this);
    if (Events.OnWriteChanged)
        Events.OnWriteChanged(this, !IsReadOnly());
}

void TCustomVdkFile::SetReadOnly(bool value)
{
    if (value == fReadOnly)
        return;
    fReadOnly = value;
    fRootNode->SetShowInsertMenu(!IsReadOnly());
    if (Events.OnWriteChanged)
        Events.OnWriteChanged(this, !IsReadOnly());
}

void TCustomVdkFile::SetCanWrite(bool value)
{
    if (value == fCanWrite)
        return;
    const bool wasReadOnly = IsReadOnly();
    fCanWrite = value;
    if (wasReadOnly != IsReadOnly() && Events.OnFileStateChange)
        Events.OnFileStateChange(this);
    if (Events.OnWriteChanged)
        Events.OnWriteChanged(this, !IsReadOnly());
}

void TCustomVdkFile::SetCanCache(bool value)
{
    if (value == fCanCache)
        return;
    fCanCache = value;
    fRootNode->DoModified();
}

void TCustomVdkFile::SetStartDate(TDateTime value)
{
    if (value == fStartDate)
        return;
    fStartDate = value;
    fRootNode->DoModified();
}

void TCustomVdkFile::SetExpireDate(TDateTime value)
{
    if (value == fExpireDate)
        return;
    fExpireDate = value;
    fRootNode->DoModified();
}

void TCustomVdkFile::SetCacheLoaded(bool value)
{
    if (value == fCacheLoaded)
        return;
    fCacheLoaded = value;
    fRootNode->RepaintNode();
}

void TCustomVdkFile::SetLocationChanged(bool value)
{
    fLocationChanged = value;
    if (value) {
        fDoUDP = false;
        UpdateWaiting();
    }
}

void TCustomVdkFile::SetDoUDP(bool value)
{
    fDoUDP = value;
    UpdateWaiting();
}

bool TCustomVdkFile::WaitsForServer() const
{
    if (Kind().Reach != TKindReach::Server || !fDoUDP || IsLibraryRoot() || IsSpecialFile())
        return false;
    // Connected, or still trying the server it has: not waiting (yet).
    const IStoreStatus* net = StoreStatus();
    return !net || !(net->Connected() || net->Connecting());
}

void TCustomVdkFile::UpdateWaiting()
{
    auto* root = vdk::FileAt(fRootNode->ParentMainFile());
    if (root && root != this)
        root->FileWaitingChanged(this, WaitsForServer());
}

bool TCustomVdkFile::IsLibraryRoot() const
{
    return fRootNode->ParentMainFile() == fRootNode;
}

void TCustomVdkFile::SetLoading(bool value)
{
    if (value == fLoading)
        return;
    fLoading = value;
    if (value) {
        fFileVersion = vdkpf::FormatVersion;
        Report(&TFileEvents::OnStartLoad);
        return;
    }
    fRootNode->RecountTree();
    fRootNode->UpdateAccess();
    if (!IsLibraryRoot() && !IsSpecialFile() && fRootNode->Description().isEmpty()) {
        fRootNode->StoreDescription(Text(BlockWrite() ? 336 : 335));
        if (!BlockWrite())
            SetBlockWrite(vdkbr::NotLoaded);
        fRootNode->UpdateTreeNode();
    }
    SetModified(false);
    if (auto* root = vdk::FileAt(fRootNode->ParentMainFile()))
        root->FileLoadEnded(this);
    Report(&TFileEvents::OnEndLoad);
}

void TCustomVdkFile::Report(std::function<void(TCustomVdkFile*)> TFileEvents::*event)
{
    if (const auto& handler = Handler(event))
        handler(this);
}

void TCustomVdkFile::LogMessage(const QString& message, int errNum) const
{
    if (Services() && Services()->Events().OnLog)
        Services()->Events().OnLog(message, errNum);
    else
        DebugLog().Add(message, true, errNum > 0 ? TLogger::Exceptions : TLogger::Data);
}

const TStorageKind& TCustomVdkFile::Kind() const
{
    if (const TStorageKind* kind = FindStorageKind(fFileType))
        return *kind;
    return *FindStorageKind(vdkft::Local);
}

void TCustomVdkFile::SetVdkFileType(int value)
{
    TakeKind(FindStorageKind(value) ? value : vdkft::Local);
    UpdateWaiting();
}

void TCustomVdkFile::TakeKind(int kind)
{
    if (kind == fFileType)
        return;
    const QString left = std::exchange(fLocation, fOtherLocations.take(kind));
    if (!left.isEmpty())
        fOtherLocations.insert(fFileType, left);
    fFileType = kind;
}

void TCustomVdkFile::KeepKindLocation(int kind, const QString& location)
{
    if (kind == fFileType)
        fLocation = location;
    else if (location.isEmpty())
        fOtherLocations.remove(kind);
    else
        fOtherLocations.insert(kind, location);
}

QString TCustomVdkFile::LocalLocation() const
{
    return vdk::ExpandEnvVars(KindLocation(vdkft::Local));
}

QString TCustomVdkFile::GetCurrentFile(bool getCache) const
{
    if (fCacheLoaded && getCache) {
        const QString cache = GetCacheFileName();
        if (!cache.isEmpty())
            return cache;
    }
    const TStorageKind& kind = Kind();
    return kind.Opened ? kind.Opened(fLocation) : fLocation;
}

QString TCustomVdkFile::GetLocation() const
{
    return fLocation;
}

int TCustomVdkFile::SetLocation(const QString& newPathIn, int fileType, bool silent)
{
    (void)silent;
    const TStorageKind* kind = FindStorageKind(fileType);
    if (!kind) {
        LogMessage(QStringLiteral("No storage kind %1").arg(fileType), 0);
        return 0;
    }
    const QString given = newPathIn.trimmed();
    const QString newPath = kind->Kept && !given.isEmpty() ? kind->Kept(given) : given;
    LogMessage(QStringLiteral("Setting new file location: \"%1\" of type %2")
                   .arg(LoggableLocation(newPath, fileType))
                   .arg(fileType),
               0);
    const auto& isDuplicate = Handler(&TFileEvents::IsDuplicateLocation);
    if (isDuplicate && isDuplicate(this, newPath, fileType)) {
        LogMessage(QStringLiteral("Duplicate location"), 0);
        return 2;
    }
    if (fileType == fFileType && GetLocation() == newPath)
        return 1;
    if (fileType != vdkft::Local || !KindLocation(vdkft::Local).isEmpty())
        SetLocationChanged(true);
    if (fLoading)
        return 1;
    if (!GetCurrentFile(false).isEmpty()) {
        LogMessage(QStringLiteral("Checking new location..."), 0);
        if (kind->Reach == TKindReach::Local)
            fLastFileError = vdkbr::Unreadable;
        if (kind->Check && !kind->Check(newPath))
            return 0;
        const auto& locationChanged = Handler(&TFileEvents::OnFileLocationChanged);
        if (!IsLibraryRoot() && !IsSpecialFile() && locationChanged) {
            bool shouldSave = true;
            locationChanged(this, GetLocation(), newPath, shouldSave);
            SkipSave = !shouldSave;
        }
        // The tree is cleared for the new location next: changes that did not
        // reach the old one would be gone, so the file stays where it is.
        if (!Save()) {
            LogMessage(QStringLiteral("The changes could not be saved; the location stays"), 0);
            fLastError = QStringLiteral("The changes to this phrase file could not be saved, so it still uses its old location.");
            return 0;
        }
        DeleteCacheFile();
    }
    if (!newPath.isEmpty())
        KeepKindLocation(fileType, newPath);
    LogMessage(QStringLiteral("New location set: ") + LoggableLocation(newPath, fileType), 0);
    SetVdkFileType(fileType);
    fRootNode->Clear();
    fRootNode->StoreDescription(QString());
    SetDefaultDescription(fRootNode);
    // The emptied tree holds nothing of the user's: what the location holds
    // is taken as it is, never merged with it and written back.
    SetModified(false);
    Load();
    return 1;
}

bool TCustomVdkFile::BeginChanges(bool shouldReloadIfChanged)
{
    // A nested session keeps the start of the outer one, so that the merge
    // compares with the time this program's editing really began.
    if (fChangeCount++ > 0)
        return true;
    lastSessionDate = vdk::NowUTC();
    // A database file edits what the others wrote meanwhile, not an old copy.
    if (IRowStore* rows = OpenRowStore()) {
        if (shouldReloadIfChanged && !fModified && rows->ChangedByOthers())
            Load();
        else
            rows->MarkSeen();
        return true;
    }
    // A file shared with other users is edited under its store's lock.
    if (IsReadOnly())
        return true;
    QString message;
    const TStoreLock lock = Store().Lock(message);
    // Out of reach, the file is edited on its cache copy; the changes merge
    // with the stored copy once it is back.
    if (lock == TStoreLock::Offline && !GetCacheFileName().isEmpty())
        return true;
    if (lock == TStoreLock::Busy || lock == TStoreLock::Failed) {
        LogMessage(QStringLiteral("The file cannot be edited now: ") + message, 0);
        return false;
    }
    return true;
}

void TCustomVdkFile::EndChanges()
{
    if (fChangeCount > 0 && --fChangeCount == 0) {
        // A database file's session commits what it wrote and gives back its row locks.
        Store().Unlock();
    }
}

bool TCustomVdkFile::AcceptChanges(bool doSync, bool)
{
    // A save of this file waits for the user's answer about the other side's
    // changes and writes these too; its Modified mark must stay until then.
    if (fMerge.Asking())
        return false;
    bool result = true;
    if (!fModified && !(doSync && Store().MergesOnSave()))
        return result;
    // A store that checks every save against the version it was based on
    // needs no edit lock for it: a save refused while another member edits
    // is kept and sent later, never dropped for want of the lock.
    const bool opened = fChangeCount == 0 && !Store().ChecksEachSave();
    if (opened && !BeginChanges(true)) {
        EndChanges();
        return result;
    }
    result = Save();
    if (result || fCacheLoaded)
        SetModified(false);
    if (opened)
        EndChanges();
    return result;
}

void TCustomVdkFile::CancelChanges()
{
    // Rows are written as they change: there is no older copy to go back to.
    if (fModified && !RowStore()) {
        // A file on this computer that was never written stored nothing: going
        // back to it empties the tree, where a reload would find nothing to read.
        if (Store().OnThisComputer() && !QFileInfo(LocalLocation()).isFile()) {
            const QString description = fRootNode->Description();
            fRootNode->Clear();
            fRootNode->StoreDescription(description);
        }
        Load();
    }
    SetModified(false);
}

void TCustomVdkFile::Load()
{
    fLastError.clear();
    if (Store().OnThisComputer())
        LoadLocalFile();
    else if (RowStore())
        LoadRowFile();
    else
        LoadRemoteFile();
}

void TCustomVdkFile::LoadRemoteFile()
{
    TStoreContent content;
    try {
        content = Store().Load();
        // A page in the file's place leaves the copy read before in use.
        if (content.State == TStoreContent::TState::Loaded && vdkpf::IsWebPage(content.Bytes))
            throw EVdkFileError(StoreFailureText(TStoreFailure::NotPhraseFile, Store().Describe()));
    } catch (const std::exception& e) {
        fLastError = QString::fromUtf8(e.what());
        LogMessage(fLastError, 0);
        fCacheLoaded = false;
        LoadCacheFile();
        // The file keeps its name: the state note says why it is not read.
        if (!fCacheLoaded)
            SetBlockWrite(vdkbr::NotLoaded);
        SetReadProblem(fLastError);
        return;
    }
    if (content.State != TStoreContent::TState::Pending)
        DeliverStoreContent(std::move(content));
}

const IStoreStatus* TCustomVdkFile::StoreStatus() const
{
    const IPhraseStore* store = StoreIfMade();
    return store ? store->StoreStatus() : nullptr;
}

const IPhraseStore* TCustomVdkFile::StoreIfMade() const
{
    if (!fStore || fStoreKey.Kind != fFileType || fStoreKey.Location != GetLocation())
        return nullptr;
    return fStore.get();
}

IPhraseStore& TCustomVdkFile::Store() const
{
    TStoreLocation where{fFileType, GetLocation()};
    if (!fStore || fStoreKey.Kind != where.Kind || fStoreKey.Location != where.Location) {
        fStore.reset();
        fRows = nullptr;
        fStore = MakePhraseStore(where);
        fStoreKey = std::move(where);
        fStore->SetOwner(const_cast<TCustomVdkFile*>(this));
        fRows = fStore->Rows();
    }
    return *fStore;
}

bool TCustomVdkFile::RunLoadFrame(const std::function<void()>& content, bool fromCache)
{
    fRootNode->Clear();
    // A document without the dates has none: nothing of the copy read before stays.
    fStartDate = 0;
    fExpireDate = 0;
    SetLoading(true);
    fRealLoading = true;
    fLoadedWithErrors = false;
    bool ok = false;
    {
        TRootUpdate update(Services());
        QString failure;
        QString reasonText;
        bool told = false; // the user hears of it from the XML error's own dialog
        TBlockReason reason = vdkbr::NotBlocked;
        const QString path = GetCurrentFile(true);
        try {
            content();
            fPassword.AskModes = TPasswordAskModes();
            ok = true;
        } catch (const EVdkSQLLoadError& e) {
            reason = e.Reason();
            failure = e.Message();
            reasonText = failure;
            // A database not read yet because its question waits for the user was told already.
            told = reason == vdkbr::NotLoaded;
        } catch (const EVdkPassError& e) {
            reason = vdkbr::NoPassword;
            failure = e.Message();
            reasonText = Text(3805);
        } catch (const EVdkXMLError& e) {
            reason = vdkbr::BadDocument;
            failure = e.Message();
            reasonText = FormatS(Text(3807), {QString(failure).replace(QLatin1Char('\r'), QLatin1Char(' '))});
            // The files of the library report through the root's event unless they have their own.
            const auto& onXMLError = Handler(&TFileEvents::OnXMLError);
            if (!fromCache && !IsSpecialFile() && onXMLError) {
                onXMLError(this, e.Message());
                told = true;
            }
        } catch (const EVdkFileError& e) {
            reason = fromCache ? vdkbr::BadDocument : vdkbr::Unreadable;
            failure = e.Message();
            // A document past the size limit is refused, and the user is told which limit.
            const auto* archive = dynamic_cast<const EVdkArchiveError*>(&e);
            const bool tooLarge = archive && archive->Reason() == EVdkArchiveError::TReason::TooLarge;
            if (tooLarge)
                reasonText = failure;
            else if (!path.isEmpty() && QFileInfo(path).isFile() && !QFileInfo(path).isReadable())
                reasonText = Text(3803);
            else
                reasonText = FormatS(Text(3804), {failure});
            // A damaged file with a backup is reported where its restore is offered.
            const bool damaged = !tooLarge && reasonText != Text(3803);
            const auto& onXMLError = Handler(&TFileEvents::OnXMLError);
            if (damaged && !fromCache && !IsSpecialFile() && onXMLError && !path.isEmpty()
                && (!fBackups.List().empty() || QFileInfo(path + QStringLiteral(".bak")).isFile())) {
                reason = vdkbr::BadDocument;
                onXMLError(this, failure);
                told = true;
            }
        } catch (const std::exception& e) {
            reason = fromCache ? vdkbr::BadDocument : vdkbr::Unreadable;
            failure = QString::fromUtf8(e.what());
            reasonText = FormatS(Text(3804), {failure});
        }
        fZipArch = nullptr;
        if (!ok) {
            // Which file, why, and what became of it: in the message, the tray's
            // hint and the file's information box alike.
            fLastError = FormatS(Text(3802), {path, reasonText, Text(3810)});
            LogMessage(QStringLiteral("Failed to load %1: %2").arg(LoggableLocation(path, fFileType), failure),
                       fromCache ? 35 : 0);
            // Whatever was read before the failure is not the file: nothing of it stays.
            fRootNode->Clear();
            if (!IsSpecialFile()) {
                SetBlockWrite(reason);
                fRootNode->StoreInfo(QStringLiteral("$$$") + fLastError);
            }
            if (!fromCache && !IsSpecialFile() && !told)
                ShowError(fLastError);
        }
    }
    fRealLoading = false;
    SetLoading(false);
    return ok;
}

void TCustomVdkFile::ParseDocument(const QByteArray& document)
{
    QByteArray bytes = document;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    vdkdata::TInflateBudget budget;
    const vdkdata::TInflateBudgetScope charged(&budget);
    ReportParse(ParseXMLStream(buffer, [this](PXMLTag tag) { fRootNode->OnTag(tag); },
                               vdkdata::NodeDataEvent(fRootNode)));
}

void TCustomVdkFile::ParseDocumentText(QStringView text)
{
    vdkdata::TInflateBudget budget;
    const vdkdata::TInflateBudgetScope charged(&budget);
    ReportParse(ParseXMLView(text, [this](PXMLTag tag) { fRootNode->OnTag(tag); }, vdkdata::NodeDataEvent(fRootNode)));
}

void TCustomVdkFile::ReportParse(const TXMLParseResult& result)
{
    if (result.HandlerErrors > 0) {
        fLoadedWithErrors = true;
        LogMessage(QStringLiteral("%1 elements could not be read; the file is not saved over without asking")
                       .arg(result.HandlerErrors),
                   0);
    }
}

void TCustomVdkFile::ReadContainerBytes(const QByteArray& bytes)
{
    if (!bytes.startsWith("PK")) {
        if (vdkpf::IsWebPage(bytes))
            throw EVdkFileError(StoreFailureText(TStoreFailure::NotPhraseFile, Store().Describe()));
        ParseDocument(bytes);
        return;
    }
    ReadOpenedArchive(OpenPhraseArchiveText(bytes, vdkstorage::FileServices().ProgramVersion()));
}

void TCustomVdkFile::ReadOpenedArchive(TOpenedPhraseArchive opened)
{
    fPassword.CheckLoad(opened.Password);
    if (opened.WrittenByNewerProgram)
        SetBlockWrite(vdkbr::NewerVersion);
    // The comment tells how many nodes follow: the id table is sized once
    // instead of growing step by step. The count comes from the file, so it is
    // believed only as far as the document could hold that many nodes.
    const qsizetype documentBytes = opened.Tree ? qsizetype(opened.Tree->NodeCount() + 2) * 64
                                    : opened.Text ? opened.Text->Text().size() * 2
                                                  : opened.Document.size();
    if (opened.Comment.size() > 9) {
        bool ok = false;
        const qsizetype count = opened.Comment.at(9).trimmed().toLongLong(&ok);
        if (ok && count > 0) {
            const size_t believed = size_t(std::min(count + 2, documentBytes / 64));
            fIDs.Reserve(believed);
            if (Services())
                Services()->PlanTriggers(believed);
        }
    }
    fZipArch = &opened.Archive;
    if (opened.Tree)
        JoinDetachedTree(*opened.Tree);
    else if (opened.Text)
        ParseDocumentText(opened.Text->Text());
    else
        ParseDocument(opened.Document);
    fZipArch = nullptr;
}

void TCustomVdkFile::JoinDetachedTree(TDetachedTree& tree)
{
    // The file's own elements as the parse met them, then its nodes.
    TXMLParseResult result = tree.Result();
    const TXMLDataEvent data = vdkdata::NodeDataEvent(fRootNode);
    for (const TDetachedTree::TFileElement& element : tree.FileElements()) {
        if (element.Start) {
            TXMLTag tag{element.Name, QString(), nullptr, nullptr};
            fRootNode->OnTag(&tag);
            continue;
        }
        try {
            data(element.Name, element.Text);
        } catch (const std::exception&) {
            ++result.HandlerErrors;
        }
    }
    fRootNode->JoinDetachedChildren(tree);
    for (const auto& part : tree.MoreParts())
        fRootNode->JoinDetachedChildren(*part);
    // Built with the default settings: which phrases go through the clipboard
    // follows the user's.
    TVdkPhrase::UpdatePasteTypes(fRootNode);
    if (tree.LoadedWithErrors())
        fLoadedWithErrors = true;
    ReportParse(result);
}

void TCustomVdkFile::LoadLocalFile()
{
    const QString path = LocalLocation();
    LogMessage(QStringLiteral("Loading Local file: ") + path, 0);
    // A save the program did not live to finish left its temporary behind.
    if (!path.isEmpty())
        vdk::RemoveSaveLeftovers(path);
    SetCacheLoaded(false);
    SetCanWrite(true);
    SetBlockWrite(vdkbr::NotBlocked);
    SetReadOnly(false);
    LogMessage(QStringLiteral("Check if file exists: ") + path, 0);
    const QFileInfo info(path);
    bool failed = false;
    if (!path.isEmpty() && info.isFile() && info.size() > 0) {
        bool fileReadOnly = false;
        failed = !RunLoadFrame(
            [&] {
                TStoreContent content = Store().Load();
                if (path.endsWith(QLatin1String(".textexpander"))) {
                    // The snippet file is a document of its own layout, read
                    // into TextExpander nodes instead of the phrase container.
                    if (content.Opened)
                        throw EVdkFileError(QStringLiteral("This is no TextExpander snippet file."));
                    if (content.Stamp != 0)
                        lastFileDate = content.Stamp;
                    vdkte::LoadTextExpanderFile(*fRootNode, content.Bytes, TEHeader);
                } else {
                    ReadStoreContent(content);
                }
                fileReadOnly = content.ReadOnly;
            },
            false);
        if (!failed) {
            SetReadOnly(fileReadOnly);
            SaveCacheFile();
            fMerge.TakeBase();
        }
    } else {
        SetDefaultDescription(fRootNode);
        LogMessage(QStringLiteral("File does not exist -> check if directory exists..."), 0);
        if (path.isEmpty() || QFileInfo(info.absolutePath()).isDir() || IsLibraryRoot()) {
            SetLoading(true);
            SetLoading(false);
        } else {
            LoadCacheFile();
        }
    }
    if (!failed && Services() && Services()->Events().OnDataUpdated)
        Services()->Events().OnDataUpdated(fRootNode);
}

void TCustomVdkFile::LoadCacheFile()
{
    const QString cache = GetCacheFileName();
    if (cache.isEmpty() || !QFileInfo(cache).isFile()) {
        fCacheLoaded = false;
        if (!IsSpecialFile())
            SetBlockWrite(vdkbr::NotLoaded);
        return;
    }
    SetCacheLoaded(true);
    SetBlockWrite(vdkbr::NotBlocked);
    if (fLoading)
        return;
    LogMessage(QStringLiteral("Loading Cache file: ") + cache, 0);
    const bool loaded = RunLoadFrame(
        [&] {
            const QByteArray bytes = ReadFileShared(cache);
            lastFileDate = vdk::GetFileTimeUTC(cache, 1);
            ReadContainerBytes(bytes);
        },
        true);
    // The base of a merge outlives the program: changes made offline before
    // a restart still merge with what the others did meanwhile.
    if (loaded && !fMerge.Base().Known)
        fMerge.ReadBase();
    if (Services() && Services()->Events().OnDataUpdated)
        Services()->Events().OnDataUpdated(fRootNode);
}

bool TCustomVdkFile::LoadFromURLStream(const QByteArray& content, bool fileReadOnly)
{
    if (Kind().Reach != TKindReach::Remote)
        return false;
    TStoreContent delivered;
    delivered.State = content.isEmpty() ? TStoreContent::TState::Missing : TStoreContent::TState::Loaded;
    delivered.Bytes = content;
    delivered.ReadOnly = fileReadOnly;
    return DeliverStoreContent(std::move(delivered));
}

bool TCustomVdkFile::ReadAside(TStoreContent& content, bool te, QString& error)
{
    SetLoading(true);
    try {
        if (te) {
            if (content.Opened)
                throw EVdkFileError(QStringLiteral("This is no TextExpander snippet file."));
            QString header;
            vdkte::LoadTextExpanderFile(*fRootNode, content.Bytes, header);
        } else {
            ReadStoreContent(content);
        }
    } catch (const std::exception& e) {
        SetLoading(false);
        SkipSave = true;
        error = QString::fromUtf8(e.what());
        return false;
    }
    SetLoading(false);
    SkipSave = true;
    return true;
}

void TCustomVdkFile::ReadStoreContent(TStoreContent& content)
{
    if (content.State != TStoreContent::TState::Loaded)
        return;
    if (content.Stamp != 0)
        lastFileDate = content.Stamp;
    if (content.Opened)
        ReadOpenedArchive(std::move(*content.Opened));
    else
        ReadContainerBytes(content.Bytes);
}

bool TCustomVdkFile::DeliverStoreContent(TStoreContent content)
{
    LogMessage(QStringLiteral("Loading online file: ") + LoggableLocation(GetCurrentFile(true), fFileType), 0);
    if (fRootNode->IsClearing())
        return true;
    SetReadProblem({});
    if (!fLoading && !IsLibraryRoot() && !IsSpecialFile())
        vdkstorage::FileServices().TakeEditorContent();
    if (content.State == TStoreContent::TState::Loaded && (fMerge.Unsynced() || fModified) && !fLoading
        && !IsLibraryRoot() && !IsSpecialFile() && vdkstorage::FileServices().MergeChoice() != vdkmerge::mcTakeStored) {
        // This copy holds changes the stored copy has not got: they are
        // merged with it and written back, never dropped for it unless the
        // user chooses to take the stored copy.
        const bool readOnly = content.ReadOnly;
        SetCacheLoaded(false);
        SetBlockWrite(vdkbr::NotBlocked);
        SetCanWrite(true);
        SetReadOnly(false);
        const vdkmerge::TMergeOutcome outcome = fMerge.WithStored(std::move(content));
        // Taken as it is, the stored copy was delivered in this one's place.
        if (outcome == vdkmerge::TMergeOutcome::TookStored)
            return true;
        SetReadOnly(readOnly);
        // Asked about already: the answer to the open question decides.
        if (outcome == vdkmerge::TMergeOutcome::Deferred)
            return true;
        fMerge.SetUnsynced(true);
        SaveCacheFile();
        fMerge.WriteBase();
        fMerge.ScheduleSave();
        return true;
    }
    if (content.State == TStoreContent::TState::Missing && fMerge.Unsynced() && !fLoading && !IsLibraryRoot()
        && !IsSpecialFile()) {
        // Nothing is stored there (yet, or any more): the changes kept here
        // are what the store is to get, not an empty tree.
        SetCacheLoaded(false);
        SetBlockWrite(vdkbr::NotBlocked);
        SetCanWrite(true);
        SetReadOnly(false);
        SaveCacheFile();
        fMerge.ScheduleSave();
        return true;
    }
    SetCacheLoaded(false);
    fRootNode->Clear();
    SetBlockWrite(vdkbr::NotBlocked);
    SetCanWrite(true);
    SetReadOnly(false);
    bool loaded = true;
    if (content.State == TStoreContent::TState::Loaded) {
        loaded = RunLoadFrame([&] { ReadStoreContent(content); }, false);
        if (loaded)
            SaveCacheFile();
    }
    if (loaded) {
        fMerge.TakeBase();
        SetReadOnly(content.ReadOnly);
        if (Services() && Services()->Events().OnDataUpdated)
            Services()->Events().OnDataUpdated(fRootNode);
    }
    return loaded;
}

void TCustomVdkFile::Refresh()
{
    if (fLoading || fSaving || fRootNode->IsClearing())
        return;
    fPassword.AskModes.AskIfNotSame = true;
    Load();
}

QByteArray TCustomVdkFile::MainEntryBytes()
{
    QByteArray bytes = EncodeMainEntry(GenHeaderXML() + GenFileNode());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly | QIODevice::Append);
    fRootNode->ChildrenToStream(buffer, false);
    const QString footer = GenFooterXML();
    buffer.write(EncodeMainEntry(footer).mid(2));
    buffer.close();
    return bytes;
}

bool TCustomVdkFile::WriteContainer(TArchive& zip)
{
    const TZipCommentInfo info =
        MakeZipCommentInfo(fRootNode->ImportOnly(), fRootNode->Silent(), fRootNode->Optimize(), fRootNode->DoMerge(),
                           fRootNode->TotalCount(), fRootNode->FolderCount());
    BeginPhraseArchive(zip, GetZipComment(info), {fPassword.Stored(), fPassword.OnStart(), fPassword.OnOpen()});
    fZipArch = &zip;
    struct Reset {
        TArchive*& arch;
        ~Reset() { arch = nullptr; }
    } reset{fZipArch};
    zip.Add(vdkpf::MainEntryName, MainEntryBytes());
    return true;
}

bool TCustomVdkFile::BuildUpload(QByteArray& content, vdkmerge::TMergeBase& sent)
{
    fSaving = true;
    Report(&TFileEvents::OnStartSave);
    const bool ok = BuildZipStream(content);
    if (ok)
        sent = vdkmerge::TakeBase(*this, fMerge.KeyKind());
    fSaving = false;
    Report(&TFileEvents::OnEndSave);
    return ok;
}

bool TCustomVdkFile::BuildZipStream(QByteArray& bytes)
{
    try {
        TArchive zip;
        WriteContainer(zip);
        bytes = zip.ToBytes();
        return true;
    } catch (const std::exception& e) {
        fLastError = QString::fromUtf8(e.what());
        LogMessage(QStringLiteral("Building the phrase file failed: ") + fLastError, 0);
        return false;
    }
}

bool TCustomVdkFile::SaveContainerTo(const QString& path)
{
    TArchive zip;
    WriteContainer(zip);
    WritePhraseArchive(path, zip);
    return true;
}

bool TCustomVdkFile::Save()
{
    if (SkipSave) {
        SkipSave = false;
        return true;
    }
    if (fLoading)
        return true;
    if (fMerge.Asking()) {
        fLastError = QStringLiteral("The phrase file is saved once the question about the other copy is answered.");
        return false;
    }
    // Nothing can be written, so a change would be lost: that is no success.
    if (vdkstorage::FileServices().AppDriveRemoved())
        return !fModified;
    bool result = false;
    // The nodes of an SQL file write their rows as they change; what failed then is written now.
    if (RowStore())
        return SaveRowFile();
    // A failure of the store is the save's result, never an exception: saves
    // also run while the program closes, where one would end it.
    try {
        result = Store().OnThisComputer() ? SaveLocalFile() : SaveRemoteFile();
    } catch (const std::exception& e) {
        fSaving = false;
        fLastError = QString::fromUtf8(e.what());
        LogMessage(QStringLiteral("Saving failed: ") + fLastError, 39);
        result = false;
    }
    if (result && !fModified)
        return true;
    if (!result && !fCacheLoaded && !GetCacheFileName().isEmpty()) {
        SetCacheLoaded(true);
        fBackups.Make();
    }
    SaveCacheFile();
    // Only the cache copy holds the changes now: they go to the stored copy,
    // merged with whatever it got meanwhile, as soon as it can be reached.
    if (!result && fCacheLoaded && !GetCacheFileName().isEmpty()) {
        const bool told = fMerge.Unsynced();
        fMerge.SetUnsynced(true);
        // A kind that confirms its saves later tells about them itself.
        if (!told && !Store().ChecksEachSave())
            if (const auto& kept = Handler(&TFileEvents::OnChangesKept))
                kept(this, fLastError);
    }
    return result;
}

bool TCustomVdkFile::SaveLocalFile()
{
    const QString path = LocalLocation();
    if (path.isEmpty() || QFileInfo(path).fileName().isEmpty())
        return true;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        if (fCacheLoaded)
            return !fModified;
        if (!QDir().mkpath(folder)) {
            fLastError = QStringLiteral("The folder %1 could not be created.").arg(folder);
            return false;
        }
    }
    const bool exists = QFileInfo::exists(path);
    // A blocked or read-only file is never written over; the changes it would
    // lose make the save a failure, so that its Modified mark stays.
    if (IsReadOnly() || (exists && !IsLocalFileWritable(path))) {
        if (fModified)
            fLastError = QStringLiteral("The phrase file is read-only: %1").arg(path);
        return !fModified;
    }
    if (fLoadedWithErrors && exists && !OverwriteConfirmed) {
        fLastError = QStringLiteral("The phrase file was loaded with errors and is not saved over without asking.");
        LogMessage(fLastError, 0);
        return false;
    }
    if (fModified && !IsLibraryRoot() && !IsSpecialFile())
        fBackups.Make();
    if (fModified && exists && !fMerge.BeforeSave())
        return true;
    if (!fModified && exists)
        return true;
    LogMessage(QStringLiteral("Saving file: ") + path, 0);
    fSaving = true;
    Report(&TFileEvents::OnStartSave);
    bool result = false;
    try {
        if (path.endsWith(QLatin1String(".textexpander"))) {
            // Written in the snippet file's own layout, never as a phrase container.
            vdk::SaveFileAtomic(path, vdkte::SaveTextExpanderFile(*fRootNode, TEHeader));
            lastFileDate = vdk::GetFileTimeUTC(path, 1);
            SetModified(false);
        } else {
            TArchive zip;
            WriteContainer(zip);
            lastFileDate = Store().Save(zip);
        }
        result = true;
        SetCacheLoaded(false);
        fMerge.TakeBase();
        fLoadedWithErrors = false;
        OverwriteConfirmed = false;
    } catch (const std::exception& e) {
        fLastError = QString::fromUtf8(e.what());
        LogMessage(QStringLiteral("SaveToFile: ") + fLastError, 39);
        result = false;
    }
    fSaving = false;
    Report(&TFileEvents::OnEndSave);
    return result;
}

bool TCustomVdkFile::SaveRemoteFile()
{
    if (!fModified)
        return true;
    if (IsReadOnly()) {
        fLastError = QStringLiteral("The phrase file is read-only: %1").arg(LoggableLocation(GetLocation(), fFileType));
        return false;
    }
    // A store that refuses a save because another version was stored since
    // the one this copy is based on gets that version merged in and the
    // save again; the merge may ask the user, and meanwhile another computer
    // may store yet another version, so this goes round a few times.
    constexpr int kRounds = 4;
    bool result = false;
    for (int round = 0; round < kRounds; ++round) {
        // The look at the stored copy reaches the store too: when it cannot be
        // reached, the save fails here like the upload would.
        try {
            if (!fMerge.BeforeSave(round > 0))
                return true;
        } catch (const std::exception& e) {
            fLastError = QString::fromUtf8(e.what());
            LogMessage(QStringLiteral("Saving failed: the stored copy could not be compared: ") + fLastError, 39);
            return false;
        }
        fSaving = true;
        Report(&TFileEvents::OnStartSave);
        bool conflict = false;
        try {
            TArchive zip;
            WriteContainer(zip);
            lastFileDate = Store().Save(zip);
            SetCacheLoaded(false);
            // Sent later: the changes stay not yet sent, against the old base,
            // until the store confirms them.
            if (Store().ChecksEachSave())
                fMerge.SetUnsynced(true);
            else
                fMerge.TakeBase();
            result = true;
        } catch (const EVdkStoreConflict& e) {
            fLastError = e.Message();
            LogMessage(QStringLiteral("Saving: another version was stored meanwhile; merging it first"), 39);
            conflict = true;
        } catch (const std::exception& e) {
            fLastError = QString::fromUtf8(e.what());
            LogMessage(QStringLiteral("Saving failed: ") + fLastError, 39);
        }
        fSaving = false;
        Report(&TFileEvents::OnEndSave);
        if (!conflict)
            break;
    }
    return result;
}

QString TCustomVdkFile::GetCacheFileName() const
{
    const QString folder = vdkstorage::FileServices().UserDataFolder();
    if (folder.isEmpty() || !fCanCache)
        return {};
    const TStorageKind& kind = Kind();
    if (!kind.CacheName)
        return {};
    const QString location = GetLocation();
    // The name comes from a location that another computer may have written.
    const QString name = vdk::MakeValidFileName(kind.CacheName(location, fServerHWID));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    return QDir(folder).filePath(kind.CachePrefix + QStringLiteral("Cache_") + vdk::MD5Hex(location).left(6)
                                 + QLatin1Char('_') + name);
}

void TCustomVdkFile::DeleteCacheFile()
{
    const QString cache = GetCacheFileName();
    if (!cache.isEmpty()) {
        QFile::remove(cache);
        QFile::remove(fMerge.BaseFileName());
    }
}

void TCustomVdkFile::SaveCacheFile()
{
    if (!Services())
        return;
    const QString cache = GetCacheFileName();
    if (cache.isEmpty())
        return;
    vdk::MakeFolderPath(QFileInfo(cache).absolutePath());
    if (QFileInfo::exists(cache) && !IsLocalFileWritable(cache))
        return;
    fSaving = true;
    Report(&TFileEvents::OnStartSave);
    try {
        SaveContainerTo(cache);
        if (fCacheLoaded)
            lastFileDate = vdk::GetFileTimeUTC(cache, 1);
    } catch (const std::exception& e) {
        ShowError(Text(904) + QStringLiteral("\r\r") + QString::fromUtf8(e.what()));
    }
    fSaving = false;
    Report(&TFileEvents::OnEndSave);
}

bool TCustomVdkFile::SaveAs(const QString& localPath)
{
    if (!Store().OnThisComputer() || localPath.isEmpty() || LocalLocation() == localPath)
        return false;
    const auto& isDuplicate = Handler(&TFileEvents::IsDuplicateLocation);
    if (isDuplicate && isDuplicate(this, localPath, vdkft::Local)) {
        fLastError = Text(993);
        return false;
    }
    const QString oldLocation = KindLocation(vdkft::Local);
    const bool oldModified = fModified;
    const bool oldLoadedWithErrors = fLoadedWithErrors;
    KeepKindLocation(vdkft::Local, localPath);
    // What was read is written whole to the new place; the old file stays as it is.
    fLoadedWithErrors = false;
    fModified = true;
    if (AcceptChanges(false, true)) {
        SetLocationChanged(true);
        return true;
    }
    const QString error = fLastError;
    KeepKindLocation(vdkft::Local, oldLocation);
    fLoadedWithErrors = oldLoadedWithErrors;
    fModified = false;
    SetModified(oldModified);
    fLastError = error;
    return false;
}

QString TCustomVdkFile::GenFileNode()
{
    TFileHeader header;
    header.CanCache = fCanCache;
    header.DoUDP = fDoUDP;
    header.NextID = fIDs.Next();
    header.LastEdit = lastSessionDate;
    header.UserName = vdk::GetCurrentUserName();
    header.PasswordDate = fPassword.Date();
    header.StartDate = fStartDate;
    header.ExpireDate = fExpireDate;
    return GenFileHeaderElements(header) + fRootNode->TCustomVdkFolder::GenXMLNode(true);
}

QString TCustomVdkFile::GenListElement(bool)
{
    QString s = WriteXMLTag(QStringLiteral("description"), fRootNode->Description(), true, true, true);
    auto add = [&s](const QString& tag, const QString& value) {
        if (!value.isEmpty())
            s += WriteXMLTag(tag, value, true, true, true);
    };
    for (const TStorageKind* kind : StorageKinds()) {
        if (!kind->ListTag.isEmpty())
            add(kind->ListTag, KindLocation(kind->Id));
        // Whether the file waits for the server search follows the server's location.
        if (kind->Reach == TKindReach::Server && !fDoUDP)
            s += WriteXMLTag(QStringLiteral("autofind"), QStringLiteral("False"));
    }
    if (fFileType != vdkft::Local)
        s += WriteXMLTag(QStringLiteral("type"), QString::number(fFileType));
    add(QStringLiteral("lastconnected"), fLastConnectedServer);
    add(QStringLiteral("serverhwid"), fServerHWID);
    s += WriteXMLTag(QStringLiteral("cacheloaded"), BoolWord(fCacheLoaded));
    return s;
}

bool TCustomVdkFile::ReadFileElement(const QString& TagName, const QString& TagText)
{
    if (TagName == u"min_ver" || TagName == u"version") {
        const int c = vdk::StrToVersion(3, TagText.trimmed());
        if (TagName == u"min_ver") {
            const int own = vdkstorage::FileServices().ProgramVersion() > 0 ? vdkstorage::FileServices().ProgramVersion()
                                                                              : vdk::ProgramVersion();
            if (own < c) {
                if (vdkdata::DataFlags().Importing) {
                    RefuseNewerDocument(c);
                    XMLCancel = true;
                } else {
                    SetBlockWrite(vdkbr::NewerVersion);
                }
            }
        }
        fFileVersion = c;
        return true;
    }
    TFileHeader header;
    header.NextID = fIDs.Next();
    header.CanCache = fCanCache;
    header.DoUDP = fDoUDP;
    if (ReadFileHeaderElement(header, TagName, TagText, fFileVersion, lastFileDate, vdk::NowUTC(), IsLibraryRoot())) {
        if (TagName == u"nextid")
            fIDs.RaiseNext(header.NextID);
        else if (TagName == u"lastedit")
            lastEditDate = header.LastEdit;
        else if (TagName == u"username")
            fLastEditUser = header.UserName;
        else if (TagName == u"pwddate")
            fPassword.SetDate(header.PasswordDate);
        // An imported archive carries the dates of the file it came from: the
        // file it is read into keeps its own.
        else if (TagName == u"sd" && !vdkdata::DataFlags().Importing)
            fStartDate = header.StartDate;
        else if (TagName == u"ed" && !vdkdata::DataFlags().Importing)
            fExpireDate = header.ExpireDate;
        else if (TagName == u"docache")
            fCanCache = header.CanCache;
        else if (TagName == u"autofind")
            fDoUDP = header.DoUDP;
        return true;
    }
    const bool root = IsLibraryRoot();
    const auto decoded = [&] { return DecodeHeaderText(TagText, fFileVersion); };
    if (!root) {
        for (const TStorageKind* kind : StorageKinds())
            if (!kind->ListTag.isEmpty() && TagName == kind->ListTag) {
                KeepKindLocation(kind->Id, kind->FromList ? kind->FromList(decoded()) : decoded());
                return true;
            }
        if (TagName == u"serverhwid") {
            fServerHWID = decoded();
            return true;
        }
        if (TagName == u"type" || TagName == u"network") {
            bool ok = false;
            const int kind = TagText.trimmed().toInt(&ok);
            SetVdkFileType(ok ? kind : vdkft::Local);
            return true;
        }
    }
    if (TagName == u"lastconnected") {
        fLastConnectedServer = decoded();
        return true;
    }
    if (TagName == u"cacheloaded") {
        if (const auto value = vdk::StrToBoolOpt(TagText))
            fCacheLoaded = *value;
        return true;
    }
    if (TagName == u"file" && !fLoading) {
        if (fCacheLoaded)
            LoadCacheFile();
        Load();
    } else if (!fLoading && vdkext::KindOfElement(TagName) != vdkext::None) {
        Load();
        return true;
    }
    return false;
}

bool TCustomVdkFile::CheckCanDelete() const
{
    if (IsLibraryRoot())
        return false;
    // Closing, moving or replacing a file changes the library's list of files,
    // not the file: the library decides, so a read-only file may go as well.
    auto* library = dynamic_cast<TVdkLibrary*>(Services());
    return !library || (library->ConfigAllowed() && library->RootNode()->CheckCanChange(false, false));
}

void TCustomVdkFile::ShowError(const QString& text, bool) const
{
    vdkstorage::FileQuestions().Tell(TFileNotice::Error, text, Text(825));
}

void TCustomVdkFile::BackupFailed(const QString& text) const
{
    LogMessage(text, 0);
    if (const auto& failed = Handler(&TFileEvents::OnBackupFailed))
        failed(const_cast<TCustomVdkFile*>(this), text);
}

bool TCustomVdkFile::RetryOrCancel(const QString& text) const
{
    // OK tries again.
    return vdkstorage::FileQuestions().AskRetry(text, Text(825));
}

const TCustomVdkFile* TCustomVdkFile::RootFile() const
{
    // The library root serves its nodes as their root; its file is its node's.
    auto* library = dynamic_cast<TVdkLibrary*>(Services());
    return library ? vdk::FileAt(library->RootNode()) : nullptr;
}

TCustomVdkFile* vdk::FileAt(TCustomVdkData* node)
{
    // Through the node's file side: a cast from the node would need the
    // folder to be a public base of the file.
    return node ? dynamic_cast<TCustomVdkFile*>(node->AsFileSide()) : nullptr;
}

const TCustomVdkFile* vdk::FileAt(const TCustomVdkData* node)
{
    return FileAt(const_cast<TCustomVdkData*>(node));
}

TCustomVdkFile* vdk::FileOf(TCustomVdkData* node)
{
    return node ? FileAt(node->IsPhraseFile() ? node : node->ParentFile()) : nullptr;
}

const TCustomVdkFile* vdk::FileOf(const TCustomVdkData* node)
{
    return node ? FileAt(node->IsPhraseFile() ? node : node->ParentFile()) : nullptr;
}
