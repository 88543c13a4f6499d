#include "codecs/src/read_file.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/other_users.h"
#include "tests/support/scratch_dir.h"

namespace qel {
namespace {

TEST(ReadWholeFile, WholeFileAsBytesOrTheSystemError) {
  test_support::ScratchDir dir;
  const std::string big(100'000, 'x');  // more than one read
  const std::string binary("a\0\xff\n", 4);
  EXPECT_EQ(read_whole_file(dir.write("big", big), big.size()), big);
  EXPECT_EQ(read_whole_file(dir.write("binary", binary), 100), binary);
  EXPECT_EQ(read_whole_file(dir.write("empty", ""), 0), "");

  struct Case {
    std::filesystem::path path;
    int error;
  };
  for (const Case& c : {Case{dir.path() / "missing", ENOENT}, Case{dir.path(), EISDIR}}) {
    SCOPED_TRACE(c.path);
    auto read = read_whole_file(c.path, 100);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), std::error_code(c.error, std::system_category()));
  }
}

TEST(ReadWholeFile, MoreThanTheBoundIsAnErrorFoundOneBytePastIt) {
  test_support::ScratchDir dir;
  const auto path = dir.write("ten", "0123456789");
  struct Case {
    std::size_t max_bytes;
    bool read;
  };
  for (const Case& c : {Case{10, true}, Case{11, true}, Case{9, false}, Case{0, false}}) {
    SCOPED_TRACE(c.max_bytes);
    auto read = read_whole_file(path, c.max_bytes);
    EXPECT_EQ(read.has_value(), c.read);
    if (!read) {
      EXPECT_EQ(read.error(), std::errc::file_too_large);
    }
  }

  // A pipe that holds more is read one byte past the bound, and no further.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string hundred(100, 'x');
  ASSERT_EQ(::write(fds[1], hundred.data(), hundred.size()), 100);
  auto read = read_all_from(fds[0], 10);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), std::errc::file_too_large);
  ::close(fds[1]);
  char rest[200];
  EXPECT_EQ(::read(fds[0], rest, sizeof rest), 89);
  ::close(fds[0]);
}

// Every reader refuses input past its bound with the one wording, naming the input as given;
// within the bound it gets the bytes, or the system's error to word itself.
TEST(ReadWithin, RefusesPastTheBoundAndPassesEverythingElseOn) {
  test_support::ScratchDir dir;
  const std::string ten = dir.write("ten", "0123456789");
  const ReadBound nine{"key file", 9};
  const ReadBound eleven{"key file", 11};

  auto past = read_within(ten, nine, "a\"b");
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().over_bound, "key file \"a\\\"b\" is larger than the limit of 9 bytes");
  auto file = ReadOnlyFile::open(ten);
  ASSERT_TRUE(file);
  auto opened_past = read_within(*file, nine, "ten");
  ASSERT_FALSE(opened_past);
  EXPECT_EQ(opened_past.error().over_bound, "key file \"ten\" is larger than the limit of 9 bytes");

  auto within = read_within(ten, eleven, "ten");
  ASSERT_TRUE(within);
  EXPECT_EQ(*within, "0123456789");
  auto missing = read_within((dir.path() / "missing").string(), eleven, "missing");
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().is_over_bound());
  EXPECT_EQ(missing.error().os_error, std::error_code(ENOENT, std::system_category()));

  EXPECT_EQ(stdin_over_bound_message({"account list", 67108864}),
            "standard input is larger than the limit of 67108864 bytes");
}

// Whether root's group lists no member but root, so that it holds root alone.
bool is_roots_group_roots_alone() {
  const struct group* found = ::getgrgid(0);
  if (found == nullptr) return false;
  for (char** member = found->gr_mem; *member != nullptr; ++member) {
    if (std::string(*member) != "root") return false;
  }
  return true;
}

// A file of the user's settings is judged by what was opened: its owner, its kind, its mode and
// its size. (The test runs as root, whose files are the user's own.)
TEST(ReadOwnFile, OnlyTheUsersOwnFileThatNobodyElseMayWriteIsRead) {
  if (!test_support::can_act_as_other_users()) GTEST_SKIP() << "acting as other users needs root";
  namespace fs = std::filesystem;
  constexpr uid_t k_other = test_support::k_other_user;
  const auto file = [](uid_t owner, gid_t group, mode_t mode, std::string text = "x") {
    return [=](const fs::path& at) {
      std::ofstream(at) << text;
      ASSERT_EQ(::chown(at.c_str(), owner, group), 0);
      ASSERT_EQ(::chmod(at.c_str(), mode), 0);
    };
  };
  const auto link_of = [&](uid_t owner) {
    return [=](const fs::path& at) {
      file(0, 0, 0644)(at.parent_path() / "target");
      fs::create_symlink("target", at);
      ASSERT_EQ(::lchown(at.c_str(), owner, owner), 0);
    };
  };
  const auto fifo_of = [](uid_t owner) {
    return [=](const fs::path& at) {
      ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
      ASSERT_EQ(::chown(at.c_str(), owner, owner), 0);
    };
  };
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> plant;
    std::optional<std::string> bytes;  // what is read
    std::string refused;               // or why not
    bool is_not_regular = false;
  };
  const std::string others = "f is owned by another user (uid 65534): not read";
  std::vector<Case> cases = {
      {"the user's own file", file(0, 0, 0644), "x", ""},
      {"another user's file", file(k_other, k_other, 0644), {}, others},
      {"the user's own file that anyone may write", file(0, 0, 0666), {},
       "f may be written by other users (mode 0666): not read"},
      {"a shared group may write it", file(0, k_other, 0664), {},
       "f may be written by its group (gid 65534, mode 0664): not read"},
      {"the user's own link", link_of(0), "x", ""},
      {"another user's link", link_of(k_other), {},
       "f is a link owned by another user (uid 65534): not read"},
      {"the user's own FIFO", fifo_of(0), {}, "f is not a regular file: not read", true},
      {"another user's FIFO", fifo_of(k_other), {}, others},
      {"a directory", [](const fs::path& at) { fs::create_directory(at); }, {},
       "f is not a regular file: not read", true},
  };
  if (is_roots_group_roots_alone()) {
    cases.push_back(
        {"a group that holds the owner alone may write it", file(0, 0, 0664), "x", ""});
  }
  const ReadBound bound{"configuration file", 4};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScratchDir dir;
    const fs::path at = dir.path() / "f";
    c.plant(at);
    const auto read = read_own_file(at.string(), bound, "f");
    if (c.bytes) {
      ASSERT_TRUE(read) << read.error().refused.value_or(read.error().os_error.message());
      EXPECT_EQ(*read, *c.bytes);
      continue;
    }
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().refused, c.refused);
    EXPECT_EQ(read.error().is_not_regular, c.is_not_regular);
    EXPECT_FALSE(read.error().is_over_bound());
  }
  test_support::ScratchDir dir;
  const auto missing = read_own_file((dir.path() / "f").string(), bound, "f");
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().is_refused());
  EXPECT_EQ(missing.error().os_error, std::error_code(ENOENT, std::system_category()));
  file(0, 0, 0644, "12345")(dir.path() / "f");
  const auto large = read_own_file((dir.path() / "f").string(), bound, "f");
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error().over_bound,
            "configuration file \"f\" is larger than the limit of 4 bytes");
}

}  // namespace
}  // namespace qel
