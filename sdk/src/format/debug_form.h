#pragma once

#include <string>
#include <vector>

#include "sdk/src/format/value_writer.h"
#include "sdk/src/format/write_value.h"

namespace qel {

// The debug form of values, built from their descriptions. One-line layout:
// `Name { a: 1, b: "x" }`, `Name(value)`, `Name`, `[1, 2]`, `{"k": v}`, `None`, `Some(v)`.
// Multi-line layout: every opening brace, parenthesis or bracket ends its line, each member
// stands on its own line four spaces deeper followed by ",", and the closing one stands at the
// opening line's depth; empty lists stay "[]". Texts are quoted with the debug escapes.
class DebugWriter final : public ValueWriter {
 public:
  explicit DebugWriter(bool multi_line) : multi_line_(multi_line) {}

  // The text written so far.
  const std::string& text() const { return out_; }

  Status begin_record(std::string_view name, std::size_t size) override;
  Status field(std::string_view name) override;
  Status end_record() override;
  Status begin_list(std::size_t size) override;
  Status element() override;
  Status end_list() override;
  Status begin_tuple(std::size_t size) override;
  Status end_tuple() override;
  Status begin_map(std::size_t size) override;
  Status map_key(std::string_view key) override;
  Status end_map() override;
  Status none() override;
  Status begin_some() override;
  Status end_some() override;
  Status unit_variant(const VariantName& variant) override;
  Status begin_newtype_variant(const VariantName& variant) override;
  Status end_newtype_variant() override;
  Status begin_struct_variant(const VariantName& variant, std::size_t size) override;
  Status end_struct_variant() override;
  Status text(std::string_view value) override;
  Status unsigned_integer(std::uint64_t value) override;
  Status signed_integer(std::int64_t value) override;
  Status boolean(bool value) override;
  Status floating(double value) override;
  Status fail(std::string message) override;
  Status raw(std::string_view value) override;
  Status begin_tuple_struct(std::string_view name, std::size_t size) override;
  Status begin_newtype_struct(std::string_view name) override;
  Status end_newtype_struct() override;
  Status end_tuple_struct() override;

 private:
  enum class Shape { Braces, Parens, Brackets, Map, Tuple };
  struct Frame {
    Shape shape;
    std::size_t size;
    bool first = true;
  };
  void open(Shape shape, std::size_t size);
  void close();
  void next_member();
  void indent(std::size_t depth);

  bool multi_line_;
  std::string out_;
  std::vector<Frame> frames_;
  std::size_t depth_ = 0;  // open non-empty frames
};

// Writes `bytes` as the debug form shows a byte string, the literal b"\xab\xcd" (b"" for no
// bytes), as one value: inside a named tuple the multi-line layout gives it a line of its own.
Status write_byte_string(ValueWriter& w, std::string_view bytes);

// `value` in the one-line debug layout.
template <class T>
std::string debug_line(const T& value) {
  DebugWriter w(false);
  (void)write_debug_value(w, value);
  return w.text();
}

// `value` in the multi-line debug layout.
template <class T>
std::string debug_pretty(const T& value) {
  DebugWriter w(true);
  (void)write_debug_value(w, value);
  return w.text();
}

}  // namespace qel
