#pragma once

// The directory service: ledgers and aliases kept in memory, and object addresses handed out
// under a base address. Its requests are plain records, never envelopes.

#include "tests/ledger/routes.h"

namespace qel::test_support::ledger {

// Page size of an alias search that asks for none.
inline constexpr int k_default_alias_page_size = 20;

// Adds the eight rpcs of qel.directory.DirectoryService.
void add_directory(Routes& routes);

}  // namespace qel::test_support::ledger
