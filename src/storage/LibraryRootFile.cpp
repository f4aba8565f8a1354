/*
 * Spreads saving and edit sessions from the library root's file to the library's other files, and
 * passes their load and waiting events on to the library. Each override checks fLibrary first,
 * since LibraryGone clears it; the file then acts on itself alone or ignores the event.
 */
#include "storage/LibraryRootFile.h"

#include "storage/VdkMainFile.h"

#include <QElapsedTimer>

TLibraryRootFile::TLibraryRootFile(TVdkMainFile& library) : TCustomVdkFile(&library, nullptr), fLibrary(&library)
{
}

bool TLibraryRootFile::AcceptChanges(bool doSync, bool saveExtended)
{
    if (!fLibrary)
        return TCustomVdkFile::AcceptChanges(doSync, saveExtended);
    QElapsedTimer timer;
    timer.start();
    bool ok = TCustomVdkFile::AcceptChanges(doSync, saveExtended);
    // The call stands before "&& ok", so that a failed file does not keep the later ones from
    // being saved.
    for (TCustomVdkFile* f : fLibrary->Files(true))
        if (saveExtended || !f->IsSpecialFile())
            ok = f->AcceptChanges(doSync, true) && ok;
    LogMessage(QStringLiteral("Saved all files in: %1 ms").arg(timer.elapsed()), 0);
    return ok;
}

bool TLibraryRootFile::BeginChanges(bool shouldReloadIfChanged)
{
    const bool result = TCustomVdkFile::BeginChanges(shouldReloadIfChanged);
    if (fLibrary)
        for (TCustomVdkFile* f : fLibrary->Files(true)) {
            // The editor opens on the library: items kept twice are in front of the user.
            if (ChangeCount() == 1)
                f->Merge().BothKeptSeen();
            f->BeginChanges(shouldReloadIfChanged);
        }
    return result;
}

void TLibraryRootFile::EndChanges()
{
    if (fLibrary)
        for (TCustomVdkFile* f : fLibrary->Files(true))
            f->EndChanges();
    TCustomVdkFile::EndChanges();
}

void TLibraryRootFile::CancelChanges()
{
    if (!fLibrary) {
        TCustomVdkFile::CancelChanges();
        return;
    }
    fLibrary->UpdateSortedLists();
    // A modified root cancels only through its own file; the other files are cancelled one by one
    // only when it is unmodified.
    if (Modified()) {
        TCustomVdkFile::CancelChanges();
        return;
    }
    for (TCustomVdkFile* f : fLibrary->Files(false))
        f->CancelChanges();
}

void TLibraryRootFile::FileLoadEnded(TCustomVdkFile* file)
{
    if (fLibrary)
        fLibrary->DoEndLoad(file->RootFolder());
}

void TLibraryRootFile::FileWaitingChanged(TCustomVdkFile* file, bool waiting)
{
    if (fLibrary && file != this)
        fLibrary->FileWaitingChanged(file, waiting);
}
