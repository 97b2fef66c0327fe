/*
 * Loads libcurl by name at run time, resolves every function of the _CURLAPI table and runs its
 * global initialisation, all once per process. CurlLibrary runs Load under std::call_once into a
 * function-local static _LOADED, so later calls and other threads only read the stored result. A
 * failed load is never retried: every later call returns null and reports the same stored error.
 */
#include "bootloader/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace {

struct _LOADED {
    _CURLAPI api{};
    bool bOk = false;
    std::string strError;
};

template <typename F> bool Resolve(void* hLib, const char* pszName, F& pfn, std::string& strError) {
    pfn = reinterpret_cast<F>(::dlsym(hLib, pszName));
    // Only the first failure writes strError, so the message names the first function that could
    // not be resolved and later misses leave it unchanged.
    if (pfn == nullptr && strError.empty()) {
        const char* pszWhy = ::dlerror();
        strError = std::string("cannot use ") + CURL_LIBRARY_NAME + ": " +
                   (pszWhy != nullptr ? pszWhy : pszName);
    }
    return pfn != nullptr;
}

void Load(_LOADED& loaded) {
    // Never closed: the library stays for the life of the process.
    void* hLib = ::dlopen(CURL_LIBRARY_NAME, RTLD_NOW | RTLD_LOCAL);
    if (hLib == nullptr) {
        const char* pszWhy = ::dlerror();
        loaded.strError = std::string("cannot load ") + CURL_LIBRARY_NAME + ": " +
                          (pszWhy != nullptr ? pszWhy : "unknown error");
        return;
    }
    _CURLAPI& a = loaded.api;
    std::string& e = loaded.strError;
    bool bOk = Resolve(hLib, "curl_global_init", a.global_init, e);
    // Resolve comes before && bOk so that every symbol is still looked up after a failure.
    bOk = Resolve(hLib, "curl_easy_init", a.easy_init, e) && bOk;
    bOk = Resolve(hLib, "curl_easy_setopt", a.easy_setopt, e) && bOk;
    bOk = Resolve(hLib, "curl_easy_perform", a.easy_perform, e) && bOk;
    bOk = Resolve(hLib, "curl_easy_getinfo", a.easy_getinfo, e) && bOk;
    bOk = Resolve(hLib, "curl_easy_cleanup", a.easy_cleanup, e) && bOk;
    bOk = Resolve(hLib, "curl_url", a.url, e) && bOk;
    bOk = Resolve(hLib, "curl_url_set", a.url_set, e) && bOk;
    bOk = Resolve(hLib, "curl_url_get", a.url_get, e) && bOk;
    bOk = Resolve(hLib, "curl_url_cleanup", a.url_cleanup, e) && bOk;
    bOk = Resolve(hLib, "curl_free", a.free, e) && bOk;
    if (!bOk)
        return;
    // Reached only when every symbol resolved; a failing global initialisation leaves bOk false,
    // so the table is never handed out.
    if (a.global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
        e = std::string(CURL_LIBRARY_NAME) + ": global initialisation failed";
        return;
    }
    loaded.bOk = true;
}

} // namespace

const _CURLAPI* CurlLibrary(std::string* pstrError) {
    static std::once_flag once;
    static _LOADED loaded;
    std::call_once(once, [] { Load(loaded); });
    if (!loaded.bOk && pstrError != nullptr)
        *pstrError = loaded.strError;
    return loaded.bOk ? &loaded.api : nullptr;
}
