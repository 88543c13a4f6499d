#pragma once

// The ledger's side of the account-id layout: 16 big-endian bytes naming a root, up to three
// issuance levels and an optional leaf, with the depth and leaf flag in the last byte. The
// ledger hands out new ids in this layout and reads places in the hierarchy from them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel::test_support::ledger {

inline constexpr std::uint32_t k_max_root_index = 255;
inline constexpr std::uint32_t k_max_level_index = (1u << 23) - 1;
inline constexpr std::uint64_t k_max_leaf_index = (std::uint64_t{1} << 39) - 1;
inline constexpr int k_max_depth = 3;

// True when `id` is 16 bytes whose depth byte and marker bits follow the layout.
bool is_valid_account_id(std::string_view id);

// Depth 0 to 3 of a valid id.
int account_depth(std::string_view id);

// True when a valid id names a leaf account.
bool is_leaf_account(std::string_view id);

// The id of root `index`.
std::string root_account_id(std::uint32_t index);

// The issuance account `index` one level below issuance account `parent`; none below depth 3.
std::optional<std::string> issuance_child_id(std::string_view parent, std::uint32_t index);

// The leaf account `index` below issuance account `parent`.
std::string leaf_child_id(std::string_view parent, std::uint64_t index);

// The parent of a valid id; none for a root.
std::optional<std::string> parent_account_id(std::string_view id);

// True when `id` equals `ancestor` or lies below it in the hierarchy.
bool is_eq_or_descendant(std::string_view id, std::string_view ancestor);

}  // namespace qel::test_support::ledger
