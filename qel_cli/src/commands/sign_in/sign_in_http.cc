/*
 * Builds the sign-in HTTPS client and sends its POST requests. new_ gets trust roots from the
 * connector and creates one transport from their PEM roots, which the client then holds. post
 * fills one HTTP call, maps transport failures into CliError, and returns the status and body for
 * any reply status.
 */
#include "qel_cli/src/commands/sign_in/sign_in_http.h"

#include "qel_cli/src/context/https_trust.h"
#include "sdk/src/http/http_failure.h"
#include "sdk/src/http/http_transport.h"

namespace qel::cli {

CliResult<SignInHttp> SignInHttp::new_(const std::optional<std::string>& ca_path) {
  auto trust = build_https_connector(ca_path);
  if (!trust) return tl::unexpected(std::move(trust.error()));
  auto transport = HttpTransport::new_with_root_pem(trust->pem_roots);
  if (!transport) return tl::unexpected(CliError(std::move(transport.error())));
  return SignInHttp(std::move(*transport));
}

CliResult<SignInReply> SignInHttp::post(const std::string& url, std::vector<std::string> headers,
                                        std::string_view body) const {
  HttpCall call;
  call.method = HttpMethod::Post;
  call.url = url;
  call.body = body;
  call.headers = std::move(headers);
  call.https_only = true;  // the bodies carry passwords and client secrets
  // Error statuses are kept as replies, so callers can read the identity server's error body
  // instead of receiving a transport failure.
  call.keep_error_replies = true;
  call.max_reply_bytes = k_sign_in_reply_bytes;
  auto answer = transport_->send(call);
  if (!answer) return tl::unexpected(CliError(std::move(answer.error())));
  return SignInReply{answer->status, std::move(answer->body)};
}

std::string status_text(std::uint16_t status) {
  const auto reason = reason_phrase(status);
  return std::to_string(status) + " " + std::string(reason.value_or("<unknown status code>"));
}

}  // namespace qel::cli
