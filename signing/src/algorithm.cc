/*
 * Turns a signature algorithm into its schema name, or into its decimal number when the enum has
 * no such value.
 */
#include "signing/src/algorithm.h"

namespace qel::signing {

std::string algorithm_name(Algorithm algorithm) {
  if (!sdk::transaction::Signature_Algorithm_IsValid(algorithm)) {
    return std::to_string(static_cast<int>(algorithm));
  }
  return sdk::transaction::Signature_Algorithm_Name(algorithm);
}

}  // namespace qel::signing
