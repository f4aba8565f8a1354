/*
 * Looks up one attribute of one user in an LDAP directory. Each request opens its own connection,
 * binds as the running user or else anonymously, settles whose entry to read, searches, and copies
 * out the first value. A known DN is read directly; otherwise the tree is searched with
 * UserFilter. libldap is loaded at run time, and its functions are called through one table that
 * Ldap() hands to each request.
 */
#include "macros/LdapDirectory.h"

#include "core/OptionalLibrary.h"

#include <QByteArray>

// Must come before ldap.h: with 0 the header leaves out its deprecated declarations.
#define LDAP_DEPRECATED 0
#include <ldap.h>

namespace vdkmacro {

namespace {

// libldap's functions, from the library loaded on the first directory request.
struct TLdapApi {
    // decltype takes only the type from the header, so these members need no libldap symbol at
    // link time.
    decltype(&::ldap_initialize) ldap_initialize = nullptr;
    decltype(&::ldap_set_option) ldap_set_option = nullptr;
    decltype(&::ldap_get_option) ldap_get_option = nullptr;
    decltype(&::ldap_sasl_interactive_bind_s) ldap_sasl_interactive_bind_s = nullptr;
    decltype(&::ldap_sasl_bind_s) ldap_sasl_bind_s = nullptr;
    decltype(&::ldap_whoami_s) ldap_whoami_s = nullptr;
    decltype(&::ber_bvfree) ber_bvfree = nullptr;
    decltype(&::ldap_memfree) ldap_memfree = nullptr;
    decltype(&::ldap_search_ext_s) ldap_search_ext_s = nullptr;
    decltype(&::ldap_msgfree) ldap_msgfree = nullptr;
    decltype(&::ldap_first_entry) ldap_first_entry = nullptr;
    decltype(&::ldap_get_values_len) ldap_get_values_len = nullptr;
    decltype(&::ldap_value_free_len) ldap_value_free_len = nullptr;
    decltype(&::ldap_unbind_ext_s) ldap_unbind_ext_s = nullptr;
    decltype(&::ldap_err2string) ldap_err2string = nullptr;
    QString Error;

    TLdapApi()
    {
        static TOptionalLibrary library({QStringLiteral("libldap.so.2"), QStringLiteral("libldap-2.5.so.0"),
                                         QStringLiteral("libldap-2.4.so.2")});
        // All or nothing: one missing function makes the whole library count as absent. Ldap()
        // tests only ldap_initialize, so that pointer is cleared as the mark of failure.
        if (!(library.Load()
            && library.Resolve(ldap_initialize, "ldap_initialize")
            && library.Resolve(ldap_set_option, "ldap_set_option")
            && library.Resolve(ldap_get_option, "ldap_get_option")
            && library.Resolve(ldap_sasl_interactive_bind_s, "ldap_sasl_interactive_bind_s")
            && library.Resolve(ldap_sasl_bind_s, "ldap_sasl_bind_s")
            && library.Resolve(ldap_whoami_s, "ldap_whoami_s")
            && library.Resolve(ber_bvfree, "ber_bvfree")
            && library.Resolve(ldap_memfree, "ldap_memfree")
            && library.Resolve(ldap_search_ext_s, "ldap_search_ext_s")
            && library.Resolve(ldap_msgfree, "ldap_msgfree")
            && library.Resolve(ldap_first_entry, "ldap_first_entry")
            && library.Resolve(ldap_get_values_len, "ldap_get_values_len")
            && library.Resolve(ldap_value_free_len, "ldap_value_free_len")
            && library.Resolve(ldap_unbind_ext_s, "ldap_unbind_ext_s")
            && library.Resolve(ldap_err2string, "ldap_err2string"))) {
            Error = library.Error();
            ldap_initialize = nullptr;
        }
    }
};

// Null with the reason in `error` when libldap is not there.
const TLdapApi* Ldap(QString& error)
{
    // Built once, on the first call; a failed load is kept too and not tried again while the
    // program runs.
    static const TLdapApi api;
    if (!api.ldap_initialize) {
        error = api.Error;
        return nullptr;
    }
    return &api;
}

// Closes the connection on each way out of UserAttribute, including the early error returns.
struct TLdapHandle {
    const TLdapApi& L;
    LDAP* ld = nullptr;
    ~TLdapHandle()
    {
        if (ld)
            L.ldap_unbind_ext_s(ld, nullptr, nullptr);
    }
};

// The interactive SASL bind takes a callback for its questions. GSSAPI and EXTERNAL get their
// credentials from outside the program, so this one fills in nothing.
int NoInteraction(LDAP*, unsigned, void*, void*)
{
    return LDAP_SUCCESS;
}

QString LdapError(const TLdapApi& L, int code)
{
    return QString::fromUtf8(L.ldap_err2string(code));
}

// The filter value with the characters a filter gives meaning to escaped (RFC 4515).
QString FilterValue(const QString& text)
{
    QString out;
    for (QChar c : text) {
        // "a*b" becomes "a\2ab": a backslash, then the character's code as two hex digits.
        if (c == u'*' || c == u'(' || c == u')' || c == u'\\' || c.unicode() == 0)
            out += QStringLiteral("\\%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace

// True with an empty value means that the user was found but the attribute gave no value. False
// goes with a reason in `error`.
bool TLdapDirectory::UserAttribute(const QString& attribute, const QString& userDn, QString& value, QString& error)
{
    value.clear();
    const TLdapApi* api = Ldap(error);
    if (!api)
        return false;
    const TLdapApi& L = *api;
    TLdapHandle h{L};
    const QByteArray uri = Uri.toUtf8();
    int rc = L.ldap_initialize(&h.ld, Uri.isEmpty() ? nullptr : uri.constData());
    if (rc != LDAP_SUCCESS || !h.ld) {
        error = QStringLiteral("The directory cannot be reached: %1").arg(LdapError(L, rc));
        return false;
    }
    // SASL needs protocol version 3, so this is set before the bind.
    const int version = LDAP_VERSION3;
    L.ldap_set_option(h.ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    // 2500 ms splits into 2 seconds and 500000 microseconds.
    timeval timeout{TimeoutMs / 1000, (TimeoutMs % 1000) * 1000};
    L.ldap_set_option(h.ld, LDAP_OPT_NETWORK_TIMEOUT, &timeout);
    L.ldap_set_option(h.ld, LDAP_OPT_TIMEOUT, &timeout);
    // As the user who runs the program: the local socket's credentials or Kerberos; else anonymous.
    rc = L.ldap_sasl_interactive_bind_s(h.ld, nullptr, Uri.startsWith(QLatin1String("ldapi")) ? "EXTERNAL" : "GSSAPI",
                                      nullptr, nullptr, LDAP_SASL_QUIET, &NoInteraction, nullptr);
    if (rc != LDAP_SUCCESS) {
        // A null name with an empty password makes this an anonymous bind.
        berval anonymous{0, nullptr};
        rc = L.ldap_sasl_bind_s(h.ld, nullptr, LDAP_SASL_SIMPLE, &anonymous, nullptr, nullptr, nullptr);
        if (rc != LDAP_SUCCESS) {
            error = QStringLiteral("The directory refused the connection: %1").arg(LdapError(L, rc));
            return false;
        }
    }
    QByteArray dn = userDn.toUtf8();
    if (dn.isEmpty()) {
        berval* who = nullptr;
        // The server names the user as "dn:uid=guest,..." or "u:guest". Only the first form points
        // to an entry; the length test drops an empty answer or a bare prefix, and a failed
        // request also leaves dn empty.
        if (L.ldap_whoami_s(h.ld, &who, nullptr, nullptr) == LDAP_SUCCESS && who && who->bv_len > 3) {
            dn = QByteArray(who->bv_val, int(who->bv_len));
            if (dn.startsWith("dn:"))
                dn = dn.mid(3);
            else
                dn.clear();
        }
        if (who)
            L.ber_bvfree(who);
    }
    QByteArray base = dn;
    // A known DN is read as that single entry, with a filter that any entry passes.
    int scope = LDAP_SCOPE_BASE;
    QByteArray filter = "(objectClass=*)";
    if (dn.isEmpty()) {
        // libldap hands out its own copy of the default base, hence the ldap_memfree once it is in
        // `base`.
        char* defBase = nullptr;
        L.ldap_get_option(h.ld, LDAP_OPT_DEFBASE, &defBase);
        base = defBase ? QByteArray(defBase) : QByteArray();
        L.ldap_memfree(defBase);
        scope = LDAP_SCOPE_SUBTREE;
        filter = UserFilter.arg(FilterValue(qEnvironmentVariable("USER"))).toUtf8();
    }
    const QByteArray attr = attribute.toUtf8();
    char* attrs[] = {const_cast<char*>(attr.constData()), nullptr};
    LDAPMessage* result = nullptr;
    rc = L.ldap_search_ext_s(h.ld, base.isEmpty() ? nullptr : base.constData(), scope, filter.constData(), attrs, 0,
                           nullptr, nullptr, &timeout, 1, &result);
    // The size limit of the search is 1, so several matches end in LDAP_SIZELIMIT_EXCEEDED with
    // one entry delivered; that counts as success.
    if (rc != LDAP_SUCCESS && rc != LDAP_SIZELIMIT_EXCEEDED) {
        if (result)
            L.ldap_msgfree(result);
        error = QStringLiteral("The directory search failed: %1").arg(LdapError(L, rc));
        return false;
    }
    // The entry points into `result`, so the result may be freed only after the value has been
    // copied.
    if (LDAPMessage* entry = L.ldap_first_entry(h.ld, result)) {
        if (berval** values = L.ldap_get_values_len(h.ld, entry, attr.constData())) {
            if (values[0])
                value = QString::fromUtf8(values[0]->bv_val, int(values[0]->bv_len));
            L.ldap_value_free_len(values);
        }
    } else {
        L.ldap_msgfree(result);
        error = QStringLiteral("The directory has no such user.");
        return false;
    }
    L.ldap_msgfree(result);
    return true;
}

} // namespace vdkmacro
