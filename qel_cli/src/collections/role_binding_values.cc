// Expression and Attribute values from the JSON object texts of the command line.

#include "qel_cli/src/collections/json_tokens.h"
#include "qel_cli/src/collections/role_bindings.h"
#include "sdk/src/format/read_rules.h"

namespace qel::collections::role_bindings {
namespace {

using Kind = JsonToken::Kind;
// Readers may return a fault without a place; object_from_str then places it from where the cursor
// stands.
template <class T>
using Read = tl::expected<T, JsonFault>;

// Only a JSON string passes: 5 fails with "invalid type: integer `5`, expected a string".
Read<std::string> text_value(JsonCursor& in) {
  if (in.peek().kind != Kind::String) return tl::unexpected(in.invalid_type("a string"));
  return in.take().text;
}

// The value is taken whole first, then the variants are tried in order.
Read<AttributeValue> attribute_value(JsonCursor& in) {
  const JsonToken& t = in.peek();
  switch (t.kind) {
    // The token kind picks the variant: 5 gives Uint, -5 Int and 5.0 Float, while a quoted "5"
    // stays a String.
    case Kind::Unsigned: return AttributeValue(in.take().unsigned_value);
    case Kind::Signed: return AttributeValue(in.take().signed_value);
    case Kind::Float: return AttributeValue(in.take().float_value);
    case Kind::Bool: return AttributeValue(in.take().boolean);
    case Kind::String: return AttributeValue(in.take().text);
    case Kind::Error: return tl::unexpected(JsonCursor::syntax_fault(t));
    default:
      // A null, list or object is skipped whole before failing, so the fault is placed after it.
      in.skip_value();
      return tl::unexpected(
          JsonFault{ReadMessages().no_untagged_match("AttributeValue"), std::nullopt});
  }
}

// One JSON object whose member values `read_value` reads; a repeated member replaces.
template <class V, class ReadFn>
TextResult<std::map<std::string, V>> object_from_str(std::string_view text, ReadFn read_value) {
  JsonCursor in(text, read_json_tokens(text));
  const auto fail = [&](JsonFault fault) { return tl::unexpected(in.to_error(fault)); };
  // An empty or broken text reaches its Error token here, and invalid_type reports it as a syntax
  // fault.
  if (in.peek().kind != Kind::BeginObject) return fail(in.invalid_type("a map"));
  in.take();
  std::map<std::string, V> out;
  while (in.peek().kind == Kind::Key) {
    std::string key = in.take().text;
    auto value = read_value(in);
    if (!value) return fail(in.placed(std::move(value.error()), '}'));
    out.insert_or_assign(std::move(key), std::move(*value));
  }
  // A syntax error inside the object shows up here with the Error token's message and place.
  if (in.peek().kind != Kind::EndObject) return fail(JsonCursor::syntax_fault(in.peek()));
  in.take();
  // Trailing bytes after '}' are checked on the raw text before the closing Error token is ever
  // read.
  if (auto fault = in.end_text()) return fail(*fault);
  return out;
}

}  // namespace

TextResult<Expression> Expression::from_str(std::string_view text) {
  auto map = object_from_str<std::string>(text, text_value);
  if (!map) return tl::unexpected(std::move(map.error()));
  return Expression{std::move(*map)};
}

TextResult<Attribute> Attribute::from_str(std::string_view text) {
  auto map = object_from_str<AttributeValue>(text, attribute_value);
  if (!map) return tl::unexpected(std::move(map.error()));
  return Attribute{std::move(*map)};
}

}  // namespace qel::collections::role_bindings
