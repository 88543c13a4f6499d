/*
 * Converts HexBytes between raw bytes, hex text through the hex codec, and a debug list of byte
 * values.
 */
#include "sdk/src/types/hex_bytes.h"

#include "codecs/src/hex.h"
#include "sdk/src/format/value_writer.h"

namespace qel {

std::string hex_bytes_text(const HexBytes& value) { return encode_hex(value.bytes); }

TextResult<HexBytes> hex_bytes_from_text(std::string_view text) {
  auto bytes = decode_hex(text);
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  return HexBytes{std::move(*bytes)};
}

Status write_hex_bytes_debug(const HexBytes& value, ValueWriter& w) {
  return write_byte_list(w, value.bytes);
}

Status write_byte_list(ValueWriter& w, std::string_view bytes) {
  QEL_TRY(w.begin_list(bytes.size()));
  for (const char c : bytes) {
    QEL_TRY(w.element());
    // Casting through unsigned char keeps bytes from 128 to 255 positive instead of printing them
    // as negative numbers.
    QEL_TRY(w.unsigned_integer(static_cast<unsigned char>(c)));
  }
  return w.end_list();
}

}  // namespace qel
