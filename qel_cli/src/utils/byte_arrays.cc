/*
 * Parses bracketed, comma-separated byte lists in hex or decimal into a byte string. read_bytes
 * trims the text, elements checks the brackets and splits and trims the pieces, then each piece is
 * checked for a "0x" prefix when hex and parsed with a cap of 0xff.
 */
#include "qel_cli/src/utils/byte_arrays.h"

#include <vector>

#include "qel_cli/src/utils/parse_integer.h"
#include "sdk/src/text/unicode_space.h"

namespace qel::cli {
namespace {

// The trimmed elements between the brackets, or nothing when the brackets are missing.
std::optional<std::vector<std::string_view>> elements(std::string_view text) {
  // Text shorter than two characters cannot hold both brackets.
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
  std::string_view inner = text.substr(1, text.size() - 2);
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t comma = inner.find(',');
    // With no comma left, substr(0, npos) takes the rest, so the last piece is always pushed even
    // when empty: "[]" gives one empty element and "[1,]" ends with one.
    out.push_back(trim_unicode_space(inner.substr(0, comma)));
    if (comma == std::string_view::npos) return out;
    inner.remove_prefix(comma + 1);
  }
}

CliResult<std::string> read_bytes(std::string_view raw, bool hex, std::string_view kind) {
  const std::string_view text = trim_unicode_space(raw);
  const std::string malformed =
      "not a valid " + std::string(kind) + ": '" + std::string(text) + "'";
  auto items = elements(text);
  if (!items) return cli_fail(malformed);
  std::string bytes;
  for (std::string_view item : *items) {
    if (hex) {
      // Only a lowercase "0x" is taken.
      if (item.size() < 2 || item.substr(0, 2) != "0x") return cli_fail(malformed);
      item.remove_prefix(2);
    }
    // The cap rejects "256" or "0x100" with the too-large message, and "0x" alone fails as empty.
    auto value = parse_unsigned(item, 0xff, hex ? 16 : 10);
    if (!value) return cli_fail(value.error());
    bytes.push_back(static_cast<char>(*value));
  }
  return bytes;
}

}  // namespace

CliResult<std::string> vec_from_hex_array(std::string_view text) {
  return read_bytes(text, true, "hex array");
}

CliResult<std::string> vec_from_int_array(std::string_view text) {
  return read_bytes(text, false, "int array");
}

}  // namespace qel::cli
