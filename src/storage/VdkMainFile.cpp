#include "storage/VdkMainFile.h"

#include "core/ProgramFolders.h"
#include "core/TextHelpers.h"
#include "core/Translator.h"
#include "data/DataSettings.h"
#include "storage/ExtendedFile.h"
#include "storage/VdkFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

namespace {

QString LocationOf(const TCustomVdkFile* f, int kind)
{
    switch (kind) {
    case vdkft::Local:
        return f->LocalLocation();
    case vdkft::Network:
        return f->ServerLocation();
    case vdkft::URL:
        return f->URLLocation();
    case vdkft::FTP:
        return f->FTPLocation();
    case vdkft::SQL:
        return f->SQLLocation();
    case vdkft::Dropbox:
        return f->DropBoxLocation();
    default:
        return QString();
    }
}

template <typename Same>
bool NoConflict(const TVdkMainFile* root, const QList<TCustomVdkFile*>& files, int kind, const TCustomVdkData* data,
                const Same& same)
{
    if (kind < vdkft::Local || kind > vdkft::Dropbox)
        return false;
    QList<const TCustomVdkFile*> all{root};
    for (TCustomVdkFile* f : files)
        all << f;
    for (const TCustomVdkFile* f : all)
        if (f != data && f->VdkFileType() == kind && same(LocationOf(f, kind)))
            return false;
    return true;
}

// A local path as one file is known by: its real path when it exists, else the cleaned absolute path.
QString SameFileKey(const QString& path)
{
    const QFileInfo info(path);
    const QString real = info.canonicalFilePath();
    return real.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : real;
}

} // namespace

TVdkMainFile::TVdkMainFile(const vdkdata::TUserIdentity& user) : TVdkMainFileBase<TCustomVdkFile>(user)
{
    vdkstorage::RegisterFileClasses();
    // One phrase file is never opened twice: its two copies would overwrite each other's changes.
    FileEvents().IsDuplicateLocation = [this](TCustomVdkFile* file, const QString& location, int kind) {
        return !location.isEmpty() && !CheckDuplicatePath(location, kind, file);
    };
}

QList<TCustomVdkFile*> TVdkMainFile::Files(bool withSpecial) const
{
    QList<TCustomVdkFile*> files;
    for (TCustomVdkData* d : FileList())
        if (auto* f = dynamic_cast<TCustomVdkFile*>(d); f && (withSpecial || !f->IsSpecialFile()))
            files << f;
    return files;
}

bool TVdkMainFile::AllFilesBlocked() const
{
    for (TCustomVdkFile* f : Files(false))
        if (!f->BlockWrite())
            return false;
    return true;
}

bool TVdkMainFile::CheckFilesBlockReason(TBlockReason reason) const
{
    if (BlockReason() != reason)
        return false;
    for (TCustomVdkFile* f : Files(false))
        if (f->BlockReason() != reason)
            return false;
    return true;
}

bool TVdkMainFile::PasswordSet() const
{
    if (PassEnabled())
        return true;
    for (TCustomVdkFile* f : Files(true))
        if (f->PassEnabled())
            return true;
    return false;
}

bool TVdkMainFile::WriteAllowed() const
{
    if (vdkdata::DataSettings().NoEdit())
        return false;
    // A connected network file counts only when its server lets this user write.
    for (TCustomVdkFile* f : Files(false))
        if (f->VdkFileType() != vdkft::Network || f->CanWrite())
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
    return NoConflict(this, Files(true), fileType, data,
                      [&](const QString& location) { return !location.isEmpty() && SameFileKey(location) == wanted; });
}

bool TVdkMainFile::CheckDuplicateFileName(const QString& path, int fileType, const TCustomVdkData* data) const
{
    QString name = path;
    if (fileType == vdkft::Local)
        name = QFileInfo(path).fileName();
    else if (fileType == vdkft::URL || fileType == vdkft::FTP)
        name = vdk::ExtractURLName(path);
    return NoConflict(this, Files(true), fileType, data, [&](const QString& location) {
        if (fileType == vdkft::Local)
            return QFileInfo(location).fileName() == name;
        if (fileType == vdkft::URL || fileType == vdkft::FTP)
            return vdk::ExtractURLName(location) == name;
        return location == name;
    });
}

bool TVdkMainFile::AcceptChanges(bool doSync, bool saveExtended)
{
    QElapsedTimer timer;
    timer.start();
    bool ok = TCustomVdkFile::AcceptChanges(doSync, saveExtended);
    for (TCustomVdkFile* f : Files(true))
        if (saveExtended || !f->IsSpecialFile())
            ok = f->AcceptChanges(doSync, true) && ok;
    LogMessage(QStringLiteral("Saved all files in: %1 ms").arg(timer.elapsed()), 0);
    return ok;
}

bool TVdkMainFile::BeginChanges(bool shouldReloadIfChanged)
{
    const bool result = TCustomVdkFile::BeginChanges(shouldReloadIfChanged);
    for (TCustomVdkFile* f : Files(true))
        f->BeginChanges(shouldReloadIfChanged);
    return result;
}

void TVdkMainFile::EndChanges()
{
    for (TCustomVdkFile* f : Files(true))
        f->EndChanges();
    TCustomVdkFile::EndChanges();
}

void TVdkMainFile::CancelChanges()
{
    UpdateSortedLists();
    if (Modified()) {
        TCustomVdkFile::CancelChanges();
        return;
    }
    for (TCustomVdkFile* f : Files(false))
        f->CancelChanges();
}

TCustomVdkData* TVdkMainFile::GetSpecialFileForLoad(int kind)
{
    if (TCustomVdkData* existing = SpecialFile(kind))
        return existing;
    if (!vdkext::Kind(kind))
        return nullptr;
    auto* file = new TExtendedFile(this, nullptr, this, QString(), UserName());
    file->SetExType(kind);
    file->SetFileVersion(FileVersion());
    // Special files come first among the root's children, in the order they were read.
    TCustomVdkData* next = FirstChild();
    while (next && next->DataType() == vdkdt::ExtendedFile)
        next = Child(next->Position + 1);
    if (!InsertBefore(next, file, false)) {
        TCustomVdkData::Free(file);
        return nullptr;
    }
    SetSpecialFile(kind, file);
    return file;
}

void TVdkMainFile::PrepareLoadFromXML()
{
    SetCacheLoaded(false);
    SetCanWrite(true);
    SetBlockWrite(vdkbr::NotBlocked);
    SetReadOnly(false);
}

void TVdkMainFile::CreateDefaultFiles()
{
    if (FilesCount() > 0)
        return;
    for (int kind : {vdkext::Clipboard, vdkext::AutoCorrect, vdkext::LastUsed})
        GetSpecialFileForLoad(kind);
    const QString folder = vdk::ProgramFolders().DocumentsDataFolder;
    if (folder.isEmpty() || !vdk::EnsurePrivateFolder(folder))
        return;
    TCustomVdkData* file = InsertNew(LastChild(), vdkdt::File, Translator().TranslateStr(1000), UserName(), false);
    if (auto* f = dynamic_cast<TCustomVdkFile*>(file))
        f->SetLocation(folder + QStringLiteral("phrases.vkp"), vdkft::Local, true);
}

bool TVdkMainFile::ConfigAllowed() const
{
    return !vdkdata::DataSettings().NoSettings();
}

bool TVdkMainFile::CheckPasswords(bool checkStart, bool checkOpen)
{
    QList<TCustomVdkFile*> files{this};
    files += Files(true);
    for (TCustomVdkFile* f : files) {
        if (!((checkStart && f->CheckPwdOnStart()) || (checkOpen && f->CheckPwdOnOpen())))
            continue;
        if (!f->ProcPWDRead(QString(), !f->IsReadOnly() && ConfigAllowed()))
            return false;
    }
    return true;
}
