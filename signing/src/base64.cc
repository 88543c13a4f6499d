/*
 * Standard base64 both ways through libsodium, each call first making sure libsodium is
 * initialised; decoding succeeds only when the whole text is consumed.
 */
#include "signing/src/base64.h"

#include <sodium.h>

#include "signing/src/sodium_init.h"

namespace qel::signing {

std::string encode_base64(std::string_view bytes) {
  init_sodium();
  constexpr int k_variant = sodium_base64_VARIANT_ORIGINAL;
  // ENCODED_LEN counts the NUL that sodium_bin2base64 writes; e.g. 4 bytes give 8 characters plus
  // 1, trimmed below.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), k_variant), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), k_variant);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

std::optional<std::string> decode_base64(std::string_view text) {
  init_sodium();
  // Room for the decoded bytes: each 4 characters yield at most 3, plus 3 spare; e.g. 8 characters
  // give 9.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // Rejects non-alphabet characters, missing fill and non-zero trailing bits.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), nullptr, &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    // An end pointer short of the text's end means decoding stopped early, so partial decodes are
    // refused too.
    return std::nullopt;
  }
  bytes.resize(len);
  return bytes;
}

}  // namespace qel::signing
