// Debug texts of the wire records that reach users, and the batch-file form of a tier.

#include "sdk/src/types/wire_debug.h"

#include <gtest/gtest.h>

#include "sdk/src/format/debug_form.h"
#include "sdk/src/format/read_value.h"

namespace qel {
namespace {

using sdk::transaction::CommitThreshold;
using sdk::transaction::TransactionError;

// Sets both fields, so each expected debug text shows a value for every field of the tier.
CommitThreshold tier(std::uint64_t amount, std::uint32_t commits) {
  CommitThreshold t;
  t.set_min_amount(amount);
  t.set_min_commits(commits);
  return t;
}

// debug_line puts all fields on one line separated by commas, while debug_pretty indents each
// field by four spaces and ends every field with a comma, the last one included; zero values still
// print.
TEST(WireDebugTest, CommitThresholdBothLayouts) {
  EXPECT_EQ(debug_line(tier(1000, 2)), "CommitThreshold { min_amount: 1000, min_commits: 2 }");
  EXPECT_EQ(debug_pretty(tier(1000, 2)),
            "CommitThreshold {\n    min_amount: 1000,\n    min_commits: 2,\n}");
  EXPECT_EQ(debug_line(std::vector<CommitThreshold>{tier(0, 0)}),
            "[CommitThreshold { min_amount: 0, min_commits: 0 }]");
}

TEST(WireDebugTest, DirectoryRecordsPretty) {
  directory::Ledger ledger;
  ledger.set_operator_("ab");
  // The url field is never set but is still printed, as an empty string.
  EXPECT_EQ(debug_pretty(ledger), "Ledger {\n    operator: \"ab\",\n    url: \"\",\n}");
  directory::ObjectUrlResponse url;
  url.set_presigned_url("https://x/?a=\"b\"");
  url.set_object_id("id-1");
  // Quotes inside a string value are escaped with backslashes in the debug text.
  EXPECT_EQ(debug_pretty(url),
            "ObjectUrlResponse {\n    presigned_url: \"https://x/?a=\\\"b\\\"\",\n"
            "    object_id: \"id-1\",\n    url: \"\",\n}");
  EXPECT_EQ(alias_type_debug_name(0), "Handle");
  EXPECT_EQ(alias_type_debug_name(1), "Email");
  EXPECT_EQ(alias_type_debug_name(2), "Phone");
}

TEST(WireDebugTest, TransactionErrorNamesKnownCodesOnly) {
  struct Case {
    std::int32_t code;
    std::string message;
    std::string want;
  };
  // Codes 25, 46 and 47 print by name, while 9 and -1 print as bare numbers; messages are escaped,
  // a tab as \t and quotes as \".
  const Case cases[] = {
      {25, "", "TransactionError { code: InsufficientBalance, message: \"\" }"},
      {46, "x\ty", "TransactionError { code: Internal, message: \"x\\ty\" }"},
      {47, "", "TransactionError { code: CommitAlreadyRecorded, message: \"\" }"},
      {9, "", "TransactionError { code: 9, message: \"\" }"},
      {-1, "\"q\"", "TransactionError { code: -1, message: \"\\\"q\\\"\" }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    TransactionError e;
    // The cast lets numbers that have no named value, such as 9 and -1, reach the code field.
    e.set_code(static_cast<TransactionError::Code>(c.code));
    e.set_message(c.message);
    EXPECT_EQ(debug_line(e), c.want);
  }
  TransactionError e;
  e.set_code(TransactionError::ALREADY_EXISTS);
  EXPECT_EQ(debug_pretty(e), "TransactionError {\n    code: AlreadyExists,\n    message: \"\",\n}");
}

TEST(WireDebugTest, TierFromBatchFile) {
  // Returns the first parse or read failure message, or else each tier's debug line followed by a
  // semicolon, so a single string comparison covers the whole outcome.
  const auto read = [](std::string_view yaml) -> std::string {
    auto node = parse_yaml(yaml);
    if (!node) return node.error().message;
    auto tiers = read_value<std::vector<CommitThreshold>>(*node);
    if (!tiers) return tiers.error().message;
    std::string out;
    for (const auto& t : *tiers) out += debug_line(t) + ";";
    return out;
  };
  // A tier reads from a mapping, where the unknown key note is passed over, or from a two-item
  // sequence given in field order.
  EXPECT_EQ(read("- {min_amount: 1000, min_commits: 2, note: x}\n- [5, 1]\n"),
            "CommitThreshold { min_amount: 1000, min_commits: 2 };"
            "CommitThreshold { min_amount: 5, min_commits: 1 };");
  EXPECT_EQ(read("- {min_amount: 1}\n"), "missing field `min_commits`");
  EXPECT_EQ(read("- {min_amount: 1, min_amount: 2, min_commits: 1}\n"),
            "duplicate field `min_amount`");
  // Sequence lengths other than two fail with different wording: too few names the struct, while
  // too many names only the expected count.
  EXPECT_EQ(read("- [1]\n"), "invalid length 1, expected struct CommitThreshold with 2 elements");
  EXPECT_EQ(read("- [1, 2, 3]\n"), "invalid length 3, expected 2 elements in sequence");
  // A quoted '1' stays a string and is not taken as a number, so reading it into an unsigned field
  // fails.
  EXPECT_EQ(read("- {min_amount: '1', min_commits: 2}\n"),
            "invalid type: string \"1\", expected u64");
}

}  // namespace
}  // namespace qel
