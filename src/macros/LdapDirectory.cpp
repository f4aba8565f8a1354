#include "macros/LdapDirectory.h"

#include <QByteArray>

#define LDAP_DEPRECATED 0
#include <ldap.h>

namespace vdkmacro {

namespace {

struct TLdapHandle {
    LDAP* ld = nullptr;
    ~TLdapHandle()
    {
        if (ld)
            ldap_unbind_ext_s(ld, nullptr, nullptr);
    }
};

int NoInteraction(LDAP*, unsigned, void*, void*)
{
    return LDAP_SUCCESS;
}

QString LdapError(int code)
{
    return QString::fromUtf8(ldap_err2string(code));
}

// The filter value with the characters a filter gives meaning to escaped (RFC 4515).
QString FilterValue(const QString& text)
{
    QString out;
    for (QChar c : text) {
        if (c == u'*' || c == u'(' || c == u')' || c == u'\\' || c.unicode() == 0)
            out += QStringLiteral("\\%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace

bool TLdapDirectory::UserAttribute(const QString& attribute, const QString& userDn, QString& value, QString& error)
{
    value.clear();
    TLdapHandle h;
    const QByteArray uri = Uri.toUtf8();
    int rc = ldap_initialize(&h.ld, Uri.isEmpty() ? nullptr : uri.constData());
    if (rc != LDAP_SUCCESS || !h.ld) {
        error = QStringLiteral("The directory cannot be reached: %1").arg(LdapError(rc));
        return false;
    }
    const int version = LDAP_VERSION3;
    ldap_set_option(h.ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    timeval timeout{TimeoutMs / 1000, (TimeoutMs % 1000) * 1000};
    ldap_set_option(h.ld, LDAP_OPT_NETWORK_TIMEOUT, &timeout);
    ldap_set_option(h.ld, LDAP_OPT_TIMEOUT, &timeout);
    // As the user who runs the program: the local socket's credentials or Kerberos; else anonymous.
    rc = ldap_sasl_interactive_bind_s(h.ld, nullptr, Uri.startsWith(QLatin1String("ldapi")) ? "EXTERNAL" : "GSSAPI",
                                      nullptr, nullptr, LDAP_SASL_QUIET, &NoInteraction, nullptr);
    if (rc != LDAP_SUCCESS) {
        berval anonymous{0, nullptr};
        rc = ldap_sasl_bind_s(h.ld, nullptr, LDAP_SASL_SIMPLE, &anonymous, nullptr, nullptr, nullptr);
        if (rc != LDAP_SUCCESS) {
            error = QStringLiteral("The directory refused the connection: %1").arg(LdapError(rc));
            return false;
        }
    }
    QByteArray dn = userDn.toUtf8();
    if (dn.isEmpty()) {
        berval* who = nullptr;
        if (ldap_whoami_s(h.ld, &who, nullptr, nullptr) == LDAP_SUCCESS && who && who->bv_len > 3) {
            dn = QByteArray(who->bv_val, int(who->bv_len));
            if (dn.startsWith("dn:"))
                dn = dn.mid(3);
            else
                dn.clear();
        }
        if (who)
            ber_bvfree(who);
    }
    QByteArray base = dn;
    int scope = LDAP_SCOPE_BASE;
    QByteArray filter = "(objectClass=*)";
    if (dn.isEmpty()) {
        char* defBase = nullptr;
        ldap_get_option(h.ld, LDAP_OPT_DEFBASE, &defBase);
        base = defBase ? QByteArray(defBase) : QByteArray();
        ldap_memfree(defBase);
        scope = LDAP_SCOPE_SUBTREE;
        filter = UserFilter.arg(FilterValue(qEnvironmentVariable("USER"))).toUtf8();
    }
    const QByteArray attr = attribute.toUtf8();
    char* attrs[] = {const_cast<char*>(attr.constData()), nullptr};
    LDAPMessage* result = nullptr;
    rc = ldap_search_ext_s(h.ld, base.isEmpty() ? nullptr : base.constData(), scope, filter.constData(), attrs, 0,
                           nullptr, nullptr, &timeout, 1, &result);
    if (rc != LDAP_SUCCESS && rc != LDAP_SIZELIMIT_EXCEEDED) {
        if (result)
            ldap_msgfree(result);
        error = QStringLiteral("The directory search failed: %1").arg(LdapError(rc));
        return false;
    }
    if (LDAPMessage* entry = ldap_first_entry(h.ld, result)) {
        if (berval** values = ldap_get_values_len(h.ld, entry, attr.constData())) {
            if (values[0])
                value = QString::fromUtf8(values[0]->bv_val, int(values[0]->bv_len));
            ldap_value_free_len(values);
        }
    } else {
        ldap_msgfree(result);
        error = QStringLiteral("The directory has no such user.");
        return false;
    }
    ldap_msgfree(result);
    return true;
}

} // namespace vdkmacro
