// The bank, role, role-binding and directory-entry records as batch files hold them: required
// keys, the exact variant names, and texts taken as written.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "qel_cli/src/commands/create/create.h"
#include "qel_cli/tests/create/batch_reading.h"

namespace qel::cli {
namespace {

// Each argument type is read on its own, outside any create entry. A bank needs `accounts` even
// when empty, and an account id such as `zz` is not checked at this stage. Variant names are
// case-sensitive. A role needs `rule`, refuses a repeated key, ignores unknown keys and takes
// nulls for optional fields. A binding needs both `role` and `is_universal`.
TEST(DocumentRecordsReadTest, RequiredKeysAndVariantNames) {
  const RefusalCase banks[] = {
      {"{}", "missing field `accounts`"},
      {"{accounts: []}", "ok"},
      {"{accounts: [{account_type: Cbdc, id: zz}], status: Suspended}", "ok"},
      {"{accounts: [{account_type: cbdc, id: 01}]}",
       "unknown variant `cbdc`, expected `Cbdc` or `Drm`"},
      {"{accounts: [], status: active}",
       "unknown variant `active`, expected one of `Active`, `Pending`, `Suspended`, `Terminated`"},
      {"{accounts: [{id: 01}]}", "missing field `account_type`"},
  };
  expect_read_errors<CreateBankArgs>(banks);
  const RefusalCase roles[] = {
      {"{}", "missing field `rule`"},
      {"{rule: []}", "ok"},
      {"{rule: [], name: a, name: b}", "duplicate field `name`"},
      {"{rule: [], id: null, owner: null, labels: [[k, v]], extra: 1}", "ok"},
      // The rules are read as in every role record of a batch file.
      {"{rule: [{collection: c, permissions: [Read], effect: Deny, types: [[x, U64]]}]}", "ok"},
      {"{rule: [{collection: c, permissions: [Read], effect: {Deny: ~}}]}",
       "invalid type: Option value, expected unit"},
      {"{rule: [{collection: c, permissions: [Read], types: [[x, {U64: ~}]]}]}",
       "invalid type: Option value, expected unit"},
      {"{rule: [{collection: c}]}", "missing field: permissions"},
  };
  expect_read_errors<CreateRoleArgs>(roles);
  const RefusalCase bindings[] = {
      {"{role: 0a0b}", "missing field `is_universal`"},
      {"{is_universal: false}", "missing field `role`"},
      {"{role: 0a0b, is_universal: true, labels: [[a, b]], attributes: {n: 5}}", "ok"},
  };
  expect_read_errors<CreateRoleBindingArgs>(bindings);
}

// No field is checked, trimmed or case-folded when read from a batch file: a malformed endpoint, a
// lower-case country code and surrounding spaces all survive.
TEST(DocumentRecordsReadTest, BatchTextsAreTakenAsWritten) {
  auto bank = read_yaml<CreateBankArgs>(
      "{accounts: [], endpoint: not a url, country_code: pl, bic_swift_code: ' x '}");
  // Asserting first means the optional fields are only dereferenced once the read has succeeded.
  ASSERT_TRUE(bank.has_value()) << bank.error().message;
  EXPECT_EQ(bank->endpoint->value, "not a url");
  EXPECT_EQ(bank->country_code->value, "pl");
  EXPECT_EQ(bank->bic_swift_code->value, " x ");
}

// The content is a mapping searched in order for the first key naming an entry; other keys are
// ignored.
TEST(DocumentRecordsReadTest, DirectoryEntryNamesItsVariant) {
  // A complete alias entry, reused where an alias must read or must come before or after another
  // entry.
  const std::string alias =
      "alias: {handle: h, display_name: d, alias_type: email, account_set_id: "
      "67e55044-10b1-426f-9247-bb680e5fe0c8, operator: o}";
  const RefusalCase entries[] = {
      {"{" + alias + "}", "ok"},
      {"{ledger: {operator: o, url: u}}", "ok"},
      {"{junk: 1, ledger: {operator: o, url: u}}", "ok"},
      {"{ledger: {operator: o, url: u}, " + alias + "}", "ok"},
      {"{objectUrl: ~}", "ok"},
      {"{objectUrl: {}}", "ok"},
      {"{objectUrl: []}", "invalid type: sequence, expected unit"},
      {"{objectUrl: {a: 1}}", "invalid type: map, expected unit"},
      {"objectUrl", "invalid type: string \"objectUrl\", expected struct DirectoryEntry"},
      {"~", "invalid type: unit value, expected struct DirectoryEntry"},
      {"{}", "no variant of enum CreateDirEntry found in flattened data"},
      {"{junk: 1, 0: {operator: o, url: u}}",
       "no variant of enum CreateDirEntry found in flattened data"},
      {"{ledger: {operator: o}}", "missing field `url`"},
      {"{ledger: {operator: o}, " + alias + "}", "missing field `url`"},
  };
  expect_read_errors<CreateDirectoryEntry>(entries);
  // `entry` is the index into `cmd`, whose alternatives hold alias at 0, ledger at 1 and objectUrl
  // at 2.
  struct Case {
    std::string yaml;
    std::size_t entry;  // which of alias, ledger and objectUrl is read
  };
  // Key order, not a fixed priority, picks the entry. An `objectUrl` nested under an unknown key
  // does not count, so the top-level one at index 2 wins there.
  const Case firsts[] = {
      {"{ledger: {operator: o, url: u}, " + alias + "}", 1},
      {"{" + alias + ", ledger: {operator: o, url: u}}", 0},
      {"{junk: {objectUrl: ~}, objectUrl: ~, ledger: {operator: o, url: u}}", 2},
  };
  for (const auto& c : firsts) {
    SCOPED_TRACE(c.yaml);
    auto entry = read_yaml<CreateDirectoryEntry>(c.yaml);
    ASSERT_TRUE(entry.has_value()) << entry.error().message;
    EXPECT_EQ(entry->cmd.index(), c.entry);
  }
  auto read = read_yaml<CreateDirectoryEntry>("{" + alias + "}");
  ASSERT_TRUE(read.has_value());
  // The alias's `operator` key is read into the `operator_` field.
  EXPECT_EQ(std::get<DirEntryAlias>(read->cmd).operator_, "o");
}

}  // namespace
}  // namespace qel::cli
