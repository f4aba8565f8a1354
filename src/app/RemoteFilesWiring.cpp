// The remote phrase files' part of the program: the watcher that notices
// changed stored copies, the browser of the cloud store's authorisation and
// where the user's cloud token pair is kept.
#include "app/ProgramWiring.h"

#include "platform/ShellLauncher.h"
#include "shell/FileReports.h"
#include "storage/CloudTokenFile.h"
#include "storage/DropBox.h"
#include "storage/FileServices.h"
#include "storage/PhraseFileWatcher.h"
#include "storage/VdkMainFile.h"

#include <QDir>

void TProgramWiring::WireRemoteFiles()
{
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
