#pragma once

// The types of the variables a rule's guard uses, as text. One table gives each type's number,
// its wire name (used only on the command line: "BOOL") and its text name (used in every YAML,
// JSON and RON text and in the debug form: "Bool").

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "sdk/src/format/describe.h"

namespace qel::sdk {
enum Rule_Ty : int;
}

namespace qel::collections::roles {

// The wire type of a rule variable (numbers 0 to 11).
using Ty = sdk::Rule_Ty;

// One (variable name, type) annotation of a rule.
using TypeEntry = std::pair<std::string, Ty>;

// The type whose text name is exactly `text` ("U8" ... "F64", "Bool", "String").
std::optional<Ty> ty_from_text_name(std::string_view text);
// The type whose wire name is exactly `text` ("U8" ... "F64", "BOOL", "STRING").
std::optional<Ty> ty_from_wire_name(std::string_view text);
// The text name of a wire number; nothing for a number outside 0 to 11.
std::optional<std::string_view> ty_text_name(int number);

}  // namespace qel::collections::roles

namespace qel {

// Types are written and read by their text names, in table order.
constexpr auto describe(Tag<sdk::Rule_Ty>) {
  constexpr auto ty = [](int n) { return static_cast<sdk::Rule_Ty>(n); };
  return choice("Ty", unit("U8", ty(0)), unit("U16", ty(1)), unit("U32", ty(2)),
                unit("U64", ty(3)), unit("I8", ty(4)), unit("I16", ty(5)), unit("I32", ty(6)),
                unit("I64", ty(7)), unit("F32", ty(8)), unit("F64", ty(9)),
                unit("Bool", ty(10)), unit("String", ty(11)));
}

}  // namespace qel
