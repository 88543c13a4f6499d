/*
 * Turns the walk of a value description into debug text appended to one string. Begin calls write
 * any name and go through open, which pushes a frame with the shape and the declared member count.
 * Fields, elements and map keys go through next_member for separators and indentation. End calls
 * go through close, which pops that frame, so calls must nest the way the frames do.
 */
#include "sdk/src/format/debug_form.h"

#include "codecs/src/debug_escape.h"
#include "sdk/src/text/decimal.h"
#include "sdk/src/text/float_text.h"

namespace qel {

void DebugWriter::indent(std::size_t depth) { out_.append(depth * 4, ' '); }

// An empty container ends here: lists, maps and tuples write their pair, records and named tuples
// keep the bare name, and depth_ stays unchanged, which matches close's early return for size 0.
void DebugWriter::open(Shape shape, std::size_t size) {
  frames_.push_back({shape, size, true});
  if (size == 0) {
    switch (shape) {
      case Shape::Brackets: out_ += "[]"; break;
      case Shape::Map: out_ += "{}"; break;
      case Shape::Tuple: out_ += "()"; break;
      default: break;  // a record or named tuple without members is its bare name
    }
    return;
  }
  switch (shape) {
    case Shape::Braces: out_ += " {"; break;
    case Shape::Parens: case Shape::Tuple: out_ += "("; break;
    case Shape::Brackets: out_ += "["; break;
    case Shape::Map: out_ += "{"; break;
  }
  // One-line record example: "Point", " {", " ", then "x: 1", ", y: 2", and close's " }" give
  // Point { x: 1, y: 2 }.
  if (multi_line_) {
    out_ += '\n';
  } else if (shape == Shape::Braces) {
    out_ += ' ';
  }
  ++depth_;
}

// Multi-line layout writes the previous member's comma and line end here, before the next member,
// and then indents each member.
void DebugWriter::next_member() {
  Frame& frame = frames_.back();
  if (multi_line_) {
    if (!frame.first) out_ += ",\n";
    indent(depth_);
  } else if (!frame.first) {
    out_ += ", ";
  }
  frame.first = false;
}

void DebugWriter::close() {
  const Frame frame = frames_.back();
  frames_.pop_back();
  // A size-0 frame neither raised depth_ nor wrote an opening, so there is nothing to undo.
  if (frame.size == 0) return;
  --depth_;
  if (multi_line_) {
    out_ += ",\n";
    indent(depth_);
  } else if (frame.shape == Shape::Braces) {
    out_ += ' ';
  } else if (frame.shape == Shape::Tuple && frame.size == 1) {
    out_ += ',';  // a one-member tuple keeps its comma: (a,)
  }
  switch (frame.shape) {
    case Shape::Braces: case Shape::Map: out_ += '}'; break;
    case Shape::Parens: case Shape::Tuple: out_ += ')'; break;
    case Shape::Brackets: out_ += ']'; break;
  }
}

Status DebugWriter::begin_record(std::string_view name, std::size_t size) {
  out_ += name;
  open(Shape::Braces, size);
  return {};
}
Status DebugWriter::field(std::string_view name) {
  next_member();
  out_ += name;
  out_ += ": ";
  return {};
}
Status DebugWriter::end_record() {
  close();
  return {};
}
Status DebugWriter::begin_list(std::size_t size) {
  open(Shape::Brackets, size);
  return {};
}
Status DebugWriter::element() {
  next_member();
  return {};
}
Status DebugWriter::end_list() {
  close();
  return {};
}
Status DebugWriter::begin_tuple(std::size_t size) {
  open(Shape::Tuple, size);
  return {};
}
Status DebugWriter::end_tuple() {
  close();
  return {};
}
Status DebugWriter::begin_map(std::size_t size) {
  open(Shape::Map, size);
  return {};
}
// Map keys are quoted with the debug escapes, while record field names are written bare.
Status DebugWriter::map_key(std::string_view key) {
  next_member();
  append_debug_string(out_, key);
  out_ += ": ";
  return {};
}
Status DebugWriter::end_map() {
  close();
  return {};
}
Status DebugWriter::none() { return raw("None"); }
// Calls element itself, so the caller writes the one value without an element call; the newtype
// forms below do the same.
Status DebugWriter::begin_some() {
  QEL_TRY(begin_tuple_struct("Some", 1));
  return element();
}
Status DebugWriter::end_some() { return end_tuple_struct(); }
Status DebugWriter::unit_variant(const VariantName& variant) { return raw(variant.debug_name); }
Status DebugWriter::begin_newtype_variant(const VariantName& variant) {
  QEL_TRY(begin_tuple_struct(variant.debug_name, 1));
  return element();
}
Status DebugWriter::end_newtype_variant() { return end_tuple_struct(); }
Status DebugWriter::begin_newtype_struct(std::string_view name) {
  QEL_TRY(begin_tuple_struct(name, 1));
  return element();
}
Status DebugWriter::end_newtype_struct() { return end_tuple_struct(); }
Status DebugWriter::begin_struct_variant(const VariantName& variant, std::size_t size) {
  return begin_record(variant.debug_name, size);
}
Status DebugWriter::end_struct_variant() { return end_record(); }
Status DebugWriter::text(std::string_view value) {
  append_debug_string(out_, value);
  return {};
}
Status DebugWriter::unsigned_integer(std::uint64_t value) {
  return raw(DecimalText(value).view());
}
Status DebugWriter::signed_integer(std::int64_t value) {
  return raw(DecimalText(value).view());
}
Status DebugWriter::boolean(bool value) { return raw(value ? "true" : "false"); }
Status DebugWriter::floating(double value) { return raw(format_float_debug(value)); }
Status DebugWriter::fail(std::string message) { return text_error(std::move(message)); }
Status DebugWriter::raw(std::string_view value) {
  out_ += value;
  return {};
}
Status DebugWriter::begin_tuple_struct(std::string_view name, std::size_t size) {
  out_ += name;
  open(Shape::Parens, size);
  return {};
}
Status DebugWriter::end_tuple_struct() {
  close();
  return {};
}

// Goes through raw, so this writer adds no quoting or escaping of its own.
Status write_byte_string(ValueWriter& w, std::string_view bytes) {
  return w.raw(debug_byte_string(bytes));
}

}  // namespace qel
