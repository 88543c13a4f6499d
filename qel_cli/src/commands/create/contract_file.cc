/*
 * Reads a contract file no larger than k_contract_file_bound and decodes it as a Contract; a read
 * failure passes through unchanged, while a decode failure becomes a plain message.
 */
#include "protos/src/codec.h"
#include "qel_cli/src/commands/create/transfer_plan.h"
#include "codecs/src/read_file.h"
#include "qel_cli/src/utils/bounded_read.h"

namespace qel::cli {

CliResult<sdk::metadata::Contract> read_contract_file(const std::string& path) {
  auto bytes = bytes_or_error(read_within(path, k_contract_file_bound, path));
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  auto contract = protos::decode<sdk::metadata::Contract>(*bytes);
  if (!contract) return cli_fail(contract.error().to_string());
  return std::move(*contract);
}

}  // namespace qel::cli
