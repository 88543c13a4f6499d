/*
 * Converts account ids between their 128-bit layout and their byte, text and index forms, and
 * walks the hierarchy that the layout spells out. The value is stored as the hi_ and lo_ halves.
 * The helpers below join them into one unsigned 128-bit number, so a mask that crosses the two
 * halves, such as the third level group, takes a single shift.
 */
#include "sdk/src/account/account_id.h"

#include <string>

#include "codecs/src/hex.h"

namespace qel {
namespace {

__extension__ typedef unsigned __int128 U128;

U128 join(std::uint64_t hi, std::uint64_t lo) { return (static_cast<U128>(hi) << 64) | lo; }
std::uint64_t high(U128 v) { return static_cast<std::uint64_t>(v >> 64); }
std::uint64_t low(U128 v) { return static_cast<std::uint64_t>(v); }

// `count` one bits starting at bit `from` (bit 0 is the least significant bit of byte 15).
U128 ones(unsigned from, unsigned count) {
  if (count == 0) return 0;
  // A count of 128 takes all ones directly, because shifting a 128-bit value by 128 is undefined.
  const U128 run = count >= 128 ? ~U128{0} : (U128{1} << count) - 1;
  return run << from;
}

U128 bit(unsigned n) { return U128{1} << n; }

// The top `top_bits` bits of the value (8 + 24 x levels), the rest cleared.
U128 keep_top(U128 v, unsigned top_bits) { return v & ones(128 - top_bits, top_bits); }

}  // namespace

AccountIdResult<AccountId> AccountId::try_from_be_slice(std::string_view bytes) {
  if (bytes.size() != k_size) return tl::unexpected(AccountIdError::InvalidLen);
  const auto last = static_cast<unsigned char>(bytes[15]);
  if (last > 7) return tl::unexpected(AccountIdError::InvalidDepth);
  U128 v = 0;
  for (const char c : bytes) v = (v << 8) | static_cast<unsigned char>(c);
  const unsigned depth = last >> 1;
  const unsigned leaf = last & 1;
  // Filler is every bit between the used groups and byte 15. With byte 15 = 3 (depth 1, leaf), the
  // groups use 24 + 40 = 64 bits, which leaves 112 - 64 = 48 filler bits, bits 8 to 55.
  const U128 filler = ones(8, 112 - (24 * depth + 40 * leaf));
  U128 markers = 0;
  for (unsigned i = 1; i <= depth; ++i) markers |= bit(119 - 24 * (i - 1));
  const U128 leaf_marker = leaf ? bit(119 - 24 * depth) : U128{0};
  // One mask test checks three things: the filler must be zero, each level marker must be one, and
  // the leaf group's top bit must be zero.
  if ((v & (filler | markers | leaf_marker)) != markers) {
    return tl::unexpected(AccountIdError::InvalidSpecialBits);
  }
  return AccountId(high(v), low(v));
}

AccountIdResult<AccountId> AccountId::from_str(std::string_view text) {
  std::string digits;
  digits.reserve(text.size());
  for (const char c : text) {
    if (c != '-') digits.push_back(c);
  }
  if (digits.size() != 2 * k_size) return tl::unexpected(AccountIdError::InvalidLen);
  auto bytes = decode_hex(digits);
  // A bad hex character is also reported as InvalidLen.
  if (!bytes) return tl::unexpected(AccountIdError::InvalidLen);
  return try_from_be_slice(*bytes);
}

AccountIdResult<AccountId> AccountId::from_indexes(std::uint64_t root,
                                                   std::span<const std::uint64_t> levels,
                                                   std::optional<std::uint64_t> leaf) {
  if (root > k_max_root) return tl::unexpected(AccountIdError::IndexRange);
  U128 v = static_cast<U128>(root) << 120;
  unsigned depth = 0;
  for (const std::uint64_t level : levels) {
    if (level > k_max_level) return tl::unexpected(AccountIdError::IndexRange);
    if (depth == k_max_depth) return tl::unexpected(AccountIdError::InvalidDepth);
    const unsigned offset = 96 - 24 * depth;
    // Level i starts at bit 96 - 24(i - 1), and its marker is bit 23 of the group. Level 1
    // therefore starts at bit 96 with its marker at bit 119.
    v |= (static_cast<U128>(level) | bit(23)) << offset;
    ++depth;
  }
  unsigned flag = 0;
  if (leaf) {
    if (*leaf > k_max_leaf) return tl::unexpected(AccountIdError::IndexRange);
    // The leaf group starts just below the last level. Any leaf index up to 2^39 - 1 leaves the
    // group's top bit clear, as the byte-form check demands.
    v |= static_cast<U128>(*leaf) << (80 - 24 * depth);
    flag = 1;
  }
  v |= (depth << 1) | flag;
  return AccountId(high(v), low(v));
}

std::array<std::uint8_t, AccountId::k_size> AccountId::to_be_bytes() const {
  std::array<std::uint8_t, k_size> out{};
  for (std::size_t i = 0; i < 8; ++i) {
    out[i] = static_cast<std::uint8_t>(hi_ >> (56 - 8 * i));
    out[8 + i] = static_cast<std::uint8_t>(lo_ >> (56 - 8 * i));
  }
  return out;
}

std::string AccountId::to_bytes() const {
  const auto bytes = to_be_bytes();
  return std::string(bytes.begin(), bytes.end());
}

std::string AccountId::to_string() const { return encode_hex(to_bytes()); }

std::string AccountId::debug_string() const {
  std::string out = "[" + std::to_string(root_index());
  for (const std::uint64_t level : issuance_indexes()) out += ", " + std::to_string(level);
  if (const auto leaf = leaf_index()) out += "; " + leaf->to_string();
  out += "]";
  return out;
}

std::optional<LeafAccountIndex> AccountId::leaf_index() const {
  if (!is_leaf()) return std::nullopt;
  const U128 v = join(hi_, lo_);
  return LeafAccountIndex{low(v >> (80 - 24 * depth())) & k_max_leaf};
}

std::optional<AccountId> AccountId::parent() const {
  const unsigned d = depth();
  if (!is_leaf() && d == 0) return std::nullopt;
  const unsigned k = is_leaf() ? d : d - 1;
  // A leaf's parent is the issuance account at its own depth, and an issuance account's parent is
  // one level up. The parent keeps the root plus k groups and gets byte 15 = k << 1: a leaf at
  // depth 2 keeps 56 bits and gets byte 15 = 4.
  const U128 v = keep_top(join(hi_, lo_), 8 + 24 * k) | (k << 1);
  return AccountId(high(v), low(v));
}

bool AccountId::is_descendant_of(const AccountId& other) const {
  if (other.is_leaf()) return false;
  // Byte 15 orders ids by depth, then by leaf flag, so a descendant's byte 15 must be larger. A
  // leaf at depth 1 (3) lies below an issuance account at depth 1 (2), while an equal id fails
  // here.
  if ((other.lo_ & 0xff) >= (lo_ & 0xff)) return false;
  const unsigned top = 8 + 24 * other.depth();
  return keep_top(join(hi_, lo_), top) == keep_top(join(other.hi_, other.lo_), top);
}

bool AccountId::is_eq_or_descendant_of(const AccountId& other) const {
  return *this == other || is_descendant_of(other);
}

}  // namespace qel
