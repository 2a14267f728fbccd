// SPDX-License-Identifier: MIT
#include "baggage/curlapi.h"
#include "baggage/baggagelog.h"

#include <QLibrary>
#include <QtDebug>

namespace {

// Loads libcurl at run time and fills a table of function pointers that callers use in place of
// direct calls. Get runs Load once and hands out the one shared table, or null; Load looks the
// functions up by name through Resolve and runs the global initialisation last, after the whole
// table is filled. ErrorText gives a text whether or not the table could be loaded.
template<typename Function> bool Resolve(QLibrary &library, const char *name, Function &target)
{
    target = reinterpret_cast<Function>(library.resolve(name));
    return target != nullptr;
}

} // namespace

const TCurlApi *TCurlApi::Get()
{
    // The initialiser of a local static runs once even when several threads arrive together. A
    // failure is final too: later calls get the same null and do not try the library again.
    static const TCurlApi *const api = [] {
        static TCurlApi loaded;
        return loaded.Load() ? &loaded : nullptr;
    }();
    return api;
}

bool TCurlApi::Load()
{
    // The library stays loaded for the rest of the process: handles live in thread-local
    // storage until their threads end.
    QLibrary library(QStringLiteral("curl"), 4);
    if (!library.load()) {
        qCWarning(lcBaggage).noquote()
            << "The HTTP client library cannot be loaded:" << library.errorString();
        return false;
    }
    decltype(&curl_global_init) globalInit = nullptr;
    // The chain stops at the first name that is not found, so the error string logged below
    // belongs to that name.
    const bool complete = Resolve(library, "curl_global_init", globalInit) &&
                          Resolve(library, "curl_easy_init", easyInit) &&
                          Resolve(library, "curl_easy_cleanup", easyCleanup) &&
                          Resolve(library, "curl_easy_reset", easyReset) &&
                          Resolve(library, "curl_easy_setopt", easySetopt) &&
                          Resolve(library, "curl_easy_perform", easyPerform) &&
                          Resolve(library, "curl_easy_getinfo", easyGetinfo) &&
                          Resolve(library, "curl_easy_strerror", easyStrerror) &&
                          Resolve(library, "curl_slist_append", slistAppend) &&
                          Resolve(library, "curl_slist_free_all", slistFreeAll) &&
                          Resolve(library, "curl_getdate", getdate);
    if (!complete) {
        qCWarning(lcBaggage).noquote()
            << "The HTTP client library lacks a function:" << library.errorString();
        return false;
    }
    return globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

QString TCurlApi::ErrorText(int code)
{
    if (const TCurlApi *api = Get())
        return QString::fromUtf8(api->easyStrerror(CURLcode(code)));
    return QStringLiteral("Failed initialization");
}
