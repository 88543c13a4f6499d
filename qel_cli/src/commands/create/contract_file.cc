#include "protos/src/codec.h"
#include "qel_cli/src/commands/create/transfer_plan.h"
#include "codecs/src/read_file.h"
#include "qel_cli/src/utils/input_bounds.h"

namespace qel::cli {

CliResult<sdk::metadata::Contract> read_contract_file(const std::string& path) {
  auto bytes = read_whole_file(path, k_contract_file_bound.max_bytes);
  if (!bytes) return tl::unexpected(read_error(bytes.error(), k_contract_file_bound, path));
  auto contract = protos::decode<sdk::metadata::Contract>(*bytes);
  if (!contract) return cli_fail(contract.error().to_string());
  return std::move(*contract);
}

}  // namespace qel::cli
