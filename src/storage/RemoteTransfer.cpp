/*
 * Runs blocking HTTP and FTP transfers through the libcurl function table that vdk::Curl hands
 * out. HttpRequest builds a fresh handle for one call, sets the options for its method, performs
 * it and turns the outcome into a THttpResult. TFtpClient keeps one handle for its lifetime, and
 * its network operations pass through Perform, which resets the handle, sets login, TLS and proxy,
 * lets the operation add its own options through a callback, and records the failure text and
 * code. Download and the file queries build on List and ParseFtpListing. SetCommon gives both
 * sides the same certificate and proxy rules; the extra authority file is shared between threads
 * under a mutex.
 */
#include "storage/RemoteTransfer.h"

#include "core/CurlLibrary.h"
#include "core/InternetHelpers.h"

#include <QDateTime>
#include <QTimeZone>
#include <QMutex>
#include <QRandomGenerator>
#include <QUrl>

namespace vdkremote {

namespace {

// Guards gExtraCAFile: it is set on the main thread, while workers read it at the start of each
// transfer.
QMutex gCAMutex;
QString gExtraCAFile;

// The count returned must equal the bytes received, since libcurl ends the transfer with a write
// error on any other value.
size_t WriteBytes(char* data, size_t size, size_t count, void* user)
{
    static_cast<QByteArray*>(user)->append(data, qsizetype(size * count));
    return size * count;
}

// Collects the headers of the last answer (a redirect starts a new set).
size_t WriteHeader(char* data, size_t size, size_t count, void* user)
{
    auto* headers = static_cast<THeaders*>(user);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    // A status line also opens the answer of a proxy tunnel or an interim answer, so those headers
    // are dropped too once the next answer begins.
    if (line.startsWith("HTTP/"))
        headers->clear();
    // Splits at the first colon only, so the colons in a date's time stay in the value. Status
    // lines and the blank closing line have no colon before which a name stands, and are skipped.
    const qsizetype colon = line.indexOf(':');
    if (colon > 0)
        headers->append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    return size * count;
}

// The read position of one upload. Data is borrowed, so the bytes must outlive the transfer.
struct TUpload {
    const QByteArray* Data;
    qsizetype Pos = 0;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* up = static_cast<TUpload*>(user);
    // Hands out what fits and then 0, which tells libcurl that the upload is complete: 10 bytes
    // through a buffer of 4 go as 4, 4, 2 and 0.
    const qsizetype n = qMin<qsizetype>(qsizetype(size * count), up->Data->size() - up->Pos);
    memcpy(buffer, up->Data->constData() + up->Pos, size_t(n));
    up->Pos += n;
    return size_t(n);
}

void SetCommon(const vdk::TCurlApi& c, CURL* curl, const TProxy& proxy, QByteArray& proxyText,
               QByteArray& proxyAuth, QByteArray& caFile)
{
    // Transfers run on worker threads, where libcurl must not use signals for its timeouts.
    c.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    c.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    c.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    caFile = ExtraCAFile().toLocal8Bit();
    if (!caFile.isEmpty())
        c.easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    if (proxy.Host.isEmpty()) {
        // An empty proxy text, unlike leaving the option unset, also keeps libcurl from taking a
        // proxy out of the environment variables.
        c.easy_setopt(curl, CURLOPT_PROXY, "");
        return;
    }
    proxyText = QStringLiteral("http://%1:%2").arg(proxy.Host).arg(proxy.Port > 0 ? proxy.Port : 80).toUtf8();
    c.easy_setopt(curl, CURLOPT_PROXY, proxyText.constData());
    // Login data is sent only when both parts are there; a user without a password reaches the
    // proxy without authentication.
    if (!proxy.User.isEmpty() && !proxy.Password.isEmpty()) {
        proxyAuth = (proxy.User + u':' + proxy.Password).toUtf8();
        c.easy_setopt(curl, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
        c.easy_setopt(curl, CURLOPT_PROXYUSERPWD, proxyAuth.constData());
    }
}

// Only called once vdk::Curl has succeeded.
const vdk::TCurlApi& Api()
{
    QString error;
    return *vdk::Curl(error);
}

// easy_setopt takes a value of any type, so T must be exactly what the option expects: long for
// plain numbers (hence 1L, not 1) and curl_off_t for the _LARGE options.
template <class T>
void Set(void* curl, CURLoption option, T value)
{
    Api().easy_setopt(static_cast<CURL*>(curl), option, value);
}

// Prefers the detailed text of the error buffer. The callers zero that buffer first, so it reads
// as empty when libcurl wrote nothing, and the general text of the code is used.
QString CurlError(const vdk::TCurlApi& c, CURLcode code, const char* detail)
{
    const QString text = QString::fromUtf8(detail).trimmed();
    return text.isEmpty() ? QString::fromUtf8(c.easy_strerror(code)) : text;
}

} // namespace

TProxy TProxy::ProgramWide()
{
    return {vdk::ProxyHost, vdk::ProxyPort, vdk::ProxyUser, vdk::ProxyPassword};
}

QString ExtraCAFile()
{
    QMutexLocker lock(&gCAMutex);
    return gExtraCAFile;
}

void SetExtraCAFile(const QString& path)
{
    QMutexLocker lock(&gCAMutex);
    gExtraCAFile = path;
}

// WriteHeader stored the names in lower case, so only the wanted name needs lowering. The first of
// several equal headers wins; an absent header and one with an empty value both give an empty
// result.
QByteArray THttpResult::Header(const QByteArray& name) const
{
    const QByteArray lower = name.toLower();
    for (const auto& h : Headers)
        if (h.first == lower)
            return h.second;
    return {};
}

THttpResult HttpRequest(const THttpCall& call)
{
    THttpResult result;
    const vdk::TCurlApi* api = vdk::Curl(result.Error);
    if (!api)
        return result;
    const vdk::TCurlApi& c = *api;
    CURL* curl = c.easy_init();
    if (!curl) {
        result.Error = QStringLiteral("The web request could not be prepared.");
        return result;
    }
    const QByteArray url = call.Url.toUtf8();
    QByteArray proxyText, proxyAuth, caFile;
    char detail[CURL_ERROR_SIZE] = {};
    c.easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    c.easy_setopt(curl, CURLOPT_URL, url.constData());
    c.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects get the same limit, or an answer could send the request on to another protocol.
    c.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // With MaxRedirects 0 a redirect is not followed: its 3xx status comes back as an ordinary
    // answer with Ok set.
    c.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, call.MaxRedirects > 0 ? 1L : 0L);
    c.easy_setopt(curl, CURLOPT_MAXREDIRS, long(call.MaxRedirects));
    c.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(call.ConnectTimeoutMs));
    // A slow but moving transfer goes on; one that stalls ends.
    c.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Whole seconds, at least 1, because 0 would switch the stall check off: 10000 ms gives 10,
    // and 500 ms gives 1 instead of 0.
    c.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(qMax(1, call.TimeoutMs / 1000)));
    c.easy_setopt(curl, CURLOPT_USERAGENT, "Vondraskellin");
    // An empty file name reads no cookies but turns on the cookie engine, so cookies set by one
    // redirect step are sent with the next.
    if (call.Cookies)
        c.easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    c.easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBytes);
    c.easy_setopt(curl, CURLOPT_WRITEDATA, &result.Body);
    c.easy_setopt(curl, CURLOPT_HEADERFUNCTION, &WriteHeader);
    c.easy_setopt(curl, CURLOPT_HEADERDATA, &result.Headers);
    SetCommon(c, curl, call.Proxy, proxyText, proxyAuth, caFile);
    curl_slist* headers = nullptr;
    const QByteArray contentType = "Content-Type: " + call.ContentType;
    if (!call.ContentType.isEmpty())
        headers = c.slist_append(headers, contentType.constData());
    else if (call.Method == "POST")
        headers = c.slist_append(headers, "Content-Type:"); // no form type for a body that is none
    for (const auto& [name, value] : call.Headers)
        headers = c.slist_append(headers, (name + ": " + value).constData());
    // A header without a value is removed: libcurl would otherwise announce larger bodies with
    // "Expect: 100-continue" and wait for the server's consent.
    headers = c.slist_append(headers, "Expect:");
    c.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    TUpload upload{&call.Body, 0};
    if (call.Method == "POST") {
        c.easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl does not copy this body, so call.Body must stay unchanged until easy_perform
        // returns. The explicit size lets bytes of zero pass, where a measured string would end.
        c.easy_setopt(curl, CURLOPT_POSTFIELDS, call.Body.constData());
        c.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(call.Body.size()));
    } else if (call.Method == "PUT") {
        c.easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        c.easy_setopt(curl, CURLOPT_READFUNCTION, &ReadUpload);
        c.easy_setopt(curl, CURLOPT_READDATA, &upload);
        c.easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(call.Body.size()));
    } else if (call.Method == "HEAD") {
        // Beyond sending HEAD, this tells libcurl not to wait for the body that the length header
        // may announce.
        c.easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (call.Method != "GET") {
        // Other methods go out by name only; Body is sent for POST and PUT alone.
        c.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, call.Method.constData());
    }
    const CURLcode code = c.easy_perform(curl);
    long status = 0;
    // The status must be read before the handle is freed. The header list goes after the handle,
    // since libcurl keeps a pointer to it and not a copy.
    c.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    c.easy_cleanup(curl);
    c.slist_free_all(headers);
    result.Status = int(status);
    // Ok speaks of the transfer, not the status: a 404 with its page is Ok, so callers must look
    // at Status as well.
    result.Ok = code == CURLE_OK;
    // A refused certificate or too many redirects leaves NoAnswer false, so the caller can tell
    // these from a server that is out of reach.
    result.NoAnswer = code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST
        || code == CURLE_OPERATION_TIMEDOUT || code == CURLE_GOT_NOTHING || code == CURLE_RECV_ERROR
        || code == CURLE_SEND_ERROR;
    if (!result.Ok) {
        result.Error = code == CURLE_TOO_MANY_REDIRECTS
            ? QStringLiteral("The address was redirected more than %1 times.").arg(call.MaxRedirects)
            : CurlError(c, code, detail);
    }
    return result;
}

TFtpClient::TFtpClient(const vdk::TFTPLocation& location, const TProxy& proxy) : fLocation(location), fProxy(proxy) {}

TFtpClient::~TFtpClient()
{
    QString error;
    if (fCurl)
        if (const vdk::TCurlApi* c = vdk::Curl(error))
            c->easy_cleanup(static_cast<CURL*>(fCurl));
}

// Encodes each part by itself, so that the slashes stay separators: "/my files/a#b.txt" ends as
// "my%20files/a%23b.txt". An empty path or a closing slash leaves an empty last part, which makes
// the address a folder.
QString TFtpClient::Url(const QString& path) const
{
    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    url.setHost(fLocation.Host);
    url.setPort(fLocation.Port);
    // A relative path: libcurl changes into each directory from the login directory.
    QString p = path;
    while (p.startsWith(u'/'))
        p.remove(0, 1);
    QStringList parts;
    for (const QString& part : p.split(u'/'))
        parts << QString::fromLatin1(QUrl::toPercentEncoding(part));
    return url.toString(QUrl::FullyEncoded) + u'/' + parts.join(u'/');
}

// Runs one FTP operation in its own session. Success clears fError but leaves fLastCode, which
// therefore holds the code of the last failed transfer.
bool TFtpClient::Perform(const QString& path, const std::function<void(void*)>& setup)
{
    const vdk::TCurlApi* api = vdk::Curl(fError);
    if (!api)
        return false;
    const vdk::TCurlApi& c = *api;
    // The handle is made at the first use and kept after the call, so that FileDate can still
    // query it.
    if (!fCurl)
        fCurl = c.easy_init();
    auto* curl = static_cast<CURL*>(fCurl);
    if (!curl) {
        fError = QStringLiteral("The FTP transfer could not be prepared.");
        return false;
    }
    // Each call logs in anew: after a refused command some servers answer the
    // next one out of turn on a reused control connection.
    c.easy_reset(curl);
    c.easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    const QByteArray url = Url(path).toUtf8();
    const QByteArray user = fLocation.User.toUtf8();
    const QByteArray password = fLocation.Password.toUtf8();
    QByteArray proxyText, proxyAuth, caFile;
    char detail[CURL_ERROR_SIZE] = {};
    c.easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    c.easy_setopt(curl, CURLOPT_URL, url.constData());
    c.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    c.easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    c.easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    // TLS where the server offers it. A server whose data connections fail
    // under TLS still gets the login and the commands protected.
    c.easy_setopt(curl, CURLOPT_USE_SSL, long(fClearData ? CURLUSESSL_CONTROL : CURLUSESSL_TRY));
    // The connection counts until the login is answered, and servers answer
    // a wrong password only after a pause of a few seconds (against guessing):
    // a shorter wait would tell a refused login as a server that does not answer.
    c.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    c.easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, 5L);
    c.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    c.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 2L);
    // Passive mode tries EPSV before PASV. In active mode the "-" below lets libcurl pick this
    // computer's own address for the server to connect to.
    c.easy_setopt(curl, CURLOPT_FTP_USE_EPSV, fLocation.Passive ? 1L : 0L);
    if (!fLocation.Passive)
        c.easy_setopt(curl, CURLOPT_FTPPORT, "-");
    // Binary transfer: text mode could change line ends and so damage the stored bytes.
    c.easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
    SetCommon(c, curl, fProxy, proxyText, proxyAuth, caFile);
    // Nothing goes to standard output (a date query's headers would).
    QByteArray discarded;
    c.easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBytes);
    c.easy_setopt(curl, CURLOPT_WRITEDATA, &discarded);
    // Comes after the shared options so that it can override them: Download and List replace the
    // discarding sink with their own buffer.
    setup(curl);
    const CURLcode code = c.easy_perform(curl);
    // The flag is set before the second attempt, so there is at most one retry, and later calls of
    // this client start with clear data connections at once.
    if (!fClearData && (code == CURLE_SSL_CONNECT_ERROR || code == CURLE_FTP_WEIRD_PASV_REPLY)) {
        fClearData = true;
        return Perform(path, setup);
    }
    if (code == CURLE_OK) {
        fError.clear();
        return true;
    }
    fError = CurlError(c, code, detail);
    fLastCode = int(code);
    return false;
}

bool TFtpClient::LoginRefused() const
{
    return fLastCode == CURLE_LOGIN_DENIED;
}

// Besides the codes HttpRequest counts, an unintelligible server reply is taken as no answer.
bool TFtpClient::NoAnswer() const
{
    return fLastCode == CURLE_COULDNT_CONNECT || fLastCode == CURLE_COULDNT_RESOLVE_HOST
        || fLastCode == CURLE_OPERATION_TIMEDOUT || fLastCode == CURLE_GOT_NOTHING || fLastCode == CURLE_RECV_ERROR
        || fLastCode == CURLE_SEND_ERROR || fLastCode == CURLE_FTP_WEIRD_SERVER_REPLY;
}

bool TFtpClient::Connect()
{
    // An empty path without a body only logs in; with a body libcurl would fetch a listing of the
    // login directory.
    return Perform(QString(), [](void* curl) { Set(curl, CURLOPT_NOBODY, 1L); });
}

TFtpResult TFtpClient::Download(const QString& path, QByteArray& data)
{
    data.clear();
    if (Perform(path, [&](void* curl) {
            Set(curl, CURLOPT_WRITEFUNCTION, &WriteBytes);
            Set(curl, CURLOPT_WRITEDATA, &data);
        }))
        return TFtpResult::Ok;
    data.clear();
    // Only these two codes can mean an absent file or folder; a timeout or a refused login stays a
    // failure without asking for a listing.
    if (fLastCode != CURLE_REMOTE_FILE_NOT_FOUND && fLastCode != CURLE_REMOTE_ACCESS_DENIED)
        return TFtpResult::Failed;
    // 550 also means "permission denied": only a listing without the file says it is not there.
    const QString error = fError;
    const auto [dir, name] = SplitRemotePath(path);
    QList<TFtpEntry> entries;
    if (!List(dir, entries)) {
        fError = error;
        // fLastCode now belongs to the failed listing, no longer to the download.
        return fLastCode == CURLE_REMOTE_ACCESS_DENIED || fLastCode == CURLE_REMOTE_FILE_NOT_FOUND
            ? TFtpResult::Missing // the folder itself is not there
            : TFtpResult::Failed;
    }
    for (const TFtpEntry& e : entries)
        if (!e.IsDir && e.Name == name) {
            // The successful listing cleared fError, so the reason of the refused download is put
            // back.
            fError = error;
            return TFtpResult::Failed;
        }
    return TFtpResult::Missing;
}

bool TFtpClient::Upload(const QString& path, const QByteArray& data)
{
    const auto [dir, name] = SplitRemotePath(path);
    // For "c.vkp" and the random number 0x1f the name is ".c.vkp.0000001f.part"; the random part
    // keeps two simultaneous uploads from sharing a temporary file.
    const QString temp = QStringLiteral(".%1.%2.part").arg(name).arg(QRandomGenerator::global()->generate(), 8, 16,
                                                                      QLatin1Char('0'));
    const QByteArray from = ("RNFR " + temp).toUtf8();
    const QByteArray to = ("RNTO " + name).toUtf8();
    const QByteArray remove = ("DELE " + temp).toUtf8();
    const vdk::TCurlApi* c = vdk::Curl(fError);
    if (!c)
        return false;
    // These commands run after the data has arrived, in the folder of the transfer, so bare names
    // do. They lack a leading "*", so a refused rename fails the whole upload.
    curl_slist* post = c->slist_append(nullptr, from.constData());
    post = c->slist_append(post, to.constData());
    TUpload upload{&data, 0};
    const bool ok = Perform(dir.isEmpty() ? temp : dir + u'/' + temp, [&](void* h) {
        auto* curl = static_cast<CURL*>(h);
        Set(curl, CURLOPT_UPLOAD, 1L);
        Set(curl, CURLOPT_READFUNCTION, &ReadUpload);
        Set(curl, CURLOPT_READDATA, &upload);
        Set(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(data.size()));
        Set(curl, CURLOPT_POSTQUOTE, post);
        Set(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR));
    });
    // Only now, because the handle used this list during the transfer without copying it.
    c->slist_free_all(post);
    if (!ok) {
        // The temporary copy may be there; the file itself is as it was.
        const QString reason = fError;
        curl_slist* cleanup = c->slist_append(nullptr, ("*" + remove).constData());
        Perform(dir.isEmpty() ? QString() : dir + u'/', [&](void* h) {
            Set(h, CURLOPT_NOBODY, 1L);
            Set(h, CURLOPT_QUOTE, cleanup);
        });
        c->slist_free_all(cleanup);
        // The second Perform changed fError; the caller needs the reason why the upload itself
        // failed.
        fError = reason;
    }
    return ok;
}

bool TFtpClient::MakeDir(const QString& path)
{
    return Command("MKD " + path.toUtf8());
}

bool TFtpClient::RemoveDir(const QString& path)
{
    // The "*" makes libcurl ignore the server's refusal, so true tells that the session worked,
    // not that the folder was removed.
    return Command("*RMD " + path.toUtf8());
}

bool TFtpClient::Command(const QByteArray& command)
{
    const vdk::TCurlApi* c = vdk::Curl(fError);
    if (!c)
        return false;
    // Sent from the login directory, before any change of directory.
    curl_slist* commands = c->slist_append(nullptr, command.constData());
    // The empty path and the missing body leave just the login and the command, with no data
    // connection.
    const bool ok = Perform(QString(), [&](void* h) {
        Set(h, CURLOPT_NOBODY, 1L);
        Set(h, CURLOPT_QUOTE, commands);
    });
    c->slist_free_all(commands);
    return ok;
}

bool TFtpClient::List(const QString& dir, QList<TFtpEntry>& entries)
{
    QByteArray listing;
    QString d = dir;
    // The closing slash makes libcurl list the folder; without it the last part would be fetched
    // as a file.
    if (!d.isEmpty() && !d.endsWith(u'/'))
        d += u'/';
    const bool ok = Perform(d, [&](void* curl) {
        Set(curl, CURLOPT_WRITEFUNCTION, &WriteBytes);
        Set(curl, CURLOPT_WRITEDATA, &listing);
    });
    // A failed listing empties the list too, so only the result tells it from an empty folder.
    entries = ok ? ParseFtpListing(listing) : QList<TFtpEntry>();
    return ok;
}

// False also when the listing failed, so it does not prove that the file is absent; Download tells
// those cases apart.
bool TFtpClient::FileExists(const QString& path)
{
    const auto [dir, name] = SplitRemotePath(path);
    QList<TFtpEntry> entries;
    if (!List(dir, entries))
        return false;
    for (const TFtpEntry& e : entries)
        if (!e.IsDir && e.Name == name)
            return true;
    return false;
}

bool TFtpClient::FileReadOnly(const QString& path)
{
    const auto [dir, name] = SplitRemotePath(path);
    QList<TFtpEntry> entries;
    if (!List(dir, entries))
        return false;
    // A "w" for owner, group or others counts as writable: "-r--r--r--" is read-only, "-r--rw-r--"
    // is not. An unlisted file or a failed listing gives false.
    for (const TFtpEntry& e : entries)
        if (!e.IsDir && e.Name == name)
            return !e.Permissions.contains(u'w');
    return false;
}

TDateTime TFtpClient::FileDate(const QString& path)
{
    const bool ok = Perform(path, [](void* h) {
        auto* curl = static_cast<CURL*>(h);
        Set(curl, CURLOPT_NOBODY, 1L);
        Set(curl, CURLOPT_FILETIME, 1L);
    });
    if (!ok)
        return 0;
    curl_off_t seconds = -1;
    // Reads from the handle of the Perform just done, so no other call may come between: the next
    // one resets it. A value of -1 means the time is unknown.
    Api().easy_getinfo(static_cast<CURL*>(fCurl), CURLINFO_FILETIME_T, &seconds);
    if (seconds < 0)
        return 0;
    return vdk::DateTimeToTDateTime(QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC));
}

// Without a slash the folder is empty, meaning the login directory: "/c.vkp" gives "" and "c.vkp".
// A closing slash gives an empty name.
QPair<QString, QString> SplitRemotePath(const QString& path)
{
    QString p = path;
    while (p.startsWith(u'/'))
        p.remove(0, 1);
    const qsizetype slash = p.lastIndexOf(u'/');
    if (slash < 0)
        return {QString(), p};
    return {p.left(slash), p.mid(slash + 1)};
}

QList<TFtpEntry> ParseFtpListing(const QByteArray& listing)
{
    QList<TFtpEntry> out;
    for (const QByteArray& raw : listing.split('\n')) {
        const QString line = QString::fromUtf8(raw).remove(u'\r');
        if (line.isEmpty() || line.startsWith(QLatin1String("total ")))
            continue;
        // perms links owner group size month day time-or-year name
        qsizetype pos = 0;
        int field = 0;
        // Each round skips one word and the spaces behind it. After eight rounds "-rw-r--r-- 1 u g
        // 10 Jan 5 12:00 my file.txt" leaves pos at "my file.txt", so spaces inside a name
        // survive.
        while (field < 8 && pos < line.size()) {
            while (pos < line.size() && !line[pos].isSpace())
                ++pos;
            while (pos < line.size() && line[pos].isSpace())
                ++pos;
            ++field;
        }
        if (field < 8 || pos >= line.size())
            continue;
        TFtpEntry e;
        e.Permissions = line.section(u' ', 0, 0);
        e.IsDir = e.Permissions.startsWith(u'd');
        e.Name = line.mid(pos);
        // A link is listed as "cur -> data"; only "cur" is its name. IsDir stays false even when
        // the link leads to a folder.
        if (e.Permissions.startsWith(u'l')) {
            const qsizetype arrow = e.Name.indexOf(QLatin1String(" -> "));
            if (arrow >= 0)
                e.Name.truncate(arrow);
        }
        out << e;
    }
    return out;
}

} // namespace vdkremote
