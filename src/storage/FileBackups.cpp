#include "storage/FileBackups.h"

#include "core/AtomicSave.h"
#include "core/Exception.h"
#include "core/ProgramFolders.h"
#include "core/TextFormat.h"
#include "core/Translator.h"
#include "data/RootServices.h"
#include "storage/CustomVdkFile.h"
#include "storage/FileServices.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString Text(int n) { return Translator().TranslateStr(n); }

} // namespace

TBackupName TFileBackups::Name(bool useOldLocation) const
{
    TVdkRootServices* services = fFile.RootFolder()->Root();
    if (!services || fFile.IsLibraryRoot())
        return {};
    TBackupSource source;
    source.Kind = fFile.VdkFileType();
    source.Location = fFile.GetLocation();
    source.WorkDomain = services->WorkDomain();
    source.UserName = services->UserName();
    return ::GetBackupName(source, vdkstorage::FileServices().BackupSettings(), useOldLocation);
}

void TFileBackups::Make()
{
    const TBackupSettings settings = vdkstorage::FileServices().BackupSettings();
    if (settings.BackupCount <= 0 || fFile.IsLibraryRoot())
        return;
    const TBackupName name = Name(false);
    if (name.IsEmpty())
        return;
    // A backup that cannot be written never holds up the save it comes
    // before (its folder may be on a full disk, the file on another): it is
    // said without a window and the save goes on.
    vdk::MakeFolderPath(name.Folder);
    if (!QFileInfo(name.Folder).isDir()) {
        fFile.BackupFailed(FormatS(Text(2991), {name.FullPath, QStringLiteral("the folder could not be created")}));
        return;
    }
    QString moveError;
    if (!MoveOldBackups(name.Folder, Name(true).Folder, &moveError))
        fFile.BackupFailed(FormatS(Text(2991), {moveError, QStringLiteral("the old backups could not be moved")}));
    RemoveOldBackups(name.Folder, settings.BackupCount);
    QString source;
    if (fFile.CacheLoaded())
        source = fFile.GetCacheFileName();
    else if (fFile.Store().OnThisComputer())
        source = fFile.LocalLocation();
    if (source.isEmpty())
        return;
    QString error;
    if (!CopyToBackup(source, name.FullPath, &error) && QFileInfo::exists(source))
        fFile.BackupFailed(FormatS(Text(2991), {name.FullPath, error}));
}

bool TFileBackups::BackupBeforeRestore()
{
    const TBackupSettings settings = vdkstorage::FileServices().BackupSettings();
    TBackupName name = Name(false);
    if (name.IsEmpty())
        return false;
    vdk::MakeFolderPath(name.Folder);
    RemoveOldBackups(name.Folder, settings.BackupCount);
    // Names have a one-second resolution: the backup about to be restored may
    // have this very name, and must not be replaced by what it is to undo.
    const QString base = name.FileName.left(name.FileName.size() - 4);
    for (int n = 2; QFileInfo::exists(name.FullPath); ++n) {
        name.FileName = base + QStringLiteral(" (%1).vkp").arg(n);
        name.FullPath = QDir(name.Folder).filePath(name.FileName);
    }
    for (;;) {
        QByteArray bytes;
        QString error;
        if (fFile.BuildZipStream(bytes)) {
            try {
                vdk::SaveFileAtomic(name.FullPath, bytes, 0600);
                return true;
            } catch (const EVdkException& e) {
                error = e.Message();
            }
        } else {
            error = fFile.LastError();
        }
        if (!fFile.RetryOrCancel(FormatS(Text(2991), {name.FullPath, error})))
            return false;
    }
}

std::vector<TBackupFile> TFileBackups::List() const
{
    const TBackupName name = Name(false);
    return name.IsEmpty() ? std::vector<TBackupFile>() : ::ListBackups(name.Folder);
}

bool TFileBackups::Restore(const QString& fileName)
{
    const QString folder = Folder();
    if (!fFile.Store().OnThisComputer()) {
        fFile.Refresh();
        return false;
    }
    // The file as it is now becomes a backup first, even with backups
    // switched off: a restore must be undoable.
    if (!BackupBeforeRestore())
        return false;
    try {
        RestoreLocalBackup(folder, fileName, fFile.LocalLocation());
    } catch (const EVdkException& e) {
        fFile.ShowError(FormatS(Text(2990), {QDir(folder).filePath(fileName), e.Message()}), false);
        return false;
    }
    fFile.Refresh();
    return true;
}
