/*
 * Tests writing generated keys to files. Given a path, new_key_pair writes the key's PKCS#8
 * document there with mode 0600. It refuses with an EEXIST I/O error when anything already
 * occupies the path, even a dangling symlink, and leaves that thing unchanged. Given no path, it
 * writes nothing. The fixture sets the umask to 0 for each test and restores the previous mask
 * afterwards; every file lives in a scratch directory.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "signing/src/ed25519.h"
#include "signing/src/key_file.h"
#include "signing/src/p256.h"
#include "signing/tests/log_capture.h"
#include "tests/support/scratch_dir.h"

namespace qel::signing {
namespace {

class KeyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The most permissive mask: nothing may depend on it.
    old_mask_ = ::umask(0);
  }
  void TearDown() override { ::umask(old_mask_); }

  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }
  static mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits; if stat
    // fails, info stays zeroed and the mode reads as 0.
    return info.st_mode & 07777;
  }

  qel::test_support::ScratchDir scratch_;
  // Declared after scratch_, so it is initialised from an already constructed scratch directory.
  const std::filesystem::path dir_ = scratch_.path();
  mode_t old_mask_ = 0;
};

TEST_F(KeyFileTest, WritesTheDocumentReadableByTheOwnerOnly) {
  auto ed25519_path = dir_ / "ed25519.key";
  auto ph_path = dir_ / "ph.key";
  auto p256_path = dir_ / "p256.key";
  auto ed25519 = Ed25519::new_key_pair(ed25519_path);
  auto ph = Ed25519::new_key_pair_ph(ph_path);
  auto p256 = P256::new_key_pair(p256_path);
  ASSERT_TRUE(ed25519 && ph && p256);
  EXPECT_EQ(ph->algorithm(), Signature::ED25519_PH_SHA_512);
  for (const auto& path : {ed25519_path, ph_path, p256_path}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(mode_of(path), 0600u);
  }
  EXPECT_EQ(read(ed25519_path), ed25519->to_pkcs8_der());
  EXPECT_EQ(read(ph_path), ph->to_pkcs8_der());
  // P256's to_pkcs8_der returns a result that must be dereferenced, unlike Ed25519's.
  EXPECT_EQ(read(p256_path), *p256->to_pkcs8_der());
  EXPECT_EQ(Ed25519::from_pkcs8(read(ph_path))->public_key(), ph->public_key());
  EXPECT_EQ(P256::from_pkcs8(read(p256_path))->public_key(), p256->public_key());
}

TEST_F(KeyFileTest, AnythingAtThePathStaysAsItWas) {
  const auto path = dir_ / "existing.key";
  // A 500-byte file with mode 0644; its content and mode are compared after the refused writes.
  std::ofstream(path) << std::string(500, 'x');
  ::chmod(path.c_str(), 0644);
  // A symlink to a file that does not exist; writing through it would create missing.key, which
  // the last check rules out.
  std::filesystem::create_symlink("missing.key", dir_ / "dangling.key");
  for (const auto& taken : {path, dir_ / "dangling.key"}) {
    SCOPED_TRACE(taken);
    for (auto refused : {Ed25519::new_key_pair(taken).error(), P256::new_key_pair(taken).error()}) {
      EXPECT_EQ(refused.kind(), SigningError::Kind::Io);
      EXPECT_EQ(refused.io_error().value(), EEXIST);
    }
  }
  EXPECT_EQ(read(path), std::string(500, 'x'));
  EXPECT_EQ(mode_of(path), 0644u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.key"));
}

TEST_F(KeyFileTest, MissingDirectoryIsAnIoError) {
  LogCapture log;
  for (auto result : {Ed25519::new_key_pair(dir_ / "missing" / "key").error(),
                      P256::new_key_pair(dir_ / "missing" / "key").error()}) {
    EXPECT_EQ(result.kind(), SigningError::Kind::Io);
    EXPECT_EQ(result.io_error().value(), ENOENT);
    EXPECT_EQ(result.to_string(), "io error: No such file or directory (os error 2)");
  }
  // These failures reach the caller as errors, and nothing is logged.
  EXPECT_TRUE(log.records().empty());
}

TEST_F(KeyFileTest, WithoutAPathNothingIsWritten) {
  ASSERT_TRUE(Ed25519::new_key_pair(std::nullopt).has_value());
  ASSERT_TRUE(P256::new_key_pair(std::nullopt).has_value());
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

}  // namespace
}  // namespace qel::signing
