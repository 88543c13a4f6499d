#pragma once

#include <string>
#include <string_view>

#include "codecs/src/text_error.h"
#include "sdk/src/format/describe.h"

namespace qel {

// A byte string written as lower-case hex text, two digits per byte (context ids, the raw
// account ids of a contract); the empty string for no bytes. The debug form lists the bytes.
struct HexBytes {
  std::string bytes;

  friend bool operator==(const HexBytes&, const HexBytes&) = default;
};

// The bytes as lower-case hex.
std::string hex_bytes_text(const HexBytes& value);
// Hex text of either case to bytes; the hex decoder's error otherwise.
TextResult<HexBytes> hex_bytes_from_text(std::string_view text);
// The debug form: the list of byte values.
Status write_hex_bytes_debug(const HexBytes& value, ValueWriter& w);

// Writes `bytes` as a list of byte values, as the debug form shows byte strings.
Status write_byte_list(ValueWriter& w, std::string_view bytes);

constexpr auto describe(Tag<HexBytes>) {
  return as_text<HexBytes>("Hex-encoded byte buffer", &hex_bytes_text, &hex_bytes_from_text,
                           &write_hex_bytes_debug);
}

}  // namespace qel
