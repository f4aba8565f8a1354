// The directory behind the adldap command: an LDAP server (OpenLDAP's libldap),
// reached as the user who runs the program (a SASL bind: Kerberos or the local
// socket's peer credentials) or anonymously; its address and search base come
// from the settings or, when they are empty, from ldap.conf.
#pragma once

#include "macros/MacroSystem.h"

namespace vdkmacro {

class TLdapDirectory : public IMacroDirectory {
public:
    QString Uri;        // ldap://, ldaps:// or ldapi://; empty: ldap.conf's URI
    QString UserFilter = QStringLiteral("(uid=%1)"); // finds the running user when the server cannot say who we are
    int TimeoutMs = 10'000;

    bool UserAttribute(const QString& attribute, const QString& userDn, QString& value, QString& error) override;
};

} // namespace vdkmacro
