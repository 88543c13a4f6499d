#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protos/src/codec.h"
#include "sdk/metadata.pb.h"
#include "sdk/src/format/describe.h"
#include "sdk/src/types/hex_bytes.h"

namespace qel {

// One transfer step of a contract, flattened with its transfer's ledger and nonce.
struct TransferInfo {
  std::string ledger_id;
  HexBytes from_account_id;  // as on the wire, not checked as an account id
  HexBytes to_account_id;
  std::uint64_t amount = 0;
  std::uint64_t nonce = 0;

  friend bool operator==(const TransferInfo&, const TransferInfo&) = default;
};

// The identity and the moves of a wire contract.
struct FinalizedContractExt {
  // SHA-256 of the `transactions` bytes exactly as stored (32 bytes); endorsements take no
  // part. Never fails.
  static std::string id(const sdk::metadata::Contract& contract);
  // One entry per step, transfer by transfer, step by step; transfers without a body add
  // nothing. Fails only when `transactions` does not decode.
  static protos::Result<std::vector<TransferInfo>, protos::DecodeError> transfer_info(
      const sdk::metadata::Contract& contract);
};

constexpr auto describe(Tag<TransferInfo>) {
  return record("TransferInfo", field("ledger_id", &TransferInfo::ledger_id),
                field("from_account_id", &TransferInfo::from_account_id),
                field("to_account_id", &TransferInfo::to_account_id),
                field("amount", &TransferInfo::amount), field("nonce", &TransferInfo::nonce));
}

}  // namespace qel
