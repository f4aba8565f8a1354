/*
 * Searches cloud folders on a worker thread and offers the files found to the user on the main
 * thread. StartDropBoxScan starts the thread, whose run collects paths with ScanCloudFolder and
 * posts them to FilesFound, which drops unwanted ones, asks and adds. The thread's end arrives
 * separately in DropBoxScanTerminated. fThread doubles as the sign that a scan runs, so both ways
 * of ending one, DropBoxScanTerminated and Wait, delete the thread and clear it.
 */
#include "shell/CloudFolderScan.h"

#include "controls/DialogRules.h"
#include "controls/DialogService.h"
#include "controls/FoundFilesDlg.h"
#include "controls/VdkDialogs.h"
#include "core/DesktopFolders.h"
#include "core/Translator.h"
#include "data/DataTypes.h"
#include "storage/VdkMainFile.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

QString Text(int id)
{
    return Translator().TranslateStr(id);
}

} // namespace

void ScanCloudFolder(const QString& folder, const QString& ending, QStringList& found)
{
    // Both sides are lowered, so "Team.VKP" fits ".vkp". The test looks at the name's end only:
    // "OldSettings.textexpander" fits "Settings.textexpander" too.
    const QString lowerEnding = ending.toLower();
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().startsWith(u'.'))
            continue;
        // Linked folders are not entered, since a link to a parent folder would make the recursion
        // endless. A link to a file still counts, as isFile follows it.
        if (entry.isDir() && !entry.isSymLink())
            ScanCloudFolder(entry.filePath(), ending, found);
        else if (entry.isFile() && entry.fileName().right(lowerEnding.size()).toLower() == lowerEnding)
            found << entry.filePath();
    }
}

TDropBoxScanThread::TDropBoxScanThread(QStringList folders, QObject* context,
                                       std::function<void(const QStringList&)> callBack)
    : fFolders(std::move(folders)), fContext(context), fCallBack(std::move(callBack))
{
}

void TDropBoxScanThread::run()
{
    QStringList found;
    for (const QString& folder : std::as_const(fFolders)) {
        // QDir takes an empty path for the current folder, which would then be searched instead.
        if (folder.isEmpty())
            continue;
        ScanCloudFolder(folder, QStringLiteral(".vkp"), found);
        ScanCloudFolder(folder, QStringLiteral("Settings.textexpander"), found);
    }
    // Posted, not waited for: the main thread may be waiting for this thread to end.
    if (!found.isEmpty() && fCallBack)
        QMetaObject::invokeMethod(fContext, [callBack = fCallBack, found] { callBack(found); }, Qt::QueuedConnection);
}

TCloudFolderScan::~TCloudFolderScan()
{
    // The thread must have ended before the members go: destroying a running QThread aborts the
    // program. Results posted but not yet delivered vanish with fContext.
    Wait();
}

bool TCloudFolderScan::StartDropBoxScan()
{
    if (!HiddenMode || !HiddenMode() || fThread)
        return false;
    const QStringList folders = Folders ? Folders()
                                        : QStringList{vdk::GetDropboxFolder(), vdk::GetSkyDriveFolder(),
                                                      vdk::GetGoogleDriveFolder()};
    fThread = new TDropBoxScanThread(folders, &fContext, [this](const QStringList& files) { FilesFound(files); });
    // The signal comes from the worker and fContext lives on the main thread, so the call is
    // queued, behind the list that run posted before. Connected before the start, so even a very
    // short scan is not missed.
    QObject::connect(fThread, &QThread::finished, &fContext, [this] { DropBoxScanTerminated(); });
    fThread->start(QThread::LowPriority);
    return true;
}

void TCloudFolderScan::Wait()
{
    if (fThread) {
        fThread->wait();
        delete fThread;
        fThread = nullptr;
    }
}

void TCloudFolderScan::DropBoxScanTerminated()
{
    // Wait may have deleted the thread while this call was still queued.
    if (!fThread)
        return;
    fThread->wait();
    delete fThread;
    fThread = nullptr;
    if (OnTerminated)
        OnTerminated();
}

void TCloudFolderScan::FilesFound(QStringList files)
{
    // Goes backwards, so that removing an entry does not shift those still to be checked.
    for (qsizetype i = files.size() - 1; i >= 0; --i)
        if (!fLibrary.CheckDuplicateFileName(files[i], vdkft::Local, nullptr))
            files.removeAt(i);
    if (files.isEmpty())
        return;
    const bool settings = SettingsVisible && SettingsVisible();
    bool added = false;
    if (files.size() == 1) {
        const QString text = vdkctl::FormatText(Text(665), {QDir::toNativeSeparators(files.first())});
        const int answer = settings ? DialogService().MessageBox(nullptr, text, Text(840),
                                                                 vdkdlg::MB_OKCANCEL | vdkdlg::MB_ICONQUESTION)
                                    : ShowHintMessageText(24, text);
        if (answer == vdkdlg::IDOK && AddLocalFile) {
            AddLocalFile(files.first());
            added = true;
        }
    } else {
        TFoundFilesDlg dlg;
        // The settings dialog has its own switch for the scan.
        dlg.NotAgainCheck->setVisible(!settings);
        dlg.SetFiles(files);
        if (DialogService().ExecDialog(&dlg) == vdkdlg::mrOk && AddLocalFile) {
            for (const QString& path : dlg.GetSelectedFiles()) {
                AddLocalFile(path);
                added = true;
            }
        }
        // Stored whichever way the dialog was closed.
        DialogState().HintFlags[24] = !dlg.NotAgainCheck->isChecked();
    }
    const int sync = DoSyncFiles ? DoSyncFiles() : 255;
    if (added && sync != 0 && sync != 255
        && DialogService().MessageBox(nullptr, Text(663), Text(823), vdkdlg::MB_YESNO | vdkdlg::MB_ICONWARNING)
            == vdkdlg::IDYES
        && OpenSettings)
        OpenSettings(14);
}
