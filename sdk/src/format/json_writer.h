#pragma once

#include <cstddef>
#include <vector>

#include "sdk/src/format/output_sink.h"
#include "sdk/src/format/value_writer.h"

namespace qel {

// Pretty JSON with a two-space indentation unit: members and elements one per line, "{}" and
// "[]" when empty, nothing after the closing bracket. A choice member with data is an object of
// one member, its name.
class JsonWriter final : public ValueWriter {
 public:
  explicit JsonWriter(BufferedSink& out) : out_(out) {}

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

 private:
  void open(char bracket);
  void close(char bracket);
  void next_item();
  void write_string(std::string_view value);

  BufferedSink& out_;
  std::vector<bool> has_items_;  // one per open object or array
};

}  // namespace qel
