/*
 * Builds and reads 16-byte account ids. Byte 0 is the root index. Each issuance level adds a
 * 3-byte group whose first byte carries bit 0x80, and a leaf adds 5 bytes with that bit clear.
 * Byte 15 is depth times two plus the leaf flag. Children copy the parent and write the next
 * group, and parents copy the prefix and zero the rest, so the descendant check comes down to a
 * prefix compare.
 */
#include "tests/ledger/account_ids.h"

#include <array>

namespace qel::test_support::ledger {
namespace {

constexpr std::size_t k_id_size = 16;

std::uint8_t byte_at(std::string_view id, std::size_t index) {
  return static_cast<std::uint8_t>(id[index]);
}

// Byte offset of the group that follows `depth` levels.
std::size_t group_offset(int depth) { return 1 + 3 * static_cast<std::size_t>(depth); }

// Level 1 lands at byte 1 and level 3 at byte 7. Index 0x012345 becomes 0x81 0x23 0x45, and index
// bits above 22 are dropped.
void put_level(std::string& id, int level, std::uint32_t index) {
  const std::size_t at = group_offset(level - 1);
  id[at] = static_cast<char>(0x80 | ((index >> 16) & 0x7F));
  id[at + 1] = static_cast<char>((index >> 8) & 0xFF);
  id[at + 2] = static_cast<char>(index & 0xFF);
}

}  // namespace

bool is_valid_account_id(std::string_view id) {
  if (id.size() != k_id_size) return false;
  const std::uint8_t last = byte_at(id, 15);
  if (last > 7) return false;
  const int depth = last >> 1;
  const bool leaf = (last & 1) != 0;
  for (int level = 1; level <= depth; ++level) {
    if ((byte_at(id, group_offset(level - 1)) & 0x80) == 0) return false;
  }
  // Every byte from here to 14 must be zero. A depth-2 leaf (last byte 5) has its leaf in bytes 7
  // to 11 and zeros in 12 to 14.
  std::size_t used = group_offset(depth);
  if (leaf) {
    if ((byte_at(id, used) & 0x80) != 0) return false;
    used += 5;
  }
  for (std::size_t i = used; i < 15; ++i) {
    if (byte_at(id, i) != 0) return false;
  }
  return true;
}

int account_depth(std::string_view id) { return byte_at(id, 15) >> 1; }

bool is_leaf_account(std::string_view id) { return (byte_at(id, 15) & 1) != 0; }

std::string root_account_id(std::uint32_t index) {
  std::string id(k_id_size, '\0');
  id[0] = static_cast<char>(index & 0xFF);
  return id;
}

std::optional<std::string> issuance_child_id(std::string_view parent, std::uint32_t index) {
  const int depth = account_depth(parent);
  if (depth >= k_max_depth) return std::nullopt;
  std::string id(parent);
  put_level(id, depth + 1, index);
  id[15] = static_cast<char>((depth + 1) << 1);
  return id;
}

std::string leaf_child_id(std::string_view parent, std::uint64_t index) {
  const int depth = account_depth(parent);
  std::string id(parent);
  const std::size_t at = group_offset(depth);
  for (std::size_t i = 0; i < 5; ++i) {
    id[at + i] = static_cast<char>((index >> (8 * (4 - i))) & 0xFF);
  }
  // The leaf keeps the low 39 bits of the index; the cleared top bit is what tells a leaf group
  // from a level group.
  id[at] = static_cast<char>(id[at] & 0x7F);
  id[15] = static_cast<char>((depth << 1) | 1);
  return id;
}

std::optional<std::string> parent_account_id(std::string_view id) {
  const int depth = account_depth(id);
  const bool leaf = is_leaf_account(id);
  if (depth == 0 && !leaf) return std::nullopt;
  // A leaf drops only its leaf bytes, while an issuance account drops its deepest level.
  const int kept = leaf ? depth : depth - 1;
  std::string parent(k_id_size, '\0');
  for (std::size_t i = 0; i < group_offset(kept); ++i) parent[i] = id[i];
  parent[15] = static_cast<char>(kept << 1);
  return parent;
}

bool is_eq_or_descendant(std::string_view id, std::string_view ancestor) {
  if (id == ancestor) return true;
  if (!is_valid_account_id(id) || !is_valid_account_id(ancestor)) return false;
  // The ancestor's byte 15 is twice its depth, so it must be below the id's. A depth-1 account (2)
  // accepts its own leaf (3) and deeper ids, but not a sibling at its own depth.
  if (is_leaf_account(ancestor) || byte_at(ancestor, 15) >= byte_at(id, 15)) return false;
  return id.substr(0, group_offset(account_depth(ancestor))) ==
         ancestor.substr(0, group_offset(account_depth(ancestor)));
}

}  // namespace qel::test_support::ledger
