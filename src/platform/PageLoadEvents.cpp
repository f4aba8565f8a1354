/*
 * Reduces both addresses to a bare lower-case host and compares those, so scheme, port and path
 * play no part.
 */
#include "platform/PageLoadEvents.h"

#include <QUrl>

namespace vdk {

namespace {

QString HostOf(const QString& address)
{
    const QUrl url = QUrl::fromUserInput(address.trimmed());
    QString host = url.host().toLower();
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host;
}

} // namespace

bool IsRequestedPage(const QString& requested, const QString& loaded)
{
    if (loaded.trimmed().isEmpty())
        return true;
    const QString host = HostOf(requested);
    // Two addresses without a host, such as local files, must not count as equal.
    return !host.isEmpty() && host == HostOf(loaded);
}

} // namespace vdk
