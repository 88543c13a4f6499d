#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "codecs/src/text_error.h"
#include "sdk/src/account/account_id_error.h"
#include "sdk/src/account/issuance_account_index_iter.h"
#include "sdk/src/account/leaf_account_index.h"
#include "sdk/src/format/describe.h"

namespace qel {

// One account of the issuance hierarchy, 128 bits whose layout spells out its place: root index
// (byte 0), up to three 24-bit level groups (marker bit 1, 23-bit index), for a leaf a 40-bit leaf
// group (top bit 0, 39-bit index), zero filler, and byte 15 = depth << 1 | leaf flag.
class AccountId {
 public:
  static constexpr std::size_t k_size = 16;
  static constexpr std::uint64_t k_max_root = 255;
  static constexpr std::uint64_t k_max_level = (std::uint64_t{1} << 23) - 1;
  static constexpr std::uint64_t k_max_leaf = (std::uint64_t{1} << 39) - 1;
  static constexpr unsigned k_max_depth = 3;

  // Root 0: the all-zero id.
  constexpr AccountId() = default;

  // Checks a byte form: length (InvalidLen), then byte 15 (InvalidDepth), then the marker and
  // filler bits (InvalidSpecialBits).
  static AccountIdResult<AccountId> try_from_be_slice(std::string_view bytes);
  // Parses operator text: every "-" dropped, then exactly 32 hex digits of either case
  // (InvalidLen otherwise), then the byte-form check.
  static AccountIdResult<AccountId> from_str(std::string_view text);
  // Builds an id from its indexes: IndexRange for an index beyond its range, InvalidDepth for a
  // fourth level that is itself in range.
  static AccountIdResult<AccountId> from_indexes(std::uint64_t root,
                                                 std::span<const std::uint64_t> levels,
                                                 std::optional<std::uint64_t> leaf);

  // The 16 big-endian bytes.
  std::array<std::uint8_t, k_size> to_be_bytes() const;
  // The 16 big-endian bytes as a wire `bytes` value.
  std::string to_bytes() const;
  // The text form: 32 lowercase hex digits.
  std::string to_string() const;
  // The chain form of diagnostics: "[1, 2; 3]".
  std::string debug_string() const;

  // Byte 0.
  std::uint8_t root_index() const { return static_cast<std::uint8_t>(hi_ >> 56); }
  // Byte 15 shifted right by one: 0 to 3.
  unsigned depth() const { return static_cast<unsigned>((lo_ & 0xff) >> 1); }
  // Bit 0 of byte 15.
  bool is_leaf() const { return (lo_ & 1) != 0; }
  // A root or an issuance account.
  bool is_issuance() const { return !is_leaf(); }
  // The level indexes, level 1 first.
  IssuanceAccountIndexIter issuance_indexes() const { return {hi_, lo_, depth()}; }
  // The 39 index bits of the leaf group; nothing for an issuance account.
  std::optional<LeafAccountIndex> leaf_index() const;
  // The account this one hangs below; nothing for a root.
  std::optional<AccountId> parent() const;
  // Whether `other` is an issuance account above this one.
  bool is_descendant_of(const AccountId& other) const;
  // Equal, or a descendant of `other`.
  bool is_eq_or_descendant_of(const AccountId& other) const;

  // Numeric order of the 128-bit values.
  friend auto operator<=>(const AccountId&, const AccountId&) = default;

  std::uint64_t high_bits() const { return hi_; }
  std::uint64_t low_bits() const { return lo_; }

 private:
  constexpr AccountId(std::uint64_t hi, std::uint64_t lo) : hi_(hi), lo_(lo) {}

  std::uint64_t hi_ = 0;  // bytes 0-7
  std::uint64_t lo_ = 0;  // bytes 8-15
};

// The reader of account ids in structured input files (YAML, JSON, RON, CSV): exactly 32 hex
// digits of either case, no dashes, then the byte-form check.
struct HexAccountId {
  // Names the value in a reader's type errors.
  static constexpr std::string_view k_expecting = "Hex-encoded byte buffer";
  // "Odd number of digits", "Invalid string length", "Invalid character 'z' at position 3",
  // or the AccountIdError text.
  static TextResult<AccountId> read(std::string_view text);
};

// An AccountId is written as its text form in every format and read through HexAccountId; the
// debug form shows the chain.
std::string account_id_text(const AccountId& id);
Status write_account_id_debug(const AccountId& id, ValueWriter& w);
constexpr auto describe(Tag<AccountId>) {
  return as_text<AccountId>(HexAccountId::k_expecting, &account_id_text, &HexAccountId::read,
                            &write_account_id_debug);
}

}  // namespace qel

template <>
struct std::hash<qel::AccountId> {
  std::size_t operator()(const qel::AccountId& id) const noexcept {
    return std::hash<std::uint64_t>{}(id.high_bits() * 0x9e3779b97f4a7c15ULL ^ id.low_bits());
  }
};
