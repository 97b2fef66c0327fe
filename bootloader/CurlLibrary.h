// libcurl, loaded on first use: a program that never makes an HTTP request
// (the command line's "info", for one) does not pay for mapping libcurl and
// the libraries it pulls in at start-up. The curl headers still give the
// types and constants.
#pragma once

#include <curl/curl.h>

#include <string>

// The libcurl functions this layer calls.
struct _CURLAPI {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_url) url;
    decltype(&curl_url_set) url_set;
    decltype(&curl_url_get) url_get;
    decltype(&curl_url_cleanup) url_cleanup;
    decltype(&curl_free) free;
};

// The name the library is loaded by.
constexpr const char* CURL_LIBRARY_NAME = "libcurl.so.4";

// Loads libcurl once per process (thread-safe) and runs its global
// initialisation. Null when it could not be loaded or lacks a function; then
// *pstrError (when given) says why, naming the library.
const _CURLAPI* CurlLibrary(std::string* pstrError = nullptr);
