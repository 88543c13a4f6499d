#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <curl/curl.h>

namespace qel::signing {

// Starts libcurl once for the process (later calls give the first answer); false when it could
// not start. Call it before other threads use curl: its start-up is not thread-safe everywhere.
bool start_curl();

// Frees a curl header list.
struct CurlSlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
// Frees a parsed curl URL.
struct CurlUrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// An owned list of request header lines.
using CurlHeaders = std::unique_ptr<curl_slist, CurlSlistFree>;
// An owned parsed URL.
using CurlUrl = std::unique_ptr<CURLU, CurlUrlFree>;

// Adds `line` ("Name: value") to `headers`; when curl cannot, the list is emptied.
void append_header(CurlHeaders& headers, const std::string& line);

// One part (scheme, host ...) of a parsed URL; nullopt when the URL has none.
std::optional<std::string> read_url_part(CURLU* url, CURLUPart part);

// A reply body read up to `max_bytes`; more makes the transfer fail with CURLE_WRITE_ERROR.
struct CappedBody {
  explicit CappedBody(std::size_t cap) : max_bytes(cap) {}

  std::size_t max_bytes;
  std::string text;
};

// Makes the transfer on `handle` append its reply body to `body`, which must outlive it.
void collect_body(CURL* handle, CappedBody& body);

// Easy handles kept for reuse, each with its open connections, shared by concurrent callers:
// a call takes a handle and gives it back when done.
class CurlHandlePool {
 public:
  CurlHandlePool() = default;
  ~CurlHandlePool();
  CurlHandlePool(const CurlHandlePool&) = delete;
  CurlHandlePool& operator=(const CurlHandlePool&) = delete;

  // An idle handle, or a new one; null when curl cannot make one.
  CURL* take();
  // Takes back a handle after its call. Its options point into that call (headers, buffers),
  // so they are reset; its open connections and caches stay for the next call.
  void give_back(CURL* handle);

 private:
  std::mutex mutex_;  // guards idle_
  std::vector<CURL*> idle_;
};

}  // namespace qel::signing
