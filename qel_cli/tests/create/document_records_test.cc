// The bank, role, role-binding and directory-entry records as batch files hold them: required
// keys, the exact variant names, and texts taken as written.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "qel_cli/src/commands/create/create.h"
#include "qel_cli/tests/create/batch_reading.h"

namespace qel::cli {
namespace {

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
  };
  expect_read_errors<CreateRoleArgs>(roles);
  const RefusalCase bindings[] = {
      {"{role: 0a0b}", "missing field `is_universal`"},
      {"{is_universal: false}", "missing field `role`"},
      {"{role: 0a0b, is_universal: true, labels: [[a, b]], attributes: {n: 5}}", "ok"},
  };
  expect_read_errors<CreateRoleBindingArgs>(bindings);
}

TEST(DocumentRecordsReadTest, BatchTextsAreTakenAsWritten) {
  auto bank = read_yaml<CreateBankArgs>(
      "{accounts: [], endpoint: not a url, country_code: pl, bic_swift_code: ' x '}");
  ASSERT_TRUE(bank.has_value()) << bank.error().message;
  EXPECT_EQ(bank->endpoint->value, "not a url");
  EXPECT_EQ(bank->country_code->value, "pl");
  EXPECT_EQ(bank->bic_swift_code->value, " x ");
}

TEST(DocumentRecordsReadTest, DirectoryEntryNamesItsVariant) {
  const RefusalCase entries[] = {
      {"{alias: {handle: h, display_name: d, alias_type: email, account_set_id: "
       "67e55044-10b1-426f-9247-bb680e5fe0c8, operator: o}}",
       "ok"},
      {"{ledger: {operator: o, url: u}}", "ok"},
      {"objectUrl", "ok"},
      {"{ledger: {operator: o}}", "missing field `url`"},
  };
  expect_read_errors<CreateDirectoryEntry>(entries);
  auto alias = read_yaml<CreateDirectoryEntry>(
      "{alias: {handle: h, display_name: d, alias_type: email, account_set_id: "
      "67e55044-10b1-426f-9247-bb680e5fe0c8, operator: o}}");
  ASSERT_TRUE(alias.has_value());
  EXPECT_EQ(std::get<DirEntryAlias>(alias->cmd).operator_, "o");
}

}  // namespace
}  // namespace qel::cli
