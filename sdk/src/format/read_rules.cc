/*
 * Classifies YAML nodes into the kinds the record readers reason about, and builds the default
 * texts of their error messages. classify looks at the tag first, then the node kind, then the
 * scalar style, and resolves a scalar by its text only when it is plain and carries no tag or a
 * core tag. Found::describe turns the result into the words that the messages embed. ReadMessages
 * composes those words into whole sentences, and ReadRules::say falls back to one shared default
 * set when a reading supplies none.
 */
#include "sdk/src/format/read_rules.h"

#include <charconv>
#include <cmath>

#include "codecs/src/debug_escape.h"
#include "sdk/src/text/yaml_scalar.h"

namespace qel {
namespace {

constexpr std::string_view k_str_tag = "tag:yaml.org,2002:str";
constexpr std::string_view k_core_tag_prefix = "tag:yaml.org,2002:";

// A float as the reader's messages show it: shortest digits, always with a decimal point.
std::string show_float(double v) {
  // NaN and the infinities are handled first because fixed notation has no digits for them.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  // Fixed notation of any finite double fits here; the largest magnitudes need a few hundred
  // digits.
  char buffer[400];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed).ptr;
  std::string out(buffer, end);
  // Shortest fixed output drops the point for whole values, so 2.0 prints as "2" and becomes
  // "2.0"; 0.5 stays "0.5".
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

}  // namespace

std::string Found::describe() const {
  switch (kind) {
    case Kind::Null: return "unit value";
    case Kind::Bool: return boolean ? "boolean `true`" : "boolean `false`";
    case Kind::Unsigned: return "integer `" + std::to_string(unsigned_value) + "`";
    case Kind::Signed: return "integer `" + std::to_string(signed_value) + "`";
    case Kind::BigInteger: return "integer `" + std::string(text) + "`";
    case Kind::Float: return "floating point `" + show_float(float_value) + "`";
    case Kind::Text: return "string " + debug_string(text);
    case Kind::Sequence: return "sequence";
    case Kind::Mapping: return "map";
    case Kind::Tagged: return "enum";
    case Kind::UnitVariant: return "unit variant";
  }
  return "value";
}

Found classify(const YamlNode& node) {
  Found f;
  // The core-tag prefix covers every "!!" shorthand, such as "!!int" or "!!str", once the parser
  // has expanded it.
  const bool core_tag = node.tag.rfind(k_core_tag_prefix, 0) == 0;
  // The tag is checked before the node kind, so a mapping or sequence with a custom tag is Tagged
  // rather than Mapping or Sequence.
  if (!node.tag.empty() && node.tag != "!" && !core_tag) {
    f.kind = Found::Kind::Tagged;
    return f;
  }
  if (node.kind == YamlNode::Kind::Sequence) {
    f.kind = Found::Kind::Sequence;
    return f;
  }
  if (node.kind == YamlNode::Kind::Mapping) {
    f.kind = Found::Kind::Mapping;
    return f;
  }
  // text views the node's own string, so this Found must not outlive the node.
  f.text = node.text;
  // Quoted or block style, "!!str" or the non-specific "!" all stop resolution: '5' is Text while
  // a plain 5 becomes Unsigned 5.
  if (node.style != YamlNode::Style::Plain || node.tag == k_str_tag || node.tag == "!") {
    f.kind = Found::Kind::Text;
    return f;
  }
  const PlainScalar p = resolve_plain_scalar(node.text);
  switch (p.kind) {
    case PlainScalar::Kind::Null: f.kind = Found::Kind::Null; break;
    case PlainScalar::Kind::Bool: f.kind = Found::Kind::Bool, f.boolean = p.boolean; break;
    case PlainScalar::Kind::Unsigned:
      f.kind = Found::Kind::Unsigned, f.unsigned_value = p.unsigned_value;
      break;
    case PlainScalar::Kind::Signed: f.kind = Found::Kind::Signed, f.signed_value = p.signed_value; break;
    // BigInteger keeps only the text set above, which describe shows as written.
    case PlainScalar::Kind::BigInteger: f.kind = Found::Kind::BigInteger; break;
    case PlainScalar::Kind::Float: f.kind = Found::Kind::Float, f.float_value = p.float_value; break;
    case PlainScalar::Kind::Text: f.kind = Found::Kind::Text; break;
  }
  return f;
}

std::string ReadMessages::describe(const Found& found) const { return found.describe(); }

std::string ReadMessages::invalid_type(const Found& found, std::string_view expected) const {
  return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

std::string ReadMessages::invalid_value(const Found& found, std::string_view expected) const {
  return "invalid value: " + describe(found) + ", expected " + std::string(expected);
}

std::string ReadMessages::invalid_length(std::size_t length, std::string_view expected) const {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string ReadMessages::missing_field(std::string_view name) const {
  return "missing field `" + std::string(name) + "`";
}

std::string ReadMessages::duplicate_field(std::string_view name) const {
  return "duplicate field `" + std::string(name) + "`";
}

namespace {

// "`A`", "`A` or `B`", "one of `A`, `B`, `C`".
std::string expected_names(std::span<const std::string_view> expected) {
  // One name is shown bare and two are joined by "or"; three or more get the "one of" form with
  // commas.
  if (expected.size() == 1) return "`" + std::string(expected[0]) + "`";
  if (expected.size() == 2) {
    return "`" + std::string(expected[0]) + "` or `" + std::string(expected[1]) + "`";
  }
  std::string out = "one of ";
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i > 0) out += ", ";
    out += "`" + std::string(expected[i]) + "`";
  }
  return out;
}

}  // namespace

std::string ReadMessages::unknown_field(std::string_view name,
                                        std::span<const std::string_view> expected) const {
  std::string out = "unknown field `" + std::string(name) + "`, ";
  // With no names to offer, the message ends with "there are no fields" rather than an empty list.
  if (expected.empty()) return out + "there are no fields";
  return out + "expected " + expected_names(expected);
}

std::string ReadMessages::unknown_variant(std::string_view name,
                                          std::span<const std::string_view> expected) const {
  std::string out = "unknown variant `" + std::string(name) + "`, ";
  if (expected.empty()) return out + "there are no variants";
  return out + "expected " + expected_names(expected);
}

std::string ReadMessages::no_untagged_match(std::string_view type) const {
  return "data did not match any variant of untagged enum " + std::string(type);
}

std::string ReadMessages::no_flattened_match(std::string_view type) const {
  return "no variant of enum " + std::string(type) + " found in flattened data";
}

std::string ReadMessages::tagged_value() const {
  return "untagged and internally tagged enums do not support enum input";
}

const ReadMessages& ReadRules::say() const {
  static const ReadMessages k_default;
  // The rules do not own the messages; a null pointer selects the shared default texts.
  return messages != nullptr ? *messages : k_default;
}

const ReadRules& batch_file_rules() {
  static const ReadRules k_rules;
  return k_rules;
}

TextError error_at(const YamlNode& node, std::string message) {
  return {std::move(message), node.line, node.column};
}

}  // namespace qel
