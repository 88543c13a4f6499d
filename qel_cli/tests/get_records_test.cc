// The get family's records: from command lines, from batch records, and in the debug form.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel_cli/src/commands/get/get.h"
#include "qel_cli/src/opts.h"
#include "sdk/src/format/debug_form.h"
#include "sdk/src/format/read_value.h"

namespace qel::cli {
namespace {

// The parsed record's one-line debug form, or the first line of the usage error.
std::string parsed_get(std::vector<std::string> args) {
  // The program name and "get" are prepended, so each case lists only the words after the
  // subcommand.
  args.insert(args.begin(), {"qel", "get"});
  auto result = parse_opts(args);
  // A usage refusal comes back as a ParseExit. Only its status and the first line of its message
  // are kept, which drops the usage text that follows.
  if (auto* exit = std::get_if<ParseExit>(&result)) {
    return std::to_string(exit->status) + " " + exit->err.substr(0, exit->err.find('\n'));
  }
  // On success the Opts must hold a GetCommand; std::get throws otherwise, which fails the case.
  return debug_line(std::get<GetCommand>(std::get<Opts>(result).cmd).cmd);
}

// The record read from a batch file's YAML, in its one-line debug form, or the reader's error.
std::string batch_get(std::string_view yaml) {
  // Mirrors read_find: a YAML failure gets "yaml: ", a reader refusal gets "error: ", and the
  // record's debug line is returned bare.
  auto node = parse_yaml(yaml);
  if (!node) return "yaml: " + node.error().message;
  auto value = read_value<Get>(*node);
  if (!value) return "error: " + value.error().message;
  return debug_line(*value);
}

struct GetRecordCase {
  std::vector<std::string> args;
  std::string want;
};

// Short aliases (la, as, b, r, rb, bh, ok, d, pk, t) parse to the same records as the full names.
TEST(GetRecordsTest, CommandLines) {
  // On the command line an account id may have a hyphen, and format names ignore case. Key formats
  // take kebab-case, so "Base64" is refused. An empty hex id is accepted. Action takes no --fmt.
  // Every refusal exits with status 2.
  const GetRecordCase cases[] = {
      {{"account", "0180-0002000000000300000000000003"},
       "Account(GetStoreItemArgs { id: [1, 2; 3], format: Raw })"},
      {{"la", "01800002000000000300000000000003", "--fmt", "JSON"},
       "Account(GetStoreItemArgs { id: [1, 2; 3], format: Json })"},
      {{"account-metadata", "{00112233-4455-6677-8899-AABBCCDDEEFF}", "-f", "csv"},
       "AccountMetadata(GetStoreItemArgs { id: Uuid(00112233-4455-6677-8899-aabbccddeeff), "
       "format: Csv })"},
      {{"as", "abcd"}, "AccountSet(GetStoreItemArgs { id: Hex(b\"\\xab\\xcd\"), format: Raw })"},
      {{"b", ""}, "Bank(GetStoreItemArgs { id: Hex(b\"\"), format: Raw })"},
      {{"r", "00", "--fmt=yaml"}, "Role(GetStoreItemArgs { id: Hex(b\"\\x00\"), format: Yaml })"},
      {{"rb", "ff"}, "RoleBinding(GetStoreItemArgs { id: Hex(b\"\\xff\"), format: Raw })"},
      {{"action", "18446744073709551615"}, "Action { id: 18446744073709551615, format: Raw }"},
      {{"bh"}, "BlockHeight"},
      {{"offline-key"}, "OfflineKey"},
      {{"ok"}, "OfflineKey"},
      {{"d", "-o", "x\"y"}, "DirectoryEntry { object_id: \"x\\\"y\" }"},
      {{"image", "a b"}, "Image { name: \"a b\" }"},
      {{"key-pair"}, "KeyPair { format: Base64 }"},
      {{"pk", "-f", "hex-array"}, "PublicKey { format: HexArray }"},
      {{"transfer", "7"}, "Transfer { id: 7, enhanced: false, format: Raw }"},
      {{"t", "7", "-e", "-f", "json"}, "Transfer { id: 7, enhanced: true, format: Json }"},
      // Refusals, with status 2 before anything runs.
      {{"account", "0180000200000000030000000000000"},
       "2 error: invalid value '0180000200000000030000000000000' for '<ID>': invalid length for "
       "raw ID byte slice"},
      {{"account-set", "abc"},
       "2 error: invalid value 'abc' for '<ID>': invalid length for raw ID byte slice"},
      {{"bank", "0x00"},
       "2 error: invalid value '0x00' for '<ID>': invalid length for raw ID byte slice"},
      {{"action", "7", "--fmt", "json"}, "2 error: unexpected argument '--fmt' found"},
      {{"transfer", "-1"}, "2 error: invalid value '-1' for '<ID>': invalid digit found in string"},
      {{"key-pair", "-f", "Base64"},
       "2 error: invalid value 'Base64' for '--format <FORMAT>'"},
      {{"action", "7", "-f", "xml"},
       "2 error: invalid value 'xml' for '--format <FORMAT>': no match"},
      {{"image"}, "2 error: the following required arguments were not provided:"},
      {{"directory-entry"}, "2 error: the following required arguments were not provided:"},
  };
  for (const auto& c : cases) {
    // Only the first word traces a case, so cases that share a subcommand share a trace label.
    SCOPED_TRACE(c.args.front());
    EXPECT_EQ(parsed_get(c.args), c.want);
  }
}

// Batch records differ from command lines here.
TEST(GetRecordsTest, BatchRecords) {
  struct BatchCase {
    std::string_view yaml, want;
  };
  // A hyphenated account id is refused, and format names are case-sensitive. Key 13 selects
  // Transfer and 14 is out of range. Fields may be keyed by position, and an unknown field such as
  // limit is ignored. A duplicate field is refused, and record names are camelCase.
  const BatchCase cases[] = {
      {"account: {id: 01800002000000000300000000000003}",
       "Account(GetStoreItemArgs { id: [1, 2; 3], format: Raw })"},
      {"accountMetadata: ['00112233445566778899aabbccddeeff', Json]",
       "AccountMetadata(GetStoreItemArgs { id: Uuid(00112233-4455-6677-8899-aabbccddeeff), "
       "format: Json })"},
      {"action: {id: 7, limit: 3}", "Action { id: 7, format: Raw }"},
      {"blockHeight", "BlockHeight"},
      {"offlineKey: ~", "OfflineKey"},
      {"13: [7, true]", "Transfer { id: 7, enhanced: true, format: Raw }"},
      {"transfer: {0: 7, 1: false, 2: Csv}", "Transfer { id: 7, enhanced: false, format: Csv }"},
      {"keyPair: {format: HexStr}", "KeyPair { format: HexStr }"},
      {"directoryEntry: [obj]", "DirectoryEntry { object_id: \"obj\" }"},
      {"role: {id: abcd}", "Role(GetStoreItemArgs { id: Hex(b\"\\xab\\xcd\"), format: Raw })"},
      // Refusals.
      {"account: {id: 0180-0002000000000300000000000003}", "error: Odd number of digits"},
      {"account: {id: '01800002000000000300000000000003', format: json}",
       "error: unknown variant `json`, expected one of `Json`, `Yaml`, `Raw`, `Csv`"},
      {"account", "error: invalid type: unit variant, expected newtype variant"},
      {"account: 5", "error: invalid type: integer `5`, expected struct GetStoreItemArgs"},
      {"account: []", "error: invalid length 0, expected struct GetStoreItemArgs with 2 elements"},
      {"transfer: {id: 7}", "error: missing field `enhanced`"},
      {"transfer: [7]", "error: invalid length 1, expected struct variant Get::Transfer with 3 elements"},
      {"action: []", "error: invalid length 0, expected struct variant Get::Action with 2 elements"},
      {"keyPair: {}", "error: missing field `format`"},
      {"keyPair: [base64]",
       "error: unknown variant `base64`, expected one of `HexStr`, `Uuid`, `IntArray`, "
       "`HexArray`, `Base64`"},
      {"image: 3", "error: invalid type: integer `3`, expected struct variant Get::Image"},
      {"action: {id: 7, id: 8}", "error: duplicate field `id`"},
      {"14: {}", "error: invalid value: integer `14`, expected variant index 0 <= i < 14"},
      {"bank: {id: xyz}", "error: invalid length for raw ID byte slice"},
      {"ledger: {}",
       "error: unknown variant `ledger`, expected one of `account`, `accountMetadata`, "
       "`accountSet`, `action`, `bank`, `blockHeight`, `directoryEntry`, `image`, `keyPair`, "
       "`offlineKey`, `publicKey`, `role`, `roleBinding`, `transfer`"},
      {"{true: {}}", "error: invalid type: boolean `true`, expected variant identifier"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(batch_get(c.yaml), c.want);
  }
}

// The pretty form indents four spaces per level, puts one field on each line, and ends every field
// with a comma.
TEST(GetRecordsTest, MultiLineDebugForm) {
  const Get transfer = GetTransfer{7, false, Format::Raw};
  EXPECT_EQ(debug_pretty(transfer),
            "Transfer {\n    id: 7,\n    enhanced: false,\n    format: Raw,\n}");
  // The id text is the same one the command-line cases use, so it prints as [1, 2; 3] here too.
  const Get account = GetAccount{*AccountId::from_str("01800002000000000300000000000003"),
                                 Format::Json};
  EXPECT_EQ(debug_pretty(account),
            "Account(\n    GetStoreItemArgs {\n        id: [1, 2; 3],\n        format: Json,\n"
            "    },\n)");
}

}  // namespace
}  // namespace qel::cli
