#include "storage/PhraseFileWatcher.h"

#include "storage/RemoteLocations.h"
#include "storage/VdkMainFile.h"

#include <QFileInfo>
#include <QSet>

namespace {

// The user's phrase files; the special files are the program's own.
template <class F>
void ForEachFile(TVdkMainFile& library, F f)
{
    for (int i = 0; i < library.Count(); ++i)
        if (auto* file = vdk::FileAt(library.Child(i)); file && !file->IsSpecialFile())
            f(*file);
}

} // namespace

TPhraseFileWatcher::TPhraseFileWatcher(TVdkMainFile& library, QObject* parent)
    : QObject(parent), fLibrary(library)
{
    connect(&fWatcher, &QFileSystemWatcher::fileChanged, this, &TPhraseFileWatcher::LocalChanged);
    // Programs that save by renaming a new copy over the old one change the folder.
    connect(&fWatcher, &QFileSystemWatcher::directoryChanged, this, &TPhraseFileWatcher::LocalChanged);
    connect(&fRemoteTimer, &QTimer::timeout, this, [this] {
        Resync();
        CheckRemoteFiles();
    });
    fRemoteTimer.setTimerType(Qt::VeryCoarseTimer);
    SetRemoteInterval(DefaultRemoteMinutes * 60 * 1000);
    // Kept changes go out as soon as the store answers, not at the next check:
    // tried on a short beat, and at once when the user's own command reached
    // the cloud store.
    connect(&fKeptTimer, &QTimer::timeout, this, &TPhraseFileWatcher::SendKept);
    fKeptTimer.start(KeptRetryMs);
    SetCloudReached([this] { SendKept(); });
}

TPhraseFileWatcher::~TPhraseFileWatcher()
{
    SetCloudReached({});
}

void TPhraseFileWatcher::SendKept()
{
    ForEachFile(fLibrary, [](TCustomVdkFile& file) {
        if (file.Kind().Polled && !file.Loading() && file.Merge().Unsynced())
            file.StartFileCheck();
    });
}

void TPhraseFileWatcher::SetRemoteInterval(int milliseconds)
{
    if (milliseconds > 0)
        fRemoteTimer.start(milliseconds);
    else
        fRemoteTimer.stop();
}

void TPhraseFileWatcher::Resync()
{
    QSet<QString> wanted;
    ForEachFile(fLibrary, [&](TCustomVdkFile& file) {
        if (file.Kind().Reach != TKindReach::Local)
            return;
        const QFileInfo info(file.GetCurrentFile(false));
        if (info.fileName().isEmpty())
            return;
        wanted << info.absolutePath();
        if (info.isFile())
            wanted << info.absoluteFilePath();
    });
    const QStringList watched = fWatcher.files() + fWatcher.directories();
    for (const QString& path : watched)
        if (!wanted.contains(path))
            fWatcher.removePath(path);
    for (const QString& path : std::as_const(wanted))
        if (!watched.contains(path) && QFileInfo::exists(path))
            fWatcher.addPath(path);
}

void TPhraseFileWatcher::CheckRemoteFiles()
{
    ForEachFile(fLibrary, [](TCustomVdkFile& file) {
        if (file.Kind().Polled && !file.Loading())
            file.StartFileCheck();
    });
}

void TPhraseFileWatcher::LocalChanged(const QString& path)
{

    const QFileInfo changed(path);
    ForEachFile(fLibrary, [&](TCustomVdkFile& file) {
        if (file.Kind().Reach != TKindReach::Local || file.Loading())
            return;
        const QFileInfo info(file.GetCurrentFile(false));
        if (info.absoluteFilePath() == changed.absoluteFilePath() || info.absolutePath() == changed.absoluteFilePath())
            file.StartFileCheck();
    });
    // A file replaced by a rename is a new file to the watcher.
    Resync();
}
