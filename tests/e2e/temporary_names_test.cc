// The guard of temporary names against a signal whose ending a handler has begun on one thread
// while another thread starts a naming step: the program of these rows (naming_driver.cc) runs
// under ptrace, every thread of it stopped at each system call, so the moment is met every time.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>

#include <filesystem>
#include <string>

#include "tests/e2e/traced_run.h"
#include "tests/support/node_listing.h"
#include "tests/support/scratch_dir.h"

namespace qel::test_support {
namespace {

namespace fs = std::filesystem;

// Holds the first thread at its mark and sends SIGTERM to the waiting thread; holds that thread
// once its handler has looked at the records (at its first sigaction since it took the signal,
// which puts the signal's default back), and lets the first thread go on into its second step;
// lets the handler go on once the first thread is waiting for the end (pause) or has made its
// second name and reached its second mark.
class EndingClaimedBeforeAStep : public TraceWatcher {
 public:
  bool on_syscall(Tracee& tracee, const SyscallStop& stop) override {
    if (!stop.is_entry) return false;
    if (stop.tid == tracee.pid()) {
      if (phase_ == Phase::starting && stop.number == SYS_getppid) {
        for (const pid_t thread : tracee.threads()) {
          if (!tracee.blocks(thread, SIGTERM) && tracee.signal(thread, SIGTERM)) {
            target_ = thread;
            phase_ = Phase::sent;
            return true;
          }
        }
        phase_ = Phase::done;
        return false;
      }
      if (phase_ == Phase::claimed &&
          (stop.number == SYS_pause || stop.number == SYS_getppid)) {
        is_step_waiting_ = stop.number == SYS_pause;
        phase_ = Phase::done;
        tracee.resume(target_);
      }
      return false;
    }
    if (stop.tid == target_ && phase_ == Phase::taken && stop.number == SYS_rt_sigaction) {
      phase_ = Phase::claimed;
      tracee.resume(tracee.pid());
      return true;
    }
    return false;
  }
  void on_signal(Tracee&, pid_t tid, int number) override {
    if (tid == target_ && number == SIGTERM && phase_ == Phase::sent) phase_ = Phase::taken;
  }

  bool is_met() const { return phase_ == Phase::done && target_ != 0; }
  // The second step waited for the end rather than make its name.
  bool is_step_waiting() const { return is_step_waiting_; }

 private:
  enum class Phase { starting, sent, taken, claimed, done };
  Phase phase_ = Phase::starting;
  pid_t target_ = 0;
  bool is_step_waiting_ = false;
};

// A handler that has claimed the ending and looked at the records while no step ran: a step
// that starts then waits for the end instead of making a name the handler would not remove. The
// process ends as by the signal, and neither name is left.
TEST(TemporaryNamesE2e, AStepAfterTheEndingIsClaimedWaitsForTheEnd) {
  ScratchDir scratch;
  const fs::path dir = scratch.path() / "names";
  fs::create_directories(dir);
  ChildSpec spec;
  spec.argv = {QEL_NAMING_DRIVER, dir.string()};
  spec.cwd = scratch.path();
  spec.limit = std::chrono::seconds(30);
  EndingClaimedBeforeAStep watcher;
  const TracedEnd end = run_traced(spec, scratch.path() / "err", watcher);
  if (!end.refused.empty()) GTEST_SKIP() << "ptrace is refused here: " << end.refused;
  ASSERT_FALSE(end.timed_out);
  EXPECT_TRUE(watcher.is_met());
  EXPECT_TRUE(watcher.is_step_waiting());
  EXPECT_EQ(end.status, 128 + SIGTERM);
  EXPECT_EQ(list_nodes(dir, [](const std::string& text) { return text; }), "");
}

}  // namespace
}  // namespace qel::test_support
