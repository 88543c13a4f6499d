#pragma once

// How large each kind of file that a command reads may be. A file, a pipe or a device with more
// is refused after one byte past the bound, with a message that names the file and the limit.

#include <string_view>
#include <system_error>

#include "codecs/src/read_file.h"
#include "qel_cli/src/cli_error.h"

namespace qel::cli {

// A PKCS#8 key is about a hundred bytes.
inline constexpr ReadBound k_key_file_bound{"key file", 64 << 10};
// Bearer tokens come from sign-in answers of at most 1 MiB; offline and redeemable tokens are
// far smaller.
inline constexpr ReadBound k_token_file_bound{"token file", 1 << 20};
// A whole platform bundle of roots is a few hundred KiB.
inline constexpr ReadBound k_ca_file_bound{"CA certificate file", 4 << 20};
// A contract goes to the ledger in one gRPC message, which holds 4 MiB.
inline constexpr ReadBound k_contract_file_bound{"contract file", 4 << 20};
// The YAML reader's own budget for what aliases copy.
inline constexpr ReadBound k_command_file_bound{"command file", 64 << 20};
// What the ledger's HTTP face takes in one body.
inline constexpr ReadBound k_payload_file_bound{"payload file", 64 << 20};
inline constexpr ReadBound k_image_file_bound{"image file", 64 << 20};
// A list of accounts on standard input (JSON, YAML, RON), read whole.
inline constexpr ReadBound k_account_list_bound{"account list", 64 << 20};
// A document or rules that the user edited.
inline constexpr ReadBound k_edited_file_bound{"edited file", 64 << 20};
inline constexpr ReadBound k_config_file_bound{"configuration file", 1 << 20};

// The failure of a bounded read of `path`: the bound's message when the file holds more, else
// the system's error ("Permission denied (os error 13)").
CliError read_error(const std::error_code& error, const ReadBound& bound, std::string_view path);

// "standard input is larger than the limit of {max_bytes} bytes"
std::string stdin_over_bound_message(const ReadBound& bound);

}  // namespace qel::cli
