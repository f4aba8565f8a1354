// Links of a scheme open the program through a desktop entry of the user's
// own (no install rights needed): <data home>/applications/vondraskellin-<scheme>.desktop,
// hidden from menus, made the scheme's default with xdg-mime.
#pragma once

#include "platform/LinkScheme.h"

namespace vdk {

// The entry's text: Exec quoted as the desktop entry rules want, so that no
// character of the path is read as a field code or splits the command.
QByteArray LinkSchemeDesktopEntry(const QString& scheme, const QString& program);
// The Exec argument for a path: double quotes, with " ` $ \ escaped and % doubled.
QString QuoteDesktopExec(const QString& program);

class TXdgLinkSchemes : public TLinkSchemes {
public:
    // applications: the folder for the entry; empty: the user's XDG folder.
    explicit TXdgLinkSchemes(QString applications = {});
    QString Handler(const QString& scheme) override;
    bool Register(const QString& scheme, const QString& program) override;
    static QString EntryName(const QString& scheme);

private:
    QString fApplications;
};

} // namespace vdk
