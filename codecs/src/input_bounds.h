#pragma once

// The one table of how much qel reads of anything from outside: files, standard input, server
// answers, records and streams. Each value is the largest that what the input holds can have,
// with room to spare, so that a pipe or a device that never ends, a wrong file or a hostile
// server costs a bounded amount of memory. Reading stops one byte past the bound; hitting it is
// one error that names the limit. Limits that a library imposes on its own (gRPC's receive
// size, the WebSocket layer's bound on one message) are not ours and are not here.
//
// It sits in codecs, the lowest layer, because every layer reads: libxid its machine id, the
// signing layer Vault's answers, the sdk configuration files and HTTP answers, the command line
// the operator's files.

#include <cstddef>
#include <string_view>

namespace qel {

// What a read takes in at most, and what the input holds, for the message.
struct ReadBound {
  std::string_view what;  // "key file"
  std::size_t max_bytes;
};

// Files and standard input that a command reads whole.

// A PKCS#8 key is about a hundred bytes (P-256 a little more); anything near the bound is not
// a key.
inline constexpr ReadBound k_key_file_bound{"key file", std::size_t{64} << 10};
// Sign-in writes the bearer tokens it got in an answer of at most k_sign_in_reply_bytes, so no
// token file qel wrote is larger; offline and redeemable tokens are a few hundred bytes.
inline constexpr ReadBound k_token_file_bound{"token file", std::size_t{1} << 20};
// A CA file may be a whole bundle of roots, as the platform's own is (a few hundred KiB).
inline constexpr ReadBound k_ca_file_bound{"CA certificate file", std::size_t{4} << 20};
// A contract is a compiled program of some KiB that travels inside one transfer; a request to
// the ledger holds at most 4 MiB, so a larger contract could never be sent.
inline constexpr ReadBound k_contract_file_bound{"contract file", std::size_t{4} << 20};
// Batch and migration files are read whole and parsed into a tree beside their text: 64 MiB
// holds some hundreds of thousands of commands and keeps the run within a few hundred MiB.
inline constexpr ReadBound k_command_file_bound{"command file", std::size_t{64} << 20};
// A list of rules (a rules file, an edited role) is parsed like a command file.
inline constexpr ReadBound k_rules_file_bound{"rules file", std::size_t{64} << 20};
// A document or rules that the user edited: the same reader as a rules file.
inline constexpr ReadBound k_edited_file_bound{"edited file", std::size_t{64} << 20};
// An action's payload goes to the ledger whole, in one request body; 64 MiB is what the
// ledger's HTTP face takes in one body.
inline constexpr ReadBound k_payload_file_bound{"payload file", std::size_t{64} << 20};
// The largest image the image store takes in one body, and so the largest it gives back.
inline constexpr std::size_t k_image_bytes = std::size_t{64} << 20;
inline constexpr ReadBound k_image_file_bound{"image file", k_image_bytes};
// A list of accounts read whole (JSON, YAML, RON) and parsed like a command file.
inline constexpr ReadBound k_account_list_bound{"account list", std::size_t{64} << 20};
// `cli_config.toml` and the token request's `config.toml` hold a few settings, some lines each.
inline constexpr ReadBound k_config_file_bound{"configuration file", std::size_t{1} << 20};
// The machine id and the cpuset line that ids are made from are a few dozen bytes; a larger
// file is not one, and the id is made without it.
inline constexpr ReadBound k_id_source_bound{"id source file", std::size_t{64} << 10};

// Lines of standard input.

// The one line of payload that `invoke action` takes when it has no other: a line typed or
// piped by hand, far shorter than a payload file may be.
inline constexpr ReadBound k_payload_line_bound{"payload line", std::size_t{16} << 20};
// An answer to a prompt is a word ("e", "abort").
inline constexpr ReadBound k_prompt_answer_bound{"answer", std::size_t{64} << 10};

// Records and texts inside what was read.

// One CSV record of an account list: an account id and a few fields, far below a line this long.
inline constexpr std::size_t k_csv_record_bytes = std::size_t{1} << 20;
// The text a YAML document's aliases may copy in all: a document with aliases may not grow past
// what a command file may hold, however the aliases nest.
inline constexpr std::size_t k_yaml_alias_bytes = k_command_file_bound.max_bytes;

// Server answers.

// An answer of the ledger over HTTP (and of its block explorer): what the same answer may hold
// over gRPC, whose default receive size is 4 MiB.
inline constexpr std::size_t k_reply_bytes = std::size_t{4} << 20;
// An identity server's, a token endpoint's or Vault's answer carries a token, a key or an error
// of some KiB.
inline constexpr std::size_t k_sign_in_reply_bytes = std::size_t{1} << 20;
inline constexpr std::size_t k_token_reply_bytes = std::size_t{1} << 20;
inline constexpr std::size_t k_vault_answer_bytes = std::size_t{1} << 20;

// Streams.

// The queue between a WebSocket observation's reader and the printer: a printer that falls
// behind holds back the reader (and TCP the server) instead of filling memory. 256 events of a
// few KiB each, or fewer larger ones.
inline constexpr std::size_t k_stream_queue_messages = 256;
inline constexpr std::size_t k_stream_queue_bytes = std::size_t{8} << 20;

}  // namespace qel
