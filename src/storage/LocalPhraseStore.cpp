/*
 * Reads and writes phrase files on local disks and network shares, and describes this kind of
 * storage to the program. A save goes through WritePhraseArchive, which builds the archive in
 * memory, reads it back and only then replaces the file. The file's UTC time serves as the stamp:
 * Load, Save and Check return it, and MergeSource compares it with the one the caller knows to
 * find out whether the stored copy changed.
 */
#include "storage/LocalPhraseStore.h"

#include "core/AtomicSave.h"
#include "core/Exception.h"
#include "core/FileHelpers.h"
#include "core/Environment.h"
#include "core/PathHelpers.h"
#include "storage/FileServices.h"
#include "storage/PhraseFilePreread.h"
#include "storage/StorageKinds.h"

#include <QFileInfo>

#include <unistd.h>

namespace {

std::function<void(TSaveStep)>& FaultHook()
{
    // Held inside a function, so that it is constructed at first use, whatever the order in which
    // static objects are set up.
    static std::function<void(TSaveStep)> hook;
    return hook;
}

void Step(TSaveStep step)
{
    if (FaultHook())
        FaultHook()(step);
}

} // namespace

void SetSaveFaultHook(std::function<void(TSaveStep)> hook) { FaultHook() = std::move(hook); }

TLocalFileContent ReadLocalPhraseFile(const QString& path, int programVersion)
{
    TLocalFileContent content;
    const QFileInfo info(path);
    // An empty file counts as a missing one: Exists stays unset and nothing is raised.
    if (!info.exists() || (info.isFile() && info.size() == 0))
        return content;
    if (!info.isFile())
        throw EVdkFileError(QStringLiteral("Not a file: %1").arg(path));
    const QByteArray bytes = ReadFileShared(path);
    if (bytes.isEmpty())
        return content;
    content.Exists = true;
    content.FileDateUTC = vdk::GetFileTimeUTC(path, 1);
    content.ReadOnly = !IsLocalFileWritable(path);
    // ZIP archives begin with these two letters; other content is taken as the bare document.
    if (bytes.startsWith("PK")) {
        content.IsArchive = true;
        content.Archive = OpenPhraseArchive(bytes, programVersion);
        content.Document = content.Archive->Document;
    } else {
        content.Document = bytes;
    }
    return content;
}

void WritePhraseArchive(const QString& path, TArchive& zip)
{
    Step(TSaveStep::Build);
    QByteArray bytes;
    try {
        bytes = zip.ToBytes();
    } catch (const EVdkArchiveError& e) {
        // Callers then meet one exception type for a failed save, whether building the archive or
        // the read-back check failed.
        throw EVdkFileError(e.Message());
    }
    Step(TSaveStep::Verify);
    // Writing over the only copy is safe only when what replaces it reads back.
    const TOpenedPhraseArchive check = OpenPhraseArchive(bytes);
    // FF FE is the byte order mark of UTF-16 little-endian text, with which the document inside
    // must begin.
    if (!check.Document.startsWith("\xFF\xFE"))
        throw EVdkFileError(QStringLiteral("The phrase file did not read back: %1").arg(path));
    Step(TSaveStep::Write);
    // Mode 0600 lets only the file's owner read and write it.
    vdk::SaveFileAtomic(path, bytes, 0600);
}

bool IsLocalFileWritable(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // Both tests are needed: access() grants root a file of mode 0444, while the missing owner
    // write bit still marks it read-only.
    if (QFileInfo::exists(path))
        return ::access(name.constData(), W_OK) == 0 && (QFileInfo(path).permissions() & QFileDevice::WriteOwner);
    // A file not there yet is writable when its folder lets it be created.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    return ::access(folder.constData(), W_OK) == 0;
}

TStorageKind LocalStorageKind()
{
    TStorageKind kind;
    kind.Id = vdkft::Local;
    kind.Name = QStringLiteral("local");
    kind.ListTag = QStringLiteral("location");
    kind.ListOrder = 0;
    kind.CachePrefix = QStringLiteral("Local_");
    // Only a file on a network share keeps a cache copy: it may be gone.
    kind.CacheName = [](const QString& location, const QString&) {
        const QString path = vdk::ExpandEnvVars(location);
        return vdk::IsNetworkPath(path) ? QFileInfo(path).fileName() : QString();
    };
    kind.Opened = [](const QString& location) { return vdk::ExpandEnvVars(location); };
    // A file whose folder is there (it is made at the first save), or one on a share that may be offline now.
    kind.Check = [](const QString& location) {
        const QFileInfo info(vdk::ExpandEnvVars(location));
        const bool usable = !location.isEmpty() && !info.isDir() && QFileInfo(info.absolutePath()).isDir();
        return usable || vdk::IsNetworkPath(location);
    };
    kind.Reach = TKindReach::Local;
    kind.WrittenHere = true;
    kind.Maker = [](const TStoreLocation& where) { return std::make_unique<TLocalPhraseStore>(where.Location); };
    return kind;
}

int TLocalPhraseStore::Kind() const { return vdkft::Local; }

QString TLocalPhraseStore::Path() const { return vdk::ExpandEnvVars(fLocation); }

TStoreContent TLocalPhraseStore::Load()
{
    const QString path = Path();
    TStoreContent content;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || (info.isFile() && info.size() == 0))
        return content;
    const int programVersion = vdkstorage::FileServices().ProgramVersion();
    // Start-up may have read and opened the file already.
    if (std::optional<vdkpf::TPrereadFile> ahead = vdkpf::TakePreread(path)) {
        content.Stamp = vdk::GetFileTimeUTC(path, 1);
        content.Opened = OpenPhraseArchive(std::move(*ahead), programVersion);
    } else {
        if (!info.isFile())
            throw EVdkFileError(QStringLiteral("Not a file: %1").arg(path));
        content.Bytes = ReadFileShared(path);
        content.Stamp = vdk::GetFileTimeUTC(path, 1);
    }
    content.State = TStoreContent::TState::Loaded;
    content.ReadOnly = !IsLocalFileWritable(path);
    return content;
}

TDateTime TLocalPhraseStore::Save(TArchive& zip)
{
    const QString path = Path();
    WritePhraseArchive(path, zip);
    // The time is read after the write, so that it is the new file's stamp. Handed back to
    // MergeSource as the known one, it shows that nobody else has written since.
    return vdk::GetFileTimeUTC(path, 1);
}

TStoreCheck TLocalPhraseStore::Check()
{
    const QString path = Path();
    const QFileInfo info(path);
    // Matches Load, which also treats an empty file as absent.
    if (path.isEmpty() || !info.isFile() || info.size() == 0)
        return {};
    return {true, vdk::GetFileTimeUTC(path, 1)};
}

std::optional<TStoreContent> TLocalPhraseStore::MergeSource(TDateTime known)
{
    const TStoreCheck now = Check();
    // Any differing stamp counts as a change, an older one too: with 45000.5 known, 45000.4 leads
    // to a merge just as 45000.6 does, as after a restored backup.
    if (!now.Exists || now.Stamp == known || !CanSave())
        return std::nullopt;
    try {
        TStoreContent content = Load();
        if (content.State == TStoreContent::TState::Loaded)
            return content;
    } catch (const EVdkFileError&) {
        // An unreadable stored copy is not merged; the save goes on.
    }
    return std::nullopt;
}
