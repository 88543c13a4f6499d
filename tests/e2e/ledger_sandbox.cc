/*
 * Keeps a fresh Ed25519 key, written into the sandbox as key.der when built, and prefixes commands
 * with the options that reach the ledger's gRPC face without TLS using that file.
 */
#include "tests/e2e/ledger_sandbox.h"

namespace qel::testing {

LedgerSandbox::LedgerSandbox() : key_(write_key("key.der")) {}

std::vector<std::string> LedgerSandbox::args(const std::vector<std::string>& command) const {
  std::vector<std::string> all{"-s", ledger.address(), "--no-tls", "-k", "key.der"};
  all.insert(all.end(), command.begin(), command.end());
  return all;
}

signing::Ed25519 LedgerSandbox::write_key(const std::string& name) const {
  auto [document, key] = signing::Ed25519::new_key_pair_exportable().value();
  sandbox.write(name, document);
  return key;
}

}  // namespace qel::testing
