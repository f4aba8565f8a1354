/*
 * Asks for a phrase server's location in the server dialog: blank for a new file, filled from the
 * file's network location for an existing one.
 */
#include "shell/ServerFilePage.h"

#include "controls/DialogService.h"
#include "data/DataTypes.h"
#include "server/ServerWire.h"
#include "storage/CustomVdkFile.h"

int TServerFilePage::Kind() const { return vdkft::Network; }

QString TServerFilePage::Ask(const QString& current, bool autoFind)
{
    if (fNetworkOn && !fNetworkOn()) {
        // The empty result means that no location was chosen, just as a dialog without an answer
        // gives through value_or.
        if (fOpenSettings)
            fOpenSettings(5, -1);
        return {};
    }
    const vdknet::THostPort where = vdknet::SplitLocation(current);
    // "auto" is passed on: the file then waits for the server search.
    return DialogService().Server(where.Host, where.Port, autoFind).value_or(QString()).trimmed();
}

QString TServerFilePage::NewLocation(const QString&, const QString&) { return Ask(QString(), false); }

QString TServerFilePage::OpenLocation(const TCustomVdkFile& file, const QString&, const QString&)
{
    return Ask(file.KindLocation(vdkft::Network), file.VdkFileType() == vdkft::Network && file.DoUDP());
}
