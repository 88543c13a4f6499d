// The observe and show families' records: from command lines, from batch records, and in the
// debug form.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel_cli/src/commands/observe/observe.h"
#include "qel_cli/src/commands/show/show.h"
#include "qel_cli/src/opts.h"
#include "sdk/src/format/debug_form.h"
#include "sdk/src/format/read_value.h"

namespace qel::cli {
namespace {

// Hex spellings of two ids; each trailing comment is the debug form the cases expect it to print
// as.
constexpr std::string_view k_x = "01800002000000000300000000000003";  // [1, 2; 3]
constexpr std::string_view k_y = "01000000000000000000000000000000";  // [1]

// The parsed command's one-line debug form, or the first line of the usage error.
std::string parsed(std::vector<std::string> args) {
  // parse_opts takes a whole argv, so the program name goes first.
  args.insert(args.begin(), "qel");
  auto result = parse_opts(args);
  if (auto* exit = std::get_if<ParseExit>(&result)) {
    // Status, then only the first line of the error, e.g. "2 error: unexpected argument '--ids'
    // found"; the usage lines after it are not compared.
    return std::to_string(exit->status) + " " + exit->err.substr(0, exit->err.find('\n'));
  }
  const Commands& cmd = std::get<Opts>(result).cmd;
  // An observe command prints its inner record; anything else is taken as a show command, so only
  // observe and show lines may be passed.
  if (const auto* observe = std::get_if<ObserveCommand>(&cmd)) return debug_line(observe->cmd);
  return debug_line(std::get<ShowCommand>(cmd));
}

// A batch record of T in its one-line debug form, or the reader's error.
template <class T>
std::string batch(std::string_view yaml) {
  auto node = parse_yaml(yaml);
  // The two stages are told apart by prefix: "yaml:" for text that does not parse, "error:" for a
  // tree that does not read as T.
  if (!node) return "yaml: " + node.error().message;
  auto value = read_value<T>(*node);
  if (!value) return "error: " + value.error().message;
  return debug_line(*value);
}

// A command line and the first line of its expected output; shared by the observe and show tables.
struct ObserveShowCase {
  std::vector<std::string> args;
  std::string want;
};

// A YAML record and its expected debug form or error.
struct BatchCase {
  std::string yaml;
  std::string want;
};

// Short aliases ("o", "t", "a", "m", "ac") reach the same records; "--start", "--sf", "--from" and
// "--starting-from" all set starting_from on the newtype kinds, while actions accepts only the
// long spelling; the format is matched in any letter case; repeated ids keep order and duplicates,
// and the dashed id reads as y does.
TEST(ObserveRecordsTest, CommandLines) {
  const std::string x(k_x);
  const std::string y(k_y);
  const ObserveShowCase cases[] = {
      {{"observe", "accounts"}, "Accounts(ObserveArgs { ids: [], starting_from: None, format: Raw })"},
      {{"o", "t", "-i", x, "-i", "0100-0000000000000000000000000000", "-i", x},
       "Transfers(ObserveArgs { ids: [[1, 2; 3], [1], [1, 2; 3]], starting_from: None, format: "
       "Raw })"},
      {{"observe", "metrics", "--start", "7", "-f", "CSV"},
       "Metrics(ObserveArgs { ids: [], starting_from: Some(7), format: Csv })"},
      {{"observe", "a", "--sf", "0"},
       "Accounts(ObserveArgs { ids: [], starting_from: Some(0), format: Raw })"},
      {{"observe", "m", "--from", "18446744073709551615", "--format", "Json"},
       "Metrics(ObserveArgs { ids: [], starting_from: Some(18446744073709551615), format: Json })"},
      {{"observe", "actions", "-n", "pay", "--ids", y, "-i", x, "--starting-from", "3"},
       "Actions { name: \"pay\", ids: [[1], [1, 2; 3]], starting_from: Some(3), format: Raw }"},
      {{"o", "ac", "--name", "pay", "-f", "yaml"},
       "Actions { name: \"pay\", ids: [], starting_from: None, format: Yaml }"},
      // Refusals, with status 2.
      {{"observe", "accounts", "--ids", x}, "2 error: unexpected argument '--ids' found"},
      {{"observe", "actions", "-n", "pay", "--start", "7"},
       "2 error: unexpected argument '--start' found"},
      {{"observe", "actions"}, "2 error: the following required arguments were not provided:"},
      {{"observe", "transfers", "-i", "xyz"},
       "2 error: invalid value 'xyz' for '-i <IDS>': invalid length for raw ID byte slice"},
      {{"observe", "transfers", "--starting-from", "18446744073709551616"},
       "2 error: invalid value '18446744073709551616' for '--starting-from <STARTING_FROM>': "
       "number too large to fit in target type"},
      {{"observe", "transfers", "-f", "xml"},
       "2 error: invalid value 'xml' for '--format <FORMAT>': no match"},
      {{"observe", "ledgers"}, "2 error: unrecognized subcommand 'ledgers'"},
  };
  // The largest u64 is accepted and one more is refused; "--ids" is taken by actions but refused
  // by accounts.
  for (const auto& c : cases) {
    // Labelled by the subcommand word; at(1) needs every case to have at least two words.
    SCOPED_TRACE(c.args.at(1));
    EXPECT_EQ(parsed(c.args), c.want);
  }
}

// In a batch record the variant is a key, by name or by index ("2" reads as metrics, "4" is out of
// range); fields come as a map or a sequence in order, "~" is None and unknown keys such as
// "extra" are ignored. Unlike the command line, format names are case-sensitive and a dashed id is
// refused.
TEST(ObserveRecordsTest, BatchRecords) {
  const std::string x(k_x);
  const BatchCase cases[] = {
      {"accounts: {ids: [" + x + "], format: Json}",
       "Accounts(ObserveArgs { ids: [[1, 2; 3]], starting_from: None, format: Json })"},
      {"transfers: {ids: [], starting_from: ~, format: Raw, extra: 1}",
       "Transfers(ObserveArgs { ids: [], starting_from: None, format: Raw })"},
      {"2: [[], 5, Csv]", "Metrics(ObserveArgs { ids: [], starting_from: Some(5), format: Csv })"},
      {"actions: {name: pay, ids: [], format: Yaml}",
       "Actions { name: \"pay\", ids: [], starting_from: None, format: Yaml }"},
      {"actions: [pay, [], 9, Raw]",
       "Actions { name: \"pay\", ids: [], starting_from: Some(9), format: Raw }"},
      // Refusals.
      {"accounts: {ids: ['0180-0002000000000300000000000003'], format: Raw}",
       "error: Odd number of digits"},
      {"accounts: {ids: [], format: json}",
       "error: unknown variant `json`, expected one of `Json`, `Yaml`, `Raw`, `Csv`"},
      {"accounts: {ids: []}", "error: missing field `format`"},
      {"accounts: {format: Raw}", "error: missing field `ids`"},
      {"actions: {ids: [], format: Raw}", "error: missing field `name`"},
      {"metrics: [[], ~]", "error: invalid length 2, expected struct ObserveArgs with 3 elements"},
      {"actions: [pay, [], ~]",
       "error: invalid length 3, expected struct variant Observe::Actions with 4 elements"},
      {"transfers", "error: invalid type: unit variant, expected newtype variant"},
      {"4: {}", "error: invalid value: integer `4`, expected variant index 0 <= i < 4"},
      {"balances: {}",
       "error: unknown variant `balances`, expected one of `accounts`, `actions`, `metrics`, "
       "`transfers`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(batch<Observe>(c.yaml), c.want);
  }
}

// The format belongs to show itself, before the kind: after account's subcommand or after
// contract's path it is refused. "s" and "display" reach show, "a" and "c" the kinds, and an
// account kind requires its own subcommand.
TEST(ShowRecordsTest, CommandLines) {
  const ObserveShowCase cases[] = {
      {{"show", "account", "xyz", "depth"},
       "Show { format: Raw, cmd: Account { id: \"xyz\", cmd: Depth } }"},
      {{"s", "-f", "csv", "a", "01", "is-descendant-of", "02"},
       "Show { format: Csv, cmd: Account { id: \"01\", cmd: IsDescendantOf { parent: \"02\" } } }"},
      {{"display", "--format", "JSON", "c", "my file"},
       "Show { format: Json, cmd: Contract { path: \"my file\" } }"},
      {{"show", "account", "01", "is-eq-or-descendant-of", "01"},
       "Show { format: Raw, cmd: Account { id: \"01\", cmd: IsEqOrDescendantOf { parent: \"01\" "
       "} } }"},
      // Refusals, with status 2.
      {{"show", "account", "01", "depth", "-f", "csv"},
       "2 error: unexpected argument '-f' found"},
      {{"show", "contract", "x", "--format", "json"},
       "2 error: unexpected argument '--format' found"},
      {{"show", "account", "01", "is-descendant-of"},
       "2 error: the following required arguments were not provided:"},
      {{"show", "account", "01", "dp"}, "2 error: unrecognized subcommand 'dp'"},
      {{"show", "account", "01"},
       "2 error: 'qel show account' requires a subcommand but one was not provided"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(parsed(c.args), c.want);
  }
}

// The account's cmd may be a bare name, a map from name to "~" or to its fields, or a map from
// index ("3" reads as IsEqOrDescendantOf); lowercase names and index 6 are refused, and sequences
// must have as many elements as the variant has fields.
TEST(ShowRecordsTest, BatchRecords) {
  const BatchCase cases[] = {
      {"account: {id: '01', cmd: ParentId}", "Account { id: \"01\", cmd: ParentId }"},
      {"account: {id: '01', cmd: {Depth: ~}}", "Account { id: \"01\", cmd: Depth }"},
      {"0: ['01', {IsDescendantOf: {parent: '02'}}]",
       "Account { id: \"01\", cmd: IsDescendantOf { parent: \"02\" } }"},
      {"account: {id: '01', cmd: {3: ['02']}}",
       "Account { id: \"01\", cmd: IsEqOrDescendantOf { parent: \"02\" } }"},
      {"contract: {path: c.bin}", "Contract { path: \"c.bin\" }"},
      // Refusals.
      {"account: {id: '01', cmd: depth}",
       "error: unknown variant `depth`, expected one of `ParentId`, `IsIssuance`, "
       "`IsDescendantOf`, `IsEqOrDescendantOf`, `IsLeaf`, `Depth`"},
      {"account: {id: '01', cmd: {6: ~}}",
       "error: invalid value: integer `6`, expected variant index 0 <= i < 6"},
      {"account: {id: '01', cmd: {IsDescendantOf: {}}}", "error: missing field `parent`"},
      {"account: {id: '01', cmd: {IsDescendantOf: []}}",
       "error: invalid length 0, expected struct variant Account::IsDescendantOf with 1 element"},
      {"account: ['01']", "error: invalid length 1, expected struct variant Show::Account with 2 elements"},
      {"contract: []", "error: invalid length 0, expected struct variant Show::Contract with 1 element"},
      {"account: {cmd: Depth}", "error: missing field `id`"},
      {"contract", "error: invalid type: unit variant, expected struct variant"},
      {"2: {}", "error: invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {"ledger: {}", "error: unknown variant `ledger`, expected `account` or `contract`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(batch<Show>(c.yaml), c.want);
  }
  // A show item carries the format beside the record, both required.
  EXPECT_EQ(batch<ShowCommand>("{format: Json, cmd: {contract: {path: x}}}"),
            "Show { format: Json, cmd: Contract { path: \"x\" } }");
  // Without format the item is refused even though its cmd reads.
  EXPECT_EQ(batch<ShowCommand>("{cmd: {contract: {path: x}}}"), "error: missing field `format`");
}

TEST(ShowRecordsTest, MultiLineDebugForm) {
  // debug_pretty spreads the same form over lines, four spaces per level, with a comma after every
  // field, the last included.
  const ShowCommand cmd{Format::Raw, ShowAccount{"01", show::IsDescendantOf{"02"}}};
  EXPECT_EQ(debug_pretty(cmd),
            "Show {\n    format: Raw,\n    cmd: Account {\n        id: \"01\",\n        cmd: "
            "IsDescendantOf {\n            parent: \"02\",\n        },\n    },\n}");
}

}  // namespace
}  // namespace qel::cli
