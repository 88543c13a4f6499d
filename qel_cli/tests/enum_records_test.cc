// The data-less choices of batch and migration files, each read through its own description as
// the records that hold it read it: its exact names, and whether a number names a member, alone
// or as the key of a one-entry mapping. Each choice follows its own rule; only some take a bare
// position. (BinFormat's table is in bin_format_test.cc.)

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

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

// One YAML text and what it reads as: the member's debug form, or the reading error.
struct EnumCase {
  std::string_view yaml;
  std::string_view want;
};

// Reads `yaml` as an E under the rules that `rules` gives (batch records by default).
template <class E, const ReadRules& (*rules)() = batch_file_rules>
std::string read_as(std::string_view yaml) {
  auto node = parse_yaml(yaml);
  if (!node) return "YAML: " + node.error().message;
  auto value = read_value<E>(*node, rules());
  return value ? debug_line(*value) : value.error().message;
}

// One choice, how it reads, and its cases.
struct EnumTable {
  std::string_view rule;  // what the cases show
  std::string (*read)(std::string_view yaml);
  std::vector<EnumCase> cases;
};

using collections::banks::BankAccountType;
using collections::banks::BankStatus;
using collections::roles::Effect;
using collections::roles::rule_list_batch_rules;
using collections::roles::Ty;

TEST(EnumRecordsTest, EachChoiceReadsByItsOwnRule) {
  const EnumTable tables[] = {
      {"Algorithm takes its position alone",
       read_as<Algorithm>,
       {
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
       }},
      {"the transfer status of find takes its position alone",
       read_as<find::TransferState>,
       {
           {"Rejected", "Rejected"},
           {"0", "Accepted"},
           {"1", "Pending"},
           {"2", "Expired"},
           {"3", "Rejected"},
           {"{3: ~}", "Rejected"},
           {"4", "invalid value: integer `4`, expected variant index 0 <= i < 4"},
           {"rejected",
            "unknown variant `rejected`, expected one of `Accepted`, `Pending`, `Expired`, "
            "`Rejected`"},
       }},
      {"the output format takes a position only as a key",
       read_as<Format>,
       {
           {"Csv", "Csv"},
           {"{3: ~}", "Csv"},
           {"3", "invalid type: integer `3`, expected string or map"},
           {"csv", "unknown variant `csv`, expected one of `Json`, `Yaml`, `Raw`, `Csv`"},
       }},
      {"the file kind of run takes a position only as a key",
       read_as<cli::Run>,
       {
           {"migration", "Migration"},
           {"{1: ~}", "Migration"},
           {"1", "invalid type: integer `1`, expected string or map"},
           {"Migration", "unknown variant `Migration`, expected `batch` or `migration`"},
       }},
      {"the transfer state of update takes a position only as a key",
       read_as<TransferState>,
       {
           {"Reject", "Reject"},
           {"{1: ~}", "Reject"},
           {"1", "invalid type: integer `1`, expected string or map"},
           {"reject", "unknown variant `reject`, expected `Accept` or `Reject`"},
       }},
      {"the record kind of convert takes a position only as a key",
       read_as<Deserialize>,
       {
           {"roleBinding", "RoleBinding"},
           {"{3: ~}", "RoleBinding"},
           {"3", "invalid type: integer `3`, expected string or map"},
           {"RoleBinding",
            "unknown variant `RoleBinding`, expected one of `accountMetadata`, `accountSet`, "
            "`role`, `roleBinding`"},
       }},
      // Inside rule lists no number names an effect or a type, and a one-entry mapping is
      // refused.
      {"the effect of a rule takes no number",
       read_as<Effect, rule_list_batch_rules>,
       {
           {"Deny", "Deny"},
           {"1", "invalid type: integer `1`, expected string or map"},
           {"{1: ~}", "invalid type: integer `1`, expected variant identifier"},
           {"{Deny: ~}", "invalid type: Option value, expected unit"},
           {"deny", "unknown variant `deny`, expected `Allow` or `Deny`"},
       }},
      {"the variable type of a rule takes no number",
       read_as<Ty, rule_list_batch_rules>,
       {
           {"Bool", "Bool"},
           {"10", "invalid type: integer `10`, expected string or map"},
           {"{10: ~}", "invalid type: integer `10`, expected variant identifier"},
           {"{U64: ~}", "invalid type: Option value, expected unit"},
           {"BOOL",
            "unknown variant `BOOL`, expected one of `U8`, `U16`, `U32`, `U64`, `I8`, `I16`, "
            "`I32`, `I64`, `F32`, `F64`, `Bool`, `String`"},
       }},
      // A bank's status and account type are their names alone: neither a number nor a mapping.
      {"a bank's status is its name alone",
       read_as<BankStatus>,
       {
           {"Suspended", "Suspended"},
           {"2", "invalid type: integer `2`, expected string or map"},
           {"{Suspended: ~}", "invalid type: unit value, expected unit"},
           {"{2: ~}", "invalid type: integer `2`, expected variant identifier"},
           {"{Suspended: ~, Active: ~}", "invalid value: map, expected map with a single key"},
           {"suspended",
            "unknown variant `suspended`, expected one of `Active`, `Pending`, `Suspended`, "
            "`Terminated`"},
       }},
      {"a bank's account type is its name alone",
       read_as<BankAccountType>,
       {
           {"Drm", "Drm"},
           {"1", "invalid type: integer `1`, expected string or map"},
           {"{Drm: ~}", "invalid type: unit value, expected unit"},
           {"{1: ~}", "invalid type: integer `1`, expected variant identifier"},
           {"{drm: ~}", "unknown variant `drm`, expected `Cbdc` or `Drm`"},
           {"drm", "unknown variant `drm`, expected `Cbdc` or `Drm`"},
       }},
  };
  for (const EnumTable& table : tables) {
    SCOPED_TRACE(table.rule);
    for (const EnumCase& c : table.cases) {
      SCOPED_TRACE(c.yaml);
      EXPECT_EQ(table.read(c.yaml), c.want);
    }
  }
}

}  // namespace
}  // namespace qel::cli
