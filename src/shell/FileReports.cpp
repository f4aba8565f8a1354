#include "shell/FileReports.h"

#include "controls/DialogLayout.h"
#include "controls/DialogRules.h"
#include "controls/DialogService.h"
#include "controls/VdkDialogs.h"
#include "core/FileHelpers.h"
#include "core/Translator.h"
#include "core/Versions.h"
#include "shell/VdkMWnd4.h"
#include "storage/VdkMainFile.h"

#include <QDir>

namespace {

QString Text(int id)
{
    return Translator().TranslateStr(id);
}

// A file whose stored copy cannot be read still expands what it holds: the
// cache copy, or what was read before the store went out of reach.
bool PhrasesInUse(const TCustomVdkFile& file)
{
    const TBlockReason reason = file.BlockReason();
    return file.CacheLoaded()
           || (reason != vdkbr::BadDocument && reason != vdkbr::NoPassword && reason != vdkbr::Unreadable
               && reason != vdkbr::NotLoaded);
}

// Why the stored copy cannot be read, and what is used meanwhile.
QString ReadProblemText(const TCustomVdkFile& file)
{
    return file.ReadProblem() + u' ' + Text(PhrasesInUse(file) ? 6765 : 6766);
}

} // namespace

TFileReports::TFileReports(TVdkMainFile& library, TvdkMWnd4& window) : fLibrary(library), fWindow(window) {}

void TFileReports::Attach()
{
    TFileEvents& events = fLibrary.FileEvents();
    events.OnStartLoad = [this](TCustomVdkFile* file) {
        ++fLoadCount;
        Changed();
        if (ChainedStartLoad)
            ChainedStartLoad(file);
    };
    events.OnEndLoad = [this](TCustomVdkFile* file) {
        if (fLoadCount > 0)
            --fLoadCount;
        UpdateCaption();
        Changed();
        if (ChainedEndLoad)
            ChainedEndLoad(file);
        EndLoad(file);
    };
    events.OnStartSave = [this](TCustomVdkFile* file) {
        ++fSaveCount;
        Changed();
        if (ChainedStartSave)
            ChainedStartSave(file);
    };
    events.OnEndSave = [this](TCustomVdkFile* file) {
        if (fSaveCount > 0)
            --fSaveCount;
        Changed();
        if (ChainedEndSave)
            ChainedEndSave(file);
    };
    events.OnFileModified = [this](TCustomVdkFile*, bool) { UpdateCaption(); };
    // Said in a balloon: the save may have run in the background, where no
    // window may open over the program the user types in.
    events.OnChangesKept = [this](TCustomVdkFile* file, const QString& why) {
        const QString shown = vdkctl::ShortFileName(file->GetCurrentFile(false), 60);
        fWindow.DoLog(QStringLiteral("Changes kept on this computer, not yet sent: %1 (%2)").arg(shown, why), 0, true);
        fWindow.ShowBalloon(vdkctl::FormatText(Text(5880), {shown, why}), 0, 10'000);
        fWindow.UpdateStatusBar();
    };
    // A stored copy out of reach is said where no window opens; the user may
    // type in another program meanwhile. What is used instead is said too.
    events.OnReadProblem = [this](TCustomVdkFile* file, const QString& why) {
        const QString shown = vdkctl::ShortFileName(file->GetCurrentFile(false), 60);
        if (why.isEmpty()) {
            fWindow.DoLog(QStringLiteral("The stored copy can be read again: %1").arg(shown), 0, true);
        } else if (!file->IsLibraryRoot() && !fWindow.AppClosing()) {
            fWindow.DoLog(QStringLiteral("The stored copy cannot be read: %1").arg(why), 0, true);
            fWindow.ShowBalloon(why + u' ' + Text(PhrasesInUse(*file) ? 6765 : 6766), 0, 10'000);
        }
        fWindow.UpdateStatusBar();
    };
    events.OnBackupFailed = [this](TCustomVdkFile*, const QString& why) {
        if (!fWindow.AppClosing())
            fWindow.ShowBalloon(why, 0, 10'000);
    };
    events.OnFileLocationChanged = [this](TCustomVdkFile* file, const QString& oldLocation, const QString&,
                                          bool& shouldSave) { FileLocationChanged(file, oldLocation, shouldSave); };
}

void TFileReports::Changed()
{
    fWindow.UpdateTrayIcon();
    fWindow.UpdateStatusBar();
}

QString TFileReports::Caption() const
{
    return fWindow.GetProgramTitle() + (fLibrary.AnyFileModified() ? QStringLiteral(" *") : QString());
}

void TFileReports::UpdateCaption()
{
    fWindow.setWindowTitle(Caption());
}

QString TFileReports::LoadFailures() const
{
    QStringList lines;
    for (TCustomVdkData* data : fLibrary.FileList()) {
        auto* file = vdk::FileAt(data);
        if (!file || file->IsSpecialFile())
            continue;
        const TBlockReason reason = file->BlockReason();
        if (reason == vdkbr::BadDocument || reason == vdkbr::NoPassword || reason == vdkbr::Unreadable)
            lines << vdkctl::FormatText(Text(3811), {vdkctl::ShortFileName(file->GetCurrentFile(true), 60)});
        else if (reason == vdkbr::NewerVersion)
            lines << vdkctl::FormatText(Text(3812), {vdkctl::ShortFileName(file->GetCurrentFile(true), 60)});
        else if (!file->ReadProblem().isEmpty())
            lines << ReadProblemText(*file);
    }
    return lines.join(QLatin1Char('\r'));
}

void TFileReports::EndLoad(TCustomVdkFile* file)
{
    if (file->IsLibraryRoot() || file->BlockReason() != vdkbr::NewerVersion || fWindow.AppClosing())
        return;
    const QString text = file->GetCurrentFile(true) + QStringLiteral("\r\r")
                         + vdkctl::FormatText(Text(872), {vdk::VersionToStr(file->FileVersion())});
    if (SystemModalMessageBox(nullptr, text, Text(823), vdkdlg::MB_YESNO | vdkdlg::MB_ICONINFORMATION) == vdkdlg::IDYES && OpenUrl)
        OpenUrl(vdk::GetDownloadPageURL(Translator().CurLanguageID()));
}

void TFileReports::FileLocationChanged(TCustomVdkFile* file, const QString& oldLocation, bool& shouldSave)
{
    // What the file holds goes to where it came from before it leaves: its
    // changes are never dropped for the sake of a question about backups.
    shouldSave = true;
    if (fWindow.Settings().BackupCount() <= 0 || !file->Kind().WrittenHere || file->IsReadOnly())
        return;
    const QString folder = file->Backups().Folder();
    if (folder.isEmpty() || QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        return;
    const QString text = vdkctl::FormatText(Text(5960), {vdkctl::ShortFileName(oldLocation, 60), vdkctl::ShortFileName(folder, 60)});
    if (DialogService().MessageBox(nullptr, text, Text(840), vdkdlg::MB_YESNO | vdkdlg::MB_ICONQUESTION | vdkdlg::MB_DEFBUTTON2)
        == vdkdlg::IDYES)
        vdk::DeleteFolderTree(folder);
}
