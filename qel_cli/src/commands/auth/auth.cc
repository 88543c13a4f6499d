/*
 * Signs the user in against the identity server and saves the tokens it returns. run builds the
 * HTTP client from the context's CA certificate, then takes the password grant when a username is
 * given and the device-code grant otherwise. Both paths post JSON to endpoints below the context's
 * server address, and both end in store_tokens. store_tokens checks the reply, needs access_token
 * and id_token, writes both into the config directory and prints either the token or a note. The
 * device path first prints the verification address, then posts to the token endpoint through
 * poll_until_done.
 */
#include "qel_cli/src/commands/auth/auth.h"

#include <nlohmann/json.hpp>

#include "codecs/src/debug_escape.h"
#include "qel_cli/src/commands/sign_in/device_polling.h"
#include "qel_cli/src/commands/sign_in/json_reply.h"
#include "qel_cli/src/commands/sign_in/sign_in_http.h"
#include "qel_cli/src/commands/sign_in/token_files.h"
#include "qel_cli/src/context/context.h"
#include "qel_cli/src/output.h"
#include "qel_cli/src/utils/config_path.h"

namespace qel::cli {
namespace {

// The identity server's client of this program, and the API whose tokens it asks for.
constexpr std::string_view k_client_id = "directory";
// Sent as the audience of both the password request and the device code request.
constexpr std::string_view k_audience = "https://api.qel.io";
// The grant type of every poll request in the device flow.
constexpr std::string_view k_device_grant = "urn:ietf:params:oauth:grant-type:device_code";

const std::vector<std::string> k_json_headers = {"Content-Type: application/json"};

// The member as it came, or null when the answer has none.
nlohmann::json member_or_null(const nlohmann::json& answer, const char* name) {
  // A missing member becomes JSON null, so a reply without verification_uri_complete prints "null"
  // and one without device_code sends null back.
  if (!answer.is_object() || !answer.contains(name)) return nullptr;
  return answer.at(name);
}

// The endpoint below the server address, which ends in "/".
CliResult<std::string> endpoint(const Context& context, std::string_view path) {
  auto addr = context.addr();
  // A failure to find the address passes through unchanged.
  if (!addr) return addr;
  return *addr + std::string(path);
}

CliResult<SignInReply> post_json(const SignInHttp& http, const Context& context,
                                 std::string_view path, const nlohmann::json& body) {
  auto url = endpoint(context, path);
  if (!url) return tl::unexpected(std::move(url.error()));
  // The body goes out as compact JSON under the JSON content type.
  return http.post(*url, k_json_headers, to_compact_json(body));
}

CliResult<void> read_answer(const SignInReply& reply, nlohmann::json& answer) {
  // The body is read before the status is looked at: a body that is no JSON fails first.
  if (auto read = parse_json_reply(reply.body, answer); !read) return read;
  if (!reply.is_success()) {
    return cli_fail("authentication failed with status: " + status_text(reply.status));
  }
  return {};
}

CliResult<void> store_tokens(const SignInReply& reply, bool to_stdout) {
  nlohmann::json answer;
  if (auto read = read_answer(reply, answer); !read) return read;
  // Nothing is written until the status, the config path and both tokens have passed, so a reply
  // without tokens leaves no directory or files behind.
  auto directory = qel_config_path();
  if (!directory) return tl::unexpected(std::move(directory.error()));
  const auto access_token = text_member(answer, "access_token");
  if (!access_token) return cli_fail("token response did not contain access_token");
  const auto id_token = text_member(answer, "id_token");
  if (!id_token) return cli_fail("token response did not contain id_token");
  if (auto made = create_token_directory(*directory); !made) return made;
  if (auto written = write_token_files(*directory, {{k_id_token_file, *id_token},
                                                    {k_access_token_file, *access_token}});
      !written) {
    return written;
  }
  // With to_stdout the bare token is printed, so another program can read it from the output.
  return write_stdout(to_stdout ? *access_token + "\n" : "Authenticated successfully!\n");
}

CliResult<void> password_grant(const Auth& cmd, const SignInHttp& http, const Context& context) {
  // Nothing can be sent without both texts.
  if (!cmd.password) return cli_fail("a password is required with --username");
  // The password flow asks for the openid scope under the same client and audience as the device
  // flow.
  const nlohmann::json body = {{"audience", k_audience},   {"client_id", k_client_id},
                               {"grant_type", "password"}, {"password", cmd.password->value},
                               {"scope", "openid"},        {"username", *cmd.username}};
  auto reply = post_json(http, context, "oauth/token", body);
  if (!reply) return tl::unexpected(std::move(reply.error()));
  return store_tokens(*reply, cmd.stdout_);
}

CliResult<void> device_grant(const Auth& cmd, const SignInHttp& http, const Context& context) {
  const nlohmann::json request = {
      {"audience", k_audience}, {"client_id", k_client_id}, {"scope", "openid"}};
  DevicePolling polling;
  polling.start = std::chrono::steady_clock::now();
  auto reply = post_json(http, context, "oauth/device/code", request);
  if (!reply) return tl::unexpected(std::move(reply.error()));
  nlohmann::json answer;
  if (auto read = read_answer(*reply, answer); !read) return read;

  const nlohmann::json shown = member_or_null(answer, "verification_uri_complete");
  // The verification address comes from the server, so control characters in it are escaped before
  // they reach the terminal; a string shows in JSON quotes.
  if (auto written = write_stdout("Log in at " + escape_control_characters(to_compact_json(shown)) + "\n"); !written) {
    return written;
  }

  // Both timing members must be whole numbers, and a reply missing either ends the command before
  // any poll is sent.
  const auto interval = whole_number_member(answer, "interval");
  if (!interval) return cli_fail("device code response did not contain interval");
  const auto expires_in = whole_number_member(answer, "expires_in");
  if (!expires_in) return cli_fail("device code response did not contain expires_in");
  polling.interval_seconds = *interval;
  polling.expires_in_seconds = *expires_in;

  // The device code goes back as it came, whatever its JSON type.
  const nlohmann::json poll_body = {{"client_id", k_client_id},
                                    {"device_code", member_or_null(answer, "device_code")},
                                    {"grant_type", k_device_grant}};
  // Each poll sends the same body, and only the reply that poll_until_done returns last is handed
  // to store_tokens.
  auto last =
      poll_until_done(polling, [&] { return post_json(http, context, "oauth/token", poll_body); });
  if (!last) return tl::unexpected(std::move(last.error()));
  return store_tokens(*last, cmd.stdout_);
}

}  // namespace

CliResult<void> run(const Auth& cmd, Context& context) {
  auto http = SignInHttp::new_(context.ca_cert());
  if (!http) return tl::unexpected(std::move(http.error()));
  // The password itself is checked in password_grant, so a username without a password fails there
  // and sends nothing.
  if (cmd.username) return password_grant(cmd, *http, context);
  return device_grant(cmd, *http, context);
}

}  // namespace qel::cli
