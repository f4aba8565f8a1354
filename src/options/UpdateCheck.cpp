/*
 * Decides whether an update check is due, runs it on a TUpdateThread and turns the thread's
 * signals into questions, balloons and calls to the host. CheckForUpdates applies the schedule and
 * ends in GetUpdates, which builds the job, connects the signals and starts the thread. A set
 * fThread means that a check is running: GetUpdates then refuses another, and the handlers that
 * send an answer back test it first. ThreadEnded clears it after a normal end, Stop when the check
 * is broken off.
 */
#include "options/UpdateCheck.h"

#include "controls/DialogService.h"
#include "controls/VdkDialogs.h"
#include "core/InternetHelpers.h"
#include "core/Logger.h"
#include "core/Translator.h"
#include "core/Versions.h"
#include "options/UpdateDlg.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QUuid>

namespace vdkupdate {

namespace {

QString text(int id)
{
    return Translator().TranslateStr(id);
}

void log(const QString& line)
{
    DebugLog().Add(line, true);
}

} // namespace

// The maker's release key: setups are signed with its private half, which
// never leaves the maker. A self-hosted service names its own in the settings.
QByteArray TUpdateCheck::BuiltInPublicKey()
{
    return QByteArrayLiteral("-----BEGIN PUBLIC KEY-----\n"
                             "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAElLO8x0j2EoOkaH0wrW36NC8sTNzi\n"
                             "/rVYSSsLnAg8+ihonl93OKkZ+IrAFV11Ih6kVXs382/2JlJjrqH1z3euuQ==\n"
                             "-----END PUBLIC KEY-----\n");
}

// The service expects this fixed text in the hs digest. It is a protocol
// field, known to anyone who has the program: it proves and protects nothing.
QString TUpdateCheck::BuiltInConstant()
{
    return QStringLiteral("vdk-update-9-digest0");
}

TUpdateCheck::TUpdateCheck(IUpdateHost& host, QObject* parent) : QObject(parent), fHost(host) {}

TUpdateCheck::~TUpdateCheck()
{
    Stop();
}

void TUpdateCheck::Stop()
{
    if (!fThread)
        return;
    // fThread is cleared first, so a handler that still runs finds no check to answer. disconnect
    // stops new signals, but a queued call already posted can still arrive. The thread must be
    // stopped before the delete, because destroying a running QThread ends the program. CheckEnded
    // is not emitted on this path.
    TUpdateThread* thread = fThread;
    fThread = nullptr;
    thread->disconnect(this);
    thread->Stop();
    delete thread;
}

void TUpdateCheck::CheckForUpdates()
{
    log(QStringLiteral("CheckForUpdates -> Is needed?"));
    // A setup left from an earlier run goes; it was shown to the user then.
    const QString folder = fHost.UpdateSettings().DownloadFolder;
    // An empty path must not get through: QDir takes it as the current directory, and the loop
    // would delete the files there. Subfolders are not touched, and a file that cannot be removed
    // is logged while the loop goes on. This runs before the tests below, so old files go even
    // when checks are turned off.
    if (!folder.isEmpty()) {
        QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (!dir.remove(name))
                DebugLog().Add(QStringLiteral("Cannot remove %1\r\nErrorCode: #4").arg(dir.filePath(name)),
                                    false, 8);
    }
    // Mode 0 means no scheduled checks; WMUpdateFinished sets it when the schedule says to turn
    // off.
    if (fHost.CheckBlocked() || fHost.UpdateMode() == 0)
        return;
    // Nobody to ask: a check would only ever fail.
    if (fHost.UpdateSettings().ServiceUrl.isEmpty()) {
        log(QStringLiteral("Update: no update service is set up"));
        return;
    }
    if (!CheckDue(fHost.Now(), fHost.NextUpdate(), LastUpdateFailed))
        return;
    if (IsHintEnabled(12)) {
        const int answer = ShowHintMessage(12);
        if (answer != vdkdlg::IDOK) {
            // The hint is tested again because the user may have switched it off in the message
            // just shown. Still enabled, the next date is Now() + 7; switched off, it is Now() +
            // 90. With the hint off, a later due check goes to the silent GetUpdates(true) below.
            fHost.SetNextUpdate(fHost.Now() + (IsHintEnabled(12) ? 7 : 90));
            fHost.SaveConfiguration();
            return;
        }
        fHost.SaveConfiguration();
        // The user has just agreed, so this check is not silent and its failures are shown.
        GetUpdates(false);
        return;
    }
    GetUpdates(true);
}

// True only when a thread was started. False when a check is already running, when checks are
// blocked or when no service is set up; only the last case, and only if isAuto is false, tells the
// user.
bool TUpdateCheck::GetUpdates(bool isAuto)
{
    if (fThread || fHost.CheckBlocked())
        return false;
    TUpdateSettings settings = fHost.UpdateSettings();
    if (settings.ServiceUrl.isEmpty()) {
        if (!isAuto) {
            DialogService().MessageBox(fHost.DialogOwner(), text(5950), text(837),
                                       vdkdlg::MB_OK | vdkdlg::MB_ICONINFORMATION);
            // The options' button waits for an end: this is it.
            fHost.OptionsUpdateFinished();
        }
        return false;
    }
    // Set before anything is sent, so a check that never reports its end is not repeated at the
    // next call. WMUpdateFinished replaces the date if the result brings another one.
    fHost.SetNextUpdate(fHost.Now() + 7);
    if (settings.InstallationId.isEmpty()) {
        // A random id of its own, never the key the settings are scrambled with.
        settings.InstallationId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // settings is a local copy: the new id goes into it for this request and to the host for
        // the later ones.
        fHost.SetInstallationId(settings.InstallationId);
    }
    TUpdateJob job;
    job.Request = UpdateRequestUrl(settings.ServiceUrl,
                                   settings.VersionText, settings.InstallationId,
                                   settings.Constant.isEmpty() ? BuiltInConstant() : settings.Constant,
                                   settings.LangIdHex, fHost.UpdateMode());
    job.Silent = isAuto;
    job.Portable = settings.Portable;
    job.Version = settings.Version;
    job.Mode = fHost.UpdateMode();
    job.DownloadFolder = settings.DownloadFolder;
    job.PublicKey = settings.PublicKey.isEmpty() ? BuiltInPublicKey() : settings.PublicKey.toUtf8();
    job.ExtraCaCertificates = fExtraCa;
    // An override fills in the proxy fields itself and the usual lookup is skipped. Otherwise
    // UpdateProxySettings runs for this request's address before the shared vdk::Proxy values are
    // read.
    if (ProxyOverride) {
        ProxyOverride(job);
    } else {
        vdk::UpdateProxySettings(job.Request.toString());
        job.ProxyHost = vdk::ProxyHost;
        job.ProxyPort = vdk::ProxyPort;
        job.ProxyUser = vdk::ProxyUser;
        job.ProxyPassword = vdk::ProxyPassword;
    }
    log(QStringLiteral("Connecting to Update Server"));

    // The action stays disabled until WMUpdateFinished enables it again.
    fHost.SetUpdateActionEnabled(false);
    // The job moves into the thread, so it has to be complete by now and must not be used below.
    // All connections are made before start(), or an early signal could be lost.
    fThread = new TUpdateThread(std::move(job));
    TUpdateThread* t = fThread;
    connect(t, &TUpdateThread::Failed, this, &TUpdateCheck::WMUpdateFailed);
    connect(t, &TUpdateThread::Finished, this, [this](bool ok, int days, bool) { WMUpdateFinished(ok, days); });
    connect(t, &TUpdateThread::SetupReady, this, &TUpdateCheck::WMInstallUpdate);
    connect(t, &TUpdateThread::Declined, this, &TUpdateCheck::WMUpdateDeclined);
    connect(t, &TUpdateThread::OfferReady, this, &TUpdateCheck::WMUpdateOffer);
    connect(t, &TUpdateThread::PortableQuestion, this, &TUpdateCheck::WMPortableQuestion);
    connect(t, &TUpdateThread::WebPageAnnounced, this, &TUpdateCheck::WMWebPageAnnounced);
    connect(t, &TUpdateThread::UpdatePageChosen, this, [this](const QString& url) {
        if (IsWebPageUrl(url))
            fHost.OpenWebPage(url);
    });
    connect(t, &TUpdateThread::DownloadStarted, this, &TUpdateCheck::WMUpdateDownloadStart);
    connect(t, &TUpdateThread::DownloadDone, this, &TUpdateCheck::WMUpdateDownloaded);
    connect(t, &TUpdateThread::NoUpdate, this, &TUpdateCheck::WMNoUpdate);
    // QThread emits finished from the ending thread itself. The queued connection brings the call
    // over to this object's thread, where the thread object can be deleted.
    connect(t, &QThread::finished, this, &TUpdateCheck::ThreadEnded, Qt::QueuedConnection);
    t->start();
    return true;
}

void TUpdateCheck::ThreadEnded()
{
    // A queued call may come late: after Stop there is no thread, and after a new GetUpdates
    // fThread is a different one that may still be running. Neither must be deleted here.
    if (!fThread || !fThread->isFinished())
        return;
    delete fThread;
    fThread = nullptr;
    // Emitted after fThread is cleared, so a receiver can start the next check at once.
    emit CheckEnded();
}

bool TUpdateCheck::AskYesNo(const QString& question, const QString& caption)
{
    return DialogService().MessageBox(fHost.DialogOwner(), question, caption,
                                      vdkdlg::MB_YESNO | vdkdlg::MB_ICONQUESTION)
        == vdkdlg::IDYES;
}

void TUpdateCheck::WMUpdateFailed(int reason, bool silent)
{
    // A silent check leaves only the log line. Otherwise the options dialog is told first, because
    // the message box holds up everything after it until it is answered. A failed connection
    // offers the network options; ufDownload shows text 5102 and the other reasons 5103.
    if (!silent) {
        fHost.OptionsUpdateFailed(reason);
        if (reason == ufConnection) {
            if (DialogService().MessageBox(fHost.DialogOwner(), text(839), text(825),
                                           vdkdlg::MB_YESNO | vdkdlg::MB_ICONINFORMATION)
                == vdkdlg::IDYES)
                fHost.OpenNetworkOptions();
        } else {
            fHost.ShowBalloon(text(reason == ufDownload ? 5102 : 5103), 4000);
        }
    }
    log(QStringLiteral("Update: Error connecting to the server"));
}

void TUpdateCheck::WMUpdateFinished(bool success, int intervalDays)
{
    if (fHost.Closing())
        return;
    fHost.SetUpdateActionEnabled(true);
    // The result may carry no new date; the one GetUpdates set before the check then stays.
    const TScheduleChange change = ScheduleAfterCheck(success, intervalDays, fHost.Now());
    LastUpdateFailed = change.LastFailed;
    if (change.NextUpdate)
        fHost.SetNextUpdate(*change.NextUpdate);
    if (change.TurnOff)
        fHost.SetUpdateMode(0);
    if (success)
        log(QStringLiteral("Update: Successfull"));
    fHost.OptionsUpdateFinished();
}

// An empty path, or a file that is gone by now, ends this without a message.
void TUpdateCheck::WMInstallUpdate(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    // Nothing downloaded is ever run: the user installs the verified package.
    fHost.ShowDownloadedFile(path);
    DialogService().MessageBox(fHost.DialogOwner(), text(5100).replace(QLatin1String("%s"), path), text(990),
                               vdkdlg::MB_OK | vdkdlg::MB_ICONINFORMATION);
}

void TUpdateCheck::WMUpdateDeclined()
{
    fHost.UpdateDeclined();
}

void TUpdateCheck::WMUpdateOffer(int mode)
{
    if (!fThread)
        return;
    int channel = -1;
    // No is the result from the start and after an exception, so the thread gets an answer even
    // when the dialog fails.
    int result = UpdateNo;
    try {
        result = ShowUpdateOffer(fThread->Offer(), mode, channel);
    } catch (...) {
        result = UpdateNo;
    }
    // Tested again because events are handled while the dialog is open, and Stop may have cleared
    // fThread meanwhile. WMPortableQuestion does the same for its question.
    if (fThread)
        fThread->Answer(result, channel);
}

void TUpdateCheck::WMPortableQuestion(int version)
{
    if (!fThread)
        return;
    const bool yes = AskYesNo(text(2060).replace(QLatin1String("%s"), vdk::VersionToStr(version)), text(840));
    if (fThread)
        fThread->Answer(yes ? UpdateYes : UpdateNo);
}

void TUpdateCheck::WMWebPageAnnounced(const QString& url)
{
    // The address is tested before the question, so one that fails the test is neither shown nor
    // opened.
    if (IsWebPageUrl(url) && AskYesNo(text(5101).replace(QLatin1String("%s"), url), text(840)))
        fHost.OpenWebPage(url);
}

void TUpdateCheck::WMUpdateDownloadStart(int kilobytes)
{
    // The texts carry printf marks such as %d, which QString::arg does not fill, so the mark is
    // replaced as plain text.
    fHost.ShowBalloon(text(2651).replace(QLatin1String("%d"), QString::number(kilobytes)), 2000);
}

void TUpdateCheck::WMUpdateDownloaded(int kilobytes)
{
    fHost.ShowBalloon(text(2652).replace(QLatin1String("%d"), QString::number(kilobytes)), 2000);
}

void TUpdateCheck::WMNoUpdate()
{
    // The desktop always has notifications here, so the notice is a balloon.
    fHost.ShowBalloon(text(925), 2000);
}

int TUpdateCheck::ShowUpdateOffer(const TUpdateOffer& offer, int mode, int& chosenChannel)
{
    auto& state = DialogState();
    // The earlier value is put back at the end, so an offer shown above another modal dialog does
    // not clear that dialog's flag.
    const bool wasActive = state.ModalDialogActive;
    state.ModalDialogActive = true;
    // Both branches overwrite this. It counts when a dialog throws before that: the caller then
    // answers No with the mode as channel.
    chosenChannel = mode;
    // Split at the slashes, pieces 0 to 2 of this address are the scheme, the empty piece between
    // the double slash and the host. The change log address is built on these alone, and any path
    // of the service is dropped.
    const QString service = fHost.UpdateSettings().ServiceUrl;
    // An offer comes only from a service that is set up.
    const QString changeLog = service.section(QLatin1Char('/'), 0, 2)
        + QStringLiteral("/docs9/")
        + Translator().CurLanguageIDStr() + QStringLiteral("/changelog.php");
    auto openPage = [this](const QString& url) {
        if (IsWebPageUrl(url))
            fHost.OpenWebPage(url);
    };
    int result = UpdateNo;
    // With a selection the user picks the channel in the dialog, and it is read back even after a
    // refusal. Without one the offer is for offer.Lowest, which must be a valid index into
    // Versions: the cast to size_t would turn -1 into a huge number. In both dialogs DelayYes
    // depends on whether channel 0 is offered.
    if (offer.ShowSelection) {
        TUpdateSelDlg dlg(fHost.DialogOwner());
        dlg.ChangeLogUrl = changeLog;
        dlg.OpenPage = openPage;
        dlg.DelayYes = offer.Offered[0];
        dlg.Fill(offer, mode);
        result = DialogService().ExecDialog(&dlg);
        chosenChannel = dlg.ChosenChannel();
    } else {
        chosenChannel = offer.Lowest;
        TUpdateDlg dlg(fHost.DialogOwner());
        dlg.ChangeLogUrl = changeLog;
        dlg.OpenPage = openPage;
        dlg.DelayYes = offer.Offered[0];
        dlg.MsgLbl->setText(TFTLanguage::DisplayText(OfferMessage(offer.Lowest, offer.Versions[size_t(offer.Lowest)])));
        result = DialogService().ExecDialog(&dlg);
    }
    state.ModalDialogActive = wasActive;
    return result;
}

} // namespace vdkupdate
