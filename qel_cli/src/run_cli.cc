#include "qel_cli/src/run_cli.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/context/context.h"
#include "qel_cli/src/context/logging.h"
#include "qel_cli/src/opts.h"
#include "qel_cli/src/output.h"
#include "qel_cli/src/process_exit.h"
#include "qel_cli/src/utils/start_signals.h"

namespace qel::cli {
namespace {

// Memory that cannot be had ends the run like any failure, with one "error: " line and status 1,
// wherever the allocation was (a worker thread, a destructor); nothing is allocated on the way.
[[noreturn]] void end_out_of_memory() {
  static constexpr char k_line[] = "error: out of memory\n";
  (void)!::write(STDERR_FILENO, k_line, sizeof k_line - 1);
  ::_exit(1);
}

// Logging stays off until the options turn it on; a failed allocation ends the run as above.
void prepare_run() {
  turn_logging_off();
  std::set_new_handler(end_out_of_memory);
}

[[noreturn]] void end_parse(const ParseExit& exit) {
  if (!exit.out.empty()) {
    if (auto written = write_stdout(exit.out); !written)
      end_with_error(written.error().to_string());
  }
  write_stderr(exit.err);
  end_process(exit.status);
}

// Runs one parsed command line: builds the run's context and hands the command to its family.
// Prints nothing itself and never ends the process. The TLS library installs its defaults (and
// reads its configuration) by itself the first time a command uses it, from whichever thread:
// a run that never speaks TLS or signs with it does not pay for them.
CliResult<void> run_cli(Opts opts) {
  auto made = Context::new_from_options(opts);
  if (!made) return tl::unexpected(std::move(made.error()));
  // Leaked on purpose: the context outlives the command and is never destroyed. The process ends
  // with _exit, and shutting its ledger client's channel down first (sleeps and thread joins)
  // would only delay that end without changing anything the user sees. A run calls this once.
  Context* context = new Context(std::move(*made));
  return run(std::move(opts.cmd), *context);
}

}  // namespace

// It runs before the sanitizers' runtimes may have set up their interceptors of these calls,
// so it asks the kernel directly.
void prepare_process_start(int, char**, char**) {
  take_signals_at_start();
  for (int fd = 0; fd <= 2; ++fd) {
    if (::syscall(SYS_fcntl, fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower descriptors were reopened in the turns before, so the lowest free one is `fd`
    // itself, unless opening a lower one failed: then it is moved to `fd`.
    const long null = ::syscall(SYS_openat, AT_FDCWD, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::syscall(SYS_dup3, null, fd, 0);
      ::syscall(SYS_close, null);
    }
  }
}

void main_task(int argc, char** argv) {
  prepare_run();
  try {
    std::vector<std::string> args(argv, argv + argc);
    auto parsed = parse_opts(args);
    if (auto* exit = std::get_if<ParseExit>(&parsed)) end_parse(*exit);
    auto result = run_cli(std::move(std::get<Opts>(parsed)));
    if (!result) {
      if (result.error().is_reported()) end_process(1);
      end_with_error(error_to_message(result.error()));
    }
  } catch (const std::bad_alloc&) {
    end_out_of_memory();  // thrown by a library itself, not by a failing operator new
  } catch (const std::exception& failure) {
    // Libraries report failures as values; an exception here is a fault of the program.
    write_stderr(std::string("qel: internal failure: ") + failure.what() + "\n");
    end_process(101);
  }
  end_process(0);
}

}  // namespace qel::cli
