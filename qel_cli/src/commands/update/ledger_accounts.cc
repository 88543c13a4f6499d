/*
 * Parses `--commit-threshold` values and sends the settings of `update account` to the ledger.
 * update_ledger_account makes each given group a separate call on the run's ledger client with the
 * run's context id, in a fixed order. sent turns a failed call into the command's error, so the
 * first failure returns at once and the calls before it stay applied. For a root account the
 * display code is not sent alone; it goes only with the instrument call.
 */
#include "qel_cli/src/commands/update/ledger_accounts.h"

#include <utility>

#include "qel_cli/src/commands/create/create_run.h"
#include "qel_cli/src/utils/parse_integer.h"
#include "sdk/src/qel_core_client.h"
#include "codecs/src/debug_escape.h"
#include "sdk/src/text/unicode_space.h"
#include "sdk/transaction/transaction.pb.h"

namespace qel::cli {
namespace {

// A root account: depth 0 and no leaf flag, so its last byte is zero.
bool is_root(const AccountId& id) { return id.to_bytes().back() == '\0'; }

// A ledger step: its error ends the run unchanged.
CliResult<void> sent(Result<std::uint64_t> step) {
  if (!step) return tl::unexpected(CliError(std::move(step.error())));
  return {};
}

}  // namespace

tl::expected<CommitThresholdArg, std::string> parse_commit_threshold(std::string_view text) {
  std::vector<std::string_view> pieces;
  // Splits at every colon; once none is left, colon - start is huge and substr takes the rest. For
  // " 100000 : 2" the trimmed pieces are "100000" and "2", while "1:2:3" yields three pieces and
  // is refused below.
  for (std::size_t start = 0;;) {
    const std::size_t colon = text.find(':', start);
    pieces.push_back(trim_unicode_space(text.substr(start, colon - start)));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  const std::string quoted = debug_string(text);
  if (pieces.size() != 2) {
    return tl::unexpected("invalid --commit-threshold " + quoted +
                          ": expected '<MIN_AMOUNT>:<MIN_COMMITS>'");
  }
  auto amount = parse_unsigned(pieces[0], UINT64_MAX);
  if (!amount) {
    return tl::unexpected("invalid min_amount " + debug_string(pieces[0]) +
                          " in --commit-threshold " + quoted + ": " + amount.error());
  }
  auto commits = parse_unsigned(pieces[1], UINT32_MAX);
  if (!commits) {
    return tl::unexpected("invalid min_commits " + debug_string(pieces[1]) +
                          " in --commit-threshold " + quoted + ": " + commits.error());
  }
  // The narrowing cast keeps the value because min_commits was parsed with UINT32_MAX as its
  // limit.
  return CommitThresholdArg{*amount, static_cast<std::uint32_t>(*commits)};
}

CliResult<void> update_ledger_account(const UpdateLedgerAccountArgs& args, CreateRun& run) {
  // The command line never gives a code without decimals; a batch record may, and is refused
  // before anything is sent.
  if (args.code && !args.decimals) return cli_fail("an instrument code needs its decimals");
  const QelCoreClient& client = run.ledger_client();
  const AccountId& id = args.id;
  if (args.freeze) {
    if (auto s = sent(client.freeze_account(id, *args.freeze, run.context_id())); !s) return s;
  }
  if (args.holding_limit) {
    auto s = sent(client.set_account_limit(id, *args.holding_limit, run.context_id()));
    if (!s) return s;
  }
  if (args.issuance_limit) {
    auto s = sent(client.set_issuance_limit(id, *args.issuance_limit, run.context_id()));
    if (!s) return s;
  }
  if (args.display_code) {
    // Root accounts are told apart by their last id byte; for them the display code can only
    // travel with the instrument call below.
    if (!is_root(id)) {
      auto s = sent(client.set_display_code(id, *args.display_code, run.context_id()));
      if (!s) return s;
    } else if (!args.code || !args.decimals) {
      run.note("warning: required code and decimals for root accounts\n");
    }
  }
  if (args.code) {
    auto s = sent(client.set_account_instrument(id, *args.code, *args.decimals, args.description,
                                                run.context_id(), args.display_code));
    if (!s) return s;
  }
  // Either value triggers the call: --min-commits 2 alone sends empty tiers, which clears them,
  // and tiers alone send min_commits 0.
  if (args.min_commits || !args.commit_thresholds.empty()) {
    std::vector<sdk::transaction::CommitThreshold> tiers;
    for (const CommitThresholdArg& tier : args.commit_thresholds) {
      auto& wire = tiers.emplace_back();
      wire.set_min_amount(tier.min_amount);
      wire.set_min_commits(tier.min_commits);
    }
    auto s = sent(client.set_min_commits(id, args.min_commits.value_or(0), std::move(tiers),
                                         run.context_id()));
    if (!s) return s;
  }
  // Description or decimals without a code send nothing, so they also end up here.
  if (!args.freeze && !args.holding_limit && !args.issuance_limit && !args.code &&
      !args.display_code && !args.min_commits && args.commit_thresholds.empty()) {
    run.note("warning: no fields specified, nothing was updated\n");
  }
  return {};
}

}  // namespace qel::cli
