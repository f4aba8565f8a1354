// The phrase file's background check of its stored copy.
#include "storage/CustomVdkFile.h"

#include "storage/FileCheckThread.h"
#include "storage/LoginSecrets.h"

#include <cmath>

namespace {

// Stamps are the same when they differ by less than a millisecond.
bool SameStamp(TDateTime a, TDateTime b)
{
    return std::fabs(a - b) < 1.0 / 86'400'000.0;
}

// The file's location for the log: never with login data.
QString Shown(const TCustomVdkFile& file)
{
    return vdkstorage::LoggableLocation(file.GetCurrentFile(false), file.VdkFileType());
}

} // namespace

void TCustomVdkFile::StartFileCheck()
{
    if (Store().ReportsChanges())
        return;
    // One check at a time; a change noticed meanwhile is checked right after,
    // since the running check may have seen the copy before it.
    if (!fFileCheckCompleted) {
        fFileCheckAgain = true;
        return;
    }
    const QString location = GetLocation();
    if (location.isEmpty())
        return;
    fFileCheckCompleted = false;
    const std::weak_ptr<int> alive = fAliveToken;
    TFileCheckThread::Start(
        MakeFileCheck(fFileType, location),
        [this, alive, known = lastFileDate](bool exists, TDateTime date) {
            if (alive.expired())
                return;
            // The program saved or loaded the copy itself while the check ran:
            // the stamp may be the one from before, which would read as a
            // change by another program and load the file again under the
            // nodes in use. The copy is checked again instead.
            if (!SameStamp(known, lastFileDate) && !SameStamp(date, lastFileDate)) {
                fFileCheckCompleted = true;
                fFileCheckAgain = false;
                StartFileCheck();
                return;
            }
            ProceedFileCheck(exists, date);
        },
        [this, alive](const QString& message) {
            if (!alive.expired())
                DoFileCheckError(message);
        });
}

void TCustomVdkFile::ProceedFileCheck(bool exists, TDateTime date)
{
    fFileCheckCompleted = true;
    struct TAgain {
        TCustomVdkFile& File;
        ~TAgain()
        {
            if (File.fFileCheckAgain) {
                File.fFileCheckAgain = false;
                File.StartFileCheck();
            }
        }
    } again{*this};
    if (Store().ReportsChanges())
        return;
    // The stored copy answered.
    SetReadProblem({});
    if (fLoading || fSaving || fRootNode->IsClearing())
        return;
    // Changes kept on the cache copy while the stored copy was out of reach
    // go to it now (merged with it first when it changed too); a stored copy
    // that is not there (never stored yet, or removed) is made from them.
    if (fMerge.Unsynced() && !fModified && !IsReadOnly() && BlockReason() != vdkbr::NotLoaded) {
        LogMessage(QStringLiteral("The stored copy is back; writing the changes kept meanwhile: ") + Shown(*this), 0);
        SetModified(true);
        AcceptChanges(false, true);
        return;
    }
    if (!exists)
        return;
    if (BlockReason() == vdkbr::NotLoaded) {
        // The very copy that was read already would only read the same again:
        // a large library would keep the program busy for nothing.
        if (lastFileDate != 0 && SameStamp(date, lastFileDate))
            return;
        Load();
        return;
    }
    if (SameStamp(date, lastFileDate))
        return;
    // A file whose stored stamp was never learnt has nothing to compare with.
    if (lastFileDate == 0) {
        lastFileDate = date;
        return;
    }
    if (fModified) {
        // Both sides changed: the stored copy is merged in when this one is saved.
        LogMessage(QStringLiteral("The stored copy changed while this copy has changes: ")
                       + Shown(*this),
                   0);
        return;
    }
    LogMessage(QStringLiteral("The stored copy changed; loading it again: ")
                   + Shown(*this),
               0);
    Load();
}

void TCustomVdkFile::DoFileCheckError(const QString& message)
{
    fFileCheckCompleted = true;
    fFileCheckAgain = false;
    LogMessage(QStringLiteral("Threaded File Check: ") + message, 0);
    if (!Store().OnThisComputer())
        SetReadProblem(message);
}
