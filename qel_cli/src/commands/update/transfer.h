#pragma once

// `update transfer`: accept or reject a pending transfer.
//
//   qel update transfer -i 42 --state accept

#include <cstdint>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/cli_value.h"
#include "qel_cli/src/commands/command_line.h"
#include "sdk/src/format/describe.h"

namespace qel::cli {

class CreateRun;

enum class TransferState { Accept, Reject };
constexpr auto describe(Tag<TransferState>) {
  return choice("TransferState", unit("Accept", TransferState::Accept),
                unit("Reject", TransferState::Reject));
}
// Only the lower-case words on the command line; batch records write "Accept" and "Reject".
template <>
struct CliValue<TransferState> {
  static constexpr CliWords<TransferState, 2> k_words{
      {{{"accept", TransferState::Accept}, {"reject", TransferState::Reject}}}};
  static CliParsed<TransferState> parse(std::string_view text) { return k_words.parse(text); }
  static auto possible_values() { return k_words.possible_values(); }
};

struct UpdateTransferArgs {
  std::uint64_t id = 0;  // the pending transfer's transaction id
  TransferState state = TransferState::Accept;
};
constexpr auto describe(Tag<UpdateTransferArgs>) {
  return record("UpdateTransferArgs", field("id", &UpdateTransferArgs::id),
                field("state", &UpdateTransferArgs::state));
}
constexpr auto command_line(Tag<UpdateTransferArgs>) {
  using A = UpdateTransferArgs;
  return command<A>("transfer", "Update transfer status")
      .alias("t")
      .args(option(&A::id, "--id").short_name('i').value_name("ID").help("Transfer id"),
            option(&A::state, "--state").help("New state"));
}

// Sends the commit and prints "Transfer {id} has been rejected", "... has been accepted", or,
// for an accepting commit that did not finalize it, that the transfer is still pending.
CliResult<void> update_transfer(const UpdateTransferArgs& args, CreateRun& run);

}  // namespace qel::cli
