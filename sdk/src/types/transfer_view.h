#pragma once

#include <optional>
#include <string>
#include <variant>

#include "sdk/src/types/expanded_transfer.h"
#include "sdk/src/format/format.h"
#include "sdk/src/format/output_sink.h"
#include "sdk/src/format/pretty_print.h"
#include "sdk/src/types/transfer.h"
#include "sdk/src/format/value_writer.h"

namespace qel {

// One transfer as the get command shows it, plain or expanded, with the signer of its
// transaction when known. Printed as one map: the transfer's own fields in their order, then
// `tx_signer` only when present.
struct TransferView {
  std::variant<Transfer, ExpandedTransfer> transfer;
  std::optional<std::string> tx_signer;

  friend bool operator==(const TransferView&, const TransferView&) = default;
};

// Writes the view as one map. CSV refuses maps, so a view never prints as CSV.
Status write_transfer_view(ValueWriter& w, const TransferView& view);

// The print operation of a view, in place of the generic one for described records.
PrintResult print_to(ByteTarget& out, const TransferView& view, Format format);
PrintResult print(const TransferView& view, Format format);

}  // namespace qel
