#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <google/protobuf/any.pb.h>

#include "codecs/src/text_error.h"
#include "sdk/src/format/describe.h"

namespace qel {

// How a transfer step's metadata item reads in printed output: one line per item.
struct AsMetadata {
  // The description of the first known kind that the item's exact type URL names and whose
  // bytes decode ("Memo: hi", "Fee", ...); "Unknown" otherwise. Never fails.
  static std::string describe(const google::protobuf::Any& item);
  // The same for the kinds every transfer view knows (memo, fee, withdraw, deposit, attachment,
  // contract, self and rebalance transfers); empty for any other item.
  static std::optional<std::string> describe_transfer_kind(const google::protobuf::Any& item);
};

// A metadata item prints as its description. It is never read from text; the debug form shows
// the type URL and the bytes.
std::string metadata_text(const google::protobuf::Any& item);
TextResult<google::protobuf::Any> metadata_from_text(std::string_view text);
Status write_metadata_debug(const google::protobuf::Any& item, ValueWriter& w);
constexpr auto describe(Tag<google::protobuf::Any>) {
  return as_text<google::protobuf::Any>("a metadata item", &metadata_text, &metadata_from_text,
                                        &write_metadata_debug);
}

}  // namespace qel
