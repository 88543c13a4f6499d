// The document searches of `find`: banks, roles and role bindings.

#include <map>

#include "qel_cli/src/collections/role_bindings.h"
#include "qel_cli/src/collections/roles.h"
#include "qel_cli/src/commands/find/find.h"
#include "qel_cli/src/commands/find/print_found.h"
#include "qel_cli/src/context/context.h"
#include "qel_cli/src/output.h"
#include "sdk/src/qel_core_client.h"
#include "codecs/src/base64.h"
#include "codecs/src/hex.h"
#include "sdk/src/text/unicode_space.h"
#include "codecs/src/uuid.h"

namespace qel::cli::find {
namespace {

// The labels as a map; of a key given twice the later value wins.
std::map<std::string, std::string> label_map(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::map<std::string, std::string> labels;
  // std::map orders the keys, so the filter's label order does not follow the order of the
  // options.
  for (const auto& [key, value] : pairs) labels[key] = value;
  return labels;
}

// When several filters are set, as a batch record allows, the first in the order name,
// description, instance, labels wins and the rest are ignored.
CliResult<PageBuilder<RoleFilter>> role_filter(const FindRoles& args) {
  if (args.name) return PageBuilder(RoleFilter{RoleFilter::Name{*args.name}});
  if (args.description) return PageBuilder(RoleFilter{RoleFilter::Description{*args.description}});
  // The instance comes before the labels, although the message names the labels first.
  if (args.instance) {
    // The instance id is read here, so a malformed one fails before any ledger call.
    auto bytes = parse_instance_id(*args.instance);
    if (!bytes) return tl::unexpected(std::move(bytes.error()));
    return PageBuilder(RoleFilter{RoleFilter::InstanceId{std::move(*bytes)}});
  }
  if (args.labels) return PageBuilder(RoleFilter{RoleFilter::Labels{label_map(*args.labels)}});
  return cli_fail("either --name, --description, --labels or --instance is required");
}

CliResult<PageBuilder<RoleBindingFilter>> role_binding_filter(const FindRoleBindings& args) {
  using F = RoleBindingFilter;
  if (args.name) return PageBuilder(F{F::Name{*args.name}});
  if (args.description) return PageBuilder(F{F::Description{*args.description}});
  // The subject is decoded from base64 into key bytes, and the decoder's error is returned
  // unchanged.
  if (args.subject) {
    auto key = decode_base64(*args.subject);
    if (!key) return tl::unexpected(std::move(key.error()));
    return PageBuilder(F{F::Subject{std::move(*key)}});
  }
  if (args.labels) return PageBuilder(F{F::Labels{label_map(*args.labels)}});
  return cli_fail("either --name, --description, --labels or --subject is required");
}

// The printable records of what was listed, in order. A record that cannot be shown is left
// out with a warning naming it, so the operator knows the list is not whole.
template <class Printable, class Domain>
std::vector<Printable> printable(std::vector<Domain> listed, std::string_view kind) {
  std::vector<Printable> out;
  out.reserve(listed.size());
  for (Domain& record : listed) {
    // The id is captured as text before the record is moved into try_from, because the warning
    // needs it after the move.
    const std::string id = record.id.to_string();
    auto converted = Printable::try_from(std::move(record));
    if (converted) {
      out.push_back(std::move(*converted));
    } else {
      // For example "warning: role {id} left out: {reason}"; the remaining records are still
      // printed.
      write_stderr("warning: " + std::string(kind) + " " + id + " left out: " +
                   converted.error().message + "\n");
    }
  }
  return out;
}

}  // namespace

CliResult<std::string> parse_instance_id(std::string_view text) {
  const std::string_view trimmed = trim_unicode_space(text);
  // A UUID parse yields its 16 bytes, copied into the string.
  if (auto uuid = parse_uuid(trimmed)) return std::string(uuid->begin(), uuid->end());
  std::string_view hex = trimmed;
  // Only the lower-case prefix is stripped; "0X..." keeps its prefix and cannot decode as hex.
  if (hex.size() >= 2 && hex.substr(0, 2) == "0x") hex.remove_prefix(2);
  // Empty or odd-length text skips hex, e.g. "abc" has 3 characters and goes to base64, and so
  // does even-length text that fails hex decoding, such as "zz".
  if (!hex.empty() && hex.size() % 2 == 0) {
    if (auto bytes = decode_hex(hex)) return std::move(*bytes);
  }
  // Base64 is tried on the trimmed text, including any "0x" prefix.
  auto bytes = decode_base64(trimmed);
  if (!bytes) {
    // The message quotes the text as given, before trimming.
    return cli_fail("invalid instance id '" + std::string(text) +
                    "': expected uuid, hex, or base64 (" + bytes.error().message + ")");
  }
  return std::move(*bytes);
}

CliResult<void> find(const FindBanks& args, Context& context) {
  // No filter is built and nothing is checked; the list is printed as the client returns it.
  auto banks = context.ledger_client().list_banks(PageBuilder<NoFilter>());
  if (!banks) return tl::unexpected(std::move(banks.error()));
  return print_found(*banks, args.format);
}

CliResult<void> find(const FindRoles& args, Context& context) {
  auto page = role_filter(args);
  if (!page) return tl::unexpected(std::move(page.error()));
  auto roles = context.ledger_client().list_roles(std::move(*page));
  if (!roles) return tl::unexpected(std::move(roles.error()));
  return print_found(printable<collections::roles::Role>(std::move(*roles), "role"), args.format);
}

CliResult<void> find(const FindRoleBindings& args, Context& context) {
  auto page = role_binding_filter(args);
  if (!page) return tl::unexpected(std::move(page.error()));
  auto bindings = context.ledger_client().list_role_bindings(std::move(*page));
  if (!bindings) return tl::unexpected(std::move(bindings.error()));
  return print_found(
      printable<collections::role_bindings::RoleBinding>(std::move(*bindings), "role binding"),
      args.format);
}

}  // namespace qel::cli::find
