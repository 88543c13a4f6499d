#include "codecs/src/link_chain.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "codecs/src/os_error_text.h"

namespace qel {
namespace {

// A node by its device and inode.
struct NodeId {
  dev_t device;
  ino_t inode;
  bool operator==(const NodeId&) const = default;
};

NodeId id_of(const struct stat& status) { return {status.st_dev, status.st_ino}; }

// Whether a walk that follows `owners` may follow `link`, found in a directory with the status
// `folder`.
bool may_follow(const struct stat& link, const struct stat& folder, LinkOwners owners) {
  if (!is_trusted_in(link, folder)) return false;
  return owners == LinkOwners::Any || link.st_uid == ::geteuid() || link.st_uid == 0;
}

// The text of the symbolic link `name` in `directory` ("" with a descriptor of the link itself).
tl::expected<std::string, std::error_code> read_link(int directory, const std::string& name) {
  std::string target(PATH_MAX, '\0');
  const ssize_t size = ::readlinkat(directory, name.c_str(), target.data(), target.size());
  if (size < 0) return tl::unexpected(last_system_error());
  if (static_cast<std::size_t>(size) == target.size()) {
    return tl::unexpected(system_error_of(ENAMETOOLONG));
  }
  target.resize(static_cast<std::size_t>(size));
  return target;
}

// Whether the opened `directory` belongs to the process file system, whose links the system
// makes up as it reads them.
tl::expected<bool, std::error_code> is_process_directory(int directory) {
  struct statfs system {};
  if (::fstatfs(directory, &system) != 0) return tl::unexpected(last_system_error());
  return system.f_type == PROC_SUPER_MAGIC;
}

// Whether the absolute `path` is /proc or /dev or lies below one of them.
bool is_system_path(std::string_view path) {
  for (const std::string_view root : {"/proc", "/dev"}) {
    if (path.starts_with(root) && (path.size() == root.size() || path[root.size()] == '/')) {
      return true;
    }
  }
  return false;
}

// Whether the opened `directory` is /proc or /dev or lies below one of them, a file system
// mounted there included (/dev/shm), as the system names it (/proc/self/fd, which no folder
// above it need let this user search). Where the system gives no name, the directory's parent
// is asked, found through "..": for a path past the system's limit, and where /proc is not
// there (then the directory is compared with /proc and /dev on the way up to the root).
tl::expected<bool, std::error_code> is_system_directory(int directory) {
  std::vector<NodeId> roots;
  for (const char* root : {"/proc", "/dev"}) {
    struct stat status {};
    if (::stat(root, &status) == 0) roots.push_back(id_of(status));
  }
  struct stat status {};
  if (::fstat(directory, &status) != 0) return tl::unexpected(last_system_error());
  // Each level takes two bytes of a path at least; a directory deeper than this is refused.
  constexpr int k_max_depth = 1 << 16;
  ScopedFd current(-1);
  for (int depth = 0; depth < k_max_depth; ++depth) {
    if (std::find(roots.begin(), roots.end(), id_of(status)) != roots.end()) return true;
    const int at = current.get() >= 0 ? current.get() : directory;
    const auto path = read_link(AT_FDCWD, "/proc/self/fd/" + std::to_string(at));
    if (path) return is_system_path(*path);
    if (path.error() != std::errc::filename_too_long &&
        path.error() != std::errc::no_such_file_or_directory) {
      return tl::unexpected(path.error());
    }
    ScopedFd parent(::openat(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat above {};
    if (parent.get() < 0 || ::fstat(parent.get(), &above) != 0) {
      return tl::unexpected(last_system_error());
    }
    if (id_of(above) == id_of(status)) return false;  // the root, whose ".." is itself
    status = above;
    current = std::move(parent);
  }
  return tl::unexpected(system_error_of(ENAMETOOLONG));
}

}  // namespace

tl::expected<Place, std::error_code> open_place(int base, const std::string& path) {
  const std::filesystem::path as_path(path);
  // "dir/link/.", not "dir/link": the system judges a link at the last name of a walk
  // (protected_symlinks), never one on the way, and this walk is on the way to the path's name.
  std::string directory = ".";
  if (as_path.has_parent_path()) {
    directory = as_path.parent_path().string();
    directory += directory.ends_with('/') ? "." : "/.";
  }
  ScopedFd opened(::openat(base, directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (opened.get() < 0) return tl::unexpected(last_system_error());
  std::string name = as_path.filename().string();
  if (name.empty() && !path.empty()) name = ".";  // "dir/" names the directory itself
  return Place{std::move(opened), std::move(name)};
}

bool is_trusted_in(const struct stat& node, const struct stat& folder) {
  const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
  return !shared || node.st_uid == ::geteuid() || node.st_uid == folder.st_uid;
}

tl::expected<LinkEnd, std::error_code> follow_links(Place start, LinkOwners owners) {
  constexpr int k_max_links = 40;  // as many as the system follows
  Place place = std::move(start);
  bool into_system = false;
  for (int link = 0; link <= k_max_links; ++link) {
    const int directory = place.directory.get();
    if (!into_system) {
      const auto system = is_system_directory(directory);
      if (!system) return tl::unexpected(system.error());
      into_system = *system;
    }
    // One descriptor of the node, which opens nothing (no FIFO wakes, no device acts), so that
    // the link that is judged is the link that is read: a name swapped meanwhile changes
    // neither.
    const ScopedFd node(::openat(directory, place.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (node.get() < 0 || ::fstat(node.get(), &status) != 0) {
      if (into_system || errno == ENOENT) return LinkEnd{std::move(place), {}, into_system};
      return tl::unexpected(last_system_error());
    }
    if (!S_ISLNK(status.st_mode)) return LinkEnd{std::move(place), status, into_system};
    struct stat folder {};
    if (::fstat(directory, &folder) != 0) return tl::unexpected(last_system_error());
    if (!may_follow(status, folder, owners)) {
      return LinkEnd{std::move(place), status, into_system, true};
    }
    const auto in_processes = is_process_directory(directory);
    if (!in_processes) return tl::unexpected(in_processes.error());
    if (*in_processes) return LinkEnd{std::move(place), status, true};
    // The 41st link is not read: the system refuses a chain longer than 40 links so.
    if (link == k_max_links) break;
    const auto target = read_link(node.get(), "");
    if (!target) return tl::unexpected(target.error());
    auto next = open_place(directory, *target);
    if (!next) return tl::unexpected(next.error());
    place = std::move(*next);
  }
  return tl::unexpected(system_error_of(ELOOP));
}

}  // namespace qel
