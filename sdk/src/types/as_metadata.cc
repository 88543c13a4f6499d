/*
 * Renders metadata items, which are protobuf Any values, as one line of text. describe first tries
 * the kinds every transfer view knows, then two more kinds, and falls back to "Unknown". The
 * printed form is that description, reading from text is refused, and the debug form writes the
 * type URL and raw bytes as a two-field record.
 */
#include "sdk/src/types/as_metadata.h"

#include "protos/src/metadata.h"
#include "sdk/src/types/hex_bytes.h"
#include "sdk/src/format/value_writer.h"

namespace qel {

std::optional<std::string> AsMetadata::describe_transfer_kind(const google::protobuf::Any& item) {
  namespace m = sdk::metadata;
  // Checks run in a fixed order and the first kind that matches wins, so a new kind added here
  // takes priority over every kind below it.
  if (auto memo = protos::protobuf<m::Memo>(item)) return "Memo: " + memo->plaintext();
  if (protos::protobuf<m::Fee>(item)) return "Fee";
  if (auto withdraw = protos::protobuf<m::Withdraw>(item)) {
    return "Withdraw " + withdraw->bank_account_id();
  }
  if (auto deposit = protos::protobuf<m::Deposit>(item)) {
    return "Deposit " + deposit->bank_account_id();
  }
  if (auto attachment = protos::protobuf<m::Attachment>(item)) {
    return "Attachment: " + attachment->object_id();
  }
  if (auto contract = protos::protobuf<m::Contract>(item)) {
    // The misspelling is the text operators and their scripts know.
    return "Contract with " + std::to_string(contract->endorsements_size()) + " endorsments";
  }
  if (auto self = protos::protobuf<m::SelfTransfer>(item)) {
    return "Self transfer from " + self->from_account_name() + " to " + self->to_account_name();
  }
  // Any item not matched above, including one of a known type whose bytes do not decode, yields
  // empty, letting describe try further kinds.
  if (protos::protobuf<m::RebalanceTransfer>(item)) return "Rebalance transfer";
  return std::nullopt;
}

std::string AsMetadata::describe(const google::protobuf::Any& item) {
  namespace m = sdk::metadata;
  if (auto known = describe_transfer_kind(item)) return *known;
  if (protos::protobuf<m::TokenWithdraw>(item)) return "Tokenization";
  if (auto offline = protos::protobuf<m::OfflineTransfer>(item)) {
    // The input field is numeric and is printed in decimal with std::to_string.
    return "Offline payment from " + std::to_string(offline->input());
  }
  return "Unknown";
}

std::string metadata_text(const google::protobuf::Any& item) { return AsMetadata::describe(item); }

TextResult<google::protobuf::Any> metadata_from_text(std::string_view) {
  // Every text given is rejected, so metadata items cannot be parsed back from printed output.
  return text_error("metadata items cannot be read from text");
}

Status write_metadata_debug(const google::protobuf::Any& item, ValueWriter& w) {
  // The declared count of 2 must match the two fields written below.
  QEL_TRY(w.begin_record("Any", 2));
  QEL_TRY(w.field("type_url"));
  QEL_TRY(w.text(item.type_url()));
  QEL_TRY(w.field("value"));
  QEL_TRY(write_byte_list(w, item.value()));
  return w.end_record();
}

}  // namespace qel
