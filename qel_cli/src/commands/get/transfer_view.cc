/*
 * Builds and prints the JSON view of a plain transfer. It copies the transfer's fields, formats
 * the timestamp as RFC 3339 with nanoseconds, and turns each step's metadata items into one line
 * of text each.
 */
#include "qel_cli/src/commands/get/transfer_view.h"

#include <chrono>
#include <cstdio>

#include "qel_cli/src/collections/timestamps.h"
#include "sdk/src/format/pretty_print.h"
#include "sdk/src/types/as_metadata.h"

namespace qel::cli {

std::string format_metadata(const google::protobuf::Any& item) {
  // Token withdrawals and offline transfers have no text of their own in this view.
  return AsMetadata::describe_transfer_kind(item).value_or("Unknown");
}

std::string rfc3339_nanos(TimePoint time) {
  // The time is taken as whole nanoseconds since the epoch. Seconds and fraction are then split by
  // dividing by one billion.
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch());
  const auto nanos = static_cast<std::uint64_t>(since.count());
  // Sixteen bytes hold the dot, nine digits and the terminator. The remainder is always below one
  // billion, so it never needs more than nine digits.
  char fraction[16];
  std::snprintf(fraction, sizeof fraction, ".%09llu",
                static_cast<unsigned long long>(nanos % 1'000'000'000));
  // For example, 5'000'000'007 ns gives 5 seconds for format_utc_seconds and the fraction
  // ".000000007", followed by "Z".
  return collections::format_utc_seconds(nanos / 1'000'000'000, 'T') + fraction + "Z";
}

CustomTransferView custom_transfer_view(const Transfer& transfer,
                                        std::optional<std::string> tx_signer) {
  CustomTransferView view;
  view.tx_id = transfer.tx_id;
  view.context_id = transfer.context_id;
  view.timestamp = rfc3339_nanos(transfer.timestamp);
  for (const TransferStep& step : transfer.steps) {
    // Addresses and amount are copied; the metadata list starts empty and is filled below.
    CustomTransferStep out{step.from, step.to, step.amount, {}};
    // Each item yields one text in the step's order, so the list is as long as the step's
    // metadata.
    for (const auto& item : step.metadata) out.metadata.push_back(format_metadata(item));
    view.steps.push_back(std::move(out));
  }
  view.success = transfer.success;
  view.status = transfer.status;
  view.tx_signer = std::move(tx_signer);
  return view;
}

CliResult<void> print_custom_transfer_view(const CustomTransferView& view) {
  // The view ignores the command's format and is printed as JSON.
  if (auto printed = print(view, Format::Json); !printed) {
    return cli_fail(printed.error().message());
  }
  return {};
}

}  // namespace qel::cli
