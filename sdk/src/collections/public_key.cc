/*
 * Converts PublicKey bytes to and from base64 text. It also builds the key's two debug forms: a
 * plain string listing each byte in decimal, and a ValueWriter tuple struct holding the byte list.
 */
#include "sdk/src/collections/public_key.h"

#include "codecs/src/base64.h"
#include "sdk/src/format/value_writer.h"
#include "sdk/src/types/hex_bytes.h"

namespace qel {

TextResult<PublicKey> PublicKey::from_str(std::string_view text) {
  auto bytes = decode_base64(text);
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  return PublicKey{std::move(*bytes)};
}

std::string PublicKey::to_string() const { return encode_base64(bytes); }

std::string PublicKey::debug_string() const {
  std::string out = "PublicKey([";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ", ";
    // Casting to unsigned char makes byte 0xff print as 255 rather than -1 on platforms where char
    // is signed.
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  return out + "])";
}

std::string public_key_text(const PublicKey& key) { return key.to_string(); }

Status write_public_key_debug(const PublicKey& key, ValueWriter& w) {
  QEL_TRY(w.begin_tuple_struct("PublicKey", 1));
  QEL_TRY(w.element());
  QEL_TRY(write_byte_list(w, key.bytes));
  return w.end_tuple_struct();
}

}  // namespace qel
