#pragma once

#include <string>
#include <string_view>

#include "sdk/src/text/text_error.h"
#include "sdk/src/types/describe.h"

namespace qel {

// A byte string written as lower-case hex text, two digits per byte (context ids, the raw
// account ids of a contract); the empty string for no bytes. The debug form lists the bytes.
struct HexBytes {
  std::string bytes;

  friend bool operator==(const HexBytes&, const HexBytes&) = default;
};

std::string hex_bytes_text(const HexBytes& value);
TextResult<HexBytes> hex_bytes_from_text(std::string_view text);
Status write_hex_bytes_debug(const HexBytes& value, ValueWriter& w);
constexpr auto describe(Tag<HexBytes>) {
  return as_text<HexBytes>("Hex-encoded byte buffer", &hex_bytes_text, &hex_bytes_from_text,
                           &write_hex_bytes_debug);
}

}  // namespace qel
