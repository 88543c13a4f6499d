// The editor's temporary file against a SIGTERM that another thread of qel takes while the file
// is being created: qel runs under ptrace, every thread traced, so that the moment is met every
// time rather than by chance.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sdk/rbac.pb.h"
#include "tests/e2e/create_fixture.h"

namespace qel::testing {
namespace {

namespace fs = std::filesystem;

// How a traced run of qel ended.
struct TracedEnd {
  std::string refused;  // why tracing could not be done; empty when it was
  int status = -1;      // the exit status, or 128 + the signal that ended qel
  bool signalled = false;  // another thread took the SIGTERM
};

// Runs `spec` under ptrace, every thread of it traced. When the thread that started qel stops
// just after a file has appeared in `watched` (it creates the temporary file there), another
// thread of qel is sent SIGTERM, and the creating thread is held until that thread has taken
// the signal and made its first system call since: the signal is handled while the file exists
// and before the creating thread goes on.
TracedEnd run_with_sigterm_while_the_file_is_made(const ChildSpec& spec, const fs::path& watched) {
  std::vector<std::string> words = spec.argv;
  std::vector<std::string> settings;
  for (const auto& [name, value] : spec.env) settings.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  for (auto& setting : settings) envp.push_back(setting.data());
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(125);
    const int null = ::open("/dev/null", O_RDWR);
    for (const int fd : {0, 1, 2}) ::dup2(null, fd);
    if (::chdir(spec.cwd.c_str()) != 0) ::_exit(126);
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
                       PTRACE_O_EXITKILL)) != 0) {
    end.refused = std::string("PTRACE_SETOPTIONS: ") + std::strerror(errno);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return end;
  }
  enum class Phase { watching, sent, taken, done } phase = Phase::watching;
  std::set<pid_t> threads;  // of qel, other than the first
  std::set<pid_t> started;  // threads past their first stop
  pid_t target = 0;
  ::ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
  // Bounded: past a minute qel is killed, as the harness kills any child.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool killed = false;
  while (true) {
    const pid_t tid = ::waitpid(-1, &status, __WALL | WNOHANG);
    if (tid == 0) {
      if (!killed && std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        killed = true;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      continue;
    }
    if (tid < 0) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (tid == pid) {
        end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      continue;
    }
    const int signal = WSTOPSIG(status);
    const int event = status >> 16;
    long inject = 0;
    if (event == PTRACE_EVENT_CLONE) {
      unsigned long thread = 0;
      ::ptrace(PTRACE_GETEVENTMSG, tid, nullptr, &thread);
      threads.insert(static_cast<pid_t>(thread));
    } else if (event != 0) {
      // The exec.
    } else if (signal == (SIGTRAP | 0x80)) {
      if (tid == pid && phase == Phase::watching && !fs::is_empty(watched)) {
        for (const pid_t thread : threads) {
          if (::syscall(SYS_tgkill, pid, thread, SIGTERM) == 0) {
            target = thread;
            break;
          }
        }
        if (target != 0) {
          phase = Phase::sent;
          continue;  // the creating thread stays stopped
        }
        phase = Phase::done;
      } else if (tid == target && phase == Phase::taken) {
        phase = Phase::done;
        end.signalled = true;
        ::ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
      }
    } else if (signal == SIGSTOP && tid != pid && started.count(tid) == 0) {
      // A new thread's first stop.
    } else {
      inject = signal;
      if (tid == target && signal == SIGTERM && phase == Phase::sent) phase = Phase::taken;
    }
    started.insert(tid);
    ::ptrace(PTRACE_SYSCALL, tid, nullptr, as_data(inject));
  }
  return end;
}

// Over gRPC, where `update role-rules --editor` has the channel's threads running when it
// creates the file.
class EditorGuardE2e : public CreateE2e {};

INSTANTIATE_TEST_SUITE_P(Grpc, EditorGuardE2e, ::testing::Values(Transport::grpc),
                         transport_name);

// A SIGTERM that a gRPC thread takes after the file is created and before its path is recorded
// still removes it: qel ends as by that signal with the temporary directory empty.
TEST_P(EditorGuardE2e, ASigtermOnAnotherThreadWhileTheFileIsMadeLeavesNoFile) {
  ASSERT_EQ(qel({"create", "role", "-r", "rule -c roles -p Read"}).status, 0);
  const std::string role = uuid_of(last_document<sdk::Role>().id());
  const fs::path tmp = sandbox.work() / "tmp";
  fs::create_directories(tmp);
  sandbox.set_env("TMPDIR", tmp.string());
  sandbox.set_env("VISUAL", "true");
  const std::size_t before = transaction_count();
  const TracedEnd end = run_with_sigterm_while_the_file_is_made(
      sandbox.spec(with_ledger({"update", "role-rules", role, "--editor"})), tmp);
  if (!end.refused.empty()) GTEST_SKIP() << "ptrace is refused here: " << end.refused;
  EXPECT_TRUE(end.signalled);
  EXPECT_EQ(end.status, 128 + SIGTERM);
  EXPECT_TRUE(fs::is_empty(tmp));
  EXPECT_EQ(transaction_count(), before);
}

}  // namespace
}  // namespace qel::testing
