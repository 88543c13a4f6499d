#pragma once

// A new file for the file writer (write_file.h), made with its final permissions in an opened
// directory, which takes its name only once it is whole and leaves nothing when it is dropped.
// It has no name while it is written (O_TMPFILE) where the file system makes such files and
// this process can link one (root by its descriptor, anyone else through /proc/self/fd);
// elsewhere it has a hidden name beside its target, ".{name}.{8 hex digits}.tmp", which a signal
// that ends the run removes before the process ends as the signal would, whichever thread takes
// it (temporary_names.h): SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
// SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR, SIGSTKFLT, SIGPOLL and the real-time signals (SIGRTMIN to
// SIGRTMAX). Only SIGKILL can leave such a hidden file.

#include <limits.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tl/expected.hpp>

#include "codecs/src/scoped_fd.h"

namespace qel {

// Writes all of `bytes` to `fd`, resuming after interrupted or partial writes.
std::error_code write_all(int fd, std::string_view bytes);

// Makes the new name in `directory` last as the new file's bytes do: the directory is flushed to
// disk after the rename. A directory that this user may not read (mode -wx) cannot be opened
// for that and is left to the file system, as is one whose file system has no such flush.
std::error_code sync_directory(int directory);

// A new file being written in an opened directory, made with its final permissions (the umask
// can only narrow them): without a name until it takes its own, where the file system makes
// such files (O_TMPFILE), else under a hidden name recorded for the ending signals. Dropped, it
// leaves nothing.
class NewFile {
 public:
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() { discard(); }

  // Makes the file in `directory`, beside `base` (whose name the hidden one takes after).
  std::error_code make(int directory, const std::string& base, mode_t mode);

  // Writes the bytes and flushes them to disk; `exact_mode`: permission bits set whole, past
  // the umask, before the first byte.
  std::error_code fill(std::string_view bytes, std::optional<mode_t> exact_mode);

  // The opened directory where it is made.
  int directory() const { return directory_.get(); }

  // Gives the file the name `target` in its directory: where nothing stood at that name when
  // it was looked at (`nothing_there`), never over anything that has appeared there since
  // (EEXIST); else over what is there. The file is given up once it has its name (EALREADY
  // after).
  std::error_code take_name(const std::string& target, bool nothing_there);

  // Gives the file a fresh name, "{stem}.{8 random hex digits}{extension}", never one that is
  // taken; that name. The file is given up once it has it.
  tl::expected<std::string, std::error_code> take_fresh_name(std::string_view stem,
                                                             std::string_view extension);

  // Closes the file and removes its hidden name, if it still has one.
  void discard();

  // Whether the file has taken its name (take_name, take_fresh_name), whatever failed after.
  bool has_taken_name() const { return has_taken_name_; }

  // The hidden name that the file has; empty when it has none.
  const std::string& hidden_name() const { return name_; }

  // Whether the hidden name still leads to this file (nothing has removed or replaced it).
  bool is_at_hidden_name() const;

  // Leaves the file under its hidden name, which no signal removes any more: where it holds
  // what must not be lost and can take no other name.
  void keep_hidden();

 private:
  // Links the file without a name at `target`: by its descriptor as root (who may), else, or
  // where that is refused, through /proc/self/fd.
  std::error_code link_unnamed(const std::string& target);

  // Gives the file without a name a hidden one beside `base`, recorded for the ending signals.
  std::error_code name_hidden(const std::string& base);

  // The file has its name: nothing of it is removed any more.
  std::error_code give_up();

  ScopedFd directory_{-1};
  std::size_t limit_ = NAME_MAX;
  ScopedFd fd_{-1};
  std::string name_;  // the hidden name; empty while the file has none
  int slot_ = -1;     // where the hidden name is recorded
  bool has_taken_name_ = false;
};

}  // namespace qel
