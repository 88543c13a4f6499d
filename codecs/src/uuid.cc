/*
 * Reads a UUID in four textual forms, picked by length alone, and writes it back in any of them.
 * It also builds one from 16 raw bytes and draws a random version 4 UUID. When parsing fails,
 * explain scans the text again to word the first rule it breaks, with positions counted in the
 * whole text.
 */
#include "codecs/src/uuid.h"

#include <sys/random.h>

#include <random>

#include "codecs/src/hex.h"
#include "codecs/src/utf8.h"

namespace qel {
namespace {

constexpr std::string_view k_urn = "urn:uuid:";
// Where each group starts in the 36-character hyphenated form, so the hyphens must stand at 8, 13,
// 18 and 23.
constexpr std::size_t k_group_starts[5] = {0, 9, 14, 19, 24};
constexpr std::size_t k_group_lengths[5] = {8, 4, 4, 4, 12};

// decode_hex_exact is asked for exactly 16 bytes, so only 32 hex digits yield a value.
bool parse_simple(std::string_view s, Uuid& out) {
  auto bytes = decode_hex_exact(s, 16);
  if (!bytes) return false;
  for (std::size_t i = 0; i < 16; ++i) out[i] = static_cast<std::uint8_t>((*bytes)[i]);
  return true;
}

// Expects exactly 36 characters, which parse_uuid checks beforehand. The four hyphens are checked,
// and the five groups are joined into 32 digits for parse_simple.
bool parse_hyphenated(std::string_view s, Uuid& out) {
  std::string digits;
  for (std::size_t g = 0; g < 5; ++g) {
    const std::size_t end = k_group_starts[g] + k_group_lengths[g];
    if (g < 4 && s[end] != '-') return false;
    digits += s.substr(k_group_starts[g], k_group_lengths[g]);
  }
  return parse_simple(digits, out);
}

// Works out which rule a text that did not parse broke; positions count from 1.
TextError explain(std::string_view text) {
  std::string_view body = text;
  std::size_t offset = 0;
  bool simple = true;
  // The braces or the urn prefix are stripped, and `offset` keeps reported positions relative to
  // the whole text. For example, in a braced text, body index 0 is reported as position 2.
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
    body = text.substr(1, text.size() - 2), offset = 1, simple = false;
  } else if (text.substr(0, k_urn.size()) == k_urn) {
    body = text.substr(k_urn.size()), offset = k_urn.size(), simple = false;
  }
  std::size_t hyphens = 0;
  std::size_t bounds[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < body.size();) {
    const Utf8Char c = decode_utf8(body, i);
    std::string shown;
    // A non-ASCII or malformed character is shown re-encoded, so a bad byte appears as U+FFFD.
    if (c.code > 0x7F || !c.valid) {
      append_utf8(shown, c.code);
    } else if (c.code == '-') {
      // Only the first four hyphens are placed. Any more are still counted, for the group-count
      // message.
      if (hyphens < 4) bounds[hyphens] = i;
      ++hyphens;
    } else if (hex_digit_value(static_cast<char>(c.code)) < 0) {
      shown.push_back(static_cast<char>(c.code));
    }
    if (!shown.empty()) {
      return {"invalid character: expected an optional prefix of `urn:uuid:` followed by "
              "[0-9a-fA-F-], found `" + shown + "` at " + std::to_string(i + offset + 1)};
    }
    i += c.size;
  }
  // A text without prefix or hyphens is judged as the simple form, and the length given is the
  // whole text's.
  if (hyphens == 0 && simple) {
    return {"invalid length: expected length 32 for simple format, found " +
            std::to_string(text.size())};
  }
  if (hyphens != 4) {
    return {"invalid group count: expected 5, found " + std::to_string(hyphens + 1)};
  }
  for (std::size_t g = 0; g < 4; ++g) {
    // A group's hyphen at the wrong place reports that group's length. For example, a first hyphen
    // at body index 7 gives "group 0: expected 8, found 7".
    if (bounds[g] != k_group_starts[g + 1] - 1) {
      return {"invalid group length in group " + std::to_string(g) + ": expected " +
              std::to_string(k_group_lengths[g]) + ", found " +
              std::to_string(bounds[g] - k_group_starts[g])};
    }
  }
  // The groups stand where they should, so the last one is too long; its length counts
  // from the start of the whole text, prefix included.
  return {"invalid group length in group 4: expected 12, found " +
          std::to_string(text.size() - k_group_starts[4])};
}

}  // namespace

TextResult<Uuid> parse_uuid(std::string_view text) {
  Uuid out{};
  bool ok = false;
  // 38 and 45 are 36 plus two braces or plus the nine-character urn prefix.
  if (text.size() == 32) {
    ok = parse_simple(text, out);
  } else if (text.size() == 36) {
    ok = parse_hyphenated(text, out);
  } else if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    ok = parse_hyphenated(text.substr(1, 36), out);
  } else if (text.size() == 45 && text.substr(0, k_urn.size()) == k_urn) {
    ok = parse_hyphenated(text.substr(k_urn.size()), out);
  }
  if (ok) return out;
  return tl::unexpected(explain(text));
}

std::string format_uuid(const Uuid& uuid, UuidForm form) {
  const std::string hex =
      encode_hex(std::string_view(reinterpret_cast<const char*>(uuid.data()), uuid.size()));
  if (form == UuidForm::Simple) return hex;
  std::string hyphenated;
  hyphenated.reserve(36);
  // Cuts the 32 digits into groups of 8, 4, 4, 4 and 12.
  for (std::size_t g = 0, at = 0; g < 5; ++g) {
    if (g > 0) hyphenated.push_back('-');
    hyphenated += hex.substr(at, k_group_lengths[g]);
    at += k_group_lengths[g];
  }
  switch (form) {
    case UuidForm::Braced: return "{" + hyphenated + "}";
    case UuidForm::Urn: return std::string(k_urn) + hyphenated;
    default: return hyphenated;
  }
}

TextResult<Uuid> uuid_from_bytes(std::string_view bytes) {
  if (bytes.size() != 16) {
    return text_error("invalid length: expected 16 bytes, found " + std::to_string(bytes.size()));
  }
  Uuid out{};
  for (std::size_t i = 0; i < 16; ++i) out[i] = static_cast<std::uint8_t>(bytes[i]);
  return out;
}

Uuid new_uuid_v4() {
  Uuid out{};
  std::size_t filled = 0;
  // A signal may cut a read short; a few tries are plenty for 16 bytes.
  for (int attempt = 0; attempt < 8 && filled < out.size(); ++attempt) {
    const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got > 0) filled += static_cast<std::size_t>(got);
  }
  // The fallback redraws all 16 bytes, the ones already filled included, keeping each draw's low 8
  // bits.
  if (filled < out.size()) {
    // getrandom refused (an old kernel or a sandbox): the library's device still draws on the
    // system's entropy.
    std::random_device device;
    for (auto& byte : out) byte = static_cast<std::uint8_t>(device());
  }
  // Sets the version: the high nibble of byte 6 becomes 4.
  out[6] = static_cast<std::uint8_t>((out[6] & 0x0F) | 0x40);
  // Sets the variant: the top two bits of byte 8 become 10.
  out[8] = static_cast<std::uint8_t>((out[8] & 0x3F) | 0x80);
  return out;
}

}  // namespace qel
