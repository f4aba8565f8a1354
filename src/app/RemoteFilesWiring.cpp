#include "app/RemoteFilesWiring.h"

#include "app/CloudTokenKeeper.h"
#include "app/EditorWiring.h"
#include "app/FtpLoginKeeper.h"
#include "controls/DialogRules.h"
#include "core/DesktopFolders.h"
#include "core/Translator.h"
#include "platform/ShellLauncher.h"
#include "platform/linux/SecretServiceStore.h"
#include "shell/CloudFolderScan.h"
#include "shell/FileCommands.h"
#include "shell/SettingsCommands.h"
#include "shell/VdkMWnd4.h"
#include "shell/FileReports.h"
#include "shell/MergePrompt.h"
#include "shell/NetworkDiscovery.h"
#include "storage/CustomVdkFile.h"
#include "storage/DropBox.h"
#include "storage/FileServices.h"
#include "storage/MergeQuestion.h"
#include "storage/PhraseFileWatcher.h"
#include "storage/RemoteStores.h"
#include "storage/VdkMainFile.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QTimer>
#include <QWidget>

TRemoteFilesWiring::TRemoteFilesWiring(TVdkMainFile& library, TvdkMWnd4& window, TFileReports& reports,
                                       IRemoteFilesLaterParts& later)
    : fLibrary(library)
    , fWindow(window)
    , fLater(later)
{
    RegisterRemoteStores();
    fFileWatcher = std::make_unique<TPhraseFileWatcher>(fLibrary);
    const auto applyInterval = [this] {
        const int minutes = fWindow.Settings().Value(TCfgId::RemoteCheckMinutes).toInt();
        if (fFileWatcher)
            fFileWatcher->SetRemoteInterval(std::max(1, minutes) * 60 * 1000);
    };
    applyInterval();
    // A file that finished loading or saving may have a new location to follow.
    const auto follow = [this](std::function<void(TCustomVdkFile*)> chained) {
        return [this, chained](TCustomVdkFile* file) {
            if (chained)
                chained(file);
            if (fFileWatcher)
                fFileWatcher->Resync();
        };
    };
    reports.ChainedEndLoad = follow(reports.ChainedEndLoad);
    reports.ChainedEndSave = follow(reports.ChainedEndSave);
    // A new or removed phrase file of the server kind decides again whether servers are searched.
    reports.ChainedEndLoad = [this, chained = reports.ChainedEndLoad](TCustomVdkFile* file) {
        if (chained)
            chained(file);
        if (TNetworkDiscovery* discovery = fLater.Discovery())
            discovery->UpdateDiscoveryEvent();
    };

    fMergePrompt = std::make_unique<TMergePrompt>();
    fMergePrompt->Remembered = [this] { return fWindow.Settings().DoSyncFiles(); };
    fMergePrompt->Remember = [this](int action) { fWindow.Settings().SetDoSyncFiles(action); };
    // A question about items both sides changed opens only while the user is
    // in one of the program's windows; otherwise both versions stay and a
    // balloon and the status line say so.
    fMergePrompt->UserInProgram = [] { return QApplication::activeWindow() != nullptr; };
    fMergePrompt->Notify = [this](const QString& text) {
        fWindow.ShowNotice(text, 8000);
        fWindow.UpdateStatusBar();
    };
    // The phrase files ask through it when the settings say ask.
    fPreviousMergeQuestion = vdkstorage::SetMergeQuestion(fMergePrompt.get());

    fCloudScan = std::make_unique<TCloudFolderScan>(fLibrary);
    fCloudScan->HiddenMode = [this] { return fWindow.Settings().ShowHidden(); };
    fCloudScan->AddLocalFile = [this](const QString& path) {
        if (TEditorWiring* editors = fLater.BuiltEditorWiring())
            editors->FileCommands().AddNewFile(path, vdkft::Local, 2976);
    };
    fCloudScan->SettingsVisible = [this] {
        TSettingsCommands* settings = fLater.BuiltSettingsCommands();
        return settings && settings->FormVisible();
    };
    fCloudScan->OpenSettings = [this](int bubbleHelp) { fWindow.OpenSettings(bubbleHelp, -1); };
    fCloudScan->DoSyncFiles = [this] {
        TSettingsCommands* settings = fLater.BuiltSettingsCommands();
        return settings ? settings->Value(QStringLiteral("DoSyncFiles")).toInt() : 255;
    };
    // The options' scan button comes back once the scan is over, when there is a Dropbox folder.
    fCloudScan->OnTerminated = [] {
        for (QWidget* widget : QApplication::allWidgets())
            if (widget->objectName() == QLatin1String("DropBoxScanBtn"))
                widget->setEnabled(!vdk::GetDropboxFolder().isEmpty());
    };

    // Where the cloud store is and the application key registered for the
    // program there come from config.xml ("Cloud"); no key is built in.
    const auto applyCloud = [this] {
        const TVdkSettings& s = fWindow.Settings();
        TCloudService service;
        const auto take = [](QString& field, const QString& value) {
            if (!value.trimmed().isEmpty())
                field = value.trimmed();
        };
        take(service.ApiHost, s.CloudApiHost());
        take(service.ContentHost, s.CloudContentHost());
        take(service.WebHost, s.CloudWebHost());
        service.Key = s.CloudKey().trimmed();
        service.CallbackPort = s.Value(TCfgId::CloudCallbackPort).toInt();
        SetCloudService(service);
    };
    applyCloud();
    fWindow.Settings().Attach(TSettingsTarget::Library, [applyCloud, applyInterval](const TVdkSettings&, TCfgId changed) {
        if (changed == TCfgId::Count || changed == TCfgId::RemoteCheckMinutes)
            applyInterval();
        if (changed == TCfgId::Count || changed == TCfgId::CloudApiHost || changed == TCfgId::CloudContentHost
            || changed == TCfgId::CloudWebHost || changed == TCfgId::CloudKey || changed == TCfgId::CloudCallbackPort)
            applyCloud();
    });

    SetCloudBrowser([](const QString& url) {
        vdk::TShellLauncher* launcher = vdk::ShellLauncher();
        return launcher && launcher->OpenDocument(url).Code == vdk::scOk;
    });
    // Without a browser the user opens the sign-in address by hand: a click
    // on the balloon shows it (too long for the balloon itself). It holds
    // nothing secret (the code it brings back is worth nothing without the
    // verifier the program keeps), so the log keeps it for copying too.
    SetCloudAddressNotice([this](const QString& url) {
        fWindow.DoLog(QStringLiteral("Cloud store sign-in address: ") + url, 0, true);
        fWindow.ShowBalloon(Translator().TranslateStr(5883), 21, 60'000,
                                 vdkctl::FormatText(Translator().TranslateStr(5884), {url}));
    });
    // The refresh token lives in the desktop's keyring; the file of the
    // user's private data folder serves where no keyring answers. Either is
    // asked when a cloud file first needs it. It is kept as a pair beside a
    // marker: a pair of the retired token kind reads as no grant at all.
    const auto tokenFile = [] {
        const QString folder = vdkstorage::FileServices().UserDataFolder();
        return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("cloud-token"));
    };
    const auto keyring = std::make_shared<vdk::TSecretServiceStore>(QDBusConnection::sessionBus());
    auto keeper = std::make_shared<TCloudTokenKeeper>(keyring, tokenFile);
    // The passwords of FTP files are kept beside it, never in config.xml: one
    // taken out of an older config.xml leaves it at once.
    auto ftpLogins = std::make_unique<TFtpLoginKeeper>(keyring, [] { return vdkstorage::FileServices().UserDataFolder(); });
    ftpLogins->OnKept = [this] { SaveConfigurationWhenLibraryRead(); };
    fLoginSecrets = std::move(ftpLogins);
    fPreviousLoginSecrets = vdkstorage::SetLoginSecrets(fLoginSecrets.get());
    static const QString kRefreshMarker = QStringLiteral("oauth2-refresh");
    TCloudTokens::SetStorage(
        [keeper] {
            const QPair<QString, QString> kept = keeper->Load();
            return kept.second == kRefreshMarker ? kept.first : QString();
        },
        [keeper](const QString& refresh) {
            keeper->Persist(refresh, refresh.isEmpty() ? QString() : kRefreshMarker);
        });
}

TRemoteFilesWiring::~TRemoteFilesWiring()
{
    vdkstorage::SetMergeQuestion(fPreviousMergeQuestion);
    vdkstorage::SetLoginSecrets(fPreviousLoginSecrets);
    SetCloudAddressNotice({});
}

void TRemoteFilesWiring::SaveConfigurationWhenLibraryRead()
{
    // Written only once the whole list of phrase files is read and none is
    // loading: a list written half-read would lose the files not yet read.
    bool busy = !fWindow.Config().Loaded();
    for (TCustomVdkData* d : fLibrary.FileList())
        if (auto* file = vdk::FileAt(d); file && file->Loading())
            busy = true;
    if (busy) {
        QTimer::singleShot(500, &fWindow, [this] { SaveConfigurationWhenLibraryRead(); });
        return;
    }
    if (!fWindow.Config().SaveConfiguration())
        fWindow.DoLog(QStringLiteral("Configuration not saved"), 0, true);
}
