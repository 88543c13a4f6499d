/*
 * Maps rule variable types to their schema and display names through one table that is searched
 * linearly in both directions. Rule effects are named by a switch. Any number missing from the
 * table or the switch is shown as its digits.
 */
#include "protos/src/rule_names.h"

#include <array>
#include <utility>

namespace qel::protos {

namespace {

struct TyName {
  sdk::Rule::Ty ty;
  std::string_view schema;
  std::string_view display;
};

// Schema and display names differ only for BOOL and STRING. from_str_name matches against the
// schema column only, so "Bool" and "String" are never parsed.
constexpr std::array<TyName, 12> k_ty_names = {{
    {sdk::Rule::U8, "U8", "U8"},
    {sdk::Rule::U16, "U16", "U16"},
    {sdk::Rule::U32, "U32", "U32"},
    {sdk::Rule::U64, "U64", "U64"},
    {sdk::Rule::I8, "I8", "I8"},
    {sdk::Rule::I16, "I16", "I16"},
    {sdk::Rule::I32, "I32", "I32"},
    {sdk::Rule::I64, "I64", "I64"},
    {sdk::Rule::F32, "F32", "F32"},
    {sdk::Rule::F64, "F64", "F64"},
    {sdk::Rule::BOOL, "BOOL", "Bool"},
    {sdk::Rule::STRING, "STRING", "String"},
}};

}  // namespace

namespace rule_ty {

std::optional<sdk::Rule::Ty> from_str_name(std::string_view text) {
  for (const auto& name : k_ty_names) {
    // The first exact match wins. Since the schema names are all distinct, at most one entry can
    // match.
    if (name.schema == text) return name.ty;
  }
  return std::nullopt;
}

}  // namespace rule_ty

std::string display_name(sdk::Rule::Ty ty) {
  for (const auto& name : k_ty_names) {
    // Lookup by value means an enumerator added to the schema but not to this table falls through
    // to its number.
    if (name.ty == ty) return std::string(name.display);
  }
  // Enumerations are open: the ledger may send a number this client does not name.
  return std::to_string(static_cast<int>(ty));
}

std::string display_name(sdk::Rule::Effect effect) {
  switch (effect) {
    case sdk::Rule::ALLOW:
      return "Allow";
    case sdk::Rule::DENY:
      return "Deny";
    default:
      // An effect number outside ALLOW and DENY, such as 7, is shown as "7".
      return std::to_string(static_cast<int>(effect));
  }
}

}  // namespace qel::protos
