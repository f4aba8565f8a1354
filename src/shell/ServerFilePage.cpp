#include "shell/ServerFilePage.h"

#include "controls/DialogService.h"
#include "data/DataTypes.h"
#include "server/ServerWire.h"
#include "storage/CustomVdkFile.h"

int TServerFilePage::Kind() const { return vdkft::Network; }

QString TServerFilePage::Ask(const QString& current)
{
    if (fNetworkOn && !fNetworkOn()) {
        if (fOpenSettings)
            fOpenSettings(5, -1);
        return {};
    }
    const vdknet::THostPort where = vdknet::SplitLocation(current);
    QString answer = DialogService().Server(where.Host, where.Port, false).value_or(QString()).trimmed();
    // Finding a server by itself is not offered here: a location is always a host and port.
    if (answer.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0)
        return {};
    return answer;
}

QString TServerFilePage::NewLocation(const QString&, const QString&) { return Ask(QString()); }

QString TServerFilePage::OpenLocation(const TCustomVdkFile& file, const QString&, const QString&)
{
    return Ask(file.ServerLocation());
}
