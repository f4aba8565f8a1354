/*
 * Keeps one login per database server in a JSON file, keyed by the host part of a location. Find
 * and Store both read the file anew and hold no accounts between calls. Store replaces one entry
 * in what it read and writes the whole object back, so the entries of other servers survive.
 */
#include "storage/sql/SQLAccounts.h"

#include "core/AtomicSave.h"
#include "core/Scrambler.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

TSQLAccountStore::TSQLAccountStore(std::function<QString()> fileName, QString key)
    : fFileName(std::move(fileName)), fKey(std::move(key))
{
}

QString TSQLAccountStore::ServerOf(const QString& location)
{
    // Lower case makes "DB1:phrases" and "db1:other" share the entry "db1".
    const QString host = TFbLocation::Parse(location).Host.toLower();
    return host.isEmpty() ? QStringLiteral("(local)") : host;
}

namespace {

QJsonObject ReadAll(const QString& fileName)
{
    QFile f(fileName);
    if (fileName.isEmpty() || !f.open(QIODevice::ReadOnly))
        return {};
    // Text that is not valid JSON gives an empty object, the same as a file that is not there.
    return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace

bool TSQLAccountStore::Find(const QString& location, TFbAccount& account) const
{
    const QJsonObject entry = ReadAll(fFileName()).value(ServerOf(location)).toObject();
    const QString user = entry.value(QStringLiteral("user")).toString();
    if (user.isEmpty())
        return false;
    account.User = user;
    const QString scrambled = entry.value(QStringLiteral("password")).toString();
    try {
        account.Password = scrambled.isEmpty() ? QString() : vdk::UnscrambleStr(scrambled, fKey);
    } catch (const std::exception&) {
        // The user name still stands: Find returns true with an empty password.
        account.Password.clear();
    }
    return true;
}

bool TSQLAccountStore::Store(const QString& location, const TFbAccount& account)
{
    const QString fileName = fFileName();
    if (fileName.isEmpty())
        return false;
    QJsonObject all = ReadAll(fileName);
    QJsonObject entry;
    entry.insert(QStringLiteral("user"), account.User);
    entry.insert(QStringLiteral("password"),
                 account.Password.isEmpty() ? QString() : vdk::ScrambleStr(account.Password, fKey));
    all.insert(ServerOf(location), entry);
    try {
        vdk::SaveFileAtomic(fileName, QJsonDocument(all).toJson(), 0600);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
