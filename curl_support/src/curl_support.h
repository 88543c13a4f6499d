#pragma once

// Owned libcurl objects and the small steps every HTTP caller repeats. All of them call through
// the loaded library (curl_library.h); they are only made after it has loaded.

#include <cstddef>
#include <cstdint>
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

// Whether `a` and `b` are the same but for the case of ASCII letters: header names.
bool equals_ignoring_case(std::string_view a, std::string_view b) noexcept;

// `text` without the spaces and tabs at its ends, nor a header line's line break.
std::string_view trim_blanks(std::string_view text) noexcept;

// Whether `line`, one line of a reply head as libcurl gives it, is the empty line that ends the
// head: "\r\n" or "\n". A line of blanks is no end: a line that starts with a space or a tab
// continues the one before it (obs-fold). Every road judges a head's end by this alone.
bool is_head_end(std::string_view line) noexcept;

// What a transfer has read of its reply, to tell a whole answer from one cut short. libcurl
// ends a transfer without an error when the connection closes cleanly (a FIN, a TLS
// close_notify) inside a head, as if the lines it had were a whole head and no body followed;
// and over TLS it takes a connection ended without close_notify for a clean end, so a body that
// only the connection's end frames (no length, no chunks) may have been cut anywhere.
struct ReplyHead {
  // Takes one line as libcurl gives it to a header callback: a status line ("HTTP/1.1 200 OK")
  // opens a head, an empty line (is_head_end) ends it, and the other lines are its fields;
  // trailers after a chunked body leave it ended. Never throws: it runs inside libcurl's
  // callbacks.
  void note(std::string_view line) noexcept;

  std::uint16_t status = 0;  // of the latest head ("HTTP/1.1 503 Service Unavailable": 503)
  // The latest head's Content-Length; UINT64_MAX when it is no number or too large to hold.
  std::optional<std::uint64_t> announced_length{};
  // The final head ended at its empty line. An interim head's end (100, 102, 103 ...) is none:
  // the answer is still to come. A 101 is final.
  bool is_ended = false;
  // That head gives its body neither a length nor chunks (HTTP/1.x, a status with a body):
  // only the connection's end ends the body.
  bool is_close_framed = false;
  // The TLS connection that carried the final head (libcurl's TLS session), null over plain
  // HTTP; and whether a close_notify arrived on it since. Set while perform_transfer runs.
  const void* tls_session = nullptr;
  bool has_close_notify = false;

  // Where perform_transfer runs the transfer, for the TLS session of the final head.
  const CurlLibrary* curl = nullptr;
  CURL* handle = nullptr;

 private:
  bool is_http1_ = false;      // the latest head's status line is HTTP/1.0 or HTTP/1.1
  bool is_chunked_ = false;    // ... and it has a Transfer-Encoding that names chunked
};

// Makes the transfer on `handle` note its reply heads in `head`, which must outlive it: for a
// caller with no header callback of its own (a caller with one calls ReplyHead::note from it).
void watch_head(const CurlLibrary& curl, CURL* handle, ReplyHead& head);

// Performs the transfer on `handle`, whose reply heads go to `head`. A transfer that libcurl
// ends without an error gives CURLE_PARTIAL_FILE when no final head ended, or when over TLS a
// body framed only by the connection's end was not ended by a close_notify: a reply cut short is
// never an answer, on any road that uses libcurl. Over plain HTTP the connection's end is the
// only end such a body has, and it is taken. The close_notify is seen through OpenSSL's info
// callback on the contexts of the connections the transfer opens; without OpenSSL 3 under
// libcurl no close_notify is ever seen, and such a body over TLS is always refused.
CURLcode perform_transfer(const CurlLibrary& curl, CURL* handle, ReplyHead& head);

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
