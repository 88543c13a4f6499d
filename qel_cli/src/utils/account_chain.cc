/*
 * Parses and prints account chain notation: the brackets are stripped, the chain is split on
 * commas and the leaf is split off at the first semicolon, each number is read as an unsigned
 * 64-bit value, and range and depth rules are left to AccountId::from_indexes.
 */
#include "qel_cli/src/utils/account_chain.h"

#include <limits>
#include <optional>
#include <vector>

#include "qel_cli/src/output.h"
#include "qel_cli/src/utils/parse_integer.h"
#include "sdk/src/text/unicode_space.h"

namespace qel::cli {
namespace {

constexpr std::uint64_t k_u64_max = std::numeric_limits<std::uint64_t>::max();

CliError account_id_error(AccountIdError error) {
  return CliError::message(std::string(to_string(error)));
}

}  // namespace

CliResult<AccountId> account_id_from_str(std::string_view raw) {
  const std::string_view text = trim_unicode_space(raw);
  // The checks run after trimming, so " [1] " is accepted while "1" or "[1" fails here.
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') {
    return cli_fail(
        "invalid account chain format: expected '[<issuance_chain>;<leaf_id>]', e.g. "
        "'[1,2;3]', got '" +
        std::string(text) + "'");
  }
  std::string_view inner = text.substr(1, text.size() - 2);
  const std::size_t semicolon = inner.find(';');
  // With no semicolon, substr(0, npos) takes the whole inner text as the chain.
  std::string_view chain = inner.substr(0, semicolon);
  std::optional<std::string_view> leaf_text;
  if (semicolon != std::string_view::npos) {
    // Only the first two pieces are read: anything after a second ";" is ignored.
    std::string_view rest = inner.substr(semicolon + 1);
    leaf_text = rest.substr(0, rest.find(';'));
  }

  std::vector<std::uint64_t> numbers;
  // The body runs at least once, so numbers holds a value before front() is read; "[1,2;3]" gives
  // numbers {1, 2} and leaf text "3".
  for (;;) {
    const std::size_t comma = chain.find(',');
    auto number = parse_unsigned(trim_unicode_space(chain.substr(0, comma)), k_u64_max);
    if (!number) return cli_fail(number.error());
    numbers.push_back(*number);
    if (comma == std::string_view::npos) break;
    chain.remove_prefix(comma + 1);
  }
  // The levels are the numbers after the root: for {1, 2}, root 1 and levels {2}.
  const std::span<const std::uint64_t> levels(numbers.data() + 1, numbers.size() - 1);
  // The chain is checked before the leaf is read.
  auto issuance = AccountId::from_indexes(numbers.front(), levels, std::nullopt);
  if (!issuance) return tl::unexpected(account_id_error(issuance.error()));
  // Without a semicolon the id of the issuance chain itself is the result.
  if (!leaf_text) return *issuance;
  auto leaf = parse_unsigned(trim_unicode_space(*leaf_text), k_u64_max);
  if (!leaf) return cli_fail(leaf.error());
  auto id = AccountId::from_indexes(numbers.front(), levels, *leaf);
  if (!id) return tl::unexpected(account_id_error(id.error()));
  return *id;
}

CliResult<void> pprint_account_id(const AccountId& id) { return print_line(id.debug_string()); }

}  // namespace qel::cli
