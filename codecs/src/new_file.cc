#include "codecs/src/new_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iterator>
#include <mutex>
#include <random>
#include <utility>

#include "codecs/src/os_error_text.h"

namespace qel {
namespace {

// Eight random hex digits for the name of a new file.
std::string random_suffix() {
  static constexpr char k_name_digits[] = "0123456789abcdef";
  std::random_device random;
  std::string out;
  for (int i = 0; i < 8; ++i) out += k_name_digits[random() % 16];
  return out;
}

// The longest file name that the open `directory` takes.
std::size_t name_limit(int directory) {
  const long limit = ::fpathconf(directory, _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// A hidden name beside `base` for the new file: ".{base}.{8 hex digits}.tmp", the base cut short
// where the whole would pass the system's name limit.
std::string temporary_name(const std::string& base, std::size_t limit) {
  const std::string suffix = "." + random_suffix() + ".tmp";
  const std::size_t room = limit > suffix.size() + 1 ? limit - suffix.size() - 1 : 0;
  return "." + base.substr(0, room) + suffix;
}

// The hidden names of new files, removed by a signal that ends the run while they exist.
//
// Each name is kept in a slot with its directory while it exists: a handler of the signals
// below, on whichever thread takes one, removes every recorded name (unlinkat, which is
// async-signal-safe) and then ends the process as the signal would, at its default. A name is
// made and recorded, and unrecorded, in a busy stretch: the thread doing it has those signals
// blocked, and a signal that another thread takes meanwhile is kept (above the busy count, in
// one word that the handler and the threads change without a lock) for the busy thread, which
// ends the process with it once the slot says what exists, so that no name is ever left behind
// or a name that is not this run's removed. A signal that the process ignores stays ignored; the
// handlers in place before come back when no name is recorded.
constexpr int k_ending_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr int k_name_slots = 8;

struct NameSlot {
  std::atomic<bool> recorded{false};
  int directory = -1;
  char name[NAME_MAX + 1] = {};
};
NameSlot g_name_slots[k_name_slots];

// The busy count in the low byte, a signal kept for the busy thread in the next, and whether a
// handler is ending the process.
constexpr unsigned k_busy_mask = 0xff;
constexpr unsigned k_pending_shift = 8;
constexpr unsigned k_ending = 1u << 16;
std::atomic<unsigned> g_name_guard{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "read in a signal handler");

// Taken by the busy stretches, never by a handler: the slots and the handlers in place.
std::mutex g_name_slots_mutex;
int g_recorded_names = 0;
struct sigaction g_previous_actions[std::size(k_ending_signals)];
bool g_is_handled[std::size(k_ending_signals)] = {};

// Removes every recorded name and ends as `number` would, at its default, at once.
void remove_names_and_end(int number) {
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
}

extern "C" void remove_new_names_and_end(int number) {
  unsigned state = g_name_guard.load(std::memory_order_acquire);
  while (true) {
    if ((state & k_ending) != 0) return;  // another thread ends the process
    if ((state & k_busy_mask) != 0) {
      if ((state >> k_pending_shift & 0xff) != 0) return;  // the busy thread has one already
      if (g_name_guard.compare_exchange_weak(
              state, state | static_cast<unsigned>(number) << k_pending_shift,
              std::memory_order_acq_rel, std::memory_order_acquire)) {
        return;
      }
      continue;
    }
    if (g_name_guard.compare_exchange_weak(state, state | k_ending, std::memory_order_acq_rel,
                                           std::memory_order_acquire)) {
      remove_names_and_end(number);
      return;
    }
  }
}

// A stretch in which names are recorded or unrecorded (see above).
class BusyWithNames {
 public:
  BusyWithNames() : lock_(g_name_slots_mutex) {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int number : k_ending_signals) sigaddset(&ending, number);
    ::pthread_sigmask(SIG_BLOCK, &ending, &previous_mask_);
    g_name_guard.fetch_add(1, std::memory_order_acq_rel);
  }
  ~BusyWithNames() {
    const unsigned before = g_name_guard.fetch_sub(1, std::memory_order_acq_rel);
    // A signal that another thread took meanwhile ends the process now.
    if (const unsigned pending = before >> k_pending_shift & 0xff;
        pending != 0 && (before & k_busy_mask) == 1) {
      remove_names_and_end(static_cast<int>(pending));
    }
    ::pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
  }
  BusyWithNames(const BusyWithNames&) = delete;
  BusyWithNames& operator=(const BusyWithNames&) = delete;

  // Records `name` in `directory` (which stays open while it is recorded); its slot, or -1 when
  // every slot is taken.
  int record(int directory, const std::string& name) {
    for (int i = 0; i < k_name_slots; ++i) {
      NameSlot& slot = g_name_slots[i];
      if (slot.recorded.load(std::memory_order_relaxed)) continue;
      slot.directory = directory;
      const std::size_t length = std::min(name.size(), sizeof slot.name - 1);
      name.copy(slot.name, length);
      slot.name[length] = '\0';
      slot.recorded.store(true, std::memory_order_release);
      if (g_recorded_names++ == 0) handle_ending_signals();
      return i;
    }
    return -1;
  }
  void unrecord(int slot) {
    g_name_slots[slot].recorded.store(false, std::memory_order_release);
    if (--g_recorded_names == 0) {
      for (std::size_t i = 0; i < std::size(k_ending_signals); ++i) {
        if (g_is_handled[i]) ::sigaction(k_ending_signals[i], &g_previous_actions[i], nullptr);
        g_is_handled[i] = false;
      }
    }
  }

 private:
  // Installs the removing handler for each ending signal that is not ignored.
  static void handle_ending_signals() {
    struct sigaction removing {};
    removing.sa_handler = remove_new_names_and_end;
    sigemptyset(&removing.sa_mask);
    for (const int number : k_ending_signals) sigaddset(&removing.sa_mask, number);
    for (std::size_t i = 0; i < std::size(k_ending_signals); ++i) {
      if (::sigaction(k_ending_signals[i], nullptr, &g_previous_actions[i]) != 0 ||
          g_previous_actions[i].sa_handler == SIG_IGN) {
        continue;
      }
      g_is_handled[i] = ::sigaction(k_ending_signals[i], &removing, nullptr) == 0;
    }
  }

  std::lock_guard<std::mutex> lock_;
  sigset_t previous_mask_;
};

// Whether a file without a name (O_TMPFILE) can be given one here: root links it by its
// descriptor (AT_EMPTY_PATH), anyone else through /proc/self/fd.
bool can_name_unnamed_files() {
  return ::geteuid() == 0 || ::access("/proc/self/fd", X_OK) == 0;
}

}  // namespace

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_system_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}


std::error_code sync_directory(int directory) {
  const ScopedFd readable(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (readable.get() < 0) return errno == EACCES ? std::error_code() : last_system_error();
  if (::fsync(readable.get()) != 0 && errno != EINVAL) return last_system_error();
  return {};
}


std::error_code NewFile::make(int directory, const std::string& base, mode_t mode) {
  directory_ = ScopedFd(::fcntl(directory, F_DUPFD_CLOEXEC, 0));
  if (directory_.get() < 0) return last_system_error();
  limit_ = name_limit(directory_.get());
  if (can_name_unnamed_files()) {
    const int fd = ::openat(directory_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0) {
      fd_ = ScopedFd(fd);
      return {};
    }
    // A file system that makes no such files (EOPNOTSUPP; EISDIR on an older kernel) gets a
    // hidden name; any other error is the folder's answer.
    if (errno != EOPNOTSUPP && errno != EISDIR) return last_system_error();
  }
  // The file is created exclusively and never through a link, so no file planted in advance
  // is ever written; a name that is taken already is tried again with other random digits, a
  // bounded number of times.
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = temporary_name(base, limit_);
    BusyWithNames busy;
    const int fd = ::openat(directory_.get(), name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return last_system_error();
    }
    fd_ = ScopedFd(fd);
    name_ = std::move(name);
    slot_ = busy.record(directory_.get(), name_);
    if (slot_ < 0) {
      ::unlinkat(directory_.get(), name_.c_str(), 0);
      name_.clear();
      fd_.close();
      return system_error_of(EMFILE);
    }
    return {};
  }
  return system_error_of(EEXIST);
}

std::error_code NewFile::fill(std::string_view bytes, std::optional<mode_t> exact_mode) {
  if (exact_mode && ::fchmod(fd_.get(), *exact_mode) != 0) return last_system_error();
  // Whatever an earlier try left is gone first.
  if (::ftruncate(fd_.get(), 0) != 0 || ::lseek(fd_.get(), 0, SEEK_SET) != 0) {
    return last_system_error();
  }
  if (const std::error_code error = write_all(fd_.get(), bytes)) return error;
  if (::fsync(fd_.get()) != 0) return last_system_error();
  return {};
}

std::error_code NewFile::take_name(const std::string& target, bool nothing_there) {
  if (name_.empty() && nothing_there) {
    // A link never replaces anything.
    if (const std::error_code error = link_unnamed(target)) return error;
    return give_up();
  }
  if (name_.empty()) {
    // A file without a name cannot be renamed over another: it gets a hidden one first,
    // recorded like any other.
    if (const std::error_code error = name_hidden(target)) return error;
  }
  if (nothing_there) {
    if (::renameat2(directory_.get(), name_.c_str(), directory_.get(), target.c_str(),
                    RENAME_NOREPLACE) != 0) {
      if (errno != EINVAL && errno != ENOSYS) return last_system_error();
      // A file system without the exclusive rename: a hard link fails as well on a taken
      // name.
      if (::linkat(directory_.get(), name_.c_str(), directory_.get(), target.c_str(), 0) !=
          0) {
        return last_system_error();
      }
    }
  } else if (::renameat(directory_.get(), name_.c_str(), directory_.get(), target.c_str()) !=
             0) {
    return last_system_error();
  }
  return give_up();
}

void NewFile::discard() {
  if (fd_.get() >= 0) fd_.close();
  if (slot_ >= 0) {
    BusyWithNames busy;
    ::unlinkat(directory_.get(), name_.c_str(), 0);
    busy.unrecord(slot_);
    slot_ = -1;
  }
}

std::error_code NewFile::link_unnamed(const std::string& target) {
  if (::linkat(fd_.get(), "", directory_.get(), target.c_str(), AT_EMPTY_PATH) == 0) return {};
  if (errno != ENOENT && errno != EPERM) return last_system_error();
  const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
  if (::linkat(AT_FDCWD, self.c_str(), directory_.get(), target.c_str(), AT_SYMLINK_FOLLOW) ==
      0) {
    return {};
  }
  return last_system_error();
}

std::error_code NewFile::name_hidden(const std::string& base) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = temporary_name(base, limit_);
    BusyWithNames busy;
    if (const std::error_code error = link_unnamed(name)) {
      if (error == std::errc::file_exists) continue;
      return error;
    }
    slot_ = busy.record(directory_.get(), name);
    name_ = std::move(name);
    if (slot_ < 0) {
      ::unlinkat(directory_.get(), name_.c_str(), 0);
      name_.clear();
      return system_error_of(EMFILE);
    }
    return {};
  }
  return system_error_of(EEXIST);
}

std::error_code NewFile::give_up() {
  const int closed = fd_.close();
  const int error = errno;
  if (slot_ >= 0) {
    BusyWithNames busy;
    // A link made where no rename could be leaves the hidden name to remove.
    ::unlinkat(directory_.get(), name_.c_str(), 0);
    busy.unrecord(slot_);
    slot_ = -1;
  }
  name_.clear();
  return closed == 0 ? std::error_code() : system_error_of(error);
}

tl::expected<std::string, std::error_code> NewFile::take_fresh_name(std::string_view stem,
                                                                    std::string_view extension) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = std::string(stem) + "." + random_suffix() + std::string(extension);
    std::error_code error = take_name(name, true);
    if (!error) return name;
    if (error != std::errc::file_exists) return tl::unexpected(error);
  }
  return tl::unexpected(system_error_of(EEXIST));
}

}  // namespace qel
