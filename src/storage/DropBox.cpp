#include "storage/DropBox.h"

#include "storage/OAuth.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace {

QMutex gServiceMutex;
TCloudService gService;

QMutex gTokenMutex;
QPair<QString, QString> gTokens;
bool gTokensLoaded = false;
std::function<QPair<QString, QString>()> gLoad;
std::function<void(const QString&, const QString&)> gPersist;

QMutex gBrowserMutex;
TOpenBrowser gBrowser;

QString HttpFailure(const vdkremote::THttpResult& r)
{
    if (!r.Ok)
        return r.Error;
    return QStringLiteral("The cloud store answered %1.").arg(r.Status);
}

QJsonObject JsonObject(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw EVdkError(QStringLiteral("The cloud store's answer could not be read."));
    return doc.object();
}

} // namespace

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

QPair<QString, QString> TCloudTokens::Get()
{
    QMutexLocker lock(&gTokenMutex);
    if (!gTokensLoaded && gLoad)
        gTokens = gLoad();
    gTokensLoaded = true;
    return gTokens;
}

void TCloudTokens::Set(const QString& token, const QString& secret)
{
    std::function<void(const QString&, const QString&)> persist;
    {
        QMutexLocker lock(&gTokenMutex);
        gTokens = {token, secret};
        gTokensLoaded = true;
        persist = gPersist;
    }
    if (persist)
        persist(token, secret);
}

void TCloudTokens::SetStorage(std::function<QPair<QString, QString>()> load,
                              std::function<void(const QString&, const QString&)> persist)
{
    QMutexLocker lock(&gTokenMutex);
    gLoad = std::move(load);
    gPersist = std::move(persist);
    gTokensLoaded = false;
}

void TCloudTokens::Restore(const QString& token, const QString& secret)
{
    QMutexLocker lock(&gTokenMutex);
    gTokens = {token, secret};
    gTokensLoaded = true;
}

void SetCloudBrowser(TOpenBrowser open)
{
    QMutexLocker lock(&gBrowserMutex);
    gBrowser = std::move(open);
}

TDropBox::TDropBox(QString key, QString secret, QString token, QString tokenSecret)
    : fKey(std::move(key)), fSecret(std::move(secret)), fToken(std::move(token)),
      fTokenSecret(std::move(tokenSecret))
{
    fAuthorised = !fToken.isEmpty() && !fTokenSecret.isEmpty();
}

void TDropBox::DoStatus(const QString& text) const
{
    if (OnStatus)
        OnStatus(text);
}

void TDropBox::SetProxySettings(const QString& host, int port, const QString& user, const QString& password)
{
    fProxy = host.isEmpty() ? vdkremote::TProxy() : vdkremote::TProxy{host, port, user, password};
}

void TDropBox::CheckAuthorised()
{
    if (!fAuthorised && !Authorise())
        throw EVdkError(QStringLiteral("Application is not authorised"));
}

bool TDropBox::Authorise()
{
    try {
        GetRequestToken();
        bool granted = false;
        if (OnAuthorise)
            OnAuthorise(granted);
        else
            granted = DoUserAuthorise();
        if (!granted)
            throw EVdkError(QStringLiteral("User failed to authorise the application"));
        GetAccessToken();
        fAuthorised = true;
        return true;
    } catch (const std::exception& e) {
        fToken.clear();
        fTokenSecret.clear();
        fAuthorised = false;
        DoStatus(QStringLiteral("Authorisation error: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

void TDropBox::GetRequestToken()
{
    DoStatus(QStringLiteral("Retrieving request token..."));
    fToken.clear();
    fTokenSecret.clear();
    const vdkremote::THttpResult r = Call("GET", CloudService().ApiHost, QStringLiteral("/1/oauth/request_token"));
    const QUrlQuery answer(QString::fromUtf8(r.Body));
    fToken = answer.queryItemValue(QStringLiteral("oauth_token"), QUrl::FullyDecoded);
    fTokenSecret = answer.queryItemValue(QStringLiteral("oauth_token_secret"), QUrl::FullyDecoded);
    if (fToken.isEmpty())
        throw EVdkError(QStringLiteral("The cloud store gave no request token."));
    DoStatus(QStringLiteral("Got request token"));
}

void TDropBox::GetAccessToken()
{
    DoStatus(QStringLiteral("Retrieving access token..."));
    const vdkremote::THttpResult r = Call("GET", CloudService().ApiHost, QStringLiteral("/1/oauth/access_token"));
    const QUrlQuery answer(QString::fromUtf8(r.Body));
    fToken = answer.queryItemValue(QStringLiteral("oauth_token"), QUrl::FullyDecoded);
    fTokenSecret = answer.queryItemValue(QStringLiteral("oauth_token_secret"), QUrl::FullyDecoded);
    fUID = answer.queryItemValue(QStringLiteral("uid"), QUrl::FullyDecoded);
    if (fToken.isEmpty() || fTokenSecret.isEmpty())
        throw EVdkError(QStringLiteral("The cloud store gave no access token."));
    if (OnAccess)
        OnAccess(fToken, fTokenSecret);
    DoStatus(QStringLiteral("Got access token"));
}

void TDropBox::ClearAccess()
{
    fToken.clear();
    fTokenSecret.clear();
    fUID.clear();
    if (OnAccess)
        OnAccess(QString(), QString());
}

bool TDropBox::DoUserAuthorise()
{
    DoStatus(QStringLiteral("Requesting user authorisation..."));
    // The service sends the browser back to a listener of ours on the loopback
    // address, which only this user's browser on this computer can reach.
    QTcpServer listener;
    if (!listener.listen(QHostAddress::LocalHost, 0))
        return false;
    const QString nonce = QString::number(QRandomGenerator::system()->generate64(), 16);
    const QString callback = QStringLiteral("http://127.0.0.1:%1/authorised/%2").arg(listener.serverPort()).arg(nonce);
    CallbackURL = callback;
    const QString page = QStringLiteral("https://") + CloudService().WebHost + QStringLiteral("/1/oauth/authorize?oauth_token=")
        + PercentEncode(fToken) + QStringLiteral("&oauth_callback=") + PercentEncode(callback);
    TOpenBrowser open;
    {
        QMutexLocker lock(&gBrowserMutex);
        open = gBrowser;
    }
    if (!open || !open(page))
        return false;
    bool granted = false;
    bool done = false;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&listener, &QTcpServer::newConnection, &loop, [&] {
        while (QTcpSocket* socket = listener.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, &loop, [&, socket] {
                if (!socket->canReadLine())
                    return;
                const QList<QByteArray> request = socket->readLine(8192).split(' ');
                const QUrl target(QString::fromLatin1(request.value(1)));
                const bool ours = request.value(0) == "GET" && target.path() == QUrl(callback).path();
                const bool sameToken = QUrlQuery(target).queryItemValue(QStringLiteral("oauth_token"), QUrl::FullyDecoded) == fToken;
                const QByteArray body = ours && sameToken ? "<html><body>Vondraskellin may now use your files. You can close this page.</body></html>"
                                                          : "<html><body>Not found.</body></html>";
                socket->write((ours && sameToken ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n")
                              + QByteArray("Content-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: ")
                              + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                socket->disconnectFromHost();
                if (ours) {
                    granted = sameToken;
                    done = true;
                    loop.quit();
                }
            });
        }
    });
    timeout.start(AuthoriseTimeoutMs);
    if (!done)
        loop.exec();
    if (granted)
        DoStatus(QStringLiteral("Authorisation successfull"));
    return granted;
}

vdkremote::THttpResult TDropBox::Call(const QByteArray& method, const QString& host, const QString& path,
                                      const QString& query, const QByteArray& body)
{
    const TCloudService service = CloudService();
    const QString url = QStringLiteral("https://") + host + path + (query.isEmpty() ? QString() : u'?' + query);
    TOAuthConsumer consumer(fKey, fSecret);
    TOAuthToken token(fToken, fTokenSecret);
    TOAuthRequest request(url);
    request.Method = QString::fromLatin1(method);
    const bool form = method == "POST";
    request.FromConsumerAndToken(consumer, fToken.isEmpty() ? nullptr : &token);
    request.Sign_Request(TOAuthSignatureMethod_HMAC_SHA1(), consumer, fToken.isEmpty() ? nullptr : &token);
    vdkremote::THttpCall call;
    call.Method = method;
    call.Proxy = fProxy;
    call.ConnectTimeoutMs = 5000;
    call.TimeoutMs = 10'000;
    if (form) {
        // The OAuth parameters travel in the form body, beside the query.
        call.Url = url;
        call.Body = OAuthQueryString(request).toUtf8();
        call.ContentType = "application/x-www-form-urlencoded";
    } else {
        call.Url = url + (query.isEmpty() ? u'?' : u'&') + OAuthQueryString(request);
        call.Body = body;
        if (method == "PUT")
            call.ContentType = "application/octet-stream";
    }
    vdkremote::THttpResult r = vdkremote::HttpRequest(call);
    if (r.Ok && r.Status >= 200 && r.Status < 300)
        return r;
    if (r.Ok && r.Status == 401)
        ClearAccess();
    throw EVdkHttpError(r.Ok ? r.Status : 0, HttpFailure(r));
}

TDateTime TDropBox::FileDate(const QString& file, const QString& root)
{
    CheckAuthorised();
    DoStatus(QStringLiteral("Retrieving file date..."));
    const auto r = Call("GET", CloudService().ApiHost,
                        QStringLiteral("/1/metadata/%1/%2").arg(root, EncodeServicePath(file)));
    const TDateTime date = ParseServiceDate(JsonObject(r.Body).value(QStringLiteral("modified")).toString());
    DoStatus(QStringLiteral("File date retrieved successfully"));
    return date;
}

bool TDropBox::FileExists(const QString& file, const QString& root)
{
    CheckAuthorised();
    DoStatus(QStringLiteral("Checking if file exists..."));
    bool exists = true;
    try {
        Call("GET", CloudService().ApiHost, QStringLiteral("/1/metadata/%1/%2").arg(root, EncodeServicePath(file)));
    } catch (const EVdkHttpError& e) {
        if (e.Status() != 404)
            throw;
        exists = false;
    }
    DoStatus(QStringLiteral("Checking for file existance successfull"));
    return exists;
}

TDateTime TDropBox::DownloadFile(const QString& fromPath, QByteArray& data, const QString& root)
{
    CheckAuthorised();
    DoStatus(QStringLiteral("Downloading file..."));
    auto r = Call("GET", CloudService().ContentHost,
                  QStringLiteral("/1/files/%1/%2").arg(root, EncodeServicePath(fromPath)));
    const QJsonObject meta = JsonObject(r.Header("x-dropbox-metadata"));
    data = std::move(r.Body);
    DoStatus(QStringLiteral("File revision: ") + meta.value(QStringLiteral("rev")).toString());
    DoStatus(QStringLiteral("File downloaded successfully"));
    return ParseServiceDate(meta.value(QStringLiteral("modified")).toString());
}

TDateTime TDropBox::UploadFile(const QByteArray& data, const QString& toPath, const QString& root)
{
    CheckAuthorised();
    DoStatus(QStringLiteral("Uploading file..."));
    const auto r = Call("PUT", CloudService().ContentHost,
                        QStringLiteral("/1/files_put/%1/%2").arg(root, EncodeServicePath(toPath)), {}, data);
    const QJsonObject meta = JsonObject(r.Body);
    DoStatus(QStringLiteral("File uploaded successfully"));
    DoStatus(QStringLiteral("File revision: ") + meta.value(QStringLiteral("rev")).toString());
    return ParseServiceDate(meta.value(QStringLiteral("modified")).toString());
}

void TDropBox::ListFiles(const QString& path, QStringList& list, const QString& root, bool recurse)
{
    CheckAuthorised();
    DoStatus(QStringLiteral("Retrieving file list..."));
    const auto r = Call("GET", CloudService().ApiHost,
                        StripTrailingSlash(QStringLiteral("/1/metadata/%1/%2").arg(root, EncodeServicePath(path))));
    const QJsonArray contents = JsonObject(r.Body).value(QStringLiteral("contents")).toArray();
    DoStatus(QStringLiteral("File date retrived successfully"));
    for (const QJsonValue& v : contents) {
        const QJsonObject entry = v.toObject();
        const QString entryPath = entry.value(QStringLiteral("path")).toString().mid(1);
        if (!entry.value(QStringLiteral("is_dir")).toBool())
            list << entryPath;
        else if (recurse)
            ListFiles(entryPath, list, root, true);
    }
}

void TDropBox::CopyFile(const QString& fromPath, const QString& toPath, const QString& root)
{
    CheckAuthorised();
    DoStatus(QStringLiteral("Copying file..."));
    Call("POST", CloudService().ApiHost, QStringLiteral("/1/fileops/copy"),
         QStringLiteral("root=%1&from_path=%2&to_path=%3")
             .arg(root, EncodeServicePath(fromPath), EncodeServicePath(toPath)));
    DoStatus(QStringLiteral("File copied successfully"));
}

TDateTime ParseServiceDate(const QString& text)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    QString rest = text.mid(5);
    const auto next = [&rest]() {
        qsizetype end = 0;
        while (end < rest.size() && rest[end] != u' ' && rest[end] != u':')
            ++end;
        const QString part = rest.left(end);
        rest = rest.mid(end + 1);
        return part;
    };
    const auto number = [](const QString& part) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok)
            throw EVdkError(QStringLiteral("'%1' is not a valid integer value").arg(part));
        return value;
    };
    const int day = number(next());
    const QString monthText = next();
    int month = 0;
    for (int i = 0; i < 12; ++i)
        if (monthText == QLatin1String(months[i]))
            month = i + 1;
    if (month == 0)
        throw EVdkError(QStringLiteral("Wrong date time format"));
    const int year = number(next());
    const int hour = number(next());
    const int minute = number(next());
    const int second = number(next());
    number(rest.trimmed());
    const QDateTime dt(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
    if (!dt.isValid())
        throw EVdkError(QStringLiteral("Wrong date time format"));
    return vdk::DateTimeToTDateTime(dt);
}

QString EncodeServicePath(const QString& path)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

QString StripTrailingSlash(const QString& text)
{
    return text.endsWith(u'/') ? text.left(text.size() - 1) : text;
}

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
