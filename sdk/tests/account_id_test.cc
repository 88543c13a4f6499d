// Account ids: the layout checks, the three text forms and the relations read from the layout.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/src/hex.h"
#include "sdk/src/account/account_id.h"

namespace qel {
namespace {

// A failed parse is reported against the given hex, but a default id is still returned, so the
// calling test keeps running and fails on its own comparisons.
AccountId id(std::string_view hex) {
  auto parsed = AccountId::from_str(hex);
  EXPECT_TRUE(parsed.has_value()) << hex;
  return parsed.value_or(AccountId());
}

// Turns a hex fixture into the raw bytes that try_from_be_slice takes.
std::string bytes_of(std::string_view hex) { return decode_hex(hex).value(); }

// Each valid id is checked in all of its forms. The lowercase hex and the raw bytes must
// round-trip. The chain form lists the root, then the issuance levels after commas, then a
// semicolon before the leaf index. Depth counts the levels after the root: "[7, 1, 2, 3]" has
// depth 3.
TEST(AccountIdTest, ValidIdsPrintTheirHexAndChainForms) {
  struct Case {
    std::string_view hex, chain;
    unsigned depth;
    bool leaf;
  };
  constexpr Case k_cases[] = {
      {"00000000000000000000000000000000", "[0]", 0, false},
      {"00000000000000000000000000000001", "[0; 0]", 0, true},
      {"01800002000000000000000000000002", "[1, 2]", 1, false},
      {"01800002000000000300000000000003", "[1, 2; 3]", 1, true},
      {"01000000000500000000000000000001", "[1; 5]", 0, true},
      {"07800001800002800003000000000006", "[7, 1, 2, 3]", 3, false},
      {"ffffffffffffffffffff7fffffffff07",
       "[255, 8388607, 8388607, 8388607; 549755813887]", 3, true},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.hex);
    auto parsed = AccountId::try_from_be_slice(bytes_of(c.hex));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->to_string(), c.hex);
    EXPECT_EQ(parsed->debug_string(), c.chain);
    EXPECT_EQ(parsed->depth(), c.depth);
    EXPECT_EQ(parsed->is_leaf(), c.leaf);
    // Every case is exactly one of leaf or issuance, never both or neither.
    EXPECT_EQ(parsed->is_issuance(), !c.leaf);
    EXPECT_EQ(parsed->to_bytes(), bytes_of(c.hex));
    // Parsing the printed text must give back an equal id.
    EXPECT_EQ(AccountId::from_str(parsed->to_string()), parsed);
  }
}

// The cases pin the order of the checks. A 15-byte input with a bad depth byte still reports
// InvalidLen, so length is checked first. A depth error with stray bits reports InvalidDepth, so
// depth is checked before the special bits.
TEST(AccountIdTest, ByteFormChecksLengthThenDepthThenSpecialBits) {
  struct Case {
    std::string_view name;
    std::string bytes;
    AccountIdError want;
  };
  const Case k_cases[] = {
      {"empty", "", AccountIdError::InvalidLen},
      {"15 bytes, bad depth byte", bytes_of("000000000000000000000000000009"),
       AccountIdError::InvalidLen},
      {"17 bytes", bytes_of("0000000000000000000000000000000000"), AccountIdError::InvalidLen},
      {"depth byte 8", bytes_of("00000000000000000000000000000008"), AccountIdError::InvalidDepth},
      {"depth byte 9 with stray bits", bytes_of("ff0000000000000000000000000fff09"),
       AccountIdError::InvalidDepth},
      {"level marker missing", bytes_of("00000000000000000000000000000002"),
       AccountIdError::InvalidSpecialBits},
      {"leaf marker set", bytes_of("01800002800000000000000000000003"),
       AccountIdError::InvalidSpecialBits},
      {"filler bit set", bytes_of("00000000000000000000000000000100"),
       AccountIdError::InvalidSpecialBits},
      {"filler bit after a leaf", bytes_of("01000000000510000000000000000001"),
       AccountIdError::InvalidSpecialBits},
      {"second level marker missing", bytes_of("01800001000002000000000000000004"),
       AccountIdError::InvalidSpecialBits},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AccountId::try_from_be_slice(c.bytes), tl::unexpected(c.want));
  }
}

// from_str drops dashes anywhere, even leading or trailing ones. It accepts either case and prints
// lowercase. Every malformed text reports InvalidLen rather than an error of its own: 33 digits, a
// non-hex 'g', empty text, a leading space.
TEST(AccountIdTest, OperatorTextDropsDashesAndTakesEitherCase) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> want;  // nothing: InvalidLen
  };
  constexpr Case k_cases[] = {
      {"01-800002-0000000003-000000000000-03", "01800002000000000300000000000003"},
      {"FFFFFFFFFFFFFFFFFFFF7FFFFFFFFF07", "ffffffffffffffffffff7fffffffff07"},
      {"-0000000000000000000000000000000-1-", "00000000000000000000000000000001"},
      {"000000000000000000000000000000001", std::nullopt},
      {"0000000000000000000000000000000g", std::nullopt},
      {"", std::nullopt},
      {" 00000000000000000000000000000000", std::nullopt},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.text);
    auto parsed = AccountId::from_str(c.text);
    if (c.want) {
      ASSERT_TRUE(parsed.has_value());
      EXPECT_EQ(parsed->to_string(), *c.want);
    } else {
      EXPECT_EQ(parsed, tl::unexpected(AccountIdError::InvalidLen));
    }
  }
  // Once the text is read, layout errors come out just as they do from the byte form.
  EXPECT_EQ(AccountId::from_str("01800002800000000000000000000003"),
            tl::unexpected(AccountIdError::InvalidSpecialBits));
  EXPECT_EQ(AccountId::from_str("00000000000000000000000000000008"),
            tl::unexpected(AccountIdError::InvalidDepth));
}

// HexAccountId::read rejects dashes, which shows up as a length error. Malformed hex yields the
// decoder's messages, counting positions from zero: the 'z' in "018z" is at position 3. Layout
// errors carry the AccountIdError texts checked at the end of this file.
TEST(AccountIdTest, FileReaderIsStrictHex) {
  struct Case {
    std::string_view text;
    std::string_view want;  // the id's text, or the error message
  };
  constexpr Case k_cases[] = {
      {"01800002000000000300000000000003", "01800002000000000300000000000003"},
      {"FFFFFFFFFFFFFFFFFFFF7FFFFFFFFF07", "ffffffffffffffffffff7fffffffff07"},
      {"0180000200000000030000000000003", "Odd number of digits"},
      {"01-800002-0000000003-000000000000-03", "Invalid string length"},
      {"", "Invalid string length"},
      {"018z0002000000000300000000000003", "Invalid character 'z' at position 3"},
      {"01800002800000000000000000000003",
       "raw account ID value has invalid special bit values"},
      {"00000000000000000000000000000008", "maximum account ID depth exceeded"},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.text);
    auto read = HexAccountId::read(c.text);
    // One comparison covers both outcomes: the id's text on success, or the error message on
    // failure.
    EXPECT_EQ(read ? read->to_string() : read.error().message, c.want);
  }
}

// The table shows the accepted bounds. The root takes up to 255, each level up to 8388607 (2^23−1)
// and the leaf up to 549755813887 (2^39−1); 2^39 is rejected.
TEST(AccountIdTest, IndexesBuildIdsWithinTheirRanges) {
  struct Case {
    std::string_view name;
    std::uint64_t root;
    std::vector<std::uint64_t> levels;
    std::optional<std::uint64_t> leaf;
    std::string_view want;  // hex, or the error text
  };
  const Case k_cases[] = {
      {"root", 7, {}, std::nullopt, "07000000000000000000000000000000"},
      {"leaf below level", 1, {2}, 3, "01800002000000000300000000000003"},
      {"largest", 255, {8388607, 8388607, 8388607}, 549755813887,
       "ffffffffffffffffffff7fffffffff07"},
      {"root too large", 256, {}, std::nullopt,
       "account index exceeds supported range for the account type"},
      {"level too large", 1, {8388608}, std::nullopt,
       "account index exceeds supported range for the account type"},
      {"leaf too large", 1, {}, std::uint64_t{1} << 39,
       "account index exceeds supported range for the account type"},
      {"fourth level", 1, {1, 2, 3, 4}, std::nullopt, "maximum account ID depth exceeded"},
      {"fourth level too large", 1, {1, 2, 3, 8388608}, std::nullopt,
       "account index exceeds supported range for the account type"},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.name);
    auto built = AccountId::from_indexes(c.root, c.levels, c.leaf);
    EXPECT_EQ(built ? built->to_string() : std::string(to_string(built.error())), c.want);
  }
}

// Root, level and leaf indexes come back out of the id's layout. issuance_indexes can be copied
// through begin/end or walked with next.
TEST(AccountIdTest, DerivedValuesComeFromTheLayout) {
  const AccountId deep = id("07800001800002800003000000000006");
  EXPECT_EQ(deep.root_index(), 7);
  EXPECT_EQ(std::vector<std::uint64_t>(deep.issuance_indexes().begin(),
                                       deep.issuance_indexes().end()),
            (std::vector<std::uint64_t>{1, 2, 3}));
  auto walk = id("00000000000000000000000000000000").issuance_indexes();
  std::uint64_t level = 0;
  // A root with no levels gives nothing on the first call to next.
  EXPECT_FALSE(walk.next(level));
  EXPECT_EQ(deep.leaf_index(), std::nullopt);
  EXPECT_EQ(id("ffffffffffffffffffff7fffffffff07").leaf_index(),
            LeafAccountIndex{549755813887});

  struct Parent {
    std::string_view child;
    std::optional<std::string_view> parent;
  };
  // A root id has no parent. A leaf's parent is the issuance id at its last level, or the root
  // when it hangs directly below the root. A level's parent is the id one level up.
  constexpr Parent k_parents[] = {
      {"00000000000000000000000000000000", std::nullopt},
      {"05000000000000000000000000000000", std::nullopt},
      {"01800002000000000300000000000003", "01800002000000000000000000000002"},
      {"01800002000000000000000000000002", "01000000000000000000000000000000"},
      {"01000000000500000000000000000001", "01000000000000000000000000000000"},
      {"07800001800002800003000000000006", "07800001800002000000000000000004"},
      {"ffffffffffffffffffff7fffffffff07", "ffffffffffffffffffff000000000006"},
  };
  for (const auto& c : k_parents) {
    SCOPED_TRACE(c.child);
    const auto parent = id(c.child).parent();
    ASSERT_EQ(parent.has_value(), c.parent.has_value());
    if (parent) {
      EXPECT_EQ(parent->to_string(), *c.parent);
    }
  }
}

// is_descendant_of is strict: an id is never its own descendant. A differing level or root index
// breaks the relation. A leaf directly below the root is not below level 2, because it has no
// levels.
TEST(AccountIdTest, DescendantsShareTheTopGroupsOfAnIssuanceAncestor) {
  const AccountId root1 = id("01000000000000000000000000000000");
  const AccountId level = id("01800002000000000000000000000002");
  const AccountId leaf = id("01800002000000000300000000000003");
  const AccountId other_level = id("01800003000000000000000000000002");
  const AccountId root_leaf = id("01000000000500000000000000000001");
  const AccountId root2 = id("02000000000000000000000000000000");

  EXPECT_TRUE(leaf.is_descendant_of(level));
  EXPECT_TRUE(leaf.is_descendant_of(root1));
  EXPECT_TRUE(level.is_descendant_of(root1));
  EXPECT_TRUE(root_leaf.is_descendant_of(root1));
  EXPECT_FALSE(leaf.is_descendant_of(leaf));
  EXPECT_FALSE(level.is_descendant_of(level));
  EXPECT_FALSE(leaf.is_descendant_of(other_level));
  EXPECT_FALSE(leaf.is_descendant_of(root2));
  EXPECT_FALSE(root1.is_descendant_of(level));
  EXPECT_FALSE(root_leaf.is_descendant_of(level));
  EXPECT_FALSE(leaf.is_descendant_of(root_leaf));  // a leaf is nobody's ancestor
  // The inclusive form adds the id itself, but still never works upward.
  EXPECT_TRUE(leaf.is_eq_or_descendant_of(leaf));
  EXPECT_TRUE(leaf.is_eq_or_descendant_of(root1));
  EXPECT_FALSE(root1.is_eq_or_descendant_of(leaf));
}

// Each error's user text and debug name; every other error message in these tests must match the
// first column.
TEST(AccountIdTest, ErrorTextsAndDebugNames) {
  struct Case {
    AccountIdError error;
    std::string_view text, debug;
  };
  constexpr Case k_cases[] = {
      {AccountIdError::MissingRoot, "missing root account ID/index", "MissingRoot"},
      {AccountIdError::InvalidDepth, "maximum account ID depth exceeded", "InvalidDepth"},
      {AccountIdError::IndexRange, "account index exceeds supported range for the account type",
       "IndexRange"},
      {AccountIdError::InvalidSpecialBits, "raw account ID value has invalid special bit values",
       "InvalidSpecialBits"},
      {AccountIdError::NotIssuance, "expected issuance account for the base account ID",
       "NotIssuance"},
      {AccountIdError::NotLeaf, "expected leaf account for the base account ID", "NotLeaf"},
      {AccountIdError::InvalidLen, "invalid length for raw ID byte slice", "InvalidLen"},
  };
  for (const auto& c : k_cases) {
    EXPECT_EQ(to_string(c.error), c.text);
    EXPECT_EQ(debug_string(c.error), c.debug);
  }
  // The error enum is kept to one byte.
  static_assert(sizeof(AccountIdError) == 1);
}

}  // namespace
}  // namespace qel
