#pragma once

// JSON texts read event by event with nlohmann-json's SAX interface and kept as a list of
// tokens with their byte places, so that readers can fill records in text order and report
// every fault " at line L column C" where a streaming reader stands when it finds it. A syntax
// error ends the list with an Error token; readers meet it only if nothing went wrong before.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/src/text_error.h"

namespace qel::collections {

struct JsonToken {
  enum class Kind {
    BeginObject, EndObject, BeginArray, EndArray, Key, String, Unsigned, Signed, Float, Bool,
    Null, Error,
  };
  Kind kind = Kind::Null;
  std::string text;        // a key or string; the message of an Error
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;
  bool boolean = false;
  std::size_t start = 0;   // byte offset of the token's first character
  std::size_t end = 0;     // byte offset just after it (Error: the offset of its place)

  bool is_scalar() const;
};

// A reader's fault: its message and, once known, the byte offset of its place.
struct JsonFault {
  std::string message;
  std::optional<std::size_t> at;
};

// Tokens of a JSON text, nesting limited to 128 levels.
std::vector<JsonToken> read_json_tokens(std::string_view text);

// A cursor over the tokens with the texts and places of a streaming JSON reader.
class JsonCursor {
 public:
  JsonCursor(std::string_view text, std::vector<JsonToken> tokens)
      : text_(text), tokens_(std::move(tokens)) {}

  // The next token (an Error token stops every reading).
  const JsonToken& peek() const { return tokens_[next_]; }
  // Takes the next token.
  const JsonToken& take() { return tokens_[next_++]; }
  // Skips one whole value.
  void skip_value();

  // "invalid type: {found}, expected {expected}" at the found token: after a scalar, on a
  // bracket (which is not taken).
  JsonFault invalid_type(std::string_view expected);
  // A fault named `message` at the place just after the next token's first character.
  JsonFault peek_fault(std::string message) const;
  // The fault of an Error token, at its place.
  static JsonFault syntax_fault(const JsonToken& error);
  // Gives `fault` a place if it has none, as a reader leaving a list (`close` ']') or an
  // object ('}') after a fault does: the closing bracket is taken when it comes next.
  JsonFault placed(JsonFault fault, char close);
  // Checks what follows the last item a reader takes from a list: nothing but the closing
  // bracket ("trailing comma", "trailing characters"). Takes the bracket.
  std::optional<JsonFault> end_list();
  // Checks that nothing but white space follows the value ("trailing characters").
  std::optional<JsonFault> end_text() const;

  // "{message} at line L column C" for a placed fault; lines and columns count from 1, the
  // column being that of the last character the reader looked at.
  TextError to_error(const JsonFault& fault) const;

 private:
  std::size_t consumed() const { return next_ == 0 ? 0 : tokens_[next_ - 1].end; }
  std::size_t skip_space(std::size_t at) const;

  std::string_view text_;
  std::vector<JsonToken> tokens_;
  std::size_t next_ = 0;
};

}  // namespace qel::collections
