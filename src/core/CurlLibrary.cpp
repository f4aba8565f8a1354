/*
 * Binds libcurl's functions at run time, once, and hands callers either the complete table or an
 * error text.
 */
#include "core/CurlLibrary.h"

#include "core/OptionalLibrary.h"

namespace vdk {

TCurlApi::TCurlApi()
{
    static TOptionalLibrary library({QStringLiteral("libcurl.so.4"), QStringLiteral("libcurl-gnutls.so.4")});
    const bool ok = library.Load() && library.Resolve(global_init, "curl_global_init")
        && library.Resolve(easy_init, "curl_easy_init") && library.Resolve(easy_setopt, "curl_easy_setopt")
        && library.Resolve(easy_perform, "curl_easy_perform") && library.Resolve(easy_getinfo, "curl_easy_getinfo")
        && library.Resolve(easy_cleanup, "curl_easy_cleanup") && library.Resolve(easy_reset, "curl_easy_reset") && library.Resolve(easy_strerror, "curl_easy_strerror")
        && library.Resolve(slist_append, "curl_slist_append") && library.Resolve(slist_free_all, "curl_slist_free_all");
    if (!ok) {
        Error = library.Error();
        // Curl() tests this pointer alone, so it must be cleared even if it resolved and a later
        // name, such as curl_slist_append, did not.
        easy_init = nullptr;
        return;
    }
    global_init(CURL_GLOBAL_DEFAULT);
}

const TCurlApi* Curl(QString& error)
{
    // Built once, on the first call, even with several threads; a failed load is kept too, so
    // later calls repeat the same error without retrying.
    static const TCurlApi api;
    if (!api.easy_init) {
        error = api.Error;
        return nullptr;
    }
    return &api;
}

} // namespace vdk
