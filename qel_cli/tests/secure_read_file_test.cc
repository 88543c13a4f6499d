// The careful file reader: every step's failure, with the path it names.

#include "qel_cli/src/utils/secure_read_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/scoped_cwd.h"
#include "tests/support/scratch_dir.h"

namespace qel::cli {
namespace {

namespace fs = std::filesystem;
using qel::test_support::ScopedCwd;
using qel::test_support::ScratchDir;

// Tests secure_read_file in a scratch directory that is also the current directory. Relative,
// absolute, dotted and linked names must read the same bytes, and each failure must name a path.
// read_or_error flattens a result into one string, "read: " plus the bytes or "error: " plus the
// message, so each case compares a single value; by default it bounds a "token file" at 1 << 20,
// or 1048576, bytes. The later tests check the cause shown in the debug form, the byte limit at
// and around the file's size, and the open failure of an unreadable file.
std::string read_or_error(std::string_view path,
                          const ReadBound& bound = {"token file", 1 << 20}) {
  auto bytes = secure_read_file(path, bound);
  return bytes ? "read: " + *bytes : "error: " + bytes.error().to_string();
}

TEST(SecureReadFileTest, PathsTable) {
  ScratchDir dir;
  ScopedCwd cwd(dir.path());
  // The scratch directory may itself sit behind a link (/tmp); messages show the real path.
  const std::string real = fs::canonical(dir.path()).string();
  dir.write("token.tok", "bytes\n");
  dir.write("empty.tok", "");
  fs::create_directory(dir.path() / "sub");
  // The link targets are relative, so they resolve against the scratch directory where the links
  // live.
  fs::create_symlink("token.tok", dir.path() / "link.tok");
  fs::create_symlink("gone.tok", dir.path() / "dangling.tok");

  struct Case {
    std::string name, path, want;
  };
  // Missing and dangling names expect fs::current_path() joined with the name, because nothing
  // exists to resolve. Names that reach an existing non-regular file expect the canonical path, so
  // "sub/." shows as .../sub and the empty name as the directory itself.
  const Case cases[] = {
      {"relative name", "token.tok", "read: bytes\n"},
      {"absolute name", real + "/token.tok", "read: bytes\n"},
      {"through . and ..", "sub/../token.tok", "read: bytes\n"},
      {"link to a regular file", "link.tok", "read: bytes\n"},
      {"empty file", "empty.tok", "read: "},
      {"missing name shows the joined path", "nope.tok",
       "error: File not found: " + fs::current_path().string() + "/nope.tok"},
      {"dangling link", "dangling.tok",
       "error: File not found: " + fs::current_path().string() + "/dangling.tok"},
      {"directory shows the canonical path", "sub/.",
       "error: Not a regular file: " + real + "/sub"},
      {"empty name is the current directory", "", "error: Not a regular file: " + real},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_or_error(c.path), c.want);
  }
}

TEST(SecureReadFileTest, CausesStayBeneathTheMessage) {
  ScratchDir dir;
  ScopedCwd cwd(dir.path());
  auto missing = secure_read_file("nope", {"token file", 1 << 20});
  ASSERT_FALSE(missing);
  // debug_string places the operating system's error under "Caused by:" after the top message,
  // which to_string in the table leaves out.
  EXPECT_EQ(missing.error().debug_string(),
            "File not found: " + fs::current_path().string() +
                "/nope\n\nCaused by:\n    No such file or directory (os error 2)");
}

TEST(SecureReadFileTest, ABoundOfBytes) {
  ScratchDir dir;
  ScopedCwd cwd(dir.path());
  dir.write("six.tok", "bytes\n");
  struct Case {
    std::size_t max_bytes;
    std::string want;
  };
  // The message quotes the name as given, not a resolved path.
  const std::string too_large = "error: token file \"six.tok\" is larger than the limit of ";
  // The file holds 6 bytes, so a limit of exactly 6 still reads it and the bound is inclusive,
  // while 5 and 0 refuse it.
  for (const Case& c : {Case{6, "read: bytes\n"}, Case{100, "read: bytes\n"},
                        Case{5, too_large + "5 bytes"}, Case{0, too_large + "0 bytes"}}) {
    SCOPED_TRACE(c.max_bytes);
    EXPECT_EQ(read_or_error("six.tok", {"token file", c.max_bytes}), c.want);
  }
}

TEST(SecureReadFileTest, UnreadableFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  ScratchDir dir;
  ScopedCwd cwd(dir.path());
  dir.write("secret.tok", "x");
  // With no permission bits left, opening fails for any user but root, which the test skips.
  fs::permissions(dir.path() / "secret.tok", fs::perms::none);
  EXPECT_EQ(read_or_error("secret.tok"),
            "error: Cannot open file: " + fs::canonical(dir.path()).string() + "/secret.tok");
}

}  // namespace
}  // namespace qel::cli
