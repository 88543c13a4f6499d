#include "codecs/src/write_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <utility>

#include "codecs/src/link_chain.h"
#include "codecs/src/new_file.h"
#include "codecs/src/os_error_text.h"
#include "codecs/src/scoped_fd.h"

namespace qel {
namespace {

// The words of the writer's own refusals.
class WriteRefusalCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "qel.write"; }
  std::string message(int refusal) const override {
    switch (static_cast<WriteRefusal>(refusal)) {
      case WriteRefusal::Device:
        return "a device is never replaced by a secret";
    }
    return "the write was refused";
  }
};

// The descriptor of standard output or standard error when `node` is the same file (device and
// inode) and that descriptor takes writes; -1 otherwise.
int standard_stream_of(const struct stat& node) {
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat stream {};
    if (::fstat(fd, &stream) != 0) continue;
    if (stream.st_dev != node.st_dev || stream.st_ino != node.st_ino) continue;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) return fd;
  }
  return -1;
}

// Whether `node` is the null device, which takes every byte and keeps none.
bool is_null_device(const struct stat& node) {
  return S_ISCHR(node.st_mode) && node.st_rdev == makedev(1, 3);
}

// Writes the bytes into `fd`; a regular file is flushed to disk (a pipe or a terminal refuses
// fsync).
std::error_code write_and_flush(int fd, std::string_view bytes, const struct stat& node) {
  std::error_code error = write_all(fd, bytes);
  if (!error && S_ISREG(node.st_mode) && ::fsync(fd) != 0) error = last_system_error();
  return error;
}

// Opens the node judged at `place` as it is (no creation) and writes the bytes into it: a
// device, a FIFO, or what a link into /proc or /dev leads to. It is opened by its name in its
// opened directory, so that no name on the way is looked up again, and never through a link put
// at that name since (O_NOFOLLOW), unless the name is one of the system's own links in /proc
// (`follow`). A node other than `judged` (when one was), put at the name meanwhile, is not
// written: EAGAIN, the name changed hands while it was judged. When the node is the open file of
// standard output or standard error, the bytes go through that descriptor at its offset
// instead, so that they keep their order with what the run prints there and an appending
// redirection appends; otherwise a regular file is emptied first.
std::error_code write_in_place(const Place& place, const std::optional<struct stat>& judged,
                               bool follow, std::string_view bytes) {
  ScopedFd fd(::openat(place.directory.get(), place.name.c_str(),
                       O_WRONLY | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW)));
  if (fd.get() < 0) return last_system_error();
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return last_system_error();
  if (judged && (opened.st_dev != judged->st_dev || opened.st_ino != judged->st_ino)) {
    return system_error_of(EAGAIN);
  }
  if (const int stream = standard_stream_of(opened); stream >= 0) {
    return write_and_flush(stream, bytes, opened);
  }
  if (S_ISREG(opened.st_mode) && ::ftruncate(fd.get(), 0) != 0) return last_system_error();
  std::error_code error = write_and_flush(fd.get(), bytes, opened);
  if (fd.close() != 0 && !error) error = last_system_error();
  return error;
}

// Where the symbolic link at a path leads.
struct LinkTarget {
  LinkEnd end;  // where its chain ends (see follow_links)
  // What stands there: `end.node`, or, where the chain stops at one of the system's own links
  // in /proc, what that link leads to. None when nothing does (a dangling link), or when the
  // chain stops at a link that the walk may not follow.
  std::optional<struct stat> node;
};

// Judges where the link at `place` leads, following only the links that `owners` allows, and
// opens nothing that could act: its chain is walked from opened directories, and at its end the
// node is looked at itself, or, where the system's own links in /proc lead on, through a
// descriptor that opens nothing (O_PATH), so no FIFO wakes and no device acts. A chain that
// ends at a link that the walk may not follow is not looked at further.
tl::expected<LinkTarget, std::error_code> judge_link(const Place& place, LinkOwners owners) {
  // The walk keeps where the chain ends, so it starts from a second descriptor of the directory.
  ScopedFd directory(::fcntl(place.directory.get(), F_DUPFD_CLOEXEC, 0));
  if (directory.get() < 0) return tl::unexpected(last_system_error());
  auto end = follow_links(Place{std::move(directory), place.name}, owners);
  if (!end) return tl::unexpected(end.error());
  LinkTarget target{std::move(*end), std::nullopt};
  if (target.end.at_foreign_link) return target;
  target.node = target.end.node;
  // Inside /proc and /dev, what is there, and why a name cannot be looked at, is the system's
  // to say.
  if (target.end.into_system && (!target.node || S_ISLNK(target.node->st_mode))) {
    const ScopedFd opened(::openat(target.end.place.directory.get(),
                                   target.end.place.name.c_str(), O_PATH | O_CLOEXEC));
    struct stat node {};
    if (opened.get() < 0 || ::fstat(opened.get(), &node) != 0) {
      if (errno != ENOENT) return tl::unexpected(last_system_error());
      target.node.reset();
    } else {
      target.node = node;
    }
  }
  return target;
}

// EACCES where `node` (not a directory), found in the opened `directory`, is one that another
// user may have planted in a folder that anyone writes (see is_trusted_in): the system refuses
// an open that may create a file there so, and a write takes such a node no other way either.
std::error_code refuse_planted(int directory, const struct stat& node) {
  if (S_ISDIR(node.st_mode)) return {};
  struct stat folder {};
  if (::fstat(directory, &folder) != 0) return last_system_error();
  return is_trusted_in(node, folder) ? std::error_code() : system_error_of(EACCES);
}

// EACCES where a chain ends at a link that is not followed, or at a node, that another user
// may have planted in a folder that anyone writes (see refuse_planted). The system's own link
// in /proc where a chain stops is not judged so: what it leads to was opened by someone already.
std::error_code refuse_planted_end(const LinkEnd& end) {
  if (!end.node || (S_ISLNK(end.node->st_mode) && !end.at_foreign_link)) return {};
  return refuse_planted(end.place.directory.get(), *end.node);
}

// Whether `node` is a device: a character or a block special file.
bool is_device(const struct stat& node) {
  return S_ISCHR(node.st_mode) || S_ISBLK(node.st_mode);
}

// How a judged write goes: nowhere (the null device), through standard output's or error's own
// descriptor, into the node where it stands (a device, a FIFO), or into a new file that takes
// its name.
struct WritePlan {
  enum class Road { nowhere, stream, in_place, new_file };
  Road road = Road::nowhere;
  int stream = -1;          // Road::stream
  struct stat stream_node {};
  Place place{ScopedFd(-1), ""};  // in_place: where the node is opened; new_file: the name taken
  std::optional<struct stat> judged;  // in_place: the node judged there, when one was
  bool follow = false;                // in_place: the name is one of the system's links in /proc
  // new_file: the file, made in `place`'s directory (or the held one), the mode it keeps, and
  // whether nothing stood at the name when it was looked at.
  std::unique_ptr<NewFile> own;
  NewFile* file = nullptr;
  bool* filled = nullptr;  // the held file's: whether the bytes are in it
  bool* delivered = nullptr;  // the held file's: whether the bytes are at the path
  std::optional<mode_t> keep_mode;
  bool nothing_there = false;
  bool only_new = false;
};

// A held file's state (see HeldFile).
struct Held {
  NewFile file;
  bool filled = false;
  bool delivered = false;
};

// Whether the opened directories `a` and `b` are the same.
bool same_directory(int a, int b) {
  struct stat first {}, second {};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

using Planned = tl::expected<WritePlan, std::error_code>;

Planned plan_stream(int stream, const struct stat& node) {
  WritePlan plan;
  plan.road = WritePlan::Road::stream;
  plan.stream = stream;
  plan.stream_node = node;
  return plan;
}

Planned plan_in_place(Place place, const std::optional<struct stat>& judged, bool follow) {
  WritePlan plan;
  plan.road = WritePlan::Road::in_place;
  plan.place = std::move(place);
  plan.judged = judged;
  plan.follow = follow;
  return plan;
}

// A new file beside `place`, made now (or the held one, where it is in the same directory), to
// take its name. `keep_mode`: the mode of the regular file that is replaced, when it passes on.
Planned plan_new_file(Place place, const ReplaceOptions& options, std::optional<mode_t> keep_mode,
                      bool nothing_there, Held* held) {
  WritePlan plan;
  plan.road = WritePlan::Road::new_file;
  // Permission bits only: a setuid or setgid bit never passes to new content.
  plan.keep_mode = keep_mode ? std::optional<mode_t>(*keep_mode & 0777) : std::nullopt;
  plan.nothing_there = nothing_there;
  plan.only_new = options.only_new;
  if (held != nullptr) plan.delivered = &held->delivered;
  if (held != nullptr && !held->filled && !plan.keep_mode &&
      same_directory(held->file.directory(), place.directory.get())) {
    plan.file = &held->file;
    plan.filled = &held->filled;
  } else {
    plan.own = std::make_unique<NewFile>();
    // Both names are taken in the opened directory, never as whole paths: the new file's
    // longer name cannot make a path longer than the system takes, and with the hidden name
    // cut to the name limit, every path the system accepts can be written.
    if (const std::error_code error =
            plan.own->make(place.directory.get(), place.name,
                           plan.keep_mode.value_or(options.new_file_mode))) {
      return tl::unexpected(error);
    }
    plan.file = plan.own.get();
  }
  plan.place = std::move(place);
  return plan;
}

Planned plan_nowhere() { return WritePlan{}; }

// Writes a secret at `place`, where `at` (not a directory) stands and the rule of every write
// has let it through: only into a new private file, into standard output's or error's own
// descriptor when that is where the path leads, or nowhere when it leads to the null device.
// Nothing at the path, or at a link's end, is ever opened, so no FIFO or device can take the
// bytes or hold the run; the links of another user are never followed; a device is never
// replaced. A link of the user's own that leads to nothing, wherever (a missing folder on its
// way included), is a link to nothing.
Planned plan_secret(Place place, const ReplaceOptions& options, const struct stat& at,
                    Held* held) {
  std::optional<struct stat> end = at;
  std::optional<LinkTarget> link;
  if (S_ISLNK(at.st_mode)) {
    auto judged = judge_link(place, LinkOwners::Own);
    if (!judged) {
      if (judged.error() != std::errc::no_such_file_or_directory &&
          judged.error() != std::errc::not_a_directory) {
        return tl::unexpected(judged.error());
      }
      // Nothing at the link's end: a new file takes the link's place.
      return plan_new_file(std::move(place), options, std::nullopt, false, held);
    }
    // What every write refuses comes first: a secret only adds refusals of its own.
    if (const std::error_code refused = refuse_planted_end(judged->end)) {
      return tl::unexpected(refused);
    }
    link = std::move(*judged);
    end = link->node;
  }
  if (end) {
    if (const int stream = standard_stream_of(*end); stream >= 0) {
      return plan_stream(stream, *end);
    }
    // The null device keeps nothing: the secret is written nowhere, as asked.
    if (is_null_device(*end)) return plan_nowhere();
    // Another terminal, a disk, a node that acts when it is opened: left as it is.
    if (is_device(*end)) return tl::unexpected(make_error_code(WriteRefusal::Device));
    // The user's own link to a regular file (a token kept with the user's other settings): that
    // file is replaced in its own directory, and the link stays. Inside /proc and /dev the place
    // is the system's name, not the file's.
    if (link && !link->end.into_system && S_ISREG(end->st_mode)) {
      return plan_new_file(std::move(link->end.place), options, std::nullopt, false, held);
    }
  }
  // Anything else could hand the secret to someone else or hold the run (a FIFO, a socket, what
  // a link leads to through /proc or another user's link) or is no file to write (a directory,
  // nothing at a link's end): a new file takes the place of the node at the path.
  return plan_new_file(std::move(place), options, std::nullopt, false, held);
}

// Writes through the symbolic link at `place`: the regular file it leads to is replaced, or the
// file a dangling link names created; anything else is written in place. A link or a node at
// the chain's end that another user planted in a folder that anyone writes is refused, as the
// system refuses it.
Planned plan_at_link(const Place& place, const ReplaceOptions& options, Held* held) {
  auto link = judge_link(place, LinkOwners::Any);
  if (!link) return tl::unexpected(link.error());
  if (const std::error_code refused = refuse_planted_end(link->end)) {
    return tl::unexpected(refused);
  }
  const std::optional<struct stat> end = link->node;
  if (end) {
    if (const int stream = standard_stream_of(*end); stream >= 0) {
      return plan_stream(stream, *end);
    }
    if (S_ISDIR(end->st_mode)) return tl::unexpected(system_error_of(EISDIR));
  }
  // Nothing in /proc or /dev is ever replaced, nor a device or a FIFO anywhere. The chain's end
  // is opened where it was judged; a link there is one of the system's own in /proc.
  if (link->end.into_system || (end && !S_ISREG(end->st_mode))) {
    const bool at_system_link = link->end.node && S_ISLNK(link->end.node->st_mode);
    return plan_in_place(std::move(link->end.place), end, at_system_link || !link->end.node);
  }
  // A regular file, or nothing yet: the link's target is replaced or created.
  return plan_new_file(std::move(link->end.place), options,
                       end ? std::optional<mode_t>(end->st_mode) : std::nullopt, !end, held);
}

// Judges what stands at `path` by the rules of every write, and a secret's, and makes the new
// file where one is needed. The path is looked up once: its directory is opened, and what
// stands at its name there is looked at through a descriptor that opens nothing. What is judged
// from here on is what is written.
Planned plan_write(const std::string& path, const ReplaceOptions& options, Held* held) {
  auto place = open_place(AT_FDCWD, path);
  if (!place) return tl::unexpected(place.error());
  struct stat at {};
  {
    const ScopedFd node(
        ::openat(place->directory.get(), place->name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (node.get() < 0 || ::fstat(node.get(), &at) != 0) {
      if (errno != ENOENT) return tl::unexpected(last_system_error());
      return plan_new_file(std::move(*place), options, std::nullopt, true, held);
    }
  }
  if (options.only_new) return tl::unexpected(system_error_of(EEXIST));
  if (S_ISDIR(at.st_mode)) return tl::unexpected(system_error_of(EISDIR));
  // The rule of every write, a secret's included: a node that another user may have planted in
  // a folder that anyone writes is not taken (a link is judged as its chain is walked).
  if (!S_ISLNK(at.st_mode)) {
    if (const std::error_code refused = refuse_planted(place->directory.get(), at)) {
      return tl::unexpected(refused);
    }
  }
  if (!options.keep_existing) return plan_secret(std::move(*place), options, at, held);
  if (S_ISLNK(at.st_mode)) return plan_at_link(*place, options, held);
  if (S_ISREG(at.st_mode)) {
    // The file that standard output or standard error is redirected to: renaming a new file
    // over it would leave what the run prints after it in the unlinked old one.
    if (const int stream = standard_stream_of(at); stream >= 0) return plan_stream(stream, at);
    return plan_new_file(std::move(*place), options, at.st_mode, false, held);
  }
  // A device, a FIFO or a socket, opened where it was judged.
  return plan_in_place(std::move(*place), at, false);
}

// What appeared at the name of a new file after it was looked at, judged by the rule of every
// write: another user's node in a folder that anyone writes is refused as ever (EACCES);
// anything else was not there when the path was judged, and is not taken (EEXIST).
std::error_code judge_appeared(const Place& place) {
  struct stat node {};
  if (::fstatat(place.directory.get(), place.name.c_str(), &node, AT_SYMLINK_NOFOLLOW) != 0) {
    return system_error_of(EEXIST);
  }
  if (const std::error_code refused = refuse_planted(place.directory.get(), node)) return refused;
  return system_error_of(EEXIST);
}

// Carries out a plan.
std::error_code carry_out(WritePlan& plan, std::string_view bytes) {
  switch (plan.road) {
    case WritePlan::Road::nowhere:
      return {};
    case WritePlan::Road::stream:
      return write_and_flush(plan.stream, bytes, plan.stream_node);
    case WritePlan::Road::in_place:
      return write_in_place(plan.place, plan.judged, plan.follow, bytes);
    case WritePlan::Road::new_file:
      break;
  }
  NewFile& file = *plan.file;
  if (std::error_code error = file.fill(bytes, plan.keep_mode)) return error;
  if (plan.filled != nullptr) *plan.filled = true;
  std::error_code error = file.take_name(plan.place.name, plan.nothing_there);
  // Once the name is taken the bytes are at the path, whatever fails after.
  if (plan.delivered != nullptr && file.has_taken_name()) *plan.delivered = true;
  if (error) {
    if (error == std::errc::file_exists && !plan.only_new) error = judge_appeared(plan.place);
    // The held file keeps the bytes for its holder; a file of the write's own goes.
    if (plan.own) plan.own->discard();
    return error;
  }
  return sync_directory(plan.place.directory.get());
}

tl::expected<void, std::error_code> done(std::error_code error) {
  if (error) return tl::unexpected(error);
  return {};
}

}  // namespace

std::error_code make_error_code(WriteRefusal refusal) {
  static const WriteRefusalCategory category;
  return {static_cast<int>(refusal), category};
}

struct PreparedWrite::State {
  WritePlan plan;
  bool is_done = false;
};

PreparedWrite::PreparedWrite(std::unique_ptr<State> state) : state_(std::move(state)) {}
PreparedWrite::PreparedWrite(PreparedWrite&&) noexcept = default;
PreparedWrite& PreparedWrite::operator=(PreparedWrite&&) noexcept = default;
PreparedWrite::~PreparedWrite() = default;

tl::expected<void, std::error_code> PreparedWrite::commit(std::string_view bytes) {
  if (state_->is_done) return tl::unexpected(system_error_of(EALREADY));
  state_->is_done = true;
  return done(carry_out(state_->plan, bytes));
}

struct HeldFile::State : Held {};

HeldFile::HeldFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
HeldFile::HeldFile(HeldFile&&) noexcept = default;
HeldFile& HeldFile::operator=(HeldFile&&) noexcept = default;
HeldFile::~HeldFile() = default;

tl::expected<HeldFile, std::error_code> HeldFile::make(const std::string& directory,
                                                       mode_t mode) {
  const ScopedFd opened(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (opened.get() < 0) return tl::unexpected(last_system_error());
  auto state = std::make_unique<State>();
  if (const std::error_code error = state->file.make(opened.get(), "held", mode)) {
    return tl::unexpected(error);
  }
  return HeldFile(std::move(state));
}

bool HeldFile::is_delivered() const { return state_->delivered; }

tl::expected<std::string, std::error_code> HeldFile::keep(std::string_view bytes,
                                                          std::string_view stem,
                                                          std::string_view extension) {
  NewFile& file = state_->file;
  // Its name taken, the file is closed: nothing of it is tried again.
  if (state_->delivered || file.has_taken_name()) return tl::unexpected(system_error_of(EALREADY));
  if (!state_->filled) {
    if (const std::error_code error = file.fill(bytes, std::nullopt)) {
      return tl::unexpected(error);
    }
    state_->filled = true;
  }
  auto name = file.take_fresh_name(stem, extension);
  if (!name) {
    // Judged by what is there: a hidden name that something removed holds nothing.
    if (!file.is_at_hidden_name()) return name;
    // The folder takes no new name: the whole bytes stay where they are, under the hidden one.
    name = file.hidden_name();
    file.keep_hidden();
  }
  // The bytes are under that name now; a folder that fails to flush it does not undo that, and
  // the run that keeps them fails already.
  (void)sync_directory(file.directory());
  return name;
}

tl::expected<PreparedWrite, std::error_code> prepare_write(const std::string& path,
                                                           const ReplaceOptions& options,
                                                           HeldFile* held) {
  auto plan = plan_write(path, options, held != nullptr ? held->state_.get() : nullptr);
  if (!plan) return tl::unexpected(plan.error());
  auto state = std::make_unique<PreparedWrite::State>();
  state->plan = std::move(*plan);
  return PreparedWrite(std::move(state));
}

tl::expected<void, std::error_code> write_whole_file(const std::string& path,
                                                     std::string_view bytes,
                                                     const ReplaceOptions& options,
                                                     HeldFile* held) {
  auto prepared = prepare_write(path, options, held);
  if (!prepared) return tl::unexpected(prepared.error());
  return prepared->commit(bytes);
}

}  // namespace qel
