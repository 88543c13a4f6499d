#pragma once

// Owned libcurl objects and the small steps every HTTP caller repeats. All of them call through
// the loaded library (curl_library.h); they are only made after it has loaded.

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "curl_support/src/curl_library.h"

namespace qel {

// Frees an easy handle.
struct CurlEasyFree {
  void operator()(CURL* handle) const;
};
// Frees a curl header list.
struct CurlSlistFree {
  void operator()(curl_slist* list) const;
};
// Frees a parsed curl URL.
struct CurlUrlFree {
  void operator()(CURLU* url) const;
};

// An owned easy handle.
using CurlEasy = std::unique_ptr<CURL, CurlEasyFree>;
// An owned list of request header lines.
using CurlHeaders = std::unique_ptr<curl_slist, CurlSlistFree>;
// An owned parsed URL.
using CurlUrl = std::unique_ptr<CURLU, CurlUrlFree>;

// Adds `line` ("Name: value") to `headers`; when curl cannot, the list is emptied.
void append_header(const CurlLibrary& curl, CurlHeaders& headers, const std::string& line);

// `address` parsed as a URL; nothing when curl refuses it.
CurlUrl parse_url(const CurlLibrary& curl, const std::string& address);

// One part (scheme, host ...) of a parsed URL; nullopt when the URL has none.
std::optional<std::string> read_url_part(const CurlLibrary& curl, CURLU* url, CURLUPart part);

// A reply body read up to `max_bytes`. The transfer stops (its write callback takes nothing,
// CURLE_WRITE_ERROR) when a piece would pass the cap or memory runs out; the flags say which.
struct CappedBody {
  explicit CappedBody(std::size_t cap) : max_bytes(cap) {}

  // Appends `bytes`; false, with the reason set, when that passes the cap or cannot be held.
  // Never throws: it runs inside libcurl's callbacks.
  bool append(const char* bytes, std::size_t size) noexcept;
  // The reason the body stopped being read, as error lines say it; empty while it has not.
  std::string failure() const;

  std::size_t max_bytes;
  std::string text;
  bool is_over_limit = false;
  bool is_out_of_memory = false;
};

// The one text for a reply body that passes its cap: "response body larger than the 4 MiB
// bound".
std::string over_limit_text(std::size_t max_bytes);

// Makes the transfer on `handle` append its reply body to `body`, which must outlive it.
void collect_body(const CurlLibrary& curl, CURL* handle, CappedBody& body);

// Whether the reply head a transfer is reading has ended. libcurl ends a transfer without an
// error when the connection closes cleanly (a FIN, a TLS close_notify) inside a head, as if the
// lines it had were a whole head and no body followed; only the head's blank line makes an
// answer.
struct ReplyHead {
  // Takes one line as libcurl gives it to a header callback: a status line ("HTTP/1.1 200 OK")
  // opens a head (also the final one after an interim 1xx), a blank line ends it; trailers after
  // a chunked body leave it ended. Never throws: it runs inside libcurl's callbacks.
  void note(std::string_view line) noexcept;

  bool is_ended = false;
};

// Makes the transfer on `handle` note its reply heads in `head`, which must outlive it: for a
// caller with no header callback of its own (a caller with one calls ReplyHead::note from it).
void watch_head(const CurlLibrary& curl, CURL* handle, ReplyHead& head);

// Performs the transfer on `handle`, whose reply heads go to `head`. A transfer that libcurl
// ends without an error while its reply head has not ended gives CURLE_PARTIAL_FILE: a reply cut
// short is never an answer, on any road that uses libcurl.
CURLcode perform_transfer(const CurlLibrary& curl, CURL* handle, const ReplyHead& head);

// Easy handles kept for reuse, each with its open connections, shared by concurrent callers:
// a call takes a handle and gives it back when done.
class CurlHandlePool {
 public:
  explicit CurlHandlePool(const CurlLibrary& curl) : curl_(curl) {}
  ~CurlHandlePool();
  CurlHandlePool(const CurlHandlePool&) = delete;
  CurlHandlePool& operator=(const CurlHandlePool&) = delete;

  // The library the handles come from.
  const CurlLibrary& curl() const { return curl_; }
  // An idle handle, or a new one; null when curl cannot make one.
  CURL* take();
  // Takes back a handle after its call. Its options point into that call (headers, buffers),
  // so they are reset; its open connections and caches stay for the next call.
  void give_back(CURL* handle);

 private:
  const CurlLibrary& curl_;
  std::mutex mutex_;  // guards idle_
  std::vector<CURL*> idle_;
};

}  // namespace qel
