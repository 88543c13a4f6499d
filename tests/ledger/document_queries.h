#pragma once

// The unary queries over stored documents: one document by id, or one page of a collection,
// filtered by one field and ordered by id, with the request for the next page when more follow.

#include <cstdint>

#include "tests/ledger/routes.h"

namespace qel::test_support::ledger {

// Documents per page when a request names no page or a limit of 0.
inline constexpr std::uint32_t k_default_page_size = 100;

// Adds GetAccountMetadata, ListAccountMetadata, GetAccountSet, ListAccountSets, GetRoleBinding,
// ListRoleBindings, GetRole, ListRoles, GetBank and ListBanks.
void add_document_queries(Routes& routes);

}  // namespace qel::test_support::ledger
