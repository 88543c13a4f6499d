#include "codecs/src/temporary_names.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace qel {
namespace {

// The ending signals whose numbers are fixed; the real-time ones follow, counted at run time
// (the C library keeps the first few for its own threads, which SIGRTMIN already leaves out).
constexpr int k_fixed_ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1,
                                          SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                                          SIGPWR,  SIGSTKFLT, SIGPOLL};

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int number : k_fixed_ending_signals) sigaddset(&set, number);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) sigaddset(&set, number);
  return set;
}

// Each recorded name is kept in a slot while it exists. A handler of the ending signals, on
// whichever thread takes one, removes every recorded name (unlinkat, which is async-signal-safe)
// and then ends the process as the signal would. A handler reads the slots only once it has
// claimed the ending, which it may only while no step runs; a step starts only while no ending
// is claimed. So no handler ever reads a slot while a name is being made and recorded, and no
// name is made once the handler has looked.
constexpr int k_name_slots = 8;
struct NameSlot {
  std::atomic<bool> recorded{false};
  int directory = AT_FDCWD;
  char name[PATH_MAX] = {};
};
NameSlot g_name_slots[k_name_slots];

// One word that the handlers and the steps change without a lock: whether a step runs, a signal
// that another thread took meanwhile (kept for the step to end the process with), and whether
// the ending is claimed.
constexpr unsigned k_in_step = 1;
constexpr unsigned k_kept_shift = 8;
constexpr unsigned k_kept_mask = 0xff;
constexpr unsigned k_ending = 1u << 16;
std::atomic<unsigned> g_state{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "read in a signal handler");

// Taken by the steps, never by a handler: one step at a time, and what only steps change.
std::mutex g_steps_mutex;
int g_recorded_names = 0;
bool g_is_guarding = false;
struct sigaction g_previous_actions[_NSIG];
bool g_is_handled[_NSIG] = {};

// Removes every recorded name and ends as `number` would, at its default, at once.
[[noreturn]] void remove_names_and_end(int number) {
  for (NameSlot& slot : g_name_slots) {
    if (slot.recorded.load(std::memory_order_acquire)) ::unlinkat(slot.directory, slot.name, 0);
  }
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  ::sigaction(number, &by_default, nullptr);
  sigset_t taken;
  sigemptyset(&taken);
  sigaddset(&taken, number);
  ::pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
  ::raise(number);
  // Not reached: every ending signal's default ends the process.
  ::_exit(128 + number);
}

extern "C" void remove_temporary_names_and_end(int number) {
  unsigned state = g_state.load(std::memory_order_acquire);
  while (true) {
    if ((state & k_ending) != 0) return;  // another thread ends the process
    if ((state & k_in_step) != 0) {
      if ((state >> k_kept_shift & k_kept_mask) != 0) return;  // the step has one already
      if (g_state.compare_exchange_weak(state,
                                        state | static_cast<unsigned>(number) << k_kept_shift,
                                        std::memory_order_acq_rel, std::memory_order_acquire)) {
        return;
      }
      continue;
    }
    if (g_state.compare_exchange_weak(state, state | k_ending, std::memory_order_acq_rel,
                                      std::memory_order_acquire)) {
      remove_names_and_end(number);
    }
  }
}

// Installs the removing handler for each ending signal at its default.
void guard() {
  if (g_is_guarding) return;
  g_is_guarding = true;
  struct sigaction removing {};
  removing.sa_handler = remove_temporary_names_and_end;
  removing.sa_mask = ending_signals();
  const auto handle = [&](int number) {
    struct sigaction& previous = g_previous_actions[number];
    if (::sigaction(number, nullptr, &previous) != 0) return;
    // Ignored, or handled by something else: left to it.
    if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) return;
    g_is_handled[number] = ::sigaction(number, &removing, nullptr) == 0;
  };
  for (const int number : k_fixed_ending_signals) handle(number);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) handle(number);
}

// Puts back the actions that the guard replaced.
void unguard() {
  if (!g_is_guarding) return;
  for (int number = 1; number < _NSIG; ++number) {
    if (g_is_handled[number]) ::sigaction(number, &g_previous_actions[number], nullptr);
    g_is_handled[number] = false;
  }
  g_is_guarding = false;
}

// A signal has begun to end the process on another thread: this one waits for the end.
[[noreturn]] void wait_for_the_end() {
  while (true) ::pause();
}

}  // namespace

NamingStep::NamingStep() {
  g_steps_mutex.lock();
  const sigset_t ending = ending_signals();
  ::pthread_sigmask(SIG_BLOCK, &ending, &previous_mask_);
  unsigned state = g_state.load(std::memory_order_acquire);
  while (true) {
    if ((state & k_ending) != 0) wait_for_the_end();
    if (g_state.compare_exchange_weak(state, state | k_in_step, std::memory_order_acq_rel,
                                      std::memory_order_acquire)) {
      break;
    }
  }
  // Before the first name exists: a signal that another thread takes from here on is kept.
  guard();
}

NamingStep::~NamingStep() {
  if (g_recorded_names == 0) unguard();
  unsigned state = g_state.load(std::memory_order_acquire);
  unsigned kept = 0;
  while (true) {
    kept = state >> k_kept_shift & k_kept_mask;
    // With a signal kept, the step claims the ending for it.
    const unsigned next = kept != 0 ? k_ending : 0;
    if (g_state.compare_exchange_weak(state, next, std::memory_order_acq_rel,
                                      std::memory_order_acquire)) {
      break;
    }
  }
  if (kept != 0) remove_names_and_end(static_cast<int>(kept));
  ::pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
  g_steps_mutex.unlock();
}

int NamingStep::record(int directory, std::string_view name) {
  for (int i = 0; i < k_name_slots; ++i) {
    NameSlot& slot = g_name_slots[i];
    if (slot.recorded.load(std::memory_order_relaxed)) continue;
    if (name.size() >= sizeof slot.name) return -1;
    slot.directory = directory;
    name.copy(slot.name, name.size());
    slot.name[name.size()] = '\0';
    slot.recorded.store(true, std::memory_order_release);
    ++g_recorded_names;
    return i;
  }
  return -1;
}

void NamingStep::unrecord(int slot) {
  g_name_slots[slot].recorded.store(false, std::memory_order_release);
  --g_recorded_names;
}

}  // namespace qel
