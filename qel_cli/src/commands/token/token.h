#pragma once

// The token families: offline tokens (made by `create offline-token`) are spent into a signed
// redeemable token, which is redeemed on the ledger; either kind can be checked locally.
//
//   qel issue token -f ot-1.tok -v 5 [-f ot-2.tok -v 7 ...] --to BASE64_ADDRESS
//   qel redeem token --token rt-ID.tok --account ACCOUNT_ID
//   qel verify offline-token --file ot-1.tok
//   qel verify redeemable-token --master ot-1.tok --file rt-ID.tok

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/command_line.h"
#include "qel_cli/src/commands/declare.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/format/describe.h"

namespace qel::cli {

class Context;

// `issue token`: offline-token files paired by position with the amounts taken from them.
struct IssueToken {
  std::vector<std::string> from;
  std::vector<std::uint64_t> values;
  std::string to;  // base64 of the recipient address
};
constexpr auto describe(Tag<IssueToken>) {
  return record("Token", field("from", &IssueToken::from), field("values", &IssueToken::values),
                field("to", &IssueToken::to));
}
constexpr auto command_line(Tag<IssueToken>) {
  return command<IssueToken>("token", "")
      .alias("t")
      .args(option(&IssueToken::from, "--from").short_name('f').path(),
            option(&IssueToken::values, "--values").short_name('v'),
            option(&IssueToken::to, "--to").short_name('t'));
}

using Issue = std::variant<IssueToken>;
constexpr auto describe(Tag<Issue>) {
  return variant_choice<Issue>("Issue", struct_alt<IssueToken>("Token", "Token"));
}

// `redeem token`: a redeemable-token file credited to a ledger account.
struct RedeemToken {
  std::string token;
  AccountId account;
};
constexpr auto describe(Tag<RedeemToken>) {
  return record("Token", field("token", &RedeemToken::token),
                field("account", &RedeemToken::account));
}
constexpr auto command_line(Tag<RedeemToken>) {
  return command<RedeemToken>("token", "")
      .alias("t")
      .args(option(&RedeemToken::token, "--token").short_name('t').path(),
            option(&RedeemToken::account, "--account").short_name('a'));
}

using Redeem = std::variant<RedeemToken>;
constexpr auto describe(Tag<Redeem>) {
  return variant_choice<Redeem>("Redeem", struct_alt<RedeemToken>("Token", "Token"));
}

// `verify offline-token`: the token's signature over its data.
struct VerifyOfflineToken {
  std::string file;
};
constexpr auto describe(Tag<VerifyOfflineToken>) {
  return record("OfflineToken", field("file", &VerifyOfflineToken::file));
}
constexpr auto command_line(Tag<VerifyOfflineToken>) {
  return command<VerifyOfflineToken>("offline-token", "")
      .alias("o")
      .args(option(&VerifyOfflineToken::file, "--file").short_name('f').path());
}

// `verify redeemable-token`: the token's signature, and whether it spends the master token and
// was issued by the master's owner.
struct VerifyRedeemableToken {
  std::string master;
  std::string file;
};
constexpr auto describe(Tag<VerifyRedeemableToken>) {
  return record("RedeemableToken", field("master", &VerifyRedeemableToken::master),
                field("file", &VerifyRedeemableToken::file));
}
constexpr auto command_line(Tag<VerifyRedeemableToken>) {
  return command<VerifyRedeemableToken>("redeemable-token", "")
      .alias("r")
      .args(option(&VerifyRedeemableToken::master, "--master").short_name('m').path(),
            option(&VerifyRedeemableToken::file, "--file").short_name('f').path());
}

using Verify = std::variant<VerifyOfflineToken, VerifyRedeemableToken>;
constexpr auto describe(Tag<Verify>) {
  return variant_choice<Verify>(
      "Verify", struct_alt<VerifyOfflineToken>("OfflineToken", "OfflineToken"),
      struct_alt<VerifyRedeemableToken>("RedeemableToken", "RedeemableToken"));
}

// Declare the subcommands of each family on its command; compiled with the family.
ChoiceReader<Issue> declare_command_line(Tag<Issue>, CLI::App& app, GrammarScope& scope);
ChoiceReader<Redeem> declare_command_line(Tag<Redeem>, CLI::App& app, GrammarScope& scope);
ChoiceReader<Verify> declare_command_line(Tag<Verify>, CLI::App& app, GrammarScope& scope);

// Spends the offline tokens into a new redeemable-token file "./rt-{id}.tok", signed by the
// run's signer, and prints "created redeemable token: {file}". Nothing reaches the ledger.
CliResult<void> run(const Issue& cmd, Context& context);

// Sends the redeemable token to the ledger; prints nothing on success.
CliResult<void> run(const Redeem& cmd, Context& context);

// Checks a token file locally and prints what it found. A redeemable token that does not derive
// from the master token, or was not issued by the master's owner, prints its lines and ends the
// run with status 1 without an error line.
CliResult<void> run(const Verify& cmd);

}  // namespace qel::cli
