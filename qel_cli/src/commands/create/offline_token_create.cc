#include "qel_cli/src/commands/create/offline_token_create.h"

#include <optional>
#include <utility>

#include "codecs/src/debug_escape.h"
#include "codecs/src/hex.h"
#include "codecs/src/os_error_text.h"
#include "protos/src/codec.h"
#include "qel_cli/src/utils/replace_file.h"
#include "sdk/src/qel_core_client.h"

namespace qel::cli {

std::string offline_token_file_name(std::uint64_t tx_id) {
  std::string big_endian(8, '\0');
  for (int i = 7; i >= 0; --i, tx_id >>= 8) big_endian[i] = static_cast<char>(tx_id & 0xff);
  return "./ot-" + encode_hex(big_endian) + ".tok";
}

CliResult<void> create_offline_token(const CreateOfflineToken& args, CreateRun& run) {
  // The working folder must be able to keep the token before the ledger is asked for it. The
  // token is bearer value: kept private like the sign-in token files.
  auto held = HeldFile::make(".", secret_file.new_file_mode);
  if (!held) return tl::unexpected(CliError::os_error(held.error()));
  QelCoreClient& client = run.ledger_client();
  auto created = client.create_token(args.account, args.value, std::nullopt, run.context_id());
  if (!created) return tl::unexpected(CliError(std::move(created.error())));
  // A line that cannot be printed does not drop the token: it is kept first.
  auto printed = run.print_line("txn-id: " + std::to_string(created->tx_id));
  if (!created->token) return printed ? cli_fail("no token returned") : printed;
  const std::string file = offline_token_file_name(created->tx_id);
  const std::string token = protos::encode(*created->token);
  if (auto written = write_whole_file(file, token, secret_file, &*held); !written) {
    // The line says where the token is: at its name when it took it before the failure (the
    // folder's flush), else in the file made for it, under a fresh name, or under its hidden
    // one where the folder takes no new name; lost only where no file holds it.
    const std::string failed = write_error_text(file, written.error());
    const std::string of_token =
        "; the offline token of transaction " + std::to_string(created->tx_id);
    if (held->is_delivered()) {
      return cli_fail(failed + of_token + " is kept in " + debug_string(file));
    }
    const std::string stem = file.substr(2, file.size() - 2 - 4);  // "ot-{id}"
    auto kept = held->keep(token, stem, ".tok");
    if (!kept) {
      return cli_fail(failed + of_token + " could not be kept: " + os_error_text(kept.error()));
    }
    return cli_fail(failed + of_token + " is kept in " + debug_string("./" + *kept));
  }
  if (!printed) return printed;
  return run.print_line("created offline token: " + file);
}

}  // namespace qel::cli
