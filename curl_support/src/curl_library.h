#pragma once

// libcurl, opened on first use instead of linked: the program starts without loading it and
// its dozens of dependencies, and only the runs that make an HTTP request pay for it. Every
// call into libcurl goes through this table; nothing links libcurl itself, so a direct
// curl_* call fails at link time.

#include <string>

#include <curl/curl.h>
#include <tl/expected.hpp>

struct ssl_ctx_st;  // OpenSSL's SSL_CTX
struct ssl_st;      // OpenSSL's SSL

namespace qel {

// What OpenSSL tells an info callback: the TLS connection, where it stands, and a value (for an
// alert, its level and description).
using TlsInfoCallback = void (*)(const ssl_st* ssl, int where, int value);

// The libcurl functions this program calls, with libcurl's own signatures (curl_easy_init is
// `easy_init`, and so on).
struct CurlLibrary {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_reset)(CURL*);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
  CURLU* (*url)();
  CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
  CURLUcode (*url_get)(const CURLU*, CURLUPart, char**, unsigned int);
  const char* (*url_strerror)(CURLUcode);
  void (*url_cleanup)(CURLU*);
  void (*free)(void*);
  curl_version_info_data* (*version_info)(CURLversion);
  // curl_easy_header: the fields of a reply as libcurl itself read them. Null when this libcurl
  // has no header API (older than 7.84, or built without it).
  CURLHcode (*easy_header)(CURL*, const char*, size_t, unsigned int, int, curl_header**);
  // SSL_CTX_set_info_callback of the TLS library that libcurl itself loaded, when that is
  // OpenSSL 3; null otherwise. Ours may be another copy (the shipped program links OpenSSL
  // statically), so only this one may touch libcurl's TLS objects.
  void (*tls_set_info_callback)(ssl_ctx_st*, TlsInfoCallback);
};

// libcurl.so.4, opened and started (curl_global_init) by the first call and kept for the rest
// of the run; later calls give the first answer. `tls_set_info_callback` is kept only when
// libcurl's TLS backend is OpenSSL 3, `easy_header` only when its header API is built in.
// Fails with "cannot load libcurl.so.4: {why}" when the library is missing or lacks a function.
tl::expected<const CurlLibrary*, std::string> curl_library();

// Opens `file_name` and reads the table from it, without starting it or keeping it; for tests
// of the failure. `tls_set_info_callback` is looked up among the libraries it loaded, and is
// null when none has it; `easy_header` is null when the library lacks it.
tl::expected<CurlLibrary, std::string> open_curl_library(const char* file_name);

}  // namespace qel
