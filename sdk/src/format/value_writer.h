#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "codecs/src/text_error.h"

namespace qel {

// A member of a choice as a writer sees it.
struct VariantName {
  std::string_view type;        // the choice's type name
  std::string_view name;        // the member's name in the formats
  std::string_view debug_name;  // the member's name in the debug form
};

// The value kinds a description walk produces. Each format (JSON, YAML, RON, CSV, debug)
// implements it; the walk calls it depth first. Every call returns the writer's first failure,
// and the walk stops there.
class ValueWriter {
 public:
  virtual ~ValueWriter() = default;

  virtual Status begin_record(std::string_view name, std::size_t size) = 0;
  virtual Status field(std::string_view name) = 0;  // before each field's value
  virtual Status end_record() = 0;

  virtual Status begin_list(std::size_t size) = 0;
  virtual Status element() = 0;  // before each element of a list or tuple
  virtual Status end_list() = 0;

  virtual Status begin_tuple(std::size_t size) = 0;
  virtual Status end_tuple() = 0;

  virtual Status begin_map(std::size_t size) = 0;
  virtual Status map_key(std::string_view key) = 0;  // before each entry's value
  virtual Status end_map() = 0;

  virtual Status none() = 0;
  virtual Status begin_some() = 0;
  virtual Status end_some() = 0;

  virtual Status unit_variant(const VariantName& variant) = 0;
  virtual Status begin_newtype_variant(const VariantName& variant) = 0;
  virtual Status end_newtype_variant() = 0;
  virtual Status begin_struct_variant(const VariantName& variant, std::size_t size) = 0;
  virtual Status end_struct_variant() = 0;

  virtual Status text(std::string_view value) = 0;
  virtual Status unsigned_integer(std::uint64_t value) = 0;
  virtual Status signed_integer(std::int64_t value) = 0;
  virtual Status boolean(bool value) = 0;
  virtual Status floating(double value) = 0;

  // A value that cannot be written (a time before 1970): the writer's error for `message`.
  virtual Status fail(std::string message) = 0;

  // Debug-form shapes, produced only by debug hooks of descriptions: text shown as it is
  // (enum names, account chains) and a named tuple such as PublicKey([1, 2]).
  virtual Status raw(std::string_view value) { return text(value); }
  virtual Status begin_tuple_struct(std::string_view /*name*/, std::size_t size) {
    return begin_tuple(size);
  }
  virtual Status end_tuple_struct() { return end_tuple(); }

  // A record that wraps one value, such as CountryCode("US"): only RON and the debug form show
  // the wrapper; the other formats write the value alone.
  virtual Status begin_newtype_struct(std::string_view /*name*/) { return {}; }
  virtual Status end_newtype_struct() { return {}; }
};

}  // namespace qel
