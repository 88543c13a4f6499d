/*
 * Builds the HttpError of each way an HTTP call can fail. with_url gives every failure but
 * builder_failure its shape: the kind of failure, then " for url (URL)", an optional cause and an
 * optional status. status_failure and grpc_reply_failure call add_doubt_unless_refused, so that
 * after a request that may change something, any status but a 4xx appends the may_have_applied
 * note. too_large_failure adds that note whenever a server is given, and connection_lost_failure
 * adds it every time. reason_phrase supplies the text that follows the number in a status failure.
 */
#include "sdk/src/http/http_failure.h"

#include <utility>

#include "curl_support/src/curl_support.h"

namespace qel {
namespace {

HttpError with_url(std::string kind, std::string_view url, std::string cause,
                   std::optional<std::uint16_t> status = std::nullopt) {
  HttpError error;
  error.text = std::move(kind) + " for url (" + std::string(url) + ")";
  if (!cause.empty()) error.causes.push_back(ErrorCause{std::move(cause)});
  error.status = status;
  return error;
}

// After a request that may change something (`applier` set) only a client error (4xx) is known
// to be the server's verdict on it: any other status adds that the server may have applied it.
void add_doubt_unless_refused(HttpError& error, std::uint16_t status,
                              std::optional<AskedServer> applier) {
  // Integer division takes the hundreds digit: 404 gives 4 and adds nothing, while 502 gives 5 and
  // 302 gives 3, so both add the note. A status of 0 also adds it.
  if (applier && status / 100 != 4) error.text += may_have_applied(*applier);
}

}  // namespace

// Only the codes listed below have a phrase. Any other code, such as 299 or 419, gives nothing,
// and status_failure then shows the bare number.
std::optional<std::string_view> reason_phrase(std::uint16_t status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return std::nullopt;
  }
}

HttpError sending_failure(std::string_view url, std::string cause) {
  return with_url("error sending request", url, std::move(cause));
}

HttpError status_failure(std::string_view url, std::uint16_t status,
                         std::optional<AskedServer> applier) {
  // There is no case for 2, so a 2xx status here is labelled "unknown status".
  std::string_view range = "unknown status";
  switch (status / 100) {
    case 1: range = "informational"; break;
    case 3: range = "redirection"; break;
    case 4: range = "client error"; break;
    case 5: range = "server error"; break;
    default: break;
  }
  // For 503 after a change this traces to "HTTP status server error (503 Service Unavailable) for
  // url (U)", followed by the may_have_applied text. For 404 it gives "... client error (404 Not
  // Found) ..." with no note.
  std::string shown = std::to_string(status);
  if (auto reason = reason_phrase(status)) shown += " " + std::string(*reason);
  HttpError error =
      with_url("HTTP status " + std::string(range) + " (" + shown + ")", url, "", status);
  add_doubt_unless_refused(error, status, applier);
  return error;
}

HttpError grpc_reply_failure(std::string_view url, std::uint16_t status,
                             std::optional<AskedServer> applier) {
  // The status only decides the doubt note. It is not stored in error.status, because with_url
  // gets no status here.
  HttpError error = with_url("a gRPC server answered an HTTP request", url, "");
  add_doubt_unless_refused(error, status, applier);
  return error;
}

HttpError too_large_failure(std::string_view url, std::size_t bound,
                            std::optional<AskedServer> applier) {
  // Unlike status_failure, the note does not depend on any status: any applier adds it. size_bound
  // keeps the limit for callers to read.
  HttpError error = with_url(over_limit_text(bound), url, "");
  if (applier) error.text += may_have_applied(*applier);
  error.size_bound = bound;
  return error;
}

HttpError connection_lost_failure(std::string_view url, AskedServer server) {
  // The server is required here, so the note is always appended.
  HttpError error = with_url("connection lost after the request was sent", url, "");
  error.text += may_have_applied(server);
  return error;
}

HttpError body_failure(std::string_view url, std::string cause) {
  return with_url("request or response body error", url, std::move(cause));
}

HttpError decoding_failure(std::string_view url, std::string cause) {
  return with_url("error decoding response body", url, std::move(cause));
}

// No URL is known, so the text is only "builder error". An empty cause leaves causes empty.
HttpError builder_failure(std::string cause) {
  HttpError error;
  error.text = "builder error";
  if (!cause.empty()) error.causes.push_back(ErrorCause{std::move(cause)});
  return error;
}

}  // namespace qel
