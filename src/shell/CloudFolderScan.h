// The scan of the local folders of cloud-storage clients for phrase files and
// TextExpander settings that are not yet in the library, and the offer to add
// them as local phrase files. The search runs on a thread of its own; what it
// found is handled on the main thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

class TVdkMainFile;

// The files below Folder (hidden names skipped) whose names end with Ending, compared without case.
void ScanCloudFolder(const QString& folder, const QString& ending, QStringList& found);

class TDropBoxScanThread : public QThread {
public:
    // CallBack runs on the main thread (in Context's lifetime), only when something was found.
    TDropBoxScanThread(QStringList folders, QObject* context, std::function<void(const QStringList&)> callBack);

protected:
    void run() override;

private:
    QStringList fFolders;
    QObject* fContext;
    std::function<void(const QStringList&)> fCallBack;
};

class TCloudFolderScan {
public:
    explicit TCloudFolderScan(TVdkMainFile& library) : fLibrary(library) {}
    ~TCloudFolderScan();

    // The program runs with "-hidden"; unset: it does not.
    std::function<bool()> HiddenMode;
    // The cloud folders in the order they are searched (unset: the desktop's).
    std::function<QStringList()> Folders;
    // Adds a local phrase file; unset: nothing is added.
    std::function<void(const QString& path)> AddLocalFile;
    // The settings dialog is visible (it owns the questions then).
    std::function<bool()> SettingsVisible;
    // Opens the synchronisation settings with a help balloon.
    std::function<void(int bubbleHelp)> OpenSettings;
    // The remembered merge choice (0 merge, 255 ask).
    std::function<int()> DoSyncFiles;
    // The scan ended (found or not).
    std::function<void()> OnTerminated;

    // False without "-hidden" or while a scan runs.
    bool StartDropBoxScan();
    bool Running() const { return fThread != nullptr; }
    void FilesFound(QStringList files);
    // Waits for a running scan (at shutdown).
    void Wait();

private:
    void DropBoxScanTerminated();
    TVdkMainFile& fLibrary;
    // The found files reach the main thread in its lifetime only.
    QObject fContext;
    TDropBoxScanThread* fThread = nullptr;
};
