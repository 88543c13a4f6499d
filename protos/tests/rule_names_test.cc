/*
 * Checks rule_ty::from_str_name, which parses a Rule::Ty only from its exact schema name, and
 * display_name for Rule::Ty and Rule::Effect. A table pairs each type with its schema name and its
 * display name, which differ only for BOOL and STRING.
 */
#include "protos/src/rule_names.h"

#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace qel::protos {
namespace {

struct TyCase {
  sdk::Rule::Ty ty;
  std::string_view schema;
  std::string_view display;
};

constexpr TyCase k_ty_cases[] = {
    {sdk::Rule::U8, "U8", "U8"},       {sdk::Rule::U16, "U16", "U16"},
    {sdk::Rule::U32, "U32", "U32"},    {sdk::Rule::U64, "U64", "U64"},
    {sdk::Rule::I8, "I8", "I8"},       {sdk::Rule::I16, "I16", "I16"},
    {sdk::Rule::I32, "I32", "I32"},    {sdk::Rule::I64, "I64", "I64"},
    {sdk::Rule::F32, "F32", "F32"},    {sdk::Rule::F64, "F64", "F64"},
    {sdk::Rule::BOOL, "BOOL", "Bool"}, {sdk::Rule::STRING, "STRING", "String"},
};

TEST(RuleTy, SchemaNameParsesAndDisplayNameShows) {
  for (const auto& c : k_ty_cases) {
    SCOPED_TRACE(c.schema);
    // The expected value is wrapped in std::optional so that a failed parse compares as nullopt.
    EXPECT_EQ(rule_ty::from_str_name(c.schema), std::optional(c.ty));
    EXPECT_EQ(display_name(c.ty), c.display);
    // The generated enumeration names agree with the schema names parsed here.
    EXPECT_EQ(sdk::Rule::Ty_Name(c.ty), c.schema);
  }
  // BOOL and STRING parse to 10 and 11.
  EXPECT_EQ(static_cast<int>(*rule_ty::from_str_name("BOOL")), 10);
  EXPECT_EQ(static_cast<int>(*rule_ty::from_str_name("STRING")), 11);
}

TEST(RuleTy, FromStrNameRejectsAnyOtherText) {
  // Display spellings, lower case, surrounding spaces, extra or missing characters and a trailing
  // zero byte all fail. The last view is built with length 3 so that the zero byte is kept.
  constexpr std::string_view k_rejected[] = {
      "Bool", "String", "bool", "string", "u8", "f64", "", " BOOL", "BOOL ", "U8x", "U", "U 8",
      std::string_view("U8\0", 3),
  };
  for (auto text : k_rejected) {
    SCOPED_TRACE(std::string(text));
    EXPECT_EQ(rule_ty::from_str_name(text), std::nullopt);
  }
}

TEST(RuleEffect, DisplayNames) {
  EXPECT_EQ(display_name(sdk::Rule::ALLOW), "Allow");
  EXPECT_EQ(display_name(sdk::Rule::DENY), "Deny");
}

TEST(RuleNames, UnnamedNumbersShowAsNumbers) {
  // Enumerations are open: the ledger may hold numbers that this client does not name.
  EXPECT_EQ(display_name(static_cast<sdk::Rule::Ty>(12)), "12");
  EXPECT_EQ(display_name(static_cast<sdk::Rule::Effect>(7)), "7");
}

}  // namespace
}  // namespace qel::protos
