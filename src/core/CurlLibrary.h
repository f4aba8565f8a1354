// libcurl, loaded on the first transfer (web requests, mail, FTP, cloud files)
// rather than at start-up, and one call that runs a prepared handle.
#pragma once

#include <QString>
#include <curl/curl.h>

#include <functional>

namespace vdk {

// libcurl's functions, from the library loaded on the first transfer.
struct TCurlApi {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_reset) easy_reset = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    QString Error;
    TCurlApi();
};

// Null with the reason in `error` when libcurl is not there.
const TCurlApi* Curl(QString& error);

} // namespace vdk
