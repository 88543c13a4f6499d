// The editor's temporary file against signals that reach qel at the worst moments: qel runs
// under ptrace, every thread traced and stopped at each of its system calls, so that a moment is
// met every time rather than by chance.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>

#include <filesystem>
#include <string>

#include "sdk/rbac.pb.h"
#include "tests/e2e/create_fixture.h"
#include "tests/e2e/traced_run.h"

namespace qel::test_support {
namespace {

namespace fs = std::filesystem;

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
  // Held the moment the file has appeared, at the first thread's next system call: the
  // signal is handled while the file exists and before the creating thread goes on.
  SignalOnAnotherThread watcher(SIGTERM, [tmp](Tracee& tracee, const SyscallStop& stop) {
    return stop.tid == tracee.pid() && !fs::is_empty(tmp);
  });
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
