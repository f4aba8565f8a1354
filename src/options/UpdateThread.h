// The network side of one update check, on a worker thread: asks the update
// service, lets the main thread ask the user, downloads the chosen setup into
// a private folder and checks its detached signature against the maker's
// public key. It never touches a widget, opens nothing and runs nothing: every
// step is reported through queued signals, and questions wait for Answer().
#pragma once

#include "options/UpdateRules.h"

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QSslCertificate>
#include <QThread>
#include <QUrl>
#include <QWaitCondition>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

namespace vdkupdate {

// What the main thread hands a check when it starts it.
struct TUpdateJob {
    QUrl Request;
    bool Silent = false;          // automatic check: no "no update" notice, no connection error
    bool Portable = false;        // no download: the update page is offered instead
    int Version = 0;              // the running version number
    int Mode = 1;                 // highest channel considered; a check the user started uses 4
    QString DownloadFolder;       // private folder the setup goes to
    QByteArray PublicKey;         // PEM public key the setup's signature must match
    QString ProxyHost;            // empty: direct
    int ProxyPort = 0;
    QString ProxyUser, ProxyPassword;
    QList<QSslCertificate> ExtraCaCertificates; // trusted besides the system's
    int TimeoutMs = 60'000;
};

// The reasons of the failure notice.
enum TUpdateFailure : int { ufConnection = 0, ufDownload = 1, ufSignature = 2 };

class TUpdateThread : public QThread {
    Q_OBJECT
public:
    explicit TUpdateThread(TUpdateJob job, QObject* parent = nullptr);
    ~TUpdateThread() override;

    // Shutdown: a waiting question counts as No, a transfer is aborted; returns
    // once the thread has ended.
    void Stop();
    // The main thread's answer to OfferReady or PortableQuestion.
    void Answer(int modalResult, int chosenChannel = -1);
    // The offer the questions are about; written before they are asked.
    TUpdateOffer Offer() const;
    const TUpdateJob& Job() const { return fJob; }

signals:
    void Failed(int reason, bool silent);
    void Finished(bool success, int intervalDays, bool silent);
    void SetupReady(const QString& path);
    void Declined();
    void OfferReady(int mode);
    void PortableQuestion(int version);
    // A notice page of the maker; the user decides whether it is opened.
    void WebPageAnnounced(const QString& url);
    // The update page, after the user agreed to an update without download.
    void UpdatePageChosen(const QString& url);
    void Progress(int kilobytes);
    void DownloadStarted(int kilobytes);
    void DownloadDone(int kilobytes);
    void NoUpdate();

protected:
    void run() override;

private:
    struct TFetch {
        bool Ok = false;
        QByteArray Body;
        qint64 Bytes = 0;
    };
    // GET url into sink (or Body when sink is null, at most maxBody bytes).
    TFetch Fetch(QNetworkAccessManager& net, const QUrl& url, QIODevice* sink, qint64 maxBody, bool reportProgress);
    // The check proper; true on success, interval set from the answer.
    bool Check(QNetworkAccessManager& net, int& interval, bool& accepted, QString& setupPath);
    // Waits for the main thread's answer; No at shutdown.
    std::pair<int, int> Ask(const std::function<void()>& post);
    bool DownloadAndVerify(QNetworkAccessManager& net, const QUrl& url, QString& path);

    const TUpdateJob fJob;
    mutable QMutex fLock;
    QWaitCondition fAnswered;
    bool fStopping = false;
    bool fHasAnswer = false;
    int fAnswerResult = UpdateNo;
    int fAnswerChannel = -1;
    TUpdateOffer fOffer;
    QPointer<QNetworkReply> fReply;
};

} // namespace vdkupdate
