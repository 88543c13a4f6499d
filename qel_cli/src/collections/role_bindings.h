#pragma once

// Role bindings as the command line shows them, and the guard expressions and attributes the
// operator writes for one (a JSON object on the command line, a mapping in batch files).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qel_cli/src/collections/pretty_id.h"
#include "sdk/src/format/describe.h"

namespace qel {
struct RoleBinding;
namespace sdk {
class RoleBinding;
}
}  // namespace qel

namespace qel::collections::role_bindings {

// An attribute's value: Uint, Int, Float, Bool or String, written and read bare. A number is
// read as the first of Uint, Int, Float that holds it; a quoted number stays text.
using AttributeValue = std::variant<std::uint64_t, std::int64_t, double, bool, std::string>;

// Guard expressions by collection name.
struct Expression {
  std::map<std::string, std::string> expressions;

  // One JSON object of texts; a repeated member replaces the earlier one. Fails with the JSON
  // reader's message, " at line L column C".
  static TextResult<Expression> from_str(std::string_view text);

  friend bool operator==(const Expression&, const Expression&) = default;
};

// Attribute values by name.
struct Attribute {
  std::map<std::string, AttributeValue> attributes;

  // One JSON object of attribute values; as Expression::from_str, and "data did not match any
  // variant of untagged enum AttributeValue" for a null, a list or an object.
  static TextResult<Attribute> from_str(std::string_view text);

  friend bool operator==(const Attribute&, const Attribute&) = default;
};

// A printable role binding; every field is always printed.
struct RoleBinding {
  PrettyId id;
  std::string name;
  std::string description;
  std::string owner;       // standard base64
  std::string created_by;  // standard base64
  PrettyId role_id;
  std::vector<std::string> subjects;  // standard base64 each
  bool is_universal = false;
  std::string created_at;  // format_timestamp of the stored microseconds
  std::string updated_at;
  std::map<std::string, std::string> expressions;  // a repeated collection: the later one
  std::string expires_at;  // format_timestamp_ms of the stored milliseconds; empty: none
  std::map<std::string, std::string> labels;
  std::map<std::string, AttributeValue> attributes;

  // Fails with "missing value for attribute '{name}'" or "attribute value was not provided".
  static TextResult<RoleBinding> try_from(sdk::RoleBinding wire);
  static TextResult<RoleBinding> try_from(qel::RoleBinding domain);
};

constexpr auto describe(Tag<Expression>) {
  return transparent("Expression", &Expression::expressions);
}
constexpr auto describe(Tag<Attribute>) { return transparent("Attribute", &Attribute::attributes); }

constexpr auto describe(Tag<RoleBinding>) {
  return record("RoleBinding", field("id", &RoleBinding::id), field("name", &RoleBinding::name),
                field("description", &RoleBinding::description),
                field("owner", &RoleBinding::owner),
                field("created_by", &RoleBinding::created_by),
                field("role_id", &RoleBinding::role_id),
                field("subjects", &RoleBinding::subjects),
                field("is_universal", &RoleBinding::is_universal),
                field("created_at", &RoleBinding::created_at),
                field("updated_at", &RoleBinding::updated_at),
                field("expressions", &RoleBinding::expressions),
                field("expires_at", &RoleBinding::expires_at),
                field("labels", &RoleBinding::labels),
                field("attributes", &RoleBinding::attributes));
}

}  // namespace qel::collections::role_bindings

namespace qel {

constexpr auto describe(Tag<collections::role_bindings::AttributeValue>) {
  return untagged_choice<collections::role_bindings::AttributeValue>(
      "AttributeValue", newtype_alt<std::uint64_t>("Uint"), newtype_alt<std::int64_t>("Int"),
      newtype_alt<double>("Float"), newtype_alt<bool>("Bool"),
      newtype_alt<std::string>("String"));
}

}  // namespace qel
