// The data-less choices of batch and migration files, each read through its own description as
// the records that hold it read it: its exact names, and whether a number names a member, alone
// or as the key of a one-entry mapping. Each choice follows its own rule; only some take a bare
// position. (BinFormat's table is in bin_format_test.cc.)

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "qel_cli/src/collections/banks.h"
#include "qel_cli/src/collections/effect.h"
#include "qel_cli/src/collections/rule_lists.h"
#include "qel_cli/src/collections/rule_types.h"
#include "qel_cli/src/commands/batch.h"
#include "qel_cli/src/commands/convert/convert.h"
#include "qel_cli/src/commands/create/create.h"
#include "qel_cli/src/commands/find/transfers.h"
#include "qel_cli/src/commands/update/transfer.h"
#include "sdk/src/format/debug_form.h"
#include "sdk/src/format/format.h"
#include "sdk/src/format/read_value.h"
#include "sdk/src/text/yaml_node.h"

namespace qel::cli {
namespace {

struct EnumCase {
  std::string_view yaml;
  std::string_view want;  // the member's debug form, or the reading error
};

template <class E, std::size_t N>
void expect_enum_reads(const EnumCase (&cases)[N], const ReadRules& rules = batch_file_rules()) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    auto node = parse_yaml(c.yaml);
    ASSERT_TRUE(node) << node.error().message;
    auto value = read_value<E>(*node, rules);
    EXPECT_EQ(value ? debug_line(*value) : value.error().message, c.want);
  }
}

TEST(EnumRecordsTest, AlgorithmTakesItsPositionAlone) {
  const EnumCase cases[] = {
      {"P256", "P256"},
      {"Ed25519", "Ed25519"},
      {"0", "P256"},
      {"1", "Ed25519"},
      {"{1: ~}", "Ed25519"},
      {"{Ed25519: ~}", "Ed25519"},
      {"2", "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {"-1", "invalid value: integer `-1`, expected variant index 0 <= i < 2"},
      {"'1'", "unknown variant `1`, expected `P256` or `Ed25519`"},
      {"ed25519", "unknown variant `ed25519`, expected `P256` or `Ed25519`"},
      {"1.0", "invalid type: floating point `1.0`, expected string or map"},
      {"[1]", "invalid type: sequence, expected string or map"},
  };
  expect_enum_reads<Algorithm>(cases);
}

TEST(EnumRecordsTest, TransferStatusOfFindTakesItsPositionAlone) {
  const EnumCase cases[] = {
      {"Rejected", "Rejected"},
      {"0", "Accepted"},
      {"1", "Pending"},
      {"2", "Expired"},
      {"3", "Rejected"},
      {"{3: ~}", "Rejected"},
      {"4", "invalid value: integer `4`, expected variant index 0 <= i < 4"},
      {"rejected",
       "unknown variant `rejected`, expected one of `Accepted`, `Pending`, `Expired`, `Rejected`"},
  };
  expect_enum_reads<find::TransferState>(cases);
}

TEST(EnumRecordsTest, OutputFormatTakesAPositionOnlyAsAKey) {
  const EnumCase cases[] = {
      {"Csv", "Csv"},
      {"{3: ~}", "Csv"},
      {"3", "invalid type: integer `3`, expected string or map"},
      {"csv", "unknown variant `csv`, expected one of `Json`, `Yaml`, `Raw`, `Csv`"},
  };
  expect_enum_reads<Format>(cases);
}

TEST(EnumRecordsTest, FileKindOfRunTakesAPositionOnlyAsAKey) {
  const EnumCase cases[] = {
      {"migration", "Migration"},
      {"{1: ~}", "Migration"},
      {"1", "invalid type: integer `1`, expected string or map"},
      {"Migration", "unknown variant `Migration`, expected `batch` or `migration`"},
  };
  expect_enum_reads<cli::Run>(cases);
}

TEST(EnumRecordsTest, TransferStateOfUpdateTakesAPositionOnlyAsAKey) {
  const EnumCase cases[] = {
      {"Reject", "Reject"},
      {"{1: ~}", "Reject"},
      {"1", "invalid type: integer `1`, expected string or map"},
      {"reject", "unknown variant `reject`, expected `Accept` or `Reject`"},
  };
  expect_enum_reads<TransferState>(cases);
}

TEST(EnumRecordsTest, RecordKindOfConvertTakesAPositionOnlyAsAKey) {
  const EnumCase cases[] = {
      {"roleBinding", "RoleBinding"},
      {"{3: ~}", "RoleBinding"},
      {"3", "invalid type: integer `3`, expected string or map"},
      {"RoleBinding",
       "unknown variant `RoleBinding`, expected one of `accountMetadata`, `accountSet`, `role`, "
       "`roleBinding`"},
  };
  expect_enum_reads<Deserialize>(cases);
}

// Inside rule lists no number names an effect or a type, and a one-entry mapping is refused.
TEST(EnumRecordsTest, EffectOfARuleTakesNoNumber) {
  const EnumCase cases[] = {
      {"Deny", "Deny"},
      {"1", "invalid type: integer `1`, expected string or map"},
      {"{1: ~}", "invalid type: integer `1`, expected variant identifier"},
      {"{Deny: ~}", "invalid type: Option value, expected unit"},
      {"deny", "unknown variant `deny`, expected `Allow` or `Deny`"},
  };
  expect_enum_reads<collections::roles::Effect>(cases, collections::roles::rule_list_batch_rules());
}

TEST(EnumRecordsTest, VariableTypeOfARuleTakesNoNumber) {
  const EnumCase cases[] = {
      {"Bool", "Bool"},
      {"10", "invalid type: integer `10`, expected string or map"},
      {"{10: ~}", "invalid type: integer `10`, expected variant identifier"},
      {"{U64: ~}", "invalid type: Option value, expected unit"},
      {"BOOL",
       "unknown variant `BOOL`, expected one of `U8`, `U16`, `U32`, `U64`, `I8`, `I16`, `I32`, "
       "`I64`, `F32`, `F64`, `Bool`, `String`"},
  };
  expect_enum_reads<collections::roles::Ty>(cases, collections::roles::rule_list_batch_rules());
}

// A bank's status and account type are their names alone: neither a number nor a mapping.
TEST(EnumRecordsTest, BankStatusIsItsNameAlone) {
  const EnumCase cases[] = {
      {"Suspended", "Suspended"},
      {"2", "invalid type: integer `2`, expected string or map"},
      {"{Suspended: ~}", "invalid type: unit value, expected unit"},
      {"{2: ~}", "invalid type: integer `2`, expected variant identifier"},
      {"{Suspended: ~, Active: ~}", "invalid value: map, expected map with a single key"},
      {"suspended",
       "unknown variant `suspended`, expected one of `Active`, `Pending`, `Suspended`, "
       "`Terminated`"},
  };
  expect_enum_reads<collections::banks::BankStatus>(cases);
}

TEST(EnumRecordsTest, BankAccountTypeIsItsNameAlone) {
  const EnumCase cases[] = {
      {"Drm", "Drm"},
      {"1", "invalid type: integer `1`, expected string or map"},
      {"{Drm: ~}", "invalid type: unit value, expected unit"},
      {"{1: ~}", "invalid type: integer `1`, expected variant identifier"},
      {"{drm: ~}", "unknown variant `drm`, expected `Cbdc` or `Drm`"},
      {"drm", "unknown variant `drm`, expected `Cbdc` or `Drm`"},
  };
  expect_enum_reads<collections::banks::BankAccountType>(cases);
}

}  // namespace
}  // namespace qel::cli
