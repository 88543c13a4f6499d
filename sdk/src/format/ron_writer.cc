/*
 * Writes RON text from ValueWriter calls straight into a BufferedSink. Records, maps and tuples
 * push an indented Frame and raise level_, while lists push a flat one. next_member writes the
 * separator and indentation before each member, and close writes the trailing comma and closing
 * bracket, so every begin must be matched by its end in order. Pretty layout stops once level_
 * passes the depth limit; after that, members go on one line separated by ", ".
 */
#include "sdk/src/format/ron_writer.h"

#include <string>

#include "codecs/src/debug_escape.h"
#include "sdk/src/text/decimal.h"
#include "sdk/src/text/float_text.h"

namespace qel {

void RonWriter::indent() {
  // Below the depth limit each level adds four spaces; above it nothing is added, since members
  // share one line.
  if (!pretty()) return;
  for (int i = 0; i < level_; ++i) out_.put("    ");
}

Status RonWriter::open(char bracket, char close_bracket, bool indented, std::size_t size) {
  // Fails before writing anything once 128 frames are open; lists count toward this limit, though
  // not toward level_.
  if (frames_.size() >= k_nesting_limit) return text_error("Exceeded recursion limit");
  out_.put(bracket);
  if (indented) {
    ++level_;
    // Checked after level_ is raised, so the fifth nested record already opens on one line. An
    // empty collection stays as "()" or "{}" because close writes no comma for a frame with no
    // members.
    if (pretty() && size > 0) out_.put('\n');
  }
  frames_.push_back({indented, true, close_bracket});
  return out_.status();
}

Status RonWriter::next_member() {
  Frame& frame = frames_.back();
  if (!frame.first) {
    out_.put(',');
    // Lists, and frames past the depth limit, separate members with ", " instead of a line break.
    out_.put(frame.indented && pretty() ? "\n" : " ");
  }
  frame.first = false;
  if (frame.indented) indent();
  return out_.status();
}

Status RonWriter::close() {
  const Frame frame = frames_.back();
  frames_.pop_back();
  if (frame.indented) {
    // A trailing comma follows the last member, then the closing bracket goes at the parent's
    // indentation: closing a top record with level_ 1 writes no spaces.
    if (pretty() && !frame.first) {
      out_.put(",\n");
      for (int i = 1; i < level_; ++i) out_.put("    ");
    }
    --level_;
  }
  out_.put(frame.close);
  return out_.status();
}

Status RonWriter::begin_record(std::string_view, std::size_t size) {
  return open('(', ')', true, size);
}
Status RonWriter::field(std::string_view name) {
  QEL_TRY(next_member());
  out_.put(name);
  out_.put(": ");
  return out_.status();
}
Status RonWriter::end_record() { return close(); }
Status RonWriter::begin_list(std::size_t size) { return open('[', ']', false, size); }
Status RonWriter::element() { return next_member(); }
Status RonWriter::end_list() { return close(); }
Status RonWriter::begin_tuple(std::size_t size) { return open('(', ')', true, size); }
Status RonWriter::end_tuple() { return close(); }
Status RonWriter::begin_map(std::size_t size) { return open('{', '}', true, size); }
Status RonWriter::map_key(std::string_view key) {
  QEL_TRY(next_member());
  QEL_TRY(text(key));
  out_.put(": ");
  return out_.status();
}
Status RonWriter::end_map() { return close(); }
Status RonWriter::none() {
  out_.put("None");
  return out_.status();
}
Status RonWriter::begin_some() {
  out_.put("Some(");
  return out_.status();
}
Status RonWriter::end_some() {
  out_.put(')');
  return out_.status();
}
Status RonWriter::unit_variant(const VariantName& variant) {
  out_.put(variant.name);
  return out_.status();
}
Status RonWriter::begin_newtype_variant(const VariantName& variant) {
  out_.put(variant.name);
  out_.put('(');
  return out_.status();
}
Status RonWriter::begin_newtype_struct(std::string_view) {
  out_.put('(');  // struct names are not written
  return out_.status();
}
Status RonWriter::end_newtype_struct() {
  out_.put(')');
  return out_.status();
}
Status RonWriter::end_newtype_variant() {
  out_.put(')');
  return out_.status();
}
Status RonWriter::begin_struct_variant(const VariantName& variant, std::size_t size) {
  out_.put(variant.name);
  // The variant's name is written straight before its parenthesised fields, as in Name(x: 1).
  return begin_record(variant.name, size);
}
Status RonWriter::end_struct_variant() { return close(); }
Status RonWriter::text(std::string_view value) {
  std::string quoted;
  quoted.reserve(value.size() + 2);
  append_ron_string(quoted, value);
  out_.put(quoted);
  return out_.status();
}
Status RonWriter::unsigned_integer(std::uint64_t value) {
  out_.put(DecimalText(value).view());
  return out_.status();
}
Status RonWriter::signed_integer(std::int64_t value) {
  out_.put(DecimalText(value).view());
  return out_.status();
}
Status RonWriter::boolean(bool value) {
  out_.put(value ? "true" : "false");
  return out_.status();
}
Status RonWriter::floating(double value) {
  out_.put(format_float_plain(value));
  return out_.status();
}
Status RonWriter::fail(std::string message) { return text_error(std::move(message)); }

}  // namespace qel
