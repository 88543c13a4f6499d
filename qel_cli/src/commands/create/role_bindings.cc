/*
 * Turns the role-binding subcommand's options into an sdk::RoleBinding document.
 * build_from_options decodes the subjects and converts the guard expressions and attributes
 * through to_wire_expressions and to_wire_attributes. It then checks the description and labels,
 * reads the clock once and checks the expiry against that reading. Only after every check passes
 * does it fill the remaining fields. Each check returns its own failure at once, so a failed build
 * yields no document.
 */
#include "qel_cli/src/commands/create/role_bindings.h"

#include <utility>
#include <variant>

#include "qel_cli/src/commands/overloaded.h"
#include "qel_cli/src/utils/rfc3339.h"
#include "sdk/rbac.pb.h"
#include "codecs/src/base64.h"
#include "codecs/src/uuid.h"

namespace qel::cli {
namespace {

// The expiry in milliseconds since the UNIX epoch; the format is checked first, the time
// against `now` after.
CliResult<std::optional<std::uint64_t>> expiry_millis(const std::optional<std::string>& text,
                                                      std::chrono::nanoseconds now) {
  // No --expires-at gives an empty optional, which leaves the document's expiry unset rather than
  // failing.
  if (!text) return std::optional<std::uint64_t>();
  auto millis = parse_rfc3339_millis(*text);
  if (!millis) {
    return cli_fail("Invalid expires_at format (expected RFC3339 YYYY-MM-DDTHH:MM:SSZ): " +
                    millis.error());
  }
  // Whole milliseconds, truncated: a clock of 5'999'999 ns gives 5 ms, so an expiry of 5 ms is
  // refused and one of 6 ms passes.
  const std::int64_t now_millis = now.count() / 1'000'000;
  if (*millis <= now_millis) return cli_fail("expires_at must be in the future");
  return std::optional<std::uint64_t>(static_cast<std::uint64_t>(*millis));
}

}  // namespace

std::vector<sdk::Expression> to_wire_expressions(
    collections::role_bindings::Expression expressions) {
  std::vector<sdk::Expression> out;
  out.reserve(expressions.expressions.size());
  // The argument is taken by value, so each expression text is moved into its wire record; the
  // output follows the input's iteration order.
  for (auto& [collection, expression] : expressions.expressions) {
    sdk::Expression& wire = out.emplace_back();
    wire.set_collection(collection);
    wire.set_expression(std::move(expression));
  }
  return out;
}

std::vector<sdk::Attribute> to_wire_attributes(collections::role_bindings::Attribute attributes) {
  std::vector<sdk::Attribute> out;
  out.reserve(attributes.attributes.size());
  for (auto& [name, value] : attributes.attributes) {
    sdk::Attribute& wire = out.emplace_back();
    wire.set_name(name);
    auto* wire_value = wire.mutable_value();
    // Each alternative of the value sets a different case of the wire value, so the type an
    // attribute was read with decides its case: a uint64 5 sets uint_value, an int64 5 sets
    // int_value.
    std::visit(Overloaded{
                   [&](std::uint64_t v) { wire_value->set_uint_value(v); },
                   [&](std::int64_t v) { wire_value->set_int_value(v); },
                   [&](double v) { wire_value->set_float_value(v); },
                   [&](bool v) { wire_value->set_bool_value(v); },
                   [&](std::string& v) { wire_value->set_string_value(std::move(v)); },
               },
               value);
  }
  return out;
}

CliResult<sdk::RoleBinding> CreateRoleBindingArgs::build_from_options(
    std::string default_owner) && {
  sdk::RoleBinding binding;
  const Uuid binding_id = id ? *id : new_uuid_v4();
  // The UUID's bytes are stored as they are, not as text; a fresh v4 UUID is made only when no
  // --id is given.
  binding.set_id(std::string(binding_id.begin(), binding_id.end()));
  // default_owner is copied here, not moved, because it is moved into created_by at the end.
  binding.set_owner(owner ? std::move(owner->bytes) : default_owner);
  // The first subject that is not valid base64 ends the build with the decoder's error.
  for (const std::string& text : subject) {
    auto key = decode_base64(text);
    if (!key) return tl::unexpected(CliError(std::move(key.error())));
    binding.add_subjects(std::move(*key));
  }
  if (expressions) {
    for (auto& wire : to_wire_expressions(std::move(*expressions))) {
      *binding.add_expressions() = std::move(wire);
    }
  }
  if (attributes) {
    for (auto& wire : to_wire_attributes(std::move(*attributes))) {
      *binding.add_attributes() = std::move(wire);
    }
  }
  const std::string text = std::move(description).value_or("");
  const auto label_map = labels_map(std::move(labels));
  if (auto checked = check_document_texts(text, label_map); !checked) {
    return tl::unexpected(std::move(checked.error()));
  }
  // One clock reading serves both timestamps and the expiry check, so created_at and updated_at
  // are equal.
  auto now = time_since_epoch();
  if (!now) return tl::unexpected(std::move(now.error()));
  auto expiry = expiry_millis(expires_at, *now);
  if (!expiry) return tl::unexpected(std::move(expiry.error()));

  binding.set_name(std::move(name));
  binding.set_role(role.to_bytes());
  binding.set_is_universal(is_universal);
  binding.set_created_at(micros_of(*now));
  binding.set_updated_at(micros_of(*now));
  binding.set_created_by(std::move(default_owner));
  binding.set_description(text);
  if (*expiry) binding.set_expires_at(**expiry);
  binding.mutable_labels()->insert(label_map.begin(), label_map.end());
  return binding;
}

}  // namespace qel::cli
