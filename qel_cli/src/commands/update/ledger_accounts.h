#pragma once

// `update account`: the settings of one ledger account, each group sent as a transaction of
// its own, one after another. The sequence is not atomic: a failing step leaves the steps the
// ledger already accepted in force.
//
//   qel update account ID --freeze true --holding-limit 1000 --min-commits 2

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/cli_value.h"
#include "qel_cli/src/commands/command_line.h"
#include "qel_cli/src/commands/create/ledger_accounts.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/format/describe.h"

namespace qel::cli {

class CreateRun;

// One amount-based commit tier: transfers of at least `min_amount` need `min_commits`.
struct CommitThresholdArg {
  std::uint64_t min_amount = 0;
  std::uint32_t min_commits = 0;
  friend bool operator==(const CommitThresholdArg&, const CommitThresholdArg&) = default;
};
constexpr auto describe(Tag<CommitThresholdArg>) {
  return record("CommitThreshold", field("min_amount", &CommitThresholdArg::min_amount),
                field("min_commits", &CommitThresholdArg::min_commits));
}

// "MIN_AMOUNT:MIN_COMMITS", white space around either number allowed. Fails with
// "invalid --commit-threshold {value}: expected '<MIN_AMOUNT>:<MIN_COMMITS>'" or
// "invalid min_amount|min_commits {piece} in --commit-threshold {value}: {reason}", the texts
// quoted as debug strings.
tl::expected<CommitThresholdArg, std::string> parse_commit_threshold(std::string_view text);

template <>
struct CliValue<CommitThresholdArg> {
  static CliParsed<CommitThresholdArg> parse(std::string_view text) {
    return parse_commit_threshold(text);
  }
};

struct UpdateLedgerAccountArgs {
  AccountId id{};
  std::optional<bool> freeze{};
  std::optional<std::string> code{};
  std::optional<std::uint32_t> decimals{};
  std::optional<std::string> description{};
  std::optional<std::uint64_t> holding_limit{};
  std::optional<std::uint64_t> issuance_limit{};  // 0: unlimited
  std::optional<std::string> display_code{};
  std::optional<std::uint32_t> min_commits{};  // 0: the default of one
  std::vector<CommitThresholdArg> commit_thresholds{};  // replaces every tier, in order
};

constexpr auto describe(Tag<UpdateLedgerAccountArgs>) {
  using A = UpdateLedgerAccountArgs;
  return record("UpdateLedgerAccountArgs", field("id", &A::id), field("freeze", &A::freeze),
                field("code", &A::code), field("decimals", &A::decimals),
                field("description", &A::description),
                field("holding_limit", &A::holding_limit),
                field("issuance_limit", &A::issuance_limit),
                field("display_code", &A::display_code), field("min_commits", &A::min_commits),
                field("commit_thresholds", &A::commit_thresholds));
}

constexpr auto command_line(Tag<UpdateLedgerAccountArgs>) {
  using A = UpdateLedgerAccountArgs;
  return with_args(
      command<A>("account", "Update account on the ledger")
          .alias("la")
          .after_long_help(
              "Each setting is sent as a transaction of its own, one after another. The "
              "sequence is not atomic: when one fails, the settings sent before it stay in "
              "force."),
      std::tuple(positional(&A::id, "ID").help("Account id"),
                 option(&A::freeze, "--freeze").short_name('f').help("Update freeze state"),
                 option(&A::code, "--code")
                     .alias("--currency")
                     .alias("--symbol")
                     .alias("--cs")
                     .alias("--cc")
                     .help("Asset code (e.g. USD or EUR)")
                     .requires_arg("--decimals")),
      instrument_and_limit_options<A>(),
      std::tuple(option(&A::display_code, "--display-code")
                     .alias("--dc")
                     .help("Unique display code for the instrument"),
                 option(&A::min_commits, "--min-commits")
                     .alias("--mc")
                     .help("Minimum distinct ACCEPT commits required to finalize a pending "
                           "transfer (0 = revert to default of 1)"),
                 option(&A::commit_thresholds, "--commit-thresholds")
                     .alias("--ct")
                     .help("Amount-based commit threshold tiers as MIN_AMOUNT:MIN_COMMITS "
                           "(e.g. 100000:2). May be repeated. Replaces the account's tiers "
                           "entirely; omit to clear all tiers")));
}

// Sends freeze, holding limit, issuance limit, display code (not for a root account),
// instrument and commit rules, each when given, one after another; the first failure ends the
// run and what was accepted before it stays. Warnings go to standard error; nothing to
// standard output.
CliResult<void> update_ledger_account(const UpdateLedgerAccountArgs& args, CreateRun& run);

}  // namespace qel::cli
