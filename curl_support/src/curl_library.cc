#include "curl_support/src/curl_library.h"

#include <dlfcn.h>

#include <string_view>

namespace qel {
namespace {

constexpr const char* k_soname = "libcurl.so.4";

// Reads the symbol `name` into `slot`; false when the library lacks it.
template <class F>
bool bind(void* library, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(library, name));
  return slot != nullptr;
}

std::string load_error(const char* file_name, const char* why) {
  return std::string("cannot load ") + file_name + ": " + (why != nullptr ? why : "unknown error");
}

tl::expected<const CurlLibrary*, std::string> start_curl() {
  static CurlLibrary library;
  auto opened = open_curl_library(k_soname);
  if (!opened) return tl::unexpected(std::move(opened.error()));
  if (opened->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return tl::unexpected(load_error(k_soname, "curl_global_init failed"));
  }
  library = *opened;
  // The callback is OpenSSL's to call with OpenSSL's objects: any other backend (or a
  // MultiSSL build, which names its backends in parentheses) gets none.
  const curl_version_info_data* version = library.version_info(CURLVERSION_NOW);
  if (version == nullptr || version->ssl_version == nullptr ||
      !std::string_view(version->ssl_version).starts_with("OpenSSL/3.")) {
    library.tls_set_info_callback = nullptr;
  }
  // A libcurl built without its header API has the function, which then answers nothing else.
  curl_header* field = nullptr;
  if (library.easy_header != nullptr &&
      library.easy_header(nullptr, "", 0, CURLH_HEADER, -1, &field) == CURLHE_NOT_BUILT_IN) {
    library.easy_header = nullptr;
  }
  return &library;
}

}  // namespace

tl::expected<CurlLibrary, std::string> open_curl_library(const char* file_name) {
  // Never closed: the functions stay in use until the process ends.
  void* handle = dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return tl::unexpected(load_error(file_name, dlerror()));
  CurlLibrary library{};
  const bool complete =
      bind(handle, "curl_global_init", library.global_init) &&
      bind(handle, "curl_easy_init", library.easy_init) &&
      bind(handle, "curl_easy_setopt", library.easy_setopt) &&
      bind(handle, "curl_easy_perform", library.easy_perform) &&
      bind(handle, "curl_easy_getinfo", library.easy_getinfo) &&
      bind(handle, "curl_easy_reset", library.easy_reset) &&
      bind(handle, "curl_easy_cleanup", library.easy_cleanup) &&
      bind(handle, "curl_easy_strerror", library.easy_strerror) &&
      bind(handle, "curl_slist_append", library.slist_append) &&
      bind(handle, "curl_slist_free_all", library.slist_free_all) &&
      bind(handle, "curl_url", library.url) && bind(handle, "curl_url_set", library.url_set) &&
      bind(handle, "curl_url_get", library.url_get) &&
      bind(handle, "curl_url_strerror", library.url_strerror) &&
      bind(handle, "curl_url_cleanup", library.url_cleanup) &&
      bind(handle, "curl_free", library.free) &&
      bind(handle, "curl_version_info", library.version_info);
  if (!complete) return tl::unexpected(load_error(file_name, dlerror()));
  bind(handle, "curl_easy_header", library.easy_header);
  // Searched through libcurl and the libraries it loaded, in load order: the libssl it uses.
  bind(handle, "SSL_CTX_set_info_callback", library.tls_set_info_callback);
  return library;
}

tl::expected<const CurlLibrary*, std::string> curl_library() {
  // Thread-safe start: curl_global_init must run once, before any other curl call.
  static const auto k_started = start_curl();
  return k_started;
}

}  // namespace qel
