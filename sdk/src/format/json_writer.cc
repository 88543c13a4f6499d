/*
 * Writes values as indented JSON into a BufferedSink. has_items_ holds one flag per open object or
 * array: open pushes it, next_item sets it and writes the separator, newline and indent, and close
 * pops it. close puts the closing bracket on its own line only when the container had items. Every
 * public call returns the sink's sticky status, so a write failure surfaces at the next step.
 */
#include "sdk/src/format/json_writer.h"

#include <cmath>

#include "codecs/src/hex.h"
#include "codecs/src/utf8.h"
#include "sdk/src/text/decimal.h"
#include "sdk/src/text/float_text.h"

namespace qel {
namespace {

// U+FFFD REPLACEMENT CHARACTER, written for each byte that is not part of valid UTF-8.
constexpr std::string_view k_replacement = "\xEF\xBF\xBD";

}  // namespace

void JsonWriter::open(char bracket) {
  out_.put(bracket);
  has_items_.push_back(false);
}

void JsonWriter::close(char bracket) {
  const bool had_items = has_items_.back();
  has_items_.pop_back();
  if (had_items) {
    out_.put('\n');
    // After the pop the count is the enclosing depth, so the bracket lines up with its opening
    // line: {"a": 1} comes out as "{", then two spaces and "a": 1, then "}".
    for (std::size_t i = 0; i < has_items_.size(); ++i) out_.put("  ");
  }
  out_.put(bracket);
}

void JsonWriter::next_item() {
  out_.put(has_items_.back() ? ",\n" : "\n");
  has_items_.back() = true;
  for (std::size_t i = 0; i < has_items_.size(); ++i) out_.put("  ");
}

void JsonWriter::write_string(std::string_view value) {
  out_.put('"');
  // Bytes that need no escape are written in runs from run to i rather than one at a time; valid
  // multi-byte UTF-8 stays in the run unchanged.
  std::size_t run = 0;  // start of the bytes not yet written
  for (std::size_t i = 0; i < value.size();) {
    const auto c = static_cast<unsigned char>(value[i]);
    std::string_view escape;
    std::string control;  // \u00XX, for the rare control character without a short form
    if (c >= 0x80) {
      // Text from outside the decoders (arguments, files) may be any bytes; the output stays
      // valid JSON, as in the YAML writer.
      const Utf8Char u = decode_utf8(value, i);
      if (u.valid) {
        i += u.size;
        continue;
      }
      // Each byte that does not start a valid sequence becomes one replacement character, and
      // decoding resumes at the next byte.
      escape = k_replacement;
    } else {
      switch (c) {
        case '"': escape = "\\\""; break;
        case '\\': escape = "\\\\"; break;
        case '\b': escape = "\\b"; break;
        case '\f': escape = "\\f"; break;
        case '\n': escape = "\\n"; break;
        case '\r': escape = "\\r"; break;
        case '\t': escape = "\\t"; break;
        default:
          // escape views control, which lives until the end of this loop pass, past the put below.
          // DEL (0x7F) is not below 0x20 and is kept as it is.
          if (c < 0x20) escape = control = "\\u00" + encode_hex(value.substr(i, 1));
      }
    }
    if (!escape.empty()) {
      out_.put(value.substr(run, i - run));
      out_.put(escape);
      // Every escape stands for exactly one input byte, so the run resumes one byte past it.
      run = i + 1;
    }
    ++i;
  }
  out_.put(value.substr(run));
  out_.put('"');
}

Status JsonWriter::begin_record(std::string_view, std::size_t) {
  open('{');
  return out_.status();
}
Status JsonWriter::field(std::string_view name) {
  next_item();
  write_string(name);
  out_.put(": ");
  return out_.status();
}
Status JsonWriter::end_record() {
  close('}');
  return out_.status();
}
Status JsonWriter::begin_list(std::size_t) {
  open('[');
  return out_.status();
}
Status JsonWriter::element() {
  next_item();
  return out_.status();
}
Status JsonWriter::end_list() {
  close(']');
  return out_.status();
}
Status JsonWriter::begin_tuple(std::size_t size) { return begin_list(size); }
Status JsonWriter::end_tuple() { return end_list(); }
Status JsonWriter::begin_map(std::size_t size) { return begin_record({}, size); }
Status JsonWriter::map_key(std::string_view key) { return field(key); }
Status JsonWriter::end_map() { return end_record(); }
Status JsonWriter::none() {
  out_.put("null");
  return out_.status();
}
// An option holding a value writes the value alone; none writes null.
Status JsonWriter::begin_some() { return {}; }
Status JsonWriter::end_some() { return {}; }
Status JsonWriter::unit_variant(const VariantName& variant) { return text(variant.name); }
Status JsonWriter::begin_newtype_variant(const VariantName& variant) {
  // Opens the wrapper object itself rather than through begin_record, then names the member as its
  // only key: {"Name": value}.
  open('{');
  return field(variant.name);
}
Status JsonWriter::end_newtype_variant() { return end_record(); }
Status JsonWriter::begin_struct_variant(const VariantName& variant, std::size_t size) {
  QEL_TRY(begin_newtype_variant(variant));
  return begin_record(variant.name, size);
}
// Closes the member's own record, then the one-key wrapper object that begin_newtype_variant
// opened.
Status JsonWriter::end_struct_variant() {
  close('}');
  close('}');
  return out_.status();
}
Status JsonWriter::text(std::string_view value) {
  write_string(value);
  return out_.status();
}
Status JsonWriter::unsigned_integer(std::uint64_t value) {
  out_.put(DecimalText(value).view());
  return out_.status();
}
Status JsonWriter::signed_integer(std::int64_t value) {
  out_.put(DecimalText(value).view());
  return out_.status();
}
Status JsonWriter::boolean(bool value) {
  out_.put(value ? "true" : "false");
  return out_.status();
}
// JSON has no NaN or infinity: they are written as null.
Status JsonWriter::floating(double value) {
  out_.put(std::isfinite(value) ? format_float_shortest(value) : std::string("null"));
  return out_.status();
}
Status JsonWriter::fail(std::string message) { return text_error(std::move(message)); }

}  // namespace qel
