#pragma once

// The `tarsil-auth` command: signs the operator in at the identity provider of the firm Tarsil
// with the device authorization flow and stores the provider's ID token as the bearer token
// ("access.token") of the other commands.
//
//   qel tarsil-auth --auth-url https://login.tarsil.com/idp/qel/rest/1.0 --client-secret S

#include <cstdint>
#include <string>
#include <string_view>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/command_line.h"
#include "qel_cli/src/commands/sign_in/secret_text.h"
#include "sdk/src/format/describe.h"

namespace qel::cli {

class Context;

// The options of `tarsil-auth`; in batch files a bare mapping of the fields.
struct TarsilAuth {
  std::string auth_url;  // base address of the provider's REST interface
  SecretText client_secret;
  bool stdout_ = false;  // print the token with the success message
};
constexpr auto describe(Tag<TarsilAuth>) {
  return record("TarsilAuth", field("auth_url", &TarsilAuth::auth_url),
                field("client_secret", &TarsilAuth::client_secret),
                field("stdout", &TarsilAuth::stdout_));
}
constexpr auto command_line(Tag<TarsilAuth>) {
  return command<TarsilAuth>("tarsil-auth", "Authenticate with Tarsil")
      .alias("ta")
      .args(option(&TarsilAuth::auth_url, "--auth-url")
                .alias("--au")
                .help("Auth URL to authenticate against e.g. "
                      "\"https://login.tarsil.com/idp/qel/rest/1.0\""),
            option(&TarsilAuth::client_secret, "--client-secret")
                .alias("--cs")
                .help("oauth client secret")
                .secret(),
            flag(&TarsilAuth::stdout_, "--stdout")
                .alias("--so")
                .help("Writes access token to stdout"));
}

// Signs in through the provider's device flow and stores its ID token as "access.token".
CliResult<void> run(const TarsilAuth& cmd, Context& context);

// An answer body for messages: "<empty response body>", JSON indented by two spaces with its
// members sorted by name, or else the bytes as UTF-8 with invalid sequences replaced.
std::string format_response_body(std::string_view body);

// "{label} failed with status {status}.\nResponse body:\n{body}".
std::string response_error_message(std::string_view label, std::uint16_t status,
                                   std::string_view body);

}  // namespace qel::cli
