// The update check on the main thread: decides when an automatic check is due,
// starts the worker, answers its questions with the offer dialogs, and turns
// its notices into what the user sees (balloons, questions, the schedule).
// Pages are opened only with the user's consent and only over http(s); a
// verified download is shown to the user, never run.
#pragma once

#include "core/DateTime.h"
#include "options/UpdateThread.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace vdkupdate {

struct TUpdateSettings {
    QString ServiceUrl;      // empty: no service is set up, nothing is checked
    QString PublicKey;       // PEM; empty: the built-in maker's key
    QString Constant;        // the hs constant; empty: the built-in one
    QString InstallationId;  // random, made once per installation
    QString DownloadFolder;  // a private folder below the program's temporary folder
    QString VersionText;     // the running version "major.minor.release"
    int Version = 0;
    QString LangIdHex;
    bool Portable = false;
};

// What the check needs of the running program.
class IUpdateHost {
public:
    virtual ~IUpdateHost() = default;
    virtual TUpdateSettings UpdateSettings() = 0;
    // A random id is stored the first time a check needs one.
    virtual void SetInstallationId(const QString& id) = 0;
    virtual TDateTime Now() = 0;
    virtual TDateTime NextUpdate() = 0;
    virtual void SetNextUpdate(TDateTime value) = 0;
    virtual int UpdateMode() = 0;
    virtual void SetUpdateMode(int mode) = 0;
    // Phrase-network files or an SQL database are open, or settings are locked.
    virtual bool CheckBlocked() = 0;
    virtual void SaveConfiguration() = 0;
    // The user did not take an offered new version: the title says so.
    virtual void UpdateDeclined() = 0;
    virtual void ShowBalloon(const QString& text, int timeoutMs) = 0;
    virtual void SetUpdateActionEnabled(bool enabled) = 0;
    // The options dialog, when it exists, shows the result on its update page.
    virtual void OptionsUpdateFailed(int reason) = 0;
    virtual void OptionsUpdateFinished() = 0;
    // Opens the options dialog at the network settings.
    virtual void OpenNetworkOptions() = 0;
    virtual void OpenWebPage(const QString& url) = 0;
    // Shows the verified setup in the file manager.
    virtual void ShowDownloadedFile(const QString& path) = 0;
    // The owner of the offer dialogs (the main window), brought up while they show.
    virtual QWidget* DialogOwner() = 0;
    virtual bool Closing() = 0;
};

class TUpdateCheck : public QObject {
    Q_OBJECT
public:
    explicit TUpdateCheck(IUpdateHost& host, QObject* parent = nullptr);
    ~TUpdateCheck() override;

    // The deferred automatic check after start-up.
    void CheckForUpdates();
    // Starts one check; false when none can start now.
    bool GetUpdates(bool isAuto);
    bool Running() const { return fThread != nullptr; }
    // Ends a running check (shutdown); waits for the worker.
    void Stop();
    // Certificate authorities trusted besides the system's (a test's own server).
    void SetExtraCaCertificates(const QList<QSslCertificate>& certificates) { fExtraCa = certificates; }
    // The proxy as the program's settings give it; unset: vdk::UpdateProxySettings.
    std::function<void(TUpdateJob&)> ProxyOverride;
    bool LastUpdateFailed = false;

    // The offer dialog for channels 0..mode; the modal result, the choice in chosenChannel.
    int ShowUpdateOffer(const TUpdateOffer& offer, int mode, int& chosenChannel);

    // The worker's notices.
    void WMUpdateFailed(int reason, bool silent);
    void WMUpdateFinished(bool success, int intervalDays);
    void WMInstallUpdate(const QString& path);
    void WMUpdateDeclined();
    void WMUpdateOffer(int mode);
    void WMUpdateDownloadStart(int kilobytes);
    void WMUpdateDownloaded(int kilobytes);
    void WMNoUpdate();
    void WMPortableQuestion(int version);
    void WMWebPageAnnounced(const QString& url);

    static QByteArray BuiltInPublicKey();
    static QString BuiltInConstant();

signals:
    // The worker ended and its results were handled.
    void CheckEnded();

private:
    void ThreadEnded();
    bool AskYesNo(const QString& text, const QString& caption);

    IUpdateHost& fHost;
    TUpdateThread* fThread = nullptr;
    QList<QSslCertificate> fExtraCa;
};

} // namespace vdkupdate
