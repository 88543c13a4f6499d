/*
 * Turns the optional `--context-id` text into raw bytes by hex decoding, with decoder errors
 * prefixed by the option's name.
 */
#include "qel_cli/src/context/context_id.h"

#include "codecs/src/hex.h"

namespace qel::cli {

CliResult<std::string> parse_context_id(const std::optional<std::string>& text) {
  if (!text) return std::string();
  auto bytes = decode_hex(*text);
  if (!bytes) return cli_fail("Invalid hex string for context_id: " + bytes.error().message);
  return std::move(*bytes);
}

}  // namespace qel::cli
