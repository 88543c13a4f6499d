#include "qel_cli/src/utils/start_signals.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace qel::cli {
namespace {

// The kernel's form of sigaction on x86-64 and aarch64 (other architectures order the fields
// differently or have no restorer); ignoring a signal, or setting its default, needs no handler,
// flags or restorer.
#if !defined(__linux__) || !(defined(__x86_64__) || defined(__aarch64__))
#error "the kernel's sigaction layout is known here for Linux on x86-64 and aarch64 only"
#endif
struct KernelSigaction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  std::uint64_t mask;
};

// Bit `number` is set when the signal was ignored at start. Written once, before any thread.
constinit std::uint64_t g_ignored_at_start = 0;

}  // namespace

void take_signals_at_start() {
  const KernelSigaction ignore{SIG_IGN, 0, nullptr, 0};
  for (const int number : k_changed_signals) {
    KernelSigaction found{};
    const bool ours = number == SIGPIPE || number == SIGXFSZ;
    ::syscall(SYS_rt_sigaction, number, ours ? &ignore : nullptr, &found, sizeof found.mask);
    if (found.handler == SIG_IGN) g_ignored_at_start |= std::uint64_t{1} << number;
  }
  // Nothing else of qel starts a process; at its default SIGCHLD is discarded, as when ignored,
  // but an ended child stays to be waited for.
  const KernelSigaction by_default{SIG_DFL, 0, nullptr, 0};
  ::syscall(SYS_rt_sigaction, SIGCHLD, &by_default, nullptr, sizeof by_default.mask);
}

bool was_ignored_at_start(int number) {
  return number > 0 && number < 64 && (g_ignored_at_start >> number & 1) != 0;
}

}  // namespace qel::cli
