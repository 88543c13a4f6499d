/*
 * Parses an effect from its exact, case-sensitive text, so "allow" or " Allow" fails with the
 * fixed message.
 */
#include "qel_cli/src/collections/effect.h"

namespace qel::collections::roles {

TextResult<Effect> effect_from_str(std::string_view text) {
  if (text == "Allow") return Effect::Allow;
  if (text == "Deny") return Effect::Deny;
  return text_error("effect must be 'Allow' or 'Deny'");
}

}  // namespace qel::collections::roles
