#include "sdk/src/http/strict_json.h"

#include <nlohmann/json.hpp>

namespace qel {
namespace {

// Objects and arrays nest at most this deep, as in the usual JSON readers. The tree is freed
// recursively, so an answer of a few megabytes of brackets would otherwise exhaust the stack.
constexpr std::size_t k_max_depth = 128;

// Builds the tree as the parser reports it; nlohmann's own tree would merge repeated names.
class TreeBuilder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return add(JsonNode{}); }
  bool boolean(bool value) override {
    JsonNode node{.type = JsonNode::Type::Boolean};
    node.boolean = value;
    return add(std::move(node));
  }
  bool number_integer(number_integer_t value) override { return number(std::to_string(value)); }
  bool number_unsigned(number_unsigned_t value) override { return number(std::to_string(value)); }
  bool number_float(number_float_t, const string_t& written) override { return number(written); }
  bool string(string_t& value) override {
    return add(JsonNode{.type = JsonNode::Type::String, .text = std::move(value)});
  }
  bool binary(binary_t&) override { return false; }  // no such thing in JSON text
  bool start_object(std::size_t) override { return open(JsonNode::Type::Object); }
  bool key(string_t& name) override {
    pending_keys_.push_back(std::move(name));
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(JsonNode::Type::Array); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    error_ = error.what();
    return false;
  }

  const std::string& error() const { return error_; }
  JsonNode take_root() { return std::move(root_); }

 private:
  bool number(std::string written) {
    return add(JsonNode{.type = JsonNode::Type::Number, .text = std::move(written)});
  }

  bool open(JsonNode::Type type) {
    if (open_.size() == k_max_depth) {
      error_ = "recursion limit exceeded";
      return false;
    }
    open_.push_back(JsonNode{.type = type});
    return true;
  }

  bool close() {
    JsonNode done = std::move(open_.back());
    open_.pop_back();
    return add(std::move(done));
  }

  // Puts a finished value into the container being built, or makes it the root.
  bool add(JsonNode node) {
    if (open_.empty()) {
      root_ = std::move(node);
      return true;
    }
    JsonNode& parent = open_.back();
    if (parent.type == JsonNode::Type::Array) {
      parent.items.push_back(std::move(node));
    } else {
      parent.members.emplace_back(std::move(pending_keys_.back()), std::move(node));
      pending_keys_.pop_back();
    }
    return true;
  }

  std::vector<JsonNode> open_;
  std::vector<std::string> pending_keys_;
  JsonNode root_;
  std::string error_;
};

}  // namespace

std::vector<const JsonNode*> JsonNode::members_named(std::string_view name) const {
  std::vector<const JsonNode*> found;
  for (const auto& [key, value] : members) {
    if (key == name) found.push_back(&value);
  }
  return found;
}

std::string_view JsonNode::type_name() const {
  switch (type) {
    case Type::Null: return "null";
    case Type::Boolean: return "a boolean";
    case Type::Number: return "a number";
    case Type::String: return "a string";
    case Type::Array: return "an array";
    case Type::Object: return "an object";
  }
  return "a value";
}

tl::expected<JsonNode, std::string> parse_json_tree(std::string_view text) {
  TreeBuilder builder;
  bool parsed = false;
  try {
    // Strict: nothing but white space may follow the value.
    parsed = nlohmann::json::sax_parse(text, &builder);
  } catch (const std::exception& error) {
    return tl::unexpected(std::string(error.what()));
  }
  if (!parsed) return tl::unexpected(builder.error());
  return builder.take_root();
}

}  // namespace qel
