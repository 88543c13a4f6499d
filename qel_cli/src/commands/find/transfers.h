#pragma once

// `find transfers`: the transfers of an account or of a context id, in a range and a state.

#include <cstdint>
#include <optional>
#include <string>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/cli_value.h"
#include "qel_cli/src/commands/command_line.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/builders/txn_filter.h"
#include "sdk/src/format/format.h"

namespace qel::cli {
class Context;
}

namespace qel::cli::find {

// The state a transfer search asks for. The order is not that of the wire values. Batch files
// write the name or its position alone (`status: 3` is Rejected).
enum class TransferState : std::uint8_t { Accepted, Pending, Expired, Rejected };
constexpr auto describe(Tag<TransferState>) {
  return bare_index_allowed(
      choice("TransferState", unit("Accepted", TransferState::Accepted),
             unit("Pending", TransferState::Pending), unit("Expired", TransferState::Expired),
             unit("Rejected", TransferState::Rejected)));
}

// The wire state a status selects.
sdk::transaction::FinalizedTransfer::TransferState to_wire_state(TransferState state);

struct FindTransferArgs {
  std::uint64_t min_tx_id = 0;
  std::optional<std::uint64_t> max_tx_id;  // absent: no upper bound
  std::optional<AccountId> account;
  std::optional<std::string> context_id;  // hex
  std::uint64_t limit = 20;
  bool include_child_accounts = false;
  std::optional<TransferState> status;
  bool enhanced = false;
  Format format = Format::Raw;
};
constexpr auto describe(Tag<FindTransferArgs>) {
  return record("FindTransferArgs", field("min_tx_id", &FindTransferArgs::min_tx_id),
                field("max_tx_id", &FindTransferArgs::max_tx_id),
                field("account", &FindTransferArgs::account),
                field("context_id", &FindTransferArgs::context_id),
                field("limit", &FindTransferArgs::limit),
                field("include_child_accounts", &FindTransferArgs::include_child_accounts),
                field("status", &FindTransferArgs::status),
                field("enhanced", &FindTransferArgs::enhanced),
                defaulted(field("format", &FindTransferArgs::format)));
}
constexpr auto command_line(Tag<FindTransferArgs>) {
  return command<FindTransferArgs>("transfers", "Find transfer(s)")
      .alias("t")
      .usage("        \x1b[1mqel find transfers\x1b[0m [OPTIONS] \x1b[1m--account\x1b[0m "
             "<ACCOUNT> \x1b[1m| --context-id\x1b[0m <CONTEXT_ID>\n                    ")
      .args(option(&FindTransferArgs::min_tx_id, "--min-tx-id")
                .short_name('m')
                .help("Set minimum tx id")
                .default_value("0"),
            option(&FindTransferArgs::max_tx_id, "--max-tx-id")
                .short_name('x')
                .help("Set maximum tx id"),
            option(&FindTransferArgs::account, "--account")
                .short_name('a')
                .help("Set account filter")
                .conflicts_with("--context-id")
                .required_unless("--context-id"),
            option(&FindTransferArgs::context_id, "--context-id")
                .short_name('c')
                .help("Set contextID filter")
                .conflicts_with("--account")
                .required_unless("--account"),
            option(&FindTransferArgs::limit, "--limit")
                .short_name('l')
                .help("Set limit")
                .default_value("20"),
            flag(&FindTransferArgs::include_child_accounts, "--include-child-accounts")
                .short_name('i')
                .help("Include child accounts in result"),
            option(&FindTransferArgs::status, "--status").help("Set status filter"),
            flag(&FindTransferArgs::enhanced, "--enhanced")
                .short_name('e')
                .help("Set enhanced result"),
            option(&FindTransferArgs::format, "--format")
                .short_name('f')
                .help("Set output format (one of 'json', 'yaml', 'raw')")
                .default_value("raw"));
}

// The transfer filter: the account when given, else the context id decoded from hex (the
// decoder's error), else "Missing account or context_id filter"; then range, limit, child
// accounts and state.
CliResult<TxnFilter<TransferFilter>> transfer_filter(const FindTransferArgs& args);

// Lists the transfers, expanded with their accounts when `enhanced`, in `format`.
CliResult<void> find(const FindTransferArgs& args, Context& context);

}  // namespace qel::cli::find

namespace qel::cli {

// The four lower-case words of `--status`.
template <>
struct CliValue<find::TransferState> {
  static constexpr CliWords<find::TransferState, 4> k_words{
      {{{"accepted", find::TransferState::Accepted},
        {"pending", find::TransferState::Pending},
        {"expired", find::TransferState::Expired},
        {"rejected", find::TransferState::Rejected}}}};
  static CliParsed<find::TransferState> parse(std::string_view text) { return k_words.parse(text); }
  static auto possible_values() { return k_words.possible_values(); }
};

}  // namespace qel::cli
