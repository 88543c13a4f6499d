#include "sdk/src/grpc/idp_api_key.h"

#include <algorithm>
#include <cstdlib>

namespace qel {

std::optional<std::string> idp_api_key() {
  const char* value = std::getenv(k_idp_api_key_variable);
  if (value == nullptr || *value == '\0') return std::string(k_default_idp_api_key);
  std::string key(value);
  // A line break or other control byte would forge a further header.
  const bool printable = std::all_of(key.begin(), key.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte != 0x7f;
  });
  if (!printable) return std::nullopt;
  return key;
}

}  // namespace qel
