#pragma once

// The block explorer's answer to a transaction query, read strictly: every member named below
// must be there once, with its JSON type; other members are ignored at every level; each record
// may also be written as an array holding exactly its one member's value.

#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace qel {

struct TxnAttributes {
  std::string signer_public_key;  // as the explorer writes it, not decoded
};

struct TxnData {
  TxnAttributes attributes;
};

struct TxnResponse {
  std::vector<TxnData> data;  // the matching transactions, in reply order
};

// The response in `body`, or why it does not decode ("missing field `data`", ...).
tl::expected<TxnResponse, std::string> decode_txn_response(std::string_view body);

}  // namespace qel
