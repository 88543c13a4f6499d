/*
 * Turns a JSON text into a flat token list by driving nlohmann-json's SAX parser with a collector
 * that, at each event, scans the raw text to record that token's byte span. The list always ends
 * in an Error token. That token is the parser's own error, a caught exception, a nesting past 128
 * levels, or a closing "EOF while parsing a value" after a complete parse. JsonCursor then walks
 * the list for readers. It places faults from the token spans and from the text after the last
 * token taken, and turns them into line and column messages.
 */
#include "qel_cli/src/collections/json_tokens.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "codecs/src/debug_escape.h"
#include "sdk/src/text/float_text.h"

namespace qel::collections {
namespace {

using Kind = JsonToken::Kind;

// Depth 128 still parses; the 129th open bracket stops the parse with "recursion limit exceeded".
constexpr std::size_t k_max_depth = 128;

JsonToken make_token(Kind kind) {
  JsonToken t;
  t.kind = kind;
  return t;
}

// Only JSON's four white-space bytes; a form feed or other space is not skipped.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Collects tokens and finds each one's bytes in the text (the parser has checked the syntax up
// to every event it reports, so the scan only needs to skip separators and measure tokens).
class Collector final : public nlohmann::json_sax<nlohmann::json> {
 public:
  // Holds only a view, so the text must outlive the collector.
  explicit Collector(std::string_view text) : text_(text) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") cursor_ = 3;  // the parser skips a byte-order mark
  }

  // Moves the tokens out, leaving the collector with none.
  std::vector<JsonToken> take() { return std::move(tokens_); }

  bool null() override { return add(make_token(Kind::Null)); }
  bool boolean(bool value) override {
    JsonToken t = make_token(Kind::Bool);
    t.boolean = value;
    return add(std::move(t));
  }
  bool number_integer(number_integer_t value) override {
    JsonToken t = make_token(Kind::Signed);
    t.signed_value = value;
    return add(std::move(t));
  }
  bool number_unsigned(number_unsigned_t value) override {
    JsonToken t = make_token(Kind::Unsigned);
    t.unsigned_value = value;
    return add(std::move(t));
  }
  // The parser's raw number text is ignored; locate measures the token again from the source
  // bytes.
  bool number_float(number_float_t value, const string_t&) override {
    JsonToken t = make_token(Kind::Float);
    t.float_value = value;
    return add(std::move(t));
  }
  bool string(string_t& value) override {
    JsonToken t = make_token(Kind::String);
    t.text = std::move(value);
    return add(std::move(t));
  }
  // A binary event is kept as a Null token so the list stays in step with the parse.
  bool binary(binary_t&) override { return add(make_token(Kind::Null)); }
  bool start_object(std::size_t) override { return open(Kind::BeginObject); }
  bool key(string_t& value) override {
    JsonToken t = make_token(Kind::Key);
    t.text = std::move(value);
    return add(std::move(t));
  }
  bool end_object() override { return close(Kind::EndObject); }
  bool start_array(std::size_t) override { return open(Kind::BeginArray); }
  bool end_array() override { return close(Kind::EndArray); }
  // The parser's byte position serves as both start and end of the Error token; returning false
  // stops the parse.
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& error) override {
    // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..."
    std::string message = error.what();
    if (const auto colon = message.find(": "); colon != std::string::npos) {
      message.erase(0, colon + 2);
    }
    JsonToken t = make_token(Kind::Error);
    // The message quotes the bytes last read ("last read: '...'"); the library escapes only
    // those below U+0020.
    t.text = escape_control_characters(message);
    t.start = t.end = position;
    tokens_.push_back(std::move(t));
    return false;
  }

 private:
  // The bracket over the limit is still located, so the error sits just after it: a 129th '[' at
  // offset 128 gives an Error at 129.
  bool open(Kind kind) {
    if (++depth_ > k_max_depth) {
      JsonToken bracket = make_token(kind);
      locate(bracket);
      JsonToken t = make_token(Kind::Error);
      t.text = "recursion limit exceeded";
      t.start = t.end = cursor_;
      tokens_.push_back(std::move(t));
      return false;
    }
    return add(make_token(kind));
  }
  bool close(Kind kind) {
    --depth_;
    return add(make_token(kind));
  }

  // Every non-error event passes here, so tokens are located in the order the parser reports them,
  // which is text order.
  bool add(JsonToken token) {
    locate(token);
    tokens_.push_back(std::move(token));
    return true;
  }

  // Sets the token's bytes: separators and white space before it, then the token itself.
  void locate(JsonToken& t) {
    // Commas and colons are skipped like white space; this is enough because the parser checked
    // the syntax before reporting the event. For `[1, "x"]` the spans are 0-1, 1-2, 4-7 and 7-8.
    while (cursor_ < text_.size() &&
           (is_space(text_[cursor_]) || text_[cursor_] == ',' || text_[cursor_] == ':')) {
      ++cursor_;
    }
    t.start = cursor_;
    std::size_t at = cursor_;
    switch (t.kind) {
      case Kind::String:
      case Kind::Key:
        // Scans to the next unescaped quote; a backslash skips the byte after it, so the string
        // "a\"b" ends after its last quote.
        for (++at; at < text_.size() && text_[at] != '"'; ++at) {
          if (text_[at] == '\\') ++at;
        }
        ++at;
        break;
      case Kind::Unsigned:
      case Kind::Signed:
      case Kind::Float:
        // Numbers take the longest run of number characters; null and true are four bytes, false
        // five, and brackets one.
        while (at < text_.size() && std::string_view("+-.eE0123456789").find(text_[at]) !=
                                        std::string_view::npos) {
          ++at;
        }
        break;
      case Kind::Null: at += 4; break;
      case Kind::Bool: at += t.boolean ? 4 : 5; break;
      default: ++at; break;
    }
    // Clamped so a measurement never runs past the text.
    t.end = cursor_ = std::min(at, text_.size());
  }

  std::string_view text_;
  std::size_t cursor_ = 0;
  std::size_t depth_ = 0;
  std::vector<JsonToken> tokens_;
};

// serde's words for a found value.
std::string describe_found(const JsonToken& t) {
  switch (t.kind) {
    case Kind::String: case Kind::Key: return "string " + debug_string(t.text);
    case Kind::Unsigned: return "integer `" + std::to_string(t.unsigned_value) + "`";
    case Kind::Signed: return "integer `" + std::to_string(t.signed_value) + "`";
    case Kind::Float: return "floating point `" + format_float_plain(t.float_value) + "`";
    case Kind::Bool: return t.boolean ? "boolean `true`" : "boolean `false`";
    // A null is named "unit value"; closing brackets and errors fall to the generic "value".
    case Kind::Null: return "unit value";
    case Kind::BeginArray: return "sequence";
    case Kind::BeginObject: return "map";
    default: return "value";
  }
}

}  // namespace

// Keys count as scalars too; only brackets and Error tokens do not.
bool JsonToken::is_scalar() const {
  return kind != Kind::BeginObject && kind != Kind::BeginArray && kind != Kind::EndObject &&
         kind != Kind::EndArray && kind != Kind::Error;
}

std::vector<JsonToken> read_json_tokens(std::string_view text) {
  Collector collector(text);
  try {
    // Strict mode with comments not ignored: a comment, or any byte after the first value, ends
    // the list with the parser's error.
    nlohmann::json::sax_parse(text.begin(), text.end(), &collector,
                              nlohmann::json::input_format_t::json, true, false);
  } catch (const std::exception& e) {
    // The SAX parser reports through parse_error; anything else is still only a syntax fault.
    std::vector<JsonToken> tokens = collector.take();
    JsonToken t = make_token(Kind::Error);
    t.text = escape_control_characters(e.what());
    tokens.push_back(std::move(t));
    return tokens;
  }
  std::vector<JsonToken> tokens = collector.take();
  // Even a complete parse ends in an Error token, so peek after the last real token never reads
  // out of range.
  JsonToken end = make_token(Kind::Error);
  end.text = "EOF while parsing a value";
  end.start = end.end = text.size();
  tokens.push_back(std::move(end));  // never reached by a reading of a complete value
  return tokens;
}

// Counts bracket depth, so a scalar takes one token and a container runs up to its matching close:
// [1,[2]] takes six tokens. An Error token is left in place for the caller.
void JsonCursor::skip_value() {
  std::size_t depth = 0;
  do {
    const JsonToken& t = peek();
    if (t.kind == Kind::Error) return;
    take();
    if (t.kind == Kind::BeginObject || t.kind == Kind::BeginArray) ++depth;
    if (t.kind == Kind::EndObject || t.kind == Kind::EndArray) --depth;
  } while (depth > 0);
}

// For the text "  42" read as a string, the fault is "invalid type: integer `42`, expected a
// string". It is placed at the scalar's end, offset 4, which is column 4. A bracket stays at
// start+1.
JsonFault JsonCursor::invalid_type(std::string_view expected) {
  const JsonToken& t = peek();
  if (t.kind == Kind::Error) return syntax_fault(t);
  JsonFault fault{"invalid type: " + describe_found(t) + ", expected " + std::string(expected),
                  t.start + 1};
  if (t.is_scalar()) fault.at = take().end;
  return fault;
}

// The +1 counts the token's first character as read.
JsonFault JsonCursor::peek_fault(std::string message) const {
  return {std::move(message), peek().start + 1};
}

JsonFault JsonCursor::syntax_fault(const JsonToken& error) { return {error.text, error.end}; }

std::size_t JsonCursor::skip_space(std::size_t at) const {
  while (at < text_.size() && is_space(text_[at])) ++at;
  return at;
}

// A fault that already has a place keeps it. Otherwise it lands after the white space that follows
// the last token taken: one past the close bracket if that comes next, else on the next byte. For
// `{"a": null }`, the place is 12.
JsonFault JsonCursor::placed(JsonFault fault, char close) {
  if (fault.at) return fault;
  const std::size_t at = skip_space(consumed());
  if (at < text_.size() && text_[at] == close) {
    fault.at = at + 1;
  } else {
    fault.at = at;
  }
  return fault;
}

// For `[1,]` the comma at 2 is followed by ']' at 3, so the result is "trailing comma" at 4. A
// missing close gives "EOF while parsing a list" at the text's size.
std::optional<JsonFault> JsonCursor::end_list() {
  const std::size_t at = skip_space(consumed());
  if (at < text_.size() && text_[at] == ']') {
    take();
    return std::nullopt;
  }
  if (at < text_.size() && text_[at] == ',') {
    const std::size_t after = skip_space(at + 1);
    if (after < text_.size() && text_[after] == ']') return JsonFault{"trailing comma", after + 1};
    return JsonFault{"trailing characters", after + 1};
  }
  if (at >= text_.size()) return JsonFault{"EOF while parsing a list", at};
  return JsonFault{"trailing characters", at + 1};
}

// Checks the raw text rather than the tokens: for `{} x` the fault is at 4, column 4.
std::optional<JsonFault> JsonCursor::end_text() const {
  const std::size_t at = skip_space(consumed());
  if (at < text_.size()) return JsonFault{"trailing characters", at + 1};
  return std::nullopt;
}

TextError JsonCursor::to_error(const JsonFault& fault) const {
  // An unplaced fault falls back to the end of the last token taken; the place is clamped to the
  // text.
  const std::size_t at = std::min(fault.at.value_or(consumed()), text_.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  // Counted from 1: a reader that has passed no character of its line yet (an empty text, the
  // end of input after a line end) stands on the line's first column.
  const std::size_t column = std::max<std::size_t>(at - line_start, 1);
  return {fault.message + " at line " + std::to_string(line) + " column " + std::to_string(column),
          line, column};
}

}  // namespace qel::collections
