#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sdk/transaction/transaction.pb.h"

namespace qel::protos {

// The highest code number that the ledger names; every number above it reads as UNKNOWN.
inline constexpr std::uint32_t k_max_error_code = 47;

// The stored code as a named value: unassigned, negative and too large numbers give UNKNOWN.
sdk::transaction::TransactionError::Code code(const sdk::transaction::TransactionError& error);

// The fixed user text of a code number ("already exists" for 3); "unknown error" for any number
// the ledger does not name.
std::string_view fixed_text(std::int32_t code_number);

// The text the user reads: the message without white space at its ends, or the code's fixed
// text when nothing is left.
std::string user_message(const sdk::transaction::TransactionError& error);

}  // namespace qel::protos
