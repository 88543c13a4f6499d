/*
 * Starts child processes for end-to-end tests and collects what they write. run_child turns a
 * ChildSpec into argv and envp arrays before fork and opens pipes (or a pseudo-terminal for
 * output). exec_child then redirects descriptors, resets signals, applies limits, enters cwd and
 * changes user in the child. In the parent, pump feeds standard input and drains both outputs
 * until they close or the deadline passes, and wait4 reaps the child for its status and peak
 * memory. QelSandbox builds specs that share one scratch directory, environment and set of limits,
 * and the expect_ helpers run tables of cases through it.
 */
#include "tests/e2e/qel_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>

#include "sdk/tests/golden.h"
#include "tests/support/other_users.h"

namespace qel::test_support {
namespace {

using Clock = std::chrono::steady_clock;

// Either end is -1 when closed or never opened; close_fd and pump rely on that.
struct Pipe {
  int read = -1;
  int write = -1;
};

// O_CLOEXEC: dup2 gives descriptors 0 to 2 copies without the flag, so in the child only those
// survive exec.
Pipe make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);
  return {fds[0], fds[1]};
}

// Resetting to -1 makes a second call harmless and tells pump's loop the stream is gone.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A pseudo-terminal in place of a pipe: the test reads the master side, the child writes the
// other; raw, so that line ends reach the test as written.
Pipe make_terminal() {
  // The master side is the test's reading end; the slave, opened below, is the child's writing
  // end.
  Pipe pair;
  pair.read = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pair.read < 0 || ::grantpt(pair.read) != 0 || ::unlockpt(pair.read) != 0) {
    ADD_FAILURE() << "pseudo-terminal: " << std::strerror(errno);
    return pair;
  }
  // O_NOCTTY keeps the slave from becoming this process's controlling terminal.
  pair.write = ::open(::ptsname(pair.read), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios mode{};
  if (pair.write < 0 || ::tcgetattr(pair.write, &mode) != 0) {
    ADD_FAILURE() << "pseudo-terminal: " << std::strerror(errno);
    return pair;
  }
  ::cfmakeraw(&mode);
  ::tcsetattr(pair.write, TCSANOW, &mode);
  return pair;
}

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void exec_child(const ChildSpec& spec, char* const* argv, char* const* envp,
                             const Pipe& in, const Pipe& out, const Pipe& err) {
  // Exit status 126 marks a setup failure in the child, apart from 127 for a failed exec.
  if (spec.own_process_group && ::setpgid(0, 0) != 0) ::_exit(126);
  if (spec.stdin_closed) {
    ::close(0);
  } else if (spec.stdin_file) {
    const int file = ::open(spec.stdin_file->c_str(), O_RDONLY);
    if (file < 0 || ::dup2(file, 0) < 0) ::_exit(126);
  } else {
    ::dup2(in.read, 0);
  }
  // Only Closed leaves descriptor 1 absent; Captured, ReaderGone and Terminal all get the write
  // end, which for ReaderGone has no reader.
  if (spec.stdout_mode == ChildStdout::Closed) {
    ::close(1);
  } else if (spec.stdout_file) {
    const int file = ::open(spec.stdout_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0 || ::dup2(file, 1) < 0) ::_exit(126);
  } else {
    ::dup2(out.write, 1);
  }
  ::dup2(err.write, 2);
  // Every signal at its default and none blocked, whatever the test runner started with (nohup
  // ignores SIGHUP, a background job SIGINT): an ignored or blocked signal stays so across exec
  // and would hide what the program does itself. Then the ones the test asks for are ignored or
  // blocked. (SIGKILL, SIGSTOP and the C library's own signals refuse the reset, harmlessly.)
  for (int number = 1; number < NSIG; ++number) ::signal(number, SIG_DFL);
  // The mask is replaced as a whole, so nothing blocked in the forking thread carries over.
  sigset_t blocked;
  ::sigemptyset(&blocked);
  for (const int number : spec.blocked_signals) ::sigaddset(&blocked, number);
  ::sigprocmask(SIG_SETMASK, &blocked, nullptr);
  for (const int number : spec.ignored_signals) ::signal(number, SIG_IGN);
  if (spec.file_size_limit) {
    // Soft and hard limits are equal, so the child cannot raise them again.
    const rlimit limit{*spec.file_size_limit, *spec.file_size_limit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
  }
#if !defined(QEL_SANITIZED)
  // Left out under the sanitizers, whose shadow memory would not fit.
  if (spec.address_space_limit) {
    const rlimit limit{*spec.address_space_limit, *spec.address_space_limit};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
  }
#endif
  // The directory is entered first, as from a shell that root started there: it may lie below
  // a folder that the user may not search.
  if (::chdir(spec.cwd.c_str()) != 0) ::_exit(126);
  // The user changes last, after chdir, so that the directory is entered while still root.
  if (spec.user && !become_user(*spec.user)) ::_exit(126);
  ::execve(argv[0], argv, envp);
  ::_exit(127);
}

// Feeds standard input and drains both outputs until they close or the limit passes. Once all
// of `input` is written, standard input closes as soon as standard output holds `open_until`.
bool pump(int& in, const std::string& input, std::string_view open_until, int& out, int& err,
          ChildResult& result, Clock::time_point deadline) {
  // The count of input bytes the child has accepted; partial writes advance it.
  std::size_t written = 0;
  // An empty open_until is found at position 0, so input then closes as soon as it is all written.
  const auto close_input_when_done = [&] {
    if (in >= 0 && written == input.size() &&
        result.out.find(open_until) != std::string::npos) {
      close_fd(in);
    }
  };
  // Only the two outputs keep the loop going: it ends once both reach end of file, whatever
  // standard input's state.
  while (out >= 0 || err >= 0) {
    pollfd fds[3];
    nfds_t count = 0;
    // Input is polled only while bytes remain; once all are written it stays open, unpolled, until
    // open_until appears.
    if (in >= 0 && written < input.size()) fds[count++] = {in, POLLOUT, 0};
    if (out >= 0) fds[count++] = {out, POLLIN, 0};
    if (err >= 0) fds[count++] = {err, POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // A passed deadline returns false, which run_child reports as a time-out.
    if (left.count() <= 0) return false;
    if (::poll(fds, count, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in) {
        // A failed write closes input, so the child sees end of file rather than the test waiting
        // on it.
        const ssize_t n = ::write(in, input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        if (n < 0) close_fd(in);
        close_input_when_done();
        continue;
      }
      char buffer[8192];
      // A read of 0 (end) or below 0 (an error, such as EIO from a terminal master once the
      // child's side is closed) ends that stream alike.
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      std::string& sink = fds[i].fd == out ? result.out : result.err;
      if (n > 0) {
        sink.append(buffer, static_cast<std::size_t>(n));
        close_input_when_done();
      } else if (fds[i].fd == out) {
        close_fd(out);
      } else {
        close_fd(err);
      }
    }
  }
  return true;
}

}  // namespace

// "x\ny\n" gives {"x","y"} and "x\ny" the same: a final line end adds no empty line, while
// "a\n\nb" keeps its empty middle line. Empty standard error gives no lines.
std::vector<std::string> ChildResult::err_lines() const {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < err.size()) {
    const std::size_t end = err.find('\n', start);
    lines.push_back(err.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

ChildResult run_child(const ChildSpec& spec) {
  // The strings live in env_text and spec until execve, so the raw pointers in envp and argv stay
  // valid.
  std::vector<std::string> env_text;
  for (const auto& [name, value] : spec.env) env_text.push_back(name + "=" + value);
  std::vector<char*> argv;
  for (const auto& arg : spec.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // Another user runs a copy within its reach: the build folder may sit in a private one.
  std::string program;
  // program is held here so that argv[0]'s pointer into it lives until exec.
  if (spec.user) {
    std::error_code error;
    program = reachable_copy(spec.argv.at(0), error).string();
    if (program.empty()) {
      ADD_FAILURE() << "no copy of " << spec.argv[0] << " for another user: " << error.message();
      // A default result: status -1 and nothing captured.
      return {};
    }
    argv[0] = program.data();
  }
  std::vector<char*> envp;
  for (const auto& entry : env_text) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  Pipe in = make_pipe();
  Pipe out = spec.stdout_mode == ChildStdout::Terminal ? make_terminal() : make_pipe();
  Pipe err = make_pipe();
  // The limit is counted from here, so time spent in while_unread counts against it.
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) exec_child(spec, argv.data(), envp.data(), in, out, err);
  // The parent closes the child's ends so that end of file comes once the child and everything it
  // started close theirs.
  close_fd(in.read);
  close_fd(out.write);
  close_fd(err.write);
  // Closed before the child writes, so its writes to standard output fail.
  if (spec.stdout_mode == ChildStdout::ReaderGone) close_fd(out.read);
  // With nothing to feed, the child sees end of input at once.
  if (spec.stdin_bytes.empty() && spec.stdin_open_until_out.empty()) close_fd(in.write);
  // Runs before pump reads anything, so the child blocks once a pipe fills.
  if (spec.while_unread) spec.while_unread(pid);

  ChildResult result;
  result.timed_out = !pump(in.write, spec.stdin_bytes, spec.stdin_open_until_out, out.read,
                           err.read, result, start + spec.limit);
  // A child that leads its own group is ended with the programs it started.
  if (result.timed_out) ::kill(spec.own_process_group ? -pid : pid, SIGKILL);
  close_fd(in.write);
  close_fd(out.read);
  close_fd(err.read);
  int wait_status = 0;
  struct rusage usage {};
  // Retries when interrupted; the child is always reaped, killed or not.
  while (::wait4(pid, &wait_status, 0, &usage) < 0 && errno == EINTR) {
  }
  // ru_maxrss is in KiB on Linux.
  result.peak_rss_kib = static_cast<std::size_t>(usage.ru_maxrss);
  result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  // As in a shell: 128 plus the signal number when a signal ended the child.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return result;
}

QelSandbox::QelSandbox() {
  // mkdtemp fills in the XXXXXX in place and makes the directory with mode 0700.
  std::string pattern = (reachable_temp_directory() / "qel_e2e_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no scratch directory";
  root_ = pattern;
  work_ = root_ / "work";
  home_ = root_ / "home";
  std::filesystem::create_directories(work_);
  std::filesystem::create_directories(home_);
  // The environment starts with only HOME and PATH; nothing is inherited from the test process.
  env_["HOME"] = home_.string();
  env_["PATH"] = "/usr/local/bin:/usr/bin:/bin";
}

QelSandbox::~QelSandbox() {
  if (::testing::Test::HasFailure()) {
    std::cerr << "qel e2e: the failed runs' directory is kept at " << root_ << "\n";
    return;
  }
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(root_, ignored);
}

std::filesystem::path QelSandbox::write(const std::string& name, const std::string& content) const {
  const std::filesystem::path path = work_ / name;
  // name may hold subfolders, which are made first.
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete on return.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

ChildSpec QelSandbox::spec(const std::vector<std::string>& args) const {
  ChildSpec spec;
  spec.argv.push_back(QEL_BINARY);
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.env = env_;
  spec.cwd = work_;
  spec.file_size_limit = file_size_limit_;
  spec.address_space_limit = address_space_limit_;
  spec.stdin_file = stdin_file_;
  return spec;
}

ChildResult QelSandbox::run(const std::vector<std::string>& args, const std::string& stdin_bytes,
                            ChildStdout stdout_mode) const {
  ChildSpec child = spec(args);
  child.stdin_bytes = stdin_bytes;
  child.stdout_mode = stdout_mode;
  return run_child(child);
}

// Runs time -f "peak %M" qel args..., where %M is the maximum resident size in KiB.
ChildResult QelSandbox::run_measured(std::vector<std::string> args) const {
  static constexpr const char* k_time = "/usr/bin/time";
  if (!std::filesystem::exists(k_time)) return run(args);
  args.insert(args.begin(), {"-f", "peak %M", QEL_BINARY});
  ChildResult result = run_program(k_time, args);
  // rfind takes the last "peak ", the one time wrote after qel's own output; erase drops from
  // there to the end.
  const std::size_t line = result.err.rfind("peak ");
  if (line != std::string::npos) {
    result.peak_rss_kib = std::stoul(result.err.substr(line + 5));
    result.err.erase(line);
  }
  // GNU time's own line for a status other than 0.
  const std::size_t exited = result.err.rfind("Command exited with non-zero status");
  // time writes this line before its peak line, so erasing from here drops whatever of time's text
  // remains.
  if (exited != std::string::npos) result.err.erase(exited);
  return result;
}

// Built the same way as spec, with program in place of qel.
ChildResult QelSandbox::run_program(const std::string& program,
                                    const std::vector<std::string>& args) const {
  ChildSpec spec;
  spec.argv.push_back(program);
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.env = env_;
  spec.cwd = work_;
  spec.file_size_limit = file_size_limit_;
  spec.address_space_limit = address_space_limit_;
  spec.stdin_file = stdin_file_;
  return run_child(spec);
}

void expect_runs(const QelSandbox& sandbox, std::span<const QelCase> cases) {
  expect_program_runs(sandbox, QEL_BINARY, cases);
}

void expect_program_runs(const QelSandbox& sandbox, const std::string& program,
                         std::span<const QelCase> cases) {
  for (const QelCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildResult result = sandbox.run_program(program, c.args);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err_lines(), c.err);
    EXPECT_EQ(result.status, c.status);
  }
}

void expect_help_pages(const QelSandbox& sandbox, std::span<const HelpCase> cases) {
  for (const HelpCase& c : cases) {
    SCOPED_TRACE(c.golden);
    const ChildResult result = sandbox.run(c.args);
    EXPECT_EQ(result.status, c.status);
    // The stream that does not carry the page must stay empty.
    EXPECT_EQ(c.on_stderr ? result.out : result.err, "");
    QEL_EXPECT_GOLDEN(c.golden, c.on_stderr ? result.err : result.out);
  }
}

void expect_usage_errors(const QelSandbox& sandbox, std::span<const UsageCase> cases) {
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(c.first_line);
    const ChildResult result = sandbox.run(c.args);
    // Status 2 marks a command line the grammar refused.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    const std::vector<std::string> lines = result.err_lines();
    // An empty error output ends this function, skipping the cases after it.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), c.first_line);
  }
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

int permission_bits(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return -1;
  // The mask 07777 also keeps the setuid, setgid and sticky bits.
  return static_cast<int>(status.st_mode & 07777);
}

}  // namespace qel::test_support
