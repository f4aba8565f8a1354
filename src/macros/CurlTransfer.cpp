/*
 * Runs blocking libcurl transfers on a worker thread while the calling thread waits in Perform,
 * which polls for cancellation and, on the main thread, keeps events running. Send and SendSmtp
 * each set up a handle, hand it to Perform and turn the outcome into a reply or an error text.
 * Perform also cleans the handle up, so neither may touch it afterwards. The buffers and lists
 * given to libcurl stay with the caller and must live until Perform returns.
 */
#include "macros/CurlTransfer.h"

#include "core/CurlLibrary.h"
#include "core/InternetHelpers.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <thread>

namespace vdkmacro {

namespace {

using vdk::Curl;
using vdk::TCurlApi;

// libcurl may call this many times for one body, so the pieces are appended. Returning a count
// other than size * count would make it stop with a write error.
size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    static_cast<QByteArray*>(user)->append(data, qsizetype(size * count));
    return size * count;
}

struct TUpload {
    QByteArray Data;
    qsizetype Pos = 0;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* up = static_cast<TUpload*>(user);
    // Hands out at most what is left; once Pos reaches the end this gives 0, which tells libcurl
    // that the upload is complete. With 10 bytes left and room for 4, the calls return 4, 4, 2 and
    // 0.
    const qsizetype n = qMin<qsizetype>(qsizetype(size * count), up->Data.size() - up->Pos);
    memcpy(buffer, up->Data.constData() + up->Pos, size_t(n));
    up->Pos += n;
    return size_t(n);
}

// Runs on the worker thread while Perform sets the flag from the calling thread, hence the atomic.
// A nonzero return makes the transfer end with CURLE_ABORTED_BY_CALLBACK.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<std::atomic<bool>*>(user)->load() ? 1 : 0;
}

bool OnMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// curl_easy_perform on a worker thread, and the handle's cleanup there too (it may still
// talk to the server); the caller's events keep running meanwhile. The handle is gone afterwards.
CURLcode Perform(const TCurlApi& c, CURL* curl, const std::function<bool()>& canceled, long* status = nullptr)
{
    std::atomic<bool> abort{false};
    std::atomic<bool> done{false};
    // Progress reports are off by default in libcurl; without this the callback would not run and
    // a cancel would have no effect.
    c.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    c.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
    c.easy_setopt(curl, CURLOPT_XFERINFODATA, &abort);
    CURLcode code = CURLE_OK;
    // The lambda refers to locals of this function, so the loop must wait for done and join even
    // after a cancel.
    std::thread worker([&] {
        code = c.easy_perform(curl);
        // The response code belongs to the handle and has to be read before the cleanup.
        if (status)
            c.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, status);
        c.easy_cleanup(curl);
        done = true;
    });
    const bool pump = OnMainThread();
    while (!done) {
        if (canceled && canceled())
            abort = true;
        if (pump) {
            // A short event loop of about 10 ms per turn keeps windows responsive. Events handled
            // here can run other program code before this call returns.
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            QThread::msleep(10);
        }
    }
    worker.join();
    return code;
}

} // namespace

THttpReply TCurlHttp::Send(const THttpRequest& request, const std::function<bool()>& canceled)
{
    THttpReply reply;
    const TCurlApi* api = Curl(reply.Error);
    if (!api)
        return reply;
    const TCurlApi& c = *api;
    vdk::UpdateProxySettings(request.Url);
    const QString proxy = vdk::ProxyHost.isEmpty()
        ? QString()
        : QStringLiteral("http://%1:%2").arg(vdk::ProxyHost).arg(vdk::ProxyPort > 0 ? vdk::ProxyPort : 80);
    const QByteArray url = request.Url.toUtf8();
    const QByteArray method = request.Method;
    const QByteArray auth = (request.User + u':' + request.Password).toUtf8();
    const QByteArray caFile = QFile::encodeName(CAFile);
    const QByteArray proxyAuth = (vdk::ProxyUser + u':' + vdk::ProxyPassword).toUtf8();
    // The proxy first, when there is one; the direct way when it brought no answer.
    for (int attempt = proxy.isEmpty() ? 1 : 0; attempt < 2; ++attempt) {
        CURL* curl = c.easy_init();
        if (!curl) {
            reply.Error = QStringLiteral("The web request could not be prepared.");
            return reply;
        }
        // Fresh for each attempt, so bytes from a failed proxy attempt don't end up in the direct
        // answer.
        QByteArray body;
        const QByteArray proxyText = proxy.toUtf8();
        c.easy_setopt(curl, CURLOPT_URL, url.constData());
        c.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        c.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        c.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        c.easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
        c.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        c.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile.isEmpty())
            c.easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
        c.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 15'000L);
        // Without a positive value no limit is set for the whole transfer, just the 15 seconds for
        // connecting.
        if (request.TimeoutMs > 0)
            c.easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(request.TimeoutMs));
        c.easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
        c.easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        c.easy_setopt(curl, CURLOPT_USERAGENT, "Vondraskellin");
        c.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        if (attempt == 0) {
            c.easy_setopt(curl, CURLOPT_PROXY, proxyText.constData());
            if (!vdk::ProxyUser.isEmpty() && !vdk::ProxyPassword.isEmpty())
                c.easy_setopt(curl, CURLOPT_PROXYUSERPWD, proxyAuth.constData());
        } else {
            // An empty string, unlike an unset option, also switches off a proxy named in
            // environment variables such as http_proxy.
            c.easy_setopt(curl, CURLOPT_PROXY, "");
        }
        if (!request.User.isEmpty()) {
            c.easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
            c.easy_setopt(curl, CURLOPT_USERPWD, auth.constData());
        }
        curl_slist* headers = nullptr;
        const QByteArray contentType = "Content-Type: " + request.ContentType;
        if (method == "POST") {
            c.easy_setopt(curl, CURLOPT_POST, 1L);
            // libcurl keeps only the pointer to the body; the explicit size below lets it contain
            // zero bytes.
            c.easy_setopt(curl, CURLOPT_POSTFIELDS, request.Body.constData());
            c.easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(request.Body.size()));
            if (!request.ContentType.isEmpty())
                headers = c.slist_append(headers, contentType.constData());
        }
        for (const auto& [name, value] : request.Headers)
            headers = c.slist_append(headers, (name + ": " + value).constData());
        if (headers)
            c.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        long status = 0;
        const CURLcode code = Perform(c, curl, canceled, &status);
        c.slist_free_all(headers);
        // A completed exchange counts whatever its status: a 404 is returned with Ok set, and the
        // direct way isn't tried after it.
        if (code == CURLE_OK) {
            reply.Ok = true;
            reply.Status = int(status);
            reply.Body = body;
            reply.Error.clear();
            return reply;
        }
        reply.Error = code == CURLE_ABORTED_BY_CALLBACK ? QStringLiteral("The request was cancelled.")
                                                        : QString::fromUtf8(c.easy_strerror(code));
        // A cancel ends the whole request instead of moving on to the direct attempt.
        if (code == CURLE_ABORTED_BY_CALLBACK)
            return reply;
    }
    return reply;
}

bool SendSmtp(const TSmtpMessage& message, QString& error)
{
    const TCurlApi* api = Curl(error);
    if (!api)
        return false;
    const TCurlApi& c = *api;
    CURL* curl = c.easy_init();
    if (!curl) {
        error = QStringLiteral("The mail transfer could not be prepared.");
        return false;
    }
    const QByteArray url = message.ServerUrl.toUtf8();
    const QByteArray from = ('<' + message.From + '>').toUtf8();
    curl_slist* recipients = nullptr;
    for (const QString& r : message.Recipients)
        recipients = c.slist_append(recipients, ('<' + r + '>').toUtf8().constData());
    TUpload upload{message.Message, 0};
    c.easy_setopt(curl, CURLOPT_URL, url.constData());
    c.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    c.easy_setopt(curl, CURLOPT_NETRC, long(CURL_NETRC_OPTIONAL));
    // Plain SMTP goes over TLS when the server offers it.
    c.easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    c.easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    c.easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    c.easy_setopt(curl, CURLOPT_READFUNCTION, &ReadUpload);
    c.easy_setopt(curl, CURLOPT_READDATA, &upload);
    c.easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    c.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    c.easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(message.TimeoutMs));
    // The empty function means that a mail can't be cancelled; it ends on success, an error or the
    // time limit.
    const CURLcode code = Perform(c, curl, {});
    c.slist_free_all(recipients);
    if (code != CURLE_OK)
        error = QString::fromUtf8(c.easy_strerror(code));
    return code == CURLE_OK;
}

} // namespace vdkmacro
