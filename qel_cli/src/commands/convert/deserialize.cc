/*
 * Prints a stored record from its wire bytes. The text is first read as decimal bytes. The kind
 * then picks a pair of wire message and printable type, and the shared template decodes the
 * protobuf, converts it into the collection's printable record and prints it in the requested
 * format. A failure at any step ends the run with that step's error.
 */
#include "qel_cli/src/commands/convert/deserialize.h"

#include "protos/src/codec.h"
#include "qel_cli/src/collections/account_sets.h"
#include "qel_cli/src/collections/accounts.h"
#include "qel_cli/src/collections/role_bindings.h"
#include "qel_cli/src/collections/roles.h"
#include "qel_cli/src/utils/byte_arrays.h"
#include "sdk/model/model.pb.h"
#include "sdk/rbac.pb.h"
#include "sdk/src/format/pretty_print.h"

namespace qel::cli {
namespace {

// The wire record `Wire` in `bytes`, as the printable record `Printable`, printed in `format`.
template <class Wire, class Printable>
CliResult<void> decode_and_print(const std::string& bytes, Format format) {
  auto wire = protos::decode<Wire>(bytes);
  if (!wire) return cli_fail(wire.error().to_string());
  // The conversion can refuse a decoded message. Its error is wrapped in CliError as it stands,
  // while the decoder's and the printer's errors are first turned into text.
  auto printable = Printable::try_from(std::move(*wire));
  if (!printable) return tl::unexpected(CliError(std::move(printable.error())));
  if (auto printed = print(*printable, format); !printed) return cli_fail(printed.error().message());
  return {};
}

}  // namespace

CliResult<void> run_deserialize(Deserialize kind, const std::string& data, Format format) {
  // Only the decimal-array form is read here, so hex or base64 input that `convert id` accepts
  // fails at this step.
  auto bytes = vec_from_int_array(data);
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  switch (kind) {
    case Deserialize::AccountMetadata:
      return decode_and_print<sdk::model::AccountMetadata, collections::accounts::AccountMetadata>(
          *bytes, format);
    case Deserialize::AccountSet:
      return decode_and_print<sdk::model::AccountSet, collections::account_sets::AccountSet>(
          *bytes, format);
    case Deserialize::Role:
      return decode_and_print<sdk::Role, collections::roles::Role>(*bytes, format);
    case Deserialize::RoleBinding:
      return decode_and_print<sdk::RoleBinding, collections::role_bindings::RoleBinding>(*bytes,
                                                                                        format);
  }
  // Reached only by a value outside the four enumerators, because the switch has no default.
  return cli_fail("unknown record kind");
}

}  // namespace qel::cli
