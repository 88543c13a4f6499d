// The find records as batch files and dry runs see them, and the readers of filter values.

#include <gtest/gtest.h>

#include "qel_cli/src/commands/find/find.h"
#include "sdk/src/format/debug_form.h"
#include "sdk/src/format/read_value.h"
#include "codecs/src/hex.h"

namespace qel::cli {
namespace {

// The record's one-line debug form, or the reader's error.
std::string read_find(std::string_view yaml) {
  // The "parse: " and "error: " prefixes keep a YAML syntax failure apart from a reader refusal; a
  // successful read has no prefix.
  auto node = parse_yaml(yaml);
  if (!node) return "parse: " + node.error().message;
  auto value = read_value<Find>(*node);
  if (!value) return "error: " + value.error().message;
  return debug_line(*value);
}

// Each case is a one-entry mapping whose key is the record name, or its position in the variant
// list.
TEST(FindRecordsTest, BatchRecords) {
  struct Case {
    std::string_view yaml, want;
  };
  // Notes on the cases. Both a mapping and a sequence body work, and a missing format reads as Raw
  // for some records. roleBindings requires format in mapping form, and its sequence form needs
  // all five elements. Key 7 selects Roles, and 11 is past the last variant. Labels must be a list
  // of pairs, not a mapping. An accounts owner is decoded, so '!' fails, while an accountSets
  // owner stays text. Status reads by name or by position, with 3 giving Rejected. cmd may be a
  // bare name or a one-key mapping.
  const Case cases[] = {
      // Batch records have no command-line defaults: a left-out format is raw everywhere.
      {"balances: {}", "Balances { format: Raw }"},
      {"balances: []", "Balances { format: Raw }"},
      {"banks: [Csv]", "Banks { format: Csv }"},
      {"roles: {}", "Roles { name: None, description: None, instance: None, labels: None, "
                    "format: Raw }"},
      {"7: {labels: [[team, ops], [env, prod]]}",
       "Roles { name: None, description: None, instance: None, labels: Some([(\"team\", "
       "\"ops\"), (\"env\", \"prod\")]), format: Raw }"},
      {"11: {}", "error: invalid value: integer `11`, expected variant index 0 <= i < 11"},
      {"roles: {labels: {team: ops}}", "error: invalid type: map, expected a sequence"},
      {"roleBindings: {name: a}", "error: missing field `format`"},
      {"roleBindings: [a, ~, ~, ~, Json]",
       "RoleBindings { name: Some(\"a\"), description: None, subject: None, labels: None, "
       "format: Json }"},
      {"roleBindings: [a, ~, ~, ~]",
       "error: invalid length 4, expected struct variant Find::RoleBindings with 5 elements"},
      {"accountSets: {name: n, owner: '!', format: Yaml}",
       "AccountSets(FindAccountSetArgs { name: Some(\"n\"), owner: Some(\"!\"), format: Yaml })"},
      {"accounts: {owner: '!'}", "error: Invalid byte 33, offset 0."},
      {"accountMetadata: {isin: x, format: csv}",
       "error: unknown variant `csv`, expected one of `Json`, `Yaml`, `Raw`, `Csv`"},
      {"transactions: {min_tx_id: 0, limit: 5}", "error: missing field `max_tx_id`"},
      {"actions: [\"\", 0, 9, ~, 20]",
       "Actions(FindActionArgs { name: \"\", min_tx_id: 0, max_tx_id: 9, account: None, limit: "
       "20, format: Raw })"},
      {"transfers: {min_tx_id: 0, limit: 1, include_child_accounts: false, enhanced: true, "
       "status: Pending, context_id: ab}",
       "Transfers(FindTransferArgs { min_tx_id: 0, max_tx_id: None, account: None, context_id: "
       "Some(\"ab\"), limit: 1, include_child_accounts: false, status: Some(Pending), enhanced: "
       "true, format: Raw })"},
      {"transfers: {min_tx_id: 0, limit: 1, include_child_accounts: false, enhanced: true, "
       "status: pending}",
       "error: unknown variant `pending`, expected one of `Accepted`, `Pending`, `Expired`, "
       "`Rejected`"},
      {"transfers: [0, ~, ~, ab, 1, false, 3, true]",
       "Transfers(FindTransferArgs { min_tx_id: 0, max_tx_id: None, account: None, context_id: "
       "Some(\"ab\"), limit: 1, include_child_accounts: false, status: Some(Rejected), enhanced: "
       "true, format: Raw })"},
      {"transfers: [0, ~, ~, ab, 1, false, 4, true]",
       "error: invalid value: integer `4`, expected variant index 0 <= i < 4"},
      {"directoryEntries: {cmd: ledger}", "DirectoryEntries { cmd: Ledger }"},
      {"directoryEntries: {cmd: {ledger: ~}}", "DirectoryEntries { cmd: Ledger }"},
      {"directoryEntries: {cmd: {alias: {handle: h}}}",
       "DirectoryEntries { cmd: Alias { handle: \"h\", subject: None, page_token: None } }"},
      {"directoryEntries: {cmd: {alias: {subject: s}}}", "error: missing field `handle`"},
      {"directoryEntries: {}", "error: missing field `cmd`"},
  };
  // Each case is traced by its YAML, so a failure names the record that read wrongly.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(read_find(c.yaml), c.want);
  }
}

// The expected outputs are the hex of the parsed bytes, or the error text.
TEST(FindRecordsTest, InstanceIds) {
  struct Case {
    std::string_view text, want;
  };
  // Surrounding whitespace is trimmed. Only a lowercase "0x" prefix marks hex, and an odd hex
  // count falls through to base64. A UUID loses its hyphens, and a blank text gives no bytes. The
  // error quotes the text as given, spaces included.
  const Case cases[] = {
      {" 0xAbCd ", "abcd"},
      {"0XAB", "d17001"},  // no prefix in capitals: base64
      {"abc", "69b7"},     // odd hex digits: base64
      {" 00112233-4455-6677-8899-aabbccddeeff\t", "00112233445566778899aabbccddeeff"},
      {"   ", ""},
      {"x", "error: invalid instance id 'x': expected uuid, hex, or base64 (Encoded text cannot "
            "have a 6-bit remainder.)"},
      {" a$ ", "error: invalid instance id ' a$ ': expected uuid, hex, or base64 (Invalid byte "
               "36, offset 1.)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The parsed id is bytes, shown as hex so that binary results compare as text.
    auto bytes = find::parse_instance_id(c.text);
    EXPECT_EQ(bytes ? encode_hex(*bytes) : "error: " + bytes.error().to_string(), c.want);
  }
}

}  // namespace
}  // namespace qel::cli
