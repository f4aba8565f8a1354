/*
 * Runs one update check in a worker thread: fetch the answer, decide on an offer, ask the user,
 * then download and verify the chosen setup. Results leave as signals, and a question blocks the
 * worker in Ask until Answer or Stop wakes it. fLock guards what both threads touch: the stop
 * flag, the answer, the offer and the pointer to the running reply. Finished is emitted after the
 * check, and SetupReady follows it only for a verified file.
 */
#include "options/UpdateThread.h"

#include "core/ProgramFolders.h"
#include "core/SignatureCheck.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <fcntl.h>
#include <unistd.h>

namespace vdkupdate {

namespace {

// Limits for replies collected in memory: 1048576 bytes for the answer and 65536 for a signature.
constexpr qint64 MaxAnswerBytes = 1 << 20;
constexpr qint64 MaxSignatureBytes = 64 * 1024;

// Only the path is extended, so a query survives: "a.run?x=1" becomes "a.run.sig?x=1".
QUrl signatureUrl(const QUrl& setup)
{
    QUrl url = setup;
    url.setPath(setup.path() + QStringLiteral(".sig"));
    return url;
}

} // namespace

TUpdateThread::TUpdateThread(TUpdateJob job, QObject* parent) : QThread(parent), fJob(std::move(job)) {}

// Destroying a QThread that still runs aborts the program, so the destructor stops it and waits.
TUpdateThread::~TUpdateThread()
{
    Stop();
}

// The flag is set and the waiters woken under the lock, but wait() comes after its release: the
// worker needs the same lock to notice the stop and finish.
void TUpdateThread::Stop()
{
    {
        QMutexLocker lock(&fLock);
        fStopping = true;
        fAnswered.wakeAll();
        // The reply belongs to the worker thread, so the abort is queued to run there. Fetch
        // clears fReply under this lock before deleting the reply, which keeps the pointer valid
        // here.
        if (QNetworkReply* reply = fReply.data())
            QMetaObject::invokeMethod(reply, [reply] { reply->abort(); }, Qt::QueuedConnection);
    }
    wait();
}

void TUpdateThread::Answer(int modalResult, int chosenChannel)
{
    QMutexLocker lock(&fLock);
    fHasAnswer = true;
    fAnswerResult = modalResult;
    fAnswerChannel = chosenChannel;
    fAnswered.wakeAll();
}

TUpdateOffer TUpdateThread::Offer() const
{
    QMutexLocker lock(&fLock);
    return fOffer;
}

// Old answers are cleared before the question goes out. The lock is released while posting, so a
// receiver that answers at once does not deadlock; its answer is kept in fHasAnswer and the loop
// then does not wait. Stopping without an answer counts as No with channel -1.
std::pair<int, int> TUpdateThread::Ask(const std::function<void()>& post)
{
    QMutexLocker lock(&fLock);
    fHasAnswer = false;
    fAnswerResult = UpdateNo;
    fAnswerChannel = -1;
    if (fStopping)
        return {UpdateNo, -1};
    lock.unlock();
    post();
    lock.relock();
    while (!fHasAnswer && !fStopping)
        fAnswered.wait(&fLock);
    if (!fHasAnswer)
        return {UpdateNo, -1};
    return {fAnswerResult, fAnswerChannel};
}

// Blocks the worker in a local event loop until the reply ends. With a sink the bytes go to it and
// maxBody is ignored; without one they collect in Body up to maxBody.
TUpdateThread::TFetch TUpdateThread::Fetch(QNetworkAccessManager& net, const QUrl& url, QIODevice* sink,
                                           qint64 maxBody, bool reportProgress)
{
    TFetch result;
    if (!IsFetchableUrl(url.toString()))
        return result;
    QNetworkRequest request(url);
    // Redirects stay on https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(fJob.TimeoutMs);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!fJob.ExtraCaCertificates.isEmpty())
        ssl.addCaCertificates(fJob.ExtraCaCertificates);
    request.setSslConfiguration(ssl);
    if (!fJob.ProxyHost.isEmpty())
        request.setRawHeader("Pragma", "no-cache");

    QNetworkReply* reply = nullptr;
    {
        // Testing the flag and storing the reply under one lock leaves Stop no gap: either the
        // request is not sent, or Stop finds a reply to abort.
        QMutexLocker lock(&fLock);
        if (fStopping)
            return result;
        reply = net.get(request);
        fReply = reply;
    }
    bool started = false;
    bool refused = false;
    QEventLoop loop;
    auto take = [&] {
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty() || refused)
            return;
        // The start is reported with the first data, when the headers are known. The size is in
        // kilobytes, and 0 if the server gives no length.
        if (reportProgress && !started) {
            started = true;
            emit DownloadStarted(int(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() / 1024));
        }
        result.Bytes += chunk.size();
        if (sink) {
            refused = sink->write(chunk) != chunk.size();
        } else {
            // The size is tested before appending, so Body stays within maxBody. A short write to
            // the sink refuses the transfer in the same way.
            refused = result.Bytes > maxBody;
            if (!refused)
                result.Body += chunk;
        }
        if (refused)
            reply->abort();
        else if (reportProgress)
            emit Progress(int(result.Bytes / 1024));
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, take);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not signal again, and the loop would then never quit.
    if (!reply->isFinished())
        loop.exec();
    // Picks up bytes that arrived with the end of the reply and were not yet read.
    take();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.Ok = reply->error() == QNetworkReply::NoError && status == 200 && !refused
        && reply->url().scheme() == QLatin1String("https");
    {
        QMutexLocker lock(&fLock);
        fReply = nullptr;
    }
    delete reply;
    return result;
}

// On success path names the verified file; on failure the file is removed, path is emptied and one
// Failed notice is sent.
bool TUpdateThread::DownloadAndVerify(QNetworkAccessManager& net, const QUrl& url, QString& path)
{
    bool downloaded = false;
    QFile file;
    if (vdk::EnsurePrivateFolder(fJob.DownloadFolder)) {
        path = QDir(fJob.DownloadFolder).filePath(SetupFileName(url));
        // The folder is ours alone; an old file of the same name goes first, and
        // the new one is created afresh without following a link.
        QFile::remove(path);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0600);
        // Once opened, the QFile closes the descriptor itself. If opening fails, ownership stays
        // here and the branch below closes it.
        if (fd >= 0 && file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
            const TFetch fetched = Fetch(net, url, &file, -1, true);
            // Flushing pushes buffered bytes out and shows write errors, such as a full disk,
            // before the download counts as complete.
            downloaded = fetched.Ok && file.flush();
            if (downloaded)
                emit DownloadDone(int(fetched.Bytes / 1024));
        } else if (fd >= 0) {
            ::close(fd);
        }
    }
    // A download that failed is reported as such, not as a bad signature as well.
    bool verified = false;
    if (downloaded) {
        // The bytes checked are the bytes of the file we wrote, read back through
        // the same handle.
        const TFetch signature = Fetch(net, signatureUrl(url), nullptr, MaxSignatureBytes, false);
        // After writing, the position is at the end of the file; without the seek the check would
        // read no data.
        verified = signature.Ok && file.seek(0)
            && vdk::VerifyDetachedSignature(file, signature.Body, fJob.PublicKey);
    }
    file.close();
    if (!verified) {
        emit Failed(downloaded ? ufSignature : ufDownload, fJob.Silent);
        if (!path.isEmpty())
            QFile::remove(path);
        path.clear();
    }
    return verified;
}

// True means the check itself went through, also when there was no update or the user said no. The
// setup path is filled only after an accepted and verified download.
bool TUpdateThread::Check(QNetworkAccessManager& net, int& interval, bool& accepted, QString& setupPath)
{
    const TFetch reply = Fetch(net, fJob.Request, nullptr, MaxAnswerBytes, false);
    if (!reply.Ok) {
        emit Failed(ufConnection, fJob.Silent);
        return false;
    }
    const std::optional<TUpdateAnswer> answer = ParseUpdateAnswer(reply.Body, fJob.Portable);
    if (!answer)
        return false;
    interval = answer->Interval;
    if (IsWebPageUrl(answer->WebPage))
        emit WebPageAnnounced(answer->WebPage);

    // A check the user started considers channels 0 to 4; a silent one keeps to the configured
    // mode and ends here when that is 0. The interval and notice page have been handled by then.
    const int mode = fJob.Silent ? fJob.Mode : ChannelCount - 1;
    if (mode <= 0)
        return true;
    const TUpdateOffer offer = DecideOffer(answer->Versions, fJob.Version, mode);
    {
        // Stored before OfferReady is emitted, so that the receiver can fetch it with Offer().
        QMutexLocker lock(&fLock);
        fOffer = offer;
    }
    if (!offer.Any()) {
        if (!fJob.Silent)
            emit NoUpdate();
        return true;
    }

    if (fJob.Portable) {
        const int version = offer.Versions[size_t(offer.Lowest)];
        if (Ask([&] { emit PortableQuestion(version); }).first == UpdateYes && IsWebPageUrl(answer->UpdateWebPage))
            emit UpdatePageChosen(answer->UpdateWebPage);
        return true;
    }

    const auto [result, channel] = Ask([&] { emit OfferReady(mode); });
    // Not taking the offer shortens the interval to one day, whatever the service asked for.
    // Declined is sent only if channel 0 or 1 was on offer.
    if (result != UpdateYes) {
        if (offer.Offered[0] || offer.Offered[1])
            emit Declined();
        interval = 1;
        return true;
    }
    // The channel comes from outside this thread, so its range is tested before it is used as an
    // index.
    if (channel < 0 || channel >= ChannelCount || !offer.Offered[size_t(channel)])
        return true;
    const QString file = answer->Files[size_t(channel)];
    if (file.isEmpty()) {
        if (IsWebPageUrl(answer->UpdateWebPage))
            emit UpdatePageChosen(answer->UpdateWebPage);
        return true;
    }
    accepted = true;
    return DownloadAndVerify(net, QUrl(file), setupPath);
}

void TUpdateThread::run()
{
    // Created inside run so that it belongs to the worker thread, where Fetch runs its event loop.
    QNetworkAccessManager net;
    if (fJob.ProxyHost.isEmpty())
        net.setProxy(QNetworkProxy::NoProxy);
    else
        net.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, fJob.ProxyHost, quint16(fJob.ProxyPort), fJob.ProxyUser,
                                   fJob.ProxyPassword));
    int interval = 0;
    bool accepted = false;
    QString setupPath;
    bool success = false;
    // An exception that left run would end the whole program; here it becomes a failed check, and
    // Finished is still sent.
    try {
        success = Check(net, interval, accepted, setupPath);
    } catch (...) {
        success = false;
    }
    emit Finished(success, interval, fJob.Silent);
    if (success && accepted && !setupPath.isEmpty())
        emit SetupReady(setupPath);
}

} // namespace vdkupdate
