/*
 * Adds the signer's endorsement to a contract file locally. The file is read under a size bound
 * and decoded, and its contract id is shown to the operator in upper-case hex. Unless
 * is_endorsed_by finds the signer's public key among the existing endorsements, the signer
 * endorses it under the ledger id. The contract is then re-encoded and written to the output path.
 * Nothing is sent to a ledger.
 */
#include "qel_cli/src/commands/endorse/endorse.h"

#include <cctype>

#include "protos/src/codec.h"
#include "qel_cli/src/commands/record_reader.h"
#include "qel_cli/src/context/context.h"
#include "qel_cli/src/output.h"
#include "qel_cli/src/utils/replace_file.h"
#include "qel_cli/src/utils/bounded_read.h"
#include "qel_cli/src/utils/secure_read_file.h"
#include "sdk/metadata.pb.h"
#include "sdk/src/contract/contract_transfers.h"
#include "sdk/src/error/qel_error.h"
#include "codecs/src/hex.h"
#include "signing/src/dyn_signer.h"

namespace qel::cli {
namespace {

// The ledger this client endorses for.
constexpr std::string_view k_ledger_id = "usd.qel";

std::string upper_hex(std::string_view bytes) {
  std::string text = encode_hex(bytes);
  // Each char goes through unsigned char first, because std::toupper on a negative char value is
  // undefined.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool is_endorsed_by(const sdk::metadata::Contract& contract, std::string_view public_key) {
  for (const auto& endorsement : contract.endorsements()) {
    // Only endorsements that carry a signature count, and the match is on the exact public key
    // bytes.
    if (endorsement.has_signature() && endorsement.signature().public_key() == public_key) {
      return true;
    }
  }
  return false;
}

CliResult<void> endorse(const EndorseContract& cmd, Context& context) {
  // The output path is optional in the option record, so its absence is refused here, before any
  // file is read.
  if (!cmd.output) return cli_fail("No output path specified");
  auto bytes = secure_read_file(cmd.path, k_contract_file_bound);
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  auto contract = protos::decode<sdk::metadata::Contract>(*bytes);
  // The decode failure is reported by path only; the decoder's own reason is dropped.
  if (!contract) return cli_fail("invalid contract file: " + cmd.path);
  const std::string id = upper_hex(FinalizedContractExt::id(*contract));
  auto signer = context.signer();
  if (!signer) return tl::unexpected(std::move(signer.error()));
  // An existing endorsement by this signer is reported as a success, and the file is not
  // rewritten.
  if (is_endorsed_by(*contract, signer->public_key())) {
    return print_line("Contract " + id + " is already endorsed by you");
  }
  if (auto endorsed = signer->endorse(*contract, std::string(k_ledger_id)); !endorsed) {
    // The signer's error is wrapped as a QelError to become a CliError.
    return tl::unexpected(CliError(QelError(std::move(endorsed.error()))));
  }
  // Written beside the output and renamed into place: the output may be the proposal itself,
  // which must never be left half written.
  if (auto written = replace_file(*cmd.output, protos::encode(*contract)); !written) {
    return written;
  }
  return print_line("Endorsed contract " + id);
}

}  // namespace

ChoiceReader<Endorse> declare_command_line(Tag<Endorse>, CLI::App& app, GrammarScope& scope) {
  return declare_choice<Endorse>(app, scope);
}

CliResult<void> run(const Endorse& cmd, Context& context) {
  // Endorse has one alternative only, so std::get always finds EndorseContract.
  return endorse(std::get<EndorseContract>(cmd), context);
}

}  // namespace qel::cli
