#pragma once

// Runs of the built `qel` under ptrace, every thread of it traced and stopped at each of its
// system calls, so that a test meets a chosen moment every time rather than by chance: a signal
// sent there, a node planted there, or a call made to fail there as a file system would.

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "tests/e2e/qel_run.h"

namespace qel::test_support {

// Where a thread of qel stopped: at the entry or at the exit of a system call.
struct SyscallStop {
  pid_t tid = 0;
  bool is_entry = false;
  long number = -1;  // the call's number, at its entry and at its exit
  long value = 0;    // what it returned, at its exit
  std::array<std::uint64_t, 6> args{};  // the call's arguments, at its entry
};

// The traced threads of one run, for a watcher to signal and to hold.
class Tracee {
 public:
  explicit Tracee(pid_t pid) : pid_(pid) {}

  // qel's first thread, whose id is the process's.
  pid_t pid() const { return pid_; }
  // Its other threads that have not begun to end.
  const std::set<pid_t>& threads() const { return threads_; }
  // Sends `number` to thread `tid` of qel; whether it was sent.
  bool signal(pid_t tid, int number) const {
    return ::syscall(SYS_tgkill, pid_, tid, number) == 0;
  }
  // Whether thread `tid` of qel blocks signal `number` (a sanitizer's own thread blocks them
  // all); true when that cannot be read.
  bool blocks(pid_t tid, int number) const;
  // Lets a thread that a watcher held at a system call go on.
  void resume(pid_t tid) const;
  // The text that ends with a NUL at `address` of qel's memory, at most `max_bytes` bytes of it
  // (a path a system call was given); nothing when it cannot be read.
  std::optional<std::string> read_text(std::uint64_t address, std::size_t max_bytes) const;
  // At the entry of a system call of thread `tid`: the call is not made, and returns -`error`
  // at its exit, as when the system refuses it; false where this cannot be done here (only
  // x86-64 is known).
  bool fail_call(pid_t tid, int error);
  // Whether fail_call can be done here.
  static bool can_fail_calls();
  // At the exit of a call that fail_call skipped: its answer set. Called by run_traced.
  void finish_failed_call(pid_t tid);
  bool is_failing(pid_t tid) const { return failing_.count(tid) != 0; }
  int last_failure() const { return last_failure_; }

  void add(pid_t tid) { threads_.insert(tid); }
  void forget(pid_t tid) { threads_.erase(tid); }

 private:
  pid_t pid_;
  std::set<pid_t> threads_;
  std::map<pid_t, int> failing_;  // the threads in a call that fail_call skipped, and its error
  int last_failure_ = 0;
};

// What a test does at the events of a traced run.
class TraceWatcher {
 public:
  virtual ~TraceWatcher() = default;
  // A thread stopped at a system call; true holds it there until the watcher resumes it.
  virtual bool on_syscall(Tracee&, const SyscallStop&) { return false; }
  // A thread is about to take signal `number`.
  virtual void on_signal(Tracee&, pid_t /*tid*/, int /*number*/) {}
  // A thread other than the first has begun to end: a signal sent to it now is never acted on.
  virtual void on_thread_end(Tracee&, pid_t /*tid*/) {}
};

// Holds the thread of qel that meets a chosen moment (`is_moment`, asked at each system-call
// stop), and sends `number` to another live thread of qel, one that does not block it; lets the
// held thread go on once that thread has taken the signal and made its next system call (its
// handler has run) or has ended. So the signal is met on another thread while the held one is
// at that moment. A thread that ends before it takes the signal is replaced by another.
class SignalOnAnotherThread : public TraceWatcher {
 public:
  SignalOnAnotherThread(int number, std::function<bool(Tracee&, const SyscallStop&)> is_moment)
      : number_(number), is_moment_(std::move(is_moment)) {}

  bool on_syscall(Tracee& tracee, const SyscallStop& stop) override;
  void on_signal(Tracee&, pid_t tid, int number) override;
  void on_thread_end(Tracee& tracee, pid_t tid) override;

  // Whether another thread took the signal while the moment's thread was held.
  bool is_taken_elsewhere() const { return is_taken_elsewhere_; }

 private:
  // Signals the first live thread but the held one that does not block the signal; whether one
  // took it (else the held thread goes on).
  bool send(Tracee& tracee);
  void finish(Tracee& tracee);

  enum class Phase { watching, sent, taken, done };
  int number_;
  std::function<bool(Tracee&, const SyscallStop&)> is_moment_;
  Phase phase_ = Phase::watching;
  pid_t held_ = 0;
  pid_t target_ = 0;
  bool is_taken_elsewhere_ = false;
};

// How a traced run ended.
struct TracedEnd {
  std::string refused;     // why tracing could not be done; empty when it was
  int status = -1;         // the exit status, or 128 + the signal that ended qel
  bool timed_out = false;  // qel was killed at the bound
};

// Runs `spec` under ptrace, every thread of it traced and stopped at each system call, telling
// `watcher` of each stop; standard input and output are the null device, standard error goes to
// `stderr_file`. A SIGQUIT that ends qel leaves no core file. With `spec.user`, qel runs as that
// user, a copy within its reach, as run_child runs it. It is killed past `spec.limit`.
TracedEnd run_traced(const ChildSpec& spec, const std::filesystem::path& stderr_file,
                     TraceWatcher& watcher);

}  // namespace qel::test_support
