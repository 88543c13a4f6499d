#pragma once

// A run's surroundings for context tests: a scratch directory that is both the current
// directory and HOME, with the variables the context reads cleared.

#include <string>

#include "qel_cli/src/context/logging.h"
#include "signing/src/ed25519.h"
#include "signing/src/p256.h"
#include "tests/support/scoped_cwd.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch_dir.h"

namespace qel::cli {

class RunDir {
 public:
  RunDir() : cwd_(dir_.path()), home_("HOME", dir_.path().c_str()) { turn_logging_off(); }

  // Writes `name` in the directory; its path as text.
  std::string write(const std::string& name, const std::string& content) const {
    return dir_.write(name, content).string();
  }
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  qel::test_support::ScratchDir dir_;
  qel::test_support::ScopedCwd cwd_;
  qel::test_support::ScopedEnv home_;
  qel::test_support::ScopedEnv app_{"QEL_APP", nullptr};
  qel::test_support::ScopedEnv key_{"QEL_SIGNING_KEY", nullptr};
  qel::test_support::ScopedEnv log_{"SPDLOG_LEVEL", nullptr};
};

// A fresh key's PKCS#8 document and its public key.
struct TestKey {
  std::string der;
  std::string public_key;
};

inline TestKey new_ed25519_key() {
  auto [der, key] = signing::Ed25519::new_key_pair_exportable().value();
  return {der, std::string(key.public_key())};
}

inline TestKey new_p256_key() {
  auto [der, key] = signing::P256::new_key_pair_exportable().value();
  return {der, std::string(key.public_key())};
}

}  // namespace qel::cli
