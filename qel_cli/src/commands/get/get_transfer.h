#pragma once

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/get/get.h"
#include "sdk/src/http/image_client.h"

namespace qel::cli {

// The image store's client at the ledger server's address, with an HTTP client of default
// settings (the run's extra CA certificate is not added); "server addr missing" without one.
CliResult<ImageClient> image_client(const Context& context);

// `get transfer`: asks the block explorer for the transaction's signer (a failure is a notice on
// standard error, not an error), then the ledger for the transfer, and prints both: a plain
// transfer in raw format as the JSON view, anything else as the transfer view in its format.
CliResult<void> get_transfer(const GetTransfer& cmd, Context& context);

}  // namespace qel::cli
