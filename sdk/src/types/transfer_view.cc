/*
 * Writes a TransferView as one map whose entry count is fixed before any entry is written: the
 * inner record's described field count, plus one when a signer is present. The record's fields go
 * out as key/value pairs through write_entries, and tx_signer follows as text. print_to and print
 * pass this same writer to the shared document printers for a chosen target or standard output.
 */
#include "sdk/src/types/transfer_view.h"

#include <tuple>

namespace qel {
namespace {

// The inner record's fields become map entries, so nothing names which record it was.
template <class R>
Status write_entries(ValueWriter& w, const R& record) {
  Status status;
  // The fold over the described fields runs left to right and stops at the first failing map_key
  // or write_value, because `&&` short-circuits; `status` keeps that failure for the caller.
  std::apply(
      [&](const auto&... f) {
        (void)((status = w.map_key(f.name), status && (status = write_value(w, f.get(record)),
                                                      status)) &&
               ...);
      },
      description_of<R>.fields);
  return status;
}

template <class R>
constexpr std::size_t field_count() {
  return std::tuple_size_v<decltype(description_of<R>.fields)>;
}

}  // namespace

Status write_transfer_view(ValueWriter& w, const TransferView& view) {
  // Index 0 is Transfer and any other index is ExpandedTransfer. The count must equal the entries
  // actually written, since begin_map is told the size up front. For example, a Transfer with five
  // described fields and a signer opens a map of six.
  const std::size_t inner = view.transfer.index() == 0 ? field_count<Transfer>()
                                                        : field_count<ExpandedTransfer>();
  QEL_TRY(w.begin_map(inner + (view.tx_signer ? 1 : 0)));
  QEL_TRY(std::visit([&](const auto& record) { return write_entries(w, record); },
                     view.transfer));
  if (view.tx_signer) {
    QEL_TRY(w.map_key("tx_signer"));
    QEL_TRY(w.text(*view.tx_signer));
  }
  return w.end_map();
}

PrintResult print_to(ByteTarget& out, const TransferView& view, Format format) {
  return print_document(format, out, [&](ValueWriter& w) { return write_transfer_view(w, view); });
}

PrintResult print(const TransferView& view, Format format) {
  return print_document_to_stdout(format,
                                  [&](ValueWriter& w) { return write_transfer_view(w, view); });
}

}  // namespace qel
