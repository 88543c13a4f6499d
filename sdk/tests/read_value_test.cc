// Reading described records from YAML under the batch-file rules, and a reading with its own
// rules and texts on the same reader.

#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "sdk/src/format/format.h"
#include "sdk/src/format/read_value.h"
#include "test_records.h"

namespace qel::fixtures {
namespace {

// Two forms tried in order: a record with a required `cmd`, or a record with a required `file`.
struct CmdForm {
  // Required: a record without `cmd` fails this form, so the choice moves on to FileForm.
  std::string cmd;
};
struct FileForm {
  std::string file;
  // Wrapped in `defaulted` below, so a missing `dry_run` reads as false instead of failing.
  bool dry_run = false;
};
constexpr auto describe(Tag<CmdForm>) { return record("CmdForm", field("cmd", &CmdForm::cmd)); }
constexpr auto describe(Tag<FileForm>) {
  return record("FileForm", field("file", &FileForm::file),
                defaulted(field("dry_run", &FileForm::dry_run)));
}
using Helper = std::variant<CmdForm, FileForm>;
// The alternatives are tried in the listed order and the first that reads wins, so a mapping with
// both `cmd` and `file` becomes Cmd.
constexpr auto describe(Tag<Helper>) {
  return untagged_choice<Helper>("Helper", newtype_alt<CmdForm>("Cmd"),
                                 struct_alt<FileForm>("File"));
}

// Returns "parse: ..." when the YAML itself fails and "<read>" when the read succeeds, so a case
// expecting an error fails with a readable value either way.
template <class T>
std::string error_of(std::string_view yaml, const ReadRules& rules = batch_file_rules()) {
  auto node = parse_yaml(yaml);
  if (!node) return "parse: " + node.error().message;
  auto value = read_value<T>(*node, rules);
  if (value) return "<read>";
  return value.error().message;
}

// On failure it records the test failure and returns a default T so the caller's checks still run.
template <class T>
T read_ok(std::string_view yaml) {
  auto node = parse_yaml(yaml);
  EXPECT_TRUE(node) << node.error().message;
  auto value = read_value<T>(*node);
  EXPECT_TRUE(value) << yaml << ": " << value.error().message;
  return value ? *value : T{};
}

TEST(ReadValueTest, ReaderErrorsTable) {
  struct Case {
    std::string name;
    // Must match error_of<T>'s signature exactly; the default rules argument does not count for a
    // pointer, so the loop passes the rules itself.
    std::string (*read)(std::string_view, const ReadRules&);
    std::string_view yaml;
    std::string_view want;
  };
  const Case cases[] = {
      {"missing field", error_of<Metrics>, "transfer_volume: 1\n",
       "missing field `transfer_count`"},
      {"duplicate field in a record", error_of<Metrics>,
       "transfer_volume: 1\ntransfer_volume: 2\n", "duplicate field `transfer_volume`"},
      {"duplicate by name and position", error_of<Metrics>, "transfer_volume: 1\n0: 2\n",
       "duplicate field `transfer_volume`"},
      {"invalid type", error_of<Metrics>, "transfer_volume: abc\n",
       "invalid type: string \"abc\", expected u64"},
      {"invalid value", error_of<Metrics>, "transfer_volume: -1\n",
       "invalid value: integer `-1`, expected u64"},
      {"out of range", error_of<Account>, "[a, 1, true, c, d, 5000000000, 0, ~]\n",
       "invalid value: integer `5000000000`, expected u32"},
      {"invalid length, plural", error_of<Metrics>, "[1, 2]\n",
       "invalid length 2, expected struct TransactionMetrics with 4 elements"},
      {"invalid length, singular", error_of<Level3>, "[]\n",
       "invalid length 0, expected struct Level3 with 1 element"},
      {"sequence too long", error_of<Metrics>, "[1, 2, 3, 4, 5]\n",
       "invalid length 5, expected 4 elements in sequence"},
      {"record of a wrong kind", error_of<Metrics>, "7\n",
       "invalid type: integer `7`, expected struct TransactionMetrics"},
      {"unknown variant", error_of<Format>, "json\n",
       "unknown variant `json`, expected one of `Json`, `Yaml`, `Raw`, `Csv`"},
      {"choice with two keys", error_of<Format>, "{Json: ~, Csv: ~}\n",
       "invalid value: map, expected map with a single key"},
      {"choice of a wrong kind", error_of<Format>, "5\n",
       "invalid type: integer `5`, expected string or map"},
      {"choice index out of range", error_of<Format>, "{9: ~}\n",
       "invalid value: integer `9`, expected variant index 0 <= i < 4"},
      {"choice key of a wrong kind", error_of<Format>, "{true: ~}\n",
       "invalid type: boolean `true`, expected variant identifier"},
      {"member without data given data", error_of<Format>, "{Json: 1}\n",
       "invalid type: integer `1`, expected unit"},
      {"member with data given none", error_of<Transaction>, "Metrics\n",
       "invalid type: unit variant, expected newtype variant"},
      {"struct member too short", error_of<Transaction>, "{AccountUpdate: [9]}\n",
       "invalid length 1, expected struct variant Transaction::AccountUpdate with 2 elements"},
      {"untagged", error_of<Helper>, "{other: 1}\n",
       "data did not match any variant of untagged enum Helper"},
      {"unquoted number is not text", error_of<AccountSet>, "{id: 123, owner: o, accounts: []}\n",
       "invalid type: integer `123`, expected a string"},
      {"unquoted boolean is not text", error_of<AccountSet>,
       "{id: true, owner: o, accounts: []}\n", "invalid type: boolean `true`, expected a string"},
      {"null is not text", error_of<AccountSet>, "{id: ~, owner: o, accounts: []}\n",
       "invalid type: unit value, expected a string"},
      {"float shown with its point", error_of<Metrics>, "transfer_volume: 1e3\n",
       "invalid type: floating point `1000.0`, expected u64"},
      {"list of a wrong kind", error_of<AccountSet>, "{id: a, owner: o, accounts: x}\n",
       "invalid type: string \"x\", expected a sequence"},
      {"signed integer key", error_of<Metrics>, "-1: 5\n",
       "invalid type: integer `-1`, expected field identifier"},
      {"boolean", error_of<Account>, "[a, 1, yes, c, d, 2, 0, ~]\n",
       "invalid type: string \"yes\", expected a boolean"},
      {"tagged value", error_of<Metrics>, "!Tag {transfer_volume: 1}\n",
       "untagged and internally tagged enums do not support enum input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case reads under the batch-file rules, the same rules error_of takes by default.
    EXPECT_EQ(c.read(c.yaml, batch_file_rules()), c.want);
  }
}

TEST(ReadValueTest, ErrorsCarryTheNodePlace) {
  auto node = parse_yaml("transfer_volume: 1\ntransfer_count: x\n");
  ASSERT_TRUE(node);
  auto value = read_value<Metrics>(*node);
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().line, 2u);
  EXPECT_EQ(value.error().column, 17u);
}

// Position keys follow declaration order (0 transfer_volume, 1 transfer_count, 2 transfer_errors,
// 3 accounts_created), and a position past the last field, like 9, is skipped.
TEST(ReadValueTest, RecordsByNamePositionAndSequence) {
  const Metrics by_name = read_ok<Metrics>(
      "accounts_created: 2\ntransfer_errors: 0\ntransfer_count: 3\ntransfer_volume: 700\n");
  const Metrics by_position = read_ok<Metrics>("0: 700\n1: 3\n2: 0\n3: 2\n9: skipped\n");
  const Metrics by_sequence = read_ok<Metrics>("[700, 3, 0, 2]\n");
  for (const Metrics& m : {by_name, by_position, by_sequence}) {
    EXPECT_EQ(m.transfer_volume, 700u);
    EXPECT_EQ(m.transfer_count, 3u);
    EXPECT_EQ(m.transfer_errors, 0u);
    EXPECT_EQ(m.accounts_created, 2u);
  }
}

// Unknown keys are skipped inside nested records too, as the `note` inside `issuance` shows.
TEST(ReadValueTest, UnknownKeysAreSkippedAtEveryDepth) {
  const Account a = read_ok<Account>(
      "id: '0101'\nextra: {deep: [1, {x: y}]}\nbalance: 5\nfrozen: false\ncode: USD\n"
      "display_code: ''\ndecimals: 2\nbalance_limit: 0\n"
      "issuance: {issued_balance: 1, non_leaf_children: 2, leaf_children: 3, issuance_limit: 4,"
      " note: [ignored]}\n");
  EXPECT_EQ(a.id, "0101");
  ASSERT_TRUE(a.issuance);
  EXPECT_EQ(a.issuance->issuance_limit, 4u);
}

// An absent optional and an explicit null both read as empty.
TEST(ReadValueTest, OptionalFieldsMayBeAbsentOrNull) {
  const std::string base = "id: a\nbalance: 0\nfrozen: true\ncode: c\ndisplay_code: d\n"
                           "decimals: 0\nbalance_limit: 0\n";
  EXPECT_FALSE(read_ok<Account>(base).issuance);
  EXPECT_FALSE(read_ok<Account>(base + "issuance: null\n").issuance);
  EXPECT_EQ(read_ok<FileForm>("file: f\n").dry_run, false);
}

// Quoted scalars stay text even when they look like numbers or booleans; the table shows unquoted
// ones are refused for text fields.
TEST(ReadValueTest, QuotedNumbersAreText) {
  const AccountSet s = read_ok<AccountSet>("{id: '123', owner: \"true\", accounts: ['0', \"1\"]}");
  EXPECT_EQ(s.id, "123");
  EXPECT_EQ(s.owner, "true");
  EXPECT_EQ(s.accounts, (std::vector<std::string>{"0", "1"}));
}

// Unlike record fields, which report a duplicate, a map keeps the last value given for a repeated
// key.
TEST(ReadValueTest, MapsKeepTheLastOfARepeatedKey) {
  const View v = read_ok<View>("id: v\nlabels: {a: x, b: y, a: z}\ncounts: {}\n");
  EXPECT_EQ(v.labels, (std::map<std::string, std::string>{{"a", "z"}, {"b", "y"}}));
}

// A choice reads from a bare name, a single-key map by name, or a single-key map by index; index 2
// of Json, Yaml, Raw, Csv is Raw.
TEST(ReadValueTest, ChoicesByNameIndexAndMapping) {
  EXPECT_EQ(read_ok<Format>("Json"), Format::Json);
  EXPECT_EQ(read_ok<Format>("{Csv: ~}"), Format::Csv);
  EXPECT_EQ(read_ok<Format>("{2: ~}"), Format::Raw);
  // A bare member name suits only a member without data; index key 2 with named fields reads the
  // AccountUpdate member.
  const auto t = read_ok<std::vector<Transaction>>(
      "- Heartbeat\n- {Metrics: [1, 2, 3, 4]}\n- {2: {tx_id: 9, success: true}}\n");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].index(), 1u);
  EXPECT_EQ(std::get<Metrics>(t[1]).accounts_created, 4u);
  EXPECT_EQ(std::get<AccountUpdate>(t[2]).tx_id, 9u);
}

// A form that holds nothing but an id, tried before a form that takes more.
struct IdOnly {
  std::string id;
};
struct IdAndName {
  std::string id;
  std::string name;
};
// known_keys_only makes any extra key an error, which lets a ById with `name` fall through to
// IdAndName.
constexpr auto describe(Tag<IdOnly>) {
  return known_keys_only(record("IdOnly", field("id", &IdOnly::id)));
}
constexpr auto describe(Tag<IdAndName>) {
  return record("IdAndName", field("id", &IdAndName::id), field("name", &IdAndName::name));
}
using ById = std::variant<IdOnly, IdAndName>;
constexpr auto describe(Tag<ById>) {
  return untagged_choice<ById>("ById", newtype_alt<IdOnly>("IdOnly"),
                               newtype_alt<IdAndName>("IdAndName"));
}

// A sequence of one element still matches IdOnly, and an extra key fits neither form, since IdOnly
// refuses it and IdAndName lacks `name`.
TEST(ReadValueTest, ARecordOfKnownKeysOnlyRefusesAnyOther) {
  EXPECT_EQ(read_ok<ById>("{id: a}").index(), 0u);
  EXPECT_EQ(read_ok<ById>("[a]").index(), 0u);
  EXPECT_EQ(read_ok<ById>("{id: a, name: b}").index(), 1u);
  EXPECT_EQ(error_of<IdOnly>("{id: a, name: b}"), "unknown field `name`, expected `id`");
  // Under known_keys_only an integer key past the last position is refused as an unknown field,
  // where an ordinary record skips it.
  EXPECT_EQ(error_of<IdOnly>("{id: a, 1: b}"), "unknown field `1`, expected `id`");
  EXPECT_EQ(error_of<ById>("{id: a, other: b}"),
            "data did not match any variant of untagged enum ById");
}

TEST(ReadValueTest, UntaggedTriesFormsInOrder) {
  // CmdForm accepts the extra `file` key because ordinary records skip unknown keys, so the first
  // form wins.
  EXPECT_EQ(read_ok<Helper>("{cmd: x, file: f}").index(), 0u);
  EXPECT_EQ(std::get<FileForm>(read_ok<Helper>("{file: f, dry_run: true}")).dry_run, true);
}

// A reading with other words and rules, built on the same reader: only what differs is set.
class RuleListMessages final : public ReadMessages {
 public:
  // Only this text is replaced; every other message keeps the ReadMessages wording, as the second
  // check shows.
  std::string missing_field(std::string_view name) const override {
    return "missing field: " + std::string(name);
  }
};

TEST(ReadValueTest, AReadingSetsItsOwnRulesAndTexts) {
  // Static so it outlives `rules`, which holds only a pointer to it.
  static const RuleListMessages messages;
  ReadRules rules;
  // With integer keys refused, a key such as `0` is a type error instead of a position.
  rules.integer_keys = ReadRules::IntegerKeys::Refused;
  rules.messages = &messages;
  EXPECT_EQ(error_of<Metrics>("transfer_volume: 1\n", rules), "missing field: transfer_count");
  EXPECT_EQ(error_of<Metrics>("0: 1\n", rules),
            "invalid type: integer `0`, expected field identifier");
}

}  // namespace
}  // namespace qel::fixtures
