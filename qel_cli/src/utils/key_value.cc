/*
 * Splits a key=value argument at its first "=": "a=b=c" gives key "a" and value "b=c".
 */
#include "qel_cli/src/utils/key_value.h"

namespace qel::cli {

tl::expected<KeyValue, std::string> parse_key_value(std::string_view text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return tl::unexpected(std::string("missing value"));
  return KeyValue{std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))};
}

}  // namespace qel::cli
