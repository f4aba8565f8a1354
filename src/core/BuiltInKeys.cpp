#include "core/BuiltInKeys.h"

#include <QHash>
#include <QReadWriteLock>

namespace vdk {

namespace {

QReadWriteLock gLock;
QHash<int, QString> gOverrides;

} // namespace

QString DefaultBuiltInKey(TBuiltInKey key)
{
    switch (key) {
    case TBuiltInKey::PhraseFilePassword:
        // A compatibility constant of the phrase-file format; it protects nothing.
        return QStringLiteral("#48Qwrtz]pohkvbx%3");
    case TBuiltInKey::OldArchivePassword:
        // The older archive format fixed it; it protects nothing.
        return QStringLiteral("%39kFrhe}xolaqsv-8");
    case TBuiltInKey::ComputerIdSalt:
        // Must be the same in every build that shares configuration files; it protects nothing.
        return QStringLiteral("5D3A91C7");
    }
    return QString();
}

QString BuiltInKey(TBuiltInKey key)
{
    QReadLocker lock(&gLock);
    const auto it = gOverrides.constFind(int(key));
    return it != gOverrides.constEnd() ? *it : DefaultBuiltInKey(key);
}

void SetBuiltInKey(TBuiltInKey key, const QString& value)
{
    QWriteLocker lock(&gLock);
    if (value.isEmpty())
        gOverrides.remove(int(key));
    else
        gOverrides.insert(int(key), value);
}

} // namespace vdk
