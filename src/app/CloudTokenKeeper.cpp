/*
 * Keeps one token pair in a keyring, with a file as the fallback when the keyring is absent or
 * refuses the write. Load reads the file first and tries to move what it finds into the keyring;
 * the keyring is read when the file gives nothing. Persist tries the keyring first and clears the
 * file on success. Both hold fMutex throughout, which also covers fFallbackNoted, so the private
 * helpers must not lock it again.
 */
#include "app/CloudTokenKeeper.h"

#include "core/Logger.h"
#include "platform/SecretStore.h"
#include "storage/CloudTokenFile.h"

namespace {

const QString kKeyringName = QStringLiteral("cloud-token");
const QString kKeyringLabel = QStringLiteral("Vondraskellin cloud store token");

QByteArray Encode(const QString& token, const QString& secret)
{
    return token.toUtf8() + '\n' + secret.toUtf8();
}

// Splits at the first newline, so the token must not contain one while the secret may: "ab\nc\nd"
// gives "ab" and "c\nd". Bytes without a newline give an empty pair.
QPair<QString, QString> Decode(const QByteArray& stored)
{
    const qsizetype split = stored.indexOf('\n');
    if (split < 0)
        return {};
    return {QString::fromUtf8(stored.left(split)), QString::fromUtf8(stored.mid(split + 1))};
}

bool IsEmpty(const QPair<QString, QString>& pair)
{
    // One filled half is enough to count as a pair, so a token without a secret is still kept.
    return pair.first.isEmpty() && pair.second.isEmpty();
}

} // namespace

TCloudTokenKeeper::TCloudTokenKeeper(std::shared_ptr<vdk::TSecretStore> keyring, std::function<QString()> fileName, TLog log,
                                     QString name, QString label)
    : fKeyring(std::move(keyring)), fFileName(std::move(fileName)), fLog(std::move(log)),
      fName(name.isEmpty() ? kKeyringName : name), fLabel(label.isEmpty() ? kKeyringLabel : label)
{
    if (!fLog)
        fLog = [](const QString& line) { DebugLog().Add(line, true, TLogger::Data); };
}

void TCloudTokenKeeper::NoteFallback()
{
    if (fFallbackNoted)
        return;
    fFallbackNoted = true;
    fLog(QStringLiteral("No desktop keyring takes the cloud store's token; it is kept in a private file (0600)."));
}

bool TCloudTokenKeeper::RemoveFile(const QString& file)
{
    // An empty name means there is no file to clear and counts as success.
    if (file.isEmpty() || WriteCloudTokenFile(file, QString(), QString()))
        return true;
    fLog(QStringLiteral("The old cloud token file could not be removed: %1").arg(file));
    return false;
}

QPair<QString, QString> TCloudTokenKeeper::Load()
{
    QMutexLocker lock(&fMutex);
    const QString file = fFileName ? fFileName() : QString();
    const QPair<QString, QString> inFile = file.isEmpty() ? QPair<QString, QString>() : ReadCloudTokenFile(file);
    if (!IsEmpty(inFile)) {
        // The file is removed only after the keyring holds the pair, so a
        // refusal costs nothing: the file stays for the next run.
        if (fKeyring && fKeyring->Write(fName, fLabel,
                                        Encode(inFile.first, inFile.second))) {
            if (RemoveFile(file))
                fLog(QStringLiteral("The cloud store's token moved from its private file into the desktop keyring."));
        } else {
            NoteFallback();
        }
        // Returned whether or not the keyring took it, so a failed move does not cost the caller
        // its pair.
        return inFile;
    }
    if (!fKeyring) {
        NoteFallback();
        return {};
    }
    const vdk::TSecretRead read = fKeyring->Read(fName);
    // An unreachable keyring notes the fallback; one that answers without an entry just means no
    // pair is stored.
    if (!read.Reached) {
        NoteFallback();
        return {};
    }
    return read.Found ? Decode(read.Secret) : QPair<QString, QString>();
}

void TCloudTokenKeeper::Persist(const QString& token, const QString& secret)
{
    QMutexLocker lock(&fMutex);
    const QString file = fFileName ? fFileName() : QString();
    if (token.isEmpty() && secret.isEmpty()) {
        if (fKeyring)
            fKeyring->Remove(fName);
        RemoveFile(file);
        return;
    }
    if (fKeyring
        && fKeyring->Write(fName, fLabel, Encode(token, secret))) {
        // An older pair left in the file would otherwise win at the next start.
        RemoveFile(file);
        return;
    }
    NoteFallback();
    if (!file.isEmpty() && !WriteCloudTokenFile(file, token, secret))
        fLog(QStringLiteral("The cloud store's token could not be kept: %1 cannot be written.").arg(file));
}
