#include "qel_cli/src/utils/editor.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>

#include "codecs/src/os_error_text.h"
#include "codecs/src/read_file.h"
#include "codecs/src/utf8.h"
#include "qel_cli/src/utils/bounded_read.h"
#include "qel_cli/src/utils/secure_read_file.h"
#include "qel_cli/src/utils/start_signals.h"
#include "sdk/src/text/shell_words.h"

extern char** environ;

namespace qel::cli {
namespace {

CliError last_os_error() { return CliError::os_error(last_system_error()); }

// The path that an ending signal removes before the process ends; one edit at a time. Written
// only before the guard's state says it is recorded (and with those signals blocked in the
// writing thread), read once it does, on whichever thread takes the signal.
char g_guarded_path[PATH_MAX];

// The guard's state, in one word that the handler and the thread creating the file change
// without a lock: no file, a file being created, or a file whose path is recorded. While the file
// is being created, an ending signal taken on another thread (a gRPC or token thread) is left to
// the creating thread, which has the ending signals blocked: its number is kept above the
// state's bits and the creating thread ends the process once the path is recorded, so the file
// never stays.
constexpr int k_no_file = 0;
constexpr int k_creating = 1;
constexpr int k_guarded = 2;
constexpr int k_state_bits = 0xff;
constexpr int k_pending_shift = 8;
std::atomic<int> g_guard{k_no_file};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

// Removes the recorded file, if any, and ends as `number` would, with its default action, taken
// at once (it is blocked while this runs).
void remove_temp_file_and_end_now(int number) {
  if (g_guard.load(std::memory_order_acquire) == k_guarded) ::unlink(g_guarded_path);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(number, &fallback, nullptr);
  sigset_t taken;
  sigemptyset(&taken);
  sigaddset(&taken, number);
  ::pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
  ::raise(number);
}

// An ending signal while the temporary file exists and no editor runs: remove the file, then end
// as the signal would; while it is being created, leave that to the creating thread.
extern "C" void remove_temp_file_and_end(int number) {
  int state = g_guard.load(std::memory_order_acquire);
  while ((state & k_state_bits) == k_creating) {
    if ((state >> k_pending_shift) != 0) return;  // one came already: it ends the process
    if (g_guard.compare_exchange_weak(state, state | number << k_pending_shift,
                                      std::memory_order_acq_rel, std::memory_order_acquire)) {
      return;
    }
  }
  remove_temp_file_and_end_now(number);
}

// The signals that end the run while the file exists: a hangup (the terminal closed), a
// termination, and the terminal's interrupt and quit keys. The last two are ignored while the
// editor runs (EditorSignalsIgnored): then they are the editor's.
constexpr int k_ending_signals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};

// The ending signals blocked in this thread for the scope, so that none falls between a step of
// the guard and the next.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int number : k_ending_signals) sigaddset(&ending, number);
    ::pthread_sigmask(SIG_BLOCK, &ending, &previous_);
  }
  // A signal that came meanwhile is taken here, with the handling then in place.
  ~EndingSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// The temporary file of one edit, removed when the edit ends, whatever its outcome, and also
// when an ending signal ends the process meanwhile (a signal that is ignored stays ignored). The
// handlers in place before come back when the file is gone.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    const EndingSignalsBlocked blocked;
    if (!path_.empty()) ::unlink(path_.c_str());
    g_guard.store(k_no_file, std::memory_order_release);
    for (std::size_t i = 0; i < std::size(k_ending_signals); ++i) {
      if (is_handled_[i]) ::sigaction(k_ending_signals[i], &previous_[i], nullptr);
    }
  }

  // Creates the file exclusively with mode 0600 (mkstemps), named as `naming` says.
  CliResult<void> create(TempFileNaming naming) {
    std::error_code ignored;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ignored);
    if (dir.empty()) dir = "/tmp";
    std::string name = (dir / std::string(naming.prefix)).string() + "XXXXXX";
    name += naming.suffix;
    const EndingSignalsBlocked blocked;
    handle_ending_signals();
    g_guard.store(k_creating, std::memory_order_release);
    fd_ = ::mkstemps(name.data(), static_cast<int>(naming.suffix.size()));
    const int error = errno;
    if (fd_ >= 0) {
      path_ = name;
      // Fits: a longer path could not have been created.
      name.copy(g_guarded_path, sizeof g_guarded_path - 1);
      g_guarded_path[std::min(name.size(), sizeof g_guarded_path - 1)] = '\0';
    }
    const int before =
        g_guard.exchange(fd_ >= 0 ? k_guarded : k_no_file, std::memory_order_acq_rel);
    // A signal that another thread took meanwhile ends the process now, the file removed.
    if (const int pending = before >> k_pending_shift; pending != 0) {
      remove_temp_file_and_end_now(pending);
    }
    if (fd_ < 0) {
      return tl::unexpected(CliError::os_error(system_error_of(error)));
    }
    return {};
  }

  CliResult<void> write_and_close(std::string_view text) {
    while (!text.empty()) {
      const ssize_t n = ::write(fd_, text.data(), text.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return tl::unexpected(last_os_error());
      }
      text.remove_prefix(static_cast<std::size_t>(n));
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return tl::unexpected(last_os_error());
    return {};
  }

  const std::string& path() const { return path_; }

 private:
  // Installs the removing handler for each ending signal that is not ignored.
  void handle_ending_signals() {
    struct sigaction removing {};
    removing.sa_handler = remove_temp_file_and_end;
    sigemptyset(&removing.sa_mask);
    for (const int number : k_ending_signals) sigaddset(&removing.sa_mask, number);
    for (std::size_t i = 0; i < std::size(k_ending_signals); ++i) {
      if (::sigaction(k_ending_signals[i], nullptr, &previous_[i]) != 0 ||
          previous_[i].sa_handler == SIG_IGN) {
        continue;
      }
      is_handled_[i] = ::sigaction(k_ending_signals[i], &removing, nullptr) == 0;
    }
  }

  int fd_ = -1;
  std::string path_;
  struct sigaction previous_[std::size(k_ending_signals)] {};
  bool is_handled_[std::size(k_ending_signals)] = {};
};

// The editors tried, in order, when neither VISUAL nor EDITOR names one that is found.
constexpr std::string_view k_fallback_editors[] = {
    "sensible-editor", "nano", "pico", "vim",  "nvim",      "vi",         "emacs",   "code",
    "atom",            "subl", "gedit", "gvim", "xdg-open", "gnome-open", "kde-open",
};

bool is_executable_file(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// The file that starts `program`: the name itself when it holds a slash, else the first
// executable file of that name in the directories of PATH (an empty entry is the current
// directory); none when there is no such file.
std::optional<std::string> find_program(const std::string& program) {
  if (program.empty()) return std::nullopt;
  if (program.find('/') != std::string::npos) {
    if (is_executable_file(program)) return program;
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    const std::string candidate =
        (dir.empty() ? std::string(".") : std::string(dir)) + "/" + program;
    if (is_executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    dirs.remove_prefix(colon + 1);
  }
}

// "sh edit.sh": the command as the user wrote it, words joined by spaces.
std::string command_text(const std::vector<std::string>& command) {
  std::string text;
  for (const std::string& word : command) text += (text.empty() ? "" : " ") + word;
  return text;
}

// While the editor runs, the terminal's interrupt and quit keys are the editor's: we ignore
// SIGINT and SIGQUIT, as system() does, so that Ctrl-C ends (or is handled by) the editor alone
// and we go on to report how it ended and remove its file. The handlers that remove the file
// come back once the editor has been waited for.
class EditorSignalsIgnored {
 public:
  EditorSignalsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &interrupt_);
    ::sigaction(SIGQUIT, &ignore, &quit_);
  }
  // Both are blocked here while they come back, so that neither is still ignored once the
  // other is handled again; one that came meanwhile is taken as they unblock.
  ~EditorSignalsIgnored() {
    sigset_t keys;
    sigemptyset(&keys);
    sigaddset(&keys, SIGINT);
    sigaddset(&keys, SIGQUIT);
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &keys, &previous);
    ::sigaction(SIGINT, &interrupt_, nullptr);
    ::sigaction(SIGQUIT, &quit_, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  EditorSignalsIgnored(const EditorSignalsIgnored&) = delete;
  EditorSignalsIgnored& operator=(const EditorSignalsIgnored&) = delete;

 private:
  struct sigaction interrupt_ {};
  struct sigaction quit_ {};
};

// Runs `editor` with `file` as its last argument, without a shell, and waits for it. The
// editor shares our terminal and starts with the signals that qel handles as qel found them at
// its start (utils/start_signals.h): a broken pipe, a file-size limit or Ctrl-C end it as they
// would any program, unless whoever started qel ignored them. It starts with no signal blocked,
// whatever qel's parent blocked: an editor that waits for programs of its own needs SIGCHLD.
CliResult<void> run_editor(const EditorCommand& editor, const std::string& file) {
  std::vector<char*> argv;
  for (const std::string& word : editor.words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(const_cast<char*>(file.c_str()));
  argv.push_back(nullptr);

  // Ignored before the editor starts, so that no interrupt falls between its start and our wait.
  const EditorSignalsIgnored ignored;
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int number : k_changed_signals) {
    if (!was_ignored_at_start(number)) sigaddset(&defaults, number);
  }
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, editor.program.c_str(), nullptr, &attributes,
                                    argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    return tl::unexpected(CliError::os_error(system_error_of(spawned)));
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return tl::unexpected(last_os_error());
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  const std::string how = WIFSIGNALED(status)
                              ? "signal: " + std::to_string(WTERMSIG(status))
                              : "exit status: " + std::to_string(WEXITSTATUS(status));
  return cli_fail("editor '" + command_text(editor.words) + "' exited with error: " + how);
}

}  // namespace

std::optional<EditorCommand> editor_command() {
  for (const char* variable : {"VISUAL", "EDITOR"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr) continue;
    // A value that does not split (an unclosed quote) names no program either.
    auto words = split_shell_words(value);
    if (!words || words->empty()) continue;
    if (auto program = find_program(words->front())) {
      return EditorCommand{std::move(*program), std::move(*words)};
    }
  }
  for (const std::string_view name : k_fallback_editors) {
    if (auto program = find_program(std::string(name))) {
      return EditorCommand{std::move(*program), {std::string(name)}};
    }
  }
  return std::nullopt;
}

CliResult<std::string> edit_in_editor(std::string_view text, TempFileNaming naming) {
  auto command = editor_command();
  if (!command) {
    return cli_fail("no editor found: set VISUAL or EDITOR to an editor on the search path");
  }
  TempFile file;
  if (auto created = file.create(naming); !created) return tl::unexpected(created.error());
  if (auto written = file.write_and_close(text); !written) {
    return tl::unexpected(written.error());
  }
  if (auto ran = run_editor(*command, file.path()); !ran) return tl::unexpected(ran.error());
  // Only a regular file is read: opened without waiting and checked after opening, so that an
  // editor that leaves a FIFO or a device in its place cannot hold the run.
  auto opened = ReadOnlyFile::open(file.path(), ReadOnlyFile::Wait::NonBlocking);
  if (!opened) return tl::unexpected(CliError::os_error(opened.error()));
  struct stat status {};
  if (::fstat(opened->fd(), &status) != 0) return tl::unexpected(last_os_error());
  if (!S_ISREG(status.st_mode)) return cli_fail("Not a regular file: " + display_path(file.path()));
  auto saved = bytes_or_error(read_within(*opened, k_edited_file_bound, file.path()));
  if (!saved) return tl::unexpected(std::move(saved.error()));
  if (!is_valid_utf8(*saved)) return cli_fail("stream did not contain valid UTF-8");
  return std::move(*saved);
}

}  // namespace qel::cli
