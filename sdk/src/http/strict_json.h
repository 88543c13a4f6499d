#pragma once

// JSON read as written: a tree that keeps every member of an object in order, repeated names
// included, so that a reader can refuse what a lenient parser would quietly merge.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

namespace qel {

struct JsonNode {
  enum class Type : std::uint8_t { Null, Boolean, Number, String, Array, Object };

  Type type = Type::Null;
  std::string text{};  // a string's value, or a number as written
  bool boolean = false;
  std::vector<JsonNode> items{};                           // an array's elements
  std::vector<std::pair<std::string, JsonNode>> members{}; // an object's members, in order

  // The members named `name`, in order (more than one when the name repeats).
  std::vector<const JsonNode*> members_named(std::string_view name) const;
  // "a string", "an array", ... for messages.
  std::string_view type_name() const;
};

// One JSON value making up the whole of `text` (white space around it allowed), or the
// parser's message with its position; objects and arrays nested more than 128 deep fail with
// "recursion limit exceeded".
tl::expected<JsonNode, std::string> parse_json_tree(std::string_view text);

}  // namespace qel
