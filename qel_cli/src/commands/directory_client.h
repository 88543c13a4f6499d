#pragma once

// The directory-service client of the commands that search or register directory entries: on
// the ledger server's channel, with the operator's bearer token from "access.token" on every
// call. Directory requests are plain records: not signed, no context id.

#include <memory>
#include <string>

#include "qel_cli/src/cli_error.h"

namespace qel::protos {
class DirectoryServiceClient;
struct CallStatus;
}

namespace qel::cli {

class Context;

// How a command words a token file that cannot be read.
enum class TokenFileFailure {
  AsRead,    // the read error's own text ("No such file or directory (os error 2)")
  NotFound,  // "authentication token not found", whatever the cause
};

// The authorization value of a token file's text: "Bearer " and the text trimmed of white
// space; "failed to parse metadata value" when a byte is one gRPC cannot send (anything but
// printable ASCII).
CliResult<std::string> bearer_value(std::string_view token_text);

// The channel first ("server addr missing"), then the token file of the per-user configuration
// directory, then the client whose every call carries "authorization: Bearer <token>".
CliResult<std::unique_ptr<protos::DirectoryServiceClient>> authorized_directory_client(
    const Context& context, TokenFileFailure wording);

// A failed directory call as the operator reads it: "status: {Code}, message: \"{message}\",
// details: [{bytes}], metadata: {metadata}", the metadata being what the server sent with the
// status: `MetadataMap { headers: {"x-dir-k": "v1"} }`, `MetadataMap { headers: {} }` for none.
CliError directory_call_error(const protos::CallStatus& status);

// The same after a create, whose request may change the directory: unless the status is known
// to be the directory's own verdict on the request or known to mean that the request never left
// (the rule for every change, is_change_in_doubt), the line adds "; the directory may have
// applied it".
CliError directory_change_error(const protos::CallStatus& status);

}  // namespace qel::cli
