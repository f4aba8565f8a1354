// The remote phrase files' part of the program: the watcher that notices
// changed stored copies, the browser of the cloud store's authorisation,
// where the user's cloud token pair is kept, and the scan of the cloud
// clients' folders for phrase files.
#include "app/ProgramWiring.h"

#include "app/EditorWiring.h"
#include "core/DesktopFolders.h"
#include "platform/ShellLauncher.h"
#include "shell/CloudFolderScan.h"
#include "shell/FileCommands.h"
#include "shell/SettingsCommands.h"
#include "shell/VdkMWnd4.h"
#include "shell/FileReports.h"
#include "storage/CloudTokenFile.h"
#include "storage/DropBox.h"
#include "storage/FileServices.h"
#include "storage/PhraseFileWatcher.h"
#include "storage/RemoteStores.h"
#include "storage/VdkMainFile.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

void TProgramWiring::WireRemoteFiles()
{
    RegisterRemoteStores();
    fFileWatcher = std::make_unique<TPhraseFileWatcher>(*fLibrary);
    // A file that finished loading or saving may have a new location to follow.
    const auto follow = [this](std::function<void(TCustomVdkFile*)> chained) {
        return [this, chained](TCustomVdkFile* file) {
            if (chained)
                chained(file);
            if (fFileWatcher)
                fFileWatcher->Resync();
        };
    };
    fFileReports->ChainedEndLoad = follow(fFileReports->ChainedEndLoad);
    fFileReports->ChainedEndSave = follow(fFileReports->ChainedEndSave);

    fCloudScan = std::make_unique<TCloudFolderScan>(*fLibrary);
    fCloudScan->HiddenMode = [this] { return fMainWindow->Settings().ShowHidden(); };
    fCloudScan->AddLocalFile = [this](const QString& path) {
        if (fEditorWiring)
            fEditorWiring->FileCommands().AddNewFile(path, vdkft::Local, 2976);
    };
    fCloudScan->SettingsVisible = [this] { return fSettingsCommands && fSettingsCommands->FormVisible(); };
    fCloudScan->OpenSettings = [this](int bubbleHelp) { fMainWindow->OpenSettings(bubbleHelp, -1); };
    fCloudScan->DoSyncFiles = [this] {
        return fSettingsCommands ? fSettingsCommands->Value(QStringLiteral("DoSyncFiles")).toInt() : 255;
    };
    // The options' scan button comes back once the scan is over, when there is a Dropbox folder.
    fCloudScan->OnTerminated = [] {
        for (QWidget* widget : QApplication::allWidgets())
            if (widget->objectName() == QLatin1String("DropBoxScanBtn"))
                widget->setEnabled(!vdk::GetDropboxFolder().isEmpty());
    };

    SetCloudBrowser([](const QString& url) {
        vdk::TShellLauncher* launcher = vdk::ShellLauncher();
        return launcher && launcher->OpenDocument(url).Code == vdk::scOk;
    });
    // The token pair lives in a file of the user's private data folder, read
    // when a cloud file first needs it.
    const auto tokenFile = [] {
        const QString folder = vdkstorage::FileServices().UserDataFolder();
        return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("cloud-token"));
    };
    TCloudTokens::SetStorage(
        [tokenFile] {
            const QString file = tokenFile();
            return file.isEmpty() ? QPair<QString, QString>() : ReadCloudTokenFile(file);
        },
        [tokenFile](const QString& token, const QString& secret) {
            const QString file = tokenFile();
            if (!file.isEmpty())
                WriteCloudTokenFile(file, token, secret);
        });
}
