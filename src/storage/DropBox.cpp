/*
 * Signs a user in to Dropbox with OAuth and PKCE, keeps the resulting grant fresh, and carries the
 * file calls of its HTTP interface. File operations go through Call and CallWith, which first make
 * sure of an access token, send through SendPaced, renew or sign in once after a 401, and raise an
 * error for a final answer outside 200 to 299. A TDropBox works on its own copy of the grant and
 * tells changes through OnAccess. The service settings, the stored grant, the browser hooks and
 * the waiting time are shared by the whole process, each group behind its own mutex.
 */
#include "storage/DropBox.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace {

QMutex gServiceMutex;
TCloudService gService;

// Guards the grant, its loaded flag and both storage functions below.
QMutex gTokenMutex;
TCloudGrant gGrant;
// False until the grant was read from storage or set; SetStorage clears it so that the next Get
// reads again.
bool gGrantLoaded = false;
std::function<QString()> gLoad;
std::function<void(const QString&)> gPersist;

QMutex gBrowserMutex;
TOpenBrowser gBrowser;
std::function<void(const QString&)> gAddressNotice;
// Set when a sign-in ends without a code, cleared by a successful one or by new storage. While it
// is set, TCloudSignIn::Once opens no browser.
bool gSignInDeclined = false;

// The service asked the program to wait until then (ms since 1970): every
// call before it waits or fails without being sent.
QMutex gPaceMutex;
// Shared by all TDropBox objects, because the limit applies to the program and not to one object;
// 0 means no wait.
qint64 gNotBefore = 0;

const QString kCallbackPath = QStringLiteral("/authorised");

// Accepts only a JSON object: an empty body, an array or broken text raises EVdkError, so callers
// can read fields at once.
QJsonObject JsonObject(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw EVdkError(QStringLiteral("The cloud store's answer could not be read."));
    return doc.object();
}

// The text is longer than the byte count, as base64 holds 6 bits per character: 16 bytes give 22
// characters. The URL alphabet without padding lets it stand in a query unescaped.
QString Random(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char& c : raw)
        c = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// name=value pairs joined by "&", each value percent-encoded (a query or a form body).
QByteArray FormText(std::initializer_list<std::pair<const char*, QString>> fields)
{
    // Only values are encoded, so names must be plain ASCII: a with "1 2" and b with "x&y" give
    // a=1%202&b=x%26y.
    QByteArray out;
    for (const auto& [name, value] : fields)
        out += (out.isEmpty() ? "" : "&") + QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
    return out;
}

QString NotAuthorisedText()
{
    return QStringLiteral("Application is not authorised: sign in to the cloud store with File > Open > Dropbox.");
}

// Seconds, the unit of ExpiresAt; the waiting time in gNotBefore counts milliseconds.
qint64 Now()
{
    return QDateTime::currentSecsSinceEpoch();
}

// The service's error of a refused call: its summary when it sent one.
EVdkHttpError HttpError(const vdkremote::THttpResult& r)
{
    // Status 0 marks a call that got no answer at all, so that it cannot be mistaken for a
    // refusal.
    if (!r.Ok)
        return EVdkHttpError(0, r.Error);
    // Parsed leniently, unlike JsonObject: a body that is no JSON gives an empty summary, and the
    // status alone makes the message.
    const QJsonObject answer = QJsonDocument::fromJson(r.Body).object();
    const QString summary = answer.value(QStringLiteral("error_summary")).toString();
    // "path/not_found/..", "path_lookup/not_found/..": nothing stored there.
    if (r.Status == 409 && summary.section(u'/', 1, 1) == u"not_found")
        return EVdkHttpError(404, QStringLiteral("The cloud store has no such file."));
    if (r.Status == 401)
        return EVdkHttpError(401, QStringLiteral("The cloud store refused the access token."));
    // This is how an upload based on an outdated revision comes back. It must stay apart from the
    // 409 for a missing path, which became 404 above.
    if (r.Status == 409 && summary.startsWith(QLatin1String("path/conflict")))
        return EVdkHttpError(409, QStringLiteral("The cloud store holds a newer revision of the file."), summary);
    return EVdkHttpError(r.Status,
                         summary.isEmpty() ? QStringLiteral("The cloud store answered %1.").arg(r.Status)
                                           : QStringLiteral("The cloud store answered %1 (%2).")
                                                 .arg(r.Status)
                                                 .arg(summary.left(200)),
                         summary.left(200));
}

// Reads one entry as metadata, listings, uploads and the download header give it. The leading
// slash is dropped ("/Docs/a.txt" becomes "Docs/a.txt"); ServicePath puts it back for the next
// call.
TCloudEntry Entry(const QJsonObject& o)
{
    TCloudEntry e;
    e.Path = o.value(QStringLiteral("path_display")).toString();
    if (e.Path.startsWith(u'/'))
        e.Path.remove(0, 1);
    e.Folder = o.value(QStringLiteral(".tag")).toString() == u"folder";
    e.Rev = o.value(QStringLiteral("rev")).toString();
    e.ContentHash = o.value(QStringLiteral("content_hash")).toString();
    e.Size = o.value(QStringLiteral("size")).toInteger();
    // Folders carry no date, and ParseServiceDate raises on an empty text, so asking for one would
    // make every folder entry fail.
    if (!e.Folder)
        e.Modified = ParseServiceDate(o.value(QStringLiteral("server_modified")).toString());
    return e;
}

} // namespace

// Gives a copy, so no caller holds the lock while it talks to the network.
TCloudService CloudService()
{
    QMutexLocker lock(&gServiceMutex);
    return gService;
}

void SetCloudService(const TCloudService& service)
{
    QMutexLocker lock(&gServiceMutex);
    gService = service;
}

QString CloudKeySettingName()
{
    return QStringLiteral("Cloud/Key in config.xml");
}

// Reads the stored refresh token on the first call after SetStorage. The grant then has no access
// token and an expiry of 0, which makes CheckAuthorised renew before the first request. The load
// function runs under the mutex, so it must not call back into TCloudTokens.
TCloudGrant TCloudTokens::Get()
{
    QMutexLocker lock(&gTokenMutex);
    if (!gGrantLoaded && gLoad)
        gGrant = TCloudGrant{QString(), gLoad(), 0};
    gGrantLoaded = true;
    return gGrant;
}

// Replaces the grant for the whole process, but writes to storage only when the refresh token
// differs or the stored one was not read yet. A mere renewal of the access token therefore causes
// no write.
void TCloudTokens::Set(const TCloudGrant& grant)
{
    std::function<void(const QString&)> persist;
    {
        QMutexLocker lock(&gTokenMutex);
        const bool newRefresh = grant.Refresh != gGrant.Refresh || !gGrantLoaded;
        gGrant = grant;
        gGrantLoaded = true;
        if (newRefresh)
            persist = gPersist;
    }
    // Called after the lock is released, so that a slow write blocks nobody and the function may
    // itself use TCloudTokens.
    if (persist)
        persist(grant.Refresh);
}

void TCloudTokens::SetStorage(std::function<QString()> load, std::function<void(const QString&)> persist)
{
    {
        QMutexLocker lock(&gTokenMutex);
        gLoad = std::move(load);
        gPersist = std::move(persist);
        gGrantLoaded = false;
    }
    // A new storage starts a new run of the grant: a refusal was the last one's.
    QMutexLocker lock(&gBrowserMutex);
    gSignInDeclined = false;
}

// Puts a grant in place without calling the persist function, which is the difference from Set.
void TCloudTokens::Restore(const TCloudGrant& grant)
{
    QMutexLocker lock(&gTokenMutex);
    gGrant = grant;
    gGrantLoaded = true;
}

void SetCloudBrowser(TOpenBrowser open)
{
    QMutexLocker lock(&gBrowserMutex);
    gBrowser = std::move(open);
}

void SetCloudAddressNotice(std::function<void(const QString& url)> show)
{
    QMutexLocker lock(&gBrowserMutex);
    gAddressNotice = std::move(show);
}

bool CloudSignInDeclined()
{
    QMutexLocker lock(&gBrowserMutex);
    return gSignInDeclined;
}

TDropBox::TDropBox(QString appKey, TCloudGrant grant) : fKey(std::move(appKey)), fGrant(std::move(grant)) {}

void TDropBox::DoStatus(const QString& text) const
{
    if (OnStatus)
        OnStatus(text);
}

// An empty host means no proxy, whatever the other values say.
void TDropBox::SetProxySettings(const QString& host, int port, const QString& user, const QString& password)
{
    fProxy = host.isEmpty() ? vdkremote::TProxy() : vdkremote::TProxy{host, port, user, password};
}

// Tries the cheapest way first: the present token, then the refresh token, then the user. A token
// counts as used up RenewAheadSecs before its expiry, so that it does not run out on the way.
void TDropBox::CheckAuthorised()
{
    if (!fGrant.Access.isEmpty() && Now() + RenewAheadSecs < fGrant.ExpiresAt)
        return;
    // Renew returns false only when the service refused the token. With no answer or a server
    // error it throws, so a network failure does not lead to a sign-in page.
    if (!fGrant.Refresh.isEmpty() && Renew())
        return;
    // A refused refresh token: the user grants access once more, or the call fails.
    if (!Authorise())
        throw EVdkError(NotAuthorisedText());
}

// Runs a complete sign-in and blocks until the user has answered or the time is up. A missing
// application key throws; a sign-in that is not allowed, or that fails on the way, returns false
// with the reason told through OnStatus.
bool TDropBox::Authorise()
{
    // The old grant goes before the permission check, so a false result leaves no grant behind in
    // either case.
    ClearAccess();
    {
        // The sign-in opens the user's browser: the user's own command opens
        // it every time, a load only until the user refused once, and what
        // runs in the background never.
        QMutexLocker lock(&gBrowserMutex);
        const bool allowed =
            SignIn == TCloudSignIn::Asked || (SignIn == TCloudSignIn::Once && !gSignInDeclined);
        if (!allowed) {
            DoStatus(QStringLiteral("The cloud store needs the user to sign in; not asked from here."));
            return false;
        }
    }
    if (fKey.isEmpty()) {
        DoStatus(QStringLiteral("No application key is set (%1).").arg(CloudKeySettingName()));
        throw EVdkError(QStringLiteral("The cloud store cannot be used: no application key is set (%1).")
                            .arg(CloudKeySettingName()));
    }
    try {
        // Both values are new for each attempt, so an answer to an earlier page no longer matches.
        // 48 bytes give a verifier of 64 characters, within the 43 to 128 that PKCE allows.
        fVerifier = Random(48);
        fState = Random(16);
        fCode.clear();
        bool granted = false;
        // A handler takes the place of the browser step. Its yes is not enough: without a code in
        // fCode the attempt counts as refused.
        if (OnAuthorise)
            OnAuthorise(granted);
        else
            granted = DoUserAuthorise();
        // A timeout or a taken port ends here too, and stops further sign-ins of the Once kind.
        if (!granted || fCode.isEmpty()) {
            QMutexLocker lock(&gBrowserMutex);
            gSignInDeclined = true;
            throw EVdkError(QStringLiteral("User failed to authorise the application"));
        }
        DoStatus(QStringLiteral("Retrieving access token..."));
        // Exchanges the code for tokens. The redirect address must equal the one in the sign-in
        // page's query, and the verifier, sent here for the first time, proves that the same
        // program asked for the code.
        vdkremote::THttpCall call;
        call.Method = "POST";
        call.Url = QStringLiteral("https://") + CloudService().ApiHost + QStringLiteral("/oauth2/token");
        call.ContentType = "application/x-www-form-urlencoded";
        call.Body = FormText({{"grant_type", QStringLiteral("authorization_code")},
                              {"code", fCode},
                              {"client_id", fKey},
                              {"code_verifier", fVerifier},
                              {"redirect_uri", CallbackURL}});
        call.Proxy = fProxy;
        const vdkremote::THttpResult r = vdkremote::HttpRequest(call);
        // Code and verifier serve one exchange only, so they are dropped before the answer is
        // judged.
        fCode.clear();
        fVerifier.clear();
        if (!r.Ok || r.Status != 200)
            throw HttpError(r);
        TakeGrant(JsonObject(r.Body), QString());
        if (fGrant.Access.isEmpty())
            throw EVdkError(QStringLiteral("The cloud store gave no access token."));
        {
            QMutexLocker lock(&gBrowserMutex);
            gSignInDeclined = false;
        }
        DoStatus(QStringLiteral("Got access token"));
        return true;
    } catch (const std::exception& e) {
        // Every failure in the block ends as false; the caller then raises its general text, and
        // the exact reason is found only in the status message.
        ClearAccess();
        DoStatus(QStringLiteral("Authorisation error: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

// Turns a token answer into the current grant. A renewal usually brings no new refresh token, so
// the caller hands over the one to keep; without that the user would have to sign in again after
// the next expiry. An answer without an access token is not announced, and both callers raise an
// error for it.
void TDropBox::TakeGrant(const QJsonObject& answer, const QString& keptRefresh)
{
    TCloudGrant grant;
    grant.Access = answer.value(QStringLiteral("access_token")).toString();
    grant.Refresh = answer.value(QStringLiteral("refresh_token")).toString();
    if (grant.Refresh.isEmpty())
        grant.Refresh = keptRefresh;
    // A missing lifetime counts as four hours, 14400 seconds.
    const qint64 lifetime = answer.value(QStringLiteral("expires_in")).toInteger(4 * 3600);
    grant.ExpiresAt = Now() + lifetime;
    // Assigned only now because keptRefresh may refer to fGrant.Refresh itself, which this line
    // overwrites.
    fGrant = grant;
    if (OnAccess && !grant.Access.isEmpty())
        OnAccess(fGrant);
}

// Needs a refresh token in the grant. True means renewed, false means refused with the grant
// cleared, and any other outcome throws and leaves the grant as it was.
bool TDropBox::Renew()
{
    DoStatus(QStringLiteral("Renewing the access token..."));
    vdkremote::THttpCall call;
    call.Method = "POST";
    call.Url = QStringLiteral("https://") + CloudService().ApiHost + QStringLiteral("/oauth2/token");
    call.ContentType = "application/x-www-form-urlencoded";
    call.Body = FormText({{"grant_type", QStringLiteral("refresh_token")},
                          {"refresh_token", fGrant.Refresh},
                          {"client_id", fKey}});
    call.Proxy = fProxy;
    const vdkremote::THttpResult r = vdkremote::HttpRequest(call);
    // Only the service's refusal costs the grant: no answer, or a server
    // error, leaves it for the next try.
    if (r.Ok && (r.Status == 400 || r.Status == 401)) {
        DoStatus(QStringLiteral("The cloud store refused the refresh token."));
        ClearAccess();
        return false;
    }
    if (!r.Ok || r.Status != 200)
        throw HttpError(r);
    TakeGrant(JsonObject(r.Body), fGrant.Refresh);
    if (fGrant.Access.isEmpty())
        throw EVdkError(QStringLiteral("The cloud store gave no access token."));
    return true;
}

// OnAccess hears of the loss only when there was a grant, so repeated calls do not announce it
// again.
void TDropBox::ClearAccess()
{
    const bool had = !fGrant.IsEmpty();
    fGrant = TCloudGrant();
    if (had && OnAccess)
        OnAccess(fGrant);
}

// Opens the sign-in page and waits in a local event loop for the browser to come back. Authorise
// must have set fState and fVerifier. True leaves the code in fCode; a refusal, a timeout, a taken
// port or no way to show the page gives false.
bool TDropBox::DoUserAuthorise()
{
    DoStatus(QStringLiteral("Requesting user authorisation..."));
    // The service sends the browser back to a listener of ours on the loopback
    // address, which only this computer can reach; the state value ties the
    // answer to this request, and the code is worth nothing without the
    // verifier that never left the program.
    QTcpServer listener;
    // Listening starts before the page opens, so that even an immediate redirect finds the port
    // open.
    if (!listener.listen(QHostAddress::LocalHost, quint16(CloudService().CallbackPort))) {
        DoStatus(QStringLiteral("The loopback port %1 for the authorisation is taken.").arg(CloudService().CallbackPort));
        return false;
    }
    CallbackURL = QStringLiteral("http://127.0.0.1:%1").arg(listener.serverPort()) + kCallbackPath;
    // The page gets only the hash of the verifier. The offline access type is what makes Dropbox
    // issue a refresh token; without it each expiry would need the user again.
    const QString page = QStringLiteral("https://") + CloudService().WebHost + QStringLiteral("/oauth2/authorize?")
        + QString::fromLatin1(FormText({{"client_id", fKey},
                                        {"response_type", QStringLiteral("code")},
                                        {"code_challenge", PkceChallenge(fVerifier)},
                                        {"code_challenge_method", QStringLiteral("S256")},
                                        {"token_access_type", QStringLiteral("offline")},
                                        {"redirect_uri", CallbackURL},
                                        {"state", fState}}));
    TOpenBrowser open;
    std::function<void(const QString&)> notice;
    {
        // Copied so that the functions run without the lock, which other threads and
        // CloudSignInDeclined need as well.
        QMutexLocker lock(&gBrowserMutex);
        open = gBrowser;
        notice = gAddressNotice;
    }
    // Without a browser the user opens the address by hand; the listener
    // waits for the answer all the same.
    if (!open || !open(page)) {
        // Nobody could learn the address, so waiting for the timeout would be pointless.
        if (!notice)
            return false;
        DoStatus(QStringLiteral("No browser could be started; the sign-in address is shown to the user."));
        notice(page);
    }
    bool granted = false;
    bool done = false;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The loop is the context of the handlers, which use local variables by reference. It is
    // declared after those variables and so destroyed before them, which ends the connections in
    // time.
    QObject::connect(&listener, &QTcpServer::newConnection, &loop, [&] {
        while (QTcpSocket* socket = listener.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, &loop, [&, socket] {
                // The request may come in pieces; readyRead fires again until the first line is
                // whole. The headers after it are not needed.
                if (!socket->canReadLine())
                    return;
                // "GET /authorised?code=X&state=Y HTTP/1.1" splits into three parts, the second
                // being the target. For a malformed line value() gives an empty part, which
                // matches nothing below.
                const QList<QByteArray> request = socket->readLine(8192).split(' ');
                const QUrl target(QString::fromLatin1(request.value(1)));
                const QUrlQuery answer(target);
                // Browsers also ask for things such as an icon. Those requests, and any with
                // another state, get a 404 and the waiting goes on.
                const bool ours = request.value(0) == "GET" && target.path() == kCallbackPath
                    && answer.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) == fState;
                const QString code = answer.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
                // The right state without a code means that the user declined; this ends the
                // waiting as well, with granted false.
                const bool ok = ours && !code.isEmpty();
                const QByteArray body = ok ? "<html><body>Vondraskellin may now use your files. You can close this page.</body></html>"
                    : ours                 ? "<html><body>Vondraskellin was not given access.</body></html>"
                                           : "<html><body>Not found.</body></html>";
                socket->write((ours ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n")
                              + QByteArray("Content-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: ")
                              + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                socket->disconnectFromHost();
                if (ours) {
                    granted = ok;
                    fCode = ok ? code : QString();
                    done = true;
                    loop.quit();
                }
            });
        }
    });
    // When the time runs out the loop simply ends, and granted is still false.
    timeout.start(AuthoriseTimeoutMs);
    if (!done)
        loop.exec();
    if (granted)
        DoStatus(QStringLiteral("Authorisation successful"));
    return granted;
}

// Sends one request without any retry. Content calls carry their arguments in a header because the
// body holds the file's bytes; the others send the arguments as a JSON body.
vdkremote::THttpResult TDropBox::Send(const QString& host, const QString& path, const QJsonValue& arg, bool content,
                                      const QByteArray& body)
{
    vdkremote::THttpCall call;
    call.Method = "POST";
    call.Url = QStringLiteral("https://") + host + path;
    call.Proxy = fProxy;
    call.ConnectTimeoutMs = 5000;
    call.TimeoutMs = 10'000;
    call.Headers << qMakePair(QByteArray("Authorization"), "Bearer " + fGrant.Access.toUtf8());
    if (content) {
        call.Headers << qMakePair(QByteArray("Dropbox-API-Arg"), HeaderSafeJson(arg.toObject()));
        call.Body = body;
        // An upload of an empty file still needs its content type, while a download, which has no
        // body, goes without one.
        if (!body.isEmpty() || path.endsWith(QLatin1String("/upload")))
            call.ContentType = "application/octet-stream";
    } else {
        // A call without arguments sends the JSON word null, as RevokeGrant needs.
        call.Body = arg.isNull() ? QByteArray("null") : QJsonDocument(arg.toObject()).toJson(QJsonDocument::Compact);
        call.ContentType = "application/json";
    }
    return vdkremote::HttpRequest(call);
}

// Repeats a request that was answered with 429, sleeping in the calling thread meanwhile. After
// four such answers, or when the wait exceeds RetryAfterLimitSecs, it throws a 429 error instead
// of sleeping.
vdkremote::THttpResult TDropBox::SendPaced(const QString& host, const QString& path, const QJsonValue& arg,
                                           bool content, const QByteArray& body)
{
    const auto tooSoon = [](qint64 waitMs) {
        // Rounded up to whole seconds: 1001 ms is told as 2 s, 1000 ms as 1 s.
        return EVdkHttpError(429, QStringLiteral("The cloud store asked the program to wait %1 s before its next call.")
                                      .arg((waitMs + 999) / 1000));
    };
    for (int attempt = 0;; ++attempt) {
        qint64 waitMs = 0;
        {
            // The lock covers only the reading, so other threads are not held up while this one
            // sleeps.
            QMutexLocker lock(&gPaceMutex);
            waitMs = gNotBefore - QDateTime::currentMSecsSinceEpoch();
        }
        if (waitMs > 0) {
            if (waitMs > qint64(RetryAfterLimitSecs) * 1000 || attempt > 3)
                throw tooSoon(waitMs);
            DoStatus(QStringLiteral("Waiting %1 ms as the cloud store asked...").arg(waitMs));
            QThread::msleep(quint64(waitMs));
        }
        vdkremote::THttpResult r = Send(host, path, arg, content, body);
        if (!r.Ok || r.Status != 429)
            return r;
        // Retry-After in seconds; the service always sends it, a missing or
        // unreadable one counts as one second.
        bool ok = false;
        const qint64 seconds = r.Header("retry-after").trimmed().toLongLong(&ok);
        const qint64 until = QDateTime::currentMSecsSinceEpoch() + (ok && seconds > 0 ? seconds : 1) * 1000;
        QMutexLocker lock(&gPaceMutex);
        // Another thread may have been given a later time meanwhile; a shorter wait must not bring
        // it forward.
        gNotBefore = std::max(gNotBefore, until);
    }
}

vdkremote::THttpResult TDropBox::Call(const QString& host, const QString& path, const QJsonObject& arg, bool content,
                                      const QByteArray& body)
{
    return CallWith(host, path, QJsonValue(arg), content, body);
}

// Takes any JSON value, so that a call can pass null, which the object form in Call cannot
// express. Whatever it returns has a status from 200 to 299; everything else is thrown.
vdkremote::THttpResult TDropBox::CallWith(const QString& host, const QString& path, const QJsonValue& arg,
                                          bool content, const QByteArray& body)
{
    CheckAuthorised();
    vdkremote::THttpResult r = SendPaced(host, path, arg, content, body);
    if (r.Ok && r.Status == 401) {
        // The token was withdrawn before its time: renewed once, or granted
        // once more by the user; a second refusal ends the call.
        if (!(!fGrant.Refresh.isEmpty() && Renew()) && !Authorise())
            throw EVdkError(NotAuthorisedText());
        r = SendPaced(host, path, arg, content, body);
        // Even the new token was refused: the grant is dropped, so the next call starts without
        // it, and this one ends with the 401 below.
        if (r.Ok && r.Status == 401)
            ClearAccess();
    }
    if (r.Ok && r.Status >= 200 && r.Status < 300)
        return r;
    throw HttpError(r);
}

TCloudEntry TDropBox::Metadata(const QString& path)
{
    DoStatus(QStringLiteral("Retrieving file date..."));
    const auto r = Call(CloudService().ApiHost, QStringLiteral("/2/files/get_metadata"),
                        {{QStringLiteral("path"), ServicePath(path)}}, false);
    return Entry(JsonObject(r.Body));
}

// A folder at the path counts as no file. Only a 404 means absent; other errors go on to the
// caller, so that an unreachable service is not taken for a missing file.
bool TDropBox::FileExists(const QString& path)
{
    DoStatus(QStringLiteral("Checking if file exists..."));
    try {
        return !Metadata(path).Folder;
    } catch (const EVdkHttpError& e) {
        if (e.Status() != 404)
            throw;
        return false;
    }
}

TCloudEntry TDropBox::DownloadFile(const QString& path, QByteArray& data)
{
    DoStatus(QStringLiteral("Downloading file..."));
    auto r = Call(CloudService().ContentHost, QStringLiteral("/2/files/download"),
                  {{QStringLiteral("path"), ServicePath(path)}}, true);
    // The body is the file itself, so its entry comes in a response header. It is read first: if
    // it is unreadable, the caller's data stays untouched.
    const TCloudEntry entry = Entry(JsonObject(r.Header("dropbox-api-result")));
    data = std::move(r.Body);
    DoStatus(QStringLiteral("File revision: ") + entry.Rev);
    return entry;
}

// Rev is the revision this copy is based on, empty for a file not stored yet. For "a1" the mode
// becomes an update of a1, and for an empty one it is "add". The returned entry holds the new
// revision, which the next upload has to name.
TCloudEntry TDropBox::UploadFile(const QByteArray& data, const QString& path, const QString& rev)
{
    DoStatus(QStringLiteral("Uploading file..."));
    // Never a blind overwrite: a revision stored meanwhile by another
    // computer makes the upload fail, so that it is merged first.
    const QJsonValue mode = rev.isEmpty()
        ? QJsonValue(QStringLiteral("add"))
        : QJsonValue(QJsonObject{{QStringLiteral(".tag"), QStringLiteral("update")}, {QStringLiteral("update"), rev}});
    // Without autorename a conflict comes back as an error instead of leaving a second file under
    // another name. Mute keeps the user's Dropbox programs from announcing each save.
    const QJsonObject arg{{QStringLiteral("path"), ServicePath(path)},
                          {QStringLiteral("mode"), mode},
                          {QStringLiteral("autorename"), false},
                          {QStringLiteral("mute"), true}};
    const auto r = Call(CloudService().ContentHost, QStringLiteral("/2/files/upload"), arg, true, data);
    const TCloudEntry entry = Entry(JsonObject(r.Body));
    DoStatus(QStringLiteral("File revision: ") + entry.Rev);
    return entry;
}

// Having no grant counts as success. The call itself needs a valid access token, so an expired one
// is renewed first, only to be withdrawn.
bool TDropBox::RevokeGrant()
{
    if (fGrant.IsEmpty())
        return true;
    DoStatus(QStringLiteral("Withdrawing the grant..."));
    try {
        CallWith(CloudService().ApiHost, QStringLiteral("/2/auth/token/revoke"), QJsonValue(), false, {});
    } catch (const std::exception& e) {
        DoStatus(QStringLiteral("The grant could not be withdrawn: ") + QString::fromUtf8(e.what()));
        return false;
    }
    ClearAccess();
    return true;
}

// Appends the paths of files to the list without clearing it; folders are skipped. An error on a
// later page leaves the earlier pages' paths in the list.
void TDropBox::ListFiles(const QString& path, QStringList& list, bool recurse)
{
    DoStatus(QStringLiteral("Retrieving file list..."));
    QJsonObject answer = JsonObject(Call(CloudService().ApiHost, QStringLiteral("/2/files/list_folder"),
                                         {{QStringLiteral("path"), ServicePath(path)},
                                          {QStringLiteral("recursive"), recurse}},
                                         false)
                                        .Body);
    for (;;) {
        for (const QJsonValue& v : answer.value(QStringLiteral("entries")).toArray()) {
            const QJsonObject o = v.toObject();
            if (o.value(QStringLiteral(".tag")).toString() == u"file")
                list << Entry(o).Path;
        }
        // Long listings come in pages: each answer's cursor asks for the next, until has_more is
        // false or missing.
        if (!answer.value(QStringLiteral("has_more")).toBool())
            break;
        answer = JsonObject(Call(CloudService().ApiHost, QStringLiteral("/2/files/list_folder/continue"),
                                 {{QStringLiteral("cursor"), answer.value(QStringLiteral("cursor")).toString()}}, false)
                                .Body);
    }
}

void TDropBox::CopyFile(const QString& fromPath, const QString& toPath)
{
    DoStatus(QStringLiteral("Copying file..."));
    // The answer's content is not needed, since Call has already thrown if the copy was refused.
    Call(CloudService().ApiHost, QStringLiteral("/2/files/copy_v2"),
         {{QStringLiteral("from_path"), ServicePath(fromPath)}, {QStringLiteral("to_path"), ServicePath(toPath)}},
         false);
}

// Accepts only UTC times such as 2024-05-01T12:00:00Z; a valid ISO time with an offset like +02:00
// is refused. The result stays in UTC.
TDateTime ParseServiceDate(const QString& text)
{
    const QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
    if (!text.endsWith(u'Z') || !dt.isValid())
        throw EVdkError(QStringLiteral("Wrong date time format"));
    return vdk::DateTimeToTDateTime(dt.toUTC());
}

QByteArray HeaderSafeJson(const QJsonObject& object)
{
    const QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x7f)
            out += char(c.unicode());
        else
            out += "\\u" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
    }
    return out;
}

// The service computes the same from the verifier in the token call and compares. The 32 bytes of
// the hash give 43 characters without padding.
QString PkceChallenge(const QString& verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// " Docs/ " becomes "/Docs". Both an empty location and "/" give an empty text, which is how
// Dropbox names the root folder.
QString ServicePath(const QString& location)
{
    QString path = location.trimmed();
    while (path.endsWith(u'/'))
        path.chop(1);
    if (path.isEmpty())
        return QString();
    return path.startsWith(u'/') ? path : u'/' + path;
}

// Replaces or removes characters that Windows does not allow in file names: "a:b?.txt" becomes
// "a-b.txt". A forward slash stays, so a text with one still reads as a path.
QString SanitizeFileName(const QString& text)
{
    QString s = text;
    s.replace(u':', u'-');
    s.replace(u'\\', u'_');
    s.remove(u'?');
    s.remove(u'*');
    s.replace(u'|', u'-');
    s.remove(u'"');
    return s;
}
