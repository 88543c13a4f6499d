/*
 * Checks permission tokens of the form "Verb" or "Verb:action" and turns them into a verb plus an
 * optional action. Small UTF-8 helpers decode only the first and last character of a token to find
 * Unicode white space at either end. Verbs are looked up by position in one name table that
 * follows the enumeration's order. parse_permission runs its checks in a fixed sequence, so the
 * first check that fails supplies the message.
 */
#include "permissions/src/permission_parser.h"

#include <array>

namespace qel::permission_parser {
namespace {

// Entry i names Verb enumerator i, and both verb_from_str and verb_name depend on this. A new verb
// must be added here and to the enumeration in the same position, and the array size must change
// with it.
constexpr std::array<std::string_view, 9> k_verb_names = {
    "Read", "Create", "Update", "Delete", "Transact", "Initiate", "Commit", "Grant", "Revoke"};

// Shared by the bare "Deny" token and the qualified one, so both report the same text.
constexpr std::string_view k_deny_message =
    "'Deny' is not a verb; set effect = Deny on the rule instead";

// Unicode White_Space: the ASCII blanks and breaks, NEL, NBSP and the wide spaces.
bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The code point of a well-formed UTF-8 sequence, or 0xFFFF (not white space) when it is not.
char32_t decode(std::string_view bytes) {
  // Reads bytes as unsigned so that lead bytes of 0x80 and above compare correctly where char is
  // signed.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() == 1 && b(0) < 0x80) return b(0);
  // Continuation bytes are masked but not checked; the result is only ever tested for white space.
  // Example: NBSP C2 A0 gives (0x02 << 6) | 0x20 = 0xA0.
  if (bytes.size() == 2 && (b(0) & 0xE0) == 0xC0) return ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
  if (bytes.size() == 3 && (b(0) & 0xF0) == 0xE0) {
    return ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
  }
  // Four-byte sequences also land here, which is harmless because no White_Space character needs
  // four bytes.
  return 0xFFFF;
}

// Length of the UTF-8 sequence that ends the text (continuation bytes walked back).
std::size_t last_char_size(std::string_view text) {
  std::size_t size = 1;
  while (size < text.size() && size < 4 &&
         (static_cast<unsigned char>(text[text.size() - size]) & 0xC0) == 0x80) {
    ++size;
  }
  return size;
}

std::size_t first_char_size(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  // A lead byte claiming more bytes than the text holds falls back to 1; decode then gets one
  // non-ASCII byte and returns 0xFFFF.
  const std::size_t size = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
  return size <= text.size() ? size : 1;
}

// Whether trimming white space would change the text. Every White_Space character is at most
// three bytes long in UTF-8.
bool has_surrounding_space(std::string_view text) {
  // An empty token is not refused here; it goes on to the verb lookup and fails as "unknown verb
  // ''".
  if (text.empty()) return false;
  // Only the two ends are examined, so interior blanks are left to later checks ("Re ad" fails as
  // an unknown verb, "Update:a b" on its characters).
  return is_white_space(decode(text.substr(0, first_char_size(text)))) ||
         is_white_space(decode(text.substr(text.size() - last_char_size(text))));
}

bool is_action_char(char c) {
  // Pure ASCII, so every byte of a multi-byte UTF-8 character fails, whether char is signed or
  // not.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// No escaping: the token appears in messages exactly as given, control characters included.
std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

ParseResult<Verb> verb_from_str(std::string_view text) {
  for (std::size_t i = 0; i < k_verb_names.size(); ++i) {
    // Exact, case-sensitive match with a linear search over the nine names.
    if (k_verb_names[i] == text) return static_cast<Verb>(i);
  }
  return tl::unexpected("unknown verb " + quoted(text));
}

// The reverse of verb_from_str through the same table, so verb_from_str(verb_name(v)) yields v.
std::string_view verb_name(Verb verb) { return k_verb_names[static_cast<std::size_t>(verb)]; }

ParseResult<Permission> parse_permission(std::string_view text) {
  // Quoted once up front, because most refusal messages embed the whole token.
  const std::string token = quoted(text);
  if (has_surrounding_space(text)) {
    return tl::unexpected("permission " + token + " has leading or trailing whitespace");
  }
  // Only the first colon splits the token; ":set" leaves an empty verb part and fails as "unknown
  // verb ''".
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    // Checked before the lookup so that "Deny" gets its own message rather than "unknown verb".
    if (text == "Deny") return tl::unexpected(std::string(k_deny_message));
    auto verb = verb_from_str(text);
    if (!verb) return tl::unexpected(verb.error());
    return Permission{*verb, std::nullopt};
  }
  const std::string_view verb_part = text.substr(0, colon);
  const std::string_view action = text.substr(colon + 1);
  // Order matters: "Update::" has the non-empty action ":", so it is reported as a second
  // separator, not as an empty action.
  if (action.empty()) {
    return tl::unexpected("permission " + token + " has empty action after ':'");
  }
  if (action.find(':') != std::string_view::npos) {
    return tl::unexpected("permission " + token + " has more than one ':' separator");
  }
  for (const char c : action) {
    if (!is_action_char(c)) {
      return tl::unexpected("permission " + token +
                            " has invalid characters in action; only ASCII alphanumerics and '_' "
                            "are allowed");
    }
  }
  // The action is checked before the verb, so "Deny:x-y" reports its characters.
  if (verb_part == "Deny") return tl::unexpected(std::string(k_deny_message));
  auto verb = verb_from_str(verb_part);
  if (!verb) return tl::unexpected(verb.error());
  // Grant and Revoke are accepted only as unqualified wildcards.
  if (*verb == Verb::Grant || *verb == Verb::Revoke) {
    return tl::unexpected("verb " + quoted(verb_part) + " does not accept an action qualifier");
  }
  // The action is copied out, so the result does not refer to the caller's text.
  return Permission{*verb, std::string(action)};
}

}  // namespace qel::permission_parser
