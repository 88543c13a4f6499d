#pragma once

#include <string_view>

#include "sdk/src/format/describe.h"

namespace qel::collections::roles {

// Whether a rule grants (Allow, the default) or withholds (Deny) its permissions; on the wire
// ALLOW (0) and DENY (1).
enum class Effect { Allow, Deny };

// Exactly "Allow" or "Deny"; anything else fails with "effect must be 'Allow' or 'Deny'".
TextResult<Effect> effect_from_str(std::string_view text);

// Written and read as "Allow" and "Deny".
constexpr auto describe(Tag<Effect>) {
  return choice("Effect", unit("Allow", Effect::Allow), unit("Deny", Effect::Deny));
}

}  // namespace qel::collections::roles
