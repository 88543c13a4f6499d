/*
 * Forks qel with PTRACE_TRACEME, stops it before execve and sets trace options, then waits on
 * every thread in one loop. The loop decodes each stop (system call, clone, exit, signal) and
 * hands it to the watcher. A thread is resumed at once unless the watcher holds it at a system
 * call. Tracee keeps the live thread set and the calls that fail_call made the kernel skip;
 * fail_call must come at a call's entry, and run_traced's finish_failed_call at that call's exit
 * sets its answer. A Watchdog thread kills qel through a pidfd once the limit passes.
 * SignalOnAnotherThread is a watcher that holds the thread at a moment while another thread takes
 * a signal.
 */
#include "tests/e2e/traced_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <map>
#include <thread>
#include <vector>

#include "tests/support/other_users.h"

namespace qel::test_support {

namespace fs = std::filesystem;

// PTRACE_SYSCALL runs the thread to its next system-call stop; a thread is held simply by not
// calling this.
void Tracee::resume(pid_t tid) const { ::ptrace(PTRACE_SYSCALL, tid, nullptr, nullptr); }

// Only x86-64 is handled. Any other target returns false, and can_fail_calls tells a test so
// beforehand.
bool Tracee::fail_call(pid_t tid, int error) {
#if defined(__x86_64__)
  // The call's number, kept apart from its registers at its entry, set to one that no call has:
  // the kernel skips it.
  if (::ptrace(PTRACE_POKEUSER, tid, offsetof(struct user, regs.orig_rax),
               reinterpret_cast<void*>(-1L)) != 0) {
    return false;
  }
  // Recorded so that this thread's next exit stop is known to be a skipped call.
  failing_[tid] = error;
  return true;
#else
  (void)tid;
  (void)error;
  return false;
#endif
}

bool Tracee::can_fail_calls() {
#if defined(__x86_64__)
  return true;
#else
  return false;
#endif
}

// Writes -error into rax, so the program sees the call fail with that errno: error 2 (ENOENT)
// becomes a return of -2. Without this it would see the kernel's answer to call number -1.
void Tracee::finish_failed_call(pid_t tid) {
  const auto found = failing_.find(tid);
  if (found == failing_.end()) return;
#if defined(__x86_64__)
  ::ptrace(PTRACE_POKEUSER, tid, offsetof(struct user, regs.rax),
           reinterpret_cast<void*>(-static_cast<long>(found->second)));
#endif
  // Kept so run_traced can report -error as the stop's value.
  last_failure_ = found->second;
  failing_.erase(found);
}

namespace {

// Kills qel once `limit` has passed, so that a run that never ends is a test failure, not a
// hang. It names qel by a pidfd: its process id may be another process's once it has been
// waited for.
class Watchdog {
 public:
  // If pidfd_open fails, pipe2 is never tried and no thread starts; refused_ is set and the
  // destructor closes only the descriptors that are not -1.
  Watchdog(pid_t pid, std::chrono::milliseconds limit)
      : pidfd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {
    if (pidfd_ < 0 || ::pipe2(done_, O_CLOEXEC) != 0) {
      refused_ = std::string("pidfd_open: ") + std::strerror(errno);
      return;
    }
    // Waits on the pipe's read end until the deadline. Any byte written there means the run ended
    // in time.
    thread_ = std::thread([this, limit] {
      pollfd done{done_[0], POLLIN, 0};
      const auto deadline = std::chrono::steady_clock::now() + limit;
      while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A deadline already passed is clamped to 0, so poll returns at once and the kill follows.
        const int ready = ::poll(&done, 1, static_cast<int>(std::max<long>(left.count(), 0)));
        if (ready > 0) return;
        if (ready == 0) break;
        // EINTR retries with the time left recomputed; any other poll error goes on to the kill.
        if (errno != EINTR) break;
      }
      // Atomic because the tracing thread reads it after the loop ends.
      fired_ = true;
      ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
    });
  }
  ~Watchdog() {
    if (thread_.joinable()) {
      // One byte is enough to wake poll, which then returns without killing.
      [[maybe_unused]] const ssize_t told = ::write(done_[1], "", 1);
      thread_.join();
    }
    for (const int fd : {pidfd_, done_[0], done_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Why it cannot watch; empty when it can.
  const std::string& refused() const { return refused_; }
  bool fired() const { return fired_; }

 private:
  int pidfd_ = -1;
  int done_[2] = {-1, -1};
  std::string refused_;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

}  // namespace

// Returns nothing when no NUL turns up within max_bytes or the memory stops being readable before
// one.
std::optional<std::string> Tracee::read_text(std::uint64_t address, std::size_t max_bytes) const {
  std::string text(max_bytes, '\0');
  // Page by page: a path may end just before a page that is not mapped.
  std::size_t got = 0;
  while (got < max_bytes) {
    // The bytes left before the next 4096-byte boundary: for an address of 0x1ff0 the first read
    // is 16 bytes. An unmapped next page then fails only its own read.
    const std::size_t page = 4096 - ((address + got) % 4096);
    const iovec here{text.data() + got, std::min(page, max_bytes - got)};
    const iovec there{reinterpret_cast<void*>(address + got), here.iov_len};
    const ssize_t n = ::process_vm_readv(pid_, &here, 1, &there, 1, 0);
    // A failed read keeps whatever came before it; without a NUL in that part the result is
    // nothing.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
    if (std::memchr(text.data(), '\0', got) != nullptr) break;
  }
  const auto end = std::find(text.begin(), text.begin() + static_cast<long>(got), '\0');
  if (end == text.begin() + static_cast<long>(got)) return std::nullopt;
  return std::string(text.begin(), end);
}

// Reads the thread's SigBlk mask in /proc; signal n is bit n-1, so SIGTERM (15) is bit 14. An
// unreadable file or a missing line counts as blocked, so such a thread is never chosen.
bool Tracee::blocks(pid_t tid, int number) const {
  // Its SigBlk line in /proc.
  std::ifstream status("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(tid) +
                       "/status");
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("SigBlk:")) continue;
    const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
    return (mask >> (number - 1) & 1) != 0;
  }
  return true;
}

// The moment's thread is held only when send hit some thread. If no thread could be signalled,
// send has set done and the thread goes on.
bool SignalOnAnotherThread::on_syscall(Tracee& tracee, const SyscallStop& stop) {
  if (phase_ == Phase::watching && is_moment_(tracee, stop)) {
    held_ = stop.tid;
    return send(tracee);
  }
  // The target's first system-call stop after taking the signal means its handler has run, so the
  // held thread is let go.
  if (stop.tid == target_ && phase_ == Phase::taken) finish(tracee);
  return false;
}

void SignalOnAnotherThread::on_signal(Tracee&, pid_t tid, int number) {
  // Only the first delivery of the chosen signal to the current target, while it is awaited, moves
  // the phase.
  if (tid == target_ && number == number_ && phase_ == Phase::sent) phase_ = Phase::taken;
}

// The target ended: before taking the signal, another thread is tried, and with none the held
// thread goes on. After taking it, the end counts as the handler being done.
void SignalOnAnotherThread::on_thread_end(Tracee& tracee, pid_t tid) {
  if (tid != target_) return;
  if (phase_ == Phase::sent && !send(tracee)) {
    phase_ = Phase::done;
    tracee.resume(held_);
  } else if (phase_ == Phase::taken) {
    finish(tracee);
  }
}

// By the time on_thread_end calls this, run_traced has already forgotten the ended thread, and
// target_ is skipped too, so a replacement is always a different thread.
bool SignalOnAnotherThread::send(Tracee& tracee) {
  // The first thread is not among threads(): it is tried last, unless it is the held one.
  std::vector<pid_t> candidates(tracee.threads().begin(), tracee.threads().end());
  candidates.push_back(tracee.pid());
  for (const pid_t thread : candidates) {
    if (thread == held_ || thread == target_ || tracee.blocks(thread, number_)) {
      continue;
    }
    if (tracee.signal(thread, number_)) {
      target_ = thread;
      phase_ = Phase::sent;
      return true;
    }
  }
  phase_ = Phase::done;
  return false;
}

void SignalOnAnotherThread::finish(Tracee& tracee) {
  phase_ = Phase::done;
  is_taken_elsewhere_ = true;
  tracee.resume(held_);
}

TracedEnd run_traced(const ChildSpec& spec, const fs::path& stderr_file, TraceWatcher& watcher) {
  std::vector<std::string> words = spec.argv;
  // Another user runs a copy within its reach: the build folder may sit in a private one.
  if (spec.user) {
    std::error_code error;
    words.at(0) = reachable_copy(spec.argv.at(0), error).string();
    if (words[0].empty()) return TracedEnd{"no copy of qel for another user: " + error.message()};
  }
  // The child's environment is only spec.env; nothing of the test process's environment is passed.
  std::vector<std::string> settings;
  for (const auto& [name, value] : spec.env) settings.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  for (auto& setting : settings) envp.push_back(setting.data());
  envp.push_back(nullptr);
  const std::string err_path = stderr_file.string();
  const std::string cwd = spec.cwd.string();

  // The child exits 125 when it cannot be traced, 126 when its setup fails and 127 when execve
  // fails. Each of these is an exit rather than the expected stop, so the parent reports the run
  // as refused.
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(125);
    const int null = ::open("/dev/null", O_RDWR);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (null < 0 || err < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(err, 2) < 0) {
      ::_exit(126);
    }
    // A zero core limit is why a SIGQUIT that ends qel leaves no core file. The signal mask is
    // emptied so qel starts with none blocked, whatever the test process blocks.
    const rlimit no_core{0, 0};
    sigset_t none;
    ::sigemptyset(&none);
    if (::setrlimit(RLIMIT_CORE, &no_core) != 0 || ::chdir(cwd.c_str()) != 0 ||
        ::sigprocmask(SIG_SETMASK, &none, nullptr) != 0 ||
        (spec.user && !become_user(*spec.user))) {
      ::_exit(126);
    }
    ::raise(SIGSTOP);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  TracedEnd end;
  int status = 0;
  // This waits for the SIGSTOP the child raises before execve. The options are set while it is
  // stopped, so the exec and every later thread are traced.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
    end.refused = "the child did not stop for tracing";
    return end;
  }
  const auto as_data = [](long value) { return reinterpret_cast<void*>(value); };
  // TRACESYSGOOD marks system-call stops as SIGTRAP|0x80, CLONE attaches each new thread, EXIT
  // stops a thread before it ends, and EXITKILL kills qel if the tracer itself dies.
  if (::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
               as_data(PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC |
                       PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL)) != 0) {
    end.refused = std::string("PTRACE_SETOPTIONS: ") + std::strerror(errno);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return end;
  }
  // Bounded as the harness bounds any child.
  const Watchdog watchdog(pid, spec.limit);
  // A run that cannot be bounded is not let go: qel is killed and reaped before returning.
  if (!watchdog.refused().empty()) {
    end.refused = watchdog.refused();
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return end;
  }
  Tracee tracee(pid);
  std::set<pid_t> started;        // threads past their first stop
  std::map<pid_t, long> calling;  // the system call each thread last entered
  ::ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
  // Each wait blocks until a thread stops or ends; every thread is resumed or held at once.
  while (true) {
    // __WALL is needed to wait on threads as well as the process.
    const pid_t tid = ::waitpid(-1, &status, __WALL);
    if (tid < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (tid == pid) {
        // An end by a signal is 128 plus its number: SIGTERM (15) gives 143.
        end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      tracee.forget(tid);
      continue;
    }
    const int signal = WSTOPSIG(status);
    // For a ptrace event stop, the event code sits above the stop signal in the status.
    const int event = status >> 16;
    long inject = 0;
    if (event == PTRACE_EVENT_CLONE) {
      unsigned long thread = 0;
      ::ptrace(PTRACE_GETEVENTMSG, tid, nullptr, &thread);
      // The new thread's first stop is a SIGSTOP, which the branch below swallows.
      tracee.add(static_cast<pid_t>(thread));
    } else if (event == PTRACE_EVENT_EXIT) {
      // The first thread's end is never passed to on_thread_end; it is found by the exit status
      // above.
      if (tid != pid) {
        tracee.forget(tid);
        watcher.on_thread_end(tracee, tid);
      }
    } else if (event != 0) {
      // The exec.
    } else if (signal == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info info{};
      if (::ptrace(PTRACE_GET_SYSCALL_INFO, tid, as_data(sizeof info), &info) <= 0) {
        // An older kernel: the run cannot say where it stopped; it is ended.
        end.refused = std::string("PTRACE_GET_SYSCALL_INFO: ") + std::strerror(errno);
        ::kill(pid, SIGKILL);
        // SIGKILL ends even stopped threads, so the loop goes on only to reap the first thread's
        // end.
        continue;
      }
      SyscallStop stop{tid, info.op == PTRACE_SYSCALL_INFO_ENTRY, -1, 0};
      if (stop.is_entry) {
        // An exit stop carries no call number, so each thread's entry number is remembered for its
        // exit.
        calling[tid] = static_cast<long>(info.entry.nr);
        std::copy(std::begin(info.entry.args), std::end(info.entry.args), stop.args.begin());
      } else {
        stop.value = info.exit.rval;
        // For a skipped call the reported value is the recorded error, not the kernel's rval.
        if (tracee.is_failing(tid)) {
          tracee.finish_failed_call(tid);
          stop.value = -tracee.last_failure();
        }
      }
      stop.number = calling[tid];
      started.insert(tid);
      // A held thread skips the resume below and stays stopped until the watcher resumes it.
      if (watcher.on_syscall(tracee, stop)) continue;
    } else if (signal == SIGSTOP && tid != pid && started.count(tid) == 0) {
      // A new thread's first stop.
    } else {
      // Any other stop is a signal for qel: the watcher hears of it first, and then it is
      // delivered on resume.
      inject = signal;
      watcher.on_signal(tracee, tid, signal);
    }
    started.insert(tid);
    ::ptrace(PTRACE_SYSCALL, tid, nullptr, as_data(inject));
  }
  // True only when the watchdog's kill, not qel itself, ended the run.
  end.timed_out = watchdog.fired();
  return end;
}

}  // namespace qel::test_support
