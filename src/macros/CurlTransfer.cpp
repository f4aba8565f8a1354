#include "macros/CurlTransfer.h"

#include "core/InternetHelpers.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <curl/curl.h>
#include <thread>

namespace vdkmacro {

namespace {

struct TCurlGlobal {
    TCurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void EnsureCurl()
{
    static TCurlGlobal global;
}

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
    const qsizetype n = qMin<qsizetype>(qsizetype(size * count), up->Data.size() - up->Pos);
    memcpy(buffer, up->Data.constData() + up->Pos, size_t(n));
    up->Pos += n;
    return size_t(n);
}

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
CURLcode Perform(CURL* curl, const std::function<bool()>& canceled, long* status = nullptr)
{
    std::atomic<bool> abort{false};
    std::atomic<bool> done{false};
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &abort);
    CURLcode code = CURLE_OK;
    std::thread worker([&] {
        code = curl_easy_perform(curl);
        if (status)
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, status);
        curl_easy_cleanup(curl);
        done = true;
    });
    const bool pump = OnMainThread();
    while (!done) {
        if (canceled && canceled())
            abort = true;
        if (pump) {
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
    EnsureCurl();
    THttpReply reply;
    vdk::UpdateProxySettings(request.Url);
    const QString proxy = vdk::ProxyHost.isEmpty()
        ? QString()
        : QStringLiteral("http://%1:%2").arg(vdk::ProxyHost).arg(vdk::ProxyPort > 0 ? vdk::ProxyPort : 80);
    const QByteArray url = request.Url.toUtf8();
    const QByteArray method = request.Method;
    const QByteArray auth = (request.User + u':' + request.Password).toUtf8();
    const QByteArray proxyAuth = (vdk::ProxyUser + u':' + vdk::ProxyPassword).toUtf8();
    // The proxy first, when there is one; the direct way when it brought no answer.
    for (int attempt = proxy.isEmpty() ? 1 : 0; attempt < 2; ++attempt) {
        CURL* curl = curl_easy_init();
        if (!curl) {
            reply.Error = QStringLiteral("The web request could not be prepared.");
            return reply;
        }
        QByteArray body;
        const QByteArray proxyText = proxy.toUtf8();
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 15'000L);
        if (request.TimeoutMs > 0)
            curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(request.TimeoutMs));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "Vondraskellin");
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        if (attempt == 0) {
            curl_easy_setopt(curl, CURLOPT_PROXY, proxyText.constData());
            if (!vdk::ProxyUser.isEmpty() && !vdk::ProxyPassword.isEmpty())
                curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, proxyAuth.constData());
        } else {
            curl_easy_setopt(curl, CURLOPT_PROXY, "");
        }
        if (!request.User.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
            curl_easy_setopt(curl, CURLOPT_USERPWD, auth.constData());
        }
        curl_slist* headers = nullptr;
        const QByteArray contentType = "Content-Type: " + request.ContentType;
        if (method == "POST") {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.Body.constData());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(request.Body.size()));
            if (!request.ContentType.isEmpty())
                headers = curl_slist_append(headers, contentType.constData());
        }
        if (headers)
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        long status = 0;
        const CURLcode code = Perform(curl, canceled, &status);
        curl_slist_free_all(headers);
        if (code == CURLE_OK) {
            reply.Ok = true;
            reply.Status = int(status);
            reply.Body = body;
            reply.Error.clear();
            return reply;
        }
        reply.Error = code == CURLE_ABORTED_BY_CALLBACK ? QStringLiteral("The request was cancelled.")
                                                        : QString::fromUtf8(curl_easy_strerror(code));
        if (code == CURLE_ABORTED_BY_CALLBACK)
            return reply;
    }
    return reply;
}

bool SendSmtp(const TSmtpMessage& message, QString& error)
{
    EnsureCurl();
    CURL* curl = curl_easy_init();
    if (!curl) {
        error = QStringLiteral("The mail transfer could not be prepared.");
        return false;
    }
    const QByteArray url = message.ServerUrl.toUtf8();
    const QByteArray from = ('<' + message.From + '>').toUtf8();
    curl_slist* recipients = nullptr;
    for (const QString& r : message.Recipients)
        recipients = curl_slist_append(recipients, ('<' + r + '>').toUtf8().constData());
    TUpload upload{message.Message, 0};
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_NETRC, long(CURL_NETRC_OPTIONAL));
    // Plain SMTP goes over TLS when the server offers it.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(message.TimeoutMs));
    const CURLcode code = Perform(curl, {});
    curl_slist_free_all(recipients);
    if (code != CURLE_OK)
        error = QString::fromUtf8(curl_easy_strerror(code));
    return code == CURLE_OK;
}

} // namespace vdkmacro
