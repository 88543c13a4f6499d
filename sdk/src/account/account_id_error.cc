/*
 * Maps each AccountIdError to two texts: the user message returned by to_string and the bare
 * enumerator name returned by debug_string.
 */
#include "sdk/src/account/account_id_error.h"

namespace qel {

std::string_view to_string(AccountIdError error) {
  switch (error) {
    case AccountIdError::MissingRoot:
      return "missing root account ID/index";
    case AccountIdError::InvalidDepth:
      return "maximum account ID depth exceeded";
    case AccountIdError::IndexRange:
      return "account index exceeds supported range for the account type";
    case AccountIdError::InvalidSpecialBits:
      return "raw account ID value has invalid special bit values";
    case AccountIdError::NotIssuance:
      return "expected issuance account for the base account ID";
    case AccountIdError::NotLeaf:
      return "expected leaf account for the base account ID";
    case AccountIdError::InvalidLen:
      return "invalid length for raw ID byte slice";
  }
  // Every enumerator returns inside the switch, so this line is reached only for a value outside
  // them, such as a stray byte cast to the enum.
  return "invalid account ID";
}

std::string_view debug_string(AccountIdError error) {
  switch (error) {
    case AccountIdError::MissingRoot:
      return "MissingRoot";
    case AccountIdError::InvalidDepth:
      return "InvalidDepth";
    case AccountIdError::IndexRange:
      return "IndexRange";
    case AccountIdError::InvalidSpecialBits:
      return "InvalidSpecialBits";
    case AccountIdError::NotIssuance:
      return "NotIssuance";
    case AccountIdError::NotLeaf:
      return "NotLeaf";
    case AccountIdError::InvalidLen:
      return "InvalidLen";
  }
  // The same fallback for the diagnostic form: the enum's own name is returned when the value
  // matches no enumerator.
  return "AccountIdError";
}

}  // namespace qel
