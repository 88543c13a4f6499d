#pragma once

// Account ids the create tests share.

#include <cstdint>

#include "sdk/src/account/account_id.h"

namespace qel::cli::test_accounts {

// The leaf account `index` below root 1.
inline AccountId leaf(std::uint64_t index) { return *AccountId::from_indexes(1, {}, index); }

}  // namespace qel::cli::test_accounts
