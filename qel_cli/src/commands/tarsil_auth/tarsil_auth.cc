/*
 * Runs the device-authorization sign-in: it posts a device-code request, prints where and with
 * which code to log in, polls the token endpoint through poll_until_done, then reads id_token from
 * the last reply and stores it as the access-token file. Every request carries the provider's API
 * key header. Debug logs of replies replace string members whose name ends in "token".
 */
#include "qel_cli/src/commands/tarsil_auth/tarsil_auth.h"

#include <nlohmann/json.hpp>

#include "codecs/src/debug_escape.h"
#include "qel_cli/src/commands/sign_in/device_polling.h"
#include "qel_cli/src/commands/sign_in/json_reply.h"
#include "qel_cli/src/commands/sign_in/sign_in_http.h"
#include "qel_cli/src/commands/sign_in/token_files.h"
#include "qel_cli/src/commands/tarsil_auth/device_answer.h"
#include "qel_cli/src/context/context.h"
#include "qel_cli/src/context/logging.h"
#include "qel_cli/src/output.h"
#include "qel_cli/src/utils/config_path.h"
#include "qel_cli/src/utils/lossy_utf8.h"
#include "sdk/src/grpc/form_urlencoded.h"
#include "sdk/src/grpc/idp_api_key.h"

namespace qel::cli {
namespace {

constexpr std::string_view k_log_target = "qel::commands::tarsil_auth";
constexpr std::string_view k_client_id = "duz_ado";
constexpr std::string_view k_device_grant = "http://oauth.net/grant_type/device/1.0";
constexpr std::string_view k_form_type = "Content-Type: application/x-www-form-urlencoded";

// The members of a token answer that are never logged.
bool is_token_member(const std::string& name) {
  // Matches any member name ending in the five letters "token": "id_token" and "access_token" both
  // match, as does a bare "token"; "tokens" does not.
  return name.size() >= 5 && name.compare(name.size() - 5, 5, "token") == 0;
}

// An answer as the debug log shows it: tokens in a JSON object become "***".
std::string loggable_body(std::string_view body) {
  nlohmann::json json;
  // A body that is not a JSON object has no named members to mask, so it gets the same rendering
  // as error messages.
  if (!parse_json_reply(body, json) || !json.is_object()) return format_response_body(body);
  for (auto& [name, value] : json.items()) {
    // Only top-level members whose value is a string are replaced; members of other types keep
    // their value.
    if (is_token_member(name) && value.is_string()) value = "***";
  }
  return to_pretty_json(json);
}

void log_answer(std::string_view what, const SignInReply& reply) {
  // Checked first so the body is parsed and reformatted only when debug records for this target
  // are kept.
  if (!should_log_debug(k_log_target)) return;
  log_debug(k_log_target, std::string(what) + " [" + status_text(reply.status) + "]:\n" +
                              loggable_body(reply.body));
}

CliResult<std::string> api_key_header() {
  const auto key = idp_api_key();
  // Failing here stops the run before any request, since every request of the run carries this
  // header.
  if (!key) return cli_fail(std::string(k_idp_api_key_variable) + " cannot be sent as a header");
  return std::string(k_idp_api_key_header) + ": " + *key;
}

CliResult<void> store_token(const std::string& id_token, bool to_stdout) {
  // The success line comes first, before the file is written.
  const std::string line = to_stdout
                               ? "Authenticated successfully, access token: " + id_token + "\n"
                               : std::string("Authenticated successfully\n");
  if (auto written = write_stdout(line); !written) return written;
  auto directory = qel_config_path();
  if (!directory) return tl::unexpected(std::move(directory.error()));
  if (auto made = create_token_directory(*directory); !made) {
    return tl::unexpected(std::move(made.error()).context("failed to create qel config directory"));
  }
  if (auto written = write_token_file(*directory, k_access_token_file, id_token); !written) {
    return tl::unexpected(std::move(written.error()).context("failed to write access token"));
  }
  return {};
}

}  // namespace

CliResult<void> run(const TarsilAuth& cmd, Context& context) {
  auto http = SignInHttp::new_(context.ca_cert());
  if (!http) return tl::unexpected(std::move(http.error()));
  auto key_header = api_key_header();
  if (!key_header) return tl::unexpected(std::move(key_header.error()));

  const std::string device_form = to_form_urlencoded(
      {{"client_id", std::string(k_client_id)}, {"scope", "openid"}, {"response_type", "code"}});
  DevicePolling polling;
  // Recorded before the device-code request, so start also covers that request's round trip.
  polling.start = std::chrono::steady_clock::now();
  auto reply = http->post(cmd.auth_url + "/device/code", {*key_header, std::string(k_form_type)},
                          device_form);
  if (!reply) return tl::unexpected(std::move(reply.error()));
  if (!reply->is_success()) {
    log_answer("device code request failed response", *reply);
    return cli_fail(response_error_message("device code request", reply->status, reply->body));
  }
  auto answer = read_device_answer(reply->body);
  if (!answer) return tl::unexpected(std::move(answer.error()));
  // A real URL or code holds no control character; a forged one must not drive the terminal.
  if (auto written =
          write_stdout("Log in at " + escape_control_characters(answer->verification_url) + "\n" +
                       "Your verification code is " + escape_control_characters(answer->user_code) +
                       "\n");
      !written) {
    return written;
  }
  // Both come straight from the provider's answer, with no bound applied here.
  polling.interval_seconds = answer->interval_seconds;
  polling.expires_in_seconds = answer->expires_in_seconds;

  const std::string token_form = to_form_urlencoded({{"client_id", std::string(k_client_id)},
                                                     {"client_secret", cmd.client_secret.value},
                                                     {"code", answer->device_code},
                                                     {"scope", "openid"},
                                                     {"grant_type", std::string(k_device_grant)}});
  // Each call makes one POST with the same form and headers and logs the reply only if it arrived.
  // last is the reply, or error, with which poll_until_done ended.
  auto last = poll_until_done(polling, [&]() -> CliResult<SignInReply> {
    auto polled =
        http->post(cmd.auth_url + "/accesstoken",
                   {*key_header, "Accept: application/json", std::string(k_form_type)}, token_form);
    if (polled) log_answer("access token response", *polled);
    return polled;
  });
  if (!last) return tl::unexpected(std::move(last.error()));
  // A non-success final reply becomes the error message. Unlike the device-code failure, it needs
  // no log here because the closure already logged it.
  if (!last->is_success()) {
    return cli_fail(response_error_message("access token request", last->status, last->body));
  }
  nlohmann::json token_answer;
  if (auto read = parse_json_reply(last->body, token_answer); !read) return read;
  // The ID token, not any access_token member, becomes the stored bearer token.
  const auto id_token = text_member(token_answer, "id_token");
  if (!id_token) return cli_fail("response did not contain id_token");
  return store_token(*id_token, cmd.stdout_);
}

std::string format_response_body(std::string_view body) {
  // An empty body gets a placeholder so the message never ends on a blank line.
  if (body.empty()) return "<empty response body>";
  nlohmann::json json;
  // Any valid JSON, object or not, is re-rendered by to_pretty_json.
  if (parse_json_reply(body, json)) return to_pretty_json(json);
  // Any other text stays on its line and cannot drive the terminal.
  return escape_control_characters(body);
}

std::string response_error_message(std::string_view label, std::uint16_t status,
                                   std::string_view body) {
  // For example, label "access token request" with an empty body gives "access token request
  // failed with status " + status_text(status) + ".\nResponse body:\n<empty response body>".
  return std::string(label) + " failed with status " + status_text(status) + ".\nResponse body:\n" +
         format_response_body(body);
}

}  // namespace qel::cli
