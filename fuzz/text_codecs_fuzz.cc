// The text codecs that read outside input (hex, base64, UUIDs, base32hex) and the escapes that
// quote it back in messages: a decoder either refuses or yields bytes that encode back to the
// same text, and bytes always survive an encode and decode.

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "codecs/src/base32hex.h"
#include "codecs/src/base64.h"
#include "codecs/src/debug_escape.h"
#include "codecs/src/hex.h"
#include "codecs/src/utf8.h"
#include "codecs/src/uuid.h"
#include "fuzz/fuzz_check.h"
#include "sdk/src/text/unicode_space.h"

namespace {

using qel::fuzz::check;

// Lowercases ASCII letters byte by byte, so hex written in capitals such as "0A" compares equal to
// the encoder's "0a".
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Drops trailing '=' so unpadded and padded base64 compare as one text: "QQ" and "QQ==" both
// become "QQ".
std::string_view without_fill(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  return text;
}

void check_decoders(std::string_view text) {
  // Hex that decodes must be the encoder's own spelling up to case.
  if (auto bytes = qel::decode_hex(text)) {
    check(qel::encode_hex(*bytes) == lower(text), "hex reads back");
  }
  // A decode with a required size of 16 must give 16 bytes and agree with plain hex decoding.
  if (auto bytes = qel::decode_hex_exact(text, 16)) {
    check(bytes->size() == 16 && qel::decode_hex(text) == *bytes, "exact hex is hex");
  }
  if (auto bytes = qel::decode_base64(text)) {
    check(without_fill(qel::encode_base64(*bytes)) == without_fill(text), "base64 reads back");
  }
  // The padded reader must accept only the exact text the encoder writes, padding included.
  if (auto bytes = qel::decode_base64_padded(text)) {
    check(qel::encode_base64(*bytes) == text, "padded base64 reads back");
  }
  // A UUID read from any spelling must read back from each of the four written forms.
  if (auto uuid = qel::parse_uuid(text)) {
    for (auto form : {qel::UuidForm::Simple, qel::UuidForm::Hyphenated, qel::UuidForm::Braced,
                      qel::UuidForm::Urn}) {
      check(qel::parse_uuid(qel::format_uuid(*uuid, form)) == *uuid, "UUID forms read back");
    }
  }
  // Compared without case folding, so the decoder must accept only the encoder's exact spelling.
  if (auto bytes = qel::decode_base32hex(text)) {
    check(qel::encode_base32hex(*bytes) == text, "base32hex reads back");
  }
}

void check_encoders(std::string_view bytes) {
  // Every byte string, the empty one too, must survive each encode and decode.
  check(qel::decode_hex(qel::encode_hex(bytes)) == std::string(bytes), "hex round trip");
  check(qel::decode_base64(qel::encode_base64(bytes)) == std::string(bytes), "base64 round trip");
  check(qel::decode_base64_padded(qel::encode_base64(bytes)) == std::string(bytes),
        "padded base64 round trip");
  check(qel::decode_base32hex(qel::encode_base32hex(bytes)) == std::string(bytes),
        "base32hex round trip");
  // Whatever bytes a UUID is built from must come back unchanged.
  if (auto uuid = qel::uuid_from_bytes(bytes)) {
    check(std::string_view(reinterpret_cast<const char*>(uuid->data()), uuid->size()) == bytes,
          "UUID bytes");
  }
}

// Escaped text is quoted, and well-formed UTF-8 reads as whole characters.
void check_escapes(std::string_view text) {
  const std::string debug = qel::debug_string(text);
  // Even empty text gets its two quote marks.
  check(debug.size() >= 2 && debug.front() == '"' && debug.back() == '"', "debug form quotes");
  std::string ron;
  qel::append_ron_string(ron, text);
  check(ron.size() >= 2, "RON form quotes");
  // Trimming must return a slice of the text; find gives npos for anything else.
  check(text.find(qel::trim_unicode_space(text)) != std::string_view::npos, "trim keeps a slice");

  bool all_valid = true;
  for (std::size_t at = 0; at < text.size();) {
    // Each step must consume at least one byte inside the text, or the walk would stall or
    // overrun.
    const qel::Utf8Char c = qel::decode_utf8(text, at);
    check(c.size >= 1 && at + c.size <= text.size(), "a character lies inside the text");
    all_valid = all_valid && c.valid;
    at += c.size;
  }
  check(all_valid == qel::is_valid_utf8(text), "the two UTF-8 readers agree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = qel::fuzz::as_text(data, size);
  // The same input is read as text by the decoders and escapes, and as raw bytes by the encoders.
  check_decoders(input);
  check_encoders(input);
  check_escapes(input);
  return 0;
}
