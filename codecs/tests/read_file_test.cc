#include "codecs/src/read_file.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/access_acl.h"
#include "tests/support/database_users.h"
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
  if (test_support::has_root_a_private_group()) {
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

// A file of `owner`'s at `at` holding "x", with the group `group` and `mode`, and the access ACL
// `acl` unless empty (whose entries then set the mode); the system's error number of the ACL.
int plant_own_file(const std::filesystem::path& at, uid_t owner, gid_t group, mode_t mode,
                   const std::string& acl = "") {
  std::ofstream(at) << "x";
  EXPECT_EQ(::chown(at.c_str(), owner, group), 0);
  EXPECT_EQ(::chmod(at.c_str(), mode), 0);
  return acl.empty() ? 0 : test_support::set_access_acl(at, acl);
}

// read_own_file of `at` as `user`, in a child: "read x", or the refusal's words, or the system's.
std::string read_own_file_as(uid_t user, const std::filesystem::path& at) {
  return test_support::run_as(user, [&] {
    const auto read = read_own_file(at.string(), {"configuration file", 16}, "f");
    if (read) return "read " + *read;
    return read.error().refused.value_or(read.error().os_error.message());
  });
}

// Whether `user` may open the file at `at` for writing: what the kernel says of them.
bool may_write_as(uid_t user, const std::filesystem::path& at) {
  return test_support::run_as(user, [&] {
           const int fd = ::open(at.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
           return std::string(fd >= 0 ? "yes" : "no");
         }) == "yes";
}

// A group-writable file is its owner's alone only when its group can hold no one else: the
// owner's primary group, listing no other member, and no other user's primary group (users
// whose primary group it is are not listed as its members). Each user reads their own file.
TEST(ReadOwnFile, AGroupThatIsAnotherUsersPrimaryGroupTooIsShared) {
  if (!test_support::can_act_as_other_users()) GTEST_SKIP() << "acting as other users needs root";
  const auto users = test_support::group_users();
  if (!users) GTEST_SKIP() << test_support::k_no_group_users;
  const auto& [sharing, alone] = *users;
  struct Case {
    std::string name;
    test_support::DatabaseUser owner;
    std::string want;
  };
  const std::string group = std::to_string(sharing.gid);
  const Case cases[] = {
      {"a group another user has as primary group too", sharing,
       "f may be written by its group (gid " + group + ", mode 0664): not read"},
      {"the user's own group", alone, "read x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " (" + c.owner.name + ")");
    test_support::ScratchDir dir;
    ::chmod(dir.path().c_str(), 0755);  // the owner reaches into it
    plant_own_file(dir.path() / "f", c.owner.uid, c.owner.gid, 0664);
    EXPECT_EQ(read_own_file_as(c.owner.uid, dir.path() / "f"), c.want);
  }
}

// An access ACL lets others write as the kernel reads it: a named user's or group's entry with
// write counts when the mask lets it through, and the owning group's entry stands for the group
// (whose mode bits are then the mask). Root and users read their own files; whether the other
// user may write each file is asked of the kernel first.
TEST(ReadOwnFile, AnAclThatLetsAnotherUserWriteIsRefused) {
  if (!test_support::can_act_as_other_users()) GTEST_SKIP() << "acting as other users needs root";
  constexpr uid_t k_other = test_support::k_other_user;
  constexpr uid_t k_third = test_support::k_third_user;
  struct Case {
    std::string name;
    uid_t owner;  // who reads it
    gid_t group;
    std::string acl;
    bool may_other_write;  // whether k_other may write it
    std::string want;
  };
  const std::string by_user =
      "f may be written by another user through its ACL (uid 65534): not read";
  std::vector<Case> cases = {
      {"another user's entry with write", 0, 0, "u::rw-,u:65534:rw-,g::r--,m::rw-,o::r--", true,
       by_user},
      {"another user's entry with write", k_third, k_third,
       "u::rw-,u:65534:rw-,g::r--,m::rw-,o::r--", true, by_user},
      {"a group's entry with write", k_third, k_third, "u::rw-,g::r--,g:65534:rw-,m::rw-,o::r--",
       true, "f may be written by a group through its ACL (gid 65534): not read"},
      {"another user's entry that the mask holds back", k_third, k_third,
       "u::rw-,u:65534:rw-,g::r--,m::r--,o::r--", false, "read x"},
      {"an entry that names the owner", k_third, k_third,
       "u::rw-,u:65533:rw-,g::r--,m::rw-,o::r--", false, "read x"},
      {"a shared group whose own entry grants no write, under a mask that would", 0, k_other,
       "u::rw-,g::r--,m::rw-,o::r--", false, "read x"},
      {"a shared group whose own entry grants write", 0, k_other, "u::rw-,g::rw-,m::rw-,o::r--",
       true, "f may be written by its group (gid 65534, mode 0664): not read"},
  };
  if (const auto alone = test_support::user_with_private_group()) {
    cases.push_back({"another user's entry beside the user's own group", alone->uid, alone->gid,
                     "u::rw-,u:65534:rw-,g::rw-,m::rw-,o::r--", true, by_user});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + ", uid " + std::to_string(c.owner) + " reads");
    test_support::ScratchDir dir;
    ::chmod(dir.path().c_str(), 0755);  // the users reach into it
    const std::filesystem::path at = dir.path() / "f";
    const int error = plant_own_file(at, c.owner, c.group, 0644, c.acl);
    if (error == ENOTSUP) GTEST_SKIP() << "the scratch directory's file system keeps no ACLs";
    ASSERT_EQ(error, 0) << std::strerror(error);
    ASSERT_EQ(may_write_as(k_other, at), c.may_other_write);
    EXPECT_EQ(read_own_file_as(c.owner, at), c.want);
  }
}

}  // namespace
}  // namespace qel
