// Files written whole through a new file beside them, and UTF-8 faults in the standard words.

#include "qel_cli/src/utils/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "qel_cli/src/utils/lossy_utf8.h"
#include "tests/support/scratch_dir.h"

namespace qel::cli {
namespace {

namespace fs = std::filesystem;
using qel::test_support::ScratchDir;

// Tests that replace_file swaps a file's whole content without leaving any extra entry in the
// directory, keeps an existing file's mode unless secret_file asks for 0600, and writes through a
// symbolic link to its target while the link stays a link. They also check that a failed replace
// leaves the directory as it was, that create_directory builds missing parents and accepts an
// existing directory, and that the UTF-8 helpers word the first fault and produce the lossy form.
// The three helpers read back content, mode and entry count for the assertions.
std::string content_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Masking with 07777 keeps only permission, setuid, setgid and sticky bits, so the result compares
// directly with 0640 or 0600; -1 marks a failed stat and never equals an expected mode.
int mode_of(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
}

// Counts the directory's direct entries only; a count of 1 after a replace shows that no new file
// was left beside the target.
std::size_t entries(const fs::path& directory) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
}

TEST(ReplaceFileTest, ReplacesWholeAndLeavesNothingBeside) {
  ScratchDir dir;
  // The old content is longer than the new, so any leftover tail would show in the read-back.
  const fs::path file = dir.write("out.bin", "a longer old content");
  fs::permissions(file, fs::perms(0640));
  ASSERT_TRUE(replace_file(file.string(), "new"));
  EXPECT_EQ(content_of(file), "new");
  EXPECT_EQ(mode_of(file), 0640);  // an existing file keeps its permissions
  EXPECT_EQ(entries(dir.path()), 1U);

  // Private files get their own mode whatever was there before.
  ASSERT_TRUE(replace_file(file.string(), "secret", secret_file));
  EXPECT_EQ(mode_of(file), 0600);
}

TEST(ReplaceFileTest, TheUsersOwnLinksAreFollowed) {
  ScratchDir dir;
  const fs::path target = dir.write("target", "old");
  fs::permissions(target, fs::perms(0644));
  fs::create_symlink(target, dir.path() / "link");
  // The path given is the link, yet the content and the mode must change on the target.
  ASSERT_TRUE(replace_file((dir.path() / "link").string(), "through"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
  EXPECT_EQ(content_of(target), "through");
  EXPECT_EQ(mode_of(target), 0644);

  // A secret too, into a private file.
  ASSERT_TRUE(replace_file((dir.path() / "link").string(), "private", secret_file));
  // The link is not replaced by a regular file, even when the private mode is applied.
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
  EXPECT_EQ(content_of(target), "private");
  EXPECT_EQ(mode_of(target), 0600);
}

TEST(ReplaceFileTest, FailureLeavesTheOldFile) {
  ScratchDir dir;
  // Missing parent directories are not created; the error carries the operating system's text.
  EXPECT_EQ(replace_file((dir.path() / "no" / "such" / "dir").string(), "x").error().to_string(),
            "No such file or directory (os error 2)");
  fs::create_directories(dir.path() / "taken");
  EXPECT_EQ(replace_file((dir.path() / "taken").string(), "x").error().to_string(),
            "Is a directory (os error 21)");
  // Only the directory "taken" remains, so neither failure left a file behind.
  EXPECT_EQ(entries(dir.path()), 1U);
}

TEST(ReplaceFileTest, CreateDirectoryMakesTheLastPartPrivate) {
  ScratchDir dir;
  const fs::path made = dir.path() / "a" / "b" / "qel";
  // The trailing slash is accepted, and the missing parents a and b are created along the way;
  // only the last part's mode is checked.
  ASSERT_TRUE(create_directory(made.string() + "/", 0700));
  EXPECT_EQ(mode_of(made), 0700);
  EXPECT_TRUE(create_directory(made.string(), 0700));  // an existing one is taken as it is
  dir.write("file", "");
  // A non-directory at the path is an error, unlike an existing directory.
  EXPECT_EQ(create_directory((dir.path() / "file").string(), 0700).error().to_string(),
            "File exists (os error 17)");
}

TEST(Utf8FaultTest, WordsTheFirstFault) {
  struct Case {
    std::string bytes, message, lossy;
  };
  // Each case holds the input bytes, the expected fault message (empty for valid input) and the
  // expected lossy conversion.
  const Case cases[] = {
      {"ok \xc3\xa9", "", "ok \xc3\xa9"},
      {"a\xff" "b", "invalid utf-8 sequence of 1 bytes from index 1", "a\xef\xbf\xbd" "b"},
      {"a\xe2\x82" "b", "invalid utf-8 sequence of 2 bytes from index 1", "a\xef\xbf\xbd" "b"},
      {"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // a surrogate
      {"ab\xf0\x9f\x98", "incomplete utf-8 byte sequence from index 2", "ab\xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const auto fault = find_utf8_fault(c.bytes);
    // Valid input yields no fault, so the empty string stands in for its message.
    EXPECT_EQ(fault ? utf8_fault_message(*fault) : "", c.message);
    EXPECT_EQ(to_lossy_utf8(c.bytes), c.lossy);
  }
}

}  // namespace
}  // namespace qel::cli
