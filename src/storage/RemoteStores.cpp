#include "storage/RemoteStores.h"

#include "core/Archive.h"
#include "core/Exception.h"
#include "storage/DropBox.h"
#include "storage/RemoteWork.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

namespace {

const QString kRoot = QStringLiteral("sandbox");

// "Sun, 06 Nov 1994 08:49:37 GMT" (RFC 7231), 0 when absent or unreadable.
TDateTime HttpDate(const QByteArray& text)
{
    if (text.isEmpty())
        return 0;
    QDateTime dt = QLocale::c().toDateTime(QString::fromLatin1(text.trimmed()),
                                           QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    if (!dt.isValid())
        return 0;
    dt.setTimeSpec(Qt::UTC);
    return vdk::DateTimeToTDateTime(dt);
}

vdkremote::THttpCall UrlCall(const QString& url, const QByteArray& method)
{
    vdkremote::THttpCall call;
    call.Url = url;
    call.Method = method;
    call.MaxRedirects = 2;
    call.Cookies = true;
    call.Proxy = vdkremote::TProxy::ProgramWide();
    return call;
}

QString Decoded(const QString& text)
{
    static const QRegularExpression escape(QStringLiteral("%[0-9A-Fa-f]{2}"));
    return text.contains(escape) ? QUrl::fromPercentEncoding(text.toUtf8()) : text;
}

} // namespace

void RegisterRemoteStores()
{
    RegisterPhraseStore(2, [](const TStoreLocation& where) { return std::make_unique<TURLPhraseStore>(where.Location); });
    RegisterPhraseStore(3, [](const TStoreLocation& where) { return std::make_unique<TFTPPhraseStore>(where.Location); });
    RegisterPhraseStore(5, [](const TStoreLocation& where) { return std::make_unique<TCloudPhraseStore>(where.Location); });
}

bool CheckURLFileName(const QString& text)
{
    const QString s = text.trimmed().toLower();
    return (s.startsWith(QLatin1String("https://")) || s.startsWith(QLatin1String("http://"))
            || s.startsWith(QLatin1String("www.")))
        && s.endsWith(QLatin1String(".vkp"));
}

bool CheckFTPFileName(const QString& text)
{
    return vdk::FTPLocationWithoutLogin(text).toLower().indexOf(QLatin1String(".vkp")) > 0;
}

QString URLOfLocation(const QString& location)
{
    const QString s = location.trimmed();
    if (s.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        return QStringLiteral("https://") + s;
    return s;
}

QString ComposeFTPLocation(const vdk::TFTPLocation& location)
{
    QString s = location.Passive ? QStringLiteral("PASV ftp://") : QStringLiteral("ftp://");
    const auto enc = [](const QString& t) { return QString::fromLatin1(QUrl::toPercentEncoding(t)); };
    if (!location.User.isEmpty())
        s += enc(location.User) + u':' + enc(location.Password) + u'@';
    s += location.Host;
    if (!location.Path.isEmpty())
        s += u'/' + location.Path;
    if (location.Port != 21)
        s += u':' + QString::number(location.Port);
    return s;
}

vdk::TFTPLocation ParseFTPLocationText(const QString& location)
{
    vdk::TFTPLocation loc = vdk::ParseFTPLocation(location);
    loc.User = Decoded(loc.User);
    loc.Password = Decoded(loc.Password);
    return loc;
}

TURLPhraseStore::TURLPhraseStore(QString location) : fUrl(URLOfLocation(location)) {}

QString TURLPhraseStore::Describe() const
{
    return QUrl(fUrl).toString(QUrl::RemoveUserInfo);
}

bool TURLPhraseStore::IsPlainHttp() const
{
    return fUrl.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

TStoreContent TURLPhraseStore::Load()
{
    vdkremote::THttpResult r;
    vdkremote::RunOffMainThread([&] { r = vdkremote::HttpRequest(UrlCall(fUrl, "GET")); });
    if (!r.Ok)
        throw EVdkFileError(r.Error);
    if (r.Status != 200)
        throw EVdkFileError(QStringLiteral("The address answered %1: %2").arg(r.Status).arg(Describe()));
    // A login portal or an error page is no phrase file: the copy loaded
    // before stays in place.
    if (r.Header("content-type").toLower().contains("text/html"))
        throw EVdkFileError(QStringLiteral("The address gave a web page, not a phrase file: %1").arg(Describe()));
    TStoreContent content;
    content.State = TStoreContent::TState::Loaded;
    content.Bytes = std::move(r.Body);
    content.Stamp = HttpDate(r.Header("last-modified"));
    content.ReadOnly = true;
    return content;
}

TDateTime TURLPhraseStore::Save(TArchive&)
{
    throw EVdkFileError(QStringLiteral("A phrase file at a web address is only read: %1").arg(Describe()));
}

TStoreCheck TURLPhraseStore::Check()
{
    vdkremote::THttpResult r;
    vdkremote::RunOffMainThread([&] {
        vdkremote::THttpCall call = UrlCall(fUrl, "HEAD");
        r = vdkremote::HttpRequest(call);
    });
    TStoreCheck check;
    check.Exists = r.Ok && r.Status == 200 && !r.Header("content-type").toLower().contains("text/html");
    check.Stamp = check.Exists ? HttpDate(r.Header("last-modified")) : 0;
    return check;
}

TFTPPhraseStore::TFTPPhraseStore(const QString& location) : fLocation(ParseFTPLocationText(location)) {}

QString TFTPPhraseStore::Describe() const
{
    vdk::TFTPLocation shown = fLocation;
    shown.User.clear();
    shown.Password.clear();
    return ComposeFTPLocation(shown);
}

TStoreContent TFTPPhraseStore::Load()
{
    TStoreContent content;
    QString error;
    bool failed = false;
    vdkremote::RunOffMainThread([&] {
        vdkremote::TFtpClient ftp(fLocation, vdkremote::TProxy::ProgramWide());
        if (!ftp.Connect()) {
            failed = true;
            error = ftp.Error();
            return;
        }
        switch (ftp.Download(fLocation.Path, content.Bytes)) {
        case vdkremote::TFtpResult::Ok:
            content.State = TStoreContent::TState::Loaded;
            content.Stamp = ftp.FileDate(fLocation.Path);
            content.ReadOnly = ftp.FileReadOnly(fLocation.Path);
            break;
        case vdkremote::TFtpResult::Missing: content.State = TStoreContent::TState::Missing; break;
        case vdkremote::TFtpResult::Failed:
            failed = true;
            error = ftp.Error();
            break;
        }
    });
    if (failed)
        throw EVdkFileError(QStringLiteral("FTP: %1 (%2)").arg(error, Describe()));
    return content;
}

TDateTime TFTPPhraseStore::Save(TArchive& zip)
{
    return SaveBytes(zip.ToBytes());
}

TDateTime TFTPPhraseStore::SaveBytes(const QByteArray& container)
{
    TDateTime stamp = 0;
    QString error;
    vdkremote::RunOffMainThread([&] {
        vdkremote::TFtpClient ftp(fLocation, vdkremote::TProxy::ProgramWide());
        if (!ftp.Upload(fLocation.Path, container)) {
            error = ftp.Error();
            return;
        }
        stamp = ftp.FileDate(fLocation.Path);
    });
    if (!error.isEmpty())
        throw EVdkFileError(QStringLiteral("FTP: %1 (%2)").arg(error, Describe()));
    return stamp;
}

TStoreCheck TFTPPhraseStore::Check()
{
    TStoreCheck check;
    vdkremote::RunOffMainThread([&] {
        vdkremote::TFtpClient ftp(fLocation, vdkremote::TProxy::ProgramWide());
        check.Exists = ftp.FileExists(fLocation.Path);
        if (check.Exists)
            check.Stamp = ftp.FileDate(fLocation.Path);
    });
    return check;
}

std::optional<TStoreContent> TFTPPhraseStore::MergeSource(TDateTime known)
{
    const TStoreCheck check = Check();
    if (!check.Exists || check.Stamp == known)
        return std::nullopt;
    TStoreContent content = Load();
    if (content.State != TStoreContent::TState::Loaded)
        return std::nullopt;
    return content;
}

TCloudPhraseStore::TCloudPhraseStore(QString path) : fPath(std::move(path)) {}

// A client with the program-wide service settings and token pair; lives on the calling thread.
struct TCloudClient {
    TDropBox Client;
    explicit TCloudClient(const std::function<void(const QString&)>& onStatus)
        : TCloudClient(onStatus, CloudService(), TCloudTokens::Get())
    {
    }
    // Token and secret are read together, once.
    TCloudClient(const std::function<void(const QString&)>& onStatus, const TCloudService& service,
                 const QPair<QString, QString>& tokens)
        : Client(service.Key, service.Secret, tokens.first, tokens.second)
    {
        Client.OnAccess = [](const QString& t, const QString& s) { TCloudTokens::Set(t, s); };
        Client.OnStatus = onStatus;
        // The authorisation page and its listener belong to the main thread.
        Client.OnAuthorise = [this](bool& granted) {
            vdkremote::RunOnMainThread([&] { granted = Client.DoUserAuthorise(); });
        };
        const vdkremote::TProxy proxy = vdkremote::TProxy::ProgramWide();
        Client.SetProxySettings(proxy.Host, proxy.Port, proxy.User, proxy.Password);
    }
    TCloudClient(const TCloudClient&) = delete;
};

bool ListCloudFiles(QStringList& files, QString& error, const std::function<void(const QString&)>& onStatus)
{
    try {
        vdkremote::RunOffMainThread([&] {
            TCloudClient cloud(onStatus);
            cloud.Client.ListFiles(QString(), files, kRoot, true);
        });
        return true;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        return false;
    }
}

bool ChangeCloudAccount(const std::function<void(const QString&)>& onStatus)
{
    TCloudTokens::Set(QString(), QString());
    try {
        bool granted = false;
        vdkremote::RunOffMainThread([&] {
            TCloudClient cloud(onStatus, CloudService(), {});
            cloud.Client.CheckAuthorised();
            granted = cloud.Client.Authorised();
        });
        return granted;
    } catch (const std::exception&) {
        return false;
    }
}

TStoreContent TCloudPhraseStore::Load()
{
    TStoreContent content;
    vdkremote::RunOffMainThread([&] {
        TCloudClient cloud(OnStatus);
        TDropBox& client = cloud.Client;
        try {
            content.Stamp = client.FileDate(fPath, kRoot);
        } catch (const EVdkHttpError& e) {
            // The store's metadata says "not found": nothing stored there yet.
            if (e.Status() != 404)
                throw;
            content.State = TStoreContent::TState::Missing;
            return;
        }
        content.Stamp = client.DownloadFile(fPath, content.Bytes, kRoot);
        content.State = TStoreContent::TState::Loaded;
    });
    return content;
}

TDateTime TCloudPhraseStore::Save(TArchive& zip)
{
    return SaveBytes(zip.ToBytes());
}

TDateTime TCloudPhraseStore::SaveBytes(const QByteArray& container)
{
    TDateTime stamp = 0;
    vdkremote::RunOffMainThread([&] {
        TCloudClient cloud(OnStatus);
        TDropBox& client = cloud.Client;
        stamp = client.UploadFile(container, fPath, kRoot);
    });
    return stamp;
}

TStoreCheck TCloudPhraseStore::Check()
{
    TStoreCheck check;
    vdkremote::RunOffMainThread([&] {
        TCloudClient cloud(OnStatus);
        TDropBox& client = cloud.Client;
        try {
            check.Stamp = client.FileDate(fPath, kRoot);
            check.Exists = true;
        } catch (const EVdkHttpError& e) {
            if (e.Status() != 404)
                throw;
        }
    });
    return check;
}

std::optional<TStoreContent> TCloudPhraseStore::MergeSource(TDateTime known)
{
    const TStoreCheck check = Check();
    if (!check.Exists || check.Stamp == known)
        return std::nullopt;
    TStoreContent content = Load();
    if (content.State != TStoreContent::TState::Loaded)
        return std::nullopt;
    return content;
}
