#pragma once

#include <string>
#include <string_view>

#include "codecs/src/text_error.h"
#include "sdk/src/format/describe.h"

namespace qel {

// The raw bytes of a public key that owns or created a document; any length, no format checked.
// Typed and shown as standard base64.
struct PublicKey {
  std::string bytes;

  // Decodes standard base64 ("=" fill optional); fails with the base64 decoder's text.
  static TextResult<PublicKey> from_str(std::string_view text);

  // A copy of the key bytes.
  std::string to_vec() const { return bytes; }
  // Standard base64 with "=" fill.
  std::string to_string() const;
  // The diagnostic form: PublicKey([1, 2, 3]).
  std::string debug_string() const;

  friend bool operator==(const PublicKey&, const PublicKey&) = default;
};

// A PublicKey is written as base64 text; readers name it "a base64 string".
std::string public_key_text(const PublicKey& key);
// The debug form: PublicKey(list of byte values).
Status write_public_key_debug(const PublicKey& key, ValueWriter& w);
constexpr auto describe(Tag<PublicKey>) {
  return as_text<PublicKey>("a base64 string", &public_key_text, &PublicKey::from_str,
                            &write_public_key_debug);
}

}  // namespace qel
