#include "qel_cli/src/utils/editor.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "codecs/src/os_error_text.h"
#include "codecs/src/read_file.h"
#include "codecs/src/temporary_names.h"
#include "codecs/src/utf8.h"
#include "qel_cli/src/utils/bounded_read.h"
#include "qel_cli/src/utils/secure_read_file.h"
#include "qel_cli/src/utils/start_signals.h"
#include "sdk/src/text/shell_words.h"

extern char** environ;

namespace qel::cli {
namespace {

CliError last_os_error() { return CliError::os_error(last_system_error()); }

// The temporary file of one edit, removed when the edit ends, whatever its outcome, and also
// when a signal that ends the run comes meanwhile, whichever thread takes it: its path is
// recorded with the guard of every temporary name (codecs/src/temporary_names.h), made and
// recorded in one step and removed and unrecorded in another.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (slot_ >= 0) {
      NamingStep step;
      ::unlink(path_.c_str());
      step.unrecord(slot_);
    }
  }

  // Creates the file exclusively with mode 0600 (mkstemps), named as `naming` says.
  CliResult<void> create(TempFileNaming naming) {
    std::error_code ignored;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ignored);
    if (dir.empty()) dir = "/tmp";
    std::string name = (dir / std::string(naming.prefix)).string() + "XXXXXX";
    name += naming.suffix;
    NamingStep step;
    fd_ = ::mkstemps(name.data(), static_cast<int>(naming.suffix.size()));
    if (fd_ < 0) return tl::unexpected(last_os_error());
    slot_ = step.record(AT_FDCWD, name);
    if (slot_ < 0) {
      ::unlink(name.c_str());
      ::close(std::exchange(fd_, -1));
      return tl::unexpected(CliError::os_error(system_error_of(EMFILE)));
    }
    path_ = std::move(name);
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
  int fd_ = -1;
  std::string path_;
  int slot_ = -1;  // where its path is recorded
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
