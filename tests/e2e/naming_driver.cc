// A program for the rows of the guard of temporary names (codecs/src/temporary_names.h), run
// under ptrace: in the folder it is given, it makes and records the file "a" in one naming step,
// starts a thread that waits for signals with none blocked, waits until that thread runs, and
// calls getppid (the mark where the row sends that thread a signal); then it makes and records
// "b" in a second step, calls getppid again and waits. Status 2 for a wrong call, 3 when a step
// fails.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "codecs/src/temporary_names.h"

namespace {

bool make_and_record(const char* name) {
  qel::NamingStep step;
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return step.record(AT_FDCWD, name) >= 0;
}

// Set by the waiting thread once it runs with its own signal mask (a new thread starts with
// every signal blocked until it does).
std::atomic<bool> g_is_waiting{false};

[[noreturn]] void wait_for_signals() {
  g_is_waiting = true;
  while (true) ::sleep(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || ::chdir(argv[1]) != 0) return 2;
  if (!make_and_record("a")) return 3;
  std::thread waiting(wait_for_signals);
  waiting.detach();
  while (!g_is_waiting) ::usleep(1000);
  ::getppid();
  if (!make_and_record("b")) return 3;
  ::getppid();
  wait_for_signals();
}
