#pragma once

// Permission tokens of access rules: "Verb" or "Verb:action". An unqualified verb is a wildcard
// over every action of that verb. The parser only decides whether a token is acceptable and
// whether two tokens mean the same permission; the token text itself is what the ledger gets.

#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace qel::permission_parser {

// The verbs, in declaration order.
enum class Verb { Read, Create, Update, Delete, Transact, Initiate, Commit, Grant, Revoke };

// A parsed token. `action`, when present, is non-empty ASCII letters, digits and "_".
struct Permission {
  Verb verb = Verb::Read;
  std::optional<std::string> action;

  friend bool operator==(const Permission&, const Permission&) = default;
};

// A value or the message that refuses it.
template <class T>
using ParseResult = tl::expected<T, std::string>;

// The verb whose name is exactly `text` (case-sensitive, untrimmed), else "unknown verb '{text}'".
ParseResult<Verb> verb_from_str(std::string_view text);

// The verb's name: "Read" ... "Revoke".
std::string_view verb_name(Verb verb);

// Parses one token; the first failing check gives the message (surrounding white space, an
// empty action, a second ':', bad action characters, "Deny" as a verb, an unknown verb, an
// action on Grant or Revoke).
ParseResult<Permission> parse_permission(std::string_view text);

}  // namespace qel::permission_parser
