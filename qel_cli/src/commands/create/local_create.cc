/*
 * Makes key pairs and UUIDs locally. create_key_pair takes one of three paths. Without local keys,
 * it prints only the run's signer public key. With a file path, it writes a new pair there and
 * prints its public key. Otherwise, it prints the whole exportable key pair. print_key refuses the
 * uuid format, renders the key and wipes the rendered text.
 */
#include "qel_cli/src/commands/create/local_create.h"

#include <string.h>

#include "qel_cli/src/utils/key_pair.h"
#include "codecs/src/uuid.h"

namespace qel::cli {
namespace {

// Overwrites a buffer that held private key material before it is released.
void wipe(std::string& secret) { ::explicit_bzero(secret.data(), secret.size()); }

// Key bytes on one line in `format`; a key is never shown as a UUID.
CliResult<void> print_key(BinFormat format, std::string_view key, CreateRun& run) {
  if (format == BinFormat::Uuid) return cli_fail("Unsupported format");
  auto text = render_bytes(format, key);
  if (!text) return tl::unexpected(std::move(text.error()));
  auto printed = run.print_line(*text);
  // The rendered text is wiped whether or not printing succeeded; the print result is returned
  // afterwards.
  wipe(*text);
  return printed;
}

utils::KeyAlgorithm key_algorithm(Algorithm algorithm) {
  // Every value other than P256 maps to Ed25519.
  return algorithm == Algorithm::P256 ? utils::KeyAlgorithm::P256 : utils::KeyAlgorithm::Ed25519;
}

}  // namespace

CliResult<void> create_key_pair(const CreateKeyPair& args, CreateRun& run) {
  if (!run.local_keys()) {
    auto public_key = run.signer_public_key();
    if (!public_key) return tl::unexpected(std::move(public_key.error()));
    return print_key(args.format, *public_key, run);
  }
  if (args.file_path) {
    auto public_key = utils::create_key_pair(*args.file_path, key_algorithm(args.algorithm));
    if (!public_key) return tl::unexpected(std::move(public_key.error()));
    run.note("public key is:\n");
    return print_key(args.format, *public_key, run);
  }
  auto document = utils::create_exportable_key_pair(key_algorithm(args.algorithm));
  if (!document) return tl::unexpected(std::move(document.error()));
  run.note("key pair is:\n");
  auto printed = print_key(args.format, *document, run);
  // The key document holds private key material, so it is wiped as well.
  wipe(*document);
  return printed;
}

CliResult<void> generate_uuid(const CreateUuid& args, CreateRun& run) {
  // A count of 0 prints nothing, and the first failed print stops the loop.
  for (std::uint64_t i = 0; i < args.multiple.value_or(1); ++i) {
    auto printed = run.print_line(format_uuid(new_uuid_v4()));
    if (!printed) return printed;
  }
  return {};
}

}  // namespace qel::cli
