/*
 * Turns the options of `update role-binding` into fields of a role-binding DocumentUpdate.
 * Expression and attribute maps are converted entry by entry into wire messages, and the expiry
 * text is either parsed into unsigned milliseconds or cleared. Owner, description and labels go
 * through the shared helpers of store_update and roles, so a bad owner, description or label fails
 * with the same message as in the role commands.
 */
#include "qel_cli/src/commands/update/role_bindings.h"

#include <cstdint>
#include <vector>

#include "qel_cli/src/commands/update/store_update.h"
#include "qel_cli/src/utils/rfc3339.h"

namespace qel::cli {
namespace {

using collections::role_bindings::AttributeValue;

// "never" removes the expiry; any other text is an RFC 3339 instant in milliseconds.
CliResult<std::optional<std::uint64_t>> expiry_of(const std::string& text) {
  // Returns a successful result holding an empty optional, which build_from_args passes to the
  // update as the cleared expiry.
  if (text == "never") return std::optional<std::uint64_t>();
  auto millis = parse_rfc3339_millis(text);
  if (!millis) {
    return cli_fail("Invalid expires_at format (expected RFC3339 YYYY-MM-DDTHH:MM:SSZ): " +
                    millis.error());
  }
  // The field is unsigned: an instant before the UNIX epoch cannot be sent.
  if (*millis < 0) {
    return cli_fail("expires_at before 1970-01-01T00:00:00Z cannot be stored");
  }
  // E.g. 1970-01-01T00:00:01Z parses to 1000 and is sent as 1000.
  return std::optional<std::uint64_t>(static_cast<std::uint64_t>(*millis));
}

// One wire Expression per map entry, in the map's iteration order; an empty map gives an empty
// list.
std::vector<sdk::Expression> wire_expressions(const collections::role_bindings::Expression& map) {
  std::vector<sdk::Expression> out;
  for (const auto& [collection, expression] : map.expressions) {
    auto& wire = out.emplace_back();
    wire.set_collection(collection);
    wire.set_expression(expression);
  }
  return out;
}

// One wire Attribute per map entry, its typed value chosen from the variant alternative the entry
// holds.
std::vector<sdk::Attribute> wire_attributes(const collections::role_bindings::Attribute& map) {
  std::vector<sdk::Attribute> out;
  for (const auto& [name, value] : map.attributes) {
    auto& wire = out.emplace_back();
    wire.set_name(name);
    auto* typed = wire.mutable_value();
    // The unsigned 64-bit, signed 64-bit, double and bool alternatives each have their own setter;
    // whatever alternative remains goes to set_string_value.
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::uint64_t>) typed->set_uint_value(v);
          else if constexpr (std::is_same_v<V, std::int64_t>) typed->set_int_value(v);
          else if constexpr (std::is_same_v<V, double>) typed->set_float_value(v);
          else if constexpr (std::is_same_v<V, bool>) typed->set_bool_value(v);
          else typed->set_string_value(v);
        },
        value);
  }
  return out;
}

}  // namespace

// given is fixed before any field is applied, and it covers every option except id.
CliResult<bool> UpdateRoleBindingArgs::build_from_args(DocumentUpdate<Document>& update) && {
  const bool given =
      owner || name || role || expressions || description || expires_at || labels || attributes;
  // Any failure returns at once, so fields that come later in the order are never written.
  if (auto owned = apply_owner(owner, update); !owned) return tl::unexpected(owned.error());
  if (name) update.name(std::move(*name));
  // The role link is written as the raw bytes of the UUID, copied into a string.
  if (role) update.role(std::string(role->begin(), role->end()));
  if (expressions) update.expressions(wire_expressions(*expressions));
  if (auto set = apply_description(std::move(description), update); !set) {
    return tl::unexpected(set.error());
  }
  if (expires_at) {
    auto expiry = expiry_of(*expires_at);
    // An unparsable or pre-epoch expiry fails the whole build.
    if (!expiry) return tl::unexpected(std::move(expiry.error()));
    update.expires_at(*expiry);
  }
  if (auto set = apply_labels(std::move(labels), update); !set) return tl::unexpected(set.error());
  if (attributes) update.attributes(wire_attributes(*attributes));
  // Set even when nothing was given; the caller decides from the returned flag whether to send.
  update.merge_repeated = true;
  return given;
}

}  // namespace qel::cli
