/*
 * Runs the library root: it keeps the listed phrase files apart by location, sums up their
 * passwords, write blocks and busy users, and matches waiting files with servers found on the
 * network. The summaries walk the root's children afresh through Files() and add the root's own
 * file where it counts. The state kept here is the wait list: FileWaitingChanged fills and empties
 * it, DoUDPServerFound serves it, and OnUDPSearch tells the outside whether a search is wanted.
 */
#include "storage/VdkMainFile.h"

#include "core/Environment.h"
#include "core/ProgramFolders.h"
#include "core/TextHelpers.h"
#include "core/Translator.h"
#include "data/DataSettings.h"
#include "storage/ExtendedFile.h"
#include "storage/VdkFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Compares the locations of the root's own file and the given files through the caller's test. The
// file whose root folder is data is left out, so a file never conflicts with itself. Files of
// another storage kind are passed over, even with an equal location text.
template <typename Same>
bool NoConflict(const TVdkMainFile* root, const QList<TCustomVdkFile*>& files, int kind, const TCustomVdkData* data,
                const Same& same)
{
    if (!FindStorageKind(kind))
        return false;
    QList<const TCustomVdkFile*> all{&root->File()};
    for (TCustomVdkFile* f : files)
        all << f;
    for (const TCustomVdkFile* f : all)
        if (f->RootFolder() != data && f->VdkFileType() == kind && same(f->GetLocation()))
            return false;
    return true;
}

// A local path as one file is known by: its real path when it exists, else the cleaned absolute path.
QString SameFileKey(const QString& path)
{
    const QFileInfo info(path);
    const QString real = info.canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist; then "/data/x/../a.vkp" is still
    // known as "/data/a.vkp", though links in it stay unresolved.
    return real.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : real;
}

} // namespace

TVdkMainFile::TVdkMainFile(const vdkdata::TUserIdentity& user) : TVdkMainFileBase<TPhraseFileRoot>(user)
{
    // The file has to be adopted first: FileEvents() below reaches into it.
    AdoptFile(std::make_unique<TLibraryRootFile>(*this));
    vdkstorage::RegisterFileClasses();
    // One phrase file is never opened twice: its two copies would overwrite each other's changes.
    FileEvents().IsDuplicateLocation = [this](TCustomVdkFile* file, const QString& location, int kind) {
        // CheckDuplicatePath answers true for a free location, hence the negation. A file without
        // a location is no duplicate, so several may be unset at once.
        return !location.isEmpty() && !CheckDuplicatePath(location, kind, file->RootFolder());
    };
}

// The cast holds because the constructor adopted a TLibraryRootFile.
TVdkMainFile::~TVdkMainFile()
{
    // The tree goes in the base's destructor: the file's saves and its files'
    // waiting reach no library that is half gone.
    static_cast<TLibraryRootFile&>(File()).LibraryGone();
}

QList<TCustomVdkFile*> TVdkMainFile::Files(bool withSpecial) const
{
    QList<TCustomVdkFile*> files;
    // FileAt gives null for a child that is no phrase file, and such children are left out.
    for (TCustomVdkData* d : FileList())
        if (auto* f = vdk::FileAt(d); f && (withSpecial || !f->IsSpecialFile()))
            files << f;
    return files;
}

// Special files do not count. A library without ordinary files answers true.
bool TVdkMainFile::AllFilesBlocked() const
{
    for (TCustomVdkFile* f : Files(false))
        if (!f->BlockWrite())
            return false;
    return true;
}

// The root's own file must have the reason too, unlike in AllFilesBlocked.
bool TVdkMainFile::CheckFilesBlockReason(TBlockReason reason) const
{
    if (File().BlockReason() != reason)
        return false;
    for (TCustomVdkFile* f : Files(false))
        if (f->BlockReason() != reason)
            return false;
    return true;
}

bool TVdkMainFile::PasswordSet() const
{
    if (File().Password().Enabled())
        return true;
    for (TCustomVdkFile* f : Files(true))
        if (f->Password().Enabled())
            return true;
    return false;
}

bool TVdkMainFile::WriteAllowed() const
{
    if (vdkdata::DataSettings().NoEdit())
        return false;
    // A connected network file counts only when its server lets this user write.
    for (TCustomVdkFile* f : Files(false))
        if (f->Kind().Reach != TKindReach::Server || f->CanWrite())
            return true;
    return false;
}

bool TVdkMainFile::CheckDuplicatePath(const QString& path, int fileType, const TCustomVdkData* data) const
{
    if (fileType != vdkft::Local)
        return NoConflict(this, Files(true), fileType, data,
                          [&](const QString& location) { return location == path; });
    // The same local file under another spelling (relative, through a link) is the same file.
    const QString wanted = SameFileKey(path);
    return NoConflict(this, Files(true), fileType, data, [&](const QString& location) {
        // Stored locations may hold environment variables, so they are expanded before the
        // comparison. A file that has no location yet cannot match.
        return !location.isEmpty() && SameFileKey(vdk::ExpandEnvVars(location)) == wanted;
    });
}

// "/a/phrases.vkp" and "/b/phrases.vkp" conflict here, while CheckDuplicatePath lets both in.
bool TVdkMainFile::CheckDuplicateFileName(const QString& path, int fileType, const TCustomVdkData* data) const
{
    QString name = path;
    if (fileType == vdkft::Local)
        name = QFileInfo(path).fileName();
    else if (fileType == vdkft::URL || fileType == vdkft::FTP)
        name = vdk::ExtractURLName(path);
    return NoConflict(this, Files(true), fileType, data, [&](const QString& location) {
        if (fileType == vdkft::Local)
            return QFileInfo(vdk::ExpandEnvVars(location)).fileName() == name;
        if (fileType == vdkft::URL || fileType == vdkft::FTP)
            return vdk::ExtractURLName(location) == name;
        // Other storage kinds have no file name to cut out, so the whole location is compared.
        return location == name;
    });
}

void TVdkMainFile::SaveToStream(QIODevice& stream, bool CheckPermissions)
{
    TCustomVdkFolder::SaveToStream(stream, CheckPermissions);
}

// Gives the one special file of a kind, made on first request. Null means an unknown kind or a
// failed insertion.
TCustomVdkData* TVdkMainFile::GetSpecialFileForLoad(int kind)
{
    if (TCustomVdkData* existing = SpecialFile(kind))
        return existing;
    if (!vdkext::Kind(kind))
        return nullptr;
    auto* file = new TExtendedFile(this, nullptr, this, QString(), UserName());
    file->SetExType(kind);
    file->SetFileVersion(File().FileVersion());
    // Special files come first among the root's children, in the order they were read.
    TCustomVdkData* next = FirstChild();
    while (next && next->DataType() == vdkdt::ExtendedFile)
        next = Child(next->Position + 1);
    // next is now the first child that is no special file, or null when there is none; inserting
    // before it keeps the special files together at the front.
    if (!InsertBefore(next, file->RootFolder(), false)) {
        // The tree did not take the node, so it is still ours to free.
        TCustomVdkData::Free(file->RootFolder());
        return nullptr;
    }
    // From here on the lookup at the top finds this file, which keeps a second one of the kind
    // from being made.
    SetSpecialFile(kind, file->RootFolder());
    return file->RootFolder();
}

// Puts the root's own file back to unblocked and writable, so no state of an earlier load carries
// over into the next.
void TVdkMainFile::PrepareLoadFromXML()
{
    TCustomVdkFile& file = File();
    file.SetCacheLoaded(false);
    file.SetCanWrite(true);
    file.SetBlockWrite(vdkbr::NotBlocked);
    file.SetReadOnly(false);
}

void TVdkMainFile::CreateDefaultFiles()
{
    if (FilesCount() > 0)
        return;
    for (int kind : {vdkext::Clipboard, vdkext::AutoCorrect, vdkext::LastUsed})
        GetSpecialFileForLoad(kind);
    const QString folder = vdk::ProgramFolders().DocumentsDataFolder;
    // Without a usable folder the library starts with the special files only.
    if (folder.isEmpty() || !vdk::EnsurePrivateFolder(folder))
        return;
    TCustomVdkData* file = InsertNew(LastChild(), vdkdt::File, Translator().TranslateStr(1000), UserName(), false);
    // The name is appended without a separator, so the folder text has to end with one.
    if (auto* f = vdk::FileAt(file))
        f->SetLocation(folder + QStringLiteral("phrases.vkp"), vdkft::Local, true);
}

bool TVdkMainFile::ConfigAllowed() const
{
    return !vdkdata::DataSettings().NoSettings();
}

bool TVdkMainFile::CheckPasswords(bool checkStart, bool checkOpen)
{
    // The root's file comes first, then the others in tree order; a refusal leaves the rest
    // unasked.
    QList<TCustomVdkFile*> files{&File()};
    files += Files(true);
    for (TCustomVdkFile* f : files) {
        if (!((checkStart && f->Password().OnStart()) || (checkOpen && f->Password().OnOpen())))
            continue;
        if (!f->Password().Ask(QString(), !f->IsReadOnly() && ConfigAllowed()))
            return false;
    }
    return true;
}

QString TVdkMainFile::GetBusyUsers(bool shorten) const
{
    QStringList users;
    const auto add = [&](const TCustomVdkFile* file) {
        // A file without a store status has no server to report a user, and is skipped.
        const IStoreStatus* net = file->StoreStatus();
        if (!net || !net->Busy())
            return;
        users << (shorten ? vdk::ShortenText(net->BusyUser(), 60, 8, 6, QStringLiteral("/\\")) : net->BusyUser());
    };
    add(&File());
    for (const TCustomVdkFile* f : Files(false))
        add(f);
    return users.join(QStringLiteral(", "));
}

void TVdkMainFile::CheckFilesReload()
{
    for (TCustomVdkFile* f : Files(false)) {
        if (f->Loading() || f->IsSaving())
            continue;
        // A row store is reloaded only while the file has no unsaved changes, since loading would
        // replace them. Files without one start their own check instead.
        if (IRowStore* rows = f->OpenRowStore()) {
            if (!f->Modified() && rows->ChangedByOthers())
                f->Load();
        } else {
            f->StartFileCheck();
        }
    }
}

void TVdkMainFile::FileWaitingChanged(TCustomVdkFile* file, bool waiting)
{
    if (fWaitClosed || !file || file == &File())
        return;
    // Repeated reports of the same state end here, so a file stands in the list once at most.
    const bool listed = fWaitList.contains(file);
    if (waiting == listed)
        return;
    if (waiting) {
        fWaitList << file;
        // Called for each file that joins, not just the first; the call with false comes only when
        // the last one leaves.
        if (OnUDPSearch)
            OnUDPSearch(true);
        return;
    }
    fWaitList.removeAll(file);
    if (fWaitList.isEmpty() && OnUDPSearch)
        OnUDPSearch(false);
}

void TVdkMainFile::BeforeDestroy()
{
    // Files freed with the tree find no list to leave and wake no search.
    fWaitClosed = true;
    // The list is emptied before the base class takes the tree down, so it never points at freed
    // files.
    fWaitList.clear();
    TVdkMainFileBase<TPhraseFileRoot>::BeforeDestroy();
}

bool TVdkMainFile::DoUDPServerFound(const QString& serverIn, const QString& identity)
{
    const QString server = serverIn.trimmed();
    // An answer may still arrive after the last file stopped waiting; the search is then called
    // off once more.
    if (fWaitList.isEmpty()) {
        if (OnUDPSearch)
            OnUDPSearch(false);
        return false;
    }
    try {
        // A server that a file already uses is no new server for a waiting one.
        const auto onIt = [&](const TCustomVdkFile* f) {
            return f->Kind().Reach == TKindReach::Server && f->GetLocation() == server;
        };
        if (onIt(&File()))
            return false;
        // All children are checked here, special files included, whether they wait or not.
        for (int i = 0; i < Count(); ++i)
            if (const auto* f = vdk::FileAt(Child(i)); f && onIt(f))
                return false;
        // A file that is loading is skipped: it may find its server itself.
        TCustomVdkFile* file = nullptr;
        for (TCustomVdkFile* f : std::as_const(fWaitList))
            if (!f->Loading()) {
                file = f;
                break;
            }
        // Every waiting file is loading: true tells the caller that a server is still wanted.
        if (!file)
            return true;
        if (!OnUDPServerFound || !OnUDPServerFound(file, server, identity)) {
            // Declined: the file stops waiting rather than being asked again for every answer.
            file->SetDoUDP(false);
            return false;
        }
        // The file leaves the list before it gets its location, so the search can end with the
        // last one served.
        FileWaitingChanged(file, false);
        file->SetLocation(server, vdkft::Network, true);
        // Taking a location ends a file's waiting; this one keeps following
        // its server, should it move again.
        file->SetDoUDP(true);
        return true;
    } catch (const std::exception& e) {
        File().LogMessage(QStringLiteral("DoUDPServerFound -> ") + QString::fromUtf8(e.what()), 38);
        return false;
    }
}
