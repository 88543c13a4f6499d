#pragma once

#include "qel_cli/src/commands/create/create.h"
#include "qel_cli/src/commands/create/create_run.h"

namespace qel::cli {

// Stores an image in the image store beside the ledger: the bytes of `file` (the path as typed)
// or the base64 `data`, read before anything is sent, under the image's name. Prints nothing.
// Fails with "could not read image file: {path}", "invalid base64 data", "neither image file or
// data given", "server addr missing" or the HTTP client's error.
CliResult<void> create_image(const CreateImage& args, CreateRun& run);

}  // namespace qel::cli
