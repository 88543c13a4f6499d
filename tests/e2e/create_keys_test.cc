// `qel create key-pair` and `qel create uuid`: new keys in files (read back by OpenSSL) and on
// standard output in each byte format, the Vault signer's key shown instead of a new one, and
// random identifiers. None of them needs a ledger.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/src/base64.h"
#include "codecs/src/hex.h"
#include "signing/src/ed25519.h"
#include "signing/src/p256.h"
#include "tests/e2e/qel_run.h"
#include "tests/support/fake_vault.h"

namespace qel::test_support {
namespace {

// Exercises key-pair and uuid creation through the qel binary in a sandbox, using helpers that
// turn its output back into bytes and cross-check them. bytes_of_line decodes a printed line in
// the chosen format, and the signing library then parses the result. For key files, the result is
// also compared with what the openssl program at k_openssl derives from the written file. Ed25519
// files are first rewrapped by ed25519_as_first_version so openssl can read them. Vault cases run
// against a FakeVault and check that its key is printed and that nothing is written.
const std::filesystem::path k_openssl = "/usr/bin/openssl";

// Keeps the permission bits and the setuid, setgid and sticky bits but drops the file-type bits,
// so a regular file compares equal to 0600. The stat result is not checked; info is
// zero-initialised, so a missing file gives 0.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// The public key that OpenSSL reads from a PKCS#8 DER file: the tail of its SubjectPublicKeyInfo.
std::string openssl_public_key(const QelSandbox& sandbox, const std::string& file,
                               std::size_t size) {
  const ChildResult pub = sandbox.run_program(
      k_openssl.string(), {"pkey", "-inform", "DER", "-in", file, "-pubout", "-outform", "DER"});
  EXPECT_EQ(pub.status, 0) << pub.err;
  // A DER SubjectPublicKeyInfo ends with the key itself, so the last size bytes are the key: 65 of
  // the 91 bytes for P-256, 32 of the 44 for Ed25519. Shorter output is returned whole, which
  // avoids an out-of-range substr and still fails the comparison.
  return pub.out.size() < size ? pub.out : pub.out.substr(pub.out.size() - size);
}

// OpenSSL 3.0 reads only the first version of PKCS#8, without the public key that our Ed25519
// documents carry: the same secret re-wrapped in that version, for it to derive the key from.
std::string ed25519_as_first_version(const std::string& document) {
  EXPECT_EQ(document.size(), 83u);
  if (document.size() != 83u) return {};
  // 0x30 0x2e opens a 46-byte SEQUENCE, and 0x02 0x01 0x00 is version 0. Bytes 5 to 47 of the
  // 83-byte input, the algorithm identifier and the wrapped secret, follow. The result is 48
  // bytes, with the trailing public key dropped. A wrong size returns an empty string rather than
  // a mangled document.
  return std::string("\x30\x2e\x02\x01\x00", 5) + document.substr(5, 43);
}

// The bytes of one printed line in a byte format: "[1, 2]", "[0x1, 0x2]", hex or base64.
std::string bytes_of_line(std::string line, const std::string& format) {
  EXPECT_TRUE(!line.empty() && line.back() == '\n');
  line.pop_back();
  if (format == "hex-str") return decode_hex(line).value_or("");
  if (format == "base64") return decode_base64(line).value_or("");
  std::string bytes;
  // Array formats are scanned for numbers. int-array takes runs of decimal digits; hex-array takes
  // only lowercase 0x forms of one or two digits, so "[0x1, 0xab]" gives the bytes 0x01 and 0xab.
  // Undecodable hex or base64 gives an empty string, which then fails the size and parse checks.
  std::regex item(format == "int-array" ? R"((\d+))" : R"(0x([0-9a-f]{1,2}))");
  for (auto it = std::sregex_iterator(line.begin(), line.end(), item); it != std::sregex_iterator();
       ++it) {
    bytes.push_back(
        static_cast<char>(std::stoul((*it)[1], nullptr, format == "int-array" ? 10 : 16)));
  }
  return bytes;
}

TEST(CreateKeyPairE2e, KeyFilesAreOwnerOnlyAndReadableByOpenssl) {
  if (!std::filesystem::exists(k_openssl)) GTEST_SKIP() << "no openssl at " << k_openssl;
  QelSandbox sandbox;
  struct Case {
    std::string algorithm;
    std::size_t public_size;
  };
  for (const Case& c : {Case{"p256", 65}, Case{"ed25519", 32}}) {
    SCOPED_TRACE(c.algorithm);
    const std::string file = c.algorithm + ".der";
    // With a file path, standard output holds only the public key in the chosen format, while the
    // whole PKCS#8 document goes to the file.
    const ChildResult made = sandbox.run(
        {"create", "key-pair", "-a", c.algorithm, "--file-path", file, "-f", "hex-str"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err_lines(), (std::vector<std::string>{"created key pair file: \"" + file + "\"",
                                                          "public key is:"}));
    const std::string public_key = bytes_of_line(made.out, "hex-str");
    ASSERT_EQ(public_key.size(), c.public_size);
    const std::filesystem::path path = sandbox.work() / file;
    EXPECT_EQ(mode_of(path), 0600u);
    const std::string document = read_file(path).value_or("");
    if (c.algorithm == "p256") {
      // 0x04 marks an uncompressed P-256 point: this byte plus 64 coordinate bytes make the 65
      // checked above.
      EXPECT_EQ(public_key[0], '\x04');
      EXPECT_EQ(signing::P256::from_pkcs8(document)->public_key(), public_key);
      EXPECT_EQ(openssl_public_key(sandbox, file, c.public_size), public_key);
    } else {
      EXPECT_EQ(signing::Ed25519::from_pkcs8(document)->public_key(), public_key);
      // OpenSSL is given the rewrapped copy in v1.der, not the file that qel wrote.
      sandbox.write("v1.der", ed25519_as_first_version(document));
      EXPECT_EQ(openssl_public_key(sandbox, "v1.der", c.public_size), public_key);
    }
  }
}

TEST(CreateKeyPairE2e, WholeKeyOnStandardOutputInEachFormat) {
  QelSandbox sandbox;
  std::set<std::string> seen;
  for (const std::string format : {"hex-str", "int-array", "hex-array", "base64"}) {
    for (const std::string algorithm : {"p256", "ed25519"}) {
      SCOPED_TRACE(format + " " + algorithm);
      // Without a file path the whole PKCS#8 document, not just the public key, is printed in the
      // chosen format.
      const ChildResult made = sandbox.run({"create", "kp", "-a", algorithm, "-f", format});
      ASSERT_EQ(made.status, 0) << made.err;
      EXPECT_EQ(made.err_lines(), std::vector<std::string>{"key pair is:"});
      const std::string document = bytes_of_line(made.out, format);
      if (algorithm == "p256") {
        EXPECT_TRUE(signing::P256::from_pkcs8(document).has_value());
      } else {
        EXPECT_TRUE(signing::Ed25519::from_pkcs8(document).has_value());
      }
      // The set spans all eight runs, so a document repeated across formats or algorithms fails.
      EXPECT_TRUE(seen.insert(document).second) << "a key came twice";
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(sandbox.work())) << "a key without a path was written";
}

TEST(CreateKeyPairE2e, RefusalsAndFailures) {
  QelSandbox sandbox;
  const QelCase cases[] = {
      {"uuid format after the key file, its path quoted and escaped",
       {"create", "k", "-a", "p256", "--fp", "a\"b\\c.der", "-f", "uuid"},
       1,
       "",
       {"created key pair file: \"a\\\"b\\\\c.der\"",
        "public key is:", "error: Unsupported format"}},
      // The system's own words, with the error's number.
      {"a directory that does not exist",
       {"create", "key-pair", "-a", "p256", "--path", "missing/key.der"},
       1,
       "",
       {"error: io error: No such file or directory (os error 2)"}},
      {"a path through a regular file",
       {"create", "key-pair", "--file-path", "plain/k.der", "-a", "ed25519"},
       1,
       "",
       {"error: io error: Not a directory (os error 20)"}},
      {"a name too long",
       {"create", "key-pair", "--file-path", std::string(300, 'k') + ".der", "-a", "ed25519"},
       1,
       "",
       {"error: io error: File name too long (os error 36)"}},
      {"a directory in the file's place",
       {"create", "key-pair", "-a", "ed25519", "--path", "taken"},
       1,
       "",
       {"error: file exists: \"taken\""}},
  };
  // This setup runs after the case table is built but before the runs. "taken" is a directory
  // standing where a key file is requested, and "plain" is a regular file that one path tries to
  // pass through.
  std::filesystem::create_directory(sandbox.work() / "taken");
  sandbox.write("plain", "");
  expect_runs(sandbox, cases);
  // The uuid case failed only after writing its key, so the oddly named file remains.
  EXPECT_TRUE(std::filesystem::exists(sandbox.work() / "a\"b\\c.der"));
  // Nothing is left beside the failed paths.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(sandbox.work())) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a\"b\\c.der", "plain", "taken"}));
  EXPECT_TRUE(std::filesystem::is_empty(sandbox.work() / "taken"));
}

TEST(CreateKeyPairE2e, VaultSignerShowsItsOwnPublicKeyOnly) {
  FakeVault vault;
  vault.add_key("transit", "qel", "ecdsa-p256");
  QelSandbox sandbox;
  const std::vector<std::string> with_vault = {
      "--vault-addr",     vault.address(), "--vault-token",     vault.options().token,
      "--vault-key-name", "qel",           "--vault-algorithm", "p256"};
  // Prepends the Vault options to each command, so they come before "create".
  const auto args = [&](std::vector<std::string> command) {
    std::vector<std::string> all = with_vault;
    all.insert(all.end(), command.begin(), command.end());
    return all;
  };
  const std::string public_key = vault.public_key("transit", "qel");
  // With a Vault signer, only its existing public key is printed and nothing goes to standard
  // error. -a ed25519 and --file-path do not change that, base64 is the default format, and uuid
  // is still refused with status 1.
  const QelCase cases[] = {
      {"a file path and algorithm are ignored",
       args({"create", "key-pair", "-a", "ed25519", "--file-path", "key.der", "-f", "hex-str"}),
       0,
       encode_hex(public_key) + "\n",
       {}},
      {"the default format",
       args({"create", "kp", "-a", "p256"}),
       0,
       encode_base64(public_key) + "\n",
       {}},
      {"uuid format",
       args({"create", "kp", "-a", "p256", "-f", "uuid"}),
       1,
       "",
       {"error: Unsupported format"}},
  };
  expect_runs(sandbox, cases);
  EXPECT_TRUE(std::filesystem::is_empty(sandbox.work()));
}

TEST(CreateUuidE2e, NewVersionFourIdentifiersOnePerLine) {
  QelSandbox sandbox;
  // Version 4 layout: the third group starts with 4 and the fourth with 8, 9, a or b; lowercase
  // only.
  const std::regex v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  struct Case {
    std::vector<std::string> args;
    std::size_t lines;
  };
  std::set<std::string> seen;
  // The three runs expect 1, 3 and 0 identifiers, and seen spans them all, so no identifier may
  // repeat between runs. -m 0 must print nothing and still exit 0.
  for (const Case& c : {Case{{"create", "uuid"}, 1}, Case{{"create", "u", "-m", "3"}, 3},
                        Case{{"create", "uuid", "--multiple", "0"}, 0}}) {
    SCOPED_TRACE(c.args.back());
    const ChildResult made = sandbox.run(c.args);
    EXPECT_EQ(made.status, 0);
    EXPECT_EQ(made.err, "");
    std::istringstream lines(made.out);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
      EXPECT_TRUE(std::regex_match(line, v4)) << line;
      EXPECT_TRUE(seen.insert(line).second) << "repeated: " << line;
    }
    EXPECT_EQ(count, c.lines);
    EXPECT_TRUE(made.out.empty() || made.out.back() == '\n');
  }
}

}  // namespace
}  // namespace qel::test_support
