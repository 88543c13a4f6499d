#include "codecs/src/debug_escape.h"

#include <cstdio>

#include "codecs/src/utf8.h"

namespace qel {
namespace {

// Both ends inclusive.
struct Range {
  char32_t first, last;
};

// Combining marks of the common scripts; enough for the texts this program shows.
constexpr Range k_grapheme_extend[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0900, 0x0902},
    {0x093A, 0x093A}, {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D}, {0x0951, 0x0957},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200C, 0x200C}, {0x20D0, 0x20F0}, {0x302A, 0x302F}, {0x3099, 0x309A}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0x1F3FB, 0x1F3FF}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF},
};

bool in(const Range* begin, const Range* end, char32_t code) {
  for (const Range* r = begin; r != end; ++r) {
    if (code >= r->first && code <= r->last) return true;
  }
  return false;
}

void append_code_escape(std::string& out, char32_t code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(code));
  out += buffer;
}

// Appends one character with the escapes shared by the debug form and RON.
void append_escaped(std::string& out, char32_t code, bool escape_single, bool escape_double) {
  switch (code) {
    case '\0': out += "\\0"; return;
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    case '\n': out += "\\n"; return;
    case '\\': out += "\\\\"; return;
    case '"':
      out += escape_double ? "\\\"" : "\"";
      return;
    case '\'':
      out += escape_single ? "\\'" : "'";
      return;
    default:
      break;
  }
  if (!is_debug_printable(code) || is_grapheme_extend(code)) {
    append_code_escape(out, code);
  } else {
    append_utf8(out, code);
  }
}

void append_quoted(std::string& out, std::string_view text, bool escape_single) {
  out.push_back('"');
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8(text, i);
    i += c.size;
    append_escaped(out, c.code, escape_single, true);
  }
  out.push_back('"');
}

}  // namespace

bool is_grapheme_extend(char32_t code) {
  // Below the first range no code is a combining mark.
  if (code < 0x0300) return false;
  return in(std::begin(k_grapheme_extend), std::end(k_grapheme_extend), code);
}

bool is_debug_printable(char32_t code) {
  // C0 controls, DEL, C1 controls and U+00A0 are not printable; space (0x20) and the rest of ASCII
  // are.
  if (code < 0x20 || (code >= 0x7F && code <= 0xA0)) return false;
  if (code < 0x7F) return true;
  switch (code) {
    case 0xAD: case 0x061C: case 0x1680: case 0x180E: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000: case 0xFEFF:
      return false;
    default:
      break;
  }
  if (code >= 0x2000 && code <= 0x200F) return false;  // spaces and format marks
  if (code >= 0x202A && code <= 0x202E) return false;  // bidi embedding
  if (code >= 0x2060 && code <= 0x206F) return false;  // invisible operators
  if (code >= 0xD800 && code <= 0xF8FF) return false;  // surrogates, private use
  if (code >= 0xFFF0 && code <= 0xFFFB) return false;
  // Matches the last two code points of every plane, such as 0xFFFE, 0xFFFF and 0x1FFFE.
  if ((code & 0xFFFE) == 0xFFFE) return false;         // non-characters
  if (code >= 0xFDD0 && code <= 0xFDEF) return false;
  if (code >= 0xE0000) return false;                   // tags, private use planes
  return true;
}

void append_debug_string(std::string& out, std::string_view text) {
  append_quoted(out, text, false);
}

std::string debug_string(std::string_view text) {
  std::string out;
  // Two more characters for the quotes.
  out.reserve(text.size() + 2);
  append_debug_string(out, text);
  return out;
}

std::string debug_char(char32_t code) {
  std::string out = "'";
  // Single quotes are escaped and double quotes are not: debug_char('\'') gives '\'' and
  // debug_char('"') gives '"'.
  append_escaped(out, code, true, false);
  out.push_back('\'');
  return out;
}

std::string debug_byte_string(std::string_view bytes) {
  std::string out = "b\"";
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Bytes 0x7F and above are hex-escaped too, e.g. 0xFF as \xff; the buffer holds the four
        // characters and the terminator.
        if (b >= 0x20 && b < 0x7f) {
          out.push_back(c);
        } else {
          char escaped[5];
          std::snprintf(escaped, sizeof escaped, "\\x%02x", b);
          out += escaped;
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string escape_control_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8(text, i);
    i += c.size;
    // Only C0, DEL and C1 count here; quotes, backslashes, combining marks and other characters
    // the debug form escapes pass unchanged.
    const bool control = c.code < 0x20 || (c.code >= 0x7F && c.code <= 0x9F);
    if (control) {
      append_escaped(out, c.code, false, false);
    } else {
      append_utf8(out, c.code);
    }
  }
  return out;
}

void append_ron_string(std::string& out, std::string_view text) {
  append_quoted(out, text, true);
}

}  // namespace qel
