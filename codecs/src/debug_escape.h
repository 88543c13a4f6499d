#pragma once

#include <string>
#include <string_view>

namespace qel {

// Whether the debug form shows `code` as it is (false: written as \u{hex}). Control, format,
// separator, private-use and non-characters are not printable; space is.
bool is_debug_printable(char32_t code);

// Whether `code` is a combining mark (Grapheme_Extend), which the debug form escapes as well.
bool is_grapheme_extend(char32_t code);

// Appends `text` between double quotes with the debug escapes: \" \\ \0 \t \r \n, and \u{hex}
// for what is not printable. A single quote stays as it is.
void append_debug_string(std::string& out, std::string_view text);

// `text` in its debug form (see append_debug_string).
std::string debug_string(std::string_view text);

// A character in its debug form between single quotes; \' is escaped, " is not.
std::string debug_char(char32_t code);

// Bytes in their debug form as a byte-string literal, b"...": printable ASCII as it is, the
// escapes \" \\ \n \r \t, and \xhh (two lower-case digits) for every other byte.
std::string debug_byte_string(std::string_view bytes);

// `text` with its control characters (C0, DEL and C1) written as the debug form writes them
// (\n, \t, \r, \0, \u{1b}, \u{85}, ...) and every other character as it is: text from outside
// stays on its line and cannot drive a terminal. A byte that is no UTF-8 becomes U+FFFD.
std::string escape_control_characters(std::string_view text);

// Appends the RON string form: like the debug form, but the single quote is escaped too.
void append_ron_string(std::string& out, std::string_view text);

}  // namespace qel
