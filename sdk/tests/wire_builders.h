#pragma once

// Small builders of wire records for the conversion and golden tests.

#include <cstdint>
#include <string>
#include <string_view>

#include "codecs/src/hex.h"
#include "sdk/api.pb.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/error/qel_error.h"
#include "sdk/transaction/transaction.pb.h"

namespace qel::test_support {

// The bytes of hex text (test input is always valid hex).
inline std::string unhex(std::string_view hex) { return decode_hex(hex).value(); }

// The error of every conversion that refuses a malformed wire record.
inline QelError invalid() { return QelError::invalid_transaction(); }

// The account id of valid id bytes.
inline AccountId account(const std::string& bytes) { return AccountId::try_from_be_slice(bytes).value(); }

// Valid account ids used across the tests.
inline const std::string k_root1 = unhex("01000000000000000000000000000000");
inline const std::string k_level = unhex("01800002000000000000000000000002");
inline const std::string k_leaf = unhex("01800002000000000300000000000003");
inline const std::string k_leaf_b = unhex("01000000000500000000000000000001");
// Not account ids: fifteen bytes, a depth byte of 9, a missing level marker.
inline const std::string k_short = unhex("018000020000000003000000000000");
inline const std::string k_deep = unhex("00000000000000000000000000000009");
inline const std::string k_unmarked = unhex("00000000000000000000000000000002");

inline sdk::transaction::TransferStep wire_step(const std::string& from, const std::string& to,
                                                std::uint64_t amount) {
  sdk::transaction::TransferStep step;
  step.set_from_account_id(from);
  step.set_to_account_id(to);
  step.set_amount(amount);
  return step;
}

// A committed transaction with a response (tx id, timestamp) and a request (context id); the
// caller fills the data kind.
inline sdk::FinalizedTransaction committed(std::uint64_t tx_id, std::uint64_t micros,
                                           std::string context_id = "") {
  sdk::FinalizedTransaction wire;
  wire.mutable_response()->set_tx_id(tx_id);
  wire.mutable_response()->set_timestamp(micros);
  wire.mutable_request()->set_context_id(std::move(context_id));
  return wire;
}

}  // namespace qel::test_support
