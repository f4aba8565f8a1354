/*
 * Stores each FTP password through a token keeper built afresh for every read or write, so only
 * the keyring and the folder callback are held between calls.
 */
#include "app/FtpLoginKeeper.h"

#include "app/CloudTokenKeeper.h"
#include "core/TextHelpers.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QTimer>

namespace {

TCloudTokenKeeper KeeperOf(const std::shared_ptr<vdk::TSecretStore>& keyring, const std::function<QString()>& folder,
                           const QString& key)
{
    // The file's name tells nothing of the server or the user.
    const QString name = QStringLiteral("ftp-login-")
        + QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    return TCloudTokenKeeper(
        keyring,
        [folder, name] {
            const QString f = folder ? folder() : QString();
            return f.isEmpty() ? QString() : QDir(f).filePath(name);
        },
        {}, key, QStringLiteral("Vondraskellin FTP login"));
}

} // namespace

TFtpLoginKeeper::TFtpLoginKeeper(std::shared_ptr<vdk::TSecretStore> keyring, std::function<QString()> folder)
    : fKeyring(std::move(keyring)), fFolder(std::move(folder))
{
}

QString TFtpLoginKeeper::Read(const QString& key)
{
    const QPair<QString, QString> kept = KeeperOf(fKeyring, fFolder, key).Load();
    // The file name carries just 16 hex digits of the key's hash, so the full key is compared
    // before the secret is handed out.
    return kept.first == key ? kept.second : QString();
}

void TFtpLoginKeeper::Keep(const QString& key, const QString& secret)
{
    KeeperOf(fKeyring, fFolder, key).Persist(secret.isEmpty() ? QString() : key, secret);
    if (!OnKept || secret.isEmpty())
        return;
    // Queued for the application's event loop, so Keep returns first; the callback is copied and
    // does not need this object any more.
    QTimer::singleShot(0, QCoreApplication::instance(), [kept = OnKept] { kept(); });
}
