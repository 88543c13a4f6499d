#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sdk/rbac.pb.h"

namespace qel::protos {

namespace rule_ty {

// The type whose schema name ("U8" ... "BOOL", "STRING") is exactly `text`, else nothing.
// Case-sensitive and untrimmed: "Bool", "bool" and " BOOL" all give nothing.
std::optional<sdk::Rule::Ty> from_str_name(std::string_view text);

}  // namespace rule_ty

// How a rule variable type is shown: its schema name, except "Bool" and "String".
// A number the enumeration does not name is shown as that number.
std::string display_name(sdk::Rule::Ty ty);

// How a rule effect is shown: "Allow" or "Deny"; an unnamed number is shown as that number.
std::string display_name(sdk::Rule::Effect effect);

}  // namespace qel::protos
