#include "storage/RemoteStores.h"

#include "core/Archive.h"
#include "core/Exception.h"
#include "storage/DropBox.h"
#include "storage/RemoteWork.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace {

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

// A client with the program-wide service settings and grant; lives on the calling thread.
struct TCloudClient {
    TDropBox Client;
    TCloudClient(const std::function<void(const QString&)>& onStatus, TCloudSignIn signIn)
        : TCloudClient(onStatus, signIn, CloudService(), TCloudTokens::Get())
    {
    }
    TCloudClient(const std::function<void(const QString&)>& onStatus, TCloudSignIn signIn,
                 const TCloudService& service, const TCloudGrant& grant)
        : Client(service.Key, grant)
    {
        Client.SignIn = signIn;
        Client.OnAccess = [](const TCloudGrant& renewed) { TCloudTokens::Set(renewed); };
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
            TCloudClient cloud(onStatus, TCloudSignIn::Asked);
            cloud.Client.ListFiles(QString(), files, true);
        });
        return true;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        return false;
    }
}

bool ChangeCloudAccount(const std::function<void(const QString&)>& onStatus)
{
    try {
        bool granted = false;
        vdkremote::RunOffMainThread([&] {
            // The old account's grant is withdrawn at the service, not only
            // forgotten here: a copy of it elsewhere is worth nothing then.
            TCloudClient old(onStatus, TCloudSignIn::Never);
            old.Client.RevokeGrant();
            TCloudTokens::Set(TCloudGrant());
            TCloudClient cloud(onStatus, TCloudSignIn::Asked, CloudService(), {});
            cloud.Client.CheckAuthorised();
            granted = cloud.Client.Authorised();
        });
        return granted;
    } catch (const std::exception&) {
        return false;
    }
}

TDateTime CloudStamp(const TCloudEntry& entry)
{
    // The service dates whole seconds: the revision sets the milliseconds, two
    // apart at least, so that revisions stored within one second differ (one
    // pair in 500 shares a stamp; the file's own store still tells them apart).
    quint32 hash = 2166136261u; // FNV-1a: the same in every run and build
    for (const char c : entry.Rev.toUtf8())
        hash = (hash ^ quint8(c)) * 16777619u;
    const quint32 spread = hash % 500;
    return entry.Modified + spread * 2.0 / 86'400'000.0;
}

TDateTime TCloudPhraseStore::StampOf(const TCloudEntry& entry, bool known)
{
    QMutexLocker lock(&fMutex);
    if (!fRev.isEmpty() && entry.Rev == fRev)
        return fStamp;
    TDateTime stamp = CloudStamp(entry);
    if (!fRev.isEmpty() && std::fabs(stamp - fStamp) < 1.5 / 86'400'000.0)
        stamp += 3.0 / 86'400'000.0;
    if (known) {
        fRev = entry.Rev;
        fStamp = stamp;
    }
    return stamp;
}

TStoreContent TCloudPhraseStore::Load()
{
    return LoadWith(TCloudSignIn::Once);
}

TStoreContent TCloudPhraseStore::LoadWith(TCloudSignIn signIn)
{
    TStoreContent content;
    vdkremote::RunOffMainThread([&] {
        TCloudClient cloud(OnStatus, signIn);
        TDropBox& client = cloud.Client;
        TCloudEntry entry;
        try {
            entry = client.DownloadFile(fPath, content.Bytes);
        } catch (const EVdkHttpError& e) {
            // The store says "not found": nothing stored there yet.
            if (e.Status() != 404)
                throw;
            content.State = TStoreContent::TState::Missing;
            return;
        }
        content.Stamp = StampOf(entry, true);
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
    QString rev;
    {
        QMutexLocker lock(&fMutex);
        rev = fRev;
    }
    vdkremote::RunOffMainThread([&] {
        TCloudClient cloud(OnStatus, TCloudSignIn::Never);
        try {
            stamp = StampOf(cloud.Client.UploadFile(container, fPath, rev), true);
        } catch (const EVdkHttpError& e) {
            if (!e.Conflict())
                throw;
            throw EVdkStoreConflict(QStringLiteral("The cloud store holds a revision of %1 this program has not read.")
                                        .arg(fPath));
        }
    });
    return stamp;
}

TStoreCheck TCloudPhraseStore::Check()
{
    TStoreCheck check;
    vdkremote::RunOffMainThread([&] {
        TCloudClient cloud(OnStatus, TCloudSignIn::Never);
        try {
            const TCloudEntry entry = cloud.Client.Metadata(fPath);
            check.Exists = !entry.Folder;
            if (check.Exists)
                check.Stamp = StampOf(entry, false);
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
    if (!check.Exists) {
        // Gone from the store: the next save stores the file anew.
        QMutexLocker lock(&fMutex);
        fRev.clear();
        return std::nullopt;
    }
    if (check.Stamp == known)
        return std::nullopt;
    TStoreContent content = LoadWith(TCloudSignIn::Never);
    if (content.State != TStoreContent::TState::Loaded)
        return std::nullopt;
    return content;
}
