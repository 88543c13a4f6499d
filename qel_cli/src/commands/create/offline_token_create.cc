#include "qel_cli/src/commands/create/offline_token_create.h"

#include <optional>
#include <utility>

#include "protos/src/codec.h"
#include "qel_cli/src/utils/replace_file.h"
#include "sdk/src/qel_core_client.h"
#include "codecs/src/hex.h"

namespace qel::cli {

std::string offline_token_file_name(std::uint64_t tx_id) {
  std::string big_endian(8, '\0');
  for (int i = 7; i >= 0; --i, tx_id >>= 8) big_endian[i] = static_cast<char>(tx_id & 0xff);
  return "./ot-" + encode_hex(big_endian) + ".tok";
}

CliResult<void> create_offline_token(const CreateOfflineToken& args, CreateRun& run) {
  QelCoreClient& client = run.ledger_client();
  auto created = client.create_token(args.account, args.value, std::nullopt, run.context_id());
  if (!created) return tl::unexpected(CliError(std::move(created.error())));
  auto printed = run.print_line("txn-id: " + std::to_string(created->tx_id));
  if (!printed) return printed;
  if (!created->token) return cli_fail("no token returned");
  const std::string file = offline_token_file_name(created->tx_id);
  // The token is bearer value: kept private like the sign-in token files.
  auto written = replace_file(file, protos::encode(*created->token), secret_file);
  if (!written) return written;
  return run.print_line("created offline token: " + file);
}

}  // namespace qel::cli
