// Account ids from operator text (hex and chain notation), structured files and wire bytes:
// every reader either refuses or yields an id whose text, bytes and chain of indexes all
// describe the same account.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "qel_cli/src/utils/account_chain.h"
#include "sdk/src/account/account_id.h"

namespace {

using qel::AccountId;
using qel::fuzz::check;

// The text, byte and index forms of an id agree, and its parents lead up to its root.
void check_forms(const AccountId& id) {
  check(AccountId::from_str(id.to_string()) == id, "text form reads back");
  check(AccountId::try_from_be_slice(id.to_bytes()) == id, "byte form reads back");
  check(qel::HexAccountId::read(id.to_string()) == id, "file form reads back");

  std::vector<std::uint64_t> levels(id.issuance_indexes().begin(), id.issuance_indexes().end());
  check(levels.size() == id.depth(), "one level index per level");
  std::optional<std::uint64_t> leaf;
  if (auto index = id.leaf_index()) leaf = index->value;
  check(AccountId::from_indexes(id.root_index(), levels, leaf) == id, "index form rebuilds");
  check(qel::cli::account_id_from_str(id.debug_string()) == id, "chain form reads back");

  AccountId child = id;
  for (unsigned steps = 0; auto parent = child.parent(); ++steps) {
    check(steps <= AccountId::k_max_depth, "parents end at the root");
    check(parent->is_issuance(), "a parent is an issuance account");
    check(id.is_descendant_of(*parent), "an id descends from each of its parents");
    check(parent->root_index() == id.root_index(), "parents share the root");
    child = *parent;
  }
  check(child.depth() == 0 && child.is_issuance(), "the last parent is a root");
}

// Indexes from the input: 8-byte numbers (root, levels..., leaf), the leaf present when the
// count of numbers is even. Out-of-range numbers and a fourth level must be refused.
void check_indexes(std::string_view input) {
  std::vector<std::uint64_t> numbers;
  for (std::size_t at = 0; at + 8 <= input.size() && numbers.size() < 6; at += 8) {
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < 8; ++i) n = n << 8 | static_cast<unsigned char>(input[at + i]);
    numbers.push_back(n);
  }
  if (numbers.empty()) return;
  std::optional<std::uint64_t> leaf;
  if (numbers.size() % 2 == 0) {
    leaf = numbers.back();
    numbers.pop_back();
  }
  const std::span<const std::uint64_t> levels(numbers.begin() + 1, numbers.end());
  auto id = AccountId::from_indexes(numbers.front(), levels, leaf);
  const bool in_range = numbers.front() <= AccountId::k_max_root &&
                        levels.size() <= AccountId::k_max_depth &&
                        (!leaf || *leaf <= AccountId::k_max_leaf);
  bool levels_in_range = true;
  for (auto level : levels) levels_in_range = levels_in_range && level <= AccountId::k_max_level;
  check(id.has_value() == (in_range && levels_in_range), "index ranges are checked");
  if (id) check_forms(*id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = qel::fuzz::as_text(data, size);
  if (auto id = AccountId::from_str(input)) check_forms(*id);
  if (auto id = AccountId::try_from_be_slice(input)) check_forms(*id);
  if (auto id = qel::HexAccountId::read(input)) check_forms(*id);
  if (auto id = qel::cli::account_id_from_str(input)) check_forms(*id);
  check_indexes(input);
  return 0;
}
