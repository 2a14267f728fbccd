// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <curl/curl.h>

// The functions of the HTTP client library (libcurl), loaded at first use. Only remote courses
// need it, and the library with its TLS, Kerberos and directory-service dependencies would
// otherwise be mapped and relocated by every start of the program.
class TCurlApi
{
public:
    // The loaded library with the global initialisation done, or null when the library or one
    // of its functions cannot be found. Loads at the first call; thread-safe.
    static const TCurlApi *Get();

    // The client's text for an error code; "Failed initialization" for every code when the
    // library is missing (no request could have been made).
    static QString ErrorText(int code);

    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_reset) easyReset = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&curl_getdate) getdate = nullptr;

private:
    TCurlApi() = default;
    bool Load();
};
