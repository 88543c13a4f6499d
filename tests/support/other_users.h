#pragma once

// Two users besides the one who runs the tests, for tests of what one user's nodes do to
// another's run; header-only so that every library's tests can use it. Acting as them needs
// root (as in the sandbox and in CI); the tests skip elsewhere. They are numbers only: no
// account is needed.
//
// What they run and the folders they enter must be within their reach wherever the checkout
// lives: a clone in root's home (0700) keeps them out of the build folder, and a private
// TMPDIR (as pam_tmpdir sets) out of the scratch directories.

#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

namespace qel::test_support {

// Plants nodes in folders that anyone writes ("nobody").
inline constexpr uid_t k_other_user = 65534;
// Runs the code under test: neither root (which the sticky bit does not hold back) nor the
// other user.
inline constexpr uid_t k_third_user = 65533;

// Whether this process may act as other users.
inline bool can_act_as_other_users() { return ::geteuid() == 0; }

// Makes the calling process (a child, after fork) the user `user`, with the group of the same
// number and no other group; false when the system refuses.
inline bool become_user(uid_t user) {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(user, user, user) == 0 &&
         ::setresuid(user, user, user) == 0;
}

// Runs `act` in a child process that is the user `user` (root stays root) and gives back the
// text it returned, or why the child could not run it. The child does nothing but `act` and
// ends with _exit, so nothing of the parent's (a test server, gtest's state) is torn down twice.
// The child of a process with threads holds only the forking thread: `act` reads files and the
// user database, and never waits on what another thread would do.
inline std::string run_as(uid_t user, const std::function<std::string()>& act) {
  int words[2];
  if (::pipe2(words, O_CLOEXEC) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(words[0]);
    if (user != 0 && !become_user(user)) ::_exit(2);
    const std::string text = act();
    std::size_t written = 0;
    while (written < text.size()) {
      const ssize_t n = ::write(words[1], text.data() + written, text.size() - written);
      if (n <= 0) ::_exit(3);
      written += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(words[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(words[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(words[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return "no child";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "the child as uid " + std::to_string(user) + " ended with status " +
           std::to_string(status);
  }
  return text;
}

// Whether any user may pass through `dir` and every folder above it.
inline bool is_passable_by_everyone(const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::path at = std::filesystem::canonical(dir, error);
  if (error) return false;
  for (;; at = at.parent_path()) {
    struct stat status {};
    if (::stat(at.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) return false;
    if (at == at.root_path()) return true;
  }
}

// Where scratch directories are made, so that a test may let other users into its own: the
// system's temp directory when every user may pass through it, else /tmp. (Each scratch
// directory itself starts private.)
inline std::filesystem::path reachable_temp_directory() {
  std::error_code error;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (!error && is_passable_by_everyone(temp)) return temp;
  return "/tmp";
}

// A copy of the program at `program` that every user may run, in a folder of this process's
// own below reachable_temp_directory(): made at the first call for that program, removed when
// the process ends. Everyone may read it too: a program that its user may run but not read
// runs undumpable, and a sanitizer's leak check cannot stop its threads. The copy is a hard
// link where the program already has the copy's mode (0755) and the file system allows one: no
// second file is written, and a process that is killed leaves only a second name behind (which
// keeps the old file once the program is built anew). A link shares the program's mode and
// owner, so they are never changed here; it is reached through its own folder, whatever the
// program's folder lets others do. Empty, with `error` set, when the copy cannot be made. The
// program must need nothing beside it at run time (our executables link only our static
// libraries and the system's shared ones).
inline std::filesystem::path reachable_copy(const std::filesystem::path& program,
                                            std::error_code& error) {
  namespace fs = std::filesystem;
  struct Copies {
    std::mutex mutex;
    fs::path folder;  // empty until the first copy
    std::map<fs::path, fs::path> made;
    ~Copies() {
      std::error_code ignored;  // a leftover in the temp directory is harmless
      if (!folder.empty()) fs::remove_all(folder, ignored);
    }
  };
  static Copies copies;
  const std::lock_guard lock(copies.mutex);
  error.clear();
  if (const auto found = copies.made.find(program); found != copies.made.end()) {
    return found->second;
  }
  constexpr fs::perms k_everyone_runs = fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec;
  if (copies.folder.empty()) {
    std::string pattern = (reachable_temp_directory() / "qel_programs_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      error.assign(errno, std::generic_category());
      return {};
    }
    copies.folder = pattern;
    fs::permissions(copies.folder, k_everyone_runs, error);
    if (error) return {};
  }
  // A folder for each copy, so that each keeps its program's name.
  const fs::path folder = copies.folder / std::to_string(copies.made.size());
  const fs::path copy = folder / program.filename();
  fs::create_directory(folder, error);
  if (error) return {};
  struct stat status {};
  const bool is_linked =
      ::stat(program.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
      (status.st_mode & 07777) == static_cast<mode_t>(k_everyone_runs) &&
      ::linkat(AT_FDCWD, program.c_str(), AT_FDCWD, copy.c_str(), AT_SYMLINK_FOLLOW) == 0;
  if (!is_linked) {
    fs::copy_file(program, copy, error);
    if (!error) fs::permissions(copy, k_everyone_runs, error);
  }
  if (!error) fs::permissions(folder, k_everyone_runs, error);
  if (error) return {};
  copies.made.emplace(program, copy);
  return copy;
}

}  // namespace qel::test_support
