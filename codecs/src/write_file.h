#pragma once

// Writing files whole, for every layer. A path belongs to the user, and what is there decides
// how it is written. Whatever this machine sets, no write takes a node that another user may
// have planted in a folder that anyone writes, with the sticky bit (/tmp): a link there is
// followed, and a file, a FIFO or any other node there written or replaced, only when this
// process's effective user or the folder's owner owns it (`is_trusted_in`), as the system's
// protected_symlinks, protected_regular and protected_fifos keep it for an open that may create
// the file; any other fails with the system's refusal (EACCES), nothing written and the node as
// it was. The path is looked up once: the node that is judged is the node that is written. A
// secret keeps a stricter rule of its own (below), on top of this one.
//   - the open file of standard output or standard error (the same device and inode), named
//     itself, through a link (/dev/stdout, /proc/self/fd/1) or by another name: the bytes go
//     through that descriptor at its offset, so `-o out > out` keeps what the run prints after
//     them and `-o /dev/stdout >> log` appends;
//   - nothing, or any other regular file: the bytes go to a new file beside the target (same
//     directory, both names taken in the opened directory so that every path the system accepts
//     can be written; see new_file.h: no name while it is written, or a hidden one that a signal
//     that ends the run removes), created with its final permission bits and flushed to disk,
//     then given the target's name: where nothing stood there when it was looked at, never over
//     what appeared since (the rule above judges that node: EACCES for a plant, else EEXIST);
//     else renamed over it. The directory is
//     flushed too (when this user may read it, and unless its file system cannot flush a
//     directory, EINVAL), so that the new name lasts; nobody ever sees the file half written or
//     reads it through wider permissions. The new file belongs to this process's user and group
//     (in a folder with the setgid bit, the folder's group), whoever owned the old one. On a
//     failure before the rename the target is left as it was and the new file is removed; a
//     failure to flush the directory after the rename is reported too, although the target
//     holds the new bytes by then (a crash may still bring back the old);
//   - a symbolic link: its chain is followed one opened directory at a time (so a link whose
//     full path passes the system's limit is followed too), and a chain that cannot be judged is
//     an error, never taken for its end; a regular file at its end is replaced as above;
//   - a device or a FIFO, or a link that leads to one or passes through /proc or /dev: opened as
//     it is, by its name in the directory where it was judged, and written in place, never
//     deleted or replaced (EAGAIN when another node has taken that name meanwhile);
//   - a socket (or a link to one): the system's error (ENXIO);
//   - a directory: the system's error (EISDIR).
// A file that holds a secret (`secret_file`) is refused first whatever the rule above refuses,
// the same way (EACCES), for root too, although a rename could take the node: nothing is
// written and the node stays. Otherwise it goes only into a new private file, the file of
// standard output or standard error, or the null device (which keeps nothing), whatever stands
// at the path, and nothing there is ever opened:
//   - a link that another user owns (neither this process's effective user nor root), at the
//     path or anywhere in its chain, is never read or followed, in any folder: the node at the
//     path is replaced by the new file, so that another user's link there gets nothing, or,
//     where a folder's sticky bit keeps that node (the folder owner's) in place, the write fails
//     with the system's error (EPERM);
//   - the user's own link that leads to a regular file (outside /proc and /dev): that file is
//     replaced in its own directory and the link stays; where it cannot be (a folder the user
//     may not write, the folder owner's file in a sticky folder) the write fails with the
//     system's error, and nothing else is tried;
//   - a device, or a link to one, other than the null device and the file of standard output or
//     error: refused (`WriteRefusal::Device`) and left as it is;
//   - a FIFO, a socket, a link that leads to one, to a directory, to nothing, or through /proc
//     or /dev to anything but the files above: replaced by the new file, so that a node planted
//     in a folder that anyone writes gets nothing and cannot hold the run.

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <tl/expected.hpp>

namespace qel {

// How a file is written.
struct ReplaceOptions {
  mode_t new_file_mode = 0666;  // the permissions of a new file, less the umask
  // An existing regular file keeps its permission bits (never a setuid or setgid bit), and a
  // symbolic link at the path that leads to a regular file, to nothing, or to a device or a
  // FIFO is followed, so that its target is replaced, created or written. When false (files
  // that hold a secret) the file gets `new_file_mode` whatever was there, and what stands at the
  // path is judged as for a secret (above).
  bool keep_existing = true;
  // When true the write fails with EEXIST if anything at all is at the path, also when it
  // appears while the file is written: nothing there is ever replaced.
  bool only_new = false;
};

// How a file that holds a secret (a token, a key) is written: private to its owner (0600)
// whatever was at the path, and nothing there ever opened (see above).
inline constexpr ReplaceOptions secret_file{.new_file_mode = 0600, .keep_existing = false};

// Why a write was refused where no system call failed.
enum class WriteRefusal {
  Device = 1,  // a secret's path leads to a device: "a device is never replaced by a secret"
};
std::error_code make_error_code(WriteRefusal refusal);

class HeldFile;

// Writes `bytes` as the whole content of `path`; the error is the system's, or a
// `WriteRefusal`. With `held` (see HeldFile), a new file is not made where the held one can
// serve: the bytes go into it, and it takes the path's name.
tl::expected<void, std::error_code> write_whole_file(const std::string& path,
                                                     std::string_view bytes,
                                                     const ReplaceOptions& options = {},
                                                     HeldFile* held = nullptr);

// A write judged and ready: what stands at the path was judged by the rules above, and the new
// file (where one is needed) is made in the folder where it will take its name, so that a run
// that writes several files knows that it can write each before it writes any.
class PreparedWrite {
 public:
  PreparedWrite(PreparedWrite&&) noexcept;
  PreparedWrite& operator=(PreparedWrite&&) noexcept;
  ~PreparedWrite();
  // Writes the bytes where the path was judged to lead; a new file is flushed and takes its
  // name. Once only.
  tl::expected<void, std::error_code> commit(std::string_view bytes);

 private:
  friend tl::expected<PreparedWrite, std::error_code> prepare_write(const std::string&,
                                                                    const ReplaceOptions&,
                                                                    HeldFile*);
  struct State;
  explicit PreparedWrite(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Judges `path` and makes its new file, as write_whole_file does before it writes.
tl::expected<PreparedWrite, std::error_code> prepare_write(const std::string& path,
                                                           const ReplaceOptions& options = {},
                                                           HeldFile* held = nullptr);

// A new private file made in a folder before what it will hold is known (a token that the
// ledger is asked for), so that a folder that cannot keep it refuses before anything is asked.
// It has no name while it is written (O_TMPFILE) where the file system makes such files;
// elsewhere it has a hidden one, which a signal that ends the run removes (new_file.h), as it
// removes the hidden file of every write. Given to write_whole_file, it takes the path's name;
// where that is refused, `keep` gives it a fresh name of its own, so that what it holds is never
// lost. Dropped unnamed, it leaves nothing.
class HeldFile {
 public:
  // Makes the file in the folder `directory`, with the permissions `mode` (less the umask).
  static tl::expected<HeldFile, std::error_code> make(const std::string& directory,
                                                      mode_t mode);
  HeldFile(HeldFile&&) noexcept;
  HeldFile& operator=(HeldFile&&) noexcept;
  ~HeldFile();

  // Whether a write given this file has put its bytes at the path (in this file or a new one):
  // they are there, whatever failed after (the folder's flush), and `keep` has nothing to do.
  bool is_delivered() const;

  // Keeps `bytes` in the file (written now unless they are in it already), under a new name in
  // its folder, "{stem}.{8 random hex digits}{extension}", never one that is taken; that name.
  // Where the folder takes no new name (made read-only) and the file has a hidden one,
  // the bytes stay under it, and that is the name given. An error only where no file holds them
  // (the bytes could not be written, or the file has no name to keep). Once delivered, EALREADY.
  tl::expected<std::string, std::error_code> keep(std::string_view bytes, std::string_view stem,
                                                  std::string_view extension);

 private:
  friend class PreparedWrite;
  friend tl::expected<PreparedWrite, std::error_code> prepare_write(const std::string&,
                                                                    const ReplaceOptions&,
                                                                    HeldFile*);
  struct State;
  explicit HeldFile(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace qel

template <>
struct std::is_error_code_enum<qel::WriteRefusal> : std::true_type {};
