#pragma once

// A scratch directory for runs of `qel` against a test ledger of its own, with a signing key
// file ("key.der") of a fresh Ed25519 key.

#include <string>
#include <vector>

#include "signing/src/ed25519.h"
#include "tests/e2e/qel_run.h"
#include "tests/ledger/test_ledger.h"

namespace qel::test_support {

class FreshKeySandbox {
 public:
  FreshKeySandbox();

  // The global options that reach the ledger and sign with the key, then `command`.
  std::vector<std::string> args(const std::vector<std::string>& command) const;
  // Writes another key file below the work directory; its key.
  signing::Ed25519 write_key(const std::string& name) const;

  // The public key of "key.der".
  std::string public_key() const { return std::string(key_.public_key()); }
  const signing::Ed25519& key() const { return key_; }

  TestLedger ledger;
  QelSandbox sandbox;

 private:
  signing::Ed25519 key_;
};

}  // namespace qel::test_support
