// Identifiers read from YAML documents: strict hex ids, document ids and keys.

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "sdk/src/account/account_id.h"
#include "sdk/src/collections/public_key.h"
#include "sdk/src/collections/resource_id.h"
#include "sdk/src/text/yaml_node.h"
#include "sdk/src/format/read_value.h"

namespace qel {
namespace {

// A record with a required id, an optional owner, and a document that may be left out of the YAML.
struct Owned {
  AccountId id;
  std::optional<PublicKey> owner;
  ResourceId document;
};
// Maps YAML keys to members. defaulted lets "document" be absent, in which case it takes
// ResourceId's default, which prints as Hex(b""). The cases below show that an optional owner
// reads both null and an absent key as empty.
constexpr auto describe(Tag<Owned>) {
  return record("Owned", field("id", &Owned::id), field("owner", &Owned::owner),
                defaulted(field("document", &Owned::document)));
}

// Flattens every outcome into one string so that a table can compare it. A parse failure gets a
// "parse: " prefix, a read failure is its bare message, and a success is to_string(). Owned
// instead gives its id, its owner or "none", and the document's debug form, separated by spaces.
template <class T>
std::string read_text(std::string_view yaml) {
  auto node = parse_yaml(yaml);
  if (!node) return "parse: " + node.error().message;
  auto value = read_value<T>(*node);
  if (!value) return value.error().message;
  if constexpr (std::is_same_v<T, Owned>) {
    return value->id.to_string() + " " + (value->owner ? value->owner->to_string() : "none") +
           " " + value->document.debug_string();
  } else {
    return value->to_string();
  }
}

TEST(RecordsReadTest, IdentifiersFromYaml) {
  struct Case {
    std::string_view name;
    std::string (*read)(std::string_view);
    std::string_view yaml;
    std::string_view want;
  };
  // Quoted and bare hex are both read, and upper case prints in lower case. The dashed form fails
  // on length, and a well-sized id with the wrong layout fails on its special bits. A bare word
  // fails as a document id, while quoted digits are read.
  const Case k_cases[] = {
      {"quoted id", read_text<AccountId>, "'01800002000000000300000000000003'",
       "01800002000000000300000000000003"},
      {"upper-case id", read_text<AccountId>, "FFFFFFFFFFFFFFFFFFFF7FFFFFFFFF07",
       "ffffffffffffffffffff7fffffffff07"},
      {"dashed id", read_text<AccountId>, "01-800002-0000000003-000000000000-03",
       "Invalid string length"},
      {"bad layout", read_text<AccountId>, "'00000000000000000000000000000002'",
       "raw account ID value has invalid special bit values"},
      {"document id as quoted digits", read_text<ResourceId>, "'1234'", "1234"},
      {"document id as text", read_text<ResourceId>, "abc", "invalid length for raw ID byte slice"},
      {"key", read_text<PublicKey>, "AAA", "AAA="},
      {"bad key", read_text<PublicKey>, "A", "Encoded text cannot have a 6-bit remainder."},
      {"record", read_text<Owned>,
       "{id: '01000000000500000000000000000001', owner: b3duZXI=, document: ab}",
       "01000000000500000000000000000001 b3duZXI= Hex(b\"\\xab\")"},
      {"null key", read_text<Owned>, "{id: '01000000000500000000000000000001', owner: null}",
       "01000000000500000000000000000001 none Hex(b\"\")"},
      {"absent key", read_text<Owned>, "{id: '01000000000500000000000000000001'}",
       "01000000000500000000000000000001 none Hex(b\"\")"},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.read(c.yaml), c.want);
  }
}

// YAML scalars that parse as an integer or a boolean are type errors, not text. So an all-digit
// document id must be quoted, as in the '1234' case above, and a sequence is refused as a key.
TEST(RecordsReadTest, OtherKindsOfValueAreTypeErrors) {
  EXPECT_EQ(read_text<AccountId>("1"),
            "invalid type: integer `1`, expected Hex-encoded byte buffer");
  EXPECT_EQ(read_text<AccountId>("true"),
            "invalid type: boolean `true`, expected Hex-encoded byte buffer");
  EXPECT_EQ(read_text<ResourceId>("1234"),
            "invalid type: integer `1234`, expected Hex-encoded byte buffer");
  EXPECT_EQ(read_text<PublicKey>("[1, 2]"), "invalid type: sequence, expected a base64 string");
}

}  // namespace
}  // namespace qel
