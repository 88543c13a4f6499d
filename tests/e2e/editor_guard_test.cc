// The editor's temporary file against signals that reach qel at the worst moments: qel runs
// under ptrace, every thread traced and stopped at each of its system calls, so that a moment is
// met every time rather than by chance.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sdk/rbac.pb.h"
#include "tests/e2e/create_fixture.h"

namespace qel::test_support {
namespace {

namespace fs = std::filesystem;

// Where a thread of qel stopped: at the entry or at the exit of a system call.
struct SyscallStop {
  pid_t tid = 0;
  bool is_entry = false;
  long number = -1;  // the call's number, at its entry and at its exit
  long value = 0;    // what it returned, at its exit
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
  // Lets a thread that a watcher held at a system call go on.
  void resume(pid_t tid) const { ::ptrace(PTRACE_SYSCALL, tid, nullptr, nullptr); }

  void add(pid_t tid) { threads_.insert(tid); }
  void forget(pid_t tid) { threads_.erase(tid); }

 private:
  pid_t pid_;
  std::set<pid_t> threads_;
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

// How a traced run ended.
struct TracedEnd {
  std::string refused;     // why tracing could not be done; empty when it was
  int status = -1;         // the exit status, or 128 + the signal that ended qel
  bool timed_out = false;  // qel was killed at the bound
};

// Kills qel once `limit` has passed, so that a run that never ends is a test failure, not a
// hang. It names qel by a pidfd: its process id may be another process's once it has been
// waited for.
class Watchdog {
 public:
  Watchdog(pid_t pid, std::chrono::milliseconds limit)
      : pidfd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {
    if (pidfd_ < 0 || ::pipe2(done_, O_CLOEXEC) != 0) {
      refused_ = std::string("pidfd_open: ") + std::strerror(errno);
      return;
    }
    thread_ = std::thread([this, limit] {
      pollfd done{done_[0], POLLIN, 0};
      const auto deadline = std::chrono::steady_clock::now() + limit;
      while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const int ready = ::poll(&done, 1, static_cast<int>(std::max<long>(left.count(), 0)));
        if (ready > 0) return;
        if (ready == 0) break;
        if (errno != EINTR) break;
      }
      fired_ = true;
      ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
    });
  }
  ~Watchdog() {
    if (thread_.joinable()) {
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

// Runs `spec` under ptrace, every thread of it traced and stopped at each system call, telling
// `watcher` of each stop; standard input and output are the null device, standard error goes to
// `stderr_file`. A SIGQUIT that ends qel leaves no core file.
TracedEnd run_traced(const ChildSpec& spec, const fs::path& stderr_file, TraceWatcher& watcher) {
  std::vector<std::string> words = spec.argv;
  std::vector<std::string> settings;
  for (const auto& [name, value] : spec.env) settings.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  for (auto& setting : settings) envp.push_back(setting.data());
  envp.push_back(nullptr);
  const std::string err_path = stderr_file.string();
  const std::string cwd = spec.cwd.string();

  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(125);
    const int null = ::open("/dev/null", O_RDWR);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (null < 0 || err < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(err, 2) < 0) {
      ::_exit(126);
    }
    const rlimit no_core{0, 0};
    sigset_t none;
    ::sigemptyset(&none);
    if (::setrlimit(RLIMIT_CORE, &no_core) != 0 || ::chdir(cwd.c_str()) != 0 ||
        ::sigprocmask(SIG_SETMASK, &none, nullptr) != 0) {
      ::_exit(126);
    }
    ::raise(SIGSTOP);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  TracedEnd end;
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
    end.refused = "the child did not stop for tracing";
    return end;
  }
  const auto as_data = [](long value) { return reinterpret_cast<void*>(value); };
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
    const pid_t tid = ::waitpid(-1, &status, __WALL);
    if (tid < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (tid == pid) {
        end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      tracee.forget(tid);
      continue;
    }
    const int signal = WSTOPSIG(status);
    const int event = status >> 16;
    long inject = 0;
    if (event == PTRACE_EVENT_CLONE) {
      unsigned long thread = 0;
      ::ptrace(PTRACE_GETEVENTMSG, tid, nullptr, &thread);
      tracee.add(static_cast<pid_t>(thread));
    } else if (event == PTRACE_EVENT_EXIT) {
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
        continue;
      }
      SyscallStop stop{tid, info.op == PTRACE_SYSCALL_INFO_ENTRY, -1, 0};
      if (stop.is_entry) {
        calling[tid] = static_cast<long>(info.entry.nr);
      } else {
        stop.value = info.exit.rval;
      }
      stop.number = calling[tid];
      started.insert(tid);
      if (watcher.on_syscall(tracee, stop)) continue;
    } else if (signal == SIGSTOP && tid != pid && started.count(tid) == 0) {
      // A new thread's first stop.
    } else {
      inject = signal;
      watcher.on_signal(tracee, tid, signal);
    }
    started.insert(tid);
    ::ptrace(PTRACE_SYSCALL, tid, nullptr, as_data(inject));
  }
  end.timed_out = watchdog.fired();
  return end;
}

// Sends SIGTERM to another thread of qel the moment a file has appeared in `watched` (the first
// thread creates the temporary file there), and holds the first thread until that thread has
// taken the signal and made its first system call since: the signal is handled while the file
// exists and before the creating thread goes on. A thread that ends before it takes the signal
// is replaced by another.
class SigtermOnAnotherThread : public TraceWatcher {
 public:
  explicit SigtermOnAnotherThread(fs::path watched) : watched_(std::move(watched)) {}

  bool on_syscall(Tracee& tracee, const SyscallStop& stop) override {
    if (stop.tid == tracee.pid() && phase_ == Phase::watching && !fs::is_empty(watched_)) {
      return send(tracee);
    }
    if (stop.tid == target_ && phase_ == Phase::taken) finish(tracee);
    return false;
  }
  void on_signal(Tracee&, pid_t tid, int number) override {
    if (tid == target_ && number == SIGTERM && phase_ == Phase::sent) phase_ = Phase::taken;
  }
  void on_thread_end(Tracee& tracee, pid_t tid) override {
    if (tid != target_) return;
    if (phase_ == Phase::sent && !send(tracee)) {
      phase_ = Phase::done;
      tracee.resume(tracee.pid());
    } else if (phase_ == Phase::taken) {
      finish(tracee);
    }
  }

  // Whether another thread took the signal while the first was held.
  bool is_taken_elsewhere() const { return is_taken_elsewhere_; }

 private:
  // Signals the first live thread that accepts it; whether one did (the first thread is then
  // held).
  bool send(Tracee& tracee) {
    for (const pid_t thread : tracee.threads()) {
      if (tracee.signal(thread, SIGTERM)) {
        target_ = thread;
        phase_ = Phase::sent;
        return true;
      }
    }
    phase_ = Phase::done;
    return false;
  }
  void finish(Tracee& tracee) {
    phase_ = Phase::done;
    is_taken_elsewhere_ = true;
    tracee.resume(tracee.pid());
  }

  enum class Phase { watching, sent, taken, done };
  fs::path watched_;
  Phase phase_ = Phase::watching;
  pid_t target_ = 0;
  bool is_taken_elsewhere_ = false;
};

// Sends `number` to qel's first thread at the exit of its `moment`-th system call since a file
// appeared in `watched` (0: the call after which it was first seen there), and notes whether the
// file was still there then and whether qel had already waited for its editor.
class SignalAtMoment : public TraceWatcher {
 public:
  SignalAtMoment(fs::path watched, int moment, int number)
      : watched_(std::move(watched)), moment_(moment), number_(number) {}

  bool on_syscall(Tracee& tracee, const SyscallStop& stop) override {
    if (stop.tid != tracee.pid() || stop.is_entry || is_sent_) return false;
    if (seen_ < 0) {
      if (fs::is_empty(watched_)) return false;
      seen_ = 0;
    } else {
      ++seen_;
    }
    // qel starts no program but the editor: a wait that returns a process has reaped it.
    const bool reaps = stop.number == SYS_wait4 && stop.value > 0;
    if (seen_ == moment_) {
      is_file_there_ = !fs::is_empty(watched_);
      is_after_reap_ = is_reaped_;
      is_sent_ = tracee.signal(tracee.pid(), number_);
    }
    is_reaped_ = is_reaped_ || reaps;
    return false;
  }

  bool is_sent() const { return is_sent_; }
  bool is_file_there() const { return is_file_there_; }
  // The editor had been waited for before the moment (not at it).
  bool is_after_reap() const { return is_after_reap_; }

 private:
  fs::path watched_;
  int moment_;
  int number_;
  int seen_ = -1;
  bool is_reaped_ = false;
  bool is_sent_ = false;
  bool is_file_there_ = false;
  bool is_after_reap_ = false;
};

class EditorGuardE2e : public CreateE2e {
 protected:
  // The temporary directory of the runs, emptied.
  fs::path empty_tmp() const {
    const fs::path tmp = sandbox.work() / "tmp";
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    return tmp;
  }
};

// Over gRPC, where the channel's threads are running when the file is created.
INSTANTIATE_TEST_SUITE_P(Grpc, EditorGuardE2e, ::testing::Values(Transport::grpc),
                         transport_name);

// A SIGTERM that a gRPC thread takes after the file is created and before its path is recorded
// still removes it: qel ends as by that signal with the temporary directory empty.
TEST_P(EditorGuardE2e, ASigtermOnAnotherThreadWhileTheFileIsMadeLeavesNoFile) {
  ASSERT_EQ(qel({"create", "role", "-r", "rule -c roles -p Read"}).status, 0);
  const std::string role = uuid_of(last_document<sdk::Role>().id());
  const fs::path tmp = empty_tmp();
  sandbox.set_env("TMPDIR", tmp.string());
  sandbox.set_env("VISUAL", "true");
  const std::size_t before = transaction_count();
  SigtermOnAnotherThread watcher(tmp);
  const TracedEnd end =
      run_traced(sandbox.spec(with_ledger({"update", "role-rules", role, "--editor"})),
                 sandbox.work() / "err", watcher);
  if (!end.refused.empty()) GTEST_SKIP() << "ptrace is refused here: " << end.refused;
  EXPECT_FALSE(end.timed_out) << "qel was killed at the run's time limit";
  EXPECT_TRUE(watcher.is_taken_elsewhere());
  EXPECT_EQ(end.status, 128 + SIGTERM);
  EXPECT_TRUE(fs::is_empty(tmp));
  EXPECT_EQ(transaction_count(), before);
}

// The terminal's interrupt and quit keys while the file exists and no editor runs take the
// road of a hangup: the file is removed and qel ends as by the signal. Each moment from the
// file's creation to its removal is met in a run of its own: the signal reaches qel after each
// system call of that stretch. One that comes while the editor runs (from just before its start
// until qel has waited for it) is ignored, as system() ignores it: qel then goes on with what the
// editor left. Right after the file's creation and once the editor has been waited for, the
// signal always ends qel.
TEST_P(EditorGuardE2e, AnInterruptOrQuitAtAnyMomentOfTheEditLeavesNoFile) {
  sandbox.set_env("VISUAL", "true");
  const fs::path err = sandbox.work() / "err";
  // Far more system calls than the stretch makes; past it the file was never removed.
  constexpr int k_moments_bound = 500;
  const std::size_t before = transaction_count();
  for (const int number : {SIGINT, SIGQUIT}) {
    bool is_ever_ignored = false;
    for (int moment = 0;; ++moment) {
      SCOPED_TRACE("signal " + std::to_string(number) + " after system call " +
                   std::to_string(moment));
      ASSERT_LT(moment, k_moments_bound) << "the temporary file was never removed";
      const fs::path tmp = empty_tmp();
      sandbox.set_env("TMPDIR", tmp.string());
      SignalAtMoment watcher(tmp, moment, number);
      const TracedEnd end =
          run_traced(sandbox.spec(with_ledger({"create", "role", "--editor"})), err, watcher);
      if (!end.refused.empty()) GTEST_SKIP() << "ptrace is refused here: " << end.refused;
      ASSERT_FALSE(end.timed_out) << "qel was killed at the run's time limit";
      ASSERT_TRUE(watcher.is_sent()) << "qel ended before the moment, status " << end.status;
      EXPECT_TRUE(fs::is_empty(tmp));
      if (end.status != 128 + number) {
        EXPECT_FALSE(moment == 0 || watcher.is_after_reap()) << "status " << end.status;
        EXPECT_EQ(end.status, 1);
        EXPECT_EQ(read_file(err).value_or(""),
                  "Validation error: Collection name cannot be empty\n\n"
                  "[E]dit again or [A]bort? \nerror: Aborted by user\n");
        is_ever_ignored = true;
      }
      if (!watcher.is_file_there()) break;
    }
    EXPECT_TRUE(is_ever_ignored);
  }
  EXPECT_EQ(transaction_count(), before);
}

}  // namespace
}  // namespace qel::test_support
