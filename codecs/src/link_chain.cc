#include "codecs/src/link_chain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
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

// Whether `node` is a link that the walk may not follow: with `LinkOwners::own`, one whose owner
// is neither this process's effective user nor root, as the system's protected_symlinks judges.
bool is_foreign_link(const struct stat& node, LinkOwners owners) {
  return owners == LinkOwners::own && S_ISLNK(node.st_mode) && node.st_uid != ::geteuid() &&
         node.st_uid != 0;
}

// Whether the opened `directory` is /proc or /dev or lies below one of them, found by going up
// through ".." (which crosses mount points) to the root: no path is formed, so a directory
// deeper than the system's path limit is judged too.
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
    ScopedFd parent(::openat(current.get() >= 0 ? current.get() : directory, "..",
                             O_PATH | O_DIRECTORY | O_CLOEXEC));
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

// The text of the symbolic link `name` in `directory`.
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

}  // namespace

tl::expected<Place, std::error_code> open_place(int base, const std::string& path) {
  const std::filesystem::path as_path(path);
  const std::string directory = as_path.has_parent_path() ? as_path.parent_path().string() : ".";
  ScopedFd opened(::openat(base, directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (opened.get() < 0) return tl::unexpected(last_system_error());
  return Place{std::move(opened), as_path.filename().string()};
}

tl::expected<LinkEnd, std::error_code> follow_links(const std::string& path, LinkOwners owners) {
  constexpr int k_max_links = 40;  // as many as the system follows
  std::string next = path;
  ScopedFd from(-1);  // the directory of the link whose target `next` is
  for (int link = 0; link <= k_max_links; ++link) {
    auto place = open_place(from.get() >= 0 ? from.get() : AT_FDCWD, next);
    if (!place) return tl::unexpected(place.error());
    const auto into_system = is_system_directory(place->directory.get());
    if (!into_system) return tl::unexpected(into_system.error());
    struct stat status {};
    const bool found =
        ::fstatat(place->directory.get(), place->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    // What the system's own names there are, and why one is missing, is left to the system.
    if (*into_system) {
      return LinkEnd{std::move(*place), true, found && is_foreign_link(status, owners)};
    }
    if (!found) {
      if (errno == ENOENT) return LinkEnd{std::move(*place), false};
      return tl::unexpected(last_system_error());
    }
    if (!S_ISLNK(status.st_mode)) return LinkEnd{std::move(*place), false};
    if (is_foreign_link(status, owners)) return LinkEnd{std::move(*place), false, true};
    auto target = read_link(place->directory.get(), place->name);
    if (!target) return tl::unexpected(target.error());
    next = std::move(*target);
    from = std::move(place->directory);
  }
  return tl::unexpected(system_error_of(ELOOP));
}

}  // namespace qel
