#pragma once

// The JSON view that `get transfer` prints for a plain transfer in raw format: the transfer's
// fields, its steps with one line of text per metadata item, and the signer that the block
// explorer reported.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <google/protobuf/any.pb.h>

#include "qel_cli/src/cli_error.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/format/describe.h"
#include "sdk/src/types/hex_bytes.h"
#include "sdk/src/types/transfer.h"
#include "sdk/src/types/transfer_status.h"

namespace qel::cli {

struct CustomTransferStep {
  AccountId from;
  AccountId to;
  std::uint64_t amount = 0;
  std::vector<std::string> metadata;  // format_metadata of each item, in step order
};

struct CustomTransferView {
  std::uint64_t tx_id = 0;
  HexBytes context_id;
  std::string timestamp;  // RFC 3339 in UTC, nine fraction digits: "2023-11-14T22:13:20.123456000Z"
  std::vector<CustomTransferStep> steps;
  bool success = false;
  TransferStatus status = TransferStatus::Accepted;
  std::optional<std::string> tx_signer;  // left out of the JSON when unknown
};

constexpr auto describe(Tag<CustomTransferStep>) {
  return record("CustomTransferStep", field("from", &CustomTransferStep::from),
                field("to", &CustomTransferStep::to), field("amount", &CustomTransferStep::amount),
                field("metadata", &CustomTransferStep::metadata));
}
constexpr auto describe(Tag<CustomTransferView>) {
  return record("CustomTransferView", field("tx_id", &CustomTransferView::tx_id),
                field("context_id", &CustomTransferView::context_id),
                field("timestamp", &CustomTransferView::timestamp),
                field("steps", &CustomTransferView::steps),
                field("success", &CustomTransferView::success),
                field("status", &CustomTransferView::status),
                skip_if_empty(field("tx_signer", &CustomTransferView::tx_signer)));
}

// The text of one step-metadata item: the first of Memo, Fee, Withdraw, Deposit, Attachment,
// Contract, SelfTransfer and RebalanceTransfer whose exact type URL it has and whose bytes
// decode ("Memo: hi", "Fee", ...); "Unknown" for anything else. Never fails.
std::string format_metadata(const google::protobuf::Any& item);

// The view of `transfer` with the signer, if known.
CustomTransferView custom_transfer_view(const Transfer& transfer,
                                        std::optional<std::string> tx_signer);

// The time as "YYYY-MM-DDTHH:MM:SS.fffffffffZ" in UTC.
std::string rfc3339_nanos(TimePoint time);

// Prints the view on standard output as pretty JSON and a line end.
CliResult<void> print_custom_transfer_view(const CustomTransferView& view);

}  // namespace qel::cli
