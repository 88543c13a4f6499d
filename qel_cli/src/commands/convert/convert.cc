/*
 * Runs the `convert` family: `run` visits the parsed variant and calls the `convert` overload for
 * its alternative. The `id` and `to-account-chain` forms first turn their text into bytes through
 * `try_convert_from`, which tries the byte forms in a fixed order. `account-chain` parses chain
 * notation instead. `message` hands its text to `run_deserialize`. Each path returns the first
 * failure unchanged and prints only on success.
 */
#include "qel_cli/src/commands/convert/convert.h"

#include "codecs/src/base64.h"
#include "codecs/src/hex.h"
#include "codecs/src/uuid.h"
#include "qel_cli/src/commands/convert/deserialize.h"
#include "qel_cli/src/commands/record_reader.h"
#include "qel_cli/src/utils/account_chain.h"
#include "qel_cli/src/utils/byte_arrays.h"

namespace qel::cli {
namespace {

CliResult<void> convert(const ConvertId& cmd) {
  auto bytes = try_convert_from(cmd.data);
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  return print_bytes(cmd.to, *bytes);
}

CliResult<void> convert(const ConvertToAccountChain& cmd) {
  auto bytes = try_convert_from(cmd.data);
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  // The length is checked first, so input of any other length fails with this fixed message before
  // the id parser sees it.
  if (bytes->size() != AccountId::k_size) return cli_fail("account id requires 16 bytes");
  auto id = AccountId::try_from_be_slice(*bytes);
  if (!id) return cli_fail(std::string(to_string(id.error())));
  return pprint_account_id(*id);
}

CliResult<void> convert(const ConvertAccountChain& cmd) {
  auto id = account_id_from_str(cmd.data);
  if (!id) return tl::unexpected(std::move(id.error()));
  return print_bytes(cmd.to, id->to_bytes());
}

CliResult<void> convert(const ConvertMessage& cmd) {
  return run_deserialize(cmd.cmd, cmd.data, cmd.format);
}

}  // namespace

ChoiceReader<Convert> declare_command_line(Tag<Convert>, CLI::App& app, GrammarScope& scope) {
  return declare_choice<Convert>(app, scope);
}

// The overload is picked by the alternative's type, so an alternative added to Convert without its
// own `convert` overload does not compile.
CliResult<void> run(const Convert& cmd) {
  return std::visit([](const auto& subcommand) { return convert(subcommand); }, cmd);
}

CliResult<std::string> try_convert_from(std::string_view text) {
  if (auto bytes = vec_from_hex_array(text)) return bytes;
  if (auto bytes = vec_from_int_array(text)) return bytes;
  // Odd-length text skips hex and goes straight to base64. Even-length text that the array forms
  // refused and that is valid hex, such as "abcd", is taken as hex (0xab 0xcd), although it is
  // also valid base64.
  if (text.size() % 2 == 0) {
    if (auto bytes = decode_hex(text)) return std::move(*bytes);
  }
  if (auto bytes = decode_base64(text)) return std::move(*bytes);
  // The UUID's 16 parsed bytes are copied out as the byte string.
  if (auto uuid = parse_uuid(text)) return std::string(uuid->begin(), uuid->end());
  return cli_fail("unsupported data format");
}

}  // namespace qel::cli
