// The Vault signer as the context chooses it, against the fake Vault: which settings count, and
// that a refused choice sends nothing.

#include <gtest/gtest.h>

#include <string>

#include "codecs/src/base64.h"
#include "qel_cli/src/context/context.h"
#include "run_dir.h"
#include "signing/src/dyn_signer.h"
#include "tests/support/fake_vault.h"

namespace qel::cli {
namespace {

class VaultSignerTest : public ::testing::Test {
 protected:
  GlobalOptions vault_options(std::string key_name = "qel") const {
    GlobalOptions options;
    options.vault_addr = vault_.address();
    options.vault_token = vault_.options().token;
    options.vault_key_name = std::move(key_name);
    return options;
  }

  RunDir dir_;
  test_support::FakeVault vault_;
};

TEST_F(VaultSignerTest, CreatesAMissingKeyAndReadsIt) {
  auto context = Context::new_from_options(vault_options());
  ASSERT_TRUE(context) << context.error().to_string();
  EXPECT_TRUE(vault_.has_key("transit", "qel"));
  EXPECT_EQ(context->signer()->public_key(), vault_.public_key("transit", "qel"));
  EXPECT_EQ(context->signer()->algorithm(), signing::Signature::ED25519);
  EXPECT_FALSE(context->local_keys());
  EXPECT_EQ(context->raw_key().error().to_string(), "raw key missing");
  ASSERT_EQ(vault_.requests().size(), 3u);  // read (refused), create, read again
}

TEST_F(VaultSignerTest, AlgorithmAndMountOfTheChosenSource) {
  GlobalOptions options = vault_options();
  options.vault_algorithm = "P256";  // any case
  options.vault_mount = "keys";
  auto context = Context::new_from_options(options);
  ASSERT_TRUE(context) << context.error().to_string();
  EXPECT_EQ(context->signer()->algorithm(), signing::Signature::P256_SHA256_ASN1);
  EXPECT_TRUE(vault_.has_key("keys", "qel"));
}

TEST_F(VaultSignerTest, IncompleteSourcesAreSkippedWhole) {
  // The option alone does not combine with the profile's settings: the profile's are used.
  dir_.write("cli_config.toml", "[profile.v]\nkey = \"unused\"\nvault_addr = \"" +
                                    vault_.address() + "\"\nvault_token = \"" +
                                    vault_.options().token +
                                    "\"\nvault_key_name = \"from-profile\"\n"
                                    "[profile.partial]\nkey = \"" +
                                    encode_base64(new_ed25519_key().der) +
                                    "\"\nvault_addr = \"x\"\nvault_token = \"y\"\n");
  GlobalOptions options;
  options.profile = "v";
  options.vault_key_name = "from-option";
  auto context = Context::new_from_options(options);
  ASSERT_TRUE(context) << context.error().to_string();
  EXPECT_TRUE(vault_.has_key("transit", "from-profile"));
  EXPECT_FALSE(vault_.has_key("transit", "from-option"));

  // A profile without a key name supplies no Vault settings: its key text signs.
  options.profile = "partial";
  auto local = Context::new_from_options(options);
  ASSERT_TRUE(local) << local.error().to_string();
  EXPECT_TRUE(local->local_keys());
}

TEST_F(VaultSignerTest, RefusalsSendNothing) {
  GlobalOptions bad_algorithm = vault_options();
  bad_algorithm.vault_algorithm = "rsa";
  EXPECT_EQ(Context::new_from_options(bad_algorithm).error().to_string(),
            "unsupported vault algorithm: rsa");

  // A key file wins over complete Vault settings (here from the file: the parser refuses the
  // two together on the command line), and Vault is not contacted.
  dir_.write("cli_config.toml", "vault_addr = \"" + vault_.address() + "\"\nvault_token = \"" +
                                    vault_.options().token + "\"\nvault_key_name = \"qel\"\n");
  const TestKey key = new_ed25519_key();
  GlobalOptions key_file;
  key_file.key_file = dir_.write("key.der", key.der);
  auto context = Context::new_from_options(key_file);
  ASSERT_TRUE(context) << context.error().to_string();
  EXPECT_EQ(context->signer()->public_key(), key.public_key);
  EXPECT_TRUE(context->local_keys());
  EXPECT_EQ(context->raw_key(), key.der);
  EXPECT_TRUE(vault_.requests().empty());
}

TEST_F(VaultSignerTest, KeyOfAnotherTypeIsRefused) {
  vault_.add_key("transit", "qel", "ecdsa-p256");
  auto context = Context::new_from_options(vault_options());
  ASSERT_FALSE(context);
  EXPECT_EQ(context.error().to_string(),
            "failed to initialize vault signer: key invalid: the Vault key \"qel\" is of type "
            "ecdsa-p256, which cannot sign ED25519");
}

TEST_F(VaultSignerTest, UnreachableVault) {
  GlobalOptions options = vault_options();
  options.vault_addr = "http://127.0.0.1:1";
  EXPECT_EQ(Context::new_from_options(options).error().to_string(),
            "failed to initialize vault signer: internal");
}

}  // namespace
}  // namespace qel::cli
