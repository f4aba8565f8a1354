/*
 * Stores a token pair as two lines of UTF-8 text and reads it back; a failure shows as an empty
 * pair or false.
 */
#include "storage/CloudTokenFile.h"

#include "core/AtomicSave.h"

#include <QFile>

QPair<QString, QString> ReadCloudTokenFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.read(4096).split('\n');
    if (lines.size() < 2)
        return {};
    return {QString::fromUtf8(lines[0].trimmed()), QString::fromUtf8(lines[1].trimmed())};
}

bool WriteCloudTokenFile(const QString& fileName, const QString& token, const QString& secret)
{
    // A pair with one part empty is still written; a file already absent counts as removed.
    if (token.isEmpty() && secret.isEmpty())
        return !QFile::exists(fileName) || QFile::remove(fileName);
    try {
        vdk::SaveFileAtomic(fileName, token.toUtf8() + '\n' + secret.toUtf8() + '\n', 0600);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
