/*
 * Gives a test its own ledger and a sandbox whose key.der holds a freshly generated Ed25519 key,
 * and builds command lines that reach that ledger without TLS and sign with that key.
 */
#include "tests/e2e/fresh_key_sandbox.h"

namespace qel::test_support {

FreshKeySandbox::FreshKeySandbox() : key_(write_key("key.der")) {}

std::vector<std::string> FreshKeySandbox::args(const std::vector<std::string>& command) const {
  std::vector<std::string> all{"-s", ledger.address(), "--no-tls", "-k", "key.der"};
  all.insert(all.end(), command.begin(), command.end());
  return all;
}

signing::Ed25519 FreshKeySandbox::write_key(const std::string& name) const {
  auto [document, key] = signing::Ed25519::new_key_pair_exportable().value();
  sandbox.write(name, document);
  return key;
}

}  // namespace qel::test_support
