#include "core/DesktopFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace vdk {

int GetOutlookVersion()
{
    return 0;
}

bool IsOutlookInstalled()
{
    return GetOutlookVersion() > 0;
}

QString GetSkyDriveFolder()
{
    return QString();
}

QString GetGoogleDriveFolder()
{
    return QString();
}

QString GetDropboxFolder()
{
    const QString settings = QDir::homePath() + QStringLiteral("/.dropbox");
    QFile info(settings + QStringLiteral("/info.json"));
    if (info.open(QIODevice::ReadOnly)) {
        const QJsonObject root = QJsonDocument::fromJson(info.read(1 << 20)).object();
        for (const char* kind : {"personal", "business"}) {
            const QString path = root.value(QLatin1String(kind)).toObject().value(QLatin1String("path")).toString();
            if (!path.isEmpty())
                return path;
        }
    }
    // Older clients: the second line of host.db is the folder in Base64.
    QFile host(settings + QStringLiteral("/host.db"));
    if (!host.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    host.readLine(1 << 16);
    const QByteArray second = host.readLine(1 << 16).trimmed();
    return second.isEmpty() ? QString() : QString::fromUtf8(QByteArray::fromBase64(second));
}

} // namespace vdk
