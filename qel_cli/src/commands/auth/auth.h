#pragma once

// The `auth` command: signs the operator in at the ledger's identity server and keeps the
// tokens it issues in the per-user configuration directory, for the commands that send a
// bearer token.
//
//   qel auth --username NAME --password PW   the password grant: one request
//   qel auth                                 the device authorization grant: log in with a
//                                            browser while the command polls

#include <optional>
#include <string>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/command_line.h"
#include "qel_cli/src/commands/sign_in/secret_text.h"
#include "sdk/src/format/describe.h"

namespace qel::cli {

class Context;

// The options of `auth`; in batch files a bare mapping of the fields.
struct Auth {
  std::optional<std::string> username;  // selects the password grant
  std::optional<SecretText> password;
  bool stdout_ = false;  // print the access token instead of the success message
};
constexpr auto describe(Tag<Auth>) {
  return record("Auth", field("username", &Auth::username), field("password", &Auth::password),
                field("stdout", &Auth::stdout_));
}
constexpr auto command_line(Tag<Auth>) {
  return command<Auth>("auth",
                       "Authenticate with keycloak. For create and find operations on "
                       "directory-entry")
      .alias("a")
      .args(option(&Auth::username, "--username")
                .short_name('u')
                .alias("--name")
                .alias("--user")
                .alias("--un"),
            option(&Auth::password, "--password").alias("--pw").secret(),
            flag(&Auth::stdout_, "--stdout").alias("--so").help("Writes access token to stdout"));
}

// Signs in with the grant the options select and stores "id.token" and "access.token".
CliResult<void> run(const Auth& cmd, Context& context);

}  // namespace qel::cli
