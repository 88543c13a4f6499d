/*
 * Implements `get transfer` by combining two sources. It first asks the block explorer for the
 * transaction's signer, through a client built on the image store's HTTP client. It then asks the
 * ledger for the transfer, in enhanced or plain form. The explorer query runs before the ledger
 * call, and its failure never stops the command. A plain transfer in raw format is printed through
 * the custom JSON view; every other case prints a TransferView in the requested format.
 */
#include "qel_cli/src/commands/get/get_transfer.h"

#include <optional>
#include <string>

#include "qel_cli/src/commands/get/transfer_view.h"
#include "qel_cli/src/context/context.h"
#include "qel_cli/src/output.h"
#include "sdk/src/http/block_explorer_client.h"
#include "sdk/src/qel_core_client.h"
#include "sdk/src/types/transfer_view.h"

namespace qel::cli {
namespace {

// The signer the block explorer reports for the transaction; nothing when it knows none or
// cannot be asked, the latter with a notice on standard error.
std::optional<std::string> explorer_signer(const ImageClient& images, std::uint64_t id) {
  // The explorer client shares the image client's address and HTTP settings. The transaction id is
  // sent as its decimal text.
  auto answer = BlockExplorerClient(images).get_transaction_v2(std::to_string(id));
  if (!answer) {
    // The error is reported but not returned, so the transfer is still printed, only without a
    // signer.
    write_stderr("Failed to get transaction from block explorer: " + answer.error().get_message() +
                 "\n");
    return std::nullopt;
  }
  // An answer with no entries means no known signer. When there are several entries, only the
  // first entry's signer is used.
  if (answer->data.empty()) return std::nullopt;
  return std::move(answer->data.front().attributes.signer_public_key);
}

}  // namespace

// Both `get image` and `get transfer` build their HTTP client here.
CliResult<ImageClient> image_client(const Context& context) { return context.image_client(); }

CliResult<void> get_transfer(const GetTransfer& cmd, Context& context) {
  auto images = image_client(context);
  if (!images) return tl::unexpected(std::move(images.error()));
  // The explorer is asked even when the ledger call that follows fails, so its notice can come
  // before a ledger error.
  std::optional<std::string> signer = explorer_signer(*images, cmd.id);

  // An enhanced transfer always prints as a TransferView, in raw format too.
  if (cmd.enhanced) {
    auto transfer = context.ledger_client().get_enhanced_transfer(cmd.id);
    if (!transfer) return tl::unexpected(CliError(std::move(transfer.error())));
    TransferView view{std::move(*transfer), std::move(signer)};
    if (auto printed = print(view, cmd.format); !printed) {
      return cli_fail(printed.error().message());
    }
    return {};
  }
  auto transfer = context.ledger_client().get_transfer(cmd.id);
  if (!transfer) return tl::unexpected(CliError(std::move(transfer.error())));
  // Only a plain transfer in raw format takes the custom view, and that view is always printed as
  // JSON.
  if (cmd.format == Format::Raw) {
    return print_custom_transfer_view(custom_transfer_view(*transfer, std::move(signer)));
  }
  TransferView view{std::move(*transfer), std::move(signer)};
  if (auto printed = print(view, cmd.format); !printed) return cli_fail(printed.error().message());
  return {};
}

}  // namespace qel::cli
