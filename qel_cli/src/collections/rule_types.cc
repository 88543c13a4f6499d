/*
 * Converts rule variable types between their numbers and their two names. Text names come from the
 * Ty choice table and wire names from protos::rule_ty. Each lookup is exact and case-sensitive,
 * and a miss gives nullopt.
 */
#include "qel_cli/src/collections/rule_types.h"

#include "protos/src/rule_names.h"
#include "sdk/rbac.pb.h"

namespace qel::collections::roles {

std::optional<Ty> ty_from_text_name(std::string_view text) {
  for (const auto& alt : description_of<Ty>.alts) {
    if (alt.name == text) return alt.value;
  }
  return std::nullopt;
}

std::optional<Ty> ty_from_wire_name(std::string_view text) {
  return protos::rule_ty::from_str_name(text);
}

std::optional<std::string_view> ty_text_name(int number) {
  for (const auto& alt : description_of<Ty>.alts) {
    if (static_cast<int>(alt.value) == number) return alt.name;
  }
  return std::nullopt;
}

}  // namespace qel::collections::roles
