#include "storage/RemoteStores.h"

#include "core/Archive.h"
#include "core/Exception.h"
#include "storage/DropBox.h"
#include "storage/LoginSecrets.h"
#include "storage/RemoteWork.h"
#include "storage/StorageKinds.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QThread>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include <chrono>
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

// The transfer library's own words for a connection that got no answer
// ("Failed to connect to host port 1 after 0 ms: Connection refused (7)")
// as one sentence after ours: its last reason, without its codes.
QString NoAnswerText(const QString& location, const QString& detail)
{
    static const QRegularExpression codes(QStringLiteral("\\s*\\([^()]*\\)"));
    QString reason = detail.section(QStringLiteral(": "), -1).remove(codes).trimmed();
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    const QString text = StoreFailureText(TStoreFailure::NoAnswer, location);
    if (reason.isEmpty())
        return text;
    reason[0] = reason[0].toUpper();
    return text + u' ' + reason + u'.';
}

QString Decoded(const QString& text)
{
    static const QRegularExpression escape(QStringLiteral("%[0-9A-Fa-f]{2}"));
    return text.contains(escape) ? QUrl::fromPercentEncoding(text.toUtf8()) : text;
}

// The cache copy of a fetched file is named after the file's own name.
QString LastPart(const QString& location, const QString&)
{
    return location.mid(location.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

TStorageKind URLStorageKind()
{
    TStorageKind kind;
    kind.Id = vdkft::URL;
    kind.Name = QStringLiteral("URL");
    kind.ListTag = QStringLiteral("url");
    kind.ListOrder = 2;
    kind.CachePrefix = QStringLiteral("HTTP_");
    kind.CacheName = LastPart;
    kind.Loggable = [](const QString& location) { return QUrl(location).toString(QUrl::RemoveUserInfo); };
    kind.Opened = kind.Loggable;
    // A login in the address goes to the keyring: the location keeps none.
    kind.Kept = vdkstorage::KeepURLLogin;
    kind.FromList = vdkstorage::KeepURLLogin;
    // A web address must name a phrase file there.
    kind.Check = CheckURLFileName;
    kind.Polled = true;
    return kind;
}

TStorageKind FTPStorageKind()
{
    TStorageKind kind;
    kind.Id = vdkft::FTP;
    kind.Name = QStringLiteral("FTP");
    kind.ListTag = QStringLiteral("ftp");
    kind.ListOrder = 3;
    kind.CachePrefix = QStringLiteral("FTP_");
    kind.CacheName = LastPart;
    kind.Loggable = vdk::FTPLocationWithoutLogin;
    kind.Opened = vdk::FTPLocationWithoutLogin;
    // The password goes to the keyring: the location keeps the login's user only.
    kind.Kept = vdkstorage::KeepFTPPassword;
    kind.FromList = vdkstorage::KeepFTPPassword;
    kind.Check = CheckFTPFileName;
    kind.WrittenHere = true;
    kind.Polled = true;
    return kind;
}

TStorageKind CloudStorageKind()
{
    TStorageKind kind;
    kind.Id = vdkft::Dropbox;
    kind.Name = QStringLiteral("cloud");
    kind.ListTag = QStringLiteral("dropbox");
    kind.ListOrder = 4;
    kind.CachePrefix = QStringLiteral("DropBox_");
    kind.CacheName = LastPart;
    kind.Kept = [](const QString& given) {
        return given.right(4).compare(QLatin1String(".vkp"), Qt::CaseInsensitive) == 0 ? given
                                                                                         : given + QStringLiteral(".vkp");
    };
    kind.WrittenHere = true;
    kind.Polled = true;
    return kind;
}

void RegisterRemoteStores()
{
    RegisterPhraseStore(vdkft::URL, [](const TStoreLocation& where) {
        return std::make_unique<TURLPhraseStore>(where.Location);
    });
    RegisterPhraseStore(vdkft::FTP, [](const TStoreLocation& where) {
        return std::make_unique<TFTPPhraseStore>(where.Location);
    });
    RegisterPhraseStore(vdkft::Dropbox, [](const TStoreLocation& where) {
        return std::make_unique<TCloudPhraseStore>(where.Location);
    });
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

TURLPhraseStore::TURLPhraseStore(QString location) : fUrl(vdkstorage::URLWithLogin(URLOfLocation(location))) {}

QString TURLPhraseStore::Describe() const
{
    return QUrl(fUrl).toString(QUrl::RemoveUserInfo);
}

QString TURLPhraseStore::UnansweredText(const vdkremote::THttpResult& r) const
{
    if (r.NoAnswer)
        return NoAnswerText(Describe(), r.Error);
    return QStringLiteral("%1 (%2)").arg(r.Error, Describe());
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
        throw EVdkFileError(UnansweredText(r));
    if (r.Status == 404 || r.Status == 410)
        throw EVdkFileError(StoreFailureText(TStoreFailure::NotFound, Describe()));
    if (r.Status == 401 || r.Status == 403)
        throw EVdkFileError(StoreFailureText(TStoreFailure::LoginRefused, Describe()));
    if (r.Status != 200)
        throw EVdkFileError(QStringLiteral("The address answered %1: %2").arg(r.Status).arg(Describe()));
    // A login portal or an error page is no phrase file, also when served as
    // bytes: the copy loaded before stays in place.
    if (r.Header("content-type").toLower().contains("text/html") || vdkpf::IsWebPage(r.Body))
        throw EVdkFileError(StoreFailureText(TStoreFailure::NotPhraseFile, Describe()));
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
    // A server that does not answer is no file gone: the file says why it is not read.
    if (!r.Ok)
        throw EVdkFileError(UnansweredText(r));
    TStoreCheck check;
    check.Exists = r.Status == 200 && !r.Header("content-type").toLower().contains("text/html");
    check.Stamp = check.Exists ? HttpDate(r.Header("last-modified")) : 0;
    return check;
}

TFTPPhraseStore::TFTPPhraseStore(const QString& location) : fLocation(vdkstorage::FTPLocationWithPassword(location)) {}

QString TFTPPhraseStore::Describe() const
{
    vdk::TFTPLocation shown = fLocation;
    shown.User.clear();
    shown.Password.clear();
    return ComposeFTPLocation(shown);
}

namespace {

QByteArray ContentHash(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// A date of whole seconds with Key in its milliseconds, two apart at least,
// so that two versions stored within one second have different stamps (one
// pair in 500 shares one).
TDateTime SpreadStamp(TDateTime whole, const QByteArray& key)
{
    quint32 hash = 2166136261u; // FNV-1a: the same in every run and build
    for (const char c : key)
        hash = (hash ^ quint8(c)) * 16777619u;
    const quint32 spread = hash % 500;
    return whole + spread * 2.0 / 86'400'000.0;
}

// The FTP server dates to the second, and a save of the same size within that
// second leaves date and size as they were: the check reads the content while
// a version of that date is young enough for another to have been stored in
// the same second after this program looked, then trusts the date.
constexpr qint64 kFtpSettleMs = 10'000;

struct TFtpSeen {
    TDateTime Date = 0;
    QByteArray Hash;
    qint64 FirstSeen = 0; // the steady clock when this date was first seen
    bool Settled = false; // read after the date could still change unseen
};

QMutex gFtpSeenMutex;
QHash<QString, TFtpSeen>& FtpSeen()
{
    static QHash<QString, TFtpSeen> seen;
    return seen;
}

qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The stamp of the copy whose date and bytes were read, the read begun at readAt.
TDateTime FtpSeenCopy(const QString& where, TDateTime date, const QByteArray& bytes, qint64 readAt)
{
    const QByteArray hash = ContentHash(bytes);
    QMutexLocker lock(&gFtpSeenMutex);
    TFtpSeen& seen = FtpSeen()[where];
    if (seen.Date != date || seen.FirstSeen == 0) {
        seen.Date = date;
        seen.FirstSeen = readAt;
        seen.Settled = false;
    }
    seen.Hash = hash;
    seen.Settled = seen.Settled || readAt >= seen.FirstSeen + kFtpSettleMs;
    return SpreadStamp(date, hash);
}

// The lock folder beside an FTP file ("team.vkp.lock"): while one program compares and replaces
// the file, another waits. A lock left by a program that died is taken over
// once it has stood longer than any upload takes.
class TFtpFileLock {
public:
    TFtpFileLock(vdkremote::TFtpClient& ftp, const QString& path) : fFtp(ftp)
    {
        const auto [dir, name] = vdkremote::SplitRemotePath(path);
        // Not hidden: some servers leave names with a dot out of their listings.
        fPath = (dir.isEmpty() ? QString() : dir + u'/') + name + QStringLiteral(".lock");
        QDeadlineTimer patience(StaleMs);
        bool madeFolders = dir.isEmpty(), tookOver = false;
        int absent = 0;
        while (!fFtp.MakeDir(fPath)) {
            // The file's folder may not be there yet: it is made first.
            if (!madeFolders) {
                madeFolders = true;
                QString folder;
                for (const QString& part : dir.split(u'/', Qt::SkipEmptyParts)) {
                    folder += (folder.isEmpty() ? QString() : QStringLiteral("/")) + part;
                    fFtp.MakeDir(folder);
                }
                continue;
            }
            // A login that may not make folders there gets no lock: the copy
            // is still compared right before the upload. (A lock just freed
            // is absent once; only absent twice running it is no lock at all.)
            if (LockThere(dir, name)) {
                absent = 0;
            } else if (++absent >= 2) {
                fRefused = true;
                return;
            } else {
                continue;
            }
            if (patience.hasExpired()) {
                if (tookOver)
                    return;
                tookOver = true;
                fFtp.RemoveDir(fPath);
                patience.setRemainingTime(StaleMs);
            }
            QThread::msleep(20 + QRandomGenerator::global()->bounded(60));
        }
        fHeld = true;
    }
    ~TFtpFileLock()
    {
        if (fHeld)
            fFtp.RemoveDir(fPath);
    }
    TFtpFileLock(const TFtpFileLock&) = delete;
    TFtpFileLock& operator=(const TFtpFileLock&) = delete;
    // Held, or the server lets nobody lock there.
    bool Held() const { return fHeld || fRefused; }

private:
    bool LockThere(const QString& dir, const QString& name)
    {
        QList<vdkremote::TFtpEntry> entries;
        if (!fFtp.List(dir, entries))
            return true;
        const QString lock = name + QStringLiteral(".lock");
        for (const vdkremote::TFtpEntry& e : entries)
            if (e.Name == lock)
                return true;
        return false;
    }
    static constexpr int StaleMs = 15'000;
    vdkremote::TFtpClient& fFtp;
    QString fPath;
    bool fHeld = false;
    bool fRefused = false;
};

} // namespace

QString TFTPPhraseStore::FailureText(const vdkremote::TFtpClient& ftp) const
{
    if (ftp.LoginRefused())
        return StoreFailureText(TStoreFailure::LoginRefused, Describe());
    if (ftp.NoAnswer())
        return NoAnswerText(Describe(), ftp.Error());
    return QStringLiteral("FTP: %1 (%2)").arg(ftp.Error(), Describe());
}

void TFTPPhraseStore::Know(const std::optional<QByteArray>& bytes)
{
    QMutexLocker lock(&fMutex);
    fKnown = true;
    fKnownHash = bytes ? ContentHash(*bytes) : QByteArray();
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
            error = FailureText(ftp);
            return;
        }
        const qint64 readAt = SteadyMs();
        switch (ftp.Download(fLocation.Path, content.Bytes)) {
        case vdkremote::TFtpResult::Ok:
            content.State = TStoreContent::TState::Loaded;
            content.Stamp = FtpSeenCopy(Describe(), ftp.FileDate(fLocation.Path), content.Bytes, readAt);
            content.ReadOnly = ftp.FileReadOnly(fLocation.Path);
            break;
        case vdkremote::TFtpResult::Missing: content.State = TStoreContent::TState::Missing; break;
        case vdkremote::TFtpResult::Failed:
            failed = true;
            error = FailureText(ftp);
            break;
        }
    });
    if (failed)
        throw EVdkFileError(error);
    Know(content.State == TStoreContent::TState::Loaded ? std::optional<QByteArray>(content.Bytes) : std::nullopt);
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
    bool conflict = false;
    vdkremote::RunOffMainThread([&] {
        vdkremote::TFtpClient ftp(fLocation, vdkremote::TProxy::ProgramWide());
        if (!ftp.Connect()) {
            error = FailureText(ftp);
            return;
        }
        // Another program may have stored its version since this one read the
        // file: replacing it unseen would drop that program's changes. The
        // copy on the server is read again under the lock, right before the upload.
        const TFtpFileLock lock(ftp, fLocation.Path);
        if (!lock.Held()) {
            error = QStringLiteral("FTP: another program keeps the file locked (%1)").arg(Describe());
            return;
        }
        QByteArray now;
        const vdkremote::TFtpResult read = ftp.Download(fLocation.Path, now);
        if (read == vdkremote::TFtpResult::Failed) {
            error = FailureText(ftp);
            return;
        }
        {
            QMutexLocker known(&fMutex);
            const QByteArray hash = read == vdkremote::TFtpResult::Ok ? ContentHash(now) : QByteArray();
            if (fKnown ? hash != fKnownHash : read == vdkremote::TFtpResult::Ok) {
                conflict = true;
                return;
            }
        }
        if (!ftp.Upload(fLocation.Path, container)) {
            error = FailureText(ftp);
            return;
        }
        Know(container);
        stamp = FtpSeenCopy(Describe(), ftp.FileDate(fLocation.Path), container, SteadyMs());
    });
    if (conflict)
        throw EVdkStoreConflict(QStringLiteral("The FTP server holds a version of %1 this program has not read.")
                                    .arg(Describe()));
    if (!error.isEmpty())
        throw EVdkFileError(error);
    return stamp;
}

TStoreCheck TFTPPhraseStore::Check()
{
    TStoreCheck check;
    QString error;
    vdkremote::RunOffMainThread([&] {
        vdkremote::TFtpClient ftp(fLocation, vdkremote::TProxy::ProgramWide());
        // A refused login or a server that does not answer is no file gone.
        if (!ftp.Connect()) {
            error = FailureText(ftp);
            return;
        }
        check.Exists = ftp.FileExists(fLocation.Path);
        if (!check.Exists)
            return;
        const TDateTime date = ftp.FileDate(fLocation.Path);
        {
            QMutexLocker lock(&gFtpSeenMutex);
            const auto seen = FtpSeen().constFind(Describe());
            if (seen != FtpSeen().constEnd() && seen->Settled && seen->Date == date && date != 0) {
                check.Stamp = SpreadStamp(date, seen->Hash);
                return;
            }
        }
        const qint64 readAt = SteadyMs();
        QByteArray bytes;
        switch (ftp.Download(fLocation.Path, bytes)) {
        case vdkremote::TFtpResult::Ok: check.Stamp = FtpSeenCopy(Describe(), date, bytes, readAt); break;
        case vdkremote::TFtpResult::Missing: check.Exists = false; break;
        case vdkremote::TFtpResult::Failed: error = FailureText(ftp); break;
        }
    });
    if (!error.isEmpty())
        throw EVdkFileError(error);
    return check;
}

std::optional<TStoreContent> TFTPPhraseStore::MergeSource(TDateTime)
{
    // Read in full: dates to the second cannot tell two saves of one second apart.
    QByteArray before;
    bool known = false;
    {
        QMutexLocker lock(&fMutex);
        known = fKnown;
        before = fKnownHash;
    }
    TStoreContent content = Load();
    if (content.State != TStoreContent::TState::Loaded || (known && ContentHash(content.Bytes) == before))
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

namespace {

std::function<void()>& CloudReached()
{
    static std::function<void()> reached;
    return reached;
}

} // namespace

void SetCloudReached(std::function<void()> reached)
{
    CloudReached() = std::move(reached);
}

bool ListCloudFiles(QStringList& files, QString& error, const std::function<void(const QString&)>& onStatus)
{
    try {
        vdkremote::RunOffMainThread([&] {
            TCloudClient cloud(onStatus, TCloudSignIn::Asked);
            cloud.Client.ListFiles(QString(), files, true);
        });
        if (CloudReached())
            CloudReached()();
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
    // The service dates whole seconds: the revision sets the milliseconds (the
    // file's own store still tells the revisions of one stamp apart).
    return SpreadStamp(entry.Modified, entry.Rev.toUtf8());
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

int TURLPhraseStore::Kind() const { return vdkft::URL; }
int TFTPPhraseStore::Kind() const { return vdkft::FTP; }
int TCloudPhraseStore::Kind() const { return vdkft::Dropbox; }

bool IsPlainHttpAddress(const QString& address) { return TURLPhraseStore(address).IsPlainHttp(); }

bool FTPFileExists(const QString& location) { return TFTPPhraseStore(location).Check().Exists; }
