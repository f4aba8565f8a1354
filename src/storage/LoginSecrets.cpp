#include "storage/LoginSecrets.h"

#include "storage/StorageKinds.h"
#include "storage/RemoteStores.h"

#include <QUrl>

#include <QHash>
#include <QMutex>

namespace {

class TRunSecrets final : public TLoginSecrets {
public:
    QString Read(const QString& key) override
    {
        QMutexLocker lock(&fMutex);
        return fSecrets.value(key);
    }
    void Keep(const QString& key, const QString& secret) override
    {
        QMutexLocker lock(&fMutex);
        if (secret.isEmpty())
            fSecrets.remove(key);
        else
            fSecrets.insert(key, secret);
    }

private:
    QMutex fMutex;
    QHash<QString, QString> fSecrets;
};

TRunSecrets gRun;
TLoginSecrets* gSecrets = nullptr;

TLoginSecrets& Secrets()
{
    return gSecrets ? *gSecrets : gRun;
}

vdk::TFTPLocation WithoutPassword(vdk::TFTPLocation location)
{
    location.Password.clear();
    return location;
}

} // namespace

namespace vdkstorage {

TLoginSecrets* SetLoginSecrets(TLoginSecrets* secrets)
{
    return std::exchange(gSecrets, secrets);
}

QString LoggableLocation(const QString& location, int kind)
{
    const TStorageKind* facts = FindStorageKind(kind);
    return facts && facts->Loggable ? facts->Loggable(location) : location;
}

QString KeepFTPPassword(const QString& location)
{
    const vdk::TFTPLocation parsed = ParseFTPLocationText(location);
    if (parsed.Password.isEmpty())
        return location;
    const QString bare = ComposeFTPLocation(WithoutPassword(parsed));
    Secrets().Keep(QStringLiteral("ftp-login ") + bare, parsed.Password);
    return bare;
}

QString KeepURLLogin(const QString& location)
{
    QUrl url(location.trimmed());
    if (!url.isValid() || url.userInfo().isEmpty())
        return location;
    const QString login = url.userInfo(QUrl::FullyEncoded);
    url.setUserInfo({});
    const QString bare = url.toString();
    Secrets().Keep(QStringLiteral("url-login ") + bare, login);
    return bare;
}

QString URLWithLogin(const QString& location)
{
    QUrl url(location);
    if (!url.isValid() || !url.userInfo().isEmpty())
        return location;
    const QString login = Secrets().Read(QStringLiteral("url-login ") + url.toString());
    if (login.isEmpty())
        return location;
    url.setUserInfo(login, QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

vdk::TFTPLocation FTPLocationWithPassword(const QString& location)
{
    vdk::TFTPLocation parsed = ParseFTPLocationText(location);
    if (parsed.Password.isEmpty() && !parsed.User.isEmpty())
        parsed.Password = Secrets().Read(QStringLiteral("ftp-login ") + ComposeFTPLocation(parsed));
    return parsed;
}

} // namespace vdkstorage
