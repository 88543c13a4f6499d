/*
 * A hand-written RON scanner that reads a top-level list of Account records, each a parenthesised
 * struct optionally prefixed with the name Account, keeping the `id` field and stepping over every
 * other field's value without interpreting it. RonCursor holds the text and a single byte position
 * `at_` that every helper advances, and each token test is preceded by skip_space, so white space
 * and comments may appear between any two tokens. skip_value and skip_group pass over unneeded
 * values recursively under a depth bound. Every error goes through fail, which turns `at_` into a
 * line and column.
 */
#include "qel_cli/src/commands/find/account_list_ron.h"

#include <cctype>

#include "sdk/src/format/read_rules.h"

namespace qel::cli::find {
namespace {

using accounts::Account;

// Nesting of skipped values is bounded, so a hostile input cannot exhaust the stack.
constexpr int k_max_depth = 128;

class RonCursor {
 public:
  explicit RonCursor(std::string_view text) : text_(text) {}

  // Expects '[' and then records separated by commas. A comma right before ']' is accepted, so
  // "[Account(id: \"...\"),]" reads one record, and "[]" gives an empty list. After ']' only white
  // space and comments may remain, otherwise the result is "trailing characters".
  TextResult<std::vector<Account>> accounts() {
    QEL_TRY(expect('[', "expected array"));
    std::vector<Account> out;
    for (;;) {
      QEL_TRY(skip_space());
      // When the text ends here, peek yields '\0', not ']', so record() runs and reports "invalid
      // type: expected struct Account" at the end of the text.
      if (peek() == ']') break;
      auto account = record();
      if (!account) return tl::unexpected(std::move(account.error()));
      out.push_back(*account);
      QEL_TRY(skip_space());
      if (peek() == ',') {
        ++at_;
        continue;
      }
      if (peek() != ']') return fail("expected comma");
    }
    ++at_;
    QEL_TRY(skip_space());
    if (at_ < text_.size()) return fail("trailing characters");
    return out;
  }

 private:
  // Returning '\0' past the end lets every character test fail at the end of the text instead of
  // indexing out of range.
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  bool at_end() const { return at_ >= text_.size(); }

  // "line:column: message" at the current place.
  tl::unexpected<TextError> fail(std::string message) const {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < at_ && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return text_error(std::to_string(line) + ":" + std::to_string(column) + ": " + message);
  }

  // White space and comments ("//" to the line end, "/* */" nested).
  Status skip_space() {
    // The loop repeats, so any mix of white space and comments is consumed. It returns only at a
    // position that begins neither.
    for (;;) {
      while (!at_end() && std::isspace(static_cast<unsigned char>(peek()))) ++at_;
      // The line comment stops before its '\n', which the next white-space pass consumes. At the
      // end of the text, substr yields an empty view and no branch matches.
      if (text_.substr(at_, 2) == "//") {
        while (!at_end() && peek() != '\n') ++at_;
      } else if (text_.substr(at_, 2) == "/*") {
        int depth = 0;
        do {
          if (at_end()) return fail("unclosed block comment");
          if (text_.substr(at_, 2) == "/*") {
            ++depth;
            at_ += 2;
          } else if (text_.substr(at_, 2) == "*/") {
            --depth;
            at_ += 2;
          } else {
            ++at_;
          }
        } while (depth > 0);
      } else {
        return {};
      }
    }
  }

  Status expect(char c, std::string_view message) {
    QEL_TRY(skip_space());
    if (peek() != c) return fail(std::string(message));
    ++at_;
    return {};
  }

  static bool is_ident_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  }

  // When the current character cannot start an identifier (a digit, a quote, punctuation), this
  // returns an empty view and leaves `at_` where it was. Callers test for emptiness.
  std::string_view identifier() {
    const std::size_t start = at_;
    if (!at_end() && (std::isalpha(static_cast<unsigned char>(peek())) || peek() == '_')) {
      while (!at_end() && is_ident_char(peek())) ++at_;
    }
    return text_.substr(start, at_ - start);
  }

  // A double-quoted string with RON's escapes; at_ stands on the opening quote.
  TextResult<std::string> string() {
    ++at_;
    std::string out;
    for (;;) {
      if (at_end()) return fail("expected string end");
      const char c = text_[at_++];
      if (c == '"') return out;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (at_end()) return fail("expected string end");
      const char e = text_[at_++];
      switch (e) {
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case '0': out.push_back('\0'); break;
        case '"': case '\\': case '\'': out.push_back(e); break;
        // "\x41" therefore comes out as the four characters \x41: the digits after the letter are
        // copied as ordinary characters.
        case 'x': case 'u': {
          // Passed over as written: an id never needs them.
          out.push_back('\\');
          out.push_back(e);
          break;
        }
        default: return fail("invalid escape sequence");
      }
    }
  }

  // A raw string r"..." or r#"..."#; at_ stands on the r.
  Status skip_raw_string() {
    // Counts the '#' marks after r and searches for a quote followed by the same count. For
    // r##"a"#b"## the terminator is "\"##", so the inner "# does not end it. The contents are
    // skipped, not returned.
    ++at_;
    std::size_t hashes = 0;
    while (peek() == '#') ++hashes, ++at_;
    if (peek() != '"') return fail("expected string");
    ++at_;
    const std::string close = "\"" + std::string(hashes, '#');
    const std::size_t end = text_.find(close, at_);
    if (end == std::string_view::npos) return fail("expected string end");
    at_ = end + close.size();
    return {};
  }

  // Passes over one value of any kind.
  Status skip_value(int depth) {
    // Depth grows by one per nested group. The top-level field value starts at 1, so nesting
    // beyond 128 levels fails instead of recursing further.
    if (depth > k_max_depth) return fail("exceeded recursion limit");
    QEL_TRY(skip_space());
    const char c = peek();
    // The decoded string is discarded; only the advance of `at_` and a possible error matter.
    if (c == '"') return string().map([](auto&&) {});
    if (c == 'r' && (text_.substr(at_, 2) == "r\"" || text_.substr(at_, 2) == "r#")) {
      return skip_raw_string();
    }
    // Accepts exactly one character, or a backslash and one character, between the quotes.
    if (c == '\'') {
      ++at_;
      if (peek() == '\\') ++at_;
      ++at_;
      if (peek() != '\'') return fail("expected char end");
      ++at_;
      return {};
    }
    if (c == '[' || c == '(' || c == '{') return skip_group(depth);
    // An identifier followed by an optional group covers forms such as true, None, Some(...) and
    // Name{...}.
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      identifier();  // a bool, a unit, an enum member or a named record
      QEL_TRY(skip_space());
      if (peek() == '(' || peek() == '{') return skip_group(depth);
      return {};
    }
    // Anything else is read as a run of identifier characters, '.', '+' and '-', for example
    // -1.5e+3. If nothing is consumed, the result is "expected value".
    const std::size_t start = at_;
    while (!at_end() && (is_ident_char(peek()) || peek() == '.' || peek() == '+' ||
                         peek() == '-')) {
      ++at_;
    }
    if (at_ == start) return fail("expected value");
    return {};
  }

  // A bracketed group whose items (or "key: value" entries) are passed over.
  Status skip_group(int depth) {
    // The closing character follows the opening one. Each item may carry a ": value" part, so map
    // entries and named fields are skipped the same way as list items, and a comma before the
    // close is accepted.
    const char open = text_[at_++];
    const char close = open == '[' ? ']' : open == '(' ? ')' : '}';
    for (;;) {
      QEL_TRY(skip_space());
      if (peek() == close) {
        ++at_;
        return {};
      }
      QEL_TRY(skip_value(depth + 1));
      QEL_TRY(skip_space());
      if (peek() == ':') {
        ++at_;
        QEL_TRY(skip_value(depth + 1));
        QEL_TRY(skip_space());
      }
      if (peek() == ',') {
        ++at_;
      } else if (peek() != close) {
        return fail("expected comma");
      }
    }
  }

  // An absent name is allowed, and any other name is refused before '(' is checked. The
  // duplicate-id test comes before the second value is read, so a repeated `id` fails whatever
  // that value holds. A missing id is reported at the closing ')'.
  TextResult<Account> record() {
    const std::string_view name = identifier();
    if (!name.empty() && name != "Account") {
      return fail("expected struct `Account` but found `" + std::string(name) + "`");
    }
    QEL_TRY(skip_space());
    if (peek() != '(') return fail("invalid type: expected struct Account");
    ++at_;
    std::optional<AccountId> found;
    for (;;) {
      QEL_TRY(skip_space());
      if (peek() == ')') break;
      const std::string_view field = identifier();
      // Fields must be named. A positional form such as Account("...") fails here.
      if (field.empty()) return fail("expected identifier");
      QEL_TRY(expect(':', "expected colon"));
      QEL_TRY(skip_space());
      if (field != "id") {
        QEL_TRY(skip_value(1));
      } else if (found) {
        return fail(ReadMessages().duplicate_field("id"));
      } else if (peek() != '"') {
        return fail("invalid type: expected " + std::string(HexAccountId::k_expecting));
      } else {
        auto text = string();
        if (!text) return tl::unexpected(std::move(text.error()));
        auto id = HexAccountId::read(*text);
        if (!id) return fail(id.error().message);
        found = *id;
      }
      QEL_TRY(skip_space());
      if (peek() == ',') {
        ++at_;
      } else if (peek() != ')') {
        return fail("expected comma");
      }
    }
    if (!found) return fail(ReadMessages().missing_field("id"));
    // Consumes the ')' on which the field loop stopped.
    ++at_;
    return Account{*found};
  }

  std::string_view text_;
  // A byte offset into `text_`. It may reach text_.size() but is only read through peek, at_end or
  // substr, which check it.
  std::size_t at_ = 0;
};

}  // namespace

TextResult<std::vector<Account>> read_ron_account_list(std::string_view text) {
  // Each call uses a fresh cursor, so no position carries over between inputs.
  return RonCursor(text).accounts();
}

}  // namespace qel::cli::find
