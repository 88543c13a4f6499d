// Writing a whole file over each kind of node that a user's path can name, with the three ways
// the commands write: an ordinary file (contracts), a secret (tokens), a new key; the open file
// of standard output written through its descriptor; the new file's mode while it is written.

#include "codecs/src/write_file.h"

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/node_listing.h"
#include "tests/support/other_users.h"
#include "tests/support/scratch_dir.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// Every node of `dir` (see list_nodes), a file with its text in quotes. A file left beside the
// target shows too.
std::string state_of(const fs::path& dir) {
  return test_support::list_nodes(dir, [](const std::string& text) { return "\"" + text + "\""; });
}

// What is waiting in a pipe or FIFO opened without blocking.
std::string drain(int fd) {
  std::string bytes;
  char buffer[256];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

struct WriteMode {
  std::string name;
  ReplaceOptions options;
};

ReplaceOptions new_key() {
  ReplaceOptions options = secret_file;
  options.only_new = true;
  return options;
}

const WriteMode k_writers[] = {
    {"ordinary", {}},
    {"secret", secret_file},
    {"new key", new_key()},
};

// What one writer leaves: the error ("" on success), the directory, and what a pipe received.
struct WriteOutcome {
  std::string error;
  std::string state;
  std::string piped;

  bool operator==(const WriteOutcome&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const WriteOutcome& a) {
    return out << "{error: \"" << a.error << "\", state: " << a.state << ", piped: \"" << a.piped
               << "\"}";
  }
};

// The pipe that /proc/self/fd/200 names while a case runs.
constexpr int k_pipe_fd = 200;

struct NodeCase {
  std::string kind;
  // Makes the node "at" (and what it leads to) in `dir`; a descriptor to drain afterwards, or -1.
  std::function<int(const fs::path& dir)> make;
  WriteOutcome want[3];  // for each writer of k_writers
};

void write_text(const fs::path& path, const std::string& text, mode_t mode) {
  std::ofstream(path, std::ios::binary) << text;
  ::chmod(path.c_str(), mode);
}

int fifo_reader(const fs::path& path) {
  ::mkfifo(path.c_str(), 0600);
  // Opened without waiting, so that a writer finds a reader and the bytes wait in the pipe.
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
}

TEST(WriteWholeFile, EachKindOfNodeAtThePath) {
  const mode_t old_mask = ::umask(022);
  const std::string exists = "File exists";
  const std::string is_dir = "Is a directory";
  const std::string refused = "a device is never replaced by a secret";
  const NodeCase cases[] = {
      {"nothing",
       [](const fs::path&) { return -1; },
       {{"", "at file 0644 \"new\"", ""},
        {"", "at file 0600 \"new\"", ""},
        {"", "at file 0600 \"new\"", ""}}},
      {"a regular file, setuid and setgid",
       [](const fs::path& dir) {
         write_text(dir / "at", "old", 06750);
         return -1;
       },
       {{"", "at file 0750 \"new\"", ""},
        {"", "at file 0600 \"new\"", ""},
        {exists, "at file 6750 \"old\"", ""}}},
      {"a link to a regular file",
       [](const fs::path& dir) {
         write_text(dir / "target", "old", 0640);
         fs::create_symlink("target", dir / "at");
         return -1;
       },
       // A secret goes through the user's own link: its target is replaced by a private file.
       {{"", "at -> target; target file 0640 \"new\"", ""},
        {"", "at -> target; target file 0600 \"new\"", ""},
        {exists, "at -> target; target file 0640 \"old\"", ""}}},
      {"a dangling link",
       [](const fs::path& dir) {
         fs::create_symlink("missing", dir / "at");
         return -1;
       },
       {{"", "at -> missing; missing file 0644 \"new\"", ""},
        {"", "at file 0600 \"new\"", ""},
        {exists, "at -> missing", ""}}},
      // A secret is never opened into a node other than a regular file: a FIFO planted at its
      // name (the next offline token's) gets nothing, and no FIFO without a reader can hold it.
      {"a FIFO",
       [](const fs::path& dir) { return fifo_reader(dir / "at"); },
       {{"", "at fifo", "new"}, {"", "at file 0600 \"new\"", ""}, {exists, "at fifo", ""}}},
      {"a link to a FIFO",
       [](const fs::path& dir) {
         fs::create_symlink("fifo", dir / "at");
         return fifo_reader(dir / "fifo");
       },
       // A secret replaces a link that does not lead into /proc or /dev: no reader gets it.
       {{"", "at -> fifo; fifo fifo", "new"},
        {"", "at file 0600 \"new\"; fifo fifo", ""},
        {exists, "at -> fifo; fifo fifo", ""}}},
      {"a link to /proc/self/fd of a pipe",
       [](const fs::path& dir) {
         int fds[2];
         if (::pipe2(fds, O_NONBLOCK) != 0) return -1;
         ::dup2(fds[1], k_pipe_fd);
         ::close(fds[1]);
         fs::create_symlink("/proc/self/fd/200", dir / "at");
         return fds[0];
       },
       // A secret follows a link only to the file of standard output or error, or to the null
       // device: not to another descriptor through /proc.
       {{"", "at -> /proc/self/fd/200", "new"},
        {"", "at file 0600 \"new\"", ""},
        {exists, "at -> /proc/self/fd/200", ""}}},
      {"a link to /proc/self/fd of a file opened for appending: written in place",
       [](const fs::path& dir) {
         write_text(dir / "log", "old log", 0644);
         const int fd = ::open((dir / "log").c_str(), O_WRONLY | O_APPEND);
         ::dup2(fd, k_pipe_fd);
         ::close(fd);
         fs::create_symlink("/proc/self/fd/200", dir / "at");
         return -1;
       },
       {{"", "at -> /proc/self/fd/200; log file 0644 \"new\"", ""},
        {"", "at file 0600 \"new\"; log file 0644 \"old log\"", ""},
        {exists, "at -> /proc/self/fd/200; log file 0644 \"old log\"", ""}}},
      // Stands in for /dev/shm and /dev/mqueue, which every user writes: a FIFO that another
      // user reads, planted there, never gets a secret.
      {"a link into a folder anyone writes, to a FIFO",
       [](const fs::path& dir) {
         fs::create_directory(dir / "shm");
         ::chmod((dir / "shm").c_str(), 01777);
         fs::create_symlink("shm/fifo", dir / "at");
         return fifo_reader(dir / "shm" / "fifo");
       },
       {{"", "at -> shm/fifo; shm dir; shm/fifo fifo", "new"},
        {"", "at file 0600 \"new\"; shm dir; shm/fifo fifo", ""},
        {exists, "at -> shm/fifo; shm dir; shm/fifo fifo", ""}}},
      {"a link to a device anyone writes",
       [](const fs::path& dir) {
         fs::create_symlink("/dev/zero", dir / "at");
         return -1;
       },
       // A device is never replaced, nor opened, for a secret.
       {{"", "at -> /dev/zero", ""},
        {refused, "at -> /dev/zero", ""},
        {exists, "at -> /dev/zero", ""}}},
      {"a link to the null device",
       [](const fs::path& dir) {
         fs::create_symlink("/dev/null", dir / "at");
         return -1;
       },
       {{"", "at -> /dev/null", ""}, {"", "at -> /dev/null", ""}, {exists, "at -> /dev/null", ""}}},
      {"a directory",
       [](const fs::path& dir) {
         fs::create_directory(dir / "at");
         return -1;
       },
       {{is_dir, "at dir", ""}, {is_dir, "at dir", ""}, {exists, "at dir", ""}}},
      {"a link to a directory",
       [](const fs::path& dir) {
         fs::create_directory(dir / "sub");
         fs::create_symlink("sub", dir / "at");
         return -1;
       },
       {{is_dir, "at -> sub; sub dir", ""},
        {"", "at file 0600 \"new\"; sub dir", ""},
        {exists, "at -> sub; sub dir", ""}}},
      {"a socket",
       [](const fs::path& dir) {
         EXPECT_TRUE(test_support::make_socket_node(dir / "at"));
         return -1;
       },
       {{"No such device or address", "at socket", ""},
        {"", "at file 0600 \"new\"", ""},
        {exists, "at socket", ""}}},
      {"a link to a socket",
       [](const fs::path& dir) {
         EXPECT_TRUE(test_support::make_socket_node(dir / "sock"));
         fs::create_symlink("sock", dir / "at");
         return -1;
       },
       {{"No such device or address", "at -> sock; sock socket", ""},
        {"", "at file 0600 \"new\"; sock socket", ""},
        {exists, "at -> sock; sock socket", ""}}},
  };
  for (const NodeCase& c : cases) {
    for (std::size_t w = 0; w < std::size(k_writers); ++w) {
      SCOPED_TRACE(c.kind + ", " + k_writers[w].name);
      test_support::ScratchDir scratch;
      const int drained = c.make(scratch.path());
      auto written = write_whole_file((scratch.path() / "at").string(), "new", k_writers[w].options);
      WriteOutcome after{written ? "" : written.error().message(), state_of(scratch.path()),
                  drained >= 0 ? drain(drained) : ""};
      EXPECT_EQ(after, c.want[w]);
      if (drained >= 0) ::close(drained);
      ::close(k_pipe_fd);
    }
  }
  ::umask(old_mask);
}

// A folder `name` in `dir` with `mode` (set whole, past the umask), owned by `owner`.
fs::path folder(const fs::path& dir, const std::string& name, mode_t mode, uid_t owner) {
  fs::create_directory(dir / name);
  ::chmod((dir / name).c_str(), mode);
  ::chown((dir / name).c_str(), owner, owner);
  return dir / name;
}

// A symbolic link `at` to `target`, owned by `owner`.
void plant_link(const std::string& target, const fs::path& at, uid_t owner) {
  fs::create_symlink(target, at);
  ::lchown(at.c_str(), owner, owner);
}

// A file `at` holding `text`, with `mode`, owned by `owner`.
void plant_file(const fs::path& at, const std::string& text, mode_t mode, uid_t owner) {
  write_text(at, text, mode);
  ::chown(at.c_str(), owner, owner);
}

// A FIFO `at` that anyone may write, owned by `owner`, and a reader that does not wait; the
// reader's descriptor.
int plant_fifo(const fs::path& at, uid_t owner) {
  const int reader = fifo_reader(at);
  ::chmod(at.c_str(), 0666);
  ::lchown(at.c_str(), owner, owner);
  return reader;
}

// Writes "new" to `path` in a child that runs as `user` (unless that is root) in the working
// directory `cwd`, entered before it becomes that user (so it may lie below a folder that the
// user may not search), with a pipe for its standard output: the error's words ("" on success)
// and what reached standard output.
std::pair<std::string, std::string> write_as(uid_t user, const fs::path& cwd,
                                             const std::string& path,
                                             const ReplaceOptions& options) {
  int out[2];
  int words[2];
  if (::pipe2(out, O_NONBLOCK) != 0 || ::pipe2(words, O_NONBLOCK) != 0) return {"pipe", ""};
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(2);
    if (user != 0 && !test_support::become_user(user)) ::_exit(2);
    ::dup2(out[1], STDOUT_FILENO);
    const auto written = write_whole_file(path, "new", options);
    const std::string error = written ? "" : written.error().message();
    ::_exit(::write(words[1], error.data(), error.size()) == static_cast<ssize_t>(error.size())
                ? 0
                : 3);
  }
  ::close(out[1]);
  ::close(words[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  std::pair<std::string, std::string> seen{drain(words[0]), drain(out[0])};
  ::close(out[0]);
  ::close(words[0]);
  return seen;
}

// One write by a user who is neither root nor the one who plants nodes (`k_third_user`), or by
// root where a row says, in a scratch directory that both users reach.
struct UserCase {
  std::string name;
  // Plants the nodes in the scratch directory: a FIFO reader's descriptor to drain, -1 for none,
  // or -2 when the system refuses a node.
  std::function<int(const fs::path& dir)> make;
  std::string path;  // from the working directory
  uid_t writer;
  ReplaceOptions options;
  // `piped`: what reached the writer's standard output, then what a FIFO's reader got.
  WriteOutcome want;
  std::string cwd = ".";  // the writer's working directory, below the scratch directory
};

constexpr int k_refused_node = -2;

// Runs each case in a fresh scratch directory and checks what it left.
void expect_writes(std::span<const UserCase> cases) {
  for (const UserCase& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScratchDir scratch;
    ::chmod(scratch.path().c_str(), 0755);  // the other users reach into it
    const int reader = c.make(scratch.path());
    if (reader == k_refused_node) {
      // A container may take the right to make devices even from root.
      if (errno == EPERM) {
        std::cerr << "skipped, no device can be made here: " << c.name << "\n";
        continue;
      }
      ADD_FAILURE() << "the nodes could not be made: " << std::strerror(errno);
      continue;
    }
    auto [error, piped] = write_as(c.writer, scratch.path() / c.cwd, c.path, c.options);
    if (reader >= 0) {
      piped += drain(reader);
      ::close(reader);
    }
    EXPECT_EQ((WriteOutcome{error, state_of(scratch.path()), piped}), c.want);
  }
}

using test_support::k_other_user;
using test_support::k_third_user;

const std::string k_denied = "Permission denied";
const std::string k_not_permitted = "Operation not permitted";

// The folders that the rows plant in: one that anyone writes, with the sticky bit, as /tmp
// (root's, or the other user's), one that anyone writes without it, and the writer's own.
fs::path sticky(const fs::path& dir) { return folder(dir, "sticky", 01777, 0); }
fs::path theirs(const fs::path& dir) { return folder(dir, "theirs", 01777, k_other_user); }
fs::path open_to_all(const fs::path& dir) { return folder(dir, "open", 0777, 0); }
fs::path mine(const fs::path& dir) { return folder(dir, "mine", 0755, k_third_user); }

// A secret takes nothing that the rule of every write refuses (below), for root too: another
// user's link, file or FIFO in a folder that anyone writes, with the sticky bit, is refused with
// the system's error (EACCES), and the node stays. On top of that, a secret follows only the
// links of its own user (or root): another user's link, at the path or in its chain, is never
// read or followed, and the secret goes into a new private file at the path (where the sticky
// bit keeps the folder owner's node, the system's error). The user's own link to a regular file
// is followed, and where that file cannot be replaced the write fails. A device is never
// replaced.
TEST(WriteWholeFile, ASecretFollowsOnlyItsOwnUsersLinksAndReplacesNoDevice) {
  if (!test_support::can_act_as_other_users()) {
    GTEST_SKIP() << "acting as other users needs root";
  }
  // Plants another user's link to `target` at "sticky/at".
  const auto others_link_to = [](std::string target) {
    return [=](const fs::path& dir) {
      plant_link(target, sticky(dir) / "at", k_other_user);
      return -1;
    };
  };
  const auto device = [](const fs::path& at) {
    // The numbers of /dev/zero, which takes every write: a copy of the null device's would be
    // the one device a secret may go to.
    return ::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0 ? -1 : k_refused_node;
  };
  const UserCase cases[] = {
      {"another user's link to the null device, in a sticky folder", others_link_to("/dev/null"),
       "sticky/at", k_third_user, secret_file,
       {k_denied, "sticky dir; sticky/at -> /dev/null", ""}},
      {"the same, root writes", others_link_to("/dev/null"), "sticky/at", 0, secret_file,
       {k_denied, "sticky dir; sticky/at -> /dev/null", ""}},
      {"another user's link to standard output, in a sticky folder",
       others_link_to("/proc/self/fd/1"), "sticky/at", k_third_user, secret_file,
       {k_denied, "sticky dir; sticky/at -> /proc/self/fd/1", ""}},
      {"the same, root writes", others_link_to("/proc/self/fd/1"), "sticky/at", 0, secret_file,
       {k_denied, "sticky dir; sticky/at -> /proc/self/fd/1", ""}},
      {"another user's link to standard output, in a folder without the sticky bit",
       [](const fs::path& dir) {
         plant_link("/proc/self/fd/1", open_to_all(dir) / "at", k_other_user);
         return -1;
       },
       "open/at", k_third_user, secret_file, {"", "open dir; open/at file 0600 \"new\"", ""}},
      {"the user's own link to another user's link to standard output, in a sticky folder",
       [](const fs::path& dir) {
         plant_link("/proc/self/fd/1", sticky(dir) / "x", k_other_user);
         plant_link("../sticky/x", mine(dir) / "at", k_third_user);
         return -1;
       },
       "mine/at", k_third_user, secret_file,
       {k_denied, "mine dir; mine/at -> ../sticky/x; sticky dir; sticky/x -> /proc/self/fd/1",
        ""}},
      {"the user's own link to another user's link to standard output, in a folder without the "
       "sticky bit",
       [](const fs::path& dir) {
         plant_link("/proc/self/fd/1", open_to_all(dir) / "x", k_other_user);
         plant_link("../open/x", mine(dir) / "at", k_third_user);
         return -1;
       },
       "mine/at", k_third_user, secret_file,
       {"", "mine dir; mine/at file 0600 \"new\"; open dir; open/x -> /proc/self/fd/1", ""}},
      {"the folder owner's link to standard output, root writes",
       [](const fs::path& dir) {
         plant_link("/proc/self/fd/1", theirs(dir) / "at", k_other_user);
         return -1;
       },
       "theirs/at", 0, secret_file, {"", "theirs dir; theirs/at file 0600 \"new\"", ""}},
      {"the same, the user writes: the sticky bit keeps the folder owner's node",
       [](const fs::path& dir) {
         plant_link("/proc/self/fd/1", theirs(dir) / "at", k_other_user);
         return -1;
       },
       "theirs/at", k_third_user, secret_file,
       {k_not_permitted, "theirs dir; theirs/at -> /proc/self/fd/1", ""}},
      {"a new name in a sticky folder",
       [](const fs::path& dir) {
         sticky(dir);
         return -1;
       },
       "sticky/at", k_third_user, secret_file, {"", "sticky dir; sticky/at file 0600 \"new\"", ""}},
      {"the same, root writes",
       [](const fs::path& dir) {
         sticky(dir);
         return -1;
       },
       "sticky/at", 0, secret_file, {"", "sticky dir; sticky/at file 0600 \"new\"", ""}},
      {"the user's own FIFO in a sticky folder",
       [](const fs::path& dir) { return plant_fifo(sticky(dir) / "at", k_third_user); },
       "sticky/at", k_third_user, secret_file, {"", "sticky dir; sticky/at file 0600 \"new\"", ""}},
      {"the folder owner's FIFO, root writes",
       [](const fs::path& dir) { return plant_fifo(theirs(dir) / "at", k_other_user); },
       "theirs/at", 0, secret_file, {"", "theirs dir; theirs/at file 0600 \"new\"", ""}},
      {"the folder owner's own file, the folder owner writes",
       [](const fs::path& dir) {
         plant_file(theirs(dir) / "at", "old", 0644, k_other_user);
         return -1;
       },
       "theirs/at", k_other_user, secret_file, {"", "theirs dir; theirs/at file 0600 \"new\"", ""}},
      {"the user's own link to the user's own file in a sticky folder",
       [](const fs::path& dir) {
         plant_file(sticky(dir) / "x", "old", 0644, k_third_user);
         plant_link("../sticky/x", mine(dir) / "at", k_third_user);
         return -1;
       },
       "mine/at", k_third_user, secret_file,
       {"", "mine dir; mine/at -> ../sticky/x; sticky dir; sticky/x file 0600 \"new\"", ""}},
      {"root's own link to root's own file in a sticky folder, root writes",
       [](const fs::path& dir) {
         plant_file(sticky(dir) / "x", "old", 0644, 0);
         plant_link("x", sticky(dir) / "at", 0);
         return -1;
       },
       "sticky/at", 0, secret_file,
       {"", "sticky dir; sticky/at -> x; sticky/x file 0600 \"new\"", ""}},
      {"the user's own link to another user's file in a sticky folder",
       [](const fs::path& dir) {
         plant_file(sticky(dir) / "x", "old", 0666, k_other_user);
         plant_link("../sticky/x", mine(dir) / "at", k_third_user);
         return -1;
       },
       "mine/at", k_third_user, secret_file,
       {k_denied, "mine dir; mine/at -> ../sticky/x; sticky dir; sticky/x file 0666 \"old\"", ""}},
      {"the user's own link to the folder owner's file: the sticky bit keeps it",
       [](const fs::path& dir) {
         plant_file(theirs(dir) / "x", "old", 0666, k_other_user);
         plant_link("../theirs/x", mine(dir) / "at", k_third_user);
         return -1;
       },
       "mine/at", k_third_user, secret_file,
       {k_not_permitted, "mine dir; mine/at -> ../theirs/x; theirs dir; theirs/x file 0666 \"old\"",
        ""}},
      {"the user's own link to a file in a folder the user may not write",
       [](const fs::path& dir) {
         plant_file(folder(dir, "closed", 0755, 0) / "x", "old", 0644, k_third_user);
         plant_link("../closed/x", mine(dir) / "at", k_third_user);
         return -1;
       },
       "mine/at", k_third_user, secret_file,
       {k_denied, "closed dir; closed/x file 0644 \"old\"; mine dir; mine/at -> ../closed/x",
        ""}},
      {"a device, root writes", [&](const fs::path& dir) { return device(dir / "at"); }, "at", 0,
       secret_file, {"a device is never replaced by a secret", "at device", ""}},
      {"a link to a device, root writes",
       [&](const fs::path& dir) {
         fs::create_symlink("zero", dir / "at");
         return device(dir / "zero");
       },
       "at", 0, secret_file,
       {"a device is never replaced by a secret", "at -> zero; zero device", ""}},
      {"a device, for a file that holds no secret: written in place",
       [&](const fs::path& dir) { return device(dir / "at"); }, "at", 0, ReplaceOptions{},
       {"", "at device", ""}},
  };
  expect_writes(cases);
}

// Every write takes, in a folder that anyone writes with the sticky bit, only what the system
// would let an open that may create the file take, whatever this machine sets: a link there is
// followed, and a file or a FIFO there written or replaced, only when the writer or the
// folder's owner owns it. Any other fails with the system's refusal, for root too, a secret's
// write included (whose rename root could make over anyone's node); nothing is written and
// every node stays. Without the sticky bit, or in the user's own folder, the system's rule does
// not hold a node back.
TEST(WriteWholeFile, EveryWriteTakesOnlyWhatTheSystemWouldInAFolderAnyoneWrites) {
  if (!test_support::can_act_as_other_users()) {
    GTEST_SKIP() << "acting as other users needs root";
  }
  // Plants the user's file mine/x and, at `at`, a link to it that `owner` owns.
  const auto link_to_mine = [](std::function<fs::path(const fs::path&)> in, uid_t owner) {
    return [=](const fs::path& dir) {
      plant_file(mine(dir) / "x", "old", 0640, k_third_user);
      plant_link("../mine/x", in(dir) / "at", owner);
      return -1;
    };
  };
  const std::string kept = "mine dir; mine/x file 0640 \"old\"; ";
  const std::string written = "mine dir; mine/x file 0640 \"new\"; ";
  const ReplaceOptions plain;
  // Each refused alike, a file that holds no secret and a secret.
  const UserCase refused[] = {
      {"another user's link to the user's file", link_to_mine(sticky, k_other_user),
       "sticky/at", k_third_user, plain,
       {k_denied, kept + "sticky dir; sticky/at -> ../mine/x", ""}},
      {"the same, root writes", link_to_mine(sticky, k_other_user), "sticky/at", 0, plain,
       {k_denied, kept + "sticky dir; sticky/at -> ../mine/x", ""}},
      {"another user's link to a new name in the user's folder",
       [](const fs::path& dir) {
         mine(dir);
         plant_link("../mine/new", sticky(dir) / "at", k_other_user);
         return -1;
       },
       "sticky/at", k_third_user, plain,
       {k_denied, "mine dir; sticky dir; sticky/at -> ../mine/new", ""}},
      {"another user's link to standard output",
       [](const fs::path& dir) {
         plant_link("/proc/self/fd/1", sticky(dir) / "at", k_other_user);
         return -1;
       },
       "sticky/at", k_third_user, plain,
       {k_denied, "sticky dir; sticky/at -> /proc/self/fd/1", ""}},
      {"the user's own link to another user's link",
       [](const fs::path& dir) {
         plant_file(mine(dir) / "x", "old", 0640, k_third_user);
         plant_link("../mine/x", sticky(dir) / "y", k_other_user);
         plant_link("../sticky/y", mine(dir) / "at", k_third_user);
         return -1;
       },
       "mine/at", k_third_user, plain,
       {k_denied,
        "mine dir; mine/at -> ../sticky/y; mine/x file 0640 \"old\"; sticky dir; sticky/y -> "
        "../mine/x",
        ""}},
      {"another user's link to a third user's file, root writes",
       [](const fs::path& dir) {
         plant_file(sticky(dir) / "x", "old", 0644, k_third_user);
         plant_link("x", sticky(dir) / "at", k_other_user);
         return -1;
       },
       "sticky/at", 0, plain,
       {k_denied, "sticky dir; sticky/at -> x; sticky/x file 0644 \"old\"", ""}},
      {"another user's FIFO, with a reader",
       [](const fs::path& dir) { return plant_fifo(sticky(dir) / "at", k_other_user); },
       "sticky/at", k_third_user, plain, {k_denied, "sticky dir; sticky/at fifo", ""}},
      {"the same, root writes",
       [](const fs::path& dir) { return plant_fifo(sticky(dir) / "at", k_other_user); },
       "sticky/at", 0, plain, {k_denied, "sticky dir; sticky/at fifo", ""}},
      {"another user's file",
       [](const fs::path& dir) {
         plant_file(sticky(dir) / "at", "old", 0666, k_other_user);
         return -1;
       },
       "sticky/at", k_third_user, plain, {k_denied, "sticky dir; sticky/at file 0666 \"old\"", ""}},
      {"the same, root writes",
       [](const fs::path& dir) {
         plant_file(sticky(dir) / "at", "old", 0666, k_other_user);
         return -1;
       },
       "sticky/at", 0, plain, {k_denied, "sticky dir; sticky/at file 0666 \"old\"", ""}},
      {"the user's own link to another user's file",
       [](const fs::path& dir) {
         plant_file(sticky(dir) / "x", "old", 0666, k_other_user);
         plant_link("../sticky/x", mine(dir) / "at", k_third_user);
         return -1;
       },
       "mine/at", k_third_user, plain,
       {k_denied, "mine dir; mine/at -> ../sticky/x; sticky dir; sticky/x file 0666 \"old\"",
        ""}},
      {"root's own link to another user's file, root writes",
       [](const fs::path& dir) {
         plant_file(sticky(dir) / "x", "old", 0666, k_other_user);
         plant_link("x", sticky(dir) / "at", 0);
         return -1;
       },
       "sticky/at", 0, plain,
       {k_denied, "sticky dir; sticky/at -> x; sticky/x file 0666 \"old\"", ""}},
  };
  std::vector<UserCase> cases;
  for (const UserCase& c : refused) {
    cases.push_back(c);
    UserCase secret = c;
    secret.name += ", a secret";
    secret.options = secret_file;
    cases.push_back(secret);
  }
  const UserCase taken[] = {
      {"the user's own link", link_to_mine(sticky, k_third_user), "sticky/at", k_third_user,
       plain, {"", written + "sticky dir; sticky/at -> ../mine/x", ""}},
      {"root's link in root's folder", link_to_mine(sticky, 0), "sticky/at", k_third_user, plain,
       {"", written + "sticky dir; sticky/at -> ../mine/x", ""}},
      {"the folder owner's link", link_to_mine(theirs, k_other_user), "theirs/at", k_third_user,
       plain, {"", written + "theirs dir; theirs/at -> ../mine/x", ""}},
      {"another user's link in a folder without the sticky bit",
       link_to_mine(open_to_all, k_other_user), "open/at", k_third_user, plain,
       {"", written + "open dir; open/at -> ../mine/x", ""}},
      {"the user's own FIFO, with a reader",
       [](const fs::path& dir) { return plant_fifo(sticky(dir) / "at", k_third_user); },
       "sticky/at", k_third_user, plain, {"", "sticky dir; sticky/at fifo", "new"}},
      {"the user's own file",
       [](const fs::path& dir) {
         plant_file(sticky(dir) / "at", "old", 0640, k_third_user);
         return -1;
       },
       "sticky/at", k_third_user, plain, {"", "sticky dir; sticky/at file 0640 \"new\"", ""}},
  };
  cases.insert(cases.end(), std::begin(taken), std::end(taken));
  expect_writes(cases);
}

// The user's own link to the user's own file is followed from a working folder below one that
// the user may not search (mode 0700, root's), as the system follows it: nothing above the
// working folder is looked at.
TEST(WriteWholeFile, TheUsersOwnLinkIsFollowedBelowAFolderTheUserMayNotSearch) {
  if (!test_support::can_act_as_other_users()) {
    GTEST_SKIP() << "acting as other users needs root";
  }
  const auto own_link = [](const fs::path& dir) {
    const fs::path me = folder(folder(dir, "closed", 0700, 0), "me", 0755, k_third_user);
    plant_file(me / "x", "old", 0644, k_third_user);
    plant_link("x", me / "at", k_third_user);
    return -1;
  };
  const std::string state = "closed dir; closed/me dir; closed/me/at -> x; closed/me/x file ";
  const UserCase cases[] = {
      {"a file that holds no secret", own_link, "at", k_third_user, ReplaceOptions{},
       {"", state + "0644 \"new\"", ""}, "closed/me"},
      {"a secret", own_link, "at", k_third_user, secret_file, {"", state + "0600 \"new\"", ""},
       "closed/me"},
  };
  expect_writes(cases);
}

// A path that leads to the open file of standard output or standard error (the same device and
// inode), a plain one or through links, is written through that descriptor at its offset: an
// appending redirection appends, and what the run prints there afterwards follows the bytes
// instead of landing in a file renamed away.
TEST(WriteWholeFile, TheFileOfAStandardStreamIsWrittenThroughIt) {
  struct Case {
    std::string name;
    int stream;
    int flags;  // how the stream's file is open: appending, or at its end
    // Below the scratch directory unless absolute: "log" the stream's file, "at" a link to
    // /proc/self/fd/{stream}, "lnk" a link to "log".
    std::string path;
    ReplaceOptions options;
  };
  const Case cases[] = {
      {"/dev/stdout, appending", STDOUT_FILENO, O_APPEND, "/dev/stdout", {}},
      {"/dev/stdout, at the end of what was written", STDOUT_FILENO, 0, "/dev/stdout", {}},
      {"a link to /proc/self/fd/2, a secret", STDERR_FILENO, 0, "at", secret_file},
      {"the file itself, appending", STDOUT_FILENO, O_APPEND, "log", {}},
      {"the file itself, at the end of what was written", STDOUT_FILENO, 0, "log", {}},
      {"the file itself, a secret", STDERR_FILENO, 0, "log", secret_file},
      {"a link to the file", STDOUT_FILENO, 0, "lnk", {}},
      {"a link to the file, a secret", STDERR_FILENO, O_APPEND, "lnk", secret_file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScratchDir scratch;
    const fs::path log = scratch.write("log", "old ");
    ::chmod(log.c_str(), 0644);
    fs::create_symlink("/proc/self/fd/" + std::to_string(c.stream), scratch.path() / "at");
    fs::create_symlink("log", scratch.path() / "lnk");
    const std::string path = c.path.starts_with("/") ? c.path : (scratch.path() / c.path).string();
    const int file = ::open(log.c_str(), O_WRONLY | c.flags);
    ::lseek(file, 0, SEEK_END);
    const int saved = ::dup(c.stream);
    ::dup2(file, c.stream);
    auto written = write_whole_file(path, "new", c.options);
    const bool printed = ::write(c.stream, " after", 6) == 6;
    ::dup2(saved, c.stream);
    ::close(saved);
    ::close(file);
    EXPECT_TRUE(written.has_value()) << written.error().message();
    EXPECT_TRUE(printed);
    EXPECT_EQ(state_of(scratch.path()), "at -> /proc/self/fd/" + std::to_string(c.stream) +
                                            "; lnk -> log; log file 0644 \"old new after\"");
  }
}

// Why this process may not trace a child of its own, as the mode test does; "" when it may. A
// seccomp filter (as some container runtimes install) or the Yama setting
// kernel.yama.ptrace_scope can forbid ptrace outright.
std::string why_tracing_is_refused() {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(errno & 0xff);
    ::raise(SIGSTOP);
    ::_exit(0);
  }
  if (child < 0) return std::string("fork: ") + std::strerror(errno);
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return std::string("waitpid: ") + std::strerror(errno);
  if (WIFEXITED(status)) {
    return std::string("PTRACE_TRACEME: ") + std::strerror(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    return "PTRACE_TRACEME: the child was killed by signal " + std::to_string(WTERMSIG(status));
  }
  std::string refused;
  if (::ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(PTRACE_O_EXITKILL)) !=
      0) {
    refused = std::string("PTRACE_SETOPTIONS: ") + std::strerror(errno);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return refused;
}

// Runs `body` in a child under ptrace and calls `at_stop` with the child's id at each of its
// stops at a system call, on the way in and on the way out, so no moment between two calls
// goes unseen. Expects the child to end with status 0.
void run_traced(const std::function<int()>& body, const std::function<void(pid_t)>& at_stop) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(3);
    ::raise(SIGSTOP);
    ::_exit(body());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
    ADD_FAILURE() << "the child did not stop for tracing";
    return;
  }
  const auto as_data = [](long value) { return reinterpret_cast<void*>(value); };
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr, as_data(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
  constexpr int k_max_stops = 100000;
  int pending = 0;  // a signal of the child's own, passed on when it resumes
  for (int stop = 0; stop < k_max_stops; ++stop) {
    if (::ptrace(PTRACE_SYSCALL, child, nullptr, as_data(pending)) != 0) break;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) break;
    pending = WSTOPSIG(status) == (SIGTRAP | 0x80) ? 0 : WSTOPSIG(status);
    if (pending == 0) at_stop(child);
  }
  if (!WIFEXITED(status)) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// The modes the new file shows beside the target, one entry per change, at every system call
// of a child that writes `bytes` to `target` under `mask`. "0600 empty", "0640 written".
std::vector<std::string> modes_while_written(const fs::path& target, const ReplaceOptions& options,
                                             mode_t mask) {
  std::vector<std::string> seen;
  run_traced(
      [&] {
        ::umask(mask);
        return write_whole_file(target.string(), "secret", options) ? 0 : 1;
      },
      [&](pid_t child) {
        // The new file under its hidden name, or, while it has none (O_TMPFILE), through the
        // child's descriptor of it ("{dir}/#{inode} (deleted)").
        std::vector<fs::path> seen_at;
        for (const auto& entry : fs::directory_iterator(target.parent_path())) {
          if (entry.path().filename().string().ends_with(".tmp")) seen_at.push_back(entry.path());
        }
        std::error_code error;
        const std::string unnamed = (fs::canonical(target.parent_path()) / "#").string();
        const fs::path fds = "/proc/" + std::to_string(child) + "/fd";
        for (const auto& entry : fs::directory_iterator(fds, error)) {
          const std::string to = fs::read_symlink(entry.path(), error).string();
          if (!error && to.starts_with(unnamed)) {
            seen_at.push_back(entry.path());
          }
        }
        for (const fs::path& at : seen_at) {
          struct stat info {};
          if (::stat(at.c_str(), &info) != 0) continue;
          char mode[8];
          std::snprintf(mode, sizeof mode, "%04o", info.st_mode & 07777);
          const std::string now = std::string(mode) + (info.st_size > 0 ? " written" : " empty");
          if (seen.empty() || seen.back() != now) seen.push_back(now);
        }
      });
  return seen;
}

// The new content is never readable by more than the final file, not even for a moment: it is
// created with its final mode (narrowed by the umask at most), and a kept mode is set whole
// before the first byte.
TEST(WriteWholeFile, TheNewFileIsNeverWiderThanItsFinalMode) {
  struct Case {
    std::string name;
    mode_t mask;
    mode_t existing;  // the mode of the file at the path
    ReplaceOptions options;
    std::vector<std::string> want;
    int final_mode;
  };
  if (const std::string refused = why_tracing_is_refused(); !refused.empty()) {
    GTEST_SKIP() << "ptrace is forbidden here (" << refused
                 << "): a seccomp filter or kernel.yama.ptrace_scope refuses it, so the new "
                    "file's mode cannot be watched at each system call";
  }
  const Case cases[] = {
      {"a private file replaced", 022, 0600, {}, {"0600 empty", "0600 written"}, 0600},
      {"a mode the umask narrows", 077, 0640, {}, {"0600 empty", "0640 empty", "0640 written"},
       0640},
      {"a secret over a file anyone reads", 0, 0644, secret_file, {"0600 empty", "0600 written"},
       0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScratchDir scratch;
    const fs::path target = scratch.path() / "at";
    write_text(target, "old", c.existing);
    EXPECT_EQ(modes_while_written(target, c.options, c.mask), c.want);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(static_cast<int>(info.st_mode & 07777), c.final_mode);
    EXPECT_EQ(test_support::file_bytes(target), "secret");
  }
}

// Whether the child stopped at `child` is on its way into an open for writing (open or openat
// with O_WRONLY).
bool is_entering_an_open_for_writing(pid_t child) {
  __ptrace_syscall_info info{};
  if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0 ||
      info.op != PTRACE_SYSCALL_INFO_ENTRY) {
    return false;
  }
  std::uint64_t flags = 0;
  if (info.entry.nr == SYS_openat) {
    flags = info.entry.args[2];
#ifdef SYS_open
  } else if (info.entry.nr == SYS_open) {
    flags = info.entry.args[1];
#endif
  } else {
    return false;
  }
  return (flags & O_ACCMODE) == O_WRONLY;
}

// The node that is judged is the node that is written: a FIFO (as a device) is opened by its
// name in the directory where it was judged, never by its whole path again. Here its directory
// is moved away, and another with a FIFO of the same name put in its place, just as the write
// opens the node (the child stops there under ptrace): the judged FIFO gets the bytes.
TEST(WriteWholeFile, TheNodeThatIsJudgedIsTheNodeThatIsWritten) {
  if (const std::string refused = why_tracing_is_refused(); !refused.empty()) {
    GTEST_SKIP() << "ptrace is forbidden here (" << refused
                 << "): a seccomp filter or kernel.yama.ptrace_scope refuses it, so the write "
                    "cannot be stopped as it opens the node";
  }
  struct Case {
    std::string name;
    std::string path;  // below the scratch directory, which holds d/fifo and at -> d/fifo
  };
  const Case cases[] = {
      {"a FIFO at the path", "d/fifo"},
      {"a link to a FIFO", "at"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScratchDir scratch;
    const fs::path dir = scratch.path();
    fs::create_directory(dir / "d");
    const int judged = fifo_reader(dir / "d" / "fifo");
    fs::create_symlink("d/fifo", dir / "at");
    int swapped = -1;
    run_traced([&] { return write_whole_file((dir / c.path).string(), "new") ? 0 : 1; },
               [&](pid_t child) {
                 if (swapped >= 0 || !is_entering_an_open_for_writing(child)) return;
                 fs::rename(dir / "d", dir / "judged");
                 fs::create_directory(dir / "d");
                 swapped = fifo_reader(dir / "d" / "fifo");
               });
    ASSERT_GE(swapped, 0) << "the write never opened a node for writing";
    EXPECT_EQ(drain(judged), "new");
    EXPECT_EQ(drain(swapped), "");
    ::close(judged);
    ::close(swapped);
  }
}

// A link among the directories on a path's way is the system's to judge, as for any open of the
// path: with protected_symlinks on, the system follows another user's link to a folder, in a
// folder that anyone writes, as a step on the way (`echo > sticky/dl/at` works), though never as
// the last name of a walk. Shown only where this machine sets protected_symlinks: at 0 the
// system judges no link, on the way or at the end, and the rows would show nothing.
TEST(WriteWholeFile, AFolderLinkOnThePathsWayIsTheSystemsToJudge) {
  if (!test_support::can_act_as_other_users()) {
    GTEST_SKIP() << "acting as other users needs root";
  }
  std::string setting = test_support::file_bytes("/proc/sys/fs/protected_symlinks");
  while (!setting.empty() && setting.back() == '\n') setting.pop_back();
  if (setting != "1") {
    GTEST_SKIP() << "fs.protected_symlinks is \"" << setting
                 << "\" here, not 1: the system judges no link that a walk follows, so a link "
                    "on the way could not be refused either way";
  }
  const auto link_on_the_way = [](const fs::path& dir) {
    plant_file(mine(dir) / "at", "old", 0640, k_third_user);
    plant_link("../mine", sticky(dir) / "dl", k_other_user);
    return -1;
  };
  const UserCase cases[] = {
      {"a file that holds no secret", link_on_the_way, "sticky/dl/at", k_third_user,
       ReplaceOptions{},
       {"", "mine dir; mine/at file 0640 \"new\"; sticky dir; sticky/dl -> ../mine", ""}},
      {"a secret", link_on_the_way, "sticky/dl/at", k_third_user, secret_file,
       {"", "mine dir; mine/at file 0600 \"new\"; sticky dir; sticky/dl -> ../mine", ""}},
  };
  expect_writes(cases);
}

}  // namespace
}  // namespace qel
