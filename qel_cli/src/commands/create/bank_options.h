#pragma once

// The options that `create bank` and `update bank` declare alike: the two names, and the six
// after the accounts. Each command gives its own leading options and its own account option.
//
//   return with_bank_options<A>(command<A>("bank", "...").alias("b"),
//                               std::tuple(positional(&A::id, "ID"), owner), account);

#include <string_view>
#include <tuple>

#include "qel_cli/src/commands/command_line.h"
#include "qel_cli/src/commands/create/bank_values.h"

namespace qel::cli {

// The long help of the account option of both commands.
inline constexpr std::string_view k_bank_account_long_help =
    "--account Cbdc:<ID>\n--account Drm:<ID>\n\nYou can specify multiple accounts by repeating "
    "the --account option. The account-type (CBDC or DRM) is metadata can be used by external "
    "applications.";

// `A` has the members short_name, display_name, status, country_code, endpoint, logo_url,
// description and bic_swift_code.
template <class A>
constexpr auto bank_name_options() {
  return std::tuple(option(&A::short_name, "--short-name")
                        .alias("--name")
                        .alias("--sn")
                        .help("Set a bank name"),
                    option(&A::display_name, "--display-name")
                        .short_name('d')
                        .alias("--dn")
                        .help("Set a name to be shown in transfers as sender"));
}

template <class A>
constexpr auto bank_detail_options() {
  return std::tuple(
      option(&A::status, "--status")
          .help("Specify operational status (accept names: active|pending|suspended|terminated)"),
      option(&A::country_code, "--country-code")
          .alias("--cc")
          .help("Set ISO-3166-1 alpha-2 country code (e.g. US, PL)"),
      option(&A::endpoint, "--endpoint")
          .help("Set bank integration endpoint (scheme + host required)"),
      option(&A::logo_url, "--logo-url")
          .short_name('l')
          .alias("--logo")
          .alias("--lu")
          .help("Set logo URL"),
      option(&A::description, "--description").help("Set human-readable description"),
      option(&A::bic_swift_code, "--bic-swift-code")
          .alias("--bsc")
          .help("Set BIC/SWIFT code identifying the bank in international transfers"));
}

// The command's arguments in the order of help: its leading ones, the names, its account
// option, the details.
template <class A, class Command, class Lead, class Account>
constexpr auto with_bank_options(Command command, Lead lead, Account account) {
  return with_args(command, lead, bank_name_options<A>(), std::tuple(account),
                   bank_detail_options<A>());
}

}  // namespace qel::cli
