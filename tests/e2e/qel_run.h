#pragma once

// End-to-end runs of the built `qel`: a child process in a scratch directory of its own (its
// current directory, and a HOME beside it), with its standard output bytes, standard error lines
// and exit status checked. A failing test keeps its directory and prints where it is.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qel::test_support {

// What the child's standard output is.
enum class ChildStdout {
  Captured,    // a pipe that the test reads
  ReaderGone,  // a pipe whose reading end is already closed: writes fail
  Closed,      // no descriptor 1 at all
  Terminal,    // a pseudo-terminal that the test reads (raw: line ends arrive as written)
};

// How to start one child process.
struct ChildSpec {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::map<std::string, std::string> env;
  std::filesystem::path cwd;
  std::string stdin_bytes;
  ChildStdout stdout_mode = ChildStdout::Captured;
  std::chrono::seconds limit{60};  // the child is killed past it
  // Files the child writes stop growing at this many bytes, as on a full disk. The child starts
  // with SIGXFSZ at its default, as from a user's shell: unless the program ignores it itself,
  // the write that goes past the limit ends it.
  std::optional<std::size_t> file_size_limit;
  // The child's address space stops growing at this many bytes: an allocation past it fails.
  std::optional<std::size_t> address_space_limit;
  // Standard input is this file, opened for reading, in place of a pipe fed with stdin_bytes.
  std::optional<std::filesystem::path> stdin_file;
  // No descriptor 0 at all, as after `<&-` in a shell.
  bool stdin_closed = false;
  // Standard output is this file, created or emptied, as after `> file` in a shell.
  std::optional<std::filesystem::path> stdout_file;
  // Standard input stays open after stdin_bytes until standard output holds this text (then it
  // closes): the child must print it while its input is still arriving.
  std::string stdin_open_until_out;
  // Signals the child starts with ignored, as after `trap '' INT` in a shell, for a background
  // job (SIGINT, SIGQUIT) or under nohup (SIGHUP); the others start at their defaults.
  std::vector<int> ignored_signals;
  // Signals the child starts with blocked, as a parent's signal mask passes on across exec (some
  // supervisors block SIGCHLD); no other starts blocked.
  std::vector<int> blocked_signals;
  // The child leads a process group of its own, so that a signal sent to its group (as a
  // terminal sends Ctrl-C) reaches neither the test nor its runner.
  bool own_process_group = false;
  // The child runs as this user, with the group of the same number and no other group (see
  // tests/support/other_users.h; the test must run as root). It starts in `cwd`, entered before
  // it becomes that user (so `cwd` may lie below a folder that the user may not search), and
  // runs a copy of the program that the user can reach wherever the build folder is
  // (reachable_copy); what it opens by path must be within the user's reach.
  std::optional<uid_t> user;
  // Runs with the child's process id before either output is read: meanwhile the child's
  // writes block once a pipe is full, as behind a consumer that does not keep up. The child
  // then runs on, or is killed, as the callback leaves it.
  std::function<void(pid_t)> while_unread;
};

struct ChildResult {
  int status = -1;  // the exit status; 128 + the signal when one ended it
  std::string out;
  std::string err;
  bool timed_out = false;
  std::chrono::milliseconds elapsed{};
  std::size_t peak_rss_kib = 0;  // the child's peak resident memory

  // Standard error as lines, without their line ends.
  std::vector<std::string> err_lines() const;
};

// Runs the child to its end (or its time limit) and collects what it wrote.
ChildResult run_child(const ChildSpec& spec);

// A scratch directory for runs of `qel`: "work" is the current directory, "home" is HOME. The
// environment is only PATH, HOME and what the test sets. It is made where a test may let other
// users in (see reachable_temp_directory), private until then.
class QelSandbox {
 public:
  QelSandbox();
  // Removes the directory, or keeps it when the test has failed and prints its path.
  ~QelSandbox();
  QelSandbox(const QelSandbox&) = delete;
  QelSandbox& operator=(const QelSandbox&) = delete;

  // Writes `name` below the work directory; its path.
  std::filesystem::path write(const std::string& name, const std::string& content) const;
  const std::filesystem::path& work() const { return work_; }
  const std::filesystem::path& home() const { return home_; }
  // Sets a variable of the child's environment.
  void set_env(const std::string& name, const std::string& value) { env_[name] = value; }
  // Leaves a variable out of the child's environment.
  void unset_env(const std::string& name) { env_.erase(name); }
  // Runs from now on write files of at most `bytes` bytes, as on a full disk.
  void set_file_size_limit(std::size_t bytes) { file_size_limit_ = bytes; }
  // Runs from now on have an address space of at most `bytes` bytes (none under the
  // sanitizers, whose shadow memory needs far more).
  void set_address_space_limit(std::size_t bytes) { address_space_limit_ = bytes; }
  // Runs from now on read standard input from `path` (a file, or a device such as /dev/zero).
  void set_stdin_file(const std::filesystem::path& path) { stdin_file_ = path; }

  // How `run` starts `qel` with `args`, for a test to adjust before `run_child`.
  ChildSpec spec(const std::vector<std::string>& args) const;
  // Runs `qel` with `args`.
  ChildResult run(const std::vector<std::string>& args, const std::string& stdin_bytes = {},
                  ChildStdout stdout_mode = ChildStdout::Captured) const;
  // Runs another program in the same surroundings.
  ChildResult run_program(const std::string& program, const std::vector<std::string>& args) const;
  // Runs `qel` with `args` under GNU time (package `time`) when it is installed, so that
  // `peak_rss_kib` is qel's own: a child forked from this process counts the pages it shares with
  // it until its exec, and this process may hold a ledger. GNU time's lines are taken off
  // standard error. Without GNU time, the same as `run`.
  ChildResult run_measured(std::vector<std::string> args) const;

 private:
  std::filesystem::path root_;
  std::filesystem::path work_;
  std::filesystem::path home_;
  std::map<std::string, std::string> env_;
  std::optional<std::size_t> file_size_limit_;
  std::optional<std::size_t> address_space_limit_;
  std::optional<std::filesystem::path> stdin_file_;
};

// One row of a table of runs: the arguments, then what must come out.
struct QelCase {
  std::string name;
  std::vector<std::string> args;
  int status = 0;
  std::string out;               // standard output, byte for byte
  std::vector<std::string> err;  // standard error, line for line
};

// Runs every case in `sandbox` and checks its output bytes, error lines and status.
void expect_runs(const QelSandbox& sandbox, std::span<const QelCase> cases);
// The same for another program run in the sandbox's surroundings.
void expect_program_runs(const QelSandbox& sandbox, const std::string& program,
                         std::span<const QelCase> cases);

// How qel reaches the ledger: its gRPC face, or its HTTP face with --http.
enum class Transport { grpc, http };

// One help page: the arguments that ask for it, its golden file, and where it goes.
struct HelpCase {
  std::vector<std::string> args;
  std::string golden;  // below the golden directory
  int status = 0;
  bool on_stderr = false;  // a bare command's help goes to standard error
};

// Runs every case and checks its page against its golden file (QEL_ACCEPT=1 rewrites them) and
// that the other stream stays empty.
void expect_help_pages(const QelSandbox& sandbox, std::span<const HelpCase> cases);

// One command line the grammar refuses, by the first line of its message.
struct UsageCase {
  std::vector<std::string> args;
  std::string first_line;
};

// Runs every case and checks status 2, nothing on standard output and the first error line.
void expect_usage_errors(const QelSandbox& sandbox, std::span<const UsageCase> cases);

// The whole content of a file; nothing when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);
// The permission bits of a file or directory (0777 at most); -1 when it does not exist.
int permission_bits(const std::filesystem::path& path);

}  // namespace qel::test_support
